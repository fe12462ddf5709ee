/*
 * One atomic flag records whether sockets count as started, and nothing else.
 */
#include "qvu/io/QvuWinsock11.h"

#include <atomic>

namespace {
std::atomic<bool> gLoaded{false};
}

void LoadWinsock()
{
    gLoaded = true;
}

void UnloadWinsock()
{
    gLoaded = false;
}

bool WinsockLoaded()
{
    return gLoaded;
}

void ResetWinsockProcs() {}
