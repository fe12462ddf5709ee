// The shared queries of the data module and the routines over the patient table.

#include "DMMainFixture.h"
#include "vitalog/core/UntDMMainQueries.h"
#include "vitalog/core/UntWindowMessages.h"

#include <QComboBox>

using namespace VitalogTest;

namespace {

// Counts the window messages a widget receives.
class TMessageCounter : public QWidget
{
public:
    int Count = 0;
    int Msg;
    explicit TMessageCounter(int AMsg) : Msg(AMsg) {}

protected:
    // A matching message is counted and consumed here. Everything else goes to QWidget, so the
    // counter still behaves as a normal widget.
    bool event(QEvent *e) override
    {
        if (WindowMessage(e, Msg)) {
            ++Count;
            return true;
        }
        return QWidget::event(e);
    }
};

} // namespace

using DMMainQueries = DMMainOnProductDb;

// The rows and the stored layouts are written before OpenQueries, because the test checks what the
// queries pick up while they open. The checks then go from the patients to their periods and on to
// the measures.
TEST_F(DMMainQueries, OpenQueriesFollowMastersAndStoredLayouts)
{
    // The select gives each patient a period with the fixed pe_id 10, which suits a database with
    // a single patient, as the record count of 1 below confirms. The second insert differs in its
    // device, so the 2430 and SpO2 queries must each find exactly one of the two periods.
    Exec("insert into periods (pe_id, pa_id, device, start_date) select 10, pa_id, '3', '2024-01-02 08:00' from patients");
    Exec("insert into periods (pe_id, pa_id, device, start_date) select 11, pa_id, 'O', '2024-02-02 08:00' from patients");
    Exec("insert into single_measures (me_id, pe_id, sys, dia, date_time) values (1, 10, 120, 80, '2024-01-02 08:00')");
    TSettings &user = *AppRegSettings();
    // Each line pairs a bare field name with a width. The checks below ask for the same columns
    // with their table alias, so START_DATE=150 has to arrive at PE.START_DATE.
    user.WrString("Grid\r2430PeriodsFieldsWidths", "START_DATE=150\r\nDEVICE=33");
    user.WrString("Grid\rPatientsFieldsIndex", "NAME\r\nPA_NO");
    user.WrInteger("Grid\rPatientsOrderItemNo", -2);

    Dm->OpenQueries();

    EXPECT_EQ(Dm->QryPatients->RecordCount(), 1);
    EXPECT_EQ(Dm->QryPatients->OrderingItemNo(), -2);
    EXPECT_EQ(Dm->QryPatients->FieldsIndex(), QStringList({"NAME", "PA_NO"}));
    EXPECT_EQ(Dm->QryPatients->ColumnTitle("PA_NO"), "Patient no.");
    EXPECT_FALSE(Dm->QryPatients->ColumnVisible("PA_NO_SORT"));
    EXPECT_EQ(Dm->Qry2430Periods->RecordCount(), 1);
    EXPECT_EQ(Dm->Qry2430Periods->ColumnWidth("PE.START_DATE"), 150);
    EXPECT_EQ(Dm->Qry2430Periods->ColumnWidth("PE.DEVICE"), 33);
    EXPECT_EQ(Dm->Qry2430Measures->RecordCount(), 1);
    // PP is not inserted: it is derived from the measure as sys - dia, here 120 - 80 = 40.
    EXPECT_EQ(Dm->Qry2430Measures->FieldByName("PP").AsInteger(), 40);
    EXPECT_TRUE(Dm->Qry2430Measures->ColumnCheckBox("SM.EXCLUDE"));
    EXPECT_EQ(Dm->QrySpO2Periods->RecordCount(), 1);
    EXPECT_TRUE(Dm->QrySpO2Events->Active());
    EXPECT_TRUE(Dm->QryTonWeights->Active());
    // OpenQueries leaves these two queries closed.
    EXPECT_FALSE(Dm->QryTonMeasPartial->Active());
    EXPECT_FALSE(Dm->QryPWVRawDataR->Active());
}

TEST_F(DMMainQueries, PatientCursorMovesTellTheRecordingViewFirst)
{
    Dm->OpenQueries();
    // Before the patient cursor moves, the RI-2430 edit frame is told (at once).
    TMessageCounter edit(WM_CLEAR_REFERENCE_PERIOD);
    // Set after OpenQueries, so only the move by Prior can be counted. It goes back to nullptr
    // before the local widget is destroyed, otherwise the global would point to a dead object.
    Fra2430EditHandle = &edit;
    Dm->QryPatients->Prior();
    Fra2430EditHandle = nullptr;
    EXPECT_EQ(edit.Count, 1);
    EXPECT_EQ(Dm->Qry2430Periods->RecordCount(), 0); // no patient: no periods
}

TEST_F(DMMainQueries, PatientSearchFieldsCarryTheirColumns)
{
    // The list has its five entries even while the query is closed; only the column index kept as
    // item data is missing then, shown by -1.
    QComboBox closed;
    FillPatientSearchFields(&closed);
    ASSERT_EQ(closed.count(), 5);
    EXPECT_EQ(closed.itemData(0).toInt(), -1); // the query is not open yet

    Dm->OpenQueries();
    QComboBox fields;
    FillPatientSearchFields(&fields);
    ASSERT_EQ(fields.count(), 5);
    EXPECT_EQ(fields.itemText(1), strStr31);
    EXPECT_EQ(fields.itemData(1).toInt(), Dm->QryPatients->FieldIndex("NAME"));
    EXPECT_EQ(fields.itemData(4).toInt(), Dm->QryPatients->FieldIndex("DATE_OF_BIRTH"));
}

// With 1, 2 and 5 taken, the gap at 3 is used and not 6. A lone 00000007 gives 8, so the numbers
// below it are not offered. Suffixes and leading zeros do not hinder the count, text without a
// number leaves 1 free, and after 99999999 nothing is left.
TEST_F(DMMainQueries, NextFreePatientNo)
{
    const struct
    {
        QStringList Numbers;
        const char *Expected;
    } cases[] = {
        {{}, "1"},
        {{"1-B", "2-B", "5-B"}, "3"},
        {{"00000007"}, "8"},
        {{"00000007", "8-B"}, "9"},
        {{"ABC"}, "1"},
        {{"99999999-B"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Numbers.join(',').toStdString());
        Exec("delete from patients");
        int id = 100;
        for (const QString &n : c.Numbers)
            Exec(QStringLiteral("insert into patients (pa_id, pa_no, name) values (%1, '%2', 'P')").arg(id++).arg(n));
        Boxes().clear();
        // A start value no case expects, so the empty result must really have been written by the
        // call.
        QString no = "unchanged";
        NextFreePatientNo(nullptr, no);
        EXPECT_EQ(no, c.Expected);
        EXPECT_EQ(Boxes().size(), no.isEmpty() ? 1 : 0);
    }
    // The boxes are cleared at the start of each case, so this is the box of the last one. The
    // case that runs out of numbers has to stay at the end of the table.
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "Patient");
    EXPECT_EQ(Lf(Boxes()[0].Text2), "Keine weitere Patientennummer verfügbar.\nBitte geben Sie manuell eine Patientennummer ein.");
}
