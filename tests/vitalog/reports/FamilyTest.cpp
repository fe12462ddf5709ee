// What all reports share: the doctor, page and patient placeholders, unknown ids keeping the
// layout's text, charts drawn into areas, layout errors, and the output to printer and PDF.
#include "ReportFixture.h"
#include "support/ChartChecks.h"

#include "qvu/layout/QvuPrint.h"
#include "qvu/ui/QvuGraphics.h"
#include "qvu/ui/QvuShellOpen.h"
#include "vitalog/reports/BibAbiPrintouts.h"
#include "vitalog/reports/BibListPrintouts.h"
#include "vitalog/reports/UntReportOutput.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDialog>
#include <QGraphicsRectItem>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QRegularExpression>
#include <QValueAxis>

#include <cmath>

namespace {

QImage Paper(int W, int H)
{
    QImage image(W, H, QImage::Format_RGB32);
    image.setDotsPerMeterX(10000);
    image.setDotsPerMeterY(10000);
    image.fill(Qt::white);
    return image;
}

bool HasInk(const QImage &Image, const QRect &Where)
{
    for (int y = Where.top(); y <= Where.bottom(); ++y)
        for (int x = Where.left(); x <= Where.right(); ++x)
            if ((Image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                return true;
    return false;
}

} // namespace

TEST_F(ReportTest, SharedPlaceholders)
{
    AddPatient(500, "P-500", "Müller", "Anna", "date_of_birth = null, weight = 0, sex = 'F'");
    TPatSheetPrintout sheet(500);
    const auto text = [&sheet](int Id, QString Layout = QString()) {
        sheet.ReplaceText(1, Id, Layout);
        return Layout;
    };
    EXPECT_EQ(text(209), ""); // no row DOCNAME: nothing
    Exec("insert into settings (name, content) values ('DOCNAME', 'Dr. med. Berg')");
    Exec("insert into settings (name, content) values ('DOCPHONE', '0761 123')");
    QImage image = Paper(10, 10);
    QPainter p(&image);
    sheet.DrawPage(1, p); // a new page reads the settings again
    EXPECT_EQ(text(209), "Dr. med. Berg");
    EXPECT_EQ(text(212), "Tel.: 0761 123");
    Exec("update settings set content = 'Dr. Ost' where name = 'DOCNAME'");
    EXPECT_EQ(text(209), "Dr. med. Berg"); // read once per drawn page
    sheet.DrawPage(1, p);
    EXPECT_EQ(text(209), "Dr. Ost");
    EXPECT_EQ(text(102), "Müller, Anna");
    EXPECT_EQ(text(103), "P-500");
    EXPECT_EQ(text(104), "");
    EXPECT_EQ(text(105), "A123456789");
    EXPECT_EQ(text(106), "175,0 cm");
    EXPECT_EQ(text(107), "");
    EXPECT_EQ(text(108), "weiblich");
    EXPECT_EQ(text(216), "1/1");
    EXPECT_EQ(text(999, "aus dem Layout"), "aus dem Layout"); // unhandled: the layout's text
    EXPECT_EQ(text(344, "aus dem Layout"), "aus dem Layout"); // the other set is not this class's

    // In a job of several printouts the page number counts through the job.
    AddPatient(501, "P-501", "Ost", "");
    TMultiPrintout job;
    job.AddPrintout(new TPatSheetPrintout(501));
    auto *second = new TPatSheetPrintout(500);
    job.AddPrintout(second);
    QString page;
    second->ReplaceText(1, 216, page);
    EXPECT_EQ(page, "2/2");
}

TEST_F(ReportTest, LayoutErrorsNameWhatIsMissing)
{
    const QString file = FProgramFolder + "vitalognx.qsf";
    TGrFile layout;
    layout.LoadFromFile(file);
    layout.PageByName("RptCalcList")->Delete(layout.PageByName("RptCalcList")->NodeById("TABELLE"));
    layout.Delete(layout.PageByName("RptMeas"));
    layout.SaveToFile(file);
    try {
        TABIMeasPrintout p(TABIMeasArgs{});
        FAIL();
    } catch (const EReportLayoutError &e) {
        EXPECT_TRUE(e.Message().contains("\"RptMeas\"")) << e.what();
    }
    try {
        TCalcListPrintout p(TCalcListArgs{true, 45000, 45100});
        FAIL();
    } catch (const EReportLayoutError &e) {
        EXPECT_TRUE(e.Message().contains("\"TABELLE\"")) << e.what();
    }
    QFile::remove(file);
    EXPECT_THROW(TPatSheetPrintout p(1), ELoadFileError);
}

TEST_F(ReportTest, ChartsAreLaidOutInScreenPixelsAndRestored)
{
    QChartView view;
    QChart *chart = view.chart();
    auto *series = new QLineSeries;
    series->append({{0, 1}, {1, 3}, {2, 2}});
    chart->addSeries(series);
    chart->createDefaultAxes();
    QFont font("DejaVu Sans", 9);
    for (QAbstractAxis *axis : chart->axes())
        axis->setLabelsFont(font);
    chart->setBackgroundBrush(QColor(200, 220, 240));
    view.resize(640, 400);
    view.show();
    QApplication::processEvents();
    const QSizeF before = chart->size();

    QImage image = Paper(800, 400);
    QSizeF laidOut;
    {
        QPainter p(&image);
        laidOut = DrawChartToArea(p, 100, 50, 620, 310, chart); // 52 × 26 mm
    }
    EXPECT_EQ(laidOut, QSizeF(200, 100));
    EXPECT_TRUE(HasInk(image, QRect(100, 50, 520, 260)));
    EXPECT_FALSE(HasInk(image, QRect(0, 0, 99, 400))); // stretched onto the area only
    EXPECT_EQ(image.pixelColor(110, 60), QColor(Qt::white)); // drawn on white
    EXPECT_EQ(chart->size(), before);
    EXPECT_TRUE(chart->legend()->isVisible());
    EXPECT_EQ(chart->backgroundBrush().color(), QColor(200, 220, 240));
    for (QAbstractAxis *axis : chart->axes())
        EXPECT_EQ(axis->labelsFont().family(), "DejaVu Sans");
    QPainter none(&image);
    EXPECT_TRUE(DrawChartToArea(none, 0, 0, 10, 10, nullptr).isEmpty());
}


// A profile page's two charts printed into their areas of the page: the time axis over 13 days
// names each label's date and cuts none at the printed width, the lower chart (BMI) has the plot
// edges of the upper one there too, and on the screen both are as before.
TEST_F(ReportTest, ChartsOfAPagePrintWithWholeDatesAndSharedEdges)
{
    ChartChecks::TChartPair pair;
    QWidget &window = pair.Window;
    const QList<QChart *> &charts = pair.Charts;
    QList<ChartChecks::TDrawnLayout *> drawn;
    const qreal from = TimeAxisX(EncodeDateTime(2026, 11, 28, 8, 0, 0)), to = TimeAxisX(EncodeDateTime(2026, 12, 11, 8, 0, 0));
    for (QChart *chart : charts) {
        SetTimeAxisRange(ChartTimeAxis(chart), from, to);
        drawn << new ChartChecks::TDrawnLayout(chart);
    }
    SharePlotEdges(charts);
    window.resize(1600, 800);
    window.show();
    QApplication::processEvents();
    const QRectF screen = charts[0]->plotArea();

    QImage image = Paper(2100, 1600);
    {
        QPainter p(&image);
        DrawChartToArea(p, 100, 770, 2000, 1230, charts[0]); // the areas of the profile pages
        DrawChartToArea(p, 100, 1240, 2000, 1560, charts[1]);
    }
    for (ChartChecks::TDrawnLayout *d : drawn) {
        EXPECT_TRUE(d->Whole);
        ASSERT_GE(d->Labels.size(), 4);
        for (const QString &l : d->Labels)
            EXPECT_TRUE(QRegularExpression("^\\d\\d?/\\d\\d?/2026$|^\\d\\d\\.\\d\\d\\.2026$").match(l).hasMatch())
                << l.toStdString();
        EXPECT_LT(d->PlotArea.width(), screen.width() / 2); // laid out at the page's width
    }
    EXPECT_NEAR(drawn[0]->PlotArea.left(), drawn[1]->PlotArea.left(), 1);
    EXPECT_NEAR(drawn[0]->PlotArea.right(), drawn[1]->PlotArea.right(), 1);
    QApplication::processEvents();
    EXPECT_EQ(charts[0]->plotArea(), screen);
    EXPECT_NEAR(charts[1]->plotArea().left(), screen.left(), 1);
}

// A round value axis printed (the Sys/Dia chart of a 24-hour page, 40 to 260 in steps of 20 on
// the screen) keeps the range of the screen and takes a round step as fine as the printed height
// allows, with no label cut: finer on the taller chart of the page without a pulse chart; on the
// screen it is as before.
TEST_F(ReportTest, PrintedValueAxisKeepsTheScreensRange)
{
    ChartChecks::TRoundAxisChart round;
    QChartView &view = round.View;
    QChart *chart = round.Chart;
    QValueAxis *y = round.Y;
    SetTimeAxisRange(AddTimeAxis(chart), TimeAxisX(EncodeDateTime(2026, 12, 14, 9, 0, 0)),
                     TimeAxisX(EncodeDateTime(2026, 12, 15, 9, 0, 0)));
    auto *drawn = new ChartChecks::TDrawnLayout(chart);
    view.resize(1600, 560);
    view.show();
    QApplication::processEvents();
    SetRoundAxisRange(y, 40, 1.05 * 247);
    QApplication::processEvents();
    ASSERT_EQ(y->min(), 40);
    ASSERT_EQ(y->max(), 260);
    ASSERT_EQ(y->tickInterval(), 20);

    QImage image = Paper(2100, 1600);
    qreal steps[2] = {};
    for (const int bottom : {1230, 1560}) { // with and without the pulse chart below
        SCOPED_TRACE(bottom);
        {
            QPainter p(&image);
            DrawChartToArea(p, 100, 770, 2000, bottom, chart);
        }
        EXPECT_EQ(drawn->YMin, 40);
        EXPECT_EQ(drawn->YMax, 260);
        EXPECT_TRUE(ChartChecks::IsRound(drawn->YStep)) << drawn->YStep;
        EXPECT_FALSE(drawn->YCut);
        // The next finer round step would give more labels than the chart has room for: it gives
        // each label the same share of the height, which must hold the label and its padding.
        const double mantissa = drawn->YStep / std::pow(10.0, std::floor(std::log10(drawn->YStep) + 1e-9));
        const double finer = drawn->YStep * (std::abs(mantissa - 5) < 1e-9 ? 0.4 : 0.5); // 100 -> 50 -> 20
        const double finerLabels = std::floor(260 / finer) - std::ceil(40 / finer) + 1;
        EXPECT_GT(finerLabels * (QFontMetricsF(drawn->YFont).height() + 8), drawn->PlotArea.height()) << drawn->YStep;
        steps[bottom == 1560] = drawn->YStep;
        QApplication::processEvents();
        EXPECT_EQ(y->min(), 40);
        EXPECT_EQ(y->max(), 260);
        EXPECT_EQ(y->tickInterval(), 20);
    }
    EXPECT_LT(steps[1], steps[0]);
}

TEST_F(ReportTest, OutputFollowsTheSettings)
{
    AddPatient(500, "P-500", "Müller", "Anna");
    const QString pdfDir = TestEnv::NewTempDir();
    Exec("insert into settings (name, content) values ('DEST_PRINTER', 'no')");
    Exec("insert into settings (name, content) values ('DEST_PDF', 'Yes')");
    Exec(QStringLiteral("insert into settings (name, content) values ('PDFPATH', '%1')").arg(pdfDir + "/fehlt"));
    TOutputPlan plan = ReadOutputPlan();
    EXPECT_FALSE(plan.Print);
    EXPECT_TRUE(plan.Pdf);
    EXPECT_TRUE(plan.PdfFolder.isEmpty());
    EXPECT_FALSE(CheckPdfFolder(plan, nullptr)); // a missing folder stops the output
    ASSERT_EQ(VitalogTest::Boxes().size(), 1);
    EXPECT_EQ(VitalogTest::Boxes()[0].Text, "PDF-Export");
    EXPECT_EQ(VitalogTest::Boxes()[0].Text2,
              "Der Pfad für PDF-Dateien <" + pdfDir + "/fehlt> existiert nicht. Bitte im Fenster <Einstellungen> korrigieren.");

    Exec(QStringLiteral("update settings set content = '%1' where name = 'PDFPATH'").arg(pdfDir));
    plan = ReadOutputPlan();
    EXPECT_EQ(plan.PdfFolder, pdfDir);
    EXPECT_TRUE(CheckPdfFolder(plan, nullptr));

    // A hostile patient number names nothing outside the folder.
    const QString name = ReportPdfFileName(pdfDir + "/", "abi", "../../etc/x\\y\x01..z", 45292.5, "m");
    EXPECT_EQ(name, pdfDir + "/abi_.._.._etc_x_y_..z_20240101_120000_m.pdf");
    TPatSheetPrintout sheet(500);
    QStringList opened;
    const TShellOpener saved = SetShellOpener([&opened](const QString &Target) {
        opened << Target;
        return true;
    });
    AnswerModal([](QWidget *W) {
        ASSERT_TRUE(W);
        W->findChild<QCheckBox *>("ChkDsa")->setChecked(true); // "Show"
        static_cast<QDialog *>(W)->accept();
    });
    OutputReport(sheet, plan, name, nullptr);
    SetShellOpener(saved);
    EXPECT_TRUE(QFile::exists(name));
    EXPECT_EQ(opened, QStringList{name});
    EXPECT_EQ(QDir(pdfDir).entryList(QDir::Files), QStringList{"abi_.._.._etc_x_y_..z_20240101_120000_m.pdf"});
    QFile::copy(name, Shots() + "/report_patient_sheet.pdf");
}

// "Show" ticked after the PDF is written: the desktop's opener gets the file; when it ends with
// "no application" (xdg-open's 3) a box names the file instead of nothing happening.
TEST_F(ReportTest, ShowingTheWrittenPdfSaysWhenNoApplicationOpensIt)
{
    const QString pdf = TestEnv::NewTempDir() + "/Bericht.pdf";
    ASSERT_TRUE(TestEnv::PutFile(pdf, "%PDF-1.4\n"));
    for (const int exitCode : {0, 3}) {
        SCOPED_TRACE(exitCode);
        VitalogTest::Boxes().clear();
        TestEnv::TStubOpener opener(exitCode);
        AnswerModal([](QWidget *W) {
            ASSERT_TRUE(W);
            W->findChild<QCheckBox *>("ChkDsa")->setChecked(true); // "Anzeigen"
            static_cast<QDialog *>(W)->accept();
        });
        AnnounceReportPdf(pdf);
        EXPECT_EQ(opener.Targets(), QStringList{pdf});
        if (exitCode == 0) {
            EXPECT_TRUE(VitalogTest::Boxes().isEmpty());
        } else {
            ASSERT_EQ(VitalogTest::Boxes().size(), 1);
            EXPECT_EQ(VitalogTest::Boxes()[0].Text, "Kein Programm konnte die Datei \"" + pdf +
                                                        "\" öffnen. Sie bleibt dort gespeichert; öffnen Sie sie mit "
                                                        "einem passenden Programm.");
            EXPECT_EQ(VitalogTest::Boxes()[0].Flags, unsigned(MB_ICONWARNING));
        }
    }
}

// Every file the program names after a patient number (report and ABI PDFs, the complete
// printout, XML exchange files) cleans it the same way.
TEST(FileNames, PatientNumberPart)
{
    const struct
    {
        const char *PaNo, *Cleaned;
    } cases[] = {
        {"123", "123"},
        {"Müller 7", "Müller 7"},
        {"../../etc/x", ".._.._etc_x"},
        {"a\\b\x01" "c\x7f", "a_b_c_"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CleanFileNamePart(QString::fromUtf8(c.PaNo)), QString::fromUtf8(c.Cleaned)) << c.PaNo;
    EXPECT_EQ(ReportPdfFileName("/pdf/", "tm", "../x", 45292.5, "m"), "/pdf/tm_.._x_20240101_120000_m.pdf");
}
