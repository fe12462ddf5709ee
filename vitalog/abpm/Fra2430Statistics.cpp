/*
 * Shows the statistics of one period as an HTML page in a text browser, above a bar with the day
 * and night start times and two buttons. BuildTemplate runs once in the constructor and leaves a
 * page full of [#KEY#] placeholders in FTemplate; SetStatistics fills a copy of it from the
 * database and keeps the result in FPage. The keys are put together from the same QuantityKeys and
 * PartKeys on both sides, so template and filling have to change together. The buttons post
 * messages to the window behind Fra2430EditHandle and do no work here.
 */
#include "vitalog/abpm/Fra2430Statistics.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/abpm/Fra2430Profiles.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/core/UntWindowMessages.h"
#include "vitalog/devices/BibStatistics.h"
#include "vitalog/views/UntStatPage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

// Both the filled page and the empty one are shown under this name.
const QString TFra2430Statistics::PageFileName = QStringLiteral("vl4_stat.html");

namespace {

// The keys of the quantities and parts in the placeholders.
const char *const QuantityKeys[BpQuantityCount] = {"SYS", "DIA", "PULS", "MAP", "PP"};
// Indexed by the part number, as are TBpStatistics::Parts and the headings in BuildTemplate, so
// the order total, day, night must be the same in all of them.
const char *const PartKeys[BpPartCount] = {"ALL", "DAY", "NIGHT"};

// "##0.0" with the program's decimal separator.
QString Decimal(double Value)
{
    return FloatToStrLocale(Value, 1);
}

// A missing minimum or maximum appears as 0, not as a blank cell.
QString Whole(const std::optional<int> &Value)
{
    return QString::number(Value.value_or(0));
}

} // namespace

TFra2430Statistics::TFra2430Statistics(QWidget *AOwner) : QFrame(AOwner)
{
    setMinimumSize(1176, 603);
    PnlClient = NewNamed<QWidget>(this, "PnlClient");
    WebBrowser = NewNamed<TStatBrowser>(PnlClient, "WebBrowser");
    // Keeps the browser from loading a clicked link itself and so replacing the statistics page.
    WebBrowser->setOpenLinks(false);
    auto *client = new QVBoxLayout(PnlClient);
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(WebBrowser);

    PnlBottom = NewNamed<QWidget>(this, "PnlBottom");
    PnlBottom->setFixedHeight(60);
    Label1 = NewNamed<QLabel>(PnlBottom, "Label1");
    Label2 = NewNamed<QLabel>(PnlBottom, "Label2");
    LblDayStart = NewNamed<QLabel>(PnlBottom, "LblDayStart");
    LblNightStart = NewNamed<QLabel>(PnlBottom, "LblNightStart");
    // Measured on "00:00" so that the bar keeps its layout when times replace the dashes.
    for (QLabel *l : {LblDayStart, LblNightStart}) {
        l->setText(QStringLiteral("--:--"));
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 8);
    }
    BtnModifyPeriod = NewNamed<QPushButton>(PnlBottom, "BtnModifyPeriod");
    BtnPrint = NewNamed<QPushButton>(PnlBottom, "BtnPrint");
    auto *bottom = new QGridLayout(PnlBottom);
    bottom->setContentsMargins(8, 4, 8, 4);
    bottom->addWidget(Label1, 0, 0);
    bottom->addWidget(LblDayStart, 0, 1);
    bottom->addWidget(Label2, 1, 0);
    bottom->addWidget(LblNightStart, 1, 1);
    bottom->addWidget(BtnModifyPeriod, 0, 2, 2, 1, Qt::AlignVCenter);
    bottom->setColumnStretch(3, 1);
    bottom->addWidget(BtnPrint, 0, 4, 2, 1, Qt::AlignVCenter | Qt::AlignRight);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // The stretch factor gives all extra height to the page; the bar keeps its fixed 60 pixels.
    l->addWidget(PnlClient, 1);
    l->addWidget(PnlBottom);

    siLang = new TSiLang(QStringLiteral(":/vitalog/abpm/lang/Fra2430Statistics.lang"), ProgramLangDispatcher(), this);
    connect(BtnModifyPeriod, &QPushButton::clicked, this, &TFra2430Statistics::BtnModifyPeriodClick);
    connect(BtnPrint, &QPushButton::clicked, this, &TFra2430Statistics::BtnPrintClick);
    // The template needs nothing from the database, so it is built once and reused for each
    // period.
    BuildTemplate();
}

QString TFra2430Statistics::Txt(const char *Id) const
{
    return siLang->GetTextOrDefault(QLatin1String(Id));
}

// Assembles the page from a fixed head, one box for each part and a box for the day and night
// differences. The long style block is appended without arg(), so its percent signs are plain
// text.
void TFra2430Statistics::BuildTemplate()
{
    QString t = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n"
                               "<html>\n")
                + StatPageHead()
                + QStringLiteral(
                    "<style type=\"text/css\">\n"
                    "body { color: black; background-color: white; font-size: 77%; font-family: Tahoma; margin: 0; "
                    "padding: 1em; min-width: 41em; }\n"
                    "h1 { font-size: 1.5em; margin: 0 0 0.7em; padding: 0.3em; text-align: center; "
                    "background-color: #FDFCEA; border: 1px solid silver; }\n"
                    "table { width: 100%; table-layout: fixed; border-collapse: collapse; }\n"
                    "tr.stripe { background-color: ButtonFace; }\n"
                    "th { text-align: right; }\n"
                    "th.fix { width: 82px; }\n"
                    "td { text-align: left; }\n"
                    "td.fix { font-weight: bold; width: 82px; }\n"
                    "td.txt { width: 150px; padding-left: 8px; text-align: left; white-space: nowrap; }\n"
                    "td.data { width: 15%; color: blue; font-size: 120%; text-align: right; }\n"
                    "div.InhaltL, div.InhaltR { width: 46%; margin: 0 0 1em 0; padding: 0 1em 1em; "
                    "border: 1px solid silver; }\n"
                    "div.InhaltL { float: left; }\n"
                    "div.InhaltR { float: right; }\n"
                    "div.InhaltL h2, div.InhaltR h2 { font-size: 1.2em; margin: 0.2em 0; }\n"
                    "div.InhaltL p, div.InhaltR p { font-size: 1em; margin: 1em 0; }\n"
                    "</style>\n"
                    "</head>\n"
                    "<body>\n"
                    "<h1>[#2430_H1_TITLE#]</h1>[#2430_ACTIVE_FILTER#]\n");
    // Both lists follow the order of QuantityKeys, because the same index picks the label and the
    // key of a row. The second list labels the difference table, whose values are percentages.
    const QString valueRows[BpQuantityCount] = {strCSysmmHg, strCDiammHg, strCPuls1min, strCMapmmHg, strCPPmmHg};
    const QString diffRows[BpQuantityCount] = {strCSys, strCDia, strCPuls, strCMap, strCPP};
    // Rows 0, 2 and 4 get the shaded background.
    const auto row = [](int Index) {
        return Index % 2 == 0 ? QStringLiteral("<tr class=\"stripe\">") : QStringLiteral("<tr>");
    };
    const auto valueTable = [&](const QString &Part) {
        // The three texts go into a single arg() call, which replaces all markers at once; a
        // percent sign within one text cannot be taken for a marker of the next.
        QString s = QStringLiteral("<table>\n<tr><th scope=\"col\" class=\"fix\">&nbsp;</th><th scope=\"col\">%1</th>"
                                   "<th scope=\"col\">[#2430_TH_AVG#]</th><th scope=\"col\">%2</th>"
                                   "<th scope=\"col\">[#2430_TH_STDDEV#]</th><th scope=\"col\">&gt; %3</th></tr>\n")
                        .arg(strCMin, strCMax, strCLimit);
        for (int q = 0; q < BpQuantityCount; ++q) {
            const QString x = QLatin1String(QuantityKeys[q]);
            s += row(q) + QStringLiteral("<td class=\"fix\">%1</td>").arg(valueRows[q]);
            // The order must match the header cells above: minimum, average, maximum, deviation,
            // share above the limit. For SYS and NIGHT the last cell becomes [#SYS_LIMIT_NIGHT#].
            for (const char *column : {"MIN", "AVG", "MAX", "STDDEV", "LIMIT"})
                s += QStringLiteral("<td class=\"data\">[#%1_%2_%3#]</td>").arg(x, QLatin1String(column), Part);
            s += QStringLiteral("</tr>\n");
        }
        return s + QStringLiteral("</table>\n");
    };
    const QStringList heads = {QStringLiteral("[#2430_H2_TOTAL#] ([#PERIOD_START_END#])"), QStringLiteral("[#2430_H2_DAY#]"),
                               QStringLiteral("[#2430_H2_NIGHT#]")};
    // The total (p = 0) goes into the left column, day and night into the right one.
    for (int p = 0; p < BpPartCount; ++p)
        t += QStringLiteral("<div class=\"%1\">\n<h2>%2</h2>\n<p>[#2430_P_MEAS#]: [#COUNT_%3#]</p>\n")
                 .arg(p == 0 ? QStringLiteral("InhaltL") : QStringLiteral("InhaltR"), heads[p], QLatin1String(PartKeys[p]))
             + valueTable(QLatin1String(PartKeys[p])) + QStringLiteral("</div>\n");
    t += QStringLiteral("<div class=\"InhaltL\">\n<a name=\"abw\"><h2>[#2430_H2_MBPS#]</h2></a>\n<p>%1: [#MBPS#]</p>\n<table>\n<tr>")
             .arg(strCMBPS);
    // With a fixed table layout the first row sets the columns. Six empty cells match the rows
    // below: label, value and a text that spans four.
    for (int c = 0; c < 6; ++c)
        t += QStringLiteral("<th scope=\"col\">&nbsp;</th>");
    t += QStringLiteral("</tr>\n");
    for (int q = 0; q < BpQuantityCount; ++q)
        t += row(q)
             + QStringLiteral("<td class=\"fix\">%1</td><td class=\"data\">[#%2_DIFF#]</td>"
                              "<td class=\"txt\" colspan=\"4\">[#%2_DIFF_TEXT#]</td></tr>\n")
                   .arg(diffRows[q], QLatin1String(QuantityKeys[q]));
    t += QStringLiteral("</table>\n</div>\n</body>\n</html>\n");
    FTemplate = t;
}

// FPage is replaced as well, so it does not keep the figures of the period shown before.
void TFra2430Statistics::ShowEmptyPage(const QString &Text)
{
    FPage = StatNoDataPage(Txt("IDS_293"), Text);
    ShowStatPage(WebBrowser, PageFileName, FPage);
}

// Returns false and leaves the labels untouched when there is no open query with a row;
// ShowNotRead uses that to reset them. In the format, nn stands for minutes.
bool TFra2430Statistics::ShowPeriodStarts()
{
    TFBDataset *periods = DMMain ? DMMain->Qry2430Periods : nullptr;
    if (!periods || !periods->Active() || !periods->HasRow())
        return false;
    LblDayStart->setText(FormatDateTime(QStringLiteral("hh:nn"), periods->FieldByName(QStringLiteral("DAYSTART")).AsDateTime()));
    LblNightStart->setText(FormatDateTime(QStringLiteral("hh:nn"), periods->FieldByName(QStringLiteral("NIGHTSTART")).AsDateTime()));
    return true;
}

// For a period whose statistics could not be read. The start times still appear if the period
// query has a row, and the page then says that reading failed.
void TFra2430Statistics::ShowNotRead()
{
    // Periods that could not be read leave no other patient's times under the page.
    if (!ShowPeriodStarts())
        for (QLabel *l : {LblDayStart, LblNightStart})
            l->setText(QStringLiteral("--:--"));
    ShowEmptyPage(StatNotReadText());
}

// Fills the page for one period. FPeStartEnd must already hold the text for the period's start and
// end, since it is inserted here but not worked out.
void TFra2430Statistics::SetStatistics(int PeID)
{
    // 0 means that no period is chosen: a text page appears and the database is not asked.
    if (PeID == 0) {
        ShowEmptyPage(Txt("IDS_3"));
        return;
    }
    TDMMain &dm = RequireDMMain();
    ShowPeriodStarts();
    const TBusy busy;
    // FPage and the browser are assigned at the very end, so if reading throws, the previous page
    // is still in place.
    const TBpStatistics s = ReadBpStatistics(dm.Transaction(), PeID, Read2430StatisticsLimits());

    // Works on a copy; FTemplate has to keep its placeholders for the next period.
    QString page = FTemplate;
    const auto put = [&page](const QString &Key, const QString &Value) { ReplaceStatKey(page, Key, Value); };
    // Without a filter remark the placeholder is replaced by nothing, so no empty paragraph is
    // left under the title.
    put(QStringLiteral("2430_ACTIVE_FILTER"),
        s.FilterRemark.isEmpty() ? QString() : QStringLiteral("<p>") + s.FilterRemark + QStringLiteral("</p>"));
    put(QStringLiteral("PERIOD_START_END"), FPeStartEnd);
    for (int p = 0; p < BpPartCount; ++p) {
        const TBpPartStats &part = s.Parts[p];
        const QString partKey = QLatin1String(PartKeys[p]);
        QString count = QString::number(part.Count);
        // Only the total also shows the rate of valid readings: a count of 62 and a rate of 95.4
        // give "62 (≙ 95.4%)".
        if (p == bpTotal)
            count += QStringLiteral(" (\u2259 ") + Decimal(s.ValidRate) + QStringLiteral("%)");
        put(QStringLiteral("COUNT_") + partKey, count);
        for (int q = 0; q < BpQuantityCount; ++q) {
            const TBpValueStats &v = part.Values[q];
            // The key grows in three steps: "SYS_", then "MIN_", then "DAY" give SYS_MIN_DAY, as
            // written by BuildTemplate.
            const QString x = QLatin1String(QuantityKeys[q]) + QLatin1Char('_');
            put(x + QStringLiteral("MIN_") + partKey, Whole(v.Min));
            put(x + QStringLiteral("MAX_") + partKey, Whole(v.Max));
            put(x + QStringLiteral("AVG_") + partKey, Decimal(v.Avg));
            put(x + QStringLiteral("STDDEV_") + partKey, Decimal(v.StdDev));
            put(x + QStringLiteral("LIMIT_") + partKey, Decimal(v.AboveLimit) + QLatin1Char('%'));
        }
    }
    // The value is optional. If it is missing, the mark for "no value" appears without a unit, so
    // it cannot be mistaken for a measured 0.
    put(QStringLiteral("MBPS"), s.Mbps ? Decimal(*s.Mbps) + Txt("IDS_271") : NoValueMark);
    for (int q = 0; q < BpQuantityCount; ++q) {
        const TBpDayNightDiff &d = s.Differences[q];
        const QString x = QLatin1String(QuantityKeys[q]);
        // The percentage appears for every quantity; the words beside it only if there is a trend.
        // btFall picks one wording and any other trend the second, and both share the same ending.
        put(x + QStringLiteral("_DIFF"), Decimal(d.Percent) + QLatin1Char('%'));
        put(x + QStringLiteral("_DIFF_TEXT"),
            d.Trend == btNone ? QString() : Txt(d.Trend == btFall ? "IDS_262" : "IDS_263") + Txt("IDS_264"));
    }
    // These headings are fetched at each filling, so they follow the current language. The labels
    // built into the template stay as they were when the frame was created.
    put(QStringLiteral("2430_H1_TITLE"), Txt("IDS_293"));
    put(QStringLiteral("2430_H2_TOTAL"), Txt("IDS_295"));
    put(QStringLiteral("2430_H2_DAY"), Txt("IDS_297"));
    put(QStringLiteral("2430_H2_NIGHT"), Txt("IDS_299"));
    put(QStringLiteral("2430_H2_MBPS"), Txt("IDS_301"));
    // These three keys stand in the box of each part, so they occur three times in the page; the
    // keys above occur once. Hence the extra argument.
    ReplaceStatKey(page, QStringLiteral("2430_P_MEAS"), Txt("IDS_303"), true);
    ReplaceStatKey(page, QStringLiteral("2430_TH_AVG"), Txt("IDS_305"), true);
    ReplaceStatKey(page, QStringLiteral("2430_TH_STDDEV"), Txt("IDS_307"), true);
    FPage = page;
    ShowStatPage(WebBrowser, PageFileName, FPage);
}

// This frame is not a TFra2430Profile and has no FType, so it names its page as ptStatistics
// itself.
void TFra2430Statistics::BtnModifyPeriodClick()
{
    PostWindowMessage(Fra2430EditHandle, WM_2430_MODIFY_PERIOD, ptStatistics, qintptr(this));
}

// Unlike the profile pages, which start their own printout, this one leaves printing to the
// editor. ptStatistics tells the receiver which page is asking.
void TFra2430Statistics::BtnPrintClick()
{
    PostWindowMessage(Fra2430EditHandle, WM_PRINT_SYS_DIA, ptStatistics, qintptr(this));
}
