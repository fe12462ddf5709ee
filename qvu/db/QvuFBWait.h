#pragma once

// While a database call of the user-interface thread waits for its server, the windows stay
// painted: after a moment the busy cursor shows and the thread serves what repaints its windows
// (exposure, updates, layouts), never the user's input (clicks, keys and closing a window come
// afterwards, as before). Timers come once the command is over; work posted before the call
// runs only once the call is over. Installed once by each program that may use a database
// server.
void InstallDatabaseWaiter();
