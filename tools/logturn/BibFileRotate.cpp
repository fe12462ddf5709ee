/*
 * Puts a fresh backup at its stamped name and then thins out the older backups that match the same
 * pattern. RotateFiles drives the run: it copies or moves the source, lists the stamped files
 * newest first, builds the time ranges, lets each range mark at most one file, and deletes what
 * stayed unmarked. The order matters, because nothing may be deleted before the new file is in
 * place and the ranges have chosen. Ranges hold plain pointers into the file list, so that list
 * must not change once they have been filled.
 */
#include "tools/logturn/BibFileRotate.h"

#include "qvu/core/QvuWin32.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace {

// Stamps and range limits are whole minutes; comparing minute numbers keeps the rounding
// of day fractions (an hour is 1/24 day) out of the range tests.
qint64 MinuteOf(TDateTime Value)
{
    // Rounds to the nearest minute number: 10:00 is 10/24 of a day, and times 1440 that gives 600
    // even if the fraction is a hair below.
    return std::llround(Value * 1440.0);
}

} // namespace

// ---------------------------------------------------------------------------------------
// TRotFileList

int TRotFileList::Compare(TListNode *Node1, TListNode *Node2)
{
    const TDateTime a = static_cast<TRotFile *>(Node1)->RotDateTime();
    const TDateTime b = static_cast<TRotFile *>(Node2)->RotDateTime();
    return a > b ? -1 : a < b ? 1 : 0;
}

// Copies the list's node pointers, in list order, into FByTime. It has to run after anything that
// adds, removes or reorders nodes; otherwise FileToKeep would search stale pointers.
void TRotFileList::Reindex()
{
    FByTime.clear();
    FByTime.reserve(size_t(Count()));
    TRotFile *file;
    StartScan(file);
    while (Scan(file))
        FByTime.push_back(file);
}

void TRotFileList::ReadFiles(const QString &DestPattern)
{
    Clear();
    const QFileInfo pattern(DestPattern);
    const QString name = pattern.fileName();
    const qsizetype star = name.indexOf(QLatin1Char('*'));
    if (star >= 0) {
        const QString mask = name.left(star) + QStringLiteral("?\?\?\?-?\?-?\?-?\?\?\?") + name.mid(star + 1);
        ReadFileList(pattern.path(), *this, false, FileNodeClass<TRotFile>(), nullptr, mask);
        TRotFile *file;
        StartScan(file);
        // The text before the asterisk has the same length in each listed name, so the 15 stamp
        // characters start at star, which is 2 for db*.fbk.
        while (Scan(file))
            file->SetRotDateTime(StrToDateTimeByMask(RotStampFormat, file->Filename().mid(star, 15)));
        Sort();
    }
    Reindex();
}

void TRotFileList::RemoveLaterThan(TDateTime Time)
{
    TRotFile *file;
    StartScan(file);
    while (Scan(file)) {
        if (file->RotDateTime() > Time) {
            // ScanDelete takes a TListNode reference, so the cursor goes through node and back
            // into file for the scan to continue.
            TListNode *node = file;
            ScanDelete(node);
            file = static_cast<TRotFile *>(node);
        }
    }
    Reindex();
}

TRotFile *TRotFileList::FileToKeep(TDateTime FromDt, TDateTime ToDt) const
{
    // Newest first: the files at or after ToDt form the front of the list.
    const qint64 from = MinuteOf(FromDt), to = MinuteOf(ToDt);
    // Binary search, which relies on the newest-first order. It skips the files at or after the
    // end; the next one is the newest before it, and if that is already too old, so are the rest.
    // With files at 14:30, 13:50 and 13:10, the range 13:00 to 14:00 gives 13:50.
    const auto it = std::partition_point(FByTime.begin(), FByTime.end(),
                                         [to](const TRotFile *f) { return MinuteOf(f->RotDateTime()) >= to; });
    if (it == FByTime.end() || MinuteOf((*it)->RotDateTime()) < from)
        return nullptr;
    return *it;
}

// ---------------------------------------------------------------------------------------

QString RotTargetName(const QString &DestPattern, TDateTime RotTime)
{
    // DestPattern must contain an asterisk; the command line refuses a pattern that does not have
    // exactly one.
    const qsizetype star = DestPattern.indexOf(QLatin1Char('*'));
    return DestPattern.left(star) + FormatDateTime(RotStampFormat, RotTime) + DestPattern.mid(star + 1);
}

void BuildTimeRanges(TLinkList &Ranges, const TKeepCounts &Keep, TDateTime RotTime)
{
    // An empty range, since start and end are equal: FileToKeep finds nothing for it, so
    // RotateFiles fills it by path. It must stay first in the list, where RotateFiles looks for
    // it.
    Ranges.Add(new TTimeRange(QStringLiteral("New File"), RotTime, RotTime));
    int year, month, day, hour, min, sec, msec;
    DecodeDate(RotTime, year, month, day);
    DecodeTime(RotTime, hour, min, sec, msec);
    const TDateTime today = DateOf(RotTime);

    // The first range is the hour under way: at 14:30 it runs from 14:00 to 15:00, the next from
    // 13:00 to 14:00, and so on, past midnight if need be.
    const TDateTime hourBase = today + hour / 24.0;
    for (int i = 0; i < Keep.Hours; ++i) {
        const TDateTime from = hourBase - i / 24.0;
        Ranges.Add(new TTimeRange(FormatDateTime(QStringLiteral("YYYY-MM-DD HH:NN"), from), from, from + 1 / 24.0));
    }
    for (int i = 0; i < Keep.Days; ++i) {
        const TDateTime from = today - i;
        Ranges.Add(new TTimeRange(FormatDateTime(QStringLiteral("YYYY-MM-DD"), from), from, from + 1));
    }
    const TDateTime monday = DateOfWeekIndex(WeekIndexOfDate(RotTime));
    for (int i = 0; i < Keep.Weeks; ++i) {
        const TDateTime from = monday - 7.0 * i;
        // The week's year can differ from the calendar year: Monday 2024-12-30 starts ISO week
        // 1/2025.
        int isoYear;
        const int week = ISOWeekNumber(from, isoYear);
        Ranges.Add(new TTimeRange(QStringLiteral("ISO-Week %1/%2").arg(week).arg(isoYear), from, from + 7));
    }
    // Calendar steps from the first of the month cope with unequal month lengths, and each range
    // ends where the next newer one starts.
    const TDateTime firstOfMonth = EncodeDate(year, month, 1);
    for (int i = 0; i < Keep.Months; ++i) {
        const TDateTime from = IncDateByKind(-i, dpkMonths, firstOfMonth);
        int y, m, d;
        DecodeDate(from, y, m, d);
        Ranges.Add(new TTimeRange(QStringLiteral("Month %1/%2").arg(m).arg(y), from, IncDateByKind(1, dpkMonths, from)));
    }
    // Integer division finds the quarter's first month: August gives 7 / 3 * 3 + 1 = 7, which the
    // label below turns into quarter 3.
    const TDateTime firstOfQuarter = EncodeDate(year, (month - 1) / 3 * 3 + 1, 1);
    for (int i = 0; i < Keep.Quarters; ++i) {
        const TDateTime from = IncDateByKind(-i, dpkQuarters, firstOfQuarter);
        int y, m, d;
        DecodeDate(from, y, m, d);
        Ranges.Add(new TTimeRange(QStringLiteral("Q %1/%2").arg((m - 1) / 3 + 1).arg(y), from,
                                  IncDateByKind(1, dpkQuarters, from)));
    }
    const TDateTime firstOfYear = EncodeDate(year, 1, 1);
    for (int i = 0; i < Keep.Years; ++i) {
        const TDateTime from = IncDateByKind(-i, dpkYears, firstOfYear);
        Ranges.Add(new TTimeRange(QStringLiteral("Year %1").arg(year - i), from, IncDateByKind(1, dpkYears, from)));
    }
}

QString PrintableName(const QString &Name)
{
    QString out;
    out.reserve(Name.size());
    for (QChar c : Name) {
        const char16_t u = c.unicode();
        // A line feed becomes \x0A. The width of 2 is only a minimum, so U+2028 comes out as
        // \x2028.
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\x") + QStringLiteral("%1").arg(uint(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

int RotateFiles(const QString &Source, const QString &DestPattern, bool CopyFile, TLogger &Logger,
                const TKeepCounts &Keep, TDateTime RotTime)
{
    Logger.Log(QStringLiteral("Source File  : ") + PrintableName(Source));
    Logger.Log(QStringLiteral("Destination  : ") + PrintableName(DestPattern));
    Logger.Log(QStringLiteral("Rotation Time: ") + FormatDateTime(QStringLiteral("YYYY-MM-DD HH:NN:SS"), RotTime));

    const QString target = RotTargetName(DestPattern, RotTime);
    int error = 0;
    bool done;
    if (CopyFile) {
        Logger.Log(QStringLiteral("Copying ") + PrintableName(Source) + QStringLiteral(" to ") + PrintableName(target), ltAction);
        done = CopyFileTo(Source, target, false, error);
    } else {
        Logger.Log(QStringLiteral("Moving ") + PrintableName(Source) + QStringLiteral(" to ") + PrintableName(target), ltAction);
        done = MoveFileNoReplace(Source, target, error);
    }
    if (!done) {
        Logger.Log(QStringLiteral("ERROR: ") + SysErrorText(error), ltError);
        return 2;
    }
    Logger.Log(QStringLiteral("Done"));
    // Without this return, only the new file would be marked and the loop at the end would delete
    // the older backups.
    if (!Keep.AnySet())
        return 0;

    const auto count = [](int n) { return QString::number(n).rightJustified(3, QLatin1Char(' ')); };
    Logger.Log(QStringLiteral("Keep Hours   : ") + count(Keep.Hours));
    Logger.Log(QStringLiteral("Keep Days    : ") + count(Keep.Days));
    Logger.Log(QStringLiteral("Keep Weeks   : ") + count(Keep.Weeks));
    Logger.Log(QStringLiteral("Keep Months  : ") + count(Keep.Months));
    Logger.Log(QStringLiteral("Keep Quarters: ") + count(Keep.Quarters));
    Logger.Log(QStringLiteral("Keep Years   : ") + count(Keep.Years));

    TRotFileList files;
    files.ReadFiles(DestPattern);
    // Must come before the ranges choose: with an earlier /asif time, a later file could otherwise
    // take a range's place or be deleted.
    files.RemoveLaterThan(RotTime);
    Logger.Log(QStringLiteral("Files found:"));
    TRotFile *file;
    files.StartScan(file);
    while (files.Scan(file))
        Logger.Log(QStringLiteral("  ") + PrintableName(file->Filename()) + QStringLiteral("  ")
                   + FormatDateTime(RotStampFormat, file->RotDateTime()));

    TLinkList ranges;
    BuildTimeRanges(ranges, Keep, RotTime);
    // The new file is the one at the target name (letter case aside).
    const QString targetPath = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    // Marks the new file by its path, so it stays whatever the other ranges pick.
    files.StartScan(file);
    while (files.Scan(file)) {
        if (QDir::cleanPath(QFileInfo(file->FullName()).absoluteFilePath()).compare(targetPath, Qt::CaseInsensitive) == 0) {
            static_cast<TTimeRange *>(ranges.First())->SetKeepFile(file);
            file->SetKeepThisFile(true);
            break;
        }
    }

    Logger.Log(QStringLiteral("Time Ranges:"));
    TTimeRange *range;
    ranges.StartScan(range);
    while (ranges.Scan(range)) {
        if (!range->KeepFile())
            range->SetKeepFile(files.FileToKeep(range->FromDt(), range->ToDt()));
        const QString name = QStringLiteral("  ") + range->Name().leftJustified(20, QLatin1Char(' ')) + QStringLiteral("  ");
        // Ranges of different sizes overlap, so several may mark the same file: with /hours:1
        // /days:1 both pick the newest one.
        if (TRotFile *keep = range->KeepFile()) {
            keep->SetKeepThisFile(true);
            Logger.Log(name + QStringLiteral("Keep file from ")
                       + FormatDateTime(QStringLiteral("YYYY-MM-DD HH:NN"), keep->RotDateTime()));
        } else {
            Logger.Log(name + QStringLiteral("No file to keep"));
        }
    }

    // A separate pass, because a file passed over by one range may still be marked by a later one.
    files.StartScan(file);
    while (files.Scan(file)) {
        if (file->KeepThisFile())
            continue;
        Logger.Log(QStringLiteral("Deleting ") + PrintableName(file->Filename()));
        // A symbolic link is removed itself, never what it points to.
        if (!DeleteFileEntry(file->FullName(), error))
            Logger.Log(QStringLiteral("ERROR: ") + SysErrorText(error), ltError);
    }
    return 0;
}
