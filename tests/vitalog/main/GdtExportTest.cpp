// The GDT result writers on a copy of the shipped database: the files byte for byte against
// the checked-in ones in each language and form, the result lines' edge cases, the time-stamped
// names, a missing folder, the PDF beside the result and the pending markers.

#include "GdtFixture.h"
#include "support/TestEnv.h"
#include "vitalog/core/DMMainFixture.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/main/UntGdtExport.h"
#include "vitalog/main/UntGdtImport.h"
#include "vitalog/main/UntGdtRecord.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBStatement.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>

using namespace VitalogTest;

namespace {

// Runs the result writers over a small fixed set of rows and checks the bytes they leave on disk.
// SetUp replaces the patients with one, 700, whose measure 700 and periods 701 to 704 supply the
// figures behind the expected lines. A test picks language and settings, calls a writer on Path(),
// then reads the file back raw through Written() or as decoded fields through Lines(); Boxes()
// keeps the messages for comparison. The import marker, sender id and clock are shared with the
// code under test and outlive a test object, so SetUp and TearDown put them back.
class GdtExportTest : public DMMainOnProductDb
{
protected:
    void SetUp() override
    {
        // The base's SetUp has to come first: the statements below need its database.
        DMMainOnProductDb::SetUp();
        // Leaves patient 700 as the only patient, so the ids and figures the tests name are the
        // ones inserted here.
        Exec("delete from patients");
        Run("insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth, insurance_no, pa_size, weight, street, "
            "city) values (700, '4711', ?, ?, 'M', '1950-03-04', 'K-77', 175.5, 80, ?, ?)",
            {QStringLiteral("Müller"), QStringLiteral("Jörg"), QStringLiteral("Hauptstraße 1"), QStringLiteral("50667 Köln")});
        // No left arm: both indices against the right arm alone.
        Run("insert into measures (me_id, pa_id, date_pre, remarks, sys_right_top, dia_right_top, puls_right_top, "
            "arrhythm_right_top, sys_right_bottom, sys_left_bottom, bapwv_l, bapwv_r, cfpwv, current_pa_size) values "
            "(700, 700, '2024-03-15 08:15:00', ?, 140, 85, 70, '1', 150, 126, 11.25, 10.5, 7.04, 176)",
            {QStringLiteral("erste Zeile\r\n") + QString(55, QLatin1Char('x')) + QStringLiteral("ENDE")});
        // Period 701 has day readings 120 and 131 (mean 125.5) and one counted night reading, 110.
        // The blanks around the remark are there to be trimmed in the 6227 line.
        Exec("insert into periods (pe_id, pa_id, start_date, end_date, device, daystart, nightstart, remarks) values (701, 700, "
             "'2024-03-01 08:00', '2024-03-02 07:00', '3', '1899-12-30 07:00', '1899-12-30 22:00', '  Nachtmessung  ')");
        Exec("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, exclude, date_time, nightflag) values "
             "(701, 701, 120, 80, 70, 93, 0, '2024-03-01 08:00', 0)");
        Exec("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, exclude, date_time, nightflag) values "
             "(702, 701, 131, 85, 72, 100, 0, '2024-03-01 12:00', 0)");
        Exec("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, exclude, date_time, nightflag) values "
             "(703, 701, 110, 70, 60, 83, 0, '2024-03-02 02:00', 1)");
        // The excluded reading is extreme on purpose. If it were counted, the second part's
        // systolic mean would be (110 + 210) / 2 = 160 and PeriodLines would see a rise instead of
        // its 12.4% fall.
        Exec("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, exclude, date_time, nightflag) values "
             "(704, 701, 210, 140, 90, 163, 1, '2024-03-02 03:00', 1)");
        // Night readings only.
        Exec("insert into periods (pe_id, pa_id, start_date, end_date, device, daystart, nightstart) values (702, 700, "
             "'2024-03-05 23:00', '2024-03-06 01:00', '3', '1899-12-30 07:00', '1899-12-30 22:00')");
        // The only reading of period 702 at first, so its day part is empty and no morning value
        // exists until PeriodLines adds one.
        Exec("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, exclude, date_time, nightflag) values "
             "(705, 702, 115, 75, 61, 88, 0, '2024-03-06 00:00', 1)");
        // A self-measurement week with weights (one excluded).
        Run("insert into periods (pe_id, pa_id, start_date, end_date, device, daystart, nightstart, remarks) values (703, 700, "
            "'2024-04-01 07:00', '2024-04-07 19:30', 'C', '1899-12-30 04:00', '1899-12-30 12:00', ?)",
            {QStringLiteral(" Gewicht nüchtern\r\nvor dem Frühstück ")});
        Exec("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, exclude, date_time, nightflag) values "
             "(706, 703, 124, 82, 68, 96, 0, '2024-04-01 07:00', 0)");
        // In a self-measurement period nightflag 1 marks the afternoon part, not the night: this
        // period's day runs from 04:00 to 12:00.
        Exec("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, exclude, date_time, nightflag) values "
             "(707, 703, 131, 86, 74, 101, 0, '2024-04-01 19:00', 1)");
        // The counted morning weights are 79.8 and 80.4 (mean 80.1), the counted afternoon weight
        // is 81.2, and all three average 80.5. Were the excluded 95.0 counted, the total would be
        // 84.1 and the afternoon 88.1, so a lost filter shows in both columns.
        const struct
        {
            int Id;
            const char *Kg, *At;
            int Exclude, Night;
        } weights[] = {{1, "79.8", "2024-04-01 07:05", 0, 0},
                       {2, "80.4", "2024-04-02 07:10", 0, 0},
                       {3, "81.2", "2024-04-01 19:05", 0, 1},
                       {4, "95.0", "2024-04-02 19:00", 1, 1}};
        // Each arg() call fills the lowest placeholder still open, and the call with two arguments
        // fills %2 and %3 together, so the order of the chain has to follow the numbering.
        for (const auto &w : weights)
            Exec(QStringLiteral("insert into weights (we_id, pe_id, weight, date_time, exclude, ismanually, nightflag) values "
                                "(%1, 703, %2, '%3', %4, 0, %5)")
                     .arg(w.Id)
                     .arg(QLatin1String(w.Kg), QLatin1String(w.At))
                     .arg(w.Exclude)
                     .arg(w.Night));
        // An SpO2 night with two desaturation events (25 and 40 seconds).
        Exec("insert into periods (pe_id, pa_id, start_date, end_date, device, remarks, avg_o2, art_rate, count_88, min_abs, "
             "min_abs_time) values (704, 700, '2024-03-10 22:00:00', '2024-03-11 06:30:15', 'O', ' Schlaflabor ', 94.26, 2.5, "
             "754, 83, '2024-03-11 03:12:00')");
        // The events last 25 and 40 seconds, a mean of 32.5; SpO2Lines expects 00:00:32 for it.
        Exec("insert into o2events (ev_id, pe_id, start_time, end_time) values (1, 704, '2024-03-11 01:00:00', "
             "'2024-03-11 01:00:25')");
        Exec("insert into o2events (ev_id, pe_id, start_time, end_time) values (2, 704, '2024-03-11 03:10:00', "
             "'2024-03-11 03:10:40')");
        // A new folder for each test: TimeStampedNames compares the complete list of files, and
        // other tests check that no result exists.
        Folder = TestEnv::NewTempDir(QStringLiteral("gdt"));
        // FailuresKeepThePendingMarker sets these markers, so each test starts from a default one
        // whatever ran before.
        ImportPatient = TImportPatient();
        FImportSender_ID = QStringLiteral("PRAX_EDV");
        // Drops messages from the set-up, so that Boxes().last() in a test refers to what the test
        // itself caused.
        Boxes().clear();
    }
    void TearDown() override
    {
        FImportSender_ID.clear();
        // TimeStampedNames installs a clock that holds a reference to one of its local variables.
        // The real clock has to be put back here, or a later call would read a variable that no
        // longer exists.
        GdtClockProc = [] { return QDateTime::currentDateTime(); };
        DMMainOnProductDb::TearDown();
    }

    // Stores through the data module rather than with SQL, by the same setting names the writers
    // go by.
    void Setting(const char *Name, const QString &Value) { Dm->InsertSetting(QLatin1String(Name), Value); }
    // German or English texts and formats.
    void Language(bool German)
    {
        // Texts and formats are switched separately, and both are needed: with only one of them
        // changed, a file would mix, say, English labels with German dates and decimal commas.
        Dm->siLangDispatcher()->SetActiveLanguage(German ? 1 : 2);
        SetFormatSettings(FormatSettingsForLanguage(German ? QStringLiteral("de-DE") : QStringLiteral("en-US")));
    }
    QString Path() const { return Folder + QStringLiteral("/result.gdt"); }
    // Reads the plain name only. With PERMANENT_GDT_EXPORT on, the result goes to a time-stamped
    // name and has to be read by that.
    QByteArray Written() const { return TestEnv::GetFile(Path()); }

    QString Folder;
    // GoogleTest builds a new fixture object for each test, so a PrintComplete set in one test
    // does not reach the next.
    TGdtExportContext Context;
};

// The lines of a result without their length prefix (the 8-bit form's names in CP437).
QStringList Lines(const QByteArray &File)
{
    QList<TGdtField> fields;
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. The read also
    // verifies each line's length and the 8100 size, so a test that uses Lines() checks the
    // record's framing as well.
    EXPECT_TRUE(ReadGdtRecord(File, false, TGdtCodePages(), fields));
    QStringList lines;
    for (const TGdtField &f : fields)
        lines << QString::number(f.Id) + f.Content;
    return lines;
}

TEST_F(GdtExportTest, ResultsAreWrittenAsTheGoldenFiles)
{
    // Selects the writer and the row: Abi takes measure 700, SpO2 period 704, Abpm period 701 and
    // SelfMeasure period 703. The last two share WriteGdtPeriodResult and differ in its bool
    // argument.
    enum { Abi, Abpm, SelfMeasure, SpO2 };
    // Utf8 and Bom are the raw texts stored as settings. The mix of upper and lower case is
    // intended: "yes" has to switch UTF-8 on and "no" has to switch the mark off just as the
    // capitals do.
    const struct
    {
        const char *Name;
        int Kind;
        bool German;
        const char *Utf8;
        const char *Bom;
    } files[] = {
        {"abi_de_ansi.gdt", Abi, true, "NO", ""},     {"abi_en_utf8_bom.gdt", Abi, false, "YES", ""},
        {"tm_de_utf8.gdt", Abpm, true, "yes", "NO"},  {"tm_en_ansi.gdt", Abpm, false, "", ""},
        {"tona_de_ansi.gdt", SelfMeasure, true, "", ""}, {"tona_en_utf8.gdt", SelfMeasure, false, "YES", "no"},
        {"spo2_de_utf8_bom.gdt", SpO2, true, "YES", "YES"}, {"spo2_en_ansi.gdt", SpO2, false, "NO", ""},
    };
    const QString golden = TestEnv::SourceDir() + QStringLiteral("/tests/vitalog/main/gdt/");
    const QString artifacts = TestEnv::BinaryDir() + QStringLiteral("/artifacts/gdt/");
    QDir().mkpath(artifacts);
    for (const auto &f : files) {
        SCOPED_TRACE(f.Name);
        Language(f.German);
        // Both settings are stored for each row, also where they do not matter, so that nothing
        // carries over from the row before.
        Setting("GDT_UTF8", QLatin1String(f.Utf8));
        Setting("GDT_WRITE_BOM", QLatin1String(f.Bom));
        ASSERT_TRUE(f.Kind == Abi    ? WriteGdtAbiResult(Path(), 700, Context)
                    : f.Kind == SpO2 ? WriteGdtSpO2Result(Path(), 704, Context)
                                     : WriteGdtPeriodResult(Path(), f.Kind == Abpm ? 701 : 703, f.Kind == Abpm, Context));
        const QByteArray file = Written();
        const bool utf8 = QByteArray(f.Utf8).toUpper() == "YES";
        // With this variable set, the golden file is replaced by the bytes just written, before
        // the comparison. The comparison then holds by itself in that run; only a run without the
        // variable tests against the checked-in file. The checks further down still apply in both.
        if (qEnvironmentVariableIsSet("VITALOG_WRITE_GOLDEN"))
            TestEnv::PutFile(golden + QLatin1String(f.Name), file);
        EXPECT_EQ(file, TestEnv::GetFile(golden + QLatin1String(f.Name)));
        // The golden files could be regenerated with a wrong length in them, so the line lengths
        // and the 8100 size are also counted by a reader that shares no code with the writer.
        EXPECT_EQ(GdtLineCheck(file, utf8), QString());
        QList<TGdtField> fields;
        EXPECT_TRUE(ReadGdtRecord(file, utf8, TGdtCodePages(), fields));
        // The mark belongs to the UTF-8 form alone and is on unless GDT_WRITE_BOM says NO; an
        // 8-bit file has none whatever that setting is.
        EXPECT_EQ(file.startsWith("\xEF\xBB\xBF"), utf8 && QByteArray(f.Bom).toUpper() != "NO");
        // QFile::copy does not overwrite, so a copy left by an earlier run has to go first or the
        // old one would stay.
        QFile::remove(artifacts + QLatin1String(f.Name));
        QFile::copy(Path(), artifacts + QLatin1String(f.Name));
    }
    // Holds because the last row of the table is an English one; a German row added at the end
    // would change this text.
    EXPECT_EQ(Boxes().last().Text, Path() + QStringLiteral(" was created successfully"));
}

TEST_F(GdtExportTest, AbiLinesAgainstTheRightArmAlone)
{
    Language(false);
    ASSERT_TRUE(WriteGdtAbiResult(Path(), 700, Context));
    const QStringList lines = Lines(Written());
    EXPECT_TRUE(lines.contains(QStringLiteral("3101Müller")));
    // The height comes from the measure's own current_pa_size, 176, not from the patient's 175.5.
    EXPECT_TRUE(lines.contains(QStringLiteral("3622176")));
    EXPECT_TRUE(lines.contains(QStringLiteral("362380")));
    // The second remark line has 55 x and ENDE, 59 characters; the result has a 6227 line of
    // exactly 50 of them.
    EXPECT_TRUE(lines.contains(QStringLiteral("6227") + QString(46, QLatin1Char('x')) + QStringLiteral("xxxx")));
    // The right ankle's 150 over the right arm's 140 is 1.071, written 1.07.
    EXPECT_TRUE(lines.contains(QStringLiteral("6228ABI R              1.07")));
    // 126 / 140 = 0.90. The left leg is also set against the right arm, since there is no left
    // one, and the trailing zero stays.
    EXPECT_TRUE(lines.contains(QStringLiteral("6228ABI L              0.90")));
    EXPECT_TRUE(lines.contains(QStringLiteral("6228TIME              08:15")));
    EXPECT_TRUE(lines.contains(QStringLiteral("6228ARM R Arr             Y")));
    // An arm without readings gets no lines, rather than lines with zeros or dashes.
    EXPECT_TRUE(lines.filter(QStringLiteral("ARM L")).isEmpty());
    // 7.04 with one decimal; the zero after the point is kept.
    EXPECT_TRUE(lines.contains(QStringLiteral("6228cf PWV calc [m/s]   7.0")));
}

TEST_F(GdtExportTest, PeriodLines)
{
    Language(false);
    // An empty day part: every difference 0.0 and a rise; no morning, so the surge is a dash.
    ASSERT_TRUE(WriteGdtPeriodResult(Path(), 702, true, Context));
    QStringList lines = Lines(Written());
    // Picks the percentage lines alone: the pattern wants a number and a percent sign right after
    // the label, which the lines of mean values do not have.
    const QStringList diffs = lines.filter(QRegularExpression(QStringLiteral("^6228 (SYS|DIA|Puls|MAP|PP) +[0-9.]+% ")));
    // Asserted before the loop, which would pass without checking anything if the filter matched
    // no line.
    ASSERT_EQ(diffs.size(), 5);
    for (const QString &l : diffs)
        EXPECT_TRUE(l.endsWith(QStringLiteral(" 0.0% Rise at night"))) << l.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("6228 MBPS     -")));
    // The dash stands without a unit; no MBPS line carries mmHg while there is no morning value.
    EXPECT_TRUE(lines.filter(QStringLiteral("mmHg")).filter(QStringLiteral("MBPS")).isEmpty());
    EXPECT_TRUE(lines.contains(QStringLiteral("8402BDM01")));
    EXPECT_TRUE(lines.contains(QStringLiteral("6227"))) << "no remarks: the empty line alone";
    // A morning after that night: 140 against the night's 115.
    Exec("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, exclude, date_time, nightflag) values "
         "(708, 702, 140, 88, 72, 105, 0, '2024-03-06 07:30', 0)");
    // The new reading is at 07:30 although the period ends at 01:00, and it still counts, so
    // readings belong to a period by pe_id and not by its end. The surge is 140 - 115 = 25.0.
    ASSERT_TRUE(WriteGdtPeriodResult(Path(), 702, true, Context));
    EXPECT_TRUE(Lines(Written()).contains(QStringLiteral("6228 MBPS  25.0 mmHg")));

    // A self-measurement period: morning and afternoon, no morning surge.
    Exec("update periods set device = 'C' where pe_id = 701");
    // The same rows with the bool argument false: the sender becomes ORVANA_PAT, the test BDM00
    // instead of BDM01, and the two parts are named morning and afternoon.
    ASSERT_TRUE(WriteGdtPeriodResult(Path(), 701, false, Context));
    lines = Lines(Written());
    EXPECT_TRUE(lines.filter(QStringLiteral("MBPS")).isEmpty());
    EXPECT_TRUE(lines.contains(QStringLiteral("8316ORVANA_PAT")));
    EXPECT_TRUE(lines.contains(QStringLiteral("8402BDM00")));
    EXPECT_TRUE(lines.contains(QStringLiteral("6227Nachtmessung")));
    EXPECT_TRUE(lines.contains(QStringLiteral("6228") + QString(20, QLatin1Char(' ')) + QStringLiteral("Morning         Afternoon")));
    // (125.5 - 110) / 125.5 = 12.35%, written 12.4%: the first part's mean is the base. Taken from
    // the second part it would be 14.1%.
    EXPECT_TRUE(lines.contains(QStringLiteral("6228 SYS  12.4% Fall in the afternoon")));
    EXPECT_TRUE(lines.filter(QStringLiteral("WEIGHT")).isEmpty()) << "no weights: no weight block";
}

TEST_F(GdtExportTest, WeightBlockOfASelfMeasurement)
{
    Language(false);
    // Weights 79.8 and 80.4 in the morning, 81.2 in the afternoon (95.0 excluded); the BMI of
    // the statistics takes the height in metres to two decimals (175.5 cm: 1.76 m).
    ASSERT_TRUE(WriteGdtPeriodResult(Path(), 703, false, Context));
    const QStringList lines = Lines(Written());
    // Finds the title between its two rulers, which is why the comparison below starts at at - 1.
    const int at = int(lines.indexOf(QStringLiteral("6228    Vitalog weight/BMI mean values")));
    ASSERT_GT(at, 0);
    auto pad = [](int N) { return QString(N, QLatin1Char(' ')); };
    // With 1.76 m squared, 3.0976, the BMI is 80.47 / 3.0976 = 26.0 in total, 80.1 / 3.0976 = 25.9
    // in the morning and 81.2 / 3.0976 = 26.2 in the afternoon. The unrounded 1.755 m would give
    // 26.1 in total. The last line's 1.4% comes from unrounded values: the printed 25.9 and 26.2
    // would give 1.2%.
    const QStringList expected = {
        QStringLiteral("6228    ============================"),
        QStringLiteral("6228    Vitalog weight/BMI mean values"),
        QStringLiteral("6228    ============================"),
        QStringLiteral("6228") + pad(20) + QStringLiteral("Total"),
        QStringLiteral("6228") + pad(20) + QStringLiteral("01.04.2024 07:00"),
        QStringLiteral("6228") + pad(20) + QStringLiteral("07.04.2024 19:30"),
        QStringLiteral("6228") + pad(20) + QStringLiteral("----------------"),
        QStringLiteral("6228 WEIGHT  [kg]") + pad(11) + QStringLiteral("80.5"),
        QStringLiteral("6228 BMI         ") + pad(11) + QStringLiteral("26.0"),
        QStringLiteral("6228") + pad(20) + QStringLiteral("Morning         Afternoon"),
        QStringLiteral("6228") + pad(20) + QStringLiteral("04:00 - 12:00     12:00 - 04:00"),
        QStringLiteral("6228") + pad(20) + QStringLiteral("-------------     -------------"),
        QStringLiteral("6228 WEIGHT  [kg]") + pad(11) + QStringLiteral("80.1") + pad(17) + QStringLiteral("81.2"),
        QStringLiteral("6228 BMI         ") + pad(11) + QStringLiteral("25.9") + pad(17) + QStringLiteral("26.2"),
        QStringLiteral("6228          Morning/Afternoon difference"),
        QStringLiteral("6228          ============================"),
        QStringLiteral("6228 WEIGHT   1.4% Rise in the afternoon"),
        QStringLiteral("6228 BMI      1.4% Rise in the afternoon"),
    };
    EXPECT_EQ(lines.mid(at - 1), expected);
    // The remarks trimmed at both ends, one 6227 line each in OEM characters, then the empty one.
    EXPECT_TRUE(Written().contains("\r\n0256227Gewicht n\x81" "chtern\r\n0266227vor dem Fr\x81hst\x81" "ck\r\n0096227\r\n"));
}

TEST_F(GdtExportTest, SpO2Lines)
{
    Language(false);
    ASSERT_TRUE(WriteGdtSpO2Result(Path(), 704, Context));
    QStringList lines = Lines(Written());
    const int at = int(lines.indexOf(QStringLiteral("6228    SpO2")));
    ASSERT_GT(at, 0);
    // Durations as HH:MM:SS in English too; the percentages with one decimal.
    EXPECT_TRUE(Written().contains("\r\n0306228    PAT: M\x81ller, J\x94rg\r\n")) << "the name in OEM characters";
    // The list starts three lines after the title. The span from 22:00:00 to 06:30:15 gives
    // 08:30:15, the 754 of count_88 are seconds and give 00:12:34, and 94.26 is written 94.3. The
    // start and end lines leave the seconds out.
    EXPECT_EQ(lines.mid(at + 3), (QStringList{
                                 QStringLiteral("6228    START: 3/10/2024 10:00 PM"),
                                 QStringLiteral("6228    END  : 3/11/2024 6:30 AM"),
                                 QStringLiteral("6228============================"),
                                 QStringLiteral("6228DURATION          08:30:15"),
                                 QStringLiteral("6228AVGTOTAL             94.3%"),
                                 QStringLiteral("6228MINABSOLUTE            83%"),
                                 QStringLiteral("6228EVENTCOUNT               2"),
                                 QStringLiteral("6228AVGEVENTDUR       00:00:32"),
                                 QStringLiteral("6228COUNT_88          00:12:34"),
                                 QStringLiteral("6228ARTRATE               2.5%"),
                             }));
    EXPECT_TRUE(lines.contains(QStringLiteral("8316ORVANA_SPO2")));
    EXPECT_TRUE(lines.contains(QStringLiteral("8402BDM00")));
    // Field 6200 takes the period's start, 10 March 2024, as day, month and year without
    // separators.
    EXPECT_TRUE(lines.contains(QStringLiteral("62001003" "2024")));
    EXPECT_TRUE(lines.contains(QStringLiteral("6227Schlaflabor")));

    // A period without an end, figures or events.
    Exec("update periods set end_date = null, avg_o2 = null, art_rate = null, count_88 = null, min_abs = null where pe_id = 704");
    Exec("delete from o2events");
    ASSERT_TRUE(WriteGdtSpO2Result(Path(), 704, Context));
    lines = Lines(Written());
    EXPECT_TRUE(lines.contains(QStringLiteral("6228    END  : --.--.---")));
    for (const char *line : {"6228AVGTOTAL              0.0%", "6228MINABSOLUTE             0%", "6228EVENTCOUNT               0",
                             "6228AVGEVENTDUR       00:00:00", "6228COUNT_88          00:00:00"})
        EXPECT_TRUE(lines.contains(QLatin1String(line))) << line;
}

TEST_F(GdtExportTest, TimeStampedNames)
{
    Language(false);
    Setting("PERMANENT_GDT_EXPORT", QStringLiteral("YES"));
    QDateTime now(QDate(2024, 5, 2), QTime(10, 11, 12));
    // The clock reads the variable by reference, so changing now further down moves the time the
    // writers see.
    GdtClockProc = [&now] { return now; };
    ASSERT_TRUE(WriteGdtAbiResult(Path(), 700, Context));
    ASSERT_TRUE(WriteGdtPeriodResult(Path(), 701, true, Context));
    // Both results fall into the same second and so share one name: the folder holds a single
    // file, and the next line shows that the later writer's content is in it. The result.gdt
    // passed as path lends only its folder.
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files), QStringList{QStringLiteral("20240502_101112.gdt")});
    EXPECT_TRUE(TestEnv::GetFile(Folder + QStringLiteral("/20240502_101112.gdt")).contains("8316ORVANA_TM"));
    now = now.addSecs(1);
    ASSERT_TRUE(WriteGdtAbiResult(Path(), 700, Context));
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files), (QStringList{QStringLiteral("20240502_101112.gdt"), QStringLiteral("20240502_101113.gdt")}));
    EXPECT_EQ(Boxes().last().Text, Folder + QStringLiteral("/20240502_101113.gdt was created successfully"));
}

TEST_F(GdtExportTest, FailuresKeepThePendingMarker)
{
    Language(false);
    // Both markers are set so that the end of the test can show that each writer clears its own
    // one and leaves the other.
    ImportPatient.LastMEID = 700;
    ImportPatient.LastPEID = 701;
    const QString missing = Folder + QStringLiteral("/gone/result.gdt");
    // The folder "gone" is not created by the writer; the call fails with a message and the marker
    // keeps the measure pending.
    EXPECT_FALSE(WriteGdtAbiResult(missing, 700, Context));
    EXPECT_EQ(Boxes().last().Text, QStringLiteral("Invalid path for export file: \r\n\r\n\"") + missing
                                        + QStringLiteral("\"\r\n\r\nSee settings -> Import/Export"));
    EXPECT_EQ(ImportPatient.LastMEID, 700);

    // A measure gone meanwhile: said, nothing written.
    EXPECT_FALSE(WriteGdtAbiResult(Path(), 999, Context));
    EXPECT_TRUE(Boxes().last().Text.startsWith(QStringLiteral("The GDT result file was not written: ")));
    EXPECT_FALSE(QFileInfo::exists(Path()));

    // The PDF is not written: no result naming it.
    Setting("PDF_WITH_GDT", QStringLiteral("YES"));
    // An empty name returned by PrintComplete means that no PDF was made. The writer then has to
    // give up before the result file appears, since its 6305 line would name a file that does not
    // exist.
    Context.PrintComplete = [](const QString &) { return QString(); };
    EXPECT_FALSE(WriteGdtPeriodResult(Path(), 701, true, Context));
    EXPECT_FALSE(QFileInfo::exists(Path()));
    EXPECT_EQ(ImportPatient.LastPEID, 701);

    Setting("PDF_WITH_GDT", QStringLiteral("NO"));
    // With PDF_WITH_GDT off, the PrintComplete that fails is still in place but no longer stands
    // in the way.
    ASSERT_TRUE(WriteGdtPeriodResult(Path(), 701, true, Context));
    EXPECT_EQ(ImportPatient.LastPEID, 0);
    EXPECT_EQ(ImportPatient.LastMEID, 700);
    ASSERT_TRUE(WriteGdtAbiResult(Path(), 700, Context));
    EXPECT_EQ(ImportPatient.LastMEID, 0);
}

TEST_F(GdtExportTest, ThePdfBesideTheResult)
{
    Language(false);
    Setting("PDF_WITH_GDT", QStringLiteral("yes"));
    QStringList printed;
    // Stands in for the printing: notes the name asked for, puts a small file there and returns
    // the name as the sign of success.
    Context.PrintComplete = [&printed](const QString &Name) {
        printed << Name;
        TestEnv::PutFile(Name, "%PDF");
        return Name;
    };
    // The slash would split the file name into folders; the expected names have an underscore in
    // its place.
    Exec("update patients set pa_no = '47/11' where pa_id = 700");
    // The names combine the kind of result, the patient number and the start time of the measure
    // or period, not the time of writing, so they stay the same from run to run.
    const QString abiPdf = Folder + QStringLiteral("/abi_47_11_20240315_081500_cpl.pdf");
    const QString tmPdf = Folder + QStringLiteral("/tm_47_11_20240301_080000_cpl.pdf");
    const QString tonaPdf = Folder + QStringLiteral("/tona_47_11_20240401_070000_cpl.pdf");
    const QString spo2Pdf = Folder + QStringLiteral("/spo2_47_11_20240310_220000_cpl.pdf");
    // The writers are kept as functions and run only inside the loop, so that each result is
    // checked before the next overwrites the same path.
    const struct
    {
        std::function<bool()> Write;
        QString Description, Pdf;
    } cases[] = {
        {[&] { return WriteGdtAbiResult(Path(), 700, Context); }, QStringLiteral("Orvana ABI test conducted on 3/15/2024 8:15 AM"), abiPdf},
        {[&] { return WriteGdtPeriodResult(Path(), 701, true, Context); }, QStringLiteral("24 h measurement from 3/1/2024"), tmPdf},
        {[&] { return WriteGdtPeriodResult(Path(), 703, false, Context); }, QStringLiteral("Patient measurement 4/1/2024-4/7/2024"),
         tonaPdf},
        {[&] { return WriteGdtSpO2Result(Path(), 704, Context); }, QStringLiteral("Orvana-SpO2 Messung vom 3/10/2024 10:00 PM"),
         spo2Pdf},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Pdf.toStdString());
        ASSERT_TRUE(c.Write());
        EXPECT_EQ(printed.last(), c.Pdf);
        const QStringList lines = Lines(Written());
        const int at = int(lines.indexOf(QStringLiteral("63021")));
        ASSERT_GE(at, 0);
        // mid(at) runs to the end of the record, so this also proves that the four PDF fields come
        // last and in this order.
        EXPECT_EQ(lines.mid(at), (QStringList{QStringLiteral("63021"), QStringLiteral("6303PDF"), QStringLiteral("6304") + c.Description,
                                              QStringLiteral("6305") + c.Pdf}));
    }
}

} // namespace
