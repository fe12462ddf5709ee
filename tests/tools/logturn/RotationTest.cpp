/*
 * Checks backup rotation against real files in temporary folders: a fresh source is moved or
 * copied to a name stamped with the rotation time, then stamped files that no time range claims
 * are deleted. The tests seed older backups, call TRun::Rotate with keep counts and a fixed time,
 * and compare what is left in the folder and what was logged. Because the time is passed in, the
 * results do not depend on the clock. File lists are compared whole, so both a wrongly deleted and
 * a wrongly kept file show up.
 */
#include "tools/logturn/BibFileRotate.h"

#include "qvu/io/IoTestUtil.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using TestEnv::GetFile;
using TestEnv::PutFile;

// A backup "db<stamp>.fbk" in dir, stamped at the given time.
void PutBackup(const QString &dir, TDateTime stamp)
{
    // The stamp ends at the minute: 14:35:12 gives "db2015-09-01-1435.fbk". Two times within one
    // minute therefore mean the same file.
    PutFile(dir + QStringLiteral("/db") + FormatDateTime(RotStampFormat, stamp) + QStringLiteral(".fbk"));
}

// Hidden files are listed too, so a leftover with a leading dot would break a comparison. Folders
// are left out and need a check of their own.
QStringList Files(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The names of the backups stamped at the given times, sorted.
QStringList BackupNames(const QList<TDateTime> &stamps)
{
    QStringList names;
    for (TDateTime t : stamps)
        names << QStringLiteral("db") + FormatDateTime(RotStampFormat, t) + QStringLiteral(".fbk");
    // Callers collect the times in no fixed order, while Files() returns names sorted, so the
    // lists only match after this sort.
    names.sort();
    return names;
}

// The lines of the "Time Ranges:" block.
QStringList RangeLines(const TMemoryLogger &log)
{
    QStringList lines;
    // True while inside the block. The header switches it on and the first line without a
    // two-space indent switches it off; the file list is indented as well and must not be mixed
    // in.
    bool in = false;
    for (const QString &line : log.Texts(ltInfo)) {
        // Collected lines lose their indent, and each run of two or more spaces becomes " | ". The
        // width of the column padding thus does not matter, while the single space in "New File"
        // or "ISO-Week 37/2015" stays.
        if (line == QStringLiteral("Time Ranges:"))
            in = true;
        else if (in && line.startsWith(QStringLiteral("  ")))
            lines << line.trimmed().replace(QRegularExpression(QStringLiteral(" {2,}")), QStringLiteral(" | "));
        else
            in = false;
    }
    return lines;
}

// One test's folder, log and exit code. The log is not cleared between two calls of Rotate, so a
// test that rotates twice has to empty it to see the second run alone.
struct TRun
{
    QString dir;
    TMemoryLogger log;
    // Neither of the codes the tests expect, 0 for a finished run and 2 for a failed move, so a
    // rotation that was not run cannot pass for either.
    int exitCode = -1;

    explicit TRun(const QString &hint) : dir(TestEnv::NewTempDir(hint)) {}
    QString Source() const { return dir + QStringLiteral("/db.fbk"); }
    // The star is the place of the stamp, both in the new name and in the names of older backups.
    // "db.fbk" fits the pattern too, with nothing for the star, yet the source must survive a
    // copying run.
    QString Pattern() const { return dir + QStringLiteral("/db*.fbk"); }
    void Rotate(const TKeepCounts &keep, TDateTime at, bool copy = false)
    {
        // The source is written anew for each call because a move takes it away.
        PutFile(Source(), "fresh");
        exitCode = RotateFiles(Source(), Pattern(), copy, log, keep, at);
    }
};

} // namespace

TEST(Rotation, OnlySourceAndDestinationMovesAndDeletesNothing)
{
    TRun run(QStringLiteral("plain"));
    PutBackup(run.dir, EncodeDateTime(2010, 1, 1, 0, 0, 0));
    // Month 13 and time 99:99 are no valid stamp. With a keep count set such a file is deleted;
    // with none it has to stay.
    PutFile(run.dir + QStringLiteral("/db2015-13-45-9999.fbk"));
    // Empty keep counts mean no clean-up at all, not "keep nothing": even the backup from 2010
    // stays.
    run.Rotate({}, EncodeDateTime(2015, 9, 1, 14, 35, 12));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Files(run.dir), QStringList({QStringLiteral("db2010-01-01-0000.fbk"), QStringLiteral("db2015-09-01-1435.fbk"),
                                           QStringLiteral("db2015-13-45-9999.fbk")}));
    // The complete list is compared, so a plain move may log neither time ranges nor any
    // "Deleting" line.
    EXPECT_EQ(run.log.Texts(ltInfo), QStringList({QStringLiteral("Source File  : ") + run.Source(),
                                                  QStringLiteral("Destination  : ") + run.Pattern(),
                                                  QStringLiteral("Rotation Time: 2015-09-01 14:35:12"),
                                                  QStringLiteral("Done")}));
    EXPECT_EQ(run.log.Texts(ltAction), QStringList({QStringLiteral("Moving ") + run.Source() + QStringLiteral(" to ")
                                                    + run.dir + QStringLiteral("/db2015-09-01-1435.fbk")}));
}

TEST(Rotation, SevenDaysOfDailyBackups)
{
    TRun run(QStringLiteral("days"));
    QList<TDateTime> kept;
    for (int day = 1; day <= 19; ++day) {
        PutBackup(run.dir, EncodeDateTime(2015, 9, day, 23, 0, 0));
        // The seven days count the day of the rotation: 20 September and the six before it, back
        // to the 14th. The backups of the 1st to the 13th go, which makes the 13 deletions
        // expected below.
        if (day >= 14)
            kept << EncodeDateTime(2015, 9, day, 23, 0, 0);
    }
    TKeepCounts keep;
    keep.Days = 7;
    run.Rotate(keep, EncodeDateTime(2015, 9, 20, 23, 0, 30));
    // The rotation ran at 23:00:30, but the name holds only 23:00.
    kept << EncodeDateTime(2015, 9, 20, 23, 0, 0);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Files(run.dir), BackupNames(kept));
    EXPECT_EQ(run.log.Texts(ltInfo).filter(QStringLiteral("Deleting ")).size(), 13);
    EXPECT_TRUE(run.log.Texts(ltInfo).contains(QStringLiteral("Keep Days    :   7")));
    EXPECT_TRUE(run.log.Texts(ltInfo).contains(QStringLiteral("Keep Weeks   :   0")));
}

// Two backups a day: the day ranges keep the later one of each of the last 7 days, the
// week ranges the newest of each of the last 4 ISO weeks, which for the older weeks is a
// Sunday evening backup that no day range keeps.
TEST(Rotation, DaysAndWeeksWithTwoBackupsADay)
{
    TRun run(QStringLiteral("weeks"));
    // A TDateTime counts days, so subtracting back steps whole days. This gives 70 files from 10
    // September back to 7 August, reaching beyond the oldest week range, which starts on Monday 17
    // August.
    for (int back = 0; back < 35; ++back)
        for (int hour : {8, 20})
            PutBackup(run.dir, EncodeDateTime(2015, 9, 10, hour, 0, 0) - back);
    TKeepCounts keep;
    keep.Days = 7;
    keep.Weeks = 4;
    run.Rotate(keep, EncodeDateTime(2015, 9, 10, 21, 0, 0)); // a Thursday
    EXPECT_EQ(run.exitCode, 0);
    // One file may serve several ranges: the new one fills "New File", its day and week 37, and
    // the one of Sunday 6 September fills its day and week 36. Twelve ranges so keep nine files.
    EXPECT_EQ(RangeLines(run.log), QStringList({
                                       QStringLiteral("New File | Keep file from 2015-09-10 21:00"),
                                       QStringLiteral("2015-09-10 | Keep file from 2015-09-10 21:00"),
                                       QStringLiteral("2015-09-09 | Keep file from 2015-09-09 20:00"),
                                       QStringLiteral("2015-09-08 | Keep file from 2015-09-08 20:00"),
                                       QStringLiteral("2015-09-07 | Keep file from 2015-09-07 20:00"),
                                       QStringLiteral("2015-09-06 | Keep file from 2015-09-06 20:00"),
                                       QStringLiteral("2015-09-05 | Keep file from 2015-09-05 20:00"),
                                       QStringLiteral("2015-09-04 | Keep file from 2015-09-04 20:00"),
                                       QStringLiteral("ISO-Week 37/2015 | Keep file from 2015-09-10 21:00"),
                                       QStringLiteral("ISO-Week 36/2015 | Keep file from 2015-09-06 20:00"),
                                       QStringLiteral("ISO-Week 35/2015 | Keep file from 2015-08-30 20:00"),
                                       QStringLiteral("ISO-Week 34/2015 | Keep file from 2015-08-23 20:00"),
                                   }));
    // The 20:00 backup of 10 September is missing here on purpose, as the new file of 21:00 is the
    // later one of that day.
    QList<TDateTime> kept{EncodeDateTime(2015, 9, 10, 21, 0, 0), EncodeDateTime(2015, 8, 30, 20, 0, 0),
                          EncodeDateTime(2015, 8, 23, 20, 0, 0)};
    for (int day = 4; day <= 9; ++day)
        kept << EncodeDateTime(2015, 9, day, 20, 0, 0);
    EXPECT_EQ(Files(run.dir), BackupNames(kept));
}

TEST(Rotation, HoursAndTheRangeNamesOfEverySize)
{
    TRun run(QStringLiteral("hours"));
    const TDateTime day = EncodeDate(2015, 9, 1);
    // Each hour keeps its newest file: 14:05 and 14:20 lose to the new 14:35, and 13:10 loses to
    // 13:50. 12:00 belongs to the hour it starts, and 11:59 falls just outside the three hours.
    for (const auto &[h, m] : {std::pair{14, 5}, {14, 20}, {13, 10}, {13, 50}, {12, 0}, {11, 59}})
        PutBackup(run.dir, day + EncodeTime(h, m, 0));
    TKeepCounts keep;
    keep.Hours = 3;
    run.Rotate(keep, day + EncodeTime(14, 35, 0));
    EXPECT_EQ(Files(run.dir), BackupNames({day + EncodeTime(14, 35, 0), day + EncodeTime(13, 50, 0), day + EncodeTime(12, 0, 0)}));
    // mid(1) skips the "New File" line, which comes first.
    EXPECT_EQ(RangeLines(run.log).mid(1), QStringList({QStringLiteral("2015-09-01 14:00 | Keep file from 2015-09-01 14:35"),
                                                       QStringLiteral("2015-09-01 13:00 | Keep file from 2015-09-01 13:50"),
                                                       QStringLiteral("2015-09-01 12:00 | Keep file from 2015-09-01 12:00")}));

    // Every size across a year's end.
    TKeepCounts all{2, 2, 2, 2, 2, 2};
    TLinkList ranges;
    // 1 January 2016 is a Friday, so its ISO week is still week 53 of 2015, while its month,
    // quarter and year are already those of 2016.
    BuildTimeRanges(ranges, all, EncodeDateTime(2016, 1, 1, 0, 30, 0));
    QStringList shown;
    TTimeRange *r;
    // StartScan has to come before the loop; Scan then moves r to the next range and returns false
    // after the last one.
    ranges.StartScan(r);
    while (ranges.Scan(r))
        shown << QStringLiteral("%1 [%2, %3)").arg(r->Name(), FormatDateTime(QStringLiteral("YYYY-MM-DD HH:NN"), r->FromDt()),
                                                   FormatDateTime(QStringLiteral("YYYY-MM-DD HH:NN"), r->ToDt()));
    // Each size starts with the range holding the rotation time and then steps back by one. The
    // start is part of a range and the end is not, so neighbours share a border without
    // overlapping. "New File" starts and ends at the rotation time itself.
    EXPECT_EQ(shown, QStringList({
                         QStringLiteral("New File [2016-01-01 00:30, 2016-01-01 00:30)"),
                         QStringLiteral("2016-01-01 00:00 [2016-01-01 00:00, 2016-01-01 01:00)"),
                         QStringLiteral("2015-12-31 23:00 [2015-12-31 23:00, 2016-01-01 00:00)"),
                         QStringLiteral("2016-01-01 [2016-01-01 00:00, 2016-01-02 00:00)"),
                         QStringLiteral("2015-12-31 [2015-12-31 00:00, 2016-01-01 00:00)"),
                         QStringLiteral("ISO-Week 53/2015 [2015-12-28 00:00, 2016-01-04 00:00)"),
                         QStringLiteral("ISO-Week 52/2015 [2015-12-21 00:00, 2015-12-28 00:00)"),
                         QStringLiteral("Month 1/2016 [2016-01-01 00:00, 2016-02-01 00:00)"),
                         QStringLiteral("Month 12/2015 [2015-12-01 00:00, 2016-01-01 00:00)"),
                         QStringLiteral("Q 1/2016 [2016-01-01 00:00, 2016-04-01 00:00)"),
                         QStringLiteral("Q 4/2015 [2015-10-01 00:00, 2016-01-01 00:00)"),
                         QStringLiteral("Year 2016 [2016-01-01 00:00, 2017-01-01 00:00)"),
                         QStringLiteral("Year 2015 [2015-01-01 00:00, 2016-01-01 00:00)"),
                     }));
}

TEST(Rotation, LaterStampsStayInvalidStampsGoOtherNamesAreNotTouched)
{
    TRun run(QStringLiteral("stamps"));
    PutBackup(run.dir, EncodeDateTime(2015, 9, 5, 10, 0, 0)); // later than the rotation time
    PutBackup(run.dir, EncodeDateTime(2015, 8, 1, 10, 0, 0));
    PutBackup(run.dir, EncodeDateTime(2015, 7, 1, 10, 0, 0));
    // Near misses of the name: capital letters, a further extension, a time of three digits, and
    // text that does not have the shape of a stamp. None may be deleted, whatever the keep counts.
    const QStringList untouched{QStringLiteral("DB2015-07-01-1000.fbk"), QStringLiteral("db2015-07-01-1000.fbk.bak"),
                                QStringLiteral("db2015-07-01-100.fbk"), QStringLiteral("dbx.fbk"),
                                QStringLiteral("db-old.fbk")};
    for (const QString &name : untouched)
        PutFile(run.dir + QLatin1Char('/') + name);
    // This name and the next have the digit groups' lengths and dashes of a stamp, but give no
    // valid time. They count as backups and are deleted.
    PutFile(run.dir + QStringLiteral("/db2015-13-45-9999.fbk"));
    PutFile(run.dir + QStringLiteral("/dbabcd-ef-gh-ijkl.fbk"));
    QDir(run.dir).mkdir(QStringLiteral("db2015-06-01-1000.fbk")); // a folder is no backup
    TKeepCounts keep;
    // Three months from September reach back to July, so the August and July backups are each the
    // newest of their month and stay.
    keep.Months = 3;
    run.Rotate(keep, EncodeDateTime(2015, 9, 1, 12, 0, 0));

    QStringList expected = untouched;
    expected << QStringLiteral("db2015-09-05-1000.fbk") << QStringLiteral("db2015-09-01-1200.fbk")
             << QStringLiteral("db2015-08-01-1000.fbk") << QStringLiteral("db2015-07-01-1000.fbk");
    expected.sort();
    EXPECT_EQ(Files(run.dir), expected);
    // The folder's name is a valid stamp from June, outside the kept months; a file of that name
    // would have been deleted.
    EXPECT_TRUE(QFileInfo(run.dir + QStringLiteral("/db2015-06-01-1000.fbk")).isDir());
    const QStringList info = run.log.Texts(ltInfo);
    EXPECT_TRUE(info.filter(QStringLiteral("2015-09-05")).isEmpty()) << "a later file is not even listed";
    // An unreadable stamp is listed as 1899-12-30, the zero of TDateTime. That lies before every
    // range, so no range keeps the file.
    EXPECT_TRUE(info.contains(QStringLiteral("  db2015-13-45-9999.fbk  1899-12-30-0000")));
    EXPECT_TRUE(info.contains(QStringLiteral("Deleting db2015-13-45-9999.fbk")));
    EXPECT_TRUE(info.contains(QStringLiteral("Deleting dbabcd-ef-gh-ijkl.fbk")));
}

TEST(Rotation, MoveNeverReplacesCopyDoes)
{
    TRun run(QStringLiteral("move"));
    const TDateTime at = EncodeDateTime(2015, 9, 1, 14, 35, 0);
    PutBackup(run.dir, EncodeDateTime(2014, 1, 1, 0, 0, 0)); // would go with /days:1
    TKeepCounts keep;
    keep.Days = 1;
    PutFile(run.dir + QStringLiteral("/db2015-09-01-1435.fbk"), "earlier");

    // 10.0 / 86400 is ten seconds as a fraction of a day. The time stays within the minute 14:35,
    // so the destination is the file that already exists.
    run.Rotate(keep, at + 10.0 / 86400);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.log.Texts(ltError), QStringList({QStringLiteral("ERROR: File exists")}));
    EXPECT_FALSE(run.log.Texts(ltInfo).contains(QStringLiteral("Done")));
    // The source, the earlier file and the backup of 2014 are left. A failed move has to end the
    // run before the clean-up, or old backups would go without a new one in place.
    EXPECT_EQ(Files(run.dir).size(), 3) << "nothing moved, nothing deleted";

    // Without this the lines of the failed run would still be found by the checks below.
    run.log.Lines.clear();
    run.Rotate(keep, at + 20.0 / 86400, true);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.log.Texts(ltAction).value(0), QStringLiteral("Copying ") + run.Source() + QStringLiteral(" to ")
                                                    + run.dir + QStringLiteral("/db2015-09-01-1435.fbk"));
    QFile copy(run.dir + QStringLiteral("/db2015-09-01-1435.fbk"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "fresh");
    // The copy leaves the source in place, and the clean-up now runs: the backup of 2014 is gone.
    EXPECT_EQ(Files(run.dir), QStringList({QStringLiteral("db.fbk"), QStringLiteral("db2015-09-01-1435.fbk")}));
}

TEST(Rotation, AFileThatCannotBeDeletedIsReportedAndTheRunGoesOn)
{
    TRun run(QStringLiteral("stuck"));
    PutBackup(run.dir, EncodeDateTime(2015, 1, 1, 0, 0, 0));
    PutBackup(run.dir, EncodeDateTime(2015, 1, 2, 0, 0, 0));
    // An immutable file resists deletion even by root.
    const int fd = ::open(QFile::encodeName(run.dir + QStringLiteral("/db2015-01-01-0000.fbk")).constData(), O_RDONLY);
    // The descriptor stays open over the rotation because the flag is taken off again through it.
    ASSERT_GE(fd, 0);
    int flags = 0;
    // Reads the flags, adds the immutable one and writes them back. If either call fails, through
    // lack of rights or of support in the file system, the test is skipped.
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags)) != 0) {
        ::close(fd);
        GTEST_SKIP() << "files cannot be made immutable here";
    }
    TKeepCounts keep;
    // The one kept year is 2015, and its newest file is the new one, so both January backups are
    // due for deletion.
    keep.Years = 1;
    run.Rotate(keep, EncodeDateTime(2015, 9, 1, 12, 0, 0));
    // The flag comes off before the checks, as the temporary folder could not be removed while it
    // is set.
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);

    // A failed deletion is logged as an error but leaves the exit code at 0, unlike a failed move,
    // which gives 2.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.log.Texts(ltError), QStringList({QStringLiteral("ERROR: Operation not permitted")}));
    const QStringList info = run.log.Texts(ltInfo);
    // "Deleting" is logged for both files, also for the one that stays. Only the error line and
    // the folder tell the difference.
    const qsizetype first = info.indexOf(QStringLiteral("Deleting db2015-01-01-0000.fbk"));
    const qsizetype second = info.indexOf(QStringLiteral("Deleting db2015-01-02-0000.fbk"));
    EXPECT_GE(first, 0);
    EXPECT_GE(second, 0);
    EXPECT_TRUE(QFile::exists(run.dir + QStringLiteral("/db2015-01-01-0000.fbk")));
    EXPECT_FALSE(QFile::exists(run.dir + QStringLiteral("/db2015-01-02-0000.fbk")));
}
