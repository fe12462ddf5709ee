#pragma once

// The base of the programs' frames: the hooks a host calls as a frame comes and goes.
// Everything is empty here except CanHide, which lets the frame be left.

#include <QFrame>

class TFra_Base : public QFrame
{
    Q_OBJECT
public:
    explicit TFra_Base(QWidget *parent = nullptr);

    // Called once after creation.
    virtual void InitializeFrame() {}
    // The frame becomes the visible page.
    virtual void ShowFrame() {}
    // Reload what the frame shows.
    virtual void RefreshData() {}
    // May the frame be left now?
    virtual bool CanHide() { return true; }
    // The frame is left.
    virtual void HideFrame() {}
    // Called once before destruction.
    virtual void FinalizeFrame() {}
};
