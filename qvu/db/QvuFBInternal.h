#pragma once

// Internal to qvu/db: the Firebird OO API entry points and status handling.

#include "qvu/db/QvuFBClient.h"

#include <QDate>
#include <QTime>

#include <firebird/Interface.h>

namespace FBInternal {

Firebird::IMaster *Master();
Firebird::IUtil *Util();
Firebird::IProvider *Provider();

// A reusable status object; Check() raises EFBError when the last call failed.
class TStatus
{
public:
    TStatus();
    ~TStatus();
    TStatus(const TStatus &) = delete;
    TStatus &operator=(const TStatus &) = delete;

    // Cleared status for the next call.
    Firebird::CheckStatusWrapper *operator()()
    {
        FWrapper.init();
        return &FWrapper;
    }
    bool Failed() const { return (FWrapper.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    void Check()
    {
        if (Failed())
            Raise();
    }
    [[noreturn]] void Raise();
    // The SQL that errors raised through this status carry (a statement's own status).
    void SetSql(const QString &sql) { FSql = sql; }

private:
    QString FSql;
    Firebird::IStatus *FStatus;
    Firebird::CheckStatusWrapper FWrapper;
};

// The EFBError of a failed status.
EFBError MakeError(Firebird::IStatus *status);

// Dates: Firebird counts days from 17 November 1858, times in 1/10000 s.
ISC_DATE EncodeDate(const QDate &date);
QDate DecodeDate(ISC_DATE date);
ISC_TIME EncodeTime(const QTime &time);
QTime DecodeTime(ISC_TIME time);

} // namespace FBInternal
