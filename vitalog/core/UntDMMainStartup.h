#pragma once

// Start-up and login of the main data module (TDMMain::DataModuleCreate is defined here): the
// single-instance lock, the local database and its password, the server login of the ini
// file, and the hook through which start-up reads the on-disk structure.

#include "qvu/settings/QvuSettings.h"

#include <QString>

class TFBConnection;

// Takes the single-instance lock, a lock file in $XDG_RUNTIME_DIR held while the program
// runs (the system frees it when the process ends, also when it dies); keeps it in
// SingleInstanceMutex. True when another instance holds it already.
bool CheckSingleInstance();
// The lock file of CheckSingleInstance.
QString SingleInstanceLockFile();
// Releases the lock (a new instance may start); nothing when none is held.
void ReleaseSingleInstance();

// The database of local mode: <common data folder>/Orvana/VitalogNX/vitalog5.fdb.
QString LocalDatabasePath();
// The password of local (embedded) connections with the user "Sysdba": machine store
// Database/LocalModePassword, default "Wulk" (kept like the ini password, see below).
QString LocalModePassword();
// The same from a machine store of the main program's key (the converter keeps its own).
QString LocalModePassword(TSettings &Machine);
// The default password of the server's administrator: machine store
// Database/ServerAdminPassword, default "plovertin".
QString ServerAdminPassword();

// The server connection of the ini file, section Database.
struct TServerLogin
{
    QString Server;
    QString Path;
    QString UserName;
    QString Password;
};
// Server, Path (default "vitalog5.fdb"), UserName and Password. The password is read and
// written by ReadStoredPassword/WriteStoredPassword (qvu/settings/QvuStoredPassword.h) with
// VitalogPasswordKey: a protected text carries a mark, a value written in clear by an older
// version has none and is taken as it stands. The converter reads the same entries the same way.
TServerLogin ReadServerLogin(TSettings &Ini);
// Writes Server, Path, UserName (in clear) and Password (protected), in this order.
void WriteServerLogin(TSettings &Ini, const TServerLogin &Login);

// The on-disk structure of a connected database ("12.0"); start-up asks through this pointer,
// so that a test can make it report another structure.
using TOdsVersionProc = QString (*)(TFBConnection &Connection);
extern TOdsVersionProc OdsVersionProc;
