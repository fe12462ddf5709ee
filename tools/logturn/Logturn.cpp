// Logturn: moves (or copies) a fresh backup file to a name stamped with the rotation time
// and thins out the older backups of the same name. Exit codes: 0 done (also after the
// usage), 1 a bad command line, 2 the backup could not be moved or copied.

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/io/QvuConsoleApp.h"
#include "tools/logturn/BibFileRotate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace {

const QString Banner = QStringLiteral("Telvar logturn Backup File Rotation 1.0.2");

const char *const Usage[] = {
    "",
    "Move a backup file to another location and rename it, including the current",
    "date and time in the destination filename. Delete old backup files.",
    "",
    "Syntax: logturn <source> <dest> [<options>]",
    "        <source>   A (one) source file",
    "        <dest>     Destination path and file name, containing an asterisk (*)",
    "                   that will be replaced with the rotation date/time",
    "Options:",
    "    /hours:n       Number of hours that files will be kept",
    "    /days:n        Number of days that files will be kept",
    "    /weeks:n       Number of weeks that files will be kept",
    "    /months:n      Number of months that files will be kept",
    "    /quarters:n    Number of quarters that files will be kept",
    "    /years:n       Number of years that files will be kept",
    "    /copy          Copy file (instead of moving it)",
    "    /asif:hhmm     Use HH:MM as the rotation time",
    "    /log[:folder]  Log output to folder. Folder name may start with :exe\\",
    "                   Default: :exe\\Logs",
    "logturn will keep one (the latest) file per time range.",
    "When no time parameters are specified, no files will be deleted.",
    "",
    "Examples:",
    "    logturn D:\\DB\\db.fbk D:\\Bkup\\db*.fbk /days:7 /weeks:4 /months:6 /years:2",
    "    logturn D:\\DB\\db.fbk D:\\Bkup\\db*.fbk /hours:24 /days:7 /months:6",
};

// A plain console line, without type letter or time.
void ConsoleLine(const QString &Text)
{
    const QByteArray bytes = (Text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Logs a command-line error; the run ends with 1.
int Refuse(const QString &Message)
{
    MultiLogger().Log(QStringLiteral("ERROR: ") + Message, ltError);
    return 1;
}

// The keep count of Key: 0 when the option is missing or has no value; -1 when its value is
// anything but a whole number from 0 to MaxKeepCount (a sign, letters, a number too large for
// any integer), so that a typo never reads as 0 and deletes the backups.
int KeepCount(const QString &Key)
{
    const QString text = CliParser().OptionParam(Key).trimmed();
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    qsizetype first = 0;
    while (first < text.size() - 1 && text.at(first) == QLatin1Char('0'))
        ++first; // leading zeros
    if (text.size() - first > 4)
        return -1;
    const int value = text.isEmpty() ? 0 : text.mid(first).toInt();
    return value <= MaxKeepCount ? value : -1;
}

int Run()
{
    TDateTime rotTime = Now();
    ConsoleLine(Banner);
    // Paths begin with "/" here: a "/" inside a part never splits it (see TCliParser).
    InitConsoleApp(QString(), false, {otSlash}, ocUpperCase, true);
    TCliParser &cli = CliParser();

    if (cli.IsEmpty() || cli.HasOption(QStringLiteral("/?"))) {
        for (const char *line : Usage)
            ConsoleLine(QString::fromUtf8(line));
        return 0;
    }

    if (cli.HasOption(QStringLiteral("/LOG"))) {
        QString folder = cli.OptionParam(QStringLiteral("/LOG"));
        if (folder.isEmpty())
            folder = QStringLiteral(":exe/Logs/");
        TRotateFileLogger *fileLogger = AddRotateFileLogger(folder, 30, 24);
        fileLogger->Separator();
        fileLogger->Log(Banner, ltInfo);
    }

    const QString unknown = cli.UnknownOptions(
        QStringLiteral("/HOURS,/DAYS,/WEEKS,/MONTHS,/QUARTERS,/YEARS,/ASIF,/LOG,/COPY"));
    if (!unknown.isEmpty())
        return Refuse(QStringLiteral("Unknown options: ") + QString(unknown).replace(QStringLiteral("\r\n"), QStringLiteral(" and ")));
    const bool copyFile = cli.HasOption(QStringLiteral("/COPY"));
    const QString source = cli.Text(0);
    if (source.isEmpty())
        return Refuse(QStringLiteral("Source file specification is missing"));
    if (!QFileInfo(source).isFile())
        return Refuse(QStringLiteral("Source file not found"));
    const QString dest = cli.Text(1);
    if (dest.isEmpty())
        return Refuse(QStringLiteral("Destination file specification is missing"));
    if (!QFileInfo(QFileInfo(dest).path()).isDir())
        return Refuse(QStringLiteral("Destination folder not found"));
    if (!dest.contains(QLatin1Char('*')))
        return Refuse(QStringLiteral("Asterisk (*) in destination file specification is missing"));
    if (dest.count(QLatin1Char('*')) > 1)
        return Refuse(QStringLiteral("Too many asterisks (*) in destination filename. Must be exactly one."));
    if (cli.TextCount() > 2)
        return Refuse(QStringLiteral("Too many parameters"));
    const QString asIf = cli.OptionParam(QStringLiteral("/ASIF"));
    if (!asIf.isEmpty() && asIf.size() != 4 && asIf.size() != 10 && asIf.size() != 15)
        return Refuse(QStringLiteral("Wrong /ASIF format. Must be YYYY-MM-DD or YYYY-MM-DD-HHNN"));

    // A value that is no valid date or time reads as 0: 30 December 1899, or today 00:00.
    if (asIf.size() == 4)
        rotTime = Today() + StrToDateTimeByMask(QStringLiteral("HHNN"), asIf);
    else if (asIf.size() == 10)
        rotTime = StrToDateTimeByMask(QStringLiteral("YYYY-MM-DD"), asIf);
    else if (asIf.size() == 15)
        rotTime = StrToDateTimeByMask(RotStampFormat, asIf);

    for (const char *key : {"/HOURS", "/DAYS", "/WEEKS", "/MONTHS", "/QUARTERS", "/YEARS"})
        if (KeepCount(QLatin1String(key)) < 0)
            return Refuse(QStringLiteral("%1 must be a whole number from 0 to %2").arg(QLatin1String(key)).arg(MaxKeepCount));
    TKeepCounts keep;
    keep.Hours = KeepCount(QStringLiteral("/HOURS"));
    keep.Days = KeepCount(QStringLiteral("/DAYS"));
    keep.Weeks = KeepCount(QStringLiteral("/WEEKS"));
    keep.Months = KeepCount(QStringLiteral("/MONTHS"));
    keep.Quarters = KeepCount(QStringLiteral("/QUARTERS"));
    keep.Years = KeepCount(QStringLiteral("/YEARS"));
    return RotateFiles(source, dest, copyFile, MultiLogger(), keep, rotTime);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    UseCNumericLocale();
    try {
        return Run();
    } catch (const std::exception &e) {
        // A log file that cannot be opened or written ends the run, as any run-time error.
        std::fprintf(stderr, "ERROR: %s\n", e.what());
        return 1;
    }
}
