#pragma once

// The program-wide settings stores: the per-user registry store, the ini store next to the
// program and a further store a program may add. Every program makes them once at its start
// (InitAppSettings; a console program's ini store through InitConsoleApp) and frees them at
// its end (FreeAppSettings). Single-threaded, like the stores themselves.

#include "qvu/settings/QvuSettings.h"

#include <QString>

// Frees the program-wide stores and creates them anew: the ini store on IniFile (a relative
// name lies in the program folder; empty: the program's file name + ".ini") with write-back
// DoWriteBack, and the per-user registry store on RegKey (empty: "Software/Telvar/" + the
// application title) below HKEY_CURRENT_USER, always with write-back.
void InitAppSettings(const QString &RegKey = QString(), bool DoWriteBack = true, const QString &IniFile = QString(),
                     TRegistryWin32Root Win32Root = rr6464);
// The per-user registry store: the default store of every routine that takes an optional
// store. Null until InitAppSettings runs.
TRegistrySettings *AppRegSettings();
// The ini store next to the program (a console program's ini file). Null until
// InitAppSettings or InitConsoleApp with an ini file runs.
TIniSettings *AppIniSettings();
// Replaces the ini store alone (owned from then on; null frees it).
void SetAppIniSettings(TIniSettings *Settings);
// A further store a program may add (none of the suite's programs does); owned from then on.
TSettings *AppOtherSettings();
void SetAppOtherSettings(TSettings *Settings);
// Frees all three stores (the end of the program).
void FreeAppSettings();

// The application title of the default registry key. Without a user interface it is the
// application's name; the user-interface layer puts its own title here (AppTitle, QvuMisc.h).
using TAppTitleProc = QString (*)();
extern TAppTitleProc AppTitleProc;
