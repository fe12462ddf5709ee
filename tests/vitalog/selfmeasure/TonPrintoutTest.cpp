// The self-measurement profile and weight sheets on the fixture's periods: their statistics
// ids against the test's own computation over the rows (a period and a partial range), the
// headings, the edge cases of parts without readings, the pages without the lower chart, one
// reading of the figures per painting, and both sheets as PDFs in English and German in
// build/artifacts/selfmeasure/.

#include "TonaraFixture.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/reports/BibTonPrintouts.h"
#include "vitalog/reports/UntReportOutput.h"

#include <QCategoryAxis>
#include <QChart>
#include <QImage>
#include <QLineSeries>
#include <QPainter>

using namespace Tonara;

namespace {

// Rows are the whole period, morning and afternoon; columns are systolic, diastolic, pulse, mean
// pressure and the difference of the first two, in the order of the x array in OwnProfile. Only
// the mean pressure of the morning differs, with 110.
const int Limits[3][5] = {{135, 85, 100, 100, 50}, {135, 85, 100, 110, 50}, {135, 85, 100, 100, 50}};

class TonPrintout : public TonaraTest
{
protected:
    // Layout stands for the text the node has in the layout file. It comes back unchanged when the
    // sheet does not replace that id.
    static QString Text(TReportPrintout &P, int Id, const QString &Layout = QString())
    {
        QString t = Layout;
        P.ReplaceText(1, Id, t);
        return t;
    }
    // Painting is what makes the profile sheet read its figures, so it has to come before their
    // texts are compared. The picture itself is thrown away; the window maps the layout's 0.1 mm
    // units onto the small image.
    static void Draw(TPrintout &P)
    {
        QImage page(210, 297, QImage::Format_RGB32);
        QPainter painter(&page);
        painter.setWindow(0, 0, 2100, 2970);
        P.DrawPage(1, painter);
    }
    QString DmText(const char *Id) { return Dm->Text(QLatin1String(Id)); }
    // One text of a morning/afternoon difference as the sheets write it.
    QString Diff(double M, double A, bool EmptyWithoutMorning = false)
    {
        // Without a morning average there is nothing to divide by. The result is then "0.0%", or
        // an empty text where the caller asks for it.
        if (M <= 0)
            return EmptyWithoutMorning ? QString() : D(0) + "%";
        // The change is relative to the morning: 140 and 133 give 5.0% with the text for a fall.
        // Equal averages are not greater than zero and so take the text for a rise.
        return D(std::fabs((M - A) / M * 100)) + "%  " + DmText(M - A > 0 ? "IDS_517" : "IDS_518") + DmText("IDS_894");
    }

    // The ids of the profile sheet as the test computes them from the rows.
    QMap<int, QString> OwnProfile(int PeId, const QString &From = QString(), const QString &To = QString())
    {
        QMap<int, QString> v;
        // Kept beyond the loop, because the differences at the end compare the averages of parts 1
        // and 2.
        double avg[3][5] = {};
        for (int p = 0; p < 3; ++p) {
            const int base = 220 + p * 30;
            // Part 0 passes -1 for all readings, part 1 passes 0 for the morning and part 2 passes
            // 1 for the afternoon.
            const QList<TReading> rows = Readings(PeId, p - 1, From, To);
            int ihb = 0;
            TOwnValues values[5];
            for (const TReading &r : rows) {
                ihb += r.Ihb;
                // Computed here from the two pressures and rounded to the nearest whole number:
                // 135/85 gives 85 + 17 = 102.
                const int map = r.Dia + int(std::lround((r.Sys - r.Dia) / 3.0));
                const double x[5] = {double(r.Sys), double(r.Dia), double(r.Pulse), double(map), double(r.Sys - r.Dia)};
                for (int q = 0; q < 5; ++q)
                    values[q].Items << x[q];
            }
            v[base] = DmText("IDS_337") + ": " + QString::number(rows.size()) + DmText("IDS_707") + QString::number(ihb);
            for (int q = 0; q < 5; ++q) {
                values[q].Limit = Limits[p][q];
                // A part without readings leaves minimum and maximum blank, while average,
                // deviation and share are still printed as numbers.
                const bool none = values[q].Items.isEmpty();
                v[base + 2 + q] = none ? QString() : QString::number(int(values[q].Min()));
                // Each kind of figure takes five consecutive ids, one per quantity. The average of
                // the morning pulse is 250 + 7 + 2 = 259.
                v[base + 7 + q] = D(values[q].Avg());
                v[base + 12 + q] = none ? QString() : QString::number(int(values[q].Max()));
                v[base + 17 + q] = D(values[q].StdDev());
                v[base + 22 + q] = D(values[q].AboveLimit()) + "%";
                avg[p][q] = values[q].Avg();
            }
        }
        // Ids 311 to 315. The last two, mean pressure and pressure difference, are blank without
        // morning readings; the first three show zero percent.
        for (int q = 0; q < 5; ++q)
            v[311 + q] = Diff(avg[1][q], avg[2][q], q >= 3);
        return v;
    }

    // The ids of the weight sheet; Height in cm (0: none).
    QMap<int, QString> OwnWeight(int PeId, double Height)
    {
        QMap<int, QString> v;
        // Evaluated from left to right, this is the height in metres squared: 172 cm gives 2.9584.
        const double m2 = Height / 100 * Height / 100;
        double avg[3][2] = {};
        for (int p = 0; p < 3; ++p) {
            const int base = 220 + p * 30;
            TOwnValues kg, bmi;
            for (const TWeight &w : WeightsOf(PeId, p - 1)) {
                kg.Items << w.Kg;
                // Without a height the BMI list stays empty, which also avoids dividing by zero.
                if (Height > 0)
                    bmi.Items << w.Kg / m2;
            }
            // The weight limit is the weight at which the BMI reaches 25, so 172 cm gives 73.96
            // kg.
            kg.Limit = 25.0 * m2;
            bmi.Limit = 25.0;
            v[base] = DmText("IDS_337") + ": " + QString::number(kg.Items.size());
            const TOwnValues *x[2] = {&kg, &bmi};
            for (int i = 0; i < 2; ++i) {
                v[base + 2 + i] = D(x[i]->Min());
                v[base + 7 + i] = D(x[i]->Avg());
                v[base + 12 + i] = D(x[i]->Max());
                v[base + 17 + i] = D(x[i]->StdDev());
                // With no height the weight limit would be 0 and every weight would lie above it,
                // so both shares are set to 0 instead.
                v[base + 22 + i] = D(Height > 0 ? x[i]->AboveLimit() : 0) + "%";
                avg[p][i] = x[i]->Avg();
            }
        }
        v[311] = Diff(avg[1][0], avg[2][0]);
        v[312] = Diff(avg[1][1], avg[2][1]);
        return v;
    }

    // Checks just the ids in Own. Headings and date ranges are not part of these maps, and the
    // tests compare them one by one.
    static void ExpectIds(TReportPrintout &P, const QMap<int, QString> &Own)
    {
        for (auto it = Own.begin(); it != Own.end(); ++it)
            EXPECT_EQ(Text(P, it.key()), it.value()) << "id " << it.key();
    }

    // Patient 610 is the one the fixture's periods belong to. From and To matter only together
    // with Partial; the chart pointers stay unset here and are filled in by the PDF test.
    TTonProfileArgs ProfileArgs(int PeId, bool Partial = false, TDateTime From = 0, TDateTime To = 0)
    {
        TTonProfileArgs a;
        a.PeId = PeId;
        a.PaId = 610;
        a.Profile = "SYS/DIA";
        a.AddProfile = "Pulse";
        a.Partial = Partial;
        a.From = From;
        a.To = To;
        return a;
    }
    TTonWeightArgs WeightArgs(int PeId)
    {
        TTonWeightArgs a;
        a.PeId = PeId;
        a.PaId = 610;
        a.Profile = "SYS/DIA";
        a.ProfileAdd = "Weight";
        return a;
    }
};

} // namespace

TEST_F(TonPrintout, ProfileSheetOfAPeriodAndAPartialRange)
{
    // The object has to live as long as the test, since the English formats apply during its
    // lifetime.
    const TestEnv::TFormatLanguage english(QStringLiteral("en-US")); // the dates and numbers below
    AddFixture();
    Select(50);
    TTonProfilePrintout period(ProfileArgs(50));
    EXPECT_EQ(period.CurPage()->Name(), "RptTonProfile");
    EXPECT_EQ(period.Limits().Day.Map, 110);
    Draw(period);
    ExpectIds(period, OwnProfile(50));
    EXPECT_EQ(Text(period, 221), "3/1/2025 - 4/1/2025 (00:00-24:00)");
    // The afternoon part runs past midnight up to the start of the morning, so the two parts
    // together cover the 24 hours.
    EXPECT_EQ(Text(period, 251), "3/1/2025 - 4/1/2025 (06:00-12:30)");
    EXPECT_EQ(Text(period, 281), "3/1/2025 - 4/1/2025 (12:30-06:00)");
    EXPECT_EQ(Text(period, 218), "SYS/DIA");
    EXPECT_EQ(Text(period, 327), "Pulse");
    EXPECT_EQ(Text(period, 102), "Winter, Paul");

    // 1 to 31 March: the readings up to 1 April 00:00 included, of every period but the
    // 24-hour one.
    TTonProfilePrintout partial(ProfileArgs(50, true, EncodeDate(2025, 3, 1), EncodeDate(2025, 3, 31)));
    Draw(partial);
    // Period id 0 makes the test's own query span the periods, to match the partial sheet.
    const QMap<int, QString> own = OwnProfile(0, "2025-03-01 00:00:00", "2025-04-01 00:00:00");
    ExpectIds(partial, own);
    // The range holds two readings more than period 50 alone, which shows that other periods are
    // taken in.
    EXPECT_EQ(partial.Statistics().Parts[bpTotal].Count, Readings(50, -1).size() + 2);
    EXPECT_LT(*partial.Statistics().Parts[bpTotal].Values[bqSys].Max, 190) << "never the 24-hour reading";
    EXPECT_EQ(Text(partial, 221), "3/1/2025 - 3/31/2025 (00:00-24:00)");
    EXPECT_EQ(Text(partial, 281), "3/1/2025 - 3/31/2025 (12:30-06:00)");
}

TEST_F(TonPrintout, ProfileSheetEdgeCasesAndOneReadingPerPainting)
{
    const TestEnv::TFormatLanguage english(QStringLiteral("en-US")); // the dates and numbers below
    // Afternoon readings only.
    AddPeriod(60, "C", {{"2025-03-02 18:00:00", 135, 85, 70, 1}, {"2025-03-03 18:00:00", 136, 86, 71, 1}});
    // Equal morning and afternoon averages.
    AddPeriod(61, "C", {{"2025-03-02 08:00:00", 130, 80, 70, 0}, {"2025-03-02 18:00:00", 130, 80, 70, 1}});
    Select(60);
    TTonProfileArgs args = ProfileArgs(60);
    // Leaving out the additional chart selects the page without the lower area.
    args.AddS = asNone;
    TTonProfilePrintout p(args);
    EXPECT_EQ(p.CurPage()->Name(), "RptTonPrfNoPulse");
    Draw(p);
    ExpectIds(p, OwnProfile(60));
    // With no morning readings the first three differences are zero percent without a direction.
    for (int id : {311, 312, 313})
        EXPECT_EQ(Text(p, id), "0.0%") << id;
    // 314 and 315 are the differences that go blank; 252 and 262 are the minimum and maximum of
    // the morning's systolic values.
    for (int id : {314, 315, 252, 262})
        EXPECT_EQ(Text(p, id), "") << id;
    EXPECT_EQ(Text(p, 257), "0.0");
    // The average over the whole period, (135 + 136) / 2.
    EXPECT_EQ(Text(p, 227), "135.5");
    EXPECT_EQ(Text(p, 250), " Measurement(s): 0 - Arr: 0");

    TTonProfilePrintout equal(ProfileArgs(61));
    Draw(equal);
    // A difference of exactly zero still carries a direction, unlike the case without morning
    // readings above.
    for (int id = 311; id <= 315; ++id)
        EXPECT_EQ(Text(equal, id), "0.0%  Rise in the afternoon") << id;

    // The texts come from what the painting read; each painting reads the same statements.
    const qint64 before = FBStatementsRun();
    // The range includes ids the sheet does not fill; asking for those must not run a statement
    // either.
    for (int id = 218; id <= 330; ++id)
        Text(p, id);
    EXPECT_EQ(FBStatementsRun(), before);
    Draw(p);
    // The cost of one painting, taken as the yardstick for the next.
    const qint64 once = FBStatementsRun() - before;
    // The new morning reading is entered through a period of its own and then moved to period 60.
    // The counter is read again afterwards, so the statements of this preparation are not charged
    // to the painting.
    AddPeriod(62, "C", {{"2025-03-04 09:00:00", 150, 95, 80, 0}});
    Exec("update single_measures set pe_id = 60 where pe_id = 62");
    const qint64 before2 = FBStatementsRun();
    Draw(p);
    EXPECT_EQ(FBStatementsRun() - before2, once);
    EXPECT_EQ(Text(p, 220), " Measurement(s): 3 - Arr: 0");
    // The same printout object now shows the new row: a morning average of 150 against 135.5 is a
    // fall of about 9.7%, where it was zero before.
    EXPECT_NE(Text(p, 311), "0.0%");
}

TEST_F(TonPrintout, WeightSheet)
{
    const TestEnv::TFormatLanguage english(QStringLiteral("en-US")); // the dates and numbers below
    AddFixture();
    Select(50);
    TTonWeightPrintout w(WeightArgs(50));
    EXPECT_EQ(w.CurPage()->Name(), "RptTonWeightStat");
    // 172 is the patient's height in cm. No painting is needed first, unlike on the profile sheet.
    ExpectIds(w, OwnWeight(50, 172));
    EXPECT_EQ(Text(w, 221), "3/1/2025 - 4/1/2025 (00:00-24:00)");
    // Weights change from morning to afternoon at 12:00, while the readings of the same period
    // change at 12:30.
    EXPECT_EQ(Text(w, 251), "3/1/2025 - 4/1/2025 (06:00-12:00)");
    EXPECT_EQ(Text(w, 281), "3/1/2025 - 4/1/2025 (12:00-06:00)");
    EXPECT_EQ(Text(w, 328), "Weight");
    EXPECT_EQ(Text(w, 329), "SYS/DIA");
    // 224 is base + 4. The weight sheet fills only two values per group, 222 and 223, so this text
    // has to stay as it was.
    EXPECT_EQ(Text(w, 224, "layout"), "layout"); // not an id of the sheet

    // Without a height: BMI figures and both shares 0.0; without morning weights "0.0%".
    for (const char *height : {"null", "0"}) {
        SCOPED_TRACE(height);
        // A missing height and a height of 0 must give the same sheet.
        Exec(QString("update patients set pa_size = %1 where pa_id = 610").arg(height));
        TTonWeightArgs args = WeightArgs(50);
        args.AddS = asNone;
        TTonWeightPrintout none(args);
        EXPECT_EQ(none.CurPage()->Name(), "RptTonWghtStatNoPulse");
        const QMap<int, QString> own = OwnWeight(50, 0);
        ExpectIds(none, own);
        EXPECT_EQ(Text(none, 228), "0.0");
        EXPECT_EQ(Text(none, 242), "0.0%");
        // The weight's own average does not depend on the height and must remain.
        EXPECT_NE(Text(none, 227), "0.0");
    }
    // No readings and a single weight flagged for the afternoon, so both differences lack their
    // morning value.
    AddPeriod(63, "C", {}, {{"2025-03-02 18:00:00", 80.0, 1, 0}});
    TTonWeightPrintout afternoon(WeightArgs(63));
    EXPECT_EQ(Text(afternoon, 311), "0.0%");
    EXPECT_EQ(Text(afternoon, 312), "0.0%");
}

TEST_F(TonPrintout, BothSheetsAsPdfInEnglishAndGerman)
{
    AddFixture();
    Select(50);
    // A chart of the period's systolic readings and one of its weights.
    QChart sysDia, weight;
    for (auto [chart, rows] : {std::pair{&sysDia, 0}, {&weight, 1}}) {
        // The axis has to be in the chart before ChartTimeAxis can return it, and the series must
        // be added before it is attached.
        AddTimeAxis(chart);
        auto *s = new QLineSeries;
        if (rows == 0)
            for (const TReading &r : Readings(50, -1))
                s->append(TimeAxisX(QDateTimeToDateTime(QDateTime::fromString(r.When, "yyyy-MM-dd HH:mm:ss"))), r.Sys);
        else
            s->append({QPointF(TimeAxisX(EncodeDate(2025, 3, 1)), 78.4), QPointF(TimeAxisX(EncodeDate(2025, 3, 22)), 72.1)});
        chart->addSeries(s);
        s->attachAxis(ChartTimeAxis(chart));
        // Both charts get the same fixed month, whatever their first and last points are.
        SetTimeAxisRange(ChartTimeAxis(chart), TimeAxisX(EncodeDate(2025, 3, 1)), TimeAxisX(EncodeDate(2025, 4, 1)));
    }
    const TFormatSettings saved = FormatSettings();
    for (const auto &[tag, language] : {std::pair{"en", 2}, {"de", 1}}) {
        SCOPED_TRACE(tag);
        // Formats, language and strings are switched before the printouts are built, so both
        // sheets are written wholly in one language.
        SetFormatSettings(FormatSettingsForLanguage(tag));
        Dm->siLangDispatcher()->SetActiveLanguage(language);
        Dm->UpdateStrings();
        TTonProfileArgs p = ProfileArgs(50, true, EncodeDate(2025, 3, 1), EncodeDate(2025, 3, 31));
        p.CrtProfile = &sysDia;
        p.CrtPuls = &weight;
        TTonProfilePrintout profile(p);
        const QString profileFile = Artifacts() + QStringLiteral("TonProfileSheet_%1.pdf").arg(tag);
        // Removes the result of an earlier run, so that the size check can only see the file
        // written now.
        QFile::remove(profileFile);
        ASSERT_TRUE(WriteReportPdf(profile, profileFile, nullptr));
        EXPECT_GT(QFileInfo(profileFile).size(), 1000);
        TTonWeightArgs w = WeightArgs(50);
        w.CrtSysDia = &sysDia;
        w.CrtBMIWeight = &weight;
        TTonWeightPrintout weights(w);
        const QString weightFile = Artifacts() + QStringLiteral("TonWeightSheet_%1.pdf").arg(tag);
        QFile::remove(weightFile);
        ASSERT_TRUE(WriteReportPdf(weights, weightFile, nullptr));
        EXPECT_GT(QFileInfo(weightFile).size(), 1000);
        if (QString(tag) == "de") {
            EXPECT_EQ(Text(profile, 221), "01.03.2025 - 31.03.2025 (00:00-24:00)");
            // The decimal comma shows that the numbers follow the formats, apart from the
            // translated texts checked below.
            EXPECT_TRUE(Text(profile, 227).contains(',')) << Text(profile, 227).toStdString();
            EXPECT_TRUE(Text(weights, 227).contains(','));
            EXPECT_TRUE(Text(weights, 311).endsWith("am Nachmittag"));
            EXPECT_TRUE(Text(profile, 220).startsWith(" Messung(en): "));
        }
    }
    // The formats and the active language outlive the loop, so both are put back, with 2 for
    // English.
    SetFormatSettings(saved);
    Dm->siLangDispatcher()->SetActiveLanguage(2);
    Dm->UpdateStrings();
}
