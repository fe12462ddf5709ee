/*
 * Runs the dialog for the two starts either on the current row of the period query or on a plan
 * held in memory. FDBMode picks the branch at both ends: SetControls fills the pickers from the
 * row or from FCond, and ReadControls writes them back to the same place. The static entry points
 * call SetControls before exec, so the pickers hold the present starts when the dialog appears.
 */
#include "vitalog/abpm/FrmModifyPeriod.h"

#include "qvu/core/QvuMsgBoxFlags.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuMisc.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDialogs.h"

#include <utility>
#include <vector>

// The resources of this folder's dialog tables (outside any namespace).
static void InitAbpmDialogResources()
{
    // The initialiser of a function-local static runs on the first call only, so later dialogs
    // don't register the table again.
    static const bool done = [] {
        Q_INIT_RESOURCE(vitalog_abpm_dialogs);
        return true;
    }();
    Q_UNUSED(done);
}

int TFrmModifyPeriod::Execute(QWidget *Owner)
{
    TFrmModifyPeriod form(Owner, true);
    // When the controls can't be filled, the dialog isn't shown and the caller gets the same
    // result as for Cancel.
    if (!PrepareDialog([&form] { form.SetControls(); }))
        return IDCANCEL;
    return form.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

int TFrmModifyPeriod::ExecByCond(QWidget *Owner, TCond2430 &Cond)
{
    TFrmModifyPeriod form(Owner, false, Cond);
    form.SetControls();
    const int result = form.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    // Copied whatever the result: FCond is a copy of the plan that only ReadControls changes, so a
    // cancelled dialog hands back the values it was given.
    Cond = form.FCond;
    return result;
}

TFrmModifyPeriod::TFrmModifyPeriod(QWidget *Owner, bool DBMode, const TCond2430 &Cond)
    : TFrmPeriodStartsBase(Owner, "FrmModifyPeriod", "LblDayStart", "LblNightStart"), FDBMode(DBMode), FCond(Cond)
{
    // Must come before SetLang, whose ":/" path is looked up among the registered resources.
    InitAbpmDialogResources();
    SetLang(NewProgramLang(QStringLiteral(":/vitalog/abpm/lang/FrmModifyPeriod.lang"), this));
}

void TFrmModifyPeriod::SetControls()
{
    if (FDBMode) {
        LoadStarts(*RequireDMMain().Qry2430Periods);
        return;
    }
    ShowPlanStart(DtpDayStart, FCond.StartTime1, FCond.Minutes1, "IDS_0");
    ShowPlanStart(DtpNightStart, FCond.StartTime2, FCond.Minutes2, "IDS_1");
}

void TFrmModifyPeriod::ShowPlanStart(TQxcDateTimePicker *Picker, int Hour, int Minute, const char *WarningId)
{
    TDateTime t = 0;
    // An hour of 24 with 0 minutes, for example, is refused: the warning quotes "24:00" and the
    // picker gets 0, which is midnight. FCond keeps the refused values until ReadControls
    // overwrites them.
    if (!TryEncodeTime(Hour, Minute, 0, 0, t)) {
        const QString given = QStringLiteral("%1:%2").arg(Hour, 2, 10, QLatin1Char('0')).arg(Minute, 2, 10, QLatin1Char('0'));
        MsgBox(Txt(WarningId).arg(given), MB_ICONWARNING, this);
        t = 0;
    }
    SetPickedTime(Picker, t);
}

bool TFrmModifyPeriod::ReadControls()
{
    if (FDBMode)
        return WriteStarts();
    PickedHourMinute(DtpDayStart, FCond.StartTime1, FCond.Minutes1);
    PickedHourMinute(DtpNightStart, FCond.StartTime2, FCond.Minutes2);
    return true;
}

bool TFrmModifyPeriod::WriteStarts()
{
    const TDateTime dayStart = PickedTimeOfDay(DtpDayStart);
    const TDateTime nightStart = PickedTimeOfDay(DtpNightStart);
    const bool written = WriteInOwnTransaction([&](TFBTransaction &Tr) {
        // The readings are collected first and the query ends with its block, so no cursor is open
        // on single_measures while its rows are updated.
        std::vector<std::pair<int, TDateTime>> readings;
        {
            TFBStatement q(Tr, QStringLiteral("select me_id, date_time from single_measures where pe_id = :peid order by date_time"));
            q.ParamByName(QStringLiteral("peid")).SetAsInteger(FPE_ID);
            q.Open();
            while (q.Next())
                readings.emplace_back(q.Fields(0).AsInteger(), q.Fields(1).AsDateTime());
        }
        TFBStatement flag(Tr, QStringLiteral("update single_measures set nightflag = :nf where me_id = :meid"));
        for (const auto &[meId, dt] : readings) {
            // Judged by the starts just picked, since the period row still holds the old ones at
            // this point.
            flag.ParamByName(QStringLiteral("nf")).SetAsInteger(IsNightReading(dt, dayStart, nightStart) ? 1 : 0);
            flag.ParamByName(QStringLiteral("meid")).SetAsInteger(meId);
            flag.Execute();
        }
        TFBStatement period(Tr, QStringLiteral("update periods set daystart = :ds, nightstart = :ns where pe_id = :peid"));
        period.ParamByName(QStringLiteral("ds")).SetAsDateTime(dayStart);
        period.ParamByName(QStringLiteral("ns")).SetAsDateTime(nightStart);
        period.ParamByName(QStringLiteral("peid")).SetAsInteger(FPE_ID);
        period.Execute();
    });
    if (!written)
        return false;
    // Stored: the period row shows the new starts (a failed re-read is only reported).
    try {
        RequireDMMain().Qry2430Periods->RefreshCurrentRow();
    } catch (const EFBError &e) {
        RequireDMMain().HandleFBException(e);
    }
    return true;
}
