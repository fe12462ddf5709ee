#pragma once

// The frame of a console program: the command-line parser, an optional ini settings store
// (the program-wide one, AppIniSettings in qvu/settings/QvuAppSettings.h) and the
// multi-logger every line goes through. The objects live from their first use to the end of
// the program (an open log file is closed then; FreeAppSettings frees the ini store).

#include "qvu/io/QvuCliParser.h"
#include "qvu/io/QvuLoggers.h"

#include <QString>

class TIniSettings;

// The parse of the program's command line (empty until InitConsoleApp).
TCliParser &CliParser();
// The ini store InitConsoleApp made (AppIniSettings), or nullptr.
TIniSettings *IniSettings();
// The program's multi-logger: one TConsoleLogger that shows the type letters, and the date
// options ldTime and ldTimeMillisec, so a line reads "I: 14:35:02.117: Done".
TMultiLogger &MultiLogger();

// Prepares one run: the program-wide ini store on IniFileName when one is given (DoWriteBack
// as the store takes it), then the program's command line parsed into CliParser without the
// program part.
void InitConsoleApp(const QString &IniFileName, bool DoWriteBack, TOptionTypes AllowedOptions,
                    TOptionCase OptionKeyCase, bool PosixPaths = false);

// The log folder as a full path with a trailing "/": trimmed; ":exe/" or ":exe\" in front
// stands for the program folder; empty is the folder "Logs" of the program folder.
QString ExpandLogFolder(const QString &Folder);

// A TRotateFileLogger on <expanded folder><program name>-*.log with the date format
// "YYYY-MM-DD" (followed by "-HH00" unless RotateHours is 24), added to MultiLogger.
TRotateFileLogger *AddRotateFileLogger(const QString &LogFolder, int KeepDays, int RotateHours);
