#pragma once

// A run of one of the server's console tools (gbak, gfix): program, argument vector and the
// environment entries that carry user and password (ISC_USER, ISC_PASSWORD), never the
// arguments; and the POSIX sh line a user can copy to run it by hand.

#include <QString>
#include <QStringList>

struct TGbakCommand
{
    QString Program;
    QStringList Arguments;
    QStringList Environment; // "ISC_USER=...", "ISC_PASSWORD=..."
    QString LogFile;

    bool IsEmpty() const { return Program.isEmpty(); }
    // The sh text: "rm -f '<log>'" on a line of its own when there is a log file, then the
    // environment assignments, the program and the arguments, values in single quotes.
    QString ShellText() const;
};

// User and password as the tool's environment entries.
QStringList ToolCredentials(const QString &User, const QString &Password);

// A value quoted for sh: unchanged when it holds only letters, digits and "_./:=@%+,-",
// else in single quotes with an inner quote written '\''.
QString ShellQuote(const QString &Value);

// The service-manager host of a database text and the database as the server sees it: the
// part before the first ":" and the rest; "localhost" and the whole text without ":".
void SplitServiceTarget(const QString &Database, QString &Host, QString &ServerDatabase);
