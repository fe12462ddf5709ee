#pragma once

#include "qvu/db/QvuFBClient.h"

#include <QList>
#include <QString>

#include <functional>

// Schema updates of the product database. The database carries its version in the settings
// row SCHEMA_VERSION; the program works on version 53 and brings 50, 51 and 52 up to it with
// three update scripts (compiled in as resources), run in ascending order.

constexpr int SchemaVersionOldest = 50;  // the oldest version that can be updated
constexpr int SchemaVersionCurrent = 53; // the version the program works on

// One update script: it brings the database from FromVersion to ToVersion and writes
// ToVersion into SCHEMA_VERSION with its last statement.
struct TSchemaUpdateScript
{
    int FromVersion;
    int ToVersion;
    QString Name; // "ScrUpdate50To51", ...
};

// The three scripts in ascending order.
const QList<TSchemaUpdateScript> &SchemaUpdateScripts();

// The text of a script (Firebird script format, see qvu/db/QvuFBScript.h).
QString SchemaUpdateScriptText(const TSchemaUpdateScript &script);

// Runs one script on a fresh connection with the database, server, user and password of
// `connection` (which is normally closed at this moment), in a snapshot transaction of its
// own, and commits at once. Definitions are committed one by one as the script runs them; an
// earlier attempt broken off half-way left some of them behind, and those are skipped now, so
// that the script can be run again. A database error rolls the script's transaction back
// (SCHEMA_VERSION is left as it was) and passes on as EFBError; the connection is closed in
// every case.
void RunSchemaUpdate(const TFBConnection &connection, const TSchemaUpdateScript &script);

// Brings a database of `version` (as read at start-up, 50 to 52) to the current version: runs
// each script whose target is above `version`, in ascending order, and stops at the first
// failure, whose error passes on. onScript, when given, is called before each script runs.
// Returns the version reached (`version` itself when nothing was to do).
int UpdateSchema(const TFBConnection &connection, int version,
                 const std::function<void(const TSchemaUpdateScript &)> &onScript = {});
