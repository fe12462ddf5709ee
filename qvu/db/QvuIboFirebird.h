#pragma once

#include "qvu/db/QvuFBClient.h"

#include <QString>

// Which database server a connection talks to, as the programs check it before they work on
// a database (the main program and the converter refuse servers older than Firebird 2.5).

// Server versions, oldest first; comparisons such as "< svFirebird25" rely on the order.
enum TServerVersion {
    svUnknown,
    svInterBase60,
    svFirebird10,
    svFirebird15,
    svFirebird20,
    svFirebird21,
    svFirebird25,
    svFirebird30,
};

// The version of the server from its two version texts: the Firebird version text (for
// example "LI-V3.0.11.33703 Firebird 3.0"; major and minor version from its fifth character)
// and the InterBase-compatible one. "1.0", "1.5", "2.0", "2.1", "2.5" and "3.0" give their
// value; a later version (3.1, 4.0, 5.0, ...) counts as svFirebird30, the newest this code
// knows. Without a Firebird text, "6.0" in the InterBase-compatible text gives svInterBase60.
// Every other case gives svUnknown.
TServerVersion ServerVersionCode(const QString &FirebirdVersion, const QString &InterBaseVersion);

// The version of the server behind a connection; svUnknown without a connection or when it is
// not connected. Errors of the client (a broken connection) pass on; none is raised otherwise.
TServerVersion IboServerVersion(TFBConnection *Connection);

// The name shown in logs and messages: "?", "InterBase 6.0", "Firebird 1.0", ..., "Firebird 3.0".
QString ServerVersionName(TServerVersion Version);

// The on-disk structure a Firebird engine writes itself, "major.minor", from its Firebird
// version text: "11.2" for 2.5, "12.0" for 3.x, "13.0" for 4.x, "13.1" for 5.x; empty when the
// version is not one of these.
QString EngineOdsVersion(const QString &FirebirdVersion);

// The on-disk structure of the connected database, "major.minor" ("12.0").
QString GetOdsVersion(TFBConnection &Connection);

// The server's InterBase-compatible version text (isc_info_version), e.g.
// "LI-V6.3.11.33703 Firebird 3.0"; empty when the server gives none.
QString InterBaseVersionText(TFBConnection &Connection);
