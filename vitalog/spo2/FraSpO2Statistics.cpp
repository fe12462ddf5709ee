/*
 * Turns the figures of a period into one HTML page and shows it in a browser widget. The
 * constructor builds the widgets and then a template with a mark such as [#O2_MIN_ABS#] for each
 * figure. SetStatistics reads the figures, replaces the marks in a copy and shows the result;
 * without a period it goes through ShowEmptyPage, as ShowNotRead does with another text. Both ways
 * leave the page in FPage.
 */
#include "vitalog/spo2/FraSpO2Statistics.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntWindowMessages.h"
#include "vitalog/devices/BibStatistics.h"
#include "vitalog/spo2/UntSpO2Resources.h"
#include "vitalog/views/UntStatPage.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

const QString TFraSpO2Statistics::PageFileName = QStringLiteral("vl4_stat.html");

// Registers the compiled-in resources, once however often it is called. Qt needs this explicit
// call when resources sit in a static library, and it has to come before a path such as
// :/vitalog/spo2/lang/ is opened, so the constructors start with it.
void InitVitalogSpO2Resources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(vitalog_spo2);
        return true;
    }();
    Q_UNUSED(done);
}

TFraSpO2Statistics::TFraSpO2Statistics(QWidget *AOwner) : QFrame(AOwner)
{
    InitVitalogSpO2Resources();
    WebBrowser = NewNamed<TStatBrowser>(this, "WebBrowser");
    WebBrowser->setOpenLinks(false);
    PnlBottom = NewNamed<QWidget>(this, "PnlBottom");
    PnlBottom->setFixedHeight(51);
    BtnPrint = NewNamed<QPushButton>(PnlBottom, "BtnPrint");
    auto *bottom = new QHBoxLayout(PnlBottom);
    bottom->setContentsMargins(8, 4, 8, 4);
    bottom->addStretch();
    bottom->addWidget(BtnPrint);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(WebBrowser, 1);
    l->addWidget(PnlBottom);

    siLang = new TSiLang(QStringLiteral(":/vitalog/spo2/lang/FraSpO2Statistics.lang"), ProgramLangDispatcher(), this);
    connect(BtnPrint, &QPushButton::clicked, this, &TFraSpO2Statistics::BtnPrintClick);
    BuildTemplate();
}

void TFraSpO2Statistics::BuildTemplate()
{
    QString t = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n"
                               "<html>\n")
                + StatPageHead()
                + QStringLiteral(
                    "<style type=\"text/css\">\n"
                    "body { color: black; background-color: white; font-size: 77%; font-family: Tahoma; margin: 0; "
                    "padding: 1em; }\n"
                    "h1 { font-size: 1.5em; margin: 0 0 0.7em; padding: 0.3em; text-align: center; "
                    "background-color: #FDFCEA; border: 1px solid silver; }\n"
                    "div.InhaltC { width: 60%; margin: 0 auto 1em auto; padding: 0 1em 1em; border: 1px solid silver; }\n"
                    "table { width: 100%; table-layout: fixed; border-collapse: collapse; }\n"
                    "tr.stripe { background-color: ButtonFace; }\n"
                    "td.fix { font-weight: bold; width: 150px; }\n"
                    "td.data { color: blue; font-size: 120%; text-align: right; }\n"
                    "p#Fusszeile { clear: both; margin: 0; padding: 0.1em; text-align: center; "
                    "background-color: #FDFCEA; border: 1px solid silver; }\n"
                    "</style>\n"
                    "</head>\n"
                    "<body>\n");
    // Only this literal goes through arg(), so the percent signs in the style rules above are left
    // alone.
    t += QStringLiteral("<h1>%1</h1>\n<div class=\"InhaltC\">\n<p>%2: [#O2_TIME_RANGE#]</p>\n<table>\n")
             .arg(strCSpO2Header, strCSpO2Period);
    const std::pair<QString, const char *> rows[] = {
        {strCSpO2DurationTotal, "O2_TOTAL_DUR"}, {strCSpO2Avg, "O2_AVG_TOTAL"},       {strCSpO2Min, "O2_MIN_ABS"},
        {strCSpO2EvCount, "O2_EV_COUNT"},        {strCSpO2MiddleEvDur, "O2_AVG_EV_DUR"}, {strCSpO2Dur88, "O2_COUNT_88"},
        {strCSpO2ArtRate, "O2_ART_RATE"}};
    int n = 0;
    // n is raised before the test, so rows 2, 4 and 6 get the stripe. The three-argument arg()
    // replaces in one pass: a label that itself holds something like %3 is not expanded again.
    for (const auto &[label, key] : rows)
        t += QStringLiteral("%1<td class=\"fix\">%2</td><td class=\"data\">[#%3#]</td></tr>\n")
                 .arg(++n % 2 == 0 ? QStringLiteral("<tr class=\"stripe\">") : QStringLiteral("<tr>"), label,
                      QLatin1String(key));
    t += QStringLiteral("</table>\n</div>\n<p id=\"Fusszeile\">Orvana Vitalog NX</p>\n</body>\n</html>\n");
    FTemplate = t;
}

// Does not use FTemplate, but replaces FPage, so PageText returns this page until another one is
// made.
void TFraSpO2Statistics::ShowEmptyPage(const QString &Text)
{
    FPage = StatNoDataPage(siLang->GetTextOrDefault(QStringLiteral("IDS_2")), Text);
    ShowStatPage(WebBrowser, PageFileName, FPage);
}

void TFraSpO2Statistics::ShowNotRead()
{
    ShowEmptyPage(StatNotReadText());
}

void TFraSpO2Statistics::SetStatistics(int PeID)
{
    TO2PeriodFigures f;
    // With PeID 0 nothing is read and f keeps its defaults, which lead to the empty page. The busy
    // object lives just for the read. An error thrown here leaves FPage as it was.
    if (PeID != 0) {
        const TBusy busy;
        f = ReadO2PeriodFigures(RequireDMMain().Transaction(), PeID);
    }
    if (!f.Found) {
        ShowEmptyPage(siLang->GetTextOrDefault(QStringLiteral("IDS_4")));
        return;
    }
    const TFormatSettings &fs = FormatSettings();
    const auto stamp = [&fs](TDateTime Value) {
        return FormatDateTime(fs.ShortDateFormat, Value) + QLatin1Char(' ') + FormatDateTime(fs.ShortTimeFormat, Value);
    };
    // Filled in a copy, because the marks in FTemplate are needed again for the next period.
    QString page = FTemplate;
    const auto put = [&page](const char *Key, const QString &Value) { ReplaceStatKey(page, QLatin1String(Key), Value); };
    put("O2_TIME_RANGE", stamp(f.First) + QStringLiteral(" - ") + stamp(f.Last));
    // The difference of two TDateTime values is in days, the unit passed to O2DurationText. The
    // values in seconds are therefore divided by 86400 below: a mean event of 43.2 s is passed as
    // 0.0005.
    put("O2_TOTAL_DUR", O2DurationText(f.Last - f.First));
    put("O2_AVG_TOTAL", O2PercentText(f.AvgO2.value_or(0)));
    put("O2_MIN_ABS", QString::number(f.MinAbs.value_or(0)) + QLatin1Char('%'));
    put("O2_EV_COUNT", QString::number(f.EventCount));
    put("O2_AVG_EV_DUR", O2DurationText(f.AvgEventDuration / 86400.0));
    put("O2_COUNT_88", O2DurationText(f.Count88.value_or(0) / 86400.0));
    put("O2_ART_RATE", O2PercentText(f.ArtRate.value_or(0)));
    FPage = page;
    ShowStatPage(WebBrowser, PageFileName, FPage);
}

void TFraSpO2Statistics::BtnPrintClick()
{
    // The frame passes its own address as the last parameter. The message is posted, so the click
    // returns without waiting for the printing.
    PostWindowMessage(FraSpO2EditHandle, WM_SPO2_PRINT_PROFILE, 0, qintptr(this));
}
