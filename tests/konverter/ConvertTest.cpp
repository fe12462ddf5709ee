// What the golden dumps do not show alone: the code-page table chosen by the source language,
// the pulse-wave velocities of schema 41 against the database procedure and the program's own
// estimate, a run that fails in the middle, and one that finds a patient held by another program.

#include "KonverterTest.h"

#include "konverter/UntConvertVl3.h"
#include "qvu/settings/QvuSettings.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuProgramEnd.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainStartup.h"
#include "vitalog/core/UntDMMainValues.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QScopeGuard>

using namespace KonverterTest;

class Conversion : public KonverterFixture
{
};

// NX 4 texts pass the table of the source language: byte 0xE8 is č (U+010D) for Czech and
// Hungarian, è (U+00E8) for German and English. The insurance number and the measure's
// remarks never pass the table.
TEST_F(Conversion, Nx4LanguageChoosesTheCodePageTable)
{
    const QString source = BuildSource(TSource::Nx40);
    const QString names[] = {"Kuèera|Námìstí", "Kuèera|Námìstí", "Kučera|Náměstí", "Kučera|Náměstí"};
    for (int language = 0; language < 4; ++language) {
        const QString target = NewTarget();
        StartProgram();
        ASSERT_TRUE(Connect(TFrmMain::skVlNx4, source, target));
        Window().CmbLangVlNx->setCurrentIndex(language);
        TModals modals;
        modals.ListGo().EndWithErrors(false);
        Convert(TFrmMain::skVlNx4, modals);
        EXPECT_EQ(Query(target, QStringLiteral("select name, street, insurance_no from patients where pa_no = '201'")),
                  QStringList{names[language] + QStringLiteral("|XèY")})
            << language;
        EXPECT_EQ(Query(target, QStringLiteral("select remarks from measures where date_pre = '2013-03-03 11:00:00'")), QStringList{"Rè"})
            << language;
        EXPECT_TRUE(Window().LogText().contains(QStringLiteral("OK (Patient): 201 ") + names[language].section(QLatin1Char('|'), 0, 0) +
                                                QStringLiteral(" Petr")));
    }
}

// Under the Czech table the table and Windows-1252 read byte 0xE8 apart (č against è): texts
// through the table and texts as delivered show which rule each column follows. NX 4 reading
// remarks pass the table; ABI schema 20 measure remarks and the oldest generation's reading
// comments and insurance numbers are taken as delivered, their names and remarks through the
// table.
TEST_F(Conversion, CzechTableSetsTheTextRulesApart)
{
    const struct {
        TSource Source;
        QStringList Prepare; // on the source (character set NONE)
        bool List, Errors;
        QStringList Queries, Expected;
    } cases[] = {
        {TSource::Nx40,
         {"update single_measures set remarks = x'477574E8' where me_id = 32"}, // the later of the two readings at 08:00
         true, true,
         {"select remarks from single_measures where date_time = '2012-05-01 08:00:00'"},
         {"Gutč"}},
        {TSource::Abi20, {}, false, false,
         {"select m.remarks from measures m where m.date_pre = '2010-03-04 10:20:30'", "select remarks from patients where pa_no = '101'"},
         {"Kontrolle è", "Diabčtes"}},
        {TSource::Vl3, {"update t_patients set assnr = x'58E859' where patient_id = 1"}, false, false,
         {"select insurance_no, name from patients where pa_no = '7'", "select remarks from single_measures where date_time = '2005-01-10 21:30:00'",
          "select remarks from patients where pa_no = '8'"},
         {"XèY|Dvočák", "Nachè", "Notiz č"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(SourceName(c.Source).toStdString());
        const QString source = BuildSource(c.Source);
        if (!c.Prepare.isEmpty())
            Execute(source, c.Prepare, QStringLiteral("NONE"));
        const QString target = NewTarget();
        StartProgram();
        ASSERT_TRUE(Connect(SourceKind(c.Source), source, target));
        Window().CmbLangVlNx->setCurrentIndex(2); // Czech: Windows-1250
        TModals modals;
        if (c.List)
            modals.ListGo();
        if (c.Errors)
            modals.EndWithErrors(false);
        else
            modals.SaveLogCancel();
        Convert(SourceKind(c.Source), modals);
        for (qsizetype q = 0; q < c.Queries.size(); ++q)
            EXPECT_EQ(Query(target, c.Queries[q]), QStringList{c.Expected[q]}) << c.Queries[q].toStdString();
    }
}

// Schema 41 holds transit times but no velocities: after the last patient they are computed
// for the measures of the run whose patient's size lies within 10 to 300 cm, from the database
// procedure pwv_20 (NULL as 0), and cfPWV as the program estimates it. A measure of other
// origin is not touched.
TEST_F(Conversion, Schema41VelocitiesOfTheMeasuresWritten)
{
    const QString target = NewTarget();
    Execute(target, {
        "insert into patients (pa_id, pa_no, name, prename, date_of_birth, pa_size) values (500, 'X1', 'Anders', 'Olga', '1950-05-05', 165)",
        "insert into measures (me_id, pa_id, date_pre, current_pa_size) values (500, 500, '2010-10-10 10:10:10', 150)",
        "insert into pwts (pwt_id, me_id, pos, pa, pl, pt) values (500, 500, 'AL', 1, 1, 0.1)",
    });
    Migrate(TSource::Nx41, BuildSource(TSource::Nx41), target, true, true);

    const QStringList rows = Query(target, QStringLiteral(
        "select m.bapwv_l, m.bapwv_r, m.cfpwv, m.current_pa_size,"
        " coalesce((select pwv_20 from pwv_20(m.me_id, 'AL', 0.04, 0.2)), 0),"
        " coalesce((select pwv_20 from pwv_20(m.me_id, 'AR', 0.04, 0.2)), 0)"
        " from measures m join patients p on p.pa_id = m.pa_id where p.pa_no = '201' order by m.date_pre"));
    ASSERT_EQ(rows.size(), 2);
    for (const QString &row : rows) {
        const QStringList v = row.split(QLatin1Char('|'));
        const double left = v[0].toDouble(), right = v[1].toDouble();
        EXPECT_NEAR(left, v[4].toDouble(), 1e-6) << row.toStdString();
        EXPECT_NEAR(right, v[5].toDouble(), 1e-6) << row.toStdString();
        EXPECT_NEAR(v[2].toDouble(), CfPwvFromBaPwv(left, right), 2e-6) << row.toStdString();
        EXPECT_EQ(v[3].toDouble(), 172.0);
    }
    // The second measure has right-side times only: left 0, cfPWV from the right.
    const QStringList second = rows[1].split(QLatin1Char('|'));
    EXPECT_EQ(second[0].toDouble(), 0.0);
    EXPECT_GT(second[1].toDouble(), 0.0);
    EXPECT_GT(second[2].toDouble(), 0.0);

    EXPECT_EQ(Query(target, QStringLiteral("select bapwv_l, bapwv_r, cfpwv, current_pa_size from measures where me_id = 500")),
              QStringList{"<null>|<null>|<null>|150"});
}

// A statement failing in the middle of a run: the error is shown, the run is rolled back at
// once (another connection sees the target as before) and both databases are closed.
TEST_F(Conversion, FailingStatementRollsTheRunBack)
{
    struct
    {
        TSource Source;
        const char *Constraint;
        bool List;
    } cases[] = {
        {TSource::Nx41, "alter table single_measures add constraint chk_test check (sys <> 131)", true},
        {TSource::Vl3, "alter table single_measures add constraint chk_test check (sys <> 131)", false},
        {TSource::Abi21, "alter table measures add constraint chk_test check (sys_right_top <> 132)", false},
    };
    for (const auto &c : cases) {
        const QString target = NewTarget();
        Execute(target, {QLatin1String(c.Constraint)});
        const QString before = DumpTarget(target);
        StartProgram();
        ASSERT_TRUE(Connect(SourceKind(c.Source), BuildSource(c.Source), target));
        TModals modals;
        if (c.List)
            modals.ListGo();
        const int boxes = FBoxes->Calls().size();
        Convert(SourceKind(c.Source), modals);
        ASSERT_EQ(FBoxes->Calls().size(), boxes + 1) << SourceName(c.Source).toStdString();
        EXPECT_EQ(FBoxes->Calls().last().Flags, MB_ICONERROR);
        EXPECT_TRUE(FBoxes->Calls().last().Text.contains(QStringLiteral("CHK_TEST"))) << FBoxes->Calls().last().Text.toStdString();
        EXPECT_FALSE(Dm().ConnDest.Connected());
        EXPECT_FALSE(Dm().ConnSrcABI.Connected() || Dm().ConnSrcVl3.Connected() || Dm().ConnSrcVlNx4.Connected());
        EXPECT_EQ(BusyCount(), 0);
        EXPECT_EQ(DumpTarget(target), before) << SourceName(c.Source).toStdString();
        // Patients written before the failing row were not kept either.
        EXPECT_TRUE(Window().LogText().contains(QStringLiteral("OK (Patient): ")));
    }
}

// The program told to end (SIGTERM) during a run: the run stops at its next patient, nothing
// of it is kept, the box says so, both databases are closed and the window closes.
TEST_F(Conversion, EndingProgramStopsTheRunAndKeepsNothing)
{
    UseEnglish();
    const QString target = NewTarget();
    const QString before = DumpTarget(target);
    StartProgram();
    ASSERT_TRUE(Connect(SourceKind(TSource::Nx42), BuildSource(TSource::Nx42), target));
    SetProgramEnding(true);
    auto reset = qScopeGuard([] { SetProgramEnding(false); });
    const int boxes = FBoxes->Calls().size();
    TModals modals;
    modals.ListGo();
    Convert(SourceKind(TSource::Nx42), modals);
    ASSERT_EQ(FBoxes->Calls().size(), boxes + 1);
    EXPECT_EQ(FBoxes->Calls().last().Text, QStringLiteral("The program is being ended: nothing of this migration was stored."));
    EXPECT_FALSE(Dm().ConnDest.Connected() || Dm().ConnSrcVlNx4.Connected());
    EXPECT_EQ(DumpTarget(target), before);
    QApplication::processEvents();
    EXPECT_FALSE(Window().isVisible());
}

// Another program holds an unfinished change of a patient in the target on the server: the
// run waits for the row as long as the main program does, then ends with a message naming
// the patient; nothing of the run stays, and both databases are closed.
TEST_F(Conversion, PatientHeldByAnotherProgramEndsTheRun)
{
    QVU_REQUIRE_FB_SERVER();
    UseEnglish();
    SetMachineValue(QStringLiteral("Software/Orvana/VitalogNX"), QStringLiteral("Database"),
                    TRegValue::String(QStringLiteral("Mode"), QStringLiteral("REM")));
    const QString target = TestDb::NewRemotePath(QStringLiteral("heldtarget"));
    const QString source = TestDb::NewRemotePath(QStringLiteral("heldsource"));
    // Adler is new, Schäfer the same person as in the target: the run writes Adler first.
    ASSERT_TRUE(QFile::copy(AbiSourceWith({"1000, '1000', 'Adler', 'Eva', 'f', '1960-01-01'",
                                           "1001, '1001', x'536368E4666572', 'Hans', 'm', '1950-03-04'"}),
                            source));
    ASSERT_TRUE(QFile::copy(TargetWith({"'7', 'Schäfer', 'Hans', '1950-03-04'"}), target));
    {
        TIniSettings ini(FProgramFolder + QStringLiteral("vitalognx5.ini"));
        WriteServerLogin(ini, {TestDb::ServerHost(), target, QStringLiteral("SYSDBA"), TestDb::ServerPassword()});
    }
    StartProgram();
    ASSERT_TRUE(Connect(TFrmMain::skABI, source, target)) << Window().LogText().toStdString();

    // The other program's unfinished change; a helper thread ends it at the latest after a
    // minute, so that a wait without limit shows as a slow failure, not as a hang.
    auto other = TestDb::RemoteConnection(target);
    other->Connect();
    TFBTransaction held(*other);
    {
        TFBStatement st(held, QStringLiteral("update patients set city = 'Bremen' where name = 'Schäfer'"));
        st.Execute();
        ASSERT_EQ(st.RowsAffected(), 1);
    }
    TestEnv::TLateAction release([&held] { held.Rollback(); }, 60);
    const int boxes = FBoxes->Calls().size();
    QElapsedTimer clock;
    clock.start();
    TModals modals; // no list, no end message, no save dialog
    Convert(TFrmMain::skABI, modals);
    const qint64 waited = clock.elapsed();
    release.Now();

    EXPECT_LT(waited, (DbLockTimeout + 10) * 1000);
    const QString message = QStringLiteral("Another program is working on the patient \"1001 - Schäfer\" in the target database. "
                                           "The migration was stopped; nothing was written to the target database. Please close "
                                           "the patient in the other program, quit the converter and start the migration again.");
    ASSERT_EQ(FBoxes->Calls().size(), boxes + 1);
    EXPECT_EQ(FBoxes->Calls().last().Text, message);
    EXPECT_EQ(FBoxes->Calls().last().Flags, MB_ICONERROR);
    EXPECT_TRUE(Window().LogText().contains(QStringLiteral("OK (Patient): 1000 Adler Eva")));
    EXPECT_TRUE(Window().LogText().contains(message));
    EXPECT_FALSE(Dm().ConnDest.Connected());
    EXPECT_FALSE(Dm().ConnSrcABI.Connected());
    EXPECT_EQ(BusyCount(), 0);

    // Adler was not kept; Schäfer is as before.
    TFBTransaction tr(*other);
    TFBStatement st(tr, QStringLiteral("select list(name || ' ' || coalesce(city, '-'), ', ') from (select name, city from patients "
                                       "where name in ('Adler', 'Schäfer') order by name)"));
    st.Execute();
    EXPECT_EQ(st.Fields(0).AsString(), QStringLiteral("Schäfer -"));
}

// The oldest generation's night rule: recorder seasons ("2", "3") by their day and night
// start, a reading less than a second before a start counting as after it; other devices by
// the time of day after 12:00:00.
TEST(Vl3NightRule, ReadingsOfADay)
{
    const QDate day(2005, 1, 10);
    auto at = [&day](int h, int m, int s, int ms = 0) { return QDateTime(day, QTime(h, m, s, ms), Qt::UTC); };
    const QDateTime dayStart = at(7, 0, 0), nightStart = at(22, 0, 0);
    struct
    {
        const char *Device;
        QDateTime Time;
        bool Night;
    } cases[] = {
        {"3", at(22, 30, 0), true},       {"3", at(23, 30, 0), true},     {"3", at(5, 0, 0), true},
        {"3", at(7, 30, 0), false},       {"3", at(12, 0, 0), false},     {"3", at(21, 30, 0), false},
        {"3", at(21, 59, 59, 500), true}, {"3", at(6, 59, 59, 500), false}, {"2", at(23, 0, 0), true},
        {"C", at(12, 0, 0), false},       {"C", at(12, 0, 1), true},      {"W", at(23, 0, 0), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TConvertVl3::IsNightReading(QLatin1String(c.Device), dayStart, nightStart, c.Time), c.Night)
            << c.Device << " " << c.Time.toString().toStdString();
    // A night start before the day start: night from the night start up to the day start.
    EXPECT_TRUE(TConvertVl3::IsNightReading(QStringLiteral("3"), at(22, 0, 0), at(1, 0, 0), at(3, 0, 0)));
    EXPECT_FALSE(TConvertVl3::IsNightReading(QStringLiteral("3"), at(22, 0, 0), at(1, 0, 0), at(23, 0, 0)));
}
