#pragma once

// The Winsock loader. Sockets are the POSIX interface here, part of the C library, so there
// is nothing to load: the loader only keeps the state its callers test (WinsockLoaded).

void LoadWinsock();   // marks the socket interface loaded
void UnloadWinsock(); // marks it unloaded
bool WinsockLoaded();
void ResetWinsockProcs(); // nothing to reset: the functions are bound at link time
