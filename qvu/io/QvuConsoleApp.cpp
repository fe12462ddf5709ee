/*
 * Gives a console program its shared parser, logger and ini store through accessor functions; the
 * parser and the logger are statics built on the first call. InitConsoleApp installs the ini
 * store, if a file name is given, and then fills the parser. AddRotateFileLogger turns a folder
 * into a file name template and hangs a new logger on the shared one.
 */
#include "qvu/io/QvuConsoleApp.h"

#include "qvu/core/QvuFiles.h"
#include "qvu/settings/QvuAppSettings.h"

#include <QCoreApplication>
#include <QFileInfo>

TCliParser &CliParser()
{
    static TCliParser parser;
    return parser;
}

TIniSettings *IniSettings()
{
    return AppIniSettings();
}

TMultiLogger &MultiLogger()
{
    struct TFrameLogger : TMultiLogger
    {
        // Set up in the constructor, so the static is configured in the same one-time
        // initialization that creates it.
        TFrameLogger()
        {
            AddLogger(new TConsoleLogger(true));
            SetLogDateOptions({ldTime, ldTimeMillisec});
        }
    };
    static TFrameLogger logger;
    return logger;
}

void InitConsoleApp(const QString &IniFileName, bool DoWriteBack, TOptionTypes AllowedOptions,
                    TOptionCase OptionKeyCase, bool PosixPaths)
{
    if (!IniFileName.isEmpty())
        SetAppIniSettings(new TIniSettings(IniFileName, DoWriteBack));
    CliParser().ParseCmdLine(AllowedOptions, OptionKeyCase, false, PosixPaths);
}

QString ExpandLogFolder(const QString &Folder)
{
    QString folder = ExpandExePrefix(Folder.trimmed());
    if (folder.isEmpty())
        folder = AppFolder() + QStringLiteral("Logs");
    folder = QFileInfo(folder).absoluteFilePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

TRotateFileLogger *AddRotateFileLogger(const QString &LogFolder, int KeepDays, int RotateHours)
{
    QString dateFormat = QStringLiteral("YYYY-MM-DD");
    // With RotateHours 6 the format becomes YYYY-MM-DD-HH00; with 24 the date alone tells one file
    // from the next.
    if (RotateHours != 24)
        dateFormat += QStringLiteral("-HH00");
    const QString programName = ExtractFileNameNoExt(QCoreApplication::applicationFilePath());
    const QString filenameTemplate = ExpandLogFolder(LogFolder) + programName + QStringLiteral("-*.log");
    auto *logger = new TRotateFileLogger(filenameTemplate, dateFormat, KeepDays, RotateHours);
    MultiLogger().AddLogger(logger);
    return logger;
}
