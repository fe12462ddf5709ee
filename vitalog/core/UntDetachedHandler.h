#pragma once

// A data source's change handler taken off for a scope and put back when it ends (also when an
// error leaves the scope). A read-out moves the data module's lists onto a new period this way
// and then runs each handler once, instead of once per row the lists pass.

#include "qvu/db/QvuFBDataSource.h"

class TDetachedHandler
{
public:
    explicit TDetachedHandler(TFBDataSource *Source) : FSource(Source)
    {
        if (FSource) {
            FHandler = FSource->OnDataChange();
            FSource->SetOnDataChange({});
        }
    }
    ~TDetachedHandler() { Restore(); }
    TDetachedHandler(const TDetachedHandler &) = delete;
    TDetachedHandler &operator=(const TDetachedHandler &) = delete;

    // Runs the handler once (taken off still).
    void Run()
    {
        if (FSource && FHandler)
            FHandler(FSource);
    }
    void Restore()
    {
        if (FSource) {
            FSource->SetOnDataChange(FHandler);
            FSource = nullptr;
        }
    }

private:
    TFBDataSource *FSource;
    TFBDataSource::TDataChangeHandler FHandler;
};
