// The data module's database helpers, shared queries and value helpers on a copy of the
// shipped product database.

#include "support/ProductDb.h"
#include "support/VitalogStart.h"
#include "vitalog/core/UntWindowMessages.h"

#include <QChart>
#include <QComboBox>
#include <QLabel>
#include <QLineSeries>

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
    // Returning true ends the handling of a counted message; other events take the usual way
    // through QWidget.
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

// A data module connected to a copy of the shipped database, texts in English.
class DbHelpers : public VitalogStart
{
protected:
    // The base fixture comes first, and the path and user must be set before Connect. Tests here
    // delete patients and settings, so they work on a copy of the shipped file. The language is
    // chosen last, since the expected texts are the English ones.
    void SetUp() override
    {
        VitalogStart::SetUp();
        FPath = ProductDb::CopyShipped(QStringLiteral("helpers"));
        Dm = NewDataModule();
        Dm->Connection().SetDatabase(FPath);
        Dm->Connection().SetUserName(QStringLiteral("SYSDBA"));
        Dm->Connection().Connect();
        Dm->siLangDispatcher()->SetActiveLanguage(2);
    }

    // The statement runs outside any transaction a test holds open itself; the access conflict
    // test relies on this.
    void Exec(const QString &Sql) { Dm->Connection().ExecuteImmediate(Sql); }

    // The message HandleFBException shows for the error the statement raises.
    QString MessageOf(const std::function<void()> &Fail)
    {
        // Boxes from earlier steps are dropped, so the count below belongs to this error alone.
        Boxes().clear();
        try {
            Fail();
            // This failure does not end the function: without an error no box appears, and the
            // caller then gets the placeholder text, which fails its comparison too.
            ADD_FAILURE() << "no error";
        } catch (const EFBError &e) {
            Dm->HandleFBException(e);
        }
        // Checked before the box is read, so a missing or second box gives a readable mismatch
        // instead of an access beyond the list.
        if (Boxes().size() != 1)
            return QStringLiteral("<%1 boxes>").arg(Boxes().size());
        EXPECT_EQ(Boxes()[0].Flags, MB_ICONWARNING);
        return Lf(Boxes()[0].Text);
    }

    TDMMain *Dm = nullptr;
    // Kept so that a test can open a second connection to the same database.
    QString FPath;
};

// Each block provokes one kind of database error and compares the text shown for it. The rows and
// the index created first are what the later statements collide with.
TEST_F(DbHelpers, HandleFBExceptionTexts)
{
    Exec("insert into settings (name, content) values ('X', '1')");
    // Without this index a repeated template name would raise no error.
    Exec("create unique index rem_templates_name on rem_templates (te_name)");
    Exec("insert into rem_templates (te_id, te_name) values (1, 'A')");

    // Deadlock: a snapshot changes a row that another transaction changed since it began.
    EXPECT_EQ(MessageOf([this] {
                  TFBTransaction a(Dm->Connection(), TFBIsolation::Snapshot);
                  // The snapshot has to begin before the other update. Only then is the row newer
                  // than what this transaction sees, and its own update in st conflicts.
                  a.StartTransaction();
                  Exec("update settings set content = '2' where name = 'X'");
                  TFBStatement st(a, "update settings set content = '3' where name = 'X'");
                  st.Execute();
              }),
              "\nAccess conflict. \nThe record has been altered by another user in the meantime. \nSolution: Enter modifications again.");
    // Unique and primary keys.
    EXPECT_EQ(MessageOf([this] { Exec("insert into settings (name, content) values ('X', 'again')"); }),
              "\nDatabase conflict. \nPrimary key violation: Double primary key. ");
    // The te_id is new and only the name repeats, so the unique index is violated and not the
    // primary key.
    EXPECT_EQ(MessageOf([this] { Exec("insert into rem_templates (te_id, te_name) values (2, 'A')"); }),
              "Record could not be entered correctly.\nThe value entered is probably already assigned. \n"
              "(Duplicate value in unique index)");
    // Foreign key: a period of a patient that does not exist.
    EXPECT_EQ(MessageOf([this] { Exec("insert into periods (pe_id, pa_id, device) values (1, 99999, '3')"); }),
              "Record could not be entered or deleted correctly. Probably wrong connection to help table. "
              "(Foreign key violation)");
    // The database file cannot be opened: the server's text follows.
    const QString io = MessageOf([] {
        TFBConnection missing;
        // The folder is created but the file in it is not, so opening it must fail.
        missing.SetDatabase(TestEnv::NewTempDir("io") + "/missing.fdb");
        missing.SetUserName("SYSDBA");
        missing.Connect();
    });
    // The rest of the message is the server's own wording, so only the fixed start and the file
    // name are compared.
    EXPECT_TRUE(io.startsWith("\nError when opening the database file. \n")) << io.toStdString();
    EXPECT_TRUE(io.contains("missing.fdb")) << io.toStdString();
    // No rights: a user the database knows nothing of reads a table.
    EXPECT_EQ(MessageOf([this] {
                  // A separate connection is needed, because the fixture's one is already logged
                  // in as SYSDBA.
                  TFBConnection other;
                  other.SetDatabase(FPath);
                  other.SetUserName("NOBODY");
                  other.Connect();
                  TFBTransaction tr(other, TFBIsolation::ReadCommitted);
                  TFBStatement st(tr, "select count(*) from settings");
                  st.Execute();
              }),
              "You do not have sufficient user rights to carry out this action.."); // IDS_10 directly followed by IDS_11 "."
    // Any other error: the server's text.
    const QString other = MessageOf([this] { Exec("select * from no_such_table"); });
    EXPECT_TRUE(other.startsWith("\nUnspecified database access conflict. \nMessage: ")) << other.toStdString();
    // Firebird turns unquoted names into upper case, so the server reports the table this way.
    EXPECT_TRUE(other.contains("NO_SUCH_TABLE"));
}

// One row is written, updated and then refused, and each time the table is read back. The schema
// version row is deleted only near the end, because the first checks need it.
TEST_F(DbHelpers, SettingsTable)
{
    EXPECT_EQ(Dm->GetSchemaVersion(), 53);
    EXPECT_EQ(ReadDbSetting("schema_version"), "53"); // the name is compared in upper case
    EXPECT_EQ(ReadDbSetting("NO_SUCH_ROW"), "");

    // The apostrophe would end an SQL literal early, so this name shows that writing and reading
    // cope with quotes in a value.
    const QString name = "PRN_CFG|Dr. O'Neil";
    EXPECT_TRUE(Dm->InsertSetting(name, "1|0|0|0|0|1|1"));
    EXPECT_TRUE(Dm->InsertSetting(name, "1|1|1|1|1|1|1")); // update of the same row
    EXPECT_EQ(ReadDbSetting(name), "1|1|1|1|1|1|1");
    // The pattern stops before the apostrophe. A count of 1 proves that the second call changed
    // the row instead of adding another.
    EXPECT_EQ(Dm->SelectOneInt("select count(*) from settings where name like 'PRN_CFG|Dr.%'"), 1);

    // A failed write is reported and leaves the table as it was.
    EXPECT_FALSE(Dm->InsertSetting(name, QString(2000, 'x')));
    // The list is not cleared in this test, so a size of 1 also shows that the two successful
    // writes reported nothing. ASSERT stops the test before the next line reads an element that is
    // not there.
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Lf(Boxes()[0].Text).startsWith("\nUnspecified database access conflict. \nMessage: "));
    EXPECT_EQ(ReadDbSetting(name), "1|1|1|1|1|1|1");

    EXPECT_TRUE(Dm->InsertSetting("PERMANENT_GDT_EXPORT", "yes"));
    // The switch is a global that is filled from its row by this call, so it has to be called
    // after the row is written.
    ReadPermanentGdtExport();
    EXPECT_TRUE(PermanentGdtExport);

    Exec("delete from settings where name = 'SCHEMA_VERSION'");
    // A missing row gives the empty value of the type asked for: 0, an empty text, or 0.0 for a
    // date.
    EXPECT_EQ(Dm->GetSchemaVersion(), 0);
    EXPECT_EQ(Dm->SelectOneString("select content from settings where name = 'SCHEMA_VERSION'"), "");
    EXPECT_EQ(Dm->SelectOneDateTime("select current_timestamp from rdb$database where 1 = 0"), 0.0);
    EXPECT_DOUBLE_EQ(Dm->SelectOneFloat("select 2.5 from rdb$database"), 2.5);
    // A step of 0 reads the generator without advancing it. The sum is above 4294967296, the range
    // of 32 bits, so a value cut to an int on its way would not match.
    EXPECT_EQ(Dm->SelectOneInt64("select gen_id(gen_periods_id, 0) + 5000000000 from rdb$database"), 5000000000LL);
}

TEST_F(DbHelpers, LimitRows)
{
    Exec("insert into settings (name, content) values ('2430_LIMIT_SYS_DAY', 'abc')");
    Exec("insert into settings (name, content) values ('2430_LIMIT_DIA_NIGHT', '77')");
    Exec("insert into settings (name, content) values ('TON_LIMIT_MAP_DAY', 'x')");
    // The -1 marks fields that the reader leaves alone. A row with a number replaces it, a row
    // without a number gives the default, and no row keeps it.
    TBpLimits total{-1, -1, -1, -1, -1}, day = total, night = total;
    Read2430Limits(total, day, night);
    EXPECT_EQ(day.Sys, 135);    // not a number: the default
    EXPECT_EQ(night.Dia, 77);
    EXPECT_EQ(total.Sys, -1);   // no row: the caller's value
    EXPECT_EQ(day.Map, -1);
    TBpLimits tTotal{-1, -1, -1, -1, -1}, tDay = tTotal, tNight = tTotal;
    // The TON limits have rows of their own: the 2430 row for SYS_DAY does not reach tDay.Sys,
    // which stays -1.
    ReadTonLimits(tTotal, tDay, tNight);
    EXPECT_EQ(tDay.Map, 110);   // the day's MAP default
    EXPECT_EQ(tDay.Sys, -1);
}

// The table covers a gap after 2, numbers with leading zeros, a suffix following such a number (7
// and 8 give 9), text without a number, and the end of the eight-digit range.
TEST_F(DbHelpers, NextFreePatientNo)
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
        // Each case starts with an empty table, so its result depends on its own numbers only and
        // the ids can begin at 100 again.
        Exec("delete from patients");
        int id = 100;
        for (const QString &n : c.Numbers)
            Exec(QStringLiteral("insert into patients (pa_id, pa_no, name) values (%1, '%2', 'P')").arg(id++).arg(n));
        Boxes().clear();
        // The call must overwrite this text in every case, also when it finds no number.
        QString no = "unchanged";
        NextFreePatientNo(nullptr, no);
        EXPECT_EQ(no, c.Expected);
        // A box is expected exactly when no number was found.
        EXPECT_EQ(Boxes().size(), no.isEmpty() ? 1 : 0);
    }
    // Reads the box left by the last case, which is the one without a free number.
    EXPECT_EQ(Boxes()[0].Text, "Patient");
    EXPECT_EQ(Lf(Boxes()[0].Text2), "Keine weitere Patientennummer verfügbar.\nBitte geben Sie manuell eine Patientennummer ein.");
}

// Covers the way from stored settings and rows to the open queries, then the search fields and a
// move of the patient cursor, which both need the open queries.
TEST_F(DbHelpers, OpenQueriesFollowMastersAndStoredLayouts)
{
    // Two periods for the same patient, told apart by device: the 2430 query must show the first
    // and the SpO2 query the other, so each count is 1.
    Exec("insert into periods (pe_id, pa_id, device, start_date) select 10, pa_id, '3', '2024-01-02 08:00' from patients");
    Exec("insert into periods (pe_id, pa_id, device, start_date) select 11, pa_id, 'O', '2024-02-02 08:00' from patients");
    Exec("insert into single_measures (me_id, pe_id, sys, dia, date_time) values (1, 10, 120, 80, '2024-01-02 08:00')");
    TSettings &user = *AppRegSettings();
    // Names are stored without the table alias, one per line with their width; the queries know
    // these columns as PE.START_DATE and PE.DEVICE.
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
    // Computed as sys - dia from the measure above: 120 - 80 = 40.
    EXPECT_EQ(Dm->Qry2430Measures->FieldByName("PP").AsInteger(), 40);
    EXPECT_TRUE(Dm->Qry2430Measures->ColumnCheckBox("SM.EXCLUDE"));
    EXPECT_EQ(Dm->QrySpO2Periods->RecordCount(), 1);
    EXPECT_TRUE(Dm->QrySpO2Events->Active());
    EXPECT_TRUE(Dm->QryTonWeights->Active());
    EXPECT_FALSE(Dm->QryTonMeasPartial->Active());
    EXPECT_FALSE(Dm->QryPWVRawDataR->Active());

    QComboBox fields;
    FillPatientSearchFields(&fields);
    ASSERT_EQ(fields.count(), 5);
    EXPECT_EQ(fields.itemText(1), strStr31);
    // The item data is the position of the column in the open patient query, so a chosen entry
    // leads straight to its field.
    EXPECT_EQ(fields.itemData(1).toInt(), Dm->QryPatients->FieldIndex("NAME"));
    EXPECT_EQ(fields.itemData(4).toInt(), Dm->QryPatients->FieldIndex("DATE_OF_BIRTH"));

    // Before the patient cursor moves, the RI-2430 edit frame is told (at once).
    TMessageCounter edit(WM_CLEAR_REFERENCE_PERIOD);
    // The handle is set just for this one move and cleared again, because the counter lives only
    // until the end of the test.
    Fra2430EditHandle = &edit;
    // With a single patient this leaves the cursor before the first row. The period query follows
    // its master and drops from one record to none.
    Dm->QryPatients->Prior();
    Fra2430EditHandle = nullptr;
    EXPECT_EQ(edit.Count, 1);
    EXPECT_EQ(Dm->Qry2430Periods->RecordCount(), 0); // no patient: no periods
}

TEST_F(DbHelpers, ValueHelpers)
{
    // 117 / 130 = 0.9 with the greater arm value, and 81 / (1.8 * 1.8) = 25 for 180 cm and 81 kg.
    // Zero as divisor gives 0.
    EXPECT_DOUBLE_EQ(CalcAbi(120, 130, 117), 0.9);
    EXPECT_DOUBLE_EQ(CalcAbi(0, 0, 100), 0.0);
    EXPECT_DOUBLE_EQ(CalcBmi(180, 81), 25.0);
    EXPECT_DOUBLE_EQ(CalcBmi(0, 81), 0.0);

    // The number in brackets is the code in hexadecimal, 137 = 89 and 242 = F2, except for unknown
    // codes, which keep the decimal form.
    const struct
    {
        int Code;
        const char *Text;
    } errors[] = {{129, "Weak signal"}, {130, "Weak signal"}, {131, "Connect cuff (83)"}, {137, "System error (89)"},
                  {139, "System error (8B)"}, {241, "System error (F1)"}, {242, "System error (F2)"},
                  {200, "Unspecified error (200)"}};
    for (const auto &e : errors)
        EXPECT_EQ(AbiErrorText(e.Code), e.Text) << e.Code;

    // Each pair is the last black value and the first red one, so the limit itself is still black.
    EXPECT_EQ(SysValueColor(140), clValueBlack);
    EXPECT_EQ(SysValueColor(141), clValueRed);
    EXPECT_EQ(DiaValueColor(90), clValueBlack);
    EXPECT_EQ(DiaValueColor(91), clValueRed);
    EXPECT_EQ(PPValueColor(54), clValueBlack);
    EXPECT_EQ(PPValueColor(55), clValueRed);
    EXPECT_EQ(ArmDiffColor(10), clValueBlack);
    EXPECT_EQ(ArmDiffColor(11), clValueRed);
    // AbiValueColor compares with this global, so the limit is fixed before the two checks around
    // it.
    AbiLimit = 0.9;
    EXPECT_EQ(AbiValueColor(0.9), clValueRed);
    EXPECT_EQ(AbiValueColor(0.91), clValueGreen);
    EXPECT_EQ(clValueGreen, QColor(0, 128, 0));
    // The first argument overrides the count: 3 stays black with true, while 1 is already red with
    // false.
    EXPECT_EQ(ArrhythmiaColor(true, 3), clValueBlack);
    EXPECT_EQ(ArrhythmiaColor(false, 0), clValueBlack);
    EXPECT_EQ(ArrhythmiaColor(false, 1), clValueRed);

    EXPECT_EQ(SqlStrOrNull("O'Neil", false), "'O''Neil'");
    EXPECT_EQ(SqlStrOrNull("", true), "NULL");
    EXPECT_EQ(SqlStrOrNull("", false), "''");

    const QString pdf = TestEnv::NewTempDir("pdf");
    const QString copy = TestEnv::NewTempDir("copy");
    EXPECT_EQ(ChoosePdfFolder(pdf, copy), copy);
    // A copy folder that does not exist falls back to the PDF folder.
    EXPECT_EQ(ChoosePdfFolder(pdf, copy + "/missing"), pdf);
    EXPECT_EQ(ChoosePdfFolder(pdf + "/missing", ""), "");
}

TEST_F(DbHelpers, ChartAndPanelHelpers)
{
    QChart chart;
    // The tags select what each helper removes: the call for tag 1 takes both series with -1 and
    // leaves 0 and -2, the call for tag 2 takes the one with -2, and the last call takes the rest.
    const int tags[] = {0, -1, -2, -1};
    for (int tag : tags) {
        auto *s = new QLineSeries;
        // One point each, so that the count of 0 after ClearAllSeries means something.
        s->append(1, 2);
        SetObjectTag(s, tag);
        // The chart takes ownership of the series, so the test does not delete them.
        chart.addSeries(s);
    }
    FreeSeriesTag1(&chart);
    ASSERT_EQ(chart.series().size(), 2);
    EXPECT_EQ(ObjectTag(chart.series()[1]), -2);
    ClearAllSeries(&chart);
    // Clearing removes the points but keeps the series in the chart, unlike the Free functions.
    ASSERT_EQ(chart.series().size(), 2);
    EXPECT_EQ(static_cast<QLineSeries *>(chart.series()[0])->count(), 0);
    FreeSeriesTag2(&chart);
    EXPECT_EQ(chart.series().size(), 1);
    FreeAllSeries(&chart);
    EXPECT_TRUE(chart.series().isEmpty());

    QWidget panel;
    auto *tagged = new QLabel(&panel);
    SetObjectTag(tagged, -1);
    auto *plain = new QLabel(&panel);
    // Its parent is a widget inside the panel, so the label is a grandchild although it carries
    // the same tag.
    auto *nested = new QLabel(new QWidget(&panel));
    SetObjectTag(nested, -1);
    // Hidden explicitly, since showing the panel would otherwise show it too and the check below
    // could not tell whether the helper had touched it.
    nested->hide();
    // A child counts as visible only while its parents are shown, so the panel must be shown
    // before the checks.
    panel.show();
    SetPanelLabelsVisible(&panel, true);
    EXPECT_TRUE(tagged->isVisible());
    // This label was shown together with the panel, so the call with true also hides direct labels
    // without the tag.
    EXPECT_FALSE(plain->isVisible());
    EXPECT_FALSE(nested->isVisible()); // not a direct child
    SetPanelLabelsVisible(&panel, false);
    EXPECT_FALSE(tagged->isVisible());
}
