#pragma once

// The fixture of the period dialogs (header-only, for test executables that link the dialogs):
// the dialog fixture with one patient, helpers that seed periods, readings and weights by SQL,
// a dump of everything they hold (read in a fresh transaction, so only committed data) and a
// trigger that makes the next write of a table fail.

#include "support/DialogTest.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "vitalog/views/UntManList.h"

#include <QPushButton>
#include <QStringList>

class PeriodDialogTest : public DialogTest
{
protected:
    static constexpr int PaID = 501;

    void SetUp() override
    {
        DialogTest::SetUp();
        Exec("delete from patients");
        Exec(QStringLiteral("insert into patients (pa_id, pa_no, name, prename) values (%1, '77-B', 'Huber', 'Anna')").arg(PaID));
        Dm->QryPatients->Refresh();
        ASSERT_TRUE(Dm->QryPatients->LocateKey(PaID));
    }

    // A period of the patient; Device '3' (24-hour recorder) or 'C' (self-measurement);
    // starts as "hh:mm".
    void Period(int PeID, const char *Device, const char *DayStart, const char *NightStart, const char *Start = "2024-03-04 08:00",
                const char *End = "2024-03-05 08:00")
    {
        Exec(QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, device, daystart, nightstart) values "
                            "(%1, %2, '%3', '%4', '%5', '1899-12-30 %6', '1899-12-30 %7')")
                 .arg(PeID)
                 .arg(PaID)
                 .arg(QLatin1String(Start), QLatin1String(End), QLatin1String(Device), QLatin1String(DayStart),
                      QLatin1String(NightStart)));
    }

    // A reading; Remark null for none.
    void Reading(int MeID, int PeID, const char *DateTime, int Sys = 130, int Dia = 80, bool Manual = false, bool Excluded = false,
                 const char *Remark = nullptr, int NightFlag = 0)
    {
        Exec(QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, date_time, nightflag, "
                            "remarks, ismanually) values (%1, %2, %3, %4, %5, 70, %6, '%7', %8, %9, %10)")
                 .arg(MeID)
                 .arg(PeID)
                 .arg(Sys)
                 .arg(Dia)
                 .arg(Dia + (Sys - Dia) / 3)
                 .arg(Excluded ? 1 : 0)
                 .arg(QLatin1String(DateTime))
                 .arg(NightFlag)
                 .arg(Remark ? QStringLiteral("'%1'").arg(QLatin1String(Remark)) : QStringLiteral("null"))
                 .arg(Manual ? 1 : 0));
    }

    void Weight(int WeID, int PeID, const char *DateTime, double Kg = 70.5, bool Manual = false, bool Excluded = false,
                const char *Remark = nullptr, int NightFlag = 0)
    {
        Exec(QStringLiteral("insert into weights (we_id, pe_id, weight, date_time, remarks, exclude, ismanually, nightflag) "
                            "values (%1, %2, %3, '%4', %5, %6, %7, %8)")
                 .arg(WeID)
                 .arg(PeID)
                 .arg(Kg)
                 .arg(QLatin1String(DateTime))
                 .arg(Remark ? QStringLiteral("'%1'").arg(QLatin1String(Remark)) : QStringLiteral("null"))
                 .arg(Excluded ? 1 : 0)
                 .arg(Manual ? 1 : 0)
                 .arg(NightFlag));
    }

    // Every row of the three tables, one line each, in key order (committed data only).
    QString Dump()
    {
        TFBTransaction tr(Dm->Connection(), TFBIsolation::ReadCommitted);
        QStringList lines;
        for (const char *sql : {"select * from periods order by pe_id", "select * from single_measures order by me_id",
                                "select * from weights order by we_id"}) {
            TFBStatement st(tr, QLatin1String(sql));
            st.Open();
            while (st.Next()) {
                QStringList cells;
                for (int i = 0; i < st.FieldCount(); ++i)
                    cells << (st.Fields(i).IsNull() ? QStringLiteral("NULL") : st.Fields(i).Value().toString());
                lines << cells.join(QLatin1Char('|'));
            }
        }
        return lines.join(QLatin1Char('\n'));
    }

    // The night flag of a reading or weight (-1 when there is no such row).
    int ReadingFlag(int MeID) { return FlagOf(QStringLiteral("single_measures where me_id = %1").arg(MeID)); }
    int WeightFlag(int WeID) { return FlagOf(QStringLiteral("weights where we_id = %1").arg(WeID)); }

    // From now on each of the Events ("insert", "update or delete", ...) on Table raises
    // "no write today".
    void FailWrites(const QString &Table, const QString &Events = QStringLiteral("insert or update or delete"))
    {
        Exec("create exception no_write 'no write today'");
        Exec(QStringLiteral("create trigger %1_no_write for %1 before %2 as begin exception no_write; end").arg(Table, Events));
    }

    // Inside a dialog while the writes fail: OK is reported ("no write today"), the dialog
    // stays open and the database as Before; then Cancel.
    template <class TForm>
    void OkFailsThenCancel(TForm *F, const QString &Before)
    {
        VitalogTest::Boxes().clear();
        F->BtnOK->click();
        ASSERT_EQ(VitalogTest::Boxes().size(), 1);
        EXPECT_TRUE(VitalogTest::Boxes()[0].Text.contains("no write today")) << VitalogTest::Boxes()[0].Text.toStdString();
        EXPECT_TRUE(F->isVisible());
        EXPECT_EQ(Dump(), Before);
        F->BtnCancel->click();
    }

    // A cell of a manual-entry list by column name.
    static QString Cell(TFrmManListBase &F, int Row, const char *Column)
    {
        return F.View->GetCell(Row, F.Model()->ColumnIndex(QLatin1String(Column))).toString();
    }

private:
    int FlagOf(const QString &From)
    {
        const QVariant v = Value(QStringLiteral("select nightflag from ") + From);
        return v.isValid() ? v.toInt() : -1;
    }
};
