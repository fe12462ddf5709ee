#pragma once

// Backup rotation: the fresh backup goes to a name stamped with the rotation time, then of
// the older backups of the same name pattern only the newest of each requested hour, day,
// ISO week, month, quarter and year stays.

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuFiles.h"
#include "qvu/io/QvuAbstract.h"

#include <QString>

#include <vector>

// "YYYY-MM-DD-HHNN": the stamp in the backup file names.
inline const QString RotStampFormat = QStringLiteral("YYYY-MM-DD-HHNN");

// A backup file with the time its name carries.
class TRotFile : public TFileNode
{
public:
    TRotFile(const QString &Folder, const QFileInfo &Entry) : TFileNode(Folder, Entry) {}

    TDateTime RotDateTime() const { return FRotDateTime; } // 0 when the stamp is no valid time
    void SetRotDateTime(TDateTime Value) { FRotDateTime = Value; }
    bool KeepThisFile() const { return FKeepThisFile; }
    void SetKeepThisFile(bool Value) { FKeepThisFile = Value; }

private:
    TDateTime FRotDateTime = 0;
    bool FKeepThisFile = false;
};

// The backups of one destination pattern, newest first.
class TRotFileList : public TLinkList
{
public:
    // Lists the files of the pattern's folder whose names are the pattern's with a stamp of
    // the form ????-??-??-???? in place of its "*", reads each stamp (0 when it is no valid
    // date and time) and sorts the list newest first.
    void ReadFiles(const QString &DestPattern);
    // Takes the files stamped later than Time out of the list (not off the disk).
    void RemoveLaterThan(TDateTime Time);
    // The first (newest) file with FromDt <= stamp < ToDt, or nullptr.
    TRotFile *FileToKeep(TDateTime FromDt, TDateTime ToDt) const;

    // The larger stamp first; equal stamps compare equal.
    int Compare(TListNode *Node1, TListNode *Node2) override;

private:
    void Reindex();

    std::vector<TRotFile *> FByTime; // the list's nodes in its order, for binary search
};

// One range of time that keeps one file: FromDt <= t < ToDt.
class TTimeRange : public TListNode
{
public:
    TTimeRange(const QString &Name, TDateTime FromDt, TDateTime ToDt) : FName(Name), FFromDt(FromDt), FToDt(ToDt) {}

    const QString &Name() const { return FName; }
    TDateTime FromDt() const { return FFromDt; }
    TDateTime ToDt() const { return FToDt; }
    TRotFile *KeepFile() const { return FKeepFile; }
    void SetKeepFile(TRotFile *Value) { FKeepFile = Value; }

private:
    QString FName;
    TDateTime FFromDt;
    TDateTime FToDt;
    TRotFile *FKeepFile = nullptr;
};

// The largest keep count of any size: one time range is built per unit, and 1000 years,
// months or hours are more than any backup history (a typo in a scheduled job must not
// exhaust the server's memory).
inline constexpr int MaxKeepCount = 1000;

// A file name for the console and the log: control characters as "\xNN", so a name cannot
// break or forge a line.
QString PrintableName(const QString &Name);

// How many of the latest ranges of each size keep a file; 0 builds no range of that size.
struct TKeepCounts
{
    int Hours = 0;
    int Days = 0;
    int Weeks = 0;
    int Months = 0;
    int Quarters = 0;
    int Years = 0;

    bool AnySet() const { return Hours > 0 || Days > 0 || Weeks > 0 || Months > 0 || Quarters > 0 || Years > 0; }
};

// The target name: DestPattern with its "*" replaced by RotTime as "YYYY-MM-DD-HHNN".
QString RotTargetName(const QString &DestPattern, TDateTime RotTime);

// The ranges of a rotation at RotTime, in this order: "New File" (RotTime to RotTime), then
// the latest Hours hours, Days days, Weeks ISO weeks, Months months, Quarters quarters and
// Years years, each newest first.
void BuildTimeRanges(TLinkList &Ranges, const TKeepCounts &Keep, TDateTime RotTime);

// One rotation: copies (replacing) or moves (never replacing) Source to its stamped name,
// then, when any keep count is set, deletes every backup of DestPattern that no range keeps
// (files stamped later than RotTime are left alone). Logs every step to Logger. Returns 0,
// or 2 when the copy or move failed (then nothing is deleted); a file that cannot be
// deleted is logged and the run goes on.
int RotateFiles(const QString &Source, const QString &DestPattern, bool CopyFile, TLogger &Logger,
                const TKeepCounts &Keep, TDateTime RotTime);
