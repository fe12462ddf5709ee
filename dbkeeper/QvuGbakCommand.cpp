/*
 * Turns a prepared gbak or gfix call into a line for sh, and splits a database text into host and
 * server-side path.
 */
#include "dbkeeper/QvuGbakCommand.h"

#include <QRegularExpression>

QString ShellQuote(const QString &Value)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=@%+,-]+$"));
    // An empty value does not match, so it comes out as '' and keeps its place as an argument.
    if (plain.match(Value).hasMatch())
        return Value;
    QString quoted = Value;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QStringList ToolCredentials(const QString &User, const QString &Password)
{
    return {QStringLiteral("ISC_USER=") + User, QStringLiteral("ISC_PASSWORD=") + Password};
}

QString TGbakCommand::ShellText() const
{
    if (IsEmpty())
        return QString();
    QStringList parts;
    for (const QString &entry : Environment) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // Only the part after the "=" is quoted, as sh takes no assignment whose name is in
        // quotes: "ISC_USER=a b" becomes ISC_USER='a b'.
        parts << entry.left(eq + 1) + ShellQuote(entry.mid(eq + 1));
    }
    parts << ShellQuote(Program);
    for (const QString &a : Arguments)
        parts << ShellQuote(a);
    QString text = parts.join(QLatin1Char(' '));
    if (!LogFile.isEmpty())
        text = QStringLiteral("rm -f ") + ShellQuote(LogFile) + QLatin1Char('\n') + text;
    return text;
}

void SplitServiceTarget(const QString &Database, QString &Host, QString &ServerDatabase)
{
    const qsizetype colon = Database.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        Host = QStringLiteral("localhost");
        ServerDatabase = Database;
    } else {
        Host = Database.left(colon);
        ServerDatabase = Database.mid(colon + 1);
    }
}
