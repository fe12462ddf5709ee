#pragma once

// The bound of every database call of a program that serves windows: a call still waiting
// after FBProgramAnswerCheck seconds makes the layer check the server with a short attach of
// its own (at most FBProgramAnswerProbe seconds); a server that does not answer it is given
// up. An attach waits at most FBProgramConnectTimeout seconds.
constexpr int FBProgramAnswerCheck = 5;
constexpr int FBProgramAnswerProbe = 8;
constexpr int FBProgramConnectTimeout = 15;

// While a database call of the user-interface thread waits for its server, the windows stay
// painted: after a moment the busy cursor shows and the thread paints what asked to be painted
// and puts every window's picture on the screen again, but runs nothing else: the user's input
// (clicks, keys, closing a window), timers and work posted to the thread come once the command
// is over, never between two calls of it. Installed once by each program that may use a
// database server, right after its application object; every connection made afterwards
// starts with the bound above (FBSetDefaultAnswerCheck).
void InstallDatabaseWaiter();
