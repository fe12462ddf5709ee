#pragma once

// The data source of a dataset: the link a view hooks to. Its data-change handler runs after the
// dataset's current row changed or its rows were re-read (TFBDataset::Scrolled). One handler at
// a time; a view installs its own, takes it off around work that moves the rows, and may run it
// once itself.
//
//   src->SetOnDataChange([this](TFBDataSource *) { ShowMeasure(); });
//   src->DataChange();   // once now

#include "qvu/db/QvuFBDataset.h"

#include <QObject>
#include <QPointer>

#include <functional>

class TFBDataSource : public QObject
{
    Q_OBJECT
public:
    using TDataChangeHandler = std::function<void(TFBDataSource *Sender)>;

    explicit TFBDataSource(TFBDataset *DataSet, QObject *Parent = nullptr);

    TFBDataset *DataSet() const { return FDataSet; }
    const TDataChangeHandler &OnDataChange() const { return FOnDataChange; }
    // Replaces the handler (an empty one takes it off).
    void SetOnDataChange(TDataChangeHandler Handler) { FOnDataChange = std::move(Handler); }
    // Runs the handler now, when one is set.
    void DataChange();

private:
    QPointer<TFBDataset> FDataSet;
    TDataChangeHandler FOnDataChange;
};

// A data source's change handler taken off for a scope and put back when it ends (also when an
// error leaves the scope). A read-out moves the data module's lists onto a new period this way
// and then runs each handler once, instead of once per row the lists pass.
class TFBDetachedHandler
{
public:
    explicit TFBDetachedHandler(TFBDataSource *Source) : FSource(Source)
    {
        if (FSource) {
            FHandler = FSource->OnDataChange();
            FSource->SetOnDataChange({});
        }
    }
    ~TFBDetachedHandler() { Restore(); }
    TFBDetachedHandler(const TFBDetachedHandler &) = delete;
    TFBDetachedHandler &operator=(const TFBDetachedHandler &) = delete;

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
