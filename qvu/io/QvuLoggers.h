#pragma once

// The loggers of the console programs: one that forwards every line to several loggers, one
// that writes to the console, and one that writes a file per day or per block of hours and
// deletes its old files.

#include "qvu/core/QvuDateTime.h"
#include "qvu/io/QvuAbstract.h"

#include <QFile>
#include <QString>

#include <cstdio>

QVU_DECLARE_ERROR(ELoggerError, EQvuError);

// A path beginning with ":exe/" or ":exe\" (any letter case) with that part replaced by the
// program folder; any other path unchanged.
QString ExpandExePrefix(const QString &Path);

// Hands every line to the loggers of its list, in the order they were added, each filtered
// by its own enabled switch and log types. The line carries this logger's date prefix; the
// date options of the loggers in the list are not applied. Owns its loggers.
class TMultiLogger : public TLogger
{
public:
    TMultiLogger() = default;

    // Adds Logger (nothing for nullptr) and returns it.
    TLogger *AddLogger(TLogger *Logger);
    const TLinkList &Loggers() const { return FLoggerList; }

    void WriteLine(const QString &Text, TLogType LogType) override;
    void ClearLog() override;
    void Separator() override;

private:
    TLinkList FLoggerList;
};

// Writes lines to the console (standard output, UTF-8), with the type letter and ": " in
// front when ShowPrefixes is set; an empty line stays empty.
class TConsoleLogger : public TLogger
{
public:
    explicit TConsoleLogger(bool ShowPrefixes = true, FILE *Stream = stdout);

    void WriteLine(const QString &Text, TLogType LogType) override;
    // An empty line, a line of 79 "=", an empty line.
    void Separator() override;

    // The console's output code page: 65001 (UTF-8) once a line was written, 0 before.
    int CodePage() const { return FCodePage; }

private:
    void Write(const QString &Line);

    bool FShowPrefixes;
    int FCodePage = 0;
    FILE *FStream;
};

// Writes lines to files that change with the time: one file per day, or per block of
// RotateHours hours (the slot start, formatted with DateFormat, replaces every "*" of
// FilenameTemplate). Each time it opens a file it deletes the files of the template whose
// date (read with DateFormat from the name, from the first "*" on) lies more than KeepDays
// days before today; KeepDays 0 keeps all. A template beginning with ":exe/" or ":exe\"
// lies in the program folder. Lines are written in the system ANSI code page and flushed
// at once; a file that cannot be opened or written raises EFOpenError / EWriteError.
class TRotateFileLogger : public TLogger
{
public:
    // Raises ELoggerError for a template without "*" or RotateHours below 1. Opens no file yet.
    TRotateFileLogger(const QString &FilenameTemplate, const QString &DateFormat, int KeepDays, int RotateHours);
    ~TRotateFileLogger() override;

    const QString &FilenameTemplate() const { return FFilenameTemplate; }
    const QString &CurFilename() const { return FCurFilename; } // empty while no file is open

    // The type letter, ": " and the line.
    void WriteLine(const QString &Text, TLogType LogType) override;
    // 4 empty lines.
    void ClearLog() override;
    // 2 empty lines, a line of 80 "=", 2 empty lines.
    void Separator() override;

protected:
    // The time that decides the file; the clock (tests put their own times here).
    virtual TDateTime CurrentTime() const;

private:
    void Rotate();
    void DeleteOldFiles(TDateTime Now);
    void Write(const QString &Text);

    QString FFilenameTemplate;
    QString FDateFormat;
    int FKeepDays;
    int FRotateHours;
    QString FCurFilename;
    TDateTime FLastLog = 0;
    QFile FFile;
};
