#pragma once

// Writing back a row that a dialog loaded earlier, when other workstations may have changed or
// deleted it in the meantime. The dialog keeps the compared columns as it loaded them; the
// write reads them again, locked, inside its own transaction and only writes when they still
// hold the loaded values. Nothing is overwritten or lost without the user being told.

#include <QString>
#include <QVariantList>

#include <functional>

class EFBError;
class QWidget;
class TFBTransaction;

// Another transaction holds the row (past the lock timeout, or it held it and changed it).
bool IsLockConflict(const EFBError &E);

// A row as a dialog loaded it: the statement that reads the compared columns (one parameter
// ":id", the row's key) and their values then.
struct TLoadedRecord
{
    QString SelectSql;
    int ID = 0;
    QVariantList Values;
    // False when the row was missing at load time (Values is empty then).
    bool Found = false;

    // Reads the row in the transaction into Values and Found; Found tells the result.
    bool Load(TFBTransaction &Transaction);
};

enum class TRecordWrite {
    Written,  // stored and committed
    Reloaded, // another workstation had changed the row; the user took the stored values
    Kept,     // nothing stored: the row was deleted, the user went back, or a database error
};

// Writes Record back. In a read-committed write transaction of its own (the connection's lock
// timeout applies) the row is read with a lock and compared with Record.Values:
//   - the row is gone: says that it was deleted at another workstation; Kept.
//   - it differs: rolled back, then a box says another workstation changed it and asks: Yes
//     overwrites (and asks again should it change once more meanwhile), No hands the stored
//     values to Reload and takes them as loaded (Reloaded), Cancel goes back (Kept).
//   - it is unchanged: Write runs in the transaction and returns the rows it changed; none
//     means the row is gone (said as above); else committed, Written.
// Any database error (another workstation holding the row past the lock timeout among them)
// is rolled back and reported through the data module; Kept. The dialog stays open on Kept and
// Reloaded with what the user typed or the stored values.
TRecordWrite WriteLoadedRecord(QWidget *Owner, TLoadedRecord &Record, const std::function<qint64(TFBTransaction &)> &Write,
                               const std::function<void(const QVariantList &)> &Reload);

// The texts the routine shows (tests compare with them).
QString RecordChangedText();
QString RecordDeletedText();
