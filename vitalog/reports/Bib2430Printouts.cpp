/*
 * Prints two reports on the blood pressure readings of one recording period: a table of the
 * readings, split by day, and a profile sheet with statistics and two charts. The table printout
 * does its main work in the constructor, which queries the readings, fills a chain of day tables
 * and sets the pages; painting only draws from that chain. The profile printout fills numbered
 * text fields and named areas from statistics read anew at each DrawPage. It also changes the time
 * axes of the caller's charts for as long as it exists, so those charts must outlive it.
 */
#include "vitalog/reports/Bib2430Printouts.h"

#include "qvu/db/QvuFBStatement.h"
#include "qvu/layout/QvuRepTable.h"
#include "vitalog/core/UntDMMainCharts.h"

#include <QCategoryAxis>
#include <QChart>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>

namespace {

// The lines of the readings: none, padding 5 above and below, 8 left and right.
TEdgeArray ReadingEdges()
{
    return MakeEdges({0, clrNone, 5}, {0, clrNone, 8}, {0, clrNone, 5}, {0, clrNone, 8});
}

// Column heads with a thin line above and below.
TEdgeArray HeadEdges()
{
    return MakeEdges({1, clrBlack, 5}, {0, clrNone, 8}, {1, clrBlack, 5}, {0, clrNone, 8});
}

constexpr TColor clrHeadBackground = TColor(0x00E0E0E0);
constexpr TColor clrAboveLimit = TColor(0x000000FF);
// Cell text that stands for the moon: the row loop writes it and the owner-draw routine compares
// with it, so both must use this constant.
const QString NightMark = QStringLiteral("M");

// A two-hour label step of the time axes while a profile is printed.
constexpr double PrintIncrement = 1.0 / 12;

double AxisIncrement(QChart *Chart)
{
    return TimeAxisIncrement(ChartTimeAxis(Chart));
}

void SetAxisIncrement(QChart *Chart, double Days)
{
    SetTimeAxisIncrement(ChartTimeAxis(Chart), Days);
}

} // namespace

const QImage &MoonPicture()
{
    // Built on the first call and kept until the program ends, so the pointer the readings table
    // takes to it stays valid while pages are painted.
    static const QImage moon = [] {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath disc;
        disc.addEllipse(QRectF(6, 6, 52, 52));
        QPainterPath bite;
        bite.addEllipse(QRectF(22, 0, 50, 50));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 60, 120));
        // What the second circle leaves uncovered of the first is a crescent open to the upper
        // right.
        p.drawPath(disc.subtracted(bite));
        return image;
    }();
    return moon;
}

// ---- The readings table ----------------------------------------------------------------------

T2430MeasPrintout::T2430MeasPrintout(const T2430MeasArgs &Args)
    : TReportPrintout(QStringLiteral("Rpt2430Measures"), QString()), FArgs(Args)
{
    if (!FArgs.Moon)
        FArgs.Moon = &MoonPicture();
    SetJobName(Context().Text(QStringLiteral("IDS_193")));
    SetPatient(Context().Patient(Context().CurrentPatientId()), psOther);
    FLimits = Read2430ColourLimits();
    TGrNode *area = RequireArea(QStringLiteral("TABELLE"));
    // The chain gets the size of the table area on the form, so the area must be found before any
    // day table is handed over.
    FTableChain = std::make_unique<TRepTableChain>(area->Width(), area->Height(), -1);

    const TReportContext &c = Context();
    TFontRes *headFont = RepFonts().Font(10, QStringLiteral("Arial"), TFontStyles(), 0);
    const QImage *moon = FArgs.Moon;
    const auto newDay = [&] {
        auto *t = new TRepTable(10, 10);
        t->SetHeadRowFont(headFont);
        // The pointer is captured by value because the cells are painted later, through
        // PaintTable, when the constructor's local variables are gone.
        t->SetOnCellOwnerDraw([moon](QPainter &DC, int X1, int Y1, int X2, int Y2, TRepTable *, TRepCell *, void *,
                                     const QString &Text) {
            if (Text == NightMark)
                DrawGraphicRect(DC, X1, Y1, X2, Y2, moon, bhaCenter, cvaMiddle, true);
        });
        const auto col = [&](const QString &Text, int Width, TCellHorzAlign Align) {
            t->AddCol(Text, Width, HeadEdges(), Align, cvaTop, clrHeadBackground, headFont);
        };
        // The row loop adds its cells in this column order: night mark, time, the five values,
        // remarks. A column added or moved here needs the same change there.
        col(QString(), 60, chaLeft);
        col(c.Text(QStringLiteral("IDS_152")), 140, chaLeft);
        col(c.Text(QStringLiteral("strCSys")), 120, chaRight);
        col(c.Text(QStringLiteral("strCDia")), 120, chaRight);
        col(c.Text(QStringLiteral("strCPuls")), 130, chaRight);
        col(c.Text(QStringLiteral("strCMap")), 130, chaRight);
        col(c.Text(QStringLiteral("strCPP")), 120, chaRight);
        col(c.Text(QStringLiteral("IDS_74")), 1080, chaLeft);
        return t;
    };
    TDayTables days(newDay, [this](TRepTable *Day, TDateTime Date) {
        FTableChain->AddTable(Day, FormatDateTime(QStringLiteral("dddddd"), Date), nullptr, 50, 15, 0, 0, false);
    });

    // The database works out pp, so sys 120 and dia 80 give 40, and it is NULL when either value
    // is. The sorting matters for more than the look of the list: the readings of one day have to
    // arrive together to share a table.
    TFBStatement st(c.Transaction(),
                    QStringLiteral("select sys, dia, pulse, map, sys - dia as pp, date_time, nightflag, remarks "
                                   "from single_measures where (exclude = 0) and (pe_id = :peid) order by date_time"));
    st.ParamByName(QStringLiteral("peid")).SetAsInteger(FArgs.PeId);
    st.Open();
    while (st.Next()) {
        const TDateTime when = st.FieldByName(QStringLiteral("date_time")).AsDateTime();
        TRepTable *day = days.Day(when);
        const bool night = st.FieldByName(QStringLiteral("nightflag")).AsInteger() == 1;
        const TBpLimits &limit = night ? FLimits.Night : FLimits.Day;
        // Same order as the column names below, since the index q picks both the field and its
        // limit.
        const int limits[BpQuantityCount] = {limit.Sys, limit.Dia, limit.Puls, limit.Map, limit.PP};
        day->AddRow(ReadingEdges(), clrNone);
        day->AddCell(nullptr, night ? NightMark : QString(), 40, clrNone, 1, 1);
        day->AddCell(FormatDateTime(QStringLiteral("hh:nn"), when));
        const char *const columns[BpQuantityCount] = {"sys", "dia", "pulse", "map", "pp"};
        for (int q = 0; q < BpQuantityCount; ++q) {
            const TFBField f = st.FieldByName(QLatin1String(columns[q]));
            TRepCell *cell = day->AddCell(f.IsNull() ? QString() : QString::number(f.AsInteger()));
            // Only a value above its limit is coloured: with a limit of 135, a reading of 135
            // stays black and 136 does not. A NULL reading leaves an empty black cell.
            cell->TextColor = !f.IsNull() && f.AsInteger() > limits[q] ? clrAboveLimit : clrBlack;
        }
        day->AddCell(st.FieldByName(QStringLiteral("remarks")).AsString());
    }
    // The last day; a table without rows (no readings) is dropped by the chain.
    days.Finish();
    // Comes after Finish, because the last day's table has to be in the chain before its pages are
    // taken.
    SetPages(FTableChain->Pages());
}

T2430MeasPrintout::~T2430MeasPrintout() = default;

void T2430MeasPrintout::PaintTable(QPainter &DC, int PageInd1, int X1, int Y1, int X2, int Y2)
{
    FTableChain->Paint(DC, PageInd1, X1, Y1, X2);
}

// ---- The profile sheet -----------------------------------------------------------------------

T2430ProfilePrintout::T2430ProfilePrintout(const T2430ProfileArgs &Args)
    : TReportPrintout(Args.AddS == TO2AdditionalSeries::asNone ? QStringLiteral("Rpt2430PrfNoPulse")
                                                               : QStringLiteral("Rpt2430Profile"),
                      QString()),
      FArgs(Args)
{
    // Any value but YES, in whatever case, leaves the print colour as it is.
    if (Context().Setting(QStringLiteral("MONOCHROME")).compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0)
        SetPrintColor(pcMonochrome);
    SetPatient(Context().Patient(Context().CurrentPatientId()), psOther);
    FLimits = Read2430StatisticsLimits();
    TFBStatement st(Context().Transaction(),
                    QStringLiteral("select start_date, end_date, remarks from periods where pe_id = :peid"));
    st.ParamByName(QStringLiteral("peid")).SetAsInteger(Args.PeId);
    st.Execute();
    // Without a row the dates keep their initial values, the remarks stay empty and construction
    // goes on.
    if (st.HasRow()) {
        FStartDate = st.FieldByName(QStringLiteral("start_date")).AsDateTime();
        FEndDate = st.FieldByName(QStringLiteral("end_date")).AsDateTime();
        const QString remarks = st.FieldByName(QStringLiteral("remarks")).AsString();
        // CR LF comes first in the pattern so that it counts as one break: "a\r\nb" gives two
        // lines, not three. Empty text is not split, as that would give a list with one empty
        // line, while ReplaceText recognises missing remarks by an empty list.
        if (!remarks.isEmpty())
            FSLRem = remarks.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    }
    // The present label steps are saved before the printing step is set; the destructor needs them
    // to put the charts back.
    FIncProfile = AxisIncrement(Args.CrtProfile);
    FIncPuls = AxisIncrement(Args.CrtPuls);
    SetAxisIncrement(Args.CrtProfile, PrintIncrement);
    SetAxisIncrement(Args.CrtPuls, PrintIncrement);
}

// Gives both charts the label steps they had before. It reaches them through the pointers in
// FArgs, so they must still exist at this point.
T2430ProfilePrintout::~T2430ProfilePrintout()
{
    SetAxisIncrement(FArgs.CrtProfile, FIncProfile);
    SetAxisIncrement(FArgs.CrtPuls, FIncPuls);
}

void T2430ProfilePrintout::DrawPage(int PageInd1, QPainter &DC)
{
    // ReplaceText takes its figures from FStats, so they are read before the inherited drawing
    // starts.
    FStats = ReadBpStatistics(Context().Transaction(), FArgs.PeId, FLimits);
    TReportPrintout::DrawPage(PageInd1, DC);
}

QString T2430ProfilePrintout::Decimal(double Value) const
{
    return Context().Number(Value, QStringLiteral("##0.0"));
}

QString T2430ProfilePrintout::PartStartEnd(const TBpPartStats &Part) const
{
    // Both ends are dereferenced below, so one missing end is enough for the bare dash.
    if (!Part.First || !Part.Last)
        return QStringLiteral(" - ");
    const TReportContext &c = Context();
    return c.ShortDate(*Part.First) + QLatin1Char(' ') + c.ShortTime(*Part.First) + QStringLiteral("  -  ")
           + c.ShortDate(*Part.Last) + QLatin1Char(' ') + c.ShortTime(*Part.Last);
}

// Looks the field number up in three steps: the statistics blocks, the single fields, then the day
// and night differences from 311 to 315. A number found in none of them goes to the inherited
// method. The blocks cover 220-246, 250-276 and 280-306, so they neither overlap nor hide a number
// handled further down.
void T2430ProfilePrintout::ReplaceText(int PageInd1, int ID, QString &Text)
{
    const TReportContext &c = Context();
    const QString measurements = c.Text(QStringLiteral("IDS_337")) + QStringLiteral(": ");
    // The three statistics blocks: 220 (whole recording), 250 (day), 280 (night).
    for (int part = 0; part < BpPartCount; ++part) {
        const int base = 220 + part * 30;
        if (ID < base || ID > base + 26)
            continue;
        const TBpPartStats &p = FStats.Parts[part];
        if (ID == base) {
            Text = measurements + QString::number(p.Count);
            if (part == bpTotal)
                Text += QStringLiteral(" (\u2259 ") + c.Number(FStats.ValidRate, QStringLiteral("#0.0")) + QStringLiteral("%)");
        } else if (ID == base + 1) {
            // The whole recording shows the start and end stored with the period, while day and
            // night show the times held in their own statistics.
            Text = part == bpTotal ? c.ShortDate(FStartDate) + QLatin1Char(' ') + c.ShortTime(FStartDate)
                                         + QStringLiteral(" - ") + c.ShortDate(FEndDate) + QLatin1Char(' ')
                                         + c.ShortTime(FEndDate)
                                   : PartStartEnd(p);
        } else {
            // The 25 numbers from base + 2 run through the five quantities for one statistic, then
            // for the next. For example 263 in the day block gives 263 - 250 - 2 = 11, so column
            // 11 / 5 = 2, the maximum, of the quantity with index 11 % 5 = 1.
            const int column = (ID - base - 2) / BpQuantityCount;
            const TBpValueStats &v = p.Values[(ID - base - 2) % BpQuantityCount];
            const auto whole = [](const std::optional<int> &Value) {
                // A missing minimum or maximum prints as an empty field, not as 0.
                return Value ? QString::number(*Value) : QString();
            };
            switch (column) {
            case 0: Text = whole(v.Min); break;
            case 1: Text = Decimal(v.Avg); break;
            case 2: Text = whole(v.Max); break;
            case 3: Text = Decimal(v.StdDev); break;
            default: Text = Decimal(v.AboveLimit) + QLatin1Char('%'); break;
            }
        }
        return;
    }
    switch (ID) {
    case 218: Text = FArgs.Profile; return;
    case 219: Text = FArgs.Profile + QLatin1Char(' ') + FArgs.Fltr; return;
    case 310: Text = FStats.Mbps ? Decimal(*FStats.Mbps) + c.Text(QStringLiteral("IDS_515")) : NoValueMark; return;
    case 330: Text = FArgs.AddSeries + QLatin1Char(' ') + FArgs.Fltr; return;
    case 354:
        // Without remarks Text stays as it was passed in.
        if (!FSLRem.isEmpty())
            Text = FSLRem.join(QStringLiteral("\r\n"));
        return;
    default: break;
    }
    if (ID >= 311 && ID <= 315) {
        const int q = ID - 311;
        const TBpDayNightDiff &d = FStats.Differences[q];
        // Without a trend the quantities up to bqPuls show a zero percentage and those after it
        // stay blank. Otherwise the percentage is followed by one text for a fall or another for
        // the remaining case, and then by a common ending.
        if (d.Trend == btNone)
            Text = q <= bqPuls ? Decimal(0) + QLatin1Char('%') : QString();
        else
            Text = Decimal(d.Percent) + QStringLiteral("%  ")
                   + c.Text(d.Trend == btFall ? QStringLiteral("IDS_517") : QStringLiteral("IDS_518"))
                   + c.Text(QStringLiteral("IDS_519"));
        return;
    }
    TReportPrintout::ReplaceText(PageInd1, ID, Text);
}

void T2430ProfilePrintout::ReplaceArea(int PageInd1, const QString &AreaName, QPainter &DC, int X1, int Y1, int X2,
                                       int Y2)
{
    // Area names are matched without case; a name belonging to neither chart is left to the
    // inherited method.
    if (AreaName.compare(QLatin1String("PROFILE"), Qt::CaseInsensitive) == 0)
        DrawChartToArea(DC, X1, Y1, X2, Y2, FArgs.CrtProfile);
    else if (AreaName.compare(QLatin1String("PULSE"), Qt::CaseInsensitive) == 0)
        DrawChartToArea(DC, X1, Y1, X2, Y2, FArgs.CrtPuls);
    else
        TReportPrintout::ReplaceArea(PageInd1, AreaName, DC, X1, Y1, X2, Y2);
}
