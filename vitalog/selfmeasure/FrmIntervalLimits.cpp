/*
 * Loads the morning and afternoon starts of the selected period into two pickers and, on OK,
 * stores them and re-sorts the period's readings and weights. SetControls must succeed before the
 * dialog is shown; otherwise Execute returns IDCANCEL at once. ReadControls writes the new starts
 * and the flags derived from them through one transaction, so they change together or not at all.
 */
#include "vitalog/selfmeasure/FrmIntervalLimits.h"

#include "qvu/core/QvuMsgBoxFlags.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDialogs.h"
#include "vitalog/selfmeasure/UntSelfMeasureDialogs.h"

#include <QDateTimeEdit>

int TFrmIntervalLimits::Execute(QWidget *Owner)
{
    TFrmIntervalLimits form(Owner);
    if (!PrepareDialog([&form] { form.SetControls(); }))
        return IDCANCEL;
    return form.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

TFrmIntervalLimits::TFrmIntervalLimits(QWidget *Owner) : TFrmPeriodStartsBase(Owner, "FrmIntervalLimits", "Label1", "Label2")
{
    SetLang(NewSelfMeasureDialogLang(QStringLiteral("FrmIntervalLimits"), this));
}

void TFrmIntervalLimits::SetControls()
{
    LoadStarts(*RequireDMMain().QryTonaraPeriods);
    DtpDayStart->Editor()->setFocus();
}

bool TFrmIntervalLimits::ReadControls()
{
    const TDateTime ds = PickedTimeOfDay(DtpDayStart);
    const TDateTime ns = PickedTimeOfDay(DtpNightStart);
    return WriteInOwnTransaction([&](TFBTransaction &Tr) {
        TFBStatement period(Tr, QStringLiteral("update periods set daystart = :ds, nightstart = :ns where pe_id = :peid"));
        period.ParamByName(QStringLiteral("ds")).SetAsDateTime(ds);
        period.ParamByName(QStringLiteral("ns")).SetAsDateTime(ns);
        period.ParamByName(QStringLiteral("peid")).SetAsInteger(FPE_ID);
        period.Execute();
        // Morning between the two starts, both included; afternoon all the rest.
        static const char *const sorts[] = {
            "update single_measures set nightflag = 0 where (pe_id = :peid) and (cast(date_time as time) between :ds and :ns)",
            "update single_measures set nightflag = 1 where (pe_id = :peid) and (cast(date_time as time) not between :ds and :ns)",
            "update weights set nightflag = 0 where (pe_id = :peid) and (cast(date_time as time) between :ds and :ns)",
            "update weights set nightflag = 1 where (pe_id = :peid) and (cast(date_time as time) not between :ds and :ns)",
        };
        // All four statements take the same three parameters, so one loop can bind them. For each
        // table the two conditions are complements: with starts 06:00 and 12:00, a row at 12:00:00
        // gets nightflag 0 and one at 12:00:30 gets 1. A row without date_time meets neither
        // condition and keeps its flag.
        for (const char *sql : sorts) {
            TFBStatement st(Tr, QLatin1String(sql));
            st.ParamByName(QStringLiteral("peid")).SetAsInteger(FPE_ID);
            // Bound as times without a date, because the statements compare them with date_time
            // cast to a time.
            st.ParamByName(QStringLiteral("ds")).SetAsTime(DateTimeToQTime(ds));
            st.ParamByName(QStringLiteral("ns")).SetAsTime(DateTimeToQTime(ns));
            st.Execute();
        }
    });
}
