// The self-measurement statistics page: every figure of both pages against the test's own
// computation over the rows (a period and a partial range), the edge cases of the figures and
// headings, the decimal settings, the pages in English and German against their golden files,
// the no-data page and the print button, and the artifacts in build/artifacts/selfmeasure/.

#include "TonaraFixture.h"
#include "vitalog/devices/BibStatistics.h"
#include "vitalog/selfmeasure/FraTonStatistics.h"
#include "vitalog/views/UntStatPage.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

using namespace Tonara;

namespace {

// Computes the statistics pages a second time from the rows and compares them as whole texts with
// those of the frame. OwnPressure and OwnWeight turn rows into key and value maps, and OwnPage
// fills these into the frame's own template. A fault in the template would therefore appear on
// both sides, which is why literal checks and golden files stand beside the comparison. Number
// format and language are shared state: tests set them before the frame computes and put them back
// afterwards.
const char *const Quantities[5] = {"SYS", "DIA", "PULS", "MAP", "PP"};
// The order is fixed by use: the index selects the row of Limits, and index - 1 is the part passed
// to Readings and WeightsOf, so -1 stands for the whole day. DAY is headed "Morning" on the page
// and NIGHT "Afternoon".
const char *const Parts[3] = {"ALL", "DAY", "NIGHT"};

class TonStatisticsPage : public TonaraTest
{
protected:
    // The limits of the statistics defaults by part and quantity.
    int Limits[3][5] = {{135, 85, 100, 100, 50}, {135, 85, 100, 110, 50}, {135, 85, 100, 100, 50}};

    QString Txt(const TFraTonStatistics &F, const char *Id) { return F.siLang->GetTextOrDefault(QLatin1String(Id)); }
    // M is the morning average and A the afternoon one. A higher morning gives the text of
    // IDS_308, a lower or equal one that of IDS_309; without a morning average the text stays
    // empty.
    QString DiffText(const TFraTonStatistics &F, double M, double A)
    {
        return M > 0 ? Txt(F, M - A > 0 ? "IDS_308" : "IDS_309") + Txt(F, "IDS_310") : QString();
    }
    // The sign is dropped because the text beside it gives the direction. With no afternoon
    // readings A is 0 and the result is 100.0%; with M at 0 the division is avoided and it is
    // 0.0%.
    static QString Diff(double M, double A) { return D(M > 0 ? std::fabs((M - A) / M * 100) : 0) + "%"; }

    // The pressure page's keys as the test computes them.
    QMap<QString, QString> OwnPressure(const TFraTonStatistics &F, int PeId, const QString &From = QString(),
                                       const QString &To = QString(), const QString &Starts = "06:00-12:30")
    {
        QMap<QString, QString> v;
        double avg[3][5] = {};
        for (int p = 0; p < 3; ++p) {
            const QList<TReading> rows = Readings(PeId, p - 1, From, To);
            int ihb = 0;
            TOwnValues values[5];
            for (const TReading &r : rows) {
                ihb += r.Ihb;
                // MAP is rounded to a whole number for each reading, before any average is taken:
                // 131/85 gives 85 + round(15.33) = 100. Rounding only the average would give other
                // figures.
                const int map = r.Dia + int(std::lround((r.Sys - r.Dia) / 3.0));
                // The order must match Quantities and the columns of Limits.
                const double x[5] = {double(r.Sys), double(r.Dia), double(r.Pulse), double(map), double(r.Sys - r.Dia)};
                for (int q = 0; q < 5; ++q)
                    values[q].Items << x[q];
            }
            v[QString("COUNT_") + Parts[p]] = QString::number(rows.size()) + Txt(F, "IDS_24") + QString::number(ihb);
            for (int q = 0; q < 5; ++q) {
                values[q].Limit = Limits[p][q];
                const QString k = QString(Quantities[q]) + "_%1_" + Parts[p];
                // The readings are whole numbers, so the cast loses nothing; the weight page shows
                // its extremes with decimals instead.
                v[k.arg("MIN")] = QString::number(int(values[q].Min()));
                v[k.arg("MAX")] = QString::number(int(values[q].Max()));
                v[k.arg("AVG")] = D(RoundBpAverage(values[q].Avg()));
                v[k.arg("STDDEV")] = D(values[q].StdDev());
                v[k.arg("LIMIT")] = D(values[q].AboveLimit()) + "%";
                // Keeps the unrounded average, so that the difference between morning and
                // afternoon is not taken from figures already rounded for display.
                avg[p][q] = values[q].Avg();
            }
        }
        for (int q = 0; q < 5; ++q) {
            v[QString(Quantities[q]) + "_DIFF"] = Diff(avg[1][q], avg[2][q]);
            v[QString(Quantities[q]) + "_DIFF_TEXT"] = DiffText(F, avg[1][q], avg[2][q]);
        }
        const QStringList s = Starts.split('-');
        v["PERIOD_START_END"] = "00:00-24:00";
        // The period text is taken from the frame, so this does not prove it right; the tests
        // check headings literally for that.
        v["TON_H1_TITLE"] = Txt(F, "IDS_2") + " (" + F.PeriodStartEnd() + ")";
        v["TON_H2_TOTAL"] = Txt(F, "IDS_343");
        v["TON_H2_DAY"] = Txt(F, "IDS_345") + " (" + s[0] + "-" + s[1] + ")";
        // The afternoon runs from the end of the morning round to its start, so "06:00-12:30"
        // becomes "12:30-06:00".
        v["TON_H2_NIGHT"] = Txt(F, "IDS_347") + " (" + s[1] + "-" + s[0] + ")";
        v["TON_H2_MBPS"] = Txt(F, "IDS_349");
        v["TON_P_MEAS"] = Txt(F, "IDS_351");
        v["TON_TH_AVG"] = Txt(F, "IDS_353");
        v["TON_TH_STDDEV"] = Txt(F, "IDS_355");
        return v;
    }

    // The weight page's keys; Height in cm (0: none), BmiLimit as the settings give it.
    QMap<QString, QString> OwnWeight(const TFraTonStatistics &F, int PeId, double Height, double BmiLimit = 25.0,
                                     const QString &Starts = "06:00-12:00")
    {
        QMap<QString, QString> v;
        // Evaluated from left to right this is the height in metres squared: 172 cm gives 1.72 *
        // 1.72 = 2.9584.
        const double m2 = Height / 100 * Height / 100;
        double avg[3][2] = {};
        for (int p = 0; p < 3; ++p) {
            TOwnValues kg, bmi;
            for (const TWeight &w : WeightsOf(PeId, p - 1)) {
                kg.Items << w.Kg;
                // Without a height the BMI list stays empty, which avoids a division by zero and
                // leaves the BMI figures at 0.
                if (Height > 0)
                    bmi.Items << w.Kg / m2;
            }
            // The weight limit is the BMI limit carried over to this height: 25 * 2.9584 = 73.96
            // kg for 172 cm.
            kg.Limit = BmiLimit * m2;
            bmi.Limit = BmiLimit;
            v[QString("COUNT_") + Parts[p]] = QString::number(kg.Items.size());
            const TOwnValues *x[2] = {&kg, &bmi};
            for (int i = 0; i < 2; ++i) {
                const QString k = QString(i ? "BMI" : "WEIGHT") + "_%1_" + Parts[p];
                v[k.arg("MIN")] = D(x[i]->Min());
                v[k.arg("AVG")] = D(x[i]->Avg());
                v[k.arg("MAX")] = D(x[i]->Max());
                v[k.arg("STDDEV")] = D(x[i]->StdDev());
                // Without a height the weight limit above is 0 and every weight would exceed it,
                // so the share is set to 0 explicitly.
                v[k.arg("LIMIT")] = D(Height > 0 ? x[i]->AboveLimit() : 0) + "%";
                avg[p][i] = x[i]->Avg();
            }
        }
        for (int i = 0; i < 2; ++i) {
            const QString k = i ? "BMI" : "WEIGHT";
            v[k + "_DIFF"] = Diff(avg[1][i], avg[2][i]);
            v[k + "_DIFF_TEXT"] = DiffText(F, avg[1][i], avg[2][i]);
        }
        const QStringList s = Starts.split('-');
        // Only the closing bracket is added, as the text of IDS_382 already ends with the opening
        // one.
        v["TON_H1_TITLE_WEIGHT"] = Txt(F, "IDS_382") + F.PeriodStartEnd() + ")";
        v["PERIOD_START_END"] = "00:00-24:00";
        v["TON_H2_TOTAL"] = Txt(F, "IDS_343");
        v["TON_H2_DAY"] = Txt(F, "IDS_345") + " (" + s[0] + "-" + s[1] + ")";
        v["TON_H2_NIGHT"] = Txt(F, "IDS_347") + " (" + s[1] + "-" + s[0] + ")";
        v["TON_H2_MBPS"] = Txt(F, "IDS_349");
        v["TON_P_MEAS"] = Txt(F, "IDS_351");
        v["TON_TH_AVG"] = Txt(F, "IDS_353");
        v["TON_TH_STDDEV"] = Txt(F, "IDS_355");
        return v;
    }

    // Page is taken by value, so the template of the frame stays unfilled for the next comparison.
    // A key missing from Values stays in the text as a "[#" mark.
    static QString OwnPage(QString Page, const QMap<QString, QString> &Values)
    {
        for (auto it = Values.begin(); it != Values.end(); ++it)
            ReplaceStatKey(Page, it.key(), it.value(), true);
        return Page;
    }
    static QString Golden(const QString &Name)
    {
        return QString::fromUtf8(TestEnv::GetFile(TestEnv::SourceDir() + "/tests/vitalog/selfmeasure/golden/" + Name));
    }
    // Called before the golden comparison, so that the page is there to look at when that
    // comparison fails.
    static void Keep(const QString &Name, const QString &Text) { TestEnv::PutFile(Artifacts() + Name, Text.toUtf8()); }
};

} // namespace

TEST_F(TonStatisticsPage, PeriodAndPartialRangeAgainstOwnComputation)
{
    AddFixture();
    Select(50);
    TFraTonStatistics frame;
    frame.SetPeriodStartEnd("3/1/2025-3/31/2025");

    frame.SetStatistics(50);
    EXPECT_EQ(frame.PressurePage(), OwnPage(frame.PressureTemplate(), OwnPressure(frame, 50)));
    const QString weightPage = OwnPage(frame.WeightTemplate(), OwnWeight(frame, 50, 172));
    EXPECT_EQ(frame.WeightPage(), weightPage);

    // 1 to 31 March: up to 1 April 00:00 inclusive, never the RI-2430 period; the weight page
    // still covers period 50.
    frame.SetStatistics(50, true, EncodeDateTime(2025, 3, 1, 0, 0, 0), EncodeDateTime(2025, 4, 1, 0, 0, 0));
    // Period 0 with a range selects by time alone; the two limits are the same instants as those
    // given to the frame.
    const QMap<QString, QString> partial = OwnPressure(frame, 0, "2025-03-01 00:00:00", "2025-04-01 00:00:00");
    EXPECT_EQ(frame.PressurePage(), OwnPage(frame.PressureTemplate(), partial));
    EXPECT_EQ(partial["COUNT_ALL"], "24 - Arrhythmias recognized: 6"); // 22 of period 50, 2 of period 51
    EXPECT_EQ(frame.WeightPage(), weightPage);

    // Looks at the text itself, because a key that neither side fills would be left over on both
    // and still compare equal.
    for (const QString *page : {&frame.PressurePage(), &frame.WeightPage()}) {
        EXPECT_FALSE(page->contains("[#"));
        EXPECT_EQ(page->count("<p>Readings: "), 3); // the repeated keys are filled in every section
        EXPECT_EQ(page->count("<th>Average</th>"), 3);
        EXPECT_EQ(page->count("<th>SD</th>"), 3);
    }
    EXPECT_TRUE(frame.PressurePage().contains("<h2>Morning (06:00-12:30)</h2>"));
    EXPECT_TRUE(frame.PressurePage().contains("<h2>Afternoon (12:30-06:00)</h2>"));
    EXPECT_TRUE(frame.WeightPage().contains("<h2>Morning (06:00-12:00)</h2>"));
    EXPECT_TRUE(frame.WeightPage().contains("<h2>Afternoon (12:00-06:00)</h2>"));
    EXPECT_FALSE(QFile::exists(StatPageFolder() + "vl4_stat.html"));
    EXPECT_FALSE(QFile::exists(StatPageFolder() + "vlnx_weight_stat.html"));
    EXPECT_TRUE(frame.BrwsWeight->toPlainText().contains("Statistics Weight (3/1/2025-3/31/2025)"));
}

TEST_F(TonStatisticsPage, EdgeCases)
{
    const TestEnv::TFormatLanguage english(QStringLiteral("en-US")); // the dates and numbers below
    // Twelve morning readings without an arrhythmia and no afternoon reading; no limit rows.
    QList<TReading> mornings;
    // SYS runs from 131 to 142 with DIA fixed at 85. The arrhythmia field is left out and counts
    // as 0.
    for (int i = 1; i <= 12; ++i)
        mornings.append({QStringLiteral("2025-03-%1 07:00:00").arg(i, 2, 10, QLatin1Char('0')), 130 + i, 85, 70});
    AddPeriod(60, "C", mornings, {{"2025-03-01 07:00:00", 70.0, 0, 0}});
    // Only afternoon readings, whose averages the second decimal rounds: SYS 135.25, pulse
    // 70.25, and, with systolic values typed below the diastolic ones, PP -2.25, which the
    // rule takes toward the greater neighbour (-2.2; a plain half-away rounding gives -2.3).
    AddPeriod(61, "C",
              {{"2025-03-02 18:00:00", 135, 137, 70, 1}, {"2025-03-03 18:00:00", 135, 137, 70, 1},
               {"2025-03-04 18:00:00", 135, 137, 71, 1}, {"2025-03-05 18:00:00", 136, 139, 70, 1}},
              {});
    // With the rows gone the built-in defaults have to apply, the values held in Limits.
    Exec("delete from settings where name starting with 'TON_LIMIT_'");
    Select(60);
    TFraTonStatistics frame;
    frame.SetStatistics(60);
    QMap<QString, QString> own = OwnPressure(frame, 60);
    EXPECT_EQ(frame.PressurePage(), OwnPage(frame.PressureTemplate(), own));
    EXPECT_EQ(own["COUNT_ALL"], "12 - Arrhythmias recognized: 0");
    EXPECT_EQ(own["SYS_DIFF"], "100.0%");
    EXPECT_EQ(own["SYS_DIFF_TEXT"], "Fall in the afternoon");
    // The reading of 135 is not counted, since only values above the limit are: 7 of 12.
    EXPECT_EQ(own["SYS_LIMIT_DAY"], D(100.0 * 7 / 12) + "%"); // 136..142 above the default 135, not 0
    // Tells the morning's own limit from that of the other parts: against 100, the readings with
    // MAP 101 to 104 would count as above.
    EXPECT_EQ(own["MAP_LIMIT_DAY"], "0.0%");                  // MAP 100..104 against the morning's 110
    EXPECT_TRUE(frame.PressurePage().contains("<h1>Patient measurement statistics ()</h1>"));
    EXPECT_TRUE(frame.WeightPage().contains("<h1>Statistics Weight ()</h1>"));

    ASSERT_TRUE(Dm->QryTonaraPeriods->LocateKey(61));
    frame.SetStatistics(61);
    own = OwnPressure(frame, 61);
    EXPECT_EQ(frame.PressurePage(), OwnPage(frame.PressureTemplate(), own));
    // DAY is left out because this period has no morning reading; ALL and NIGHT cover the same
    // four rows.
    for (const char *part : {"ALL", "NIGHT"}) {
        EXPECT_EQ(own[QString("SYS_AVG_") + part], D(135.3));
        EXPECT_EQ(own[QString("PULS_AVG_") + part], D(70.3));
        EXPECT_EQ(own[QString("PP_AVG_") + part], D(-2.2));
    }
    // (3 * 137 + 139) / 4 is exactly 137.5, so no rounding takes part here.
    EXPECT_EQ(own["DIA_AVG_ALL"], D(137.5));
    for (const char *q : Quantities) {
        EXPECT_EQ(own[QString(q) + "_DIFF"], "0.0%");
        EXPECT_EQ(own[QString(q) + "_DIFF_TEXT"], "");
    }
    // No weights: a page of zeros.
    EXPECT_EQ(frame.WeightPage(), OwnPage(frame.WeightTemplate(), OwnWeight(frame, 61, 172)));
    EXPECT_TRUE(frame.WeightPage().contains("[#") == false);
}

TEST_F(TonStatisticsPage, DecimalSettingsAndNoHeight)
{
    const TestEnv::TFormatLanguage english(QStringLiteral("en-US")); // the dates and numbers below
    AddFixture();
    // The format settings are global; they are put back before the pages are built, so the loop
    // does not affect the figures below.
    const TFormatSettings saved = FormatSettings();
    for (const char *lang : {"en", "de"}) {
        SetFormatSettings(FormatSettingsForLanguage(lang));
        // Either decimal sign must be read as 27.5 under both languages, so the stored text does
        // not depend on the format in force.
        for (const char *content : {"27,5", "27.5"}) {
            Exec("delete from settings where name = 'TON_LIMIT_BMI'");
            Exec(QString("insert into settings (name, content) values ('TON_LIMIT_BMI', '%1')").arg(content));
            EXPECT_DOUBLE_EQ(ReadTonBmiLimit(), 27.5) << lang << " " << content;
        }
        Exec("delete from settings where name = 'TON_LIMIT_BMI'");
        EXPECT_DOUBLE_EQ(ReadTonBmiLimit(), 25.0) << lang;
        Exec("delete from settings where name = 'LIMIT_1'");
        Exec("insert into settings (name, content) values ('LIMIT_1', '0,8')");
        EXPECT_DOUBLE_EQ(ReadAbiLimit(1), 0.8) << lang;
    }
    SetFormatSettings(saved);

    // A BMI limit of 27.5 on the page; then the patient without a height (NULL, then 0): both
    // pages are shown, BMI figures and both shares 0.0.
    Exec("insert into settings (name, content) values ('TON_LIMIT_BMI', '27,5')");
    Select(50);
    TFraTonStatistics frame;
    frame.SetStatistics(50);
    // The limit of 27.5 also moves the weight share: 27.5 * 2.9584 is about 81.36 kg.
    EXPECT_EQ(frame.WeightPage(), OwnPage(frame.WeightTemplate(), OwnWeight(frame, 50, 172, 27.5)));
    for (const char *height : {"null", "0"}) {
        SCOPED_TRACE(height);
        Exec(QString("update patients set pa_size = %1 where pa_id = 610").arg(height));
        // The patient is selected again so that the changed height is read before the pages are
        // computed.
        Select(50);
        frame.SetStatistics(50);
        const QMap<QString, QString> own = OwnWeight(frame, 50, 0, 27.5);
        EXPECT_EQ(frame.WeightPage(), OwnPage(frame.WeightTemplate(), own));
        EXPECT_EQ(own["BMI_AVG_ALL"], "0.0");
        // The share needs the height for its limit and falls to 0, while the average below needs
        // only the weights and stays.
        EXPECT_EQ(own["WEIGHT_LIMIT_ALL"], "0.0%");
        EXPECT_NE(own["WEIGHT_AVG_ALL"], "0.0");
        EXPECT_EQ(frame.PressurePage(), OwnPage(frame.PressureTemplate(), OwnPressure(frame, 50)));
        EXPECT_FALSE(frame.BrwsWeight->toPlainText().isEmpty());
    }
}

TEST_F(TonStatisticsPage, NoDataPageAndPrintButton)
{
    TFraTonStatistics frame;
    // Period 0 without a range means no data, and both pages then hold the same text.
    frame.SetStatistics(0);
    Keep("StatTon_nodata_en.html", frame.PressurePage());
    EXPECT_EQ(frame.PressurePage(), Golden("StatTon_nodata_en.html"));
    EXPECT_EQ(frame.WeightPage(), frame.PressurePage());
    EXPECT_EQ(frame.BrwsWeight->toPlainText().trimmed(), "Patient measurement statistics\nNo data available\nOrvana Vitalog NX");

    frame.BtnPrint->click();
    // The tab on show decides the request: the first click sends 0x0A for the pressure page, the
    // second 0x1D for the weight page.
    frame.PgcTonStatstics->setCurrentWidget(frame.TshWeight);
    frame.BtnPrint->click();
    Deliver();
    ASSERT_EQ(Editor.Requests(), QList<int>({0x0A, 0x1D}));
    for (const FrameHost::TPosted &m : Editor.Messages) {
        EXPECT_EQ(m.WParam, 3);
        EXPECT_EQ(m.LParam, qintptr(&frame));
    }
}

TEST_F(TonStatisticsPage, GoldenPagesAndArtifacts)
{
    AddFixture();
    Select(50);
    const TFormatSettings saved = FormatSettings();
    const struct
    {
        const char *Tag;
        int Language;
        const char *Period;
    } languages[] = {{"en", 2, "3/1/2025-3/31/2025"}, {"de", 1, "01.03.2025-31.03.2025"}};
    for (const auto &l : languages) {
        SCOPED_TRACE(l.Tag);
        // Format and language come before the frame, which is built anew in each round and so
        // takes its texts and template in the right language.
        SetFormatSettings(FormatSettingsForLanguage(l.Tag));
        Dm->siLangDispatcher()->SetActiveLanguage(l.Language);
        Dm->UpdateStrings();
        TFraTonStatistics frame;
        frame.SetPeriodStartEnd(l.Period);
        frame.resize(1200, 900);
        frame.SetStatistics(50);
        for (const auto &[kind, page] : {std::pair{"pressure", frame.PressurePage()}, {"weight", frame.WeightPage()}}) {
            const QString name = QStringLiteral("StatTon_%1_%2.html").arg(kind, l.Tag);
            Keep(name, page);
            EXPECT_EQ(page, Golden(name));
        }
        // Checks the figures in each language too, as a golden file alone only shows that a page
        // has not changed.
        EXPECT_EQ(frame.PressurePage(), OwnPage(frame.PressureTemplate(), OwnPressure(frame, 50)));
        if (QString(l.Tag) == "de")
            EXPECT_TRUE(frame.PressurePage().contains(QRegularExpression("<td class=\"data\">\\d+,\\d</td>")));
        frame.grab().save(Screenshots() + QStringLiteral("selfmeasure_statistics_%1.png").arg(l.Tag));
        // The pages sit on tabs and a grab shows only the current one, so the second picture needs
        // the switch.
        frame.PgcTonStatstics->setCurrentWidget(frame.TshWeight);
        frame.grab().save(Screenshots() + QStringLiteral("selfmeasure_weight_statistics_%1.png").arg(l.Tag));
    }
    SetFormatSettings(saved);
    // 2 is English, as in the table above; the data module is shared, so the German texts must not
    // stay active.
    Dm->siLangDispatcher()->SetActiveLanguage(2);
    Dm->UpdateStrings();

    // The connection is closed first so that the database file is complete and not in use while it
    // is copied.
    Dm->Connection().Disconnect();
    // QFile::copy does not overwrite, so a copy from an earlier run would make it fail.
    QFile::remove(Artifacts() + "selfmeasure_fixture.fdb");
    EXPECT_TRUE(QFile::copy(LocalDatabasePath(), Artifacts() + "selfmeasure_fixture.fdb"));
}
