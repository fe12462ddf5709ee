/*
 * Repeats the callback until a pass ends without a nested call; an exception clears both flags
 * before it travels on.
 */
#include "vitalog/views/UntRefreshGuard.h"

void TRefreshGuard::Run(const std::function<void()> &Refresh)
{
    if (FBusy) {
        FPending = true;
        return;
    }
    FBusy = true;
    try {
        do {
            FPending = false;
            Refresh();
        } while (FPending);
    } catch (...) {
        FBusy = false;
        FPending = false;
        throw;
    }
    FBusy = false;
}
