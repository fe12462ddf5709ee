#pragma once

// The starts of the day and night parts of a 24-hour recording, in two modes:
// - on a stored period (Execute): OK rewrites the night flag of every reading of the period,
//   excluded ones too, by the program's one night rule, and stores the two starts (times of
//   day, seconds dropped), all in one transaction before the dialog closes; a failed write is
//   rolled back and reported, and the dialog stays open;
// - on a recorder's plan during a read-out (ExecByCond): OK changes only the plan in memory. A
//   plan start that is no time of day (hour 24 or more, minutes 60 or more) is reported and
//   shown as 00:00; Cancel leaves the plan as it was.

#include "vitalog/devices/BibRI2430.h"
#include "vitalog/views/UntPeriodDialogs.h"

class TFrmModifyPeriod : public TFrmPeriodStartsBase
{
    Q_OBJECT
public:
    // The current row of the data module's 24-hour period query; IDOK once committed (the
    // period row re-read).
    static int Execute(QWidget *Owner);
    // The plan's day start (StartTime1:Minutes1) and night start (StartTime2:Minutes2); Cond is
    // copied back after the dialog closes and has changed only with IDOK.
    static int ExecByCond(QWidget *Owner, TCond2430 &Cond);

    TFrmModifyPeriod(QWidget *Owner, bool DBMode, const TCond2430 &Cond = TCond2430());

    void SetControls();
    // Database mode: the transaction above (false, rolled back and reported, on a database
    // error); plan mode: the pickers into the plan.
    bool ReadControls() override;

    bool DBMode() const { return FDBMode; }
    const TCond2430 &Cond() const { return FCond; }

private:
    void ShowPlanStart(TQxcDateTimePicker *Picker, int Hour, int Minute, const char *WarningId);
    bool WriteStarts();

    bool FDBMode;
    TCond2430 FCond;
};
