/*
 * Checks the rotating file logger, the console logger and the program-wide multi-logger by what
 * they leave behind: file names, file contents and a captured stream. TClockedFileLogger lets a
 * test pick the time, so a new day or slot takes one assignment to Clock before the next Log call.
 * Log files go to folders from TestEnv::NewTempDir and are read back with Read or listed with
 * Files. The last test works on the shared MultiLogger() and the real clock, and adds two loggers
 * to it.
 */
#include "qvu/core/QvuFiles.h"
#include "qvu/io/QvuConsoleApp.h"
#include "qvu/io/QvuLoggers.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>

namespace {

// A rotating file logger on a clock the test sets.
class TClockedFileLogger : public TRotateFileLogger
{
public:
    using TRotateFileLogger::TRotateFileLogger;
    TDateTime Clock = 0;

protected:
    TDateTime CurrentTime() const override { return Clock; }
};

// A missing file gives a text of its own, so a failed comparison tells it apart from an empty
// file.
QString Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

// A failed ASSERT_TRUE leaves this helper, not the test that called it, and the macro needs a
// function that returns void.
void Touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

QStringList Files(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// What a console logger wrote to its stream.
class TCapturedConsole
{
public:
    // The temporary file disappears when the destructor closes it, so this object must outlive the
    // use of a logger that writes to Stream.
    TCapturedConsole() : Stream(std::tmpfile()) {}
    ~TCapturedConsole() { std::fclose(Stream); }
    QString Text() const
    {
        // The flush brings buffered output into the file before the rewind. Reading on to the end
        // leaves the position there, so a logger can go on writing after a call of Text.
        std::fflush(Stream);
        std::rewind(Stream);
        QByteArray bytes;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, Stream)) > 0)
            bytes.append(buf, qsizetype(n));
        return QString::fromUtf8(bytes);
    }
    FILE *Stream;
};

} // namespace

TEST(RotateFileLogger, OneFilePerDay)
{
    const QString dir = TestEnv::NewTempDir();
    // Nothing here creates the folder sub, so the logger has to. The asterisk is replaced by the
    // formatted date.
    TClockedFileLogger log(dir + QStringLiteral("/sub/Tool-*.log"), QStringLiteral("YYYY-MM-DD"), 0, 24);
    EXPECT_EQ(log.CurFilename(), QString()); // nothing opened before the first line
    log.Clock = EncodeDateTime(2015, 9, 1, 0, 0, 0);
    log.Log(QStringLiteral("first"));
    log.Clock = EncodeDateTime(2015, 9, 1, 23, 59, 59);
    log.Log(QStringLiteral("Grüße"), ltError);
    log.Clock = EncodeDateTime(2015, 9, 2, 0, 0, 1);
    log.Log(QStringLiteral("next day"), ltWarning);
    EXPECT_EQ(log.CurFilename(), dir + QStringLiteral("/sub/Tool-2015-09-02.log"));
    EXPECT_EQ(Read(dir + QStringLiteral("/sub/Tool-2015-09-01.log")), QStringLiteral("I: first\nE: Grüße\n"));
    EXPECT_EQ(Read(dir + QStringLiteral("/sub/Tool-2015-09-02.log")), QStringLiteral("W: next day\n"));

    // A later logger on the same day appends to that day's file.
    TClockedFileLogger again(dir + QStringLiteral("/sub/Tool-*.log"), QStringLiteral("YYYY-MM-DD"), 0, 24);
    again.Clock = EncodeDateTime(2015, 9, 2, 8, 0, 0);
    again.Log(QStringLiteral("second run"));
    // ClearLog keeps what the file holds and adds four empty lines, without the I: prefix.
    again.ClearLog();
    EXPECT_EQ(Read(dir + QStringLiteral("/sub/Tool-2015-09-02.log")), QStringLiteral("W: next day\nI: second run\n\n\n\n\n"));
}

TEST(RotateFileLogger, SixHourSlots)
{
    const QString dir = TestEnv::NewTempDir();
    // The hour in the name is the start of the slot, rounded down to a multiple of 6: 13:10 gives
    // 13 / 6 = 2 and 2 * 6 = 12, hence 1200, while 18:00 starts 1800.
    TClockedFileLogger log(dir + QStringLiteral("/Tool-*.log"), QStringLiteral("YYYY-MM-DD-HH00"), 0, 6);
    const struct {
        int hour, min;
        const char *file;
    } lines[] = {
        {13, 10, "Tool-2015-09-01-1200.log"},
        {17, 59, "Tool-2015-09-01-1200.log"},
        {18, 0, "Tool-2015-09-01-1800.log"},
        {5, 0, "Tool-2015-09-01-0000.log"}, // back in time: a slot of its own again
    };
    for (const auto &l : lines) {
        log.Clock = EncodeDateTime(2015, 9, 1, l.hour, l.min, 0);
        log.Log(QStringLiteral("%1:%2").arg(l.hour).arg(l.min));
        EXPECT_EQ(QFileInfo(log.CurFilename()).fileName(), QLatin1String(l.file)) << l.hour << ":" << l.min;
    }
    EXPECT_EQ(Read(dir + QStringLiteral("/Tool-2015-09-01-1200.log")), QStringLiteral("I: 13:10\nI: 17:59\n"));
}

// Thirty days back from 2015-10-01 is 2015-09-01, so that file is just kept and the one of
// 2015-08-31 goes. The 1800 file of that day goes too, although its name has more after the date.
// Names without a valid date, such as month 13, and names outside the template stay. With 0 keep
// days nothing is deleted: six files, a folder, a link and the new log make 9 entries.
TEST(RotateFileLogger, DeletesFilesOlderThanTheKeepDays)
{
    for (const int keepDays : {30, 0}) {
        const QString dir = TestEnv::NewTempDir();
        for (const char *name : {"Tool-2015-08-31.log", "Tool-2015-09-01.log", "Tool-2015-08-31-1800.log",
                                 "Tool-garbage.log", "Tool-2015-13-01.log", "Other-2015-01-01.log"})
            Touch(dir + QLatin1Char('/') + QLatin1String(name));
        QDir(dir).mkdir(QStringLiteral("Tool-2015-01-01.log")); // cannot be deleted as a file: stays, no error
        // The link carries an old date and is deleted, while the folder it points to stays.
        QFile::link(dir + QStringLiteral("/Tool-2015-01-01.log"), dir + QStringLiteral("/Tool-2015-01-02.log"));

        TClockedFileLogger log(dir + QStringLiteral("/Tool-*.log"), QStringLiteral("YYYY-MM-DD"), keepDays, 24);
        log.Clock = EncodeDateTime(2015, 10, 1, 0, 5, 0);
        log.Log(QStringLiteral("x"));
        if (keepDays == 30)
            EXPECT_EQ(Files(dir), QStringList({QStringLiteral("Other-2015-01-01.log"), QStringLiteral("Tool-2015-01-01.log"),
                                               QStringLiteral("Tool-2015-09-01.log"), QStringLiteral("Tool-2015-10-01.log"),
                                               QStringLiteral("Tool-2015-13-01.log"), QStringLiteral("Tool-garbage.log")}));
        else
            EXPECT_EQ(Files(dir).size(), 9);
    }
}

TEST(RotateFileLogger, RefusesBadSettingsAndExpandsTheProgramFolder)
{
    EXPECT_THROW(TRotateFileLogger(QStringLiteral("/tmp/no-asterisk.log"), QStringLiteral("YYYY-MM-DD"), 0, 24), ELoggerError);
    try {
        TRotateFileLogger(QStringLiteral("/tmp/x-*.log"), QStringLiteral("YYYY-MM-DD"), 0, 0);
        FAIL() << "no exception";
    } catch (const ELoggerError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("RotateFileLogger: RotateHours must be larger than 0."));
    }
    // The :EXE mark is accepted in upper or lower case, followed by a slash or a backslash.
    // AppFolder() already ends in a separator, so the rest is appended directly.
    EXPECT_EQ(TRotateFileLogger(QStringLiteral(":EXE\\Logs/x-*.log"), QStringLiteral("YYYY"), 0, 24).FilenameTemplate(),
              AppFolder() + QStringLiteral("Logs/x-*.log"));
    EXPECT_EQ(TRotateFileLogger(QStringLiteral(":exe/x-*.log"), QStringLiteral("YYYY"), 0, 24).FilenameTemplate(),
              AppFolder() + QStringLiteral("x-*.log"));
}

TEST(ConsoleLogger, PrefixesAndSeparators)
{
    TCapturedConsole hidden, shown;
    TConsoleLogger bare(false, hidden.Stream);
    bare.Log(QStringLiteral("bare line"), ltError);
    EXPECT_EQ(hidden.Text(), QStringLiteral("bare line\n"));
    EXPECT_EQ(bare.CodePage(), 65001);

    // Through a multi-logger: its time prefix, each logger's own filter, and each logger's
    // own separator (79 "=" on the console, 80 in the file).
    const QString dir = TestEnv::NewTempDir();
    TMultiLogger multi;
    multi.SetLogDateOptions({ldTime});
    auto *console = static_cast<TConsoleLogger *>(multi.AddLogger(new TConsoleLogger(true, shown.Stream)));
    console->SetLogDateOptions({ldDate}); // not applied inside a multi-logger
    auto *file = static_cast<TClockedFileLogger *>(
        multi.AddLogger(new TClockedFileLogger(dir + QStringLiteral("/L-*.log"), QStringLiteral("YYYY"), 0, 24)));
    file->Clock = EncodeDate(2015, 9, 1);
    file->SetLogTypes({ltError});
    EXPECT_EQ(multi.AddLogger(nullptr), nullptr);
    multi.Log(QStringLiteral("info"));
    multi.Log(QStringLiteral("bad"), ltError);
    multi.Log(QString());
    // The separator reaches the file although that logger is set to ltError only. There it has two
    // blank lines on either side of the 80 characters.
    multi.Separator();
    console->SetEnabled(false);
    multi.Log(QStringLiteral("only in the file"), ltError);

    const QStringList lines = shown.Text().split(QLatin1Char('\n'));
    // Six lines were written, and the split leaves an empty seventh piece behind the last line
    // feed. ASSERT stops the test before a missing line is indexed.
    ASSERT_EQ(lines.size(), 7) << shown.Text().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^I: \\d\\d:\\d\\d:\\d\\d: info$")).match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^E: \\d\\d:\\d\\d:\\d\\d: bad$")).match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(lines.mid(2), QStringList({QString(), QString(), QString(79, u'='), QString(), QString()}));

    const QString text = Read(dir + QStringLiteral("/L-2015.log"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^E: \\d\\d:\\d\\d:\\d\\d: bad\n\n\n={80}\n\n\nE: \\d\\d:\\d\\d:\\d\\d: only in the file\n$"))
                    .match(text).hasMatch())
        << text.toStdString();
}

TEST(ConsoleApp, LogFolderAndFileLoggerOfTheProgram)
{
    const QString cwd = QDir::currentPath();
    const struct {
        QString given, expected;
    } folders[] = {
        {QString(), AppFolder() + QStringLiteral("Logs/")},
        {QStringLiteral("  :exe\\Logs  "), AppFolder() + QStringLiteral("Logs/")},
        {QStringLiteral(":Exe/Logs"), AppFolder() + QStringLiteral("Logs/")},
        {QStringLiteral("/var/log/vitalog"), QStringLiteral("/var/log/vitalog/")},
        {QStringLiteral("rel"), cwd + QStringLiteral("/rel/")},
    };
    for (const auto &f : folders)
        EXPECT_EQ(ExpandLogFolder(f.given), f.expected) << f.given.toStdString();

    // This count needs a MultiLogger() that nothing in the process has added to yet. It starts
    // with the console logger, and the two file loggers added below bring it to 3.
    EXPECT_EQ(MultiLogger().Loggers().Count(), 1);
    EXPECT_NE(dynamic_cast<TConsoleLogger *>(MultiLogger().Loggers().First()), nullptr);
    EXPECT_TRUE(MultiLogger().LogDateOptions().Contains(ldTimeMillisec));

    const QString dir = TestEnv::NewTempDir();
    const QString program = ExtractFileNameNoExt(QCoreApplication::applicationFilePath());
    TRotateFileLogger *daily = AddRotateFileLogger(dir, 30, 24);
    TRotateFileLogger *hourly = AddRotateFileLogger(dir + QStringLiteral("/h"), 30, 6);
    EXPECT_EQ(daily->FilenameTemplate(), dir + QLatin1Char('/') + program + QStringLiteral("-*.log"));
    daily->Log(QStringLiteral("x"));
    hourly->Log(QStringLiteral("x"));
    EXPECT_EQ(QFileInfo(daily->CurFilename()).fileName(), program + QLatin1Char('-') + QDate::currentDate().toString(u"yyyy-MM-dd") + QStringLiteral(".log"));
    // Rotation every 6 hours puts the slot's hour and 00 at the end of the name. The hour depends
    // on when the test runs, so only the ending is checked.
    EXPECT_TRUE(QFileInfo(hourly->CurFilename()).fileName().endsWith(QStringLiteral("00.log")));
    EXPECT_EQ(MultiLogger().Loggers().Count(), 3);
}
