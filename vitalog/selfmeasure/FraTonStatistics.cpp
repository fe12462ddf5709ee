/*
 * Fills two HTML pages, one for blood pressure and one for weight, and shows each in a browser on
 * its own tab. The constructor builds the widgets and one template per page, in which marks such
 * as [#SYS_AVG_DAY#] stand where figures and texts will go. SetStatistics copies the templates,
 * replaces the marks with figures read through the data module's transaction and with translated
 * texts, and hands both finished pages to ShowPages. The titles take FPeStartEnd, so the owner has
 * to call SetPeriodStartEnd before SetStatistics. The print button produces no sheet itself; it
 * posts a message to the series editor.
 */
#include "vitalog/selfmeasure/FraTonStatistics.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntWindowMessages.h"
#include "vitalog/devices/BibStatistics.h"
#include "vitalog/devices/BibTonara.h"
#include "vitalog/views/UntStatPage.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

static void InitVitalogSelfMeasureResources()
{
    // The static is initialised on the first call, so the resource is registered once however many
    // frames are made. Q_INIT_RESOURCE must not be used inside a namespace, which is why this
    // function stands outside the unnamed one below.
    static const bool done = [] {
        Q_INIT_RESOURCE(vitalog_selfmeasure);
        return true;
    }();
    Q_UNUSED(done);
}

const QString TFraTonStatistics::PressureFileName = QStringLiteral("vl4_stat.html");
const QString TFraTonStatistics::WeightFileName = QStringLiteral("vlnx_weight_stat.html");

namespace {

// The position in this list is the index into a part's Values and into Differences, so its order
// has to match that of the statistics service. The same words become the first part of the marks
// in the template.
const char *const PressureKeys[BpQuantityCount] = {"SYS", "DIA", "PULS", "MAP", "PP"};
// Indexes Parts and Arrhythmias in the same way and ends the marks, as in [#COUNT_NIGHT#]. A key
// changed here changes in both template and filling, since both take it from the same spelling:
// the templates write ALL, DAY and NIGHT out again by hand.
const char *const PartKeys[BpPartCount] = {"ALL", "DAY", "NIGHT"};
// The order follows the header cells of SectionBox: minimum, average, maximum, standard deviation,
// limit. A column moved here without its header would put figures under the wrong heading.
const char *const ValueColumns[5] = {"MIN", "AVG", "MAX", "STDDEV", "LIMIT"};

// "##0.0" (and "#0.0", which gives the same) with the program's decimal separator.
QString Decimal(double Value)
{
    return FloatToStrLocale(Value, 1);
}

// Every occurrence of the key, letter case ignored.
void Put(QString &Page, const QString &Key, const QString &Value)
{
    ReplaceStatKey(Page, Key, Value, true);
}

// The difference of a morning and an afternoon average as the pages show it.
void PutDifference(QString &Page, const QString &Quantity, const TBpDayNightDiff &D, const QString &Fall,
                   const QString &Rise, const QString &Suffix)
{
    // The percentage is written even when there is no trend; the text beside it is then empty, so
    // its mark still disappears from the page. With a percentage of 12.5 and btFall the two cells
    // become 12.5% (with the local decimal separator) and the Fall text followed by Suffix.
    Put(Page, Quantity + QStringLiteral("_DIFF"), Decimal(D.Percent) + QLatin1Char('%'));
    Put(Page, Quantity + QStringLiteral("_DIFF_TEXT"), D.Trend == btNone ? QString() : (D.Trend == btFall ? Fall : Rise) + Suffix);
}

const QString StyleSheet = QStringLiteral(
    "<style type=\"text/css\">\n"
    "body { color: black; background-color: white; font-size: 77.0%; font-family: tahoma; margin: 0; padding: 1em; "
    "min-width: 41em; }\n"
    "h1 { font-size: 1.5em; margin: 0 0 0.7em; padding: 0.3em; text-align: center; background-color: #FDFCEA; "
    "border: 1px solid silver; }\n"
    "table { width: 100%; table-layout: fixed; border-collapse: collapse; }\n"
    "tr.stripe { background-color: buttonface; }\n"
    "th { text-align: right; }\n"
    "th.fix { width: 82px; }\n"
    "td { text-align: left; }\n"
    "td.fix { font-weight: bold; width: 82px; }\n"
    "td.txt { width: 150px; padding-left: 4px; text-align: left; white-space: nowrap; }\n"
    "td.data { width: 15%; color: blue; font-size: 120%; text-align: right; }\n"
    "td.datasmall { color: blue; font-size: 120%; text-align: right; width: 40px; }\n"
    "div.InhaltL, div.InhaltR { width: 46%; margin: 0 0 1em 0; padding: 0 1em 1em; border: 1px solid silver; }\n"
    "div.InhaltL { float: left; }\n"
    "div.InhaltR { float: right; }\n"
    "div.InhaltL h2, div.InhaltR h2 { font-size: 1.2em; margin: 0.2em 0; }\n"
    "div.InhaltL p, div.InhaltR p { font-size: 1em; margin: 1em 0; }\n"
    "* html div.InhaltL, * html div.InhaltR { height: 1em; }\n"
    "p#Fusszeile { clear: both; margin: 0; padding: 0.1em; text-align: center; background-color: #FDFCEA; "
    "border: 1px solid silver; }\n"
    "</style>\n");

QString StripeRow(int Index)
{
    return Index % 2 == 0 ? QStringLiteral("<tr class=\"stripe\">") : QStringLiteral("<tr>");
}

// One table line of a template. Key goes into the marks that are replaced later, while the two
// labels are put into the template as they are when it is built.
struct TQuantityRow
{
    QString Key;       // "SYS", "WEIGHT"
    QString Label;     // of the section tables
    QString DiffLabel; // of the difference box
};

// A section box: heading, "readings: count" and the table of the quantities.
QString SectionBox(const QString &Class, const QString &Heading, const QString &Part, const QList<TQuantityRow> &Rows)
{
    // The six values are passed in one arg call, so a percent sign or number inside a heading is
    // not taken for a further place marker. Heading may itself hold marks, as TotalHeading does;
    // they stay in the template until it is filled.
    QString s = QStringLiteral("<div class=\"%1\">\n<h2>%2</h2>\n<p>[#TON_P_MEAS#]: [#COUNT_%3#]</p>\n<table>\n"
                               "<tr><th class=\"fix\">&nbsp;</th><th>%4</th><th>[#TON_TH_AVG#]</th><th>%5</th>"
                               "<th>[#TON_TH_STDDEV#]</th><th> &gt; %6</th></tr>\n")
                    .arg(Class, Heading, Part, strCMin, strCMax, strCLimit);
    for (int i = 0; i < Rows.size(); ++i) {
        s += StripeRow(i) + QStringLiteral("<td class=\"fix\">%1</td>").arg(Rows[i].Label);
        // For the row SYS and the part DAY this writes the cells [#SYS_MIN_DAY#], [#SYS_AVG_DAY#]
        // and so on. FillPressure and FillWeight put the same three pieces together, so the
        // pattern has to be changed in both places.
        for (const char *column : ValueColumns)
            s += QStringLiteral("<td class=\"data\">[#%1_%2_%3#]</td>").arg(Rows[i].Key, QLatin1String(column), Part);
        s += QStringLiteral("</tr>\n");
    }
    return s + QStringLiteral("</table>\n</div>\n");
}

// The difference box; the first header cell is a th.fix when FixedHead.
QString DifferenceBox(const QList<TQuantityRow> &Rows, bool FixedHead)
{
    QString s = QStringLiteral("<div class=\"InhaltL\">\n<h2>[#TON_H2_MBPS#]</h2>\n<p>&nbsp;</p>\n<table>\n<tr>");
    s += FixedHead ? QStringLiteral("<th class=\"fix\">&nbsp;</th>") : QStringLiteral("<th>&nbsp;</th>");
    // The header row has six cells, one before this loop and five from it. The rows below use the
    // same six columns: label, percentage and a text spanning four. With the fixed table layout of
    // the style sheet the first row decides the column widths, hence the choice of the first
    // cell's class.
    for (int c = 1; c < 6; ++c)
        s += QStringLiteral("<th>&nbsp;</th>");
    s += QStringLiteral("</tr>\n");
    for (int i = 0; i < Rows.size(); ++i)
        s += StripeRow(i)
             + QStringLiteral("<td class=\"fix\">%1</td><td class=\"datasmall\">[#%2_DIFF#]</td>"
                              "<td class=\"txt\" colspan=\"4\">[#%2_DIFF_TEXT#]</td></tr>\n")
                   .arg(Rows[i].DiffLabel, Rows[i].Key);
    return s + QStringLiteral("</table>\n</div>\n");
}

QString PageStart(const QString &TitleKey)
{
    // The arg call belongs to the last literal alone, because a member call binds tighter than the
    // plus signs. The style sheet with its many percent signs is therefore not searched for place
    // markers.
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n"
                          "<html>\n<head>\n"
                          "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\n"
                          "<title>Orvana Vitalog NX</title>\n")
           + StyleSheet + QStringLiteral("</head>\n<body>\n<h1>[#%1#]</h1>\n").arg(TitleKey);
}

const QString TotalHeading = QStringLiteral("[#TON_H2_TOTAL#] ([#PERIOD_START_END#])");

// Hours and minutes of a start time (two digits each), or the hours only.
QString StartText(TDateTime Value, bool HoursOnly)
{
    // A start of 06:30 gives "06:30", or "06:00" with HoursOnly. In these format strings "nn"
    // stands for the minutes.
    return HoursOnly ? FormatDateTime(QStringLiteral("hh"), Value) + QStringLiteral(":00") : FormatDateTime(QStringLiteral("hh:nn"), Value);
}

} // namespace

TFraTonStatistics::TFraTonStatistics(QWidget *AOwner) : QFrame(AOwner)
{
    // Has to come before the TSiLang object is made, which loads its texts from a path inside this
    // resource.
    InitVitalogSelfMeasureResources();
    PnlBottom = NewNamed<QWidget>(this, "PnlBottom");
    PnlBottom->setFixedHeight(53);
    BtnPrint = NewNamed<QPushButton>(PnlBottom, "BtnPrint");
    auto *bottom = new QHBoxLayout(PnlBottom);
    bottom->setContentsMargins(8, 4, 8, 4);
    bottom->addStretch(1);
    bottom->addWidget(BtnPrint, 0, Qt::AlignTop);

    PnlClient = NewNamed<QWidget>(this, "PnlClient");
    PgcTonStatstics = NewNamed<QTabWidget>(PnlClient, "PgcTonStatstics");
    TshPressure = NewNamed<QWidget>(PgcTonStatstics, "TshPressure");
    TshWeight = NewNamed<QWidget>(PgcTonStatstics, "TshWeight");
    BrwsPressure = NewNamed<TStatBrowser>(TshPressure, "BrwsPressure");
    BrwsWeight = NewNamed<TStatBrowser>(TshWeight, "BrwsWeight");
    // Both tabs are added without a title; UpdateTexts gives them one as soon as siLang exists.
    for (auto [sheet, browser] : {std::pair{TshPressure, BrwsPressure}, {TshWeight, BrwsWeight}}) {
        browser->setOpenLinks(false);
        auto *l = new QVBoxLayout(sheet);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(browser);
        PgcTonStatstics->addTab(sheet, QString());
    }
    PgcTonStatstics->setCurrentWidget(TshPressure);
    auto *client = new QVBoxLayout(PnlClient);
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(PgcTonStatstics);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(PnlClient, 1);
    l->addWidget(PnlBottom);

    // Txt reads siLang without a check, so the object must exist before UpdateTexts runs. The
    // direct call sets the first titles, and the connection repeats it when the language changes.
    siLang = new TSiLang(QStringLiteral(":/vitalog/selfmeasure/lang/FraTonStatistics.lang"), ProgramLangDispatcher(), this);
    connect(siLang, &TSiLang::LanguageChanged, this, &TFraTonStatistics::UpdateTexts);
    UpdateTexts();
    connect(BtnPrint, &QPushButton::clicked, this, &TFraTonStatistics::BtnPrintClick);
    BuildHtmlTemplates();
}

QString TFraTonStatistics::Txt(const char *Id) const
{
    return siLang->GetTextOrDefault(QLatin1String(Id));
}

void TFraTonStatistics::UpdateTexts()
{
    // The tab is looked up by its sheet, so the titles stay right if the tabs are put in another
    // order. The pages themselves are not touched here: their translated texts are read when a
    // page is filled, so they follow with the next SetStatistics.
    PgcTonStatstics->setTabText(PgcTonStatstics->indexOf(TshPressure), Txt("TshPressure"));
    PgcTonStatstics->setTabText(PgcTonStatstics->indexOf(TshWeight), Txt("TshWeight"));
}

void TFraTonStatistics::BuildHtmlTemplates()
{
    QList<TQuantityRow> pressure;
    // Both label lists are read with the same index as PressureKeys and have to keep its order.
    const QString labels[BpQuantityCount] = {strCSysmmHg, strCDiammHg, strCPuls1min, strCMapmmHg, strCPPmmHg};
    const QString diffLabels[BpQuantityCount] = {strCSys, strCDia, strCPuls, strCMap, strCPP};
    for (int q = 0; q < BpQuantityCount; ++q)
        pressure.append({QLatin1String(PressureKeys[q]), labels[q], diffLabels[q]});
    // The total and the difference boxes float left, the two part boxes float right. A float is
    // never placed higher than one that stands before it in the source, so the order of these
    // calls influences the layout.
    FPressureTemplate = PageStart(QStringLiteral("TON_H1_TITLE"))
                        + SectionBox(QStringLiteral("InhaltL"), TotalHeading, QStringLiteral("ALL"), pressure)
                        + SectionBox(QStringLiteral("InhaltR"), QStringLiteral("[#TON_H2_DAY#]"), QStringLiteral("DAY"), pressure)
                        + SectionBox(QStringLiteral("InhaltR"), QStringLiteral("[#TON_H2_NIGHT#]"), QStringLiteral("NIGHT"), pressure)
                        + DifferenceBox(pressure, false) + QStringLiteral("</body>\n</html>\n");

    const QList<TQuantityRow> weight = {{QStringLiteral("WEIGHT"), strCWeightKg, strCWeightKg},
                                        {QStringLiteral("BMI"), strCBMI, strCBMI}};
    FWeightTemplate = PageStart(QStringLiteral("TON_H1_TITLE_WEIGHT"))
                      + SectionBox(QStringLiteral("InhaltL"), TotalHeading, QStringLiteral("ALL"), weight)
                      + SectionBox(QStringLiteral("InhaltR"), QStringLiteral("[#TON_H2_DAY#]"), QStringLiteral("DAY"), weight)
                      + DifferenceBox(weight, true)
                      + SectionBox(QStringLiteral("InhaltR"), QStringLiteral("[#TON_H2_NIGHT#]"), QStringLiteral("NIGHT"), weight)
                      + QStringLiteral("</body>\n</html>\n");
}

void TFraTonStatistics::SetStatistics(int PeID, bool lPartial, TDateTime dStart, TDateTime dEnd)
{
    // Tested before lPartial is looked at, so without a period the pressure tab also shows the
    // no-data page when a range is given.
    if (PeID == 0) {
        ShowEmptyPages(Txt("IDS_4"));
        return;
    }
    const TBusy busy;
    // Both pages are filled as local copies and shown together at the end. If either reading
    // throws, ShowPages is not reached, and the stored pages and both browsers stay as they were.
    QString pressure = FPressureTemplate;
    FillPressure(pressure, PeID, lPartial, dStart, dEnd);
    QString weight = FWeightTemplate;
    FillWeight(weight, PeID);
    ShowPages(pressure, weight);
}

void TFraTonStatistics::ShowNotRead()
{
    ShowEmptyPages(StatNotReadText());
}

void TFraTonStatistics::ShowEmptyPages(const QString &Text)
{
    // Works on a copy, so NoDataPage keeps its marks for the next call. The same text serves both
    // tabs, under the pressure page's title.
    QString page = NoDataPage;
    Put(page, QStringLiteral("TON_H1_TITLE"), Txt("IDS_2"));
    Put(page, QStringLiteral("TON_P_NODATA"), Text);
    ShowPages(page, page);
}

void TFraTonStatistics::ShowPages(const QString &Pressure, const QString &Weight)
{
    FPressurePage = Pressure;
    FWeightPage = Weight;
    ShowStatPage(BrwsPressure, PressureFileName, FPressurePage);
    ShowStatPage(BrwsWeight, WeightFileName, FWeightPage);
}

namespace {

// Start of the morning and of the afternoon of the current self-measurement period.
std::pair<TDateTime, TDateTime> PeriodStarts(TDMMain &Dm)
{
    TFBDataset *periods = Dm.QryTonaraPeriods;
    // Without a period row the day is split at midnight and noon: 0.5 is half a day, so the
    // headings read 00:00-12:00 and 12:00-00:00.
    if (!periods->Active() || !periods->HasRow())
        return {0, 0.5};
    return {periods->FieldByName(QStringLiteral("DAYSTART")).AsDateTime(),
            periods->FieldByName(QStringLiteral("NIGHTSTART")).AsDateTime()};
}

// A number of the data module's current patient row; 0 without a row or for NULL.
double PatientValue(TDMMain &Dm, const char *Name)
{
    TFBDataset *patients = Dm.QryPatients;
    // A closed dataset counts as one without a row. The caller can't tell a missing value from a
    // stored 0.
    if (!patients->Active() || !patients->HasRow())
        return 0;
    const TFBDatasetField f = patients->FieldByName(QLatin1String(Name));
    return f.IsNull() ? 0 : f.AsDouble();
}

} // namespace

void TFraTonStatistics::FillPressure(QString &Page, int PeID, bool Partial, TDateTime From, TDateTime To) const
{
    TDMMain &dm = RequireDMMain();
    // A partial range is selected by patient and dates, and PeID plays no part in it. The detour
    // of PA_ID through double loses nothing, since a double holds each 32-bit integer exactly.
    const TBpRange range =
        Partial ? TBpRange::PartialRange(int(PatientValue(dm, "PA_ID")), From, To) : TBpRange::Period(PeID);
    const TBpRangeStatistics s = ReadBpRangeStatistics(dm.Transaction(), range, ReadTonStatisticsLimits());

    Put(Page, QStringLiteral("PERIOD_START_END"), QStringLiteral("00:00-24:00"));
    for (int p = 0; p < BpPartCount; ++p) {
        const TBpPartStats &part = s.Parts[p];
        const QString partKey = QLatin1String(PartKeys[p]);
        // Shows two numbers with a translated text between them: the readings of the part and the
        // arrhythmias among them.
        Put(Page, QStringLiteral("COUNT_") + partKey,
            QString::number(part.Count) + Txt("IDS_24") + QString::number(s.Arrhythmias[p]));
        for (int q = 0; q < BpQuantityCount; ++q) {
            const TBpValueStats &v = part.Values[q];
            const QString x = QLatin1String(PressureKeys[q]) + QLatin1Char('_');
            // Min and Max are optional values; where a part has none the page shows 0 and not an
            // empty cell.
            Put(Page, x + QStringLiteral("MIN_") + partKey, QString::number(v.Min.value_or(0)));
            // The average passes through RoundBpAverage before it is formatted, whereas the
            // standard deviation and the share above the limit go to Decimal directly.
            Put(Page, x + QStringLiteral("AVG_") + partKey, Decimal(RoundBpAverage(v.Avg)));
            Put(Page, x + QStringLiteral("MAX_") + partKey, QString::number(v.Max.value_or(0)));
            Put(Page, x + QStringLiteral("STDDEV_") + partKey, Decimal(v.StdDev));
            Put(Page, x + QStringLiteral("LIMIT_") + partKey, Decimal(v.AboveLimit) + QLatin1Char('%'));
        }
    }
    // Differences hold one entry per quantity and not per part, so they are filled outside the
    // loop over the parts.
    for (int q = 0; q < BpQuantityCount; ++q)
        PutDifference(Page, QLatin1String(PressureKeys[q]), s.Differences[q], Txt("IDS_308"), Txt("IDS_309"), Txt("IDS_310"));

    const auto [dayStart, nightStart] = PeriodStarts(dm);
    Put(Page, QStringLiteral("TON_H1_TITLE"), Txt("IDS_2") + QStringLiteral(" (") + FPeStartEnd + QLatin1Char(')'));
    Put(Page, QStringLiteral("TON_H2_TOTAL"), Txt("IDS_343"));
    // The part headings use the same two times in opposite order. With starts of 06:00 and 18:00
    // they end in (06:00-18:00) and (18:00-06:00), so the second part runs over midnight.
    Put(Page, QStringLiteral("TON_H2_DAY"),
        Txt("IDS_345") + QStringLiteral(" (") + StartText(dayStart, false) + QLatin1Char('-') + StartText(nightStart, false) + QLatin1Char(')'));
    Put(Page, QStringLiteral("TON_H2_NIGHT"),
        Txt("IDS_347") + QStringLiteral(" (") + StartText(nightStart, false) + QLatin1Char('-') + StartText(dayStart, false) + QLatin1Char(')'));
    Put(Page, QStringLiteral("TON_H2_MBPS"), Txt("IDS_349"));
    Put(Page, QStringLiteral("TON_P_MEAS"), Txt("IDS_351"));
    Put(Page, QStringLiteral("TON_TH_AVG"), Txt("IDS_353"));
    Put(Page, QStringLiteral("TON_TH_STDDEV"), Txt("IDS_355"));
}

void TFraTonStatistics::FillWeight(QString &Page, int PeID) const
{
    TDMMain &dm = RequireDMMain();
    // The body height comes from the current patient row, not from PeID, so that row has to belong
    // to the period's patient. A missing height is passed on as 0.
    const TWeightStatistics w = ReadWeightStatistics(dm.Transaction(), PeID, ReadTonBmiLimit(), PatientValue(dm, "PA_SIZE"));

    const auto [dayStart, nightStart] = PeriodStarts(dm);
    // Just the closing bracket is added here, while the pressure title adds both; the text IDS_382
    // has to bring the opening one.
    Put(Page, QStringLiteral("TON_H1_TITLE_WEIGHT"), Txt("IDS_382") + FPeStartEnd + QLatin1Char(')'));
    Put(Page, QStringLiteral("PERIOD_START_END"), QStringLiteral("00:00-24:00"));
    Put(Page, QStringLiteral("TON_TH_AVG"), Txt("IDS_353"));
    Put(Page, QStringLiteral("TON_TH_STDDEV"), Txt("IDS_355"));
    Put(Page, QStringLiteral("TON_H2_TOTAL"), Txt("IDS_343"));
    Put(Page, QStringLiteral("TON_H2_MBPS"), Txt("IDS_349"));
    Put(Page, QStringLiteral("TON_P_MEAS"), Txt("IDS_351"));
    Put(Page, QStringLiteral("TON_H2_DAY"),
        Txt("IDS_345") + QStringLiteral(" (") + StartText(dayStart, true) + QLatin1Char('-') + StartText(nightStart, true) + QLatin1Char(')'));
    Put(Page, QStringLiteral("TON_H2_NIGHT"),
        Txt("IDS_347") + QStringLiteral(" (") + StartText(nightStart, true) + QLatin1Char('-') + StartText(dayStart, true) + QLatin1Char(')'));
    for (int p = 0; p < BpPartCount; ++p) {
        const TWeightPartStats &x = w.Parts[p];
        const QString partKey = QLatin1String(PartKeys[p]);
        Put(Page, QStringLiteral("COUNT_") + partKey, QString::number(x.Count));
        // Lets both quantities run through the same five replacements. The keys carry their
        // underscore already, so "WEIGHT_", "MIN_" and "DAY" make WEIGHT_MIN_DAY.
        const struct
        {
            const char *Key;
            double Min, Avg, Max, StdDev, Above;
        } rows[] = {{"WEIGHT_", x.WeightMin, x.WeightAvg, x.WeightMax, x.WeightStdDev, x.WeightAboveLimit},
                    {"BMI_", x.BmiMin, x.BmiAvg, x.BmiMax, x.BmiStdDev, x.BmiAboveLimit}};
        for (const auto &r : rows) {
            const QString k = QLatin1String(r.Key);
            Put(Page, k + QStringLiteral("MIN_") + partKey, Decimal(r.Min));
            Put(Page, k + QStringLiteral("AVG_") + partKey, Decimal(r.Avg));
            Put(Page, k + QStringLiteral("MAX_") + partKey, Decimal(r.Max));
            Put(Page, k + QStringLiteral("STDDEV_") + partKey, Decimal(r.StdDev));
            Put(Page, k + QStringLiteral("LIMIT_") + partKey, Decimal(r.Above) + QLatin1Char('%'));
        }
    }
    PutDifference(Page, QStringLiteral("WEIGHT"), w.WeightDifference, Txt("IDS_308"), Txt("IDS_309"), Txt("IDS_310"));
    PutDifference(Page, QStringLiteral("BMI"), w.BmiDifference, Txt("IDS_308"), Txt("IDS_309"), Txt("IDS_310"));
}

void TFraTonStatistics::BtnPrintClick()
{
    // The value 3 has to equal PrintFromStatistics in the series editor, which then moves the
    // chart series to the sheet's chart before printing. The editor does not use it for the weight
    // sheet.
    PostWindowMessage(FraTonaraEditHandle,
                      PgcTonStatstics->currentWidget() == TshPressure ? WM_PRINT_SYS_DIA : WM_PRINT_WEIGHT, 3, qintptr(this));
}
