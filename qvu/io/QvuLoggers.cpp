/*
 * Text lines reach their destinations through one virtual interface: a multi logger passes each
 * call on to its list, a console logger writes UTF-8 to a C stream, and a file logger appends to a
 * file named after the clock. In the file logger each public call runs Rotate first and Write
 * second, because Rotate opens the file that Write needs. The console logger ignores stream
 * errors, while the file logger throws.
 */
#include "qvu/io/QvuLoggers.h"

#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuStrings.h"

#include <QDir>
#include <QDirIterator>

// ---------------------------------------------------------------------------------------
// TMultiLogger

TLogger *TMultiLogger::AddLogger(TLogger *Logger)
{
    if (Logger)
        FLoggerList.Add(Logger);
    return Logger;
}

// The switch and the log types are tested here because the console and file versions of WriteLine
// write whatever they are given.
void TMultiLogger::WriteLine(const QString &Text, TLogType LogType)
{
    TLogger *logger;
    FLoggerList.StartScan(logger);
    while (FLoggerList.Scan(logger))
        if (logger->Enabled() && logger->LogTypes().Contains(LogType))
            logger->WriteLine(Text, LogType);
}

// Goes to disabled loggers as well, as Separator does; a logger that has to stay silent tests
// Enabled itself.
void TMultiLogger::ClearLog()
{
    TLogger *logger;
    FLoggerList.StartScan(logger);
    while (FLoggerList.Scan(logger))
        logger->ClearLog();
}

void TMultiLogger::Separator()
{
    TLogger *logger;
    FLoggerList.StartScan(logger);
    while (FLoggerList.Scan(logger))
        logger->Separator();
}

// ---------------------------------------------------------------------------------------
// TConsoleLogger

TConsoleLogger::TConsoleLogger(bool ShowPrefixes, FILE *Stream) : FShowPrefixes(ShowPrefixes), FStream(Stream) {}

void TConsoleLogger::Write(const QString &Line)
{
    FCodePage = 65001;
    // The line break is joined on before the conversion, so text and break go out in a single
    // fwrite.
    const QByteArray bytes = (Line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), FStream);
    std::fflush(FStream);
}

void TConsoleLogger::WriteLine(const QString &Text, TLogType LogType)
{
    if (Text.isEmpty())
        Write(QString());
    else if (FShowPrefixes)
        Write(LogTypeCode(LogType) + QStringLiteral(": ") + Text);
    else
        Write(Text);
}

void TConsoleLogger::Separator()
{
    Write(QString());
    Write(QString(79, QLatin1Char('=')));
    Write(QString());
}

// ---------------------------------------------------------------------------------------
// TRotateFileLogger

QString ExpandExePrefix(const QString &Path)
{
    // Both prefixes are five characters long and the separator is cut off with them:
    // ":exe/log*.txt" gives AppFolder() + "log*.txt", so AppFolder() has to end with a separator.
    if (Path.startsWith(QLatin1String(":exe\\"), Qt::CaseInsensitive)
        || Path.startsWith(QLatin1String(":exe/"), Qt::CaseInsensitive))
        return AppFolder() + Path.mid(5);
    return Path;
}

namespace {

int HourOf(TDateTime Value)
{
    int hour, min, sec, msec;
    DecodeTime(Value, hour, min, sec, msec);
    return hour;
}

} // namespace

TRotateFileLogger::TRotateFileLogger(const QString &FilenameTemplate, const QString &DateFormat, int KeepDays,
                                     int RotateHours)
    : FFilenameTemplate(ExpandExePrefix(FilenameTemplate)), FDateFormat(DateFormat), FKeepDays(KeepDays),
      FRotateHours(RotateHours)
{
    if (!FFilenameTemplate.contains(QLatin1Char('*')))
        throw ELoggerError(QStringLiteral("RotateFileLogger: FilenameTemplate must contain an asterisk."));
    // Rotate divides by this value, so zero must not get past the constructor.
    if (FRotateHours <= 0)
        throw ELoggerError(QStringLiteral("RotateFileLogger: RotateHours must be larger than 0."));
}

TRotateFileLogger::~TRotateFileLogger() = default;

TDateTime TRotateFileLogger::CurrentTime() const
{
    return Now();
}

void TRotateFileLogger::Rotate()
{
    // The clock is read once, so that day, slot and file name agree even when midnight passes
    // during the call.
    const TDateTime now = CurrentTime();
    const TDateTime day = DateOf(now);
    // With FRotateHours 6, 14:30 falls into slot 2, which starts at 2 * 6 / 24 = 0.5 of the day,
    // 12:00.
    const int slot = HourOf(now) / FRotateHours;
    if (FFile.isOpen() && DateOf(FLastLog) == day && HourOf(FLastLog) / FRotateHours == slot) {
        FLastLog = now;
        return;
    }
    FFile.close();
    // Cleared before the open, so a failed open leaves no name behind; the next call finds the
    // file closed and tries again.
    FCurFilename.clear();
    const TDateTime slotStart = day + double(slot * FRotateHours) / 24.0;
    const QString name = QString(FFilenameTemplate).replace(QLatin1Char('*'), FormatDateTime(FDateFormat, slotStart));
    QDir().mkpath(QFileInfo(name).path());
    FFile.setFileName(name);
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Append))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(name, FFile.errorString()));
    // Must be set before DeleteOldFiles, which passes over the file of this name.
    FCurFilename = name;
    if (FKeepDays > 0)
        DeleteOldFiles(now);
    FLastLog = now;
}

void TRotateFileLogger::DeleteOldFiles(TDateTime Now)
{
    const QFileInfo pattern(FFilenameTemplate);
    const QString mask = pattern.fileName();
    const qsizetype star = mask.indexOf(QLatin1Char('*'));
    // Keeping 7 days on the 20th puts the limit at the 13th, 0:00: files stamped on the 12th or
    // earlier go, those of the 13th stay.
    const TDateTime limit = DateOf(Now) - FKeepDays;
    QDirIterator it(pattern.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (!MatchesMask(name, mask) || it.filePath() == FCurFilename)
            continue;
        // For the mask "log*.txt" this cuts off "log"; the ending behind the date is still passed
        // to the parser.
        const TDateTime stamp = StrToDateTimeByMask(FDateFormat, name.mid(star));
        int error;
        // A stamp of 0 or less counts as no date, and the file stays.
        if (stamp > 0 && stamp < limit)
            DeleteFileEntry(it.filePath(), error); // a file that stays is no reason to stop logging
    }
}

void TRotateFileLogger::Write(const QString &Text)
{
    const QByteArray bytes = EncodeCodePage(Text, 0);
    if (FFile.write(bytes) != bytes.size() || !FFile.flush())
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(FCurFilename, FFile.errorString()));
}

void TRotateFileLogger::WriteLine(const QString &Text, TLogType LogType)
{
    Rotate();
    Write(LogTypeCode(LogType) + QStringLiteral(": ") + Text + QLatin1Char('\n'));
}

void TRotateFileLogger::ClearLog()
{
    Rotate();
    Write(QStringLiteral("\n\n\n\n"));
}

void TRotateFileLogger::Separator()
{
    Rotate();
    Write(QStringLiteral("\n\n") + QString(80, QLatin1Char('=')) + QStringLiteral("\n\n\n"));
}
