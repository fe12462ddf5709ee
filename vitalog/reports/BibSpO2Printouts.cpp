/*
 * Prints the oxygen saturation reports of one period: a list of its events and a single sheet with
 * key figures, remarks and two charts. Both constructors read the patient, the figures and their
 * rows from the database, so drawing only formats what is already held. Placeholder ids and areas
 * a report does not handle itself go on to the base class, which supplies the doctor, page number,
 * patient and logo. Page counts are set at the end of construction.
 */
#include "vitalog/reports/BibSpO2Printouts.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/layout/QvuRepTable.h"

namespace {

// A date in the short date format, a blank and a time in the given format.
QString DateAndTime(const TReportContext &C, TDateTime Value, const QString &TimeFormat)
{
    return C.ShortDate(Value) + QLatin1Char(' ') + FormatDateTime(TimeFormat, Value);
}

// A missing value prints as nothing, which keeps it apart from a measured 0 percent.
QString PercentOrEmpty(const std::optional<double> &Value)
{
    return Value ? O2PercentText(*Value) : QString();
}

} // namespace

// ---- The event list -------------------------------------------------------------------------

TSpO2EventPrintout::TSpO2EventPrintout(int PeID)
    : TReportPrintout(QStringLiteral("RptO2Events"), QStringLiteral("O2 Event List")), FPeID(PeID)
{
    const TReportContext &c = Context();
    SetPatient(c.Patient(c.CurrentPatientId()), psOther);
    FFigures = ReadO2PeriodFigures(c.Transaction(), FPeID);
    // Fetched before the table is built, so a layout without the area fails before the events are
    // queried. The height later decides how many rows fit on a page.
    const int height = RequireArea(QStringLiteral("TABELLE"))->Height();
    FTable = std::make_unique<TRepTable>(10, 10);
    // The AddCell calls in the loop below fill these five columns by position, so a column added
    // or moved here needs the same change there.
    FTable->AddCol(c.Text(QStringLiteral("IDS_1181")), 500, chaLeft, clrNone);
    FTable->AddCol(c.Text(QStringLiteral("IDS_1182")), 500, chaLeft, clrNone);
    FTable->AddCol(c.Text(QStringLiteral("IDS_1183")), 300, chaLeft, clrNone);
    FTable->AddCol(c.Text(QStringLiteral("IDS_1184")), 300, chaRight, clrNone);
    FTable->AddCol(c.Text(QStringLiteral("IDS_1185")), 300, chaRight, clrNone);

    const QString longTime = c.Format().LongTimeFormat;
    // The database computes the duration in seconds, and the rows come sorted by start time
    // because the table prints them in the order they are added.
    TFBStatement st(c.Transaction(),
                    QStringLiteral("select start_time, end_time, ev_avg, ev_min, datediff(second, start_time, end_time) "
                                   "as duration from o2events where pe_id = :pe_id order by start_time"));
    st.ParamByName(QStringLiteral("pe_id")).SetAsInteger(FPeID);
    st.Open();
    while (st.Next()) {
        FTable->AddRow();
        FTable->AddCell(FormatDateTime(longTime, st.FieldByName(QStringLiteral("start_time")).AsDateTime()));
        FTable->AddCell(FormatDateTime(longTime, st.FieldByName(QStringLiteral("end_time")).AsDateTime()));
        // O2DurationText takes a fraction of a day, hence the division by the 86400 seconds of a
        // day: 90 seconds become about 0.00104.
        FTable->AddCell(O2DurationText(st.FieldByName(QStringLiteral("duration")).AsDouble() / 86400.0));
        FTable->AddCell(c.Number(st.FieldByName(QStringLiteral("ev_avg")).AsDouble(), QStringLiteral("#0.0")));
        FTable->AddCell(c.Number(st.FieldByName(QStringLiteral("ev_min")).AsDouble(), QStringLiteral("#,##")));
    }
    FTable->Finalize(height, height);
    // The number of pages is known only after Finalize has divided the rows, so this must stay
    // last.
    SetPages(FTable->Pages());
}

TSpO2EventPrintout::~TSpO2EventPrintout() = default;

void TSpO2EventPrintout::ReplaceText(int PageInd1, int ID, QString &Text)
{
    // Handled before the base class is asked; the span comes from the figures read at construction
    // and is the same on each page.
    if (ID == 331) {
        const QString longTime = Context().Format().LongTimeFormat;
        Text = QStringLiteral("Total: ") + DateAndTime(Context(), FFigures.First, longTime) + QStringLiteral(" - ")
               + DateAndTime(Context(), FFigures.Last, longTime);
        return;
    }
    TReportPrintout::ReplaceText(PageInd1, ID, Text);
}

void TSpO2EventPrintout::PaintTable(QPainter &DC, int PageInd1, int X1, int Y1, int X2, int Y2)
{
    // Only the upper left corner is needed, because the rows were already divided for the area's
    // height. Printout pages and table pages run in step, so the index is passed on unchanged.
    FTable->Paint(DC, PageInd1, X1, Y1);
}

// ---- The profile sheet ----------------------------------------------------------------------

TSpO2ProfilePrintout::TSpO2ProfilePrintout(int PeID, QChart *CrtPuls, QChart *CrtSpO2)
    : TReportPrintout(QStringLiteral("RptO2Profile"), QStringLiteral("O2 Profile")), FPeID(PeID), FCrtSpO2(CrtSpO2),
      FCrtPuls(CrtPuls)
{
    const TReportContext &c = Context();
    SetPatient(c.Patient(c.CurrentPatientId()), psOther);
    TFBStatement st(c.Transaction(), QStringLiteral("select remarks from periods where pe_id = :pe_id"));
    st.ParamByName(QStringLiteral("pe_id")).SetAsInteger(FPeID);
    st.Execute();
    // Without a row, or with a NULL remark, the list stays empty, and placeholders 355 and 356
    // then add nothing.
    if (st.HasRow() && !st.Fields(0).IsNull()) {
        QString remarks = st.Fields(0).AsString();
        // Line ends are unified before splitting, otherwise each line of a Windows text would keep
        // a carriage return at its end.
        remarks.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        FSLRem = remarks.split(QLatin1Char('\n'));
    }
    // The returned nodes are not needed. The two calls make a layout without a chart area fail at
    // construction instead of printing a sheet that lacks a chart.
    RequireArea(QStringLiteral("SPO2"));
    RequireArea(QStringLiteral("PULS"));
    FFigures = ReadO2PeriodFigures(c.Transaction(), FPeID);
    SetPages(1);
}

TSpO2ProfilePrintout::~TSpO2ProfilePrintout() = default;

void TSpO2ProfilePrintout::ReplaceText(int PageInd1, int ID, QString &Text)
{
    const TO2PeriodFigures &f = FFigures;
    const QString shortTime = Context().Format().ShortTimeFormat;
    // Captions and values are separate placeholders: 335 to 340 are captions whose values lie ten
    // higher, so 337 belongs to 347, while caption 352 has its value at 353.
    switch (ID) {
    case 332:
        Text = QStringLiteral("Zeitraum: ") + DateAndTime(Context(), f.First, shortTime) + QStringLiteral(" - ")
               + DateAndTime(Context(), f.Last, shortTime);
        return;
    case 335: Text = QStringLiteral("Gesamtdauer"); return;
    case 336: Text = QStringLiteral("Mittelwert"); return;
    case 337: Text = QStringLiteral("Tiefpunkt"); return;
    case 338: Text = QStringLiteral("Anzahl Events"); return;
    case 339: Text = QStringLiteral("Mittlere Eventdauer"); return;
    case 340: Text = QStringLiteral("Dauer (<88%)"); return;
    case 352: Text = QStringLiteral("Artefakt-Rate"); return;
    // The difference of two TDateTime values is already in days, so unlike the durations below it
    // needs no division.
    case 345: Text = O2DurationText(f.Last - f.First); return;
    case 346: Text = PercentOrEmpty(f.AvgO2); return;
    case 347: Text = f.MinAbs ? QString::number(*f.MinAbs) + QLatin1Char('%') : QString(); return;
    case 348: Text = QString::number(f.EventCount); return;
    case 349: Text = O2DurationText(f.AvgEventDuration / 86400.0); return;
    // The count is taken as seconds, so 120 prints as two minutes; a missing count is shown as a
    // duration of zero.
    case 350: Text = O2DurationText(f.Count88.value_or(0) / 86400.0); return;
    case 353: Text = PercentOrEmpty(f.ArtRate); return;
    case 355:
        // Takes at most the first two lines and drops the rest. The cast gives qMin two arguments
        // of the same type, which it requires.
        for (int i = 0; i < qMin(2, int(FSLRem.size())); ++i)
            Text += FSLRem.at(i) + QLatin1Char('\n');
        return;
    case 356:
        if (!FSLRem.isEmpty())
            Text = Context().Text(QStringLiteral("IDS_346"));
        return;
    default: TReportPrintout::ReplaceText(PageInd1, ID, Text);
    }
}

void TSpO2ProfilePrintout::ReplaceArea(int PageInd1, const QString &AreaName, QPainter &DC, int X1, int Y1, int X2,
                                       int Y2)
{
    // The chart areas are caught here and the others go to the base class, which would ignore
    // these two names. A null chart leaves its area blank, since DrawChartToArea returns at once.
    if (AreaName.compare(QLatin1String("SPO2"), Qt::CaseInsensitive) == 0)
        DrawChartToArea(DC, X1, Y1, X2, Y2, FCrtSpO2);
    else if (AreaName.compare(QLatin1String("PULS"), Qt::CaseInsensitive) == 0)
        DrawChartToArea(DC, X1, Y1, X2, Y2, FCrtPuls);
    else
        TReportPrintout::ReplaceArea(PageInd1, AreaName, DC, X1, Y1, X2, Y2);
}
