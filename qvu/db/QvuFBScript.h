#pragma once

#include "qvu/db/QvuFBClient.h"

#include <QList>
#include <QString>

#include <functional>

// Firebird scripts: many statements in one text, run one after another on a transaction.
//
// The format is the one of Firebird's own script tool:
// - statements end with ";" unless SET TERM changed the terminator ("SET TERM ^ ;" switches
//   to "^", "SET TERM ; ^" back), so procedure and trigger bodies can hold ";";
// - "SET AUTODDL ON" commits every data-definition statement as soon as it has run
//   ("SET AUTODDL OFF" stops that); COMMIT and ROLLBACK end the transaction's work;
// - comments ("/* ... */", "-- ..." to the line end), empty lines and the client settings
//   SET NAMES and SET SQL DIALECT (the connection fixes both) are skipped;
// - a terminator inside a string literal ('...', Q'{...}'), a quoted identifier or a
//   comment ends nothing.
//
//   TFBTransaction tr(connection, TFBIsolation::Snapshot);
//   TFBScript script(tr);
//   script.Execute(text);   // the first failing statement raises its EFBError
//   tr.Commit();

// A script that cannot be split: a comment, literal or quoted identifier left open.
QVU_DECLARE_ERROR(EFBScriptError, EDatabaseError);

// One statement of a script as the splitter found it.
struct TFBScriptStatement
{
    enum TKind {
        skSql,           // a statement for the server
        skSetTerm,       // SET TERM: Argument is the new terminator
        skSetAutoDdl,    // SET AUTODDL / SET AUTO: Argument "ON", "OFF" or empty (toggle)
        skCommit,        // COMMIT [WORK] [RETAINING]: Argument "RETAINING" or empty
        skRollback,      // ROLLBACK [WORK] [RETAINING] (not TO SAVEPOINT): as COMMIT
        skClientSetting, // SET NAMES, SET SQL DIALECT: nothing to do on a connection
    };

    TKind Kind = skSql;
    QString Text;      // the statement without its terminator and leading comments
    QString Argument;  // see TKind
    int StartPos = 0;  // offset of the statement's first character in the script (0-based)
    int StartLine = 1; // line of that character (1-based)
};

// Splits a script into its statements in order. Empty statements are dropped; a last
// statement without terminator counts. Raises EFBScriptError for an unterminated comment,
// literal or quoted identifier, naming its line.
QList<TFBScriptStatement> FBSplitScript(const QString &script);

// The object a data-definition statement creates, when the statement is one that fails on a
// second run because the object is already there: CREATE TABLE / VIEW / DOMAIN / GENERATOR /
// SEQUENCE / INDEX / PROCEDURE / FUNCTION / TRIGGER / EXCEPTION / ROLE, and ALTER TABLE ... ADD
// (columns and named constraints). Other statements (CREATE OR ALTER, RECREATE, ALTER of a
// body, DML) give an empty list. ALTER TABLE with several ADD clauses gives one entry per
// clause; a clause whose object has no name (an unnamed constraint) makes the list empty.
struct TFBDefinedObject
{
    enum TKind { okRelation, okDomain, okGenerator, okIndex, okProcedure, okFunction,
                 okTrigger, okException, okRole, okColumn, okConstraint };
    TKind Kind;
    QString Name;     // as stored in the system tables (unquoted names upper-cased)
    QString Relation; // the table of a column or constraint
};
QList<TFBDefinedObject> FBDefinedObjects(const QString &statement);

// True when the database already holds the object (looked up in the system tables on the
// transaction).
bool FBObjectExists(TFBTransaction &transaction, const TFBDefinedObject &object);

// Runs scripts on one transaction of a connection.
class TFBScript
{
public:
    explicit TFBScript(TFBTransaction &transaction);

    TFBTransaction &Transaction() const { return *FTransaction; }

    // Whether data-definition statements commit at once before the script sets it (off).
    bool AutoDdl() const { return FAutoDdl; }
    void SetAutoDdl(bool autoDdl) { FAutoDdl = autoDdl; }

    // When set, a definition statement whose objects all exist already is skipped instead
    // of failing, so that a script broken off half-way (its definitions committed by
    // AUTODDL) can run again. Off by default.
    bool SkipExistingObjects() const { return FSkipExisting; }
    void SetSkipExistingObjects(bool skip) { FSkipExisting = skip; }

    // Called before each statement is run; returning false stops the script (Aborted()).
    std::function<bool(const TFBScriptStatement &)> OnBeforeStatement;
    // Called after each statement that ran or was skipped because its objects exist.
    std::function<void(const TFBScriptStatement &, bool skipped)> OnAfterStatement;

    // Runs the script's statements in order on the transaction (started when needed). The
    // first failing statement ends the run: its error (EFBError from the server) passes to
    // the caller and FailedStatement() tells which one it was. Nothing is committed at the
    // end: the caller commits or rolls back what the script did since its last commit.
    void Execute(const QString &script);

    // True when OnBeforeStatement stopped the last run.
    bool Aborted() const { return FAborted; }
    // The statement that raised during the last run; Kind skSql and empty Text when none.
    const TFBScriptStatement &FailedStatement() const { return FFailed; }
    // Statements the last run executed, and those it skipped because their objects existed.
    int ExecutedCount() const { return FExecuted; }
    int SkippedCount() const { return FSkipped; }

private:
    void Run(const TFBScriptStatement &statement);

    TFBTransaction *FTransaction;
    bool FAutoDdl = false;
    bool FSkipExisting = false;
    bool FAborted = false;
    int FExecuted = 0;
    int FSkipped = 0;
    TFBScriptStatement FFailed;
};

// Runs one script as a unit of its own: a new connection with the database, server, user,
// password, role and character set of `like` (which may be closed), a snapshot transaction
// that does not wait for locks (work of another user in the way fails at once instead of
// blocking), the script, then commit. On any error the transaction is rolled back and the error passes
// on; the connection is closed in every case. With skipExistingObjects, definitions already
// in place are skipped (see TFBScript).
void FBRunScriptOnNewConnection(const TFBConnection &like, const QString &script,
                                bool skipExistingObjects = false);
