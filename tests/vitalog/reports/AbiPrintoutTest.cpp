// The ABI application's reports on measures seeded by the test, with small charts and a figure.
#include "ReportFixture.h"

#include "qvu/layout/QvuPrintPdf.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/reports/BibAbiPrintouts.h"

#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QProcess>

namespace {

// A measure of the patient: arm and ankle pressures, arrhythmia counts, velocities.
struct TMeasure
{
    int SysRightTop = 120, DiaRightTop = 80, SysLeftTop = 130, DiaLeftTop = 85;
    int SysRightBottom = 117, SysLeftBottom = 104;
    int ArrhythmRight = 0, ArrhythmLeft = 2;
    double BaPwvR = 11.24, BaPwvL = 0, CfPwv = 8.5;
};

class AbiReportTest : public ReportTest
{
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        AddPatient(700, "ABI-7", "Berg", "Jonas");
        AbiLimit = 0.9;
    }

    void AddMeasure(int MeId, const TMeasure &M)
    {
        Exec(QStringLiteral("insert into measures (me_id, pa_id, date_pre, remarks, sys_right_top, dia_right_top, "
                            "puls_right_top, arrhythm_right_top, sys_left_top, dia_left_top, puls_left_top, "
                            "arrhythm_left_top, sys_right_bottom, sys_left_bottom, bapwv_r, bapwv_l, cfpwv, "
                            "current_pa_size, err_right_top) values (%1, 700, '2024-03-05 09:30', 'nüchtern', %2, %3, 66, "
                            "%4, %5, %6, 67, %7, %8, %9, %10, %11, %12, 176, 'Manschette lose')")
                 .arg(MeId).arg(M.SysRightTop).arg(M.DiaRightTop).arg(M.ArrhythmRight).arg(M.SysLeftTop)
                 .arg(M.DiaLeftTop).arg(M.ArrhythmLeft).arg(M.SysRightBottom).arg(M.SysLeftBottom).arg(M.BaPwvR)
                 .arg(M.BaPwvL).arg(M.CfPwv));
    }

    static QString Text(TReportPrintout &P, int Id, const QString &Layout = QString())
    {
        QString t = Layout;
        P.ReplaceText(1, Id, t);
        return t;
    }
};

// The text of a PDF as pdftotext lays it out.
QString PdfText(const QString &Pdf)
{
    QProcess text;
    text.start("pdftotext", {"-layout", Pdf, "-"});
    EXPECT_TRUE(text.waitForFinished());
    EXPECT_EQ(text.exitCode(), 0);
    return QString::fromUtf8(text.readAllStandardOutput());
}

QChart *SmallChart(QChartView &View, int Seed)
{
    auto *s = new QLineSeries;
    for (int i = 0; i < 20; ++i)
        s->append(i, 100 + ((i * 37 + Seed * 11) % 40));
    View.chart()->addSeries(s);
    View.chart()->createDefaultAxes();
    View.resize(400, 300);
    return View.chart();
}

} // namespace

TEST_F(AbiReportTest, MeasureSheet)
{
    AddMeasure(1, TMeasure{});
    TABIMeasPrintout p(TABIMeasArgs{700, 1});
    EXPECT_EQ(p.Pages(), 1);
    EXPECT_EQ(p.JobName(), "ABI-Messung");
    EXPECT_DOUBLE_EQ(p.AbiR(), 117.0 / 130);
    EXPECT_EQ(Text(p, 183), "0,90");
    EXPECT_EQ(Text(p, 185), "0,80");
    EXPECT_EQ(Text(p, 101), "05.03.2024 - 09:30");
    EXPECT_EQ(Text(p, 111), "40");
    EXPECT_EQ(Text(p, 195), "10");
    EXPECT_EQ(Text(p, 184), "11,2");
    EXPECT_EQ(Text(p, 187), "");
    EXPECT_EQ(Text(p, 189), "8,5"); // one ABI of 0.9: the cfPWV prints
    EXPECT_EQ(Text(p, 362, "baPWV rechts:"), "baPWV rechts:");
    EXPECT_EQ(Text(p, 363, "baPWV links:"), ""); // no left baPWV: its labels go
    EXPECT_EQ(Text(p, 106), "176,0 cm");
    EXPECT_EQ(Text(p, 361), "25,8"); // BMI of 80 kg at 176 cm
    EXPECT_EQ(Text(p, 373), "Manschette lose");
    EXPECT_EQ(Text(p, 205), "Keine periphere arterielle Verschlusskrankheit (pAVK)");
    // The classification limits: the defaults on a new database, as the screen shows them.
    EXPECT_EQ(QStringList({Text(p, 198), Text(p, 199), Text(p, 200), Text(p, 201)}),
              QStringList({"> 0,90", "> 0,75", "> 0,50", "< 0,50"}));
    Exec("insert into settings (name, content) values ('LIMIT_2', '0.73')"); // stored under English
    EXPECT_EQ(Text(p, 199), "> 0,73");
    Exec("delete from settings where name = 'LIMIT_2'");
    // "No" in black, "Yes" (arrhythmia and a measurement date) in red; ABI 0.9 is not above the limit.
    EXPECT_EQ(Text(p, 113), "Nein");
    EXPECT_EQ(Text(p, 122), "Ja");
    const TGrPage *page = p.CurPage();
    EXPECT_EQ(page->NodeById("#113")->TextColor(), clrBlack);
    EXPECT_EQ(page->NodeById("#122")->TextColor(), clrRed);
    EXPECT_EQ(page->NodeById("#183")->TextColor(), clrRed);
    EXPECT_EQ(page->NodeById("#195")->TextColor(), clrBlack);

    // The whole page, with a figure and four small charts made here.
    QImage man(247, 563, QImage::Format_RGB32);
    man.fill(QColor(230, 200, 170));
    QChartView v1, v2, v3, v4;
    TABIMeasPrintout full(TABIMeasArgs{700, 1, &man, SmallChart(v1, 1), SmallChart(v2, 2), SmallChart(v3, 3), SmallChart(v4, 4)});
    const QString pdf = Shots() + "/report_abi_measurement.pdf";
    PrintToPdf(full, pdf, TPdfInfo{});
    const QString printed = PdfText(pdf);
    EXPECT_TRUE(printed.contains("Berg, Jonas"));
    EXPECT_TRUE(printed.contains("0,90"));
    EXPECT_TRUE(printed.contains("ABI-Messung"));
    EXPECT_TRUE(printed.contains("> 0,75"));
    // The charts' axis labels are whole at the areas' size (fewer of them where needed).
    EXPECT_TRUE(printed.contains("19.0")) << printed.toStdString();
    EXPECT_FALSE(printed.contains("...") || printed.contains(QChar(0x2026))) << printed.toStdString();
}

TEST_F(AbiReportTest, MeasureWithoutArmPressures)
{
    TMeasure m;
    m.SysRightTop = m.SysLeftTop = 0;
    m.CfPwv = 0;
    m.BaPwvR = 0;
    AddMeasure(2, m);
    Exec("update patients set weight = 0 where pa_id = 700");
    TABIMeasPrintout p(TABIMeasArgs{700, 2});
    EXPECT_EQ(Text(p, 183), "-");
    EXPECT_EQ(Text(p, 185), "-");
    EXPECT_EQ(Text(p, 189), "");
    for (int id = 366; id <= 372; ++id)
        EXPECT_EQ(Text(p, id, "Beschriftung"), "") << id;
    EXPECT_EQ(Text(p, 362, "baPWV rechts:"), "");
    EXPECT_EQ(Text(p, 107), ""); // weight 0: no weight
    EXPECT_EQ(Text(p, 361), ""); // and no BMI
    // A measure that does not exist prints empty values.
    TABIMeasPrintout none(TABIMeasArgs{700, 99});
    EXPECT_EQ(Text(none, 109), "");
    EXPECT_EQ(Text(none, 101), "");
}

TEST_F(AbiReportTest, PatientSheetAndCharts)
{
    Exec("update patients set date_of_birth = '1899-12-31' where pa_id = 700");
    TPatSheetPrintout sheet(700);
    EXPECT_EQ(sheet.JobName(), "Patient Data Sheet");
    EXPECT_EQ(Text(sheet, 104), ""); // not after 31 December 1899
    EXPECT_EQ(Text(sheet, 109), "26,1");
    EXPECT_EQ(Text(sheet, 217), "Allergie: Penicillin");
    PrintToPdf(sheet, Shots() + "/report_patient_sheet.pdf", TPdfInfo{});

    QChartView v1, v2, v3, v4;
    TAbiChartPrintout charts(TAbiChartArgs{700, SmallChart(v1, 1), SmallChart(v2, 2), SmallChart(v3, 3), SmallChart(v4, 4), true});
    EXPECT_EQ(charts.JobName(), "ABI/PWV Profiles");
    EXPECT_EQ(Text(charts, 215), "WARNUNG: Die PWV-Werte beruhen auf unterschiedlichen Angaben zur Körpergröße");
    TAbiChartPrintout quiet(TAbiChartArgs{700});
    EXPECT_EQ(Text(quiet, 215, "Layout"), "Layout");
    PrintToPdf(charts, Shots() + "/report_abi_charts.pdf", TPdfInfo{});
    const QString printed = PdfText(Shots() + "/report_abi_charts.pdf");
    EXPECT_FALSE(printed.contains("...") || printed.contains(QChar(0x2026))) << printed.toStdString();
}
