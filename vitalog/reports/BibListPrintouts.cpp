/*
 * Turns query results into printed tables: self-measured readings or weights with one table per
 * day, and a billing list with one row per patient and a total. The constructors do all the work
 * in a fixed order: find the page area, set up the table or chain, read the rows, close the table,
 * and only then set the page count. PaintTable afterwards just draws the requested page from the
 * finished layout. Cells are added by position, so the order of AddCell calls must match the order
 * of the columns.
 */
#include "vitalog/reports/BibListPrintouts.h"

#include "qvu/db/QvuFBStatement.h"
#include "qvu/layout/QvuRepTable.h"

#include <QPainter>

#include <cmath>

namespace {

// Column heads with a thin line above and below; body rows without lines.
TEdgeArray ColumnEdges()
{
    return MakeEdges({1, clrBlack, 5}, {0, clrNone, 8}, {1, clrBlack, 5}, {0, clrNone, 8});
}

TEdgeArray RowEdges()
{
    return MakeEdges({0, clrNone, 5}, {0, clrNone, 8}, {0, clrNone, 5}, {0, clrNone, 8});
}

// Null gives an empty cell, while a stored 0 is printed as "0".
QString IntText(const TFBField &Field)
{
    return Field.IsNull() ? QString() : QString::number(Field.AsInt64());
}

} // namespace

// ---- Self-measurement lists ---------------------------------------------------------------------

TTonListPrintout::TTonListPrintout(TKind Kind, const QString &PageName, const TTonListArgs &Args)
    : TReportPrintout(PageName, QString()), FArgs(Args)
{
    SetJobName(Context().Text(QStringLiteral("IDS_603")));
    // The patient is the context's current one, not one from Args. It must be set before the
    // query, because the partial list takes its patient id from Patient().
    SetPatient(Context().Patient(Context().CurrentPatientId()), psOther);
    TGrNode *area = RequireArea(QStringLiteral("TABELLE"));
    FTableChain = std::make_unique<TRepTableChain>(area->Width(), area->Height(), area->Height());

    const bool readings = Kind == lkReadings;
    // The pulse pressure is computed in the query, so it is null, and its cell empty, when either
    // sys or dia is null. The names selected here are the ones the row loop asks for.
    const QString columns = readings ? QStringLiteral("sm.sys, sm.dia, sm.pulse, sm.map, sm.sys - sm.dia as pp, ")
                                     : QStringLiteral("sm.weight, ");
    const QString table = readings ? QStringLiteral("single_measures") : QStringLiteral("weights");
    QString sql;
    // The full list covers the one period Args.PeId. The partial list goes through all periods of
    // the patient except those of device '3' and limits them by date. Both leave out excluded rows
    // and sort by time, which keeps the rows of one day together.
    if (!Args.Partial) {
        sql = QStringLiteral("select %1sm.date_time, sm.nightflag, sm.remarks from %2 sm where sm.exclude = 0 "
                             "and sm.pe_id = :peid and sm.nightflag = coalesce(:nf, :nf, sm.nightflag) "
                             "order by sm.date_time")
                  .arg(columns, table);
    } else {
        sql = QStringLiteral("select %1sm.date_time, sm.nightflag, sm.remarks from patients pa "
                             "join periods pe on pe.pa_id = pa.pa_id join %2 sm on sm.pe_id = pe.pe_id "
                             "where pa.pa_id = :paid and pe.device <> '3' and sm.exclude = 0 "
                             "and sm.date_time >= :dfrom and sm.date_time <= :dto "
                             "and sm.nightflag = coalesce(:nf, :nf, sm.nightflag) order by sm.date_time")
                  .arg(columns, table);
    }
    TFBStatement st(Context().Transaction(), sql);
    if (!Args.Partial) {
        st.ParamByName(QStringLiteral("peid")).SetAsInteger(Args.PeId);
    } else {
        st.ParamByName(QStringLiteral("paid")).SetAsInteger(Patient().PaId);
        // The time of day is cut off so that the first and last day count in full: From 45000.6
        // becomes 45000.0, and To 45002.3 becomes 45003.0, the midnight after the last day.
        st.ParamByName(QStringLiteral("dfrom")).SetAsDateTime(std::floor(Args.From));
        st.ParamByName(QStringLiteral("dto")).SetAsDateTime(std::floor(Args.To) + 1);
    }
    // With null, coalesce falls through to the column itself and the test compares nightflag with
    // itself, so day and night rows both pass. Otherwise only rows with flag 0, or 1 for the other
    // range, remain.
    if (Args.Range == rgTotal)
        st.ParamByName(QStringLiteral("nf")).SetNull();
    else
        st.ParamByName(QStringLiteral("nf")).SetAsInteger(Args.Range == rgMorning ? 0 : 1);

    // The first callback creates a day's table, the second passes it to the chain under a title of
    // weekday and date. The chain owns the table from then on.
    TDayTables days([this, Kind] { return NewDayTable(Kind); },
                    [this](TRepTable *Day, TDateTime Date) {
                        FTableChain->AddTable(Day, FormatDateTime(QStringLiteral("ddd, "), Date) + Context().ShortDate(Date),
                                              nullptr, 50, 15, 0, 0, false);
                    });
    st.Open();
    while (st.Next()) {
        const TDateTime when = st.FieldByName(QStringLiteral("date_time")).AsDateTime();
        TRepTable *day = days.Day(when);
        // Time first, then the values, then the remarks: the order in which NewDayTable adds its
        // columns. A column added there needs its cell at the same place here.
        day->AddRow(RowEdges(), clrNone);
        day->AddCell(FormatDateTime(QStringLiteral("hh:nn"), when));
        if (readings) {
            for (const char *c : {"sys", "dia", "pulse", "map", "pp"})
                day->AddCell(IntText(st.FieldByName(QLatin1String(c))));
        } else {
            const TFBField weight = st.FieldByName(QStringLiteral("weight"));
            day->AddCell(weight.IsNull() ? QString() : Context().Number(weight.AsDouble(), QStringLiteral("##0.0")));
        }
        day->AddCell(st.FieldByName(QStringLiteral("remarks")).AsString());
    }
    // The last day (the chain frees a table without rows: no empty day is printed).
    days.Finish();
    // Must follow Finish, since the last day is missing from the chain, and so from the page
    // count, until then.
    SetPages(FTableChain->Pages());
}

// Defined here, where the included header makes the table types complete; unique_ptr needs the
// full type to delete its object.
TTonListPrintout::~TTonListPrintout() = default;

// Returns a new table with columns but no rows, which the caller takes over. The widths add up to
// 1900 for readings (140 + 120 + 120 + 130 + 130 + 120 + 1140) and to 1460 for weights (140 + 180
// + 1140).
TRepTable *TTonListPrintout::NewDayTable(TKind Kind) const
{
    auto *t = new TRepTable(10, 10);
    TFontRes *head = RepFonts().Font(10, RepDefaultFontName, TFontStyles(), 0);
    t->SetHeadRowFont(head);
    const TReportContext &c = Context();
    // Gives the columns the same edges and font, so that they differ only in text, width and
    // alignment.
    const auto col = [&](const QString &Text, int Width, TCellHorzAlign Align) {
        t->AddCol(Text, Width, ColumnEdges(), Align, cvaTop, clrNone, head);
    };
    col(c.Text(QStringLiteral("IDS_152")), 140, chaLeft);
    if (Kind == lkReadings) {
        col(c.Text(QStringLiteral("strCSys")), 120, chaRight);
        col(c.Text(QStringLiteral("strCDia")), 120, chaRight);
        col(c.Text(QStringLiteral("strCPuls")), 130, chaRight);
        col(c.Text(QStringLiteral("strCMap")), 130, chaRight);
        col(c.Text(QStringLiteral("strCPP")), 120, chaRight);
    } else {
        col(c.Text(QStringLiteral("strStr41")), 180, chaRight);
    }
    col(c.Text(QStringLiteral("IDS_74")), 1140, chaLeft);
    return t;
}

void TTonListPrintout::PaintTable(QPainter &DC, int PageInd1, int X1, int Y1, int X2, int Y2)
{
    FTableChain->Paint(DC, PageInd1, X1, Y1, X2);
}

// Only the kind and the page name are chosen here; the base constructor has read the rows and set
// the pages by the time it returns.
TTonMeasPrintout::TTonMeasPrintout(const TTonListArgs &Args)
    : TTonListPrintout(lkReadings, QStringLiteral("RptTonMeasures"), Args)
{
}

TTonWeightsListPrintout::TTonWeightsListPrintout(const TTonListArgs &Args)
    : TTonListPrintout(lkWeights, QStringLiteral("RptTonWeights"), Args)
{
}

// ---- The billing list ---------------------------------------------------------------------------

TCalcListPrintout::TCalcListPrintout(const TCalcListArgs &Args)
    : TReportPrintout(QStringLiteral("RptCalcList"), QString()), FArgs(Args)
{
    SetJobName(Context().Text(QStringLiteral("IDS_952")));
    TGrNode *area = RequireArea(QStringLiteral("TABELLE"));
    // A single table without a chain, as the list isn't split by day. It breaks into pages itself
    // in Finalize.
    FTable = std::make_unique<TRepTable>(10, 10);
    FTable->AddCol(Context().Text(QStringLiteral("IDS_917")), 680, ColumnEdges(), chaLeft, cvaTop, clrNone, nullptr);
    FTable->AddCol(Context().Text(QStringLiteral("IDS_49")), 240, ColumnEdges(), chaLeft, cvaTop, clrNone, nullptr);
    FTable->AddCol(Context().Text(QStringLiteral("IDS_919")), 240, ColumnEdges(), chaRight, cvaTop, clrNone, nullptr);

    // Up to the end of the last day: the range ends before midnight after it.
    const QString sql = Args.IsAppABI
                            ? QStringLiteral("select pa.name, pa.prename, pa.pa_no, count(*) as ct from measures me "
                                             "join patients pa on pa.pa_id = me.pa_id "
                                             "where me.date_pre >= :ds and me.date_pre < :de "
                                             "group by pa.pa_id, pa.name, pa.prename, pa.pa_no, pa.pa_no_sort "
                                             "order by pa.pa_no_sort")
                            : QStringLiteral("select pa.name, pa.prename, pa.pa_no, count(*) as ct from periods pe "
                                             "join patients pa on pa.pa_id = pe.pa_id "
                                             "where pe.device = '3' and pe.start_date >= :ds and pe.start_date < :de "
                                             "group by pa.pa_id, pa.name, pa.prename, pa.pa_no, pa.pa_no_sort "
                                             "order by pa.pa_no_sort");
    // One query counts measures by date_pre, the other counts periods of device '3' by start date.
    // Grouping by pa_id keeps patients of the same name apart, and the inner join leaves out
    // patients with nothing in the range.
    TFBStatement st(Context().Transaction(), sql);
    st.ParamByName(QStringLiteral("ds")).SetAsDateTime(Args.Start);
    // An End of 45002.3 becomes 45003.0, and the strict comparison in the query keeps that
    // midnight itself out.
    st.ParamByName(QStringLiteral("de")).SetAsDateTime(std::floor(Args.End) + 1);
    st.Open();
    while (st.Next()) {
        const QString prename = st.FieldByName(QStringLiteral("prename")).AsString();
        const int count = st.FieldByName(QStringLiteral("ct")).AsInteger();
        FTable->AddRow(RowEdges(), clrNone);
        // The comma appears only with a first name, so a patient without one is listed by name
        // alone.
        FTable->AddCell(st.FieldByName(QStringLiteral("name")).AsString()
                        + (prename.isEmpty() ? QString() : QStringLiteral(", ") + prename));
        FTable->AddCell(st.FieldByName(QStringLiteral("pa_no")).AsString());
        FTable->AddCell(QString::number(count));
        FSum += count;
    }
    // The total row takes the edges of the column heads and so gets a line above and below. It is
    // added even when no patient was found. The empty second cell keeps the sum under the counts.
    FTable->AddRow(ColumnEdges(), clrNone);
    FTable->AddCell(Context().Text(QStringLiteral("IDS_964")));
    FTable->AddCell(QString());
    FTable->AddCell(QString::number(FSum));
    // Comes after the total row, so that this row is laid out too, and before Pages() is asked for
    // the count.
    FTable->Finalize(area->Height(), area->Height());
    SetPages(FTable->Pages());
}

TCalcListPrintout::~TCalcListPrintout() = default;

void TCalcListPrintout::ReplaceText(int PageInd1, int ID, QString &Text)
{
    switch (ID) {
    case 102:
        Text = Context().Text(FArgs.IsAppABI ? QStringLiteral("IDS_955") : QStringLiteral("IDS_956"));
        return;
    case 103: Text = Context().ShortDate(FArgs.Start) + QStringLiteral(" - ") + Context().ShortDate(FArgs.End); return;
    // Gives the page and the page count, for example "2/5"; the count is the one set at the end of
    // the constructor.
    case 216: Text = QStringLiteral("%1/%2").arg(PageInd1).arg(Pages()); return;
    default: TReportPrintout::ReplaceText(PageInd1, ID, Text);
    }
}

// The table was laid out in the constructor, so drawing needs only the page number and the upper
// left corner.
void TCalcListPrintout::PaintTable(QPainter &DC, int PageInd1, int X1, int Y1, int X2, int Y2)
{
    FTable->Paint(DC, PageInd1, X1, Y1);
}
