/*
 * Fills the placeholders and chart areas of the two self-measurement sheets from the period row,
 * the statistics and the caller's charts. Each constructor picks the layout page, sets the patient
 * and reads the period's dates and its limits between morning and afternoon. ReplaceText then
 * turns a placeholder id into a figure by arithmetic on its number, and ReplaceArea turns an area
 * name into a chart; what neither knows goes on to TReportPrintout. The sheets differ in when they
 * read: the profile sheet fills FStats anew in DrawPage, the weight sheet fills it once in its
 * constructor.
 */
#include "vitalog/reports/BibTonPrintouts.h"

#include "qvu/db/QvuFBStatement.h"

#include <QChart>

namespace {

// The layout page of a sheet: the one without the lower chart for "no additional series".
QString PageOf(TAdditionalSeries AddS, const char *WithChart, const char *Without)
{
    // The names must match entries of MakePages in UntReportLayout.cpp; the page without the lower
    // chart also lacks that chart's caption id (327 or 328).
    return QLatin1String(AddS == asNone ? Without : WithChart);
}

// The defaults hold when the row or a limit is missing. The fraction of a TDateTime is the time of
// day, so 0 is 00:00 and 0.5 is 12:00: without limits of its own a period is split at noon.
struct TPeriodRow
{
    TDateTime Start = 0, End = 0, DayStart = 0, NightStart = 0.5;
};

// An unknown PeId is no error here: the defaults come back unchanged, with both dates 0.
TPeriodRow ReadPeriodRow(const TReportContext &C, int PeId)
{
    TPeriodRow r;
    TFBStatement st(C.Transaction(),
                    QStringLiteral("select start_date, end_date, daystart, nightstart from periods where pe_id = :peid"));
    st.ParamByName(QStringLiteral("peid")).SetAsInteger(PeId);
    st.Execute();
    if (st.HasRow()) {
        r.Start = st.FieldByName(QStringLiteral("start_date")).AsDateTime();
        r.End = st.FieldByName(QStringLiteral("end_date")).AsDateTime();
        // A NULL limit keeps its default instead of being read as a time; the same holds for
        // nightstart below.
        if (!st.FieldByName(QStringLiteral("daystart")).IsNull())
            r.DayStart = st.FieldByName(QStringLiteral("daystart")).AsDateTime();
        if (!st.FieldByName(QStringLiteral("nightstart")).IsNull())
            r.NightStart = st.FieldByName(QStringLiteral("nightstart")).AsDateTime();
    }
    return r;
}

QString Decimal(const TReportContext &C, double Value)
{
    return C.Number(Value, QStringLiteral("##0.0"));
}

// The morning/afternoon difference in one text; without a morning average Empty decides
// between "0.0%" and nothing.
QString DifferenceText(const TReportContext &C, const TBpDayNightDiff &D, bool Empty)
{
    if (D.Trend == btNone)
        return Empty ? QString() : Decimal(C, 0) + QLatin1Char('%');
    // btNone has left above, so whatever is not btFall takes IDS_518. A Percent of 12.34 is
    // printed with one decimal, then the percent sign, two spaces and the texts.
    return Decimal(C, D.Percent) + QStringLiteral("%  ")
           + C.Text(D.Trend == btFall ? QStringLiteral("IDS_517") : QStringLiteral("IDS_518")) + C.Text(QStringLiteral("IDS_894"));
}

// Cuts the minutes without rounding: 06:45 becomes "06:00".
QString HourOf(TDateTime Value)
{
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(Value, h, m, s, ms);
    return QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
}

bool Named(const QString &AreaName, const char *Name)
{
    return AreaName.compare(QLatin1String(Name), Qt::CaseInsensitive) == 0;
}

} // namespace

// ---- The profile sheet ------------------------------------------------------------------------

TTonProfilePrintout::TTonProfilePrintout(const TTonProfileArgs &Args)
    : TReportPrintout(PageOf(Args.AddS, "RptTonProfile", "RptTonPrfNoPulse"), QString()), FArgs(Args)
{
    SetPatient(Context().Patient(Args.PaId), psOther);
    // The limits are read once and used again by every DrawPage; FStats stays at its initial state
    // until the first page is drawn.
    FLimits = ReadTonStatisticsLimits();
    const TPeriodRow row = ReadPeriodRow(Context(), Args.PeId);
    FStartDate = row.Start;
    FEndDate = row.End;
    FDayStart = row.DayStart;
    FNightStart = row.NightStart;
}

void TTonProfilePrintout::DrawPage(int PageInd1, QPainter &DC)
{
    // A partial range of whole days reaches up to the day after the last one, 00:00 included.
    const TBpRange range = FArgs.Partial ? TBpRange::PartialRange(FArgs.PaId, FArgs.From, FArgs.To + 1)
                                         : TBpRange::Period(FArgs.PeId);
    // Has to come before the base class draws the page, because ReplaceText answers the statistics
    // ids from FStats.
    FStats = ReadBpRangeStatistics(Context().Transaction(), range, FLimits);
    TReportPrintout::DrawPage(PageInd1, DC);
}

// Prints To itself, not the To + 1 that DrawPage reads up to, so the text names the last day
// included.
QString TTonProfilePrintout::Dates() const
{
    const TReportContext &c = Context();
    return FArgs.Partial ? c.ShortDate(FArgs.From) + QStringLiteral(" - ") + c.ShortDate(FArgs.To)
                         : c.ShortDate(FStartDate) + QStringLiteral(" - ") + c.ShortDate(FEndDate);
}

void TTonProfilePrintout::ReplaceText(int PageInd1, int ID, QString &Text)
{
    const TReportContext &c = Context();
    // The three statistics blocks: 220 (all readings), 250 (morning), 280 (afternoon).
    for (int part = 0; part < BpPartCount; ++part) {
        // The blocks cover 220 to 246, 250 to 276 and 280 to 306: two heading ids, then 25 values.
        // They do not overlap, so the first match may return; ids in the gaps fall through to the
        // tests below.
        const int base = 220 + part * 30;
        if (ID < base || ID > base + 26)
            continue;
        const TBpPartStats &p = FStats.Parts[part];
        if (ID == base) {
            Text = c.Text(QStringLiteral("IDS_337")) + QStringLiteral(": ") + QString::number(p.Count)
                   + c.Text(QStringLiteral("IDS_707")) + QString::number(FStats.Arrhythmias[part]);
        } else if (ID == base + 1) {
            const QString hhnn = QStringLiteral("hh:nn");
            // The afternoon uses the same two limits in reverse. With the defaults the morning
            // reads (00:00-12:00) and the afternoon (12:00-00:00).
            Text = Dates() + (part == bpTotal ? QStringLiteral(" (00:00-24:00)")
                              : part == bpDay ? QStringLiteral(" (") + FormatDateTime(hhnn, FDayStart) + QLatin1Char('-')
                                                    + FormatDateTime(hhnn, FNightStart) + QLatin1Char(')')
                                              : QStringLiteral(" (") + FormatDateTime(hhnn, FNightStart) + QLatin1Char('-')
                                                    + FormatDateTime(hhnn, FDayStart) + QLatin1Char(')'));
        } else {
            // The ids run down the quantities first, then across the columns. With five
            // quantities, id 259 in the block of 250 has offset 7: column 7 / 5 = 1, the average,
            // of quantity 7 % 5 = 2. StatSection in the layout numbers its cells by the same rule,
            // so both must change together.
            const int column = (ID - base - 2) / BpQuantityCount;
            const TBpValueStats &v = p.Values[(ID - base - 2) % BpQuantityCount];
            const auto whole = [](const std::optional<int> &Value) { return Value ? QString::number(*Value) : QString(); };
            switch (column) {
            case 0: Text = whole(v.Min); break;
            case 1: Text = Decimal(c, v.Avg); break;
            case 2: Text = whole(v.Max); break;
            case 3: Text = Decimal(c, v.StdDev); break;
            default: Text = Decimal(c, v.AboveLimit) + QLatin1Char('%'); break;
            }
        }
        return;
    }
    if (ID == 218 || ID == 219) {
        Text = FArgs.Profile;
    } else if (ID == 327) {
        Text = FArgs.AddProfile;
    } else if (ID >= 311 && ID <= 315) {
        const int q = ID - 311;
        // Without a trend the quantities up to bqPuls print "0.0%", the later ones stay blank.
        Text = DifferenceText(c, FStats.Differences[q], q > bqPuls);
    } else {
        TReportPrintout::ReplaceText(PageInd1, ID, Text);
    }
}

void TTonProfilePrintout::ReplaceArea(int PageInd1, const QString &AreaName, QPainter &DC, int X1, int Y1, int X2, int Y2)
{
    if (Named(AreaName, "PROFILE"))
        DrawChartToArea(DC, X1, Y1, X2, Y2, FArgs.CrtProfile);
    else if (Named(AreaName, "PULSE"))
        DrawChartToArea(DC, X1, Y1, X2, Y2, FArgs.CrtPuls);
    else
        TReportPrintout::ReplaceArea(PageInd1, AreaName, DC, X1, Y1, X2, Y2);
}

// ---- The weight sheet -------------------------------------------------------------------------

TTonWeightPrintout::TTonWeightPrintout(const TTonWeightArgs &Args)
    : TReportPrintout(PageOf(Args.AddS, "RptTonWeightStat", "RptTonWghtStatNoPulse"), QString()), FArgs(Args)
{
    const TPatientRecord patient = Context().Patient(Args.PaId);
    SetPatient(patient, psOther);
    const TPeriodRow row = ReadPeriodRow(Context(), Args.PeId);
    FStartDate = row.Start;
    FEndDate = row.End;
    FDayStart = row.DayStart;
    FNightStart = row.NightStart;
    // The patient's PaSize goes into the statistics, which is why the record is kept in a local
    // above.
    FStats = ReadWeightStatistics(Context().Transaction(), Args.PeId, ReadTonBmiLimit(), patient.PaSize);
}

void TTonWeightPrintout::ReplaceText(int PageInd1, int ID, QString &Text)
{
    const TReportContext &c = Context();
    for (int part = 0; part < BpPartCount; ++part) {
        const int base = 220 + part * 30;
        // The last id is the BMI share: 2 + 4 * 5 + 1 = 23. The ids base + 24 to base + 26, which
        // the profile sheet fills, go to the base class here.
        if (ID < base || ID > base + 23)
            continue;
        const TWeightPartStats &p = FStats.Parts[part];
        const QString dates = c.ShortDate(FStartDate) + QStringLiteral(" - ") + c.ShortDate(FEndDate);
        // Per column (minimum, average, maximum, deviation, share) the weight, then the BMI.
        const double weight[] = {p.WeightMin, p.WeightAvg, p.WeightMax, p.WeightStdDev, p.WeightAboveLimit};
        const double bmi[] = {p.BmiMin, p.BmiAvg, p.BmiMax, p.BmiStdDev, p.BmiAboveLimit};
        // This is -2 and -1 for the two heading ids. In C++ -2 % 5 is -2 and would pass the "<= 1"
        // test further down, so the branches for base and base + 1 must stay ahead of it.
        const int offset = ID - base - 2;
        if (ID == base) {
            Text = c.Text(QStringLiteral("IDS_337")) + QStringLiteral(": ") + QString::number(p.Count);
        } else if (ID == base + 1) {
            Text = dates + (part == bpTotal ? QStringLiteral(" (00:00-24:00)")
                            : part == bpDay ? QStringLiteral(" (") + HourOf(FDayStart) + QLatin1Char('-') + HourOf(FNightStart) + QLatin1Char(')')
                                            : QStringLiteral(" (") + HourOf(FNightStart) + QLatin1Char('-') + HourOf(FDayStart) + QLatin1Char(')'));
        } else if (offset % BpQuantityCount <= 1) {
            // Id 233 has offset 11: column 2, remainder 1, so the highest BMI. Remainders 2 to 4
            // belong to no row of this sheet and go to the base class.
            const int column = offset / BpQuantityCount;
            Text = Decimal(c, offset % BpQuantityCount == 0 ? weight[column] : bmi[column]);
            if (column == 4)
                Text += QLatin1Char('%');
        } else {
            TReportPrintout::ReplaceText(PageInd1, ID, Text);
        }
        return;
    }
    switch (ID) {
    case 311: Text = DifferenceText(c, FStats.WeightDifference, false); return;
    case 312: Text = DifferenceText(c, FStats.BmiDifference, false); return;
    case 328: Text = FArgs.ProfileAdd; return;
    case 329: Text = FArgs.Profile; return;
    default: TReportPrintout::ReplaceText(PageInd1, ID, Text); return;
    }
}

void TTonWeightPrintout::ReplaceArea(int PageInd1, const QString &AreaName, QPainter &DC, int X1, int Y1, int X2, int Y2)
{
    if (Named(AreaName, "SYS_DIA"))
        DrawChartToArea(DC, X1, Y1, X2, Y2, FArgs.CrtSysDia);
    else if (Named(AreaName, "BMI_WEIGHT"))
        DrawChartToArea(DC, X1, Y1, X2, Y2, FArgs.CrtBMIWeight);
    else
        TReportPrintout::ReplaceArea(PageInd1, AreaName, DC, X1, Y1, X2, Y2);
}
