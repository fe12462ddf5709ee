#pragma once

#include <functional>

// Keeps a frame's redraw from running nested. The data sources of a frame notify it while a
// refresh is still moving their cursors; such a notification is not run inside the refresh but
// remembered, and the refresh runs once more after the current pass (however many arrived).
class TRefreshGuard
{
public:
    // Runs Refresh now, or, when called during a run, once more after it.
    void Run(const std::function<void()> &Refresh);
    bool Busy() const { return FBusy; }

private:
    bool FBusy = false;
    bool FPending = false;
};
