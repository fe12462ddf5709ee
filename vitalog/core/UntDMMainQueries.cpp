/*
 * Configures and opens the shared queries behind the grids for patients, measurements, periods and
 * readings, and supports patient numbering and the patient search. Each Set...Query method hands
 * statement, key, master link and columns to SetupQuery, which starts from a cleared query.
 * OpenQueries runs these methods, lays the stored grid widths over the defaults and opens masters
 * before details: patients lead to measurements and periods, periods to their readings, weights or
 * events. The queries with parameters are only configured there and stay closed. NextFreePatientNo
 * reads the patients table with its own statement, while FillPatientSearchFields takes its indexes
 * from the open patients query.
 */
#include "vitalog/core/UntDMMainQueries.h"

#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuMisc.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntWindowMessages.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>

#include <algorithm>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Lines of a stored list (the text of a string list), empty lines dropped.
QStringList StoredLines(const QString &Text)
{
    // A run of CR and LF counts as one break, so lists stored with either line ending read alike;
    // an empty text gives an empty list.
    return Text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
}

// A width by screen resolution: 96 dpi, 120 dpi, any other.
int ByDpi(int W96, int W120, int WOther)
{
    // Without a primary screen 96 dpi is assumed. The value is rounded before the exact
    // comparison: 95.8 counts as 96, while 110 or 144 matches neither case and takes WOther.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInch()) : 96;
    return dpi == 96 ? W96 : dpi == 120 ? W120 : WOther;
}

// One visible column of a grid: title, display format, alignment ('L', 'R', 'C' or 0) and width.
struct TColumn
{
    // One spelling serves both the column settings and the display order, so it has to be the name
    // under which the query knows the column.
    QString Name;
    // A null title sets nothing; the title " " is not null and is set, which gives a header
    // without text.
    QString Title;
    QString Format;
    char Align = 0;
    // 0 sets no width, as for the remarks column RMK of the patients.
    int Width = 0;
};

// Clears the statement and every list of a query (the "Set...Query" start).
void ClearQuery(TFBDataset *Q)
{
    // Closed first, so that statement and links are not exchanged under an open query. What
    // SetupQuery and its callers set is emptied here, so a repeated setup inherits no old columns,
    // ordering or attributes.
    Q->Close();
    Q->SetSQL(QString());
    Q->SetKeyLinks({});
    Q->SetMasterLinks({});
    Q->SetMasterSource(nullptr);
    Q->SetOrderingItems({});
    Q->SetOrderingLinks({});
    Q->SetOrderingItemNo(0);
    Q->ClearColumnSettings();
    Q->SetFieldsIndex({});
    Q->SetColumnAttributes({});
}

// The statement, key, master, visible columns in their order and hidden columns of a query.
void SetupQuery(TFBDataset *Q, const QString &Sql, const QString &Key, TFBDataset *Master, const QString &MasterLink,
                const QList<TColumn> &Visible, const QStringList &Hidden)
{
    // Must stay first: it would wipe the settings made below. For the same reason callers add
    // attributes, ordering and further column settings only after SetupQuery has returned.
    ClearQuery(Q);
    Q->SetSQL(Sql);
    Q->SetKeyLinks({Key});
    // Without a master, MasterLink is ignored and the query stands alone. A link reads detail
    // column = master column, as in ME.PA_ID=PATIENTS.PA_ID.
    if (Master) {
        Q->SetMasterSource(Master);
        Q->SetMasterLinks({MasterLink});
    }
    QStringList order;
    for (const TColumn &c : Visible) {
        order << c.Name;
        if (!c.Title.isNull())
            Q->SetColumnTitle(c.Name, c.Title);
        if (!c.Format.isEmpty())
            Q->SetColumnDisplayFormat(c.Name, c.Format);
        // Any letter other than 'L' and 'R' centres the column; 0 leaves its alignment alone.
        if (c.Align)
            Q->SetColumnAlignment(c.Name, (c.Align == 'L'   ? Qt::AlignLeft
                                           : c.Align == 'R' ? Qt::AlignRight
                                                            : Qt::AlignHCenter) |
                                              Qt::AlignVCenter);
        if (c.Width > 0)
            Q->SetColumnWidth(c.Name, c.Width);
    }
    // Only the columns of Visible get a place in the order; an empty list, as for the raw pulse
    // wave data, prescribes none.
    Q->SetFieldsIndex(order);
    // Hiding comes last, so it decides for a column named in both lists.
    for (const QString &h : Hidden)
        Q->SetColumnVisible(h, false);
}

// Read at the moment of the call: the queries receive finished format strings, so a changed date
// or time format reaches a grid only when its Set...Query method runs again.
QString ShortDate() { return FormatSettings().ShortDateFormat; }
QString ShortTime() { return FormatSettings().ShortTimeFormat; }
// "ddd, " + short date + " - " + short time: the reading grids' date column.
QString ReadingDateFormat() { return QStringLiteral("ddd, ") + ShortDate() + QStringLiteral(" - ") + ShortTime(); }

// For the queries with an EXCLUDE column; it has to be set again after each SetupQuery, which
// empties the attributes.
const QString ExcludeAttribute = QStringLiteral("EXCLUDE=BOOLEAN=1,0");

// The leading decimal number of a text (0 when it does not start with a digit).
qint64 LeadingNumber(const QString &Text)
{
    qint64 n = 0;
    for (QChar c : Text) {
        // isDigit also accepts digits of other scripts, whose codes lie above '9'; the number ends
        // there, since subtracting '0' is right only for ASCII digits. "12-B7" gives 12, "B7"
        // gives 0.
        if (!c.isDigit() || c.unicode() > '9')
            break;
        // The cap at 10^12 keeps a long run of digits from overflowing: the next step reaches at
        // most 10^13 + 9, which fits 64 bits, and is cut back again.
        n = qMin<qint64>(n * 10 + (c.unicode() - '0'), Q_INT64_C(1000000000000));
    }
    return n;
}

} // namespace

// ---- The shared queries --------------------------------------------------------------------

void TDMMain::SetPatientsQuery()
{
    // A null prename makes the joined second part null, which coalesce turns into an empty text,
    // so fullname is then the bare name without a comma. A null name still makes fullname null.
    SetupQuery(QryPatients,
               QStringLiteral("select   patients.*,   (name || coalesce(', ' || prename, '')) as fullname,   remarks as rmk "
                              "from   patients order by pa_no_sort"),
               QStringLiteral("PA_ID"), nullptr, QString(),
               {{QStringLiteral("PA_NO"), Text(QStringLiteral("IDS_49")), QString(), 'R', 100},
                {QStringLiteral("NAME"), Text(QStringLiteral("IDS_51")), QString(), 0, 100},
                {QStringLiteral("PRENAME"), Text(QStringLiteral("IDS_53")), QString(), 0, 100},
                {QStringLiteral("DATE_OF_BIRTH"), Text(QStringLiteral("IDS_55")), ShortDate(), 0, 100},
                {QStringLiteral("CITY"), Text(QStringLiteral("IDS_59")), QString(), 0, 120},
                {QStringLiteral("RMK"), Text(QStringLiteral("IDS_74")), QString(), 0, 0}},
               {QStringLiteral("PA_ID"), QStringLiteral("SEX"), QStringLiteral("STREET"), QStringLiteral("PLZ"),
                QStringLiteral("REMARKS"), QStringLiteral("INSURANCE_NO"), QStringLiteral("PA_SIZE"),
                QStringLiteral("FULLNAME"), QStringLiteral("WEIGHT"), QStringLiteral("NAME_UPPER"),
                QStringLiteral("PA_NO_SORT")});
    // PA_SIZE and WEIGHT are hidden by the setup above, yet get their format, title and width
    // here, so that these are in place should the columns be shown.
    QryPatients->SetColumnDisplayFormat(QStringLiteral("PA_SIZE"), QStringLiteral("#,##0.0 cm"));
    QryPatients->SetColumnAlignment(QStringLiteral("PA_SIZE"), Qt::AlignLeft | Qt::AlignVCenter);
    QryPatients->SetColumnTitle(QStringLiteral("WEIGHT"), Text(QStringLiteral("IDS_57")));
    QryPatients->SetColumnWidth(QStringLiteral("WEIGHT"), 90);
    // Each item holds the ascending and the descending order of one column. Patient numbers sort
    // by PA_NO_SORT because as text "10" comes before "9", while the padded keys 0000000009 and
    // 0000000010 compare like numbers.
    QryPatients->SetOrderingItems({QStringLiteral("PatNr=PA_NO_SORT;PA_NO_SORT DESC"), QStringLiteral("PatName=NAME;NAME DESC"),
                                   QStringLiteral("PatPreName=PRENAME;PRENAME DESC"),
                                   QStringLiteral("Birthday=DATE_OF_BIRTH;DATE_OF_BIRTH DESC"),
                                   QStringLiteral("Weight=WEIGHT;WEIGHT DESC"), QStringLiteral("City=CITY;CITY DESC")});
    // The numbers are places in the list above, counted from 1: PA_NO_SORT=1 is PatNr, CITY=6 is
    // City. An item inserted or moved there must be renumbered here, and it also changes what an
    // order number stored in the user's settings selects.
    QryPatients->SetOrderingLinks({QStringLiteral("PA_NO_SORT=1"), QStringLiteral("NAME=2"), QStringLiteral("PRENAME=3"),
                                   QStringLiteral("DATE_OF_BIRTH=4"), QStringLiteral("WEIGHT=5"), QStringLiteral("CITY=6")});
}

void TDMMain::SetMeasuresQuery()
{
    // Read before SetupQuery, which drops the column settings, so that the date column keeps its
    // present width when the query is set up again; with no width yet, 104 is used.
    const int oldWidth = QryMeasures->ColumnWidth(QStringLiteral("ME.DATE_PRE"));
    QStringList hidden = {QStringLiteral("ME_ID"),   QStringLiteral("PA_ID"),  QStringLiteral("REMARKS"),
                          QStringLiteral("BAPWV_L"), QStringLiteral("BAPWV_R"), QStringLiteral("CFPWV"),
                          QStringLiteral("CURRENT_PA_SIZE")};
    // Four cuffs times eight values give 32 names such as SYS_LEFT_TOP; with the seven above, 39
    // columns are hidden. The statement selects me.*, so a column added to the table is not hidden
    // until it is named here.
    for (const char *cuff : {"_LEFT_TOP", "_RIGHT_TOP", "_LEFT_BOTTOM", "_RIGHT_BOTTOM"})
        for (const char *value : {"SYS", "DIA", "PULS", "ARRHYTHM", "OSZ_FACTOR", "MAD", "PWA", "ERR"})
            hidden << QLatin1String(value) + QLatin1String(cuff);
    // remarks_empty lets a narrow column mark a row that has a remark without showing the text.
    // The test is for null, so a remark stored as an empty text gives 'B' as well.
    SetupQuery(QryMeasures,
               QStringLiteral("select me.*,   case when me.remarks is not null then 'B'  else '' end as remarks_empty "
                              "from   measures me order by date_pre desc"),
               QStringLiteral("ME.ME_ID"), QryPatients, QStringLiteral("ME.PA_ID=PATIENTS.PA_ID"),
               {{QStringLiteral("ME.DATE_PRE"), Text(QStringLiteral("IDS_131")), ShortDate() + QStringLiteral("-") + ShortTime(), 0,
                 oldWidth > 0 ? oldWidth : 104},
                {QStringLiteral("REMARKS_EMPTY"), QStringLiteral("-"), QString(), 0, 20}},
               hidden);
}

void TDMMain::Set2430PeriodsQuery()
{
    // The start's format ends in " -" and the end column has a blank title, so both read as one
    // span under one header. The device codes of the three period queries do not overlap, so a
    // period appears in one of these grids at most.
    SetupQuery(Qry2430Periods,
               QStringLiteral("select pe.pe_id, pe.pa_id, pe.start_date, pe.end_date, pe.device, pe.daystart, pe.nightstart,   "
                              "case when pe.remarks is not null then 'B'  else '' end as remarks_empty from   periods pe "
                              "where   (device = '3') or (device = '2') order by pe.start_date desc"),
               QStringLiteral("PE.PE_ID"), QryPatients, QStringLiteral("PE.PA_ID=PATIENTS.PA_ID"),
               {{QStringLiteral("PE.START_DATE"), Text(QStringLiteral("IDS_274")), ShortDate() + QStringLiteral(" -"), 0, ByDpi(70, 91, 114)},
                {QStringLiteral("PE.END_DATE"), QStringLiteral(" "), ShortDate(), 0, ByDpi(65, 86, 104)},
                {QStringLiteral("PE.DEVICE"), Text(QStringLiteral("IDS_279")), QString(), 0, ByDpi(62, 68, 85)},
                {QStringLiteral("REMARKS_EMPTY"), QStringLiteral("-"), QString(), 0, ByDpi(23, 28, 28)}},
               {QStringLiteral("PE.PE_ID"), QStringLiteral("PE.PA_ID"), QStringLiteral("PE.DAYSTART"), QStringLiteral("PE.NIGHTSTART")});
}

namespace {

// The readings of the ambulatory and self-measurement grids (Qry2430Measures,
// QryTonaraMeasures): the statement and the titles in column order.
const QString ReadingsSql = QStringLiteral(
    "select   sm.me_id, sm.pe_id, sm.sys, sm.dia, sm.map, sm.ihb, sm.pulse, sm.exclude, sm.date_time,   sm.sys-sm.dia as pp, "
    "sm.nightflag,   sm.remarks as rem from   single_measures sm order by sm.date_time");

} // namespace

void TDMMain::Set2430MeasuresQuery()
{
    // ByDpi(1, 0, 0) is 1 only at 96 dpi, which reduces its three cases to two: 120 dpi and every
    // other resolution share the second set, so SYS is 40 wide at 96 dpi and 65 elsewhere.
    const bool dpi96 = ByDpi(1, 0, 0) == 1;
    auto w = [dpi96](int W96, int WOther) { return dpi96 ? W96 : WOther; };
    // The statement is the one QryTonaraMeasures uses; only the master decides whose readings
    // appear. PP is computed in it as SYS minus DIA (135 and 85 give 50) and is null when either
    // is null.
    SetupQuery(Qry2430Measures, ReadingsSql, QStringLiteral("SM.ME_ID"), Qry2430Periods, QStringLiteral("SM.PE_ID=PERIODS.PE_ID"),
               {{QStringLiteral("SM.DATE_TIME"), Text(QStringLiteral("IDS_217")), ReadingDateFormat(), 0, w(200, 288)},
                {QStringLiteral("SM.SYS"), Text(QStringLiteral("IDS_220")), QString(), 'R', w(40, 65)},
                {QStringLiteral("SM.DIA"), Text(QStringLiteral("IDS_222")), QString(), 'R', w(40, 65)},
                {QStringLiteral("SM.PULSE"), Text(QStringLiteral("IDS_228")), QString(), 0, w(40, 55)},
                {QStringLiteral("SM.MAP"), Text(QStringLiteral("IDS_224")), QString(), 'R', w(40, 65)},
                {QStringLiteral("SM.PP"), Text(QStringLiteral("IDS_226")), QString(), 'R', w(40, 55)},
                {QStringLiteral("SM.IHB"), Text(QStringLiteral("IDS_232")), QString(), 'C', 35},
                {QStringLiteral("SM.EXCLUDE"), Text(QStringLiteral("IDS_230")), QString(), 'C', w(65, 75)},
                {QStringLiteral("SM.NIGHTFLAG"), QStringLiteral("S"), QString(), 'C', w(25, 50)},
                {QStringLiteral("SM.REM"), Text(QStringLiteral("IDS_235")), QString(), 0, 0}},
               {QStringLiteral("SM.ME_ID"), QStringLiteral("SM.PE_ID"), QStringLiteral("SM.ISMANUALLY"), QStringLiteral("SM.IHB")});
    Qry2430Measures->SetColumnAttributes({ExcludeAttribute});
}

void TDMMain::SetTonaraPeriodsQuery()
{
    // The four device codes are repeated in both statements of SetTonMeasPartialQuery. A further
    // code must be added there too, or its periods would be listed here while their readings and
    // weights are missing there.
    SetupQuery(QryTonaraPeriods,
               QStringLiteral("select   pe.pe_id, pe.pa_id, pe.start_date, pe.end_date, pe.device, pe.daystart, pe.nightstart, "
                              "pe.remarks from   periods pe where   (pe.device = 'C') or   (pe.device = 'U') or   "
                              "(pe.device = 'L') or   (pe.device = 'S') order by pe.start_date desc"),
               QStringLiteral("PE.PE_ID"), QryPatients, QStringLiteral("PE.PA_ID=PATIENTS.PA_ID"),
               {{QStringLiteral("PE.START_DATE"), Text(QStringLiteral("IDS_274")), ShortDate() + QStringLiteral(" - "), 0, ByDpi(69, 89, 110)},
                {QStringLiteral("PE.END_DATE"), QStringLiteral(" "), ShortDate(), 0, ByDpi(66, 86, 101)},
                {QStringLiteral("PE.DEVICE"), Text(QStringLiteral("IDS_279")), QString(), 0, ByDpi(55, 70, 120)}},
               {QStringLiteral("PE.PE_ID"), QStringLiteral("PE.PA_ID"), QStringLiteral("PE.DAYSTART"), QStringLiteral("PE.NIGHTSTART"),
                QStringLiteral("PE.REMARKS")});
}

namespace {

// The columns of the self-measurement readings (QryTonaraMeasures, QryTonMeasPartial) with
// the widths of date, SYS, DIA, pulse, MAP, PP, arrhythmia and exclude.
QList<TColumn> TonaraReadingColumns(TDMMain &Dm, const int (&Widths)[8])
{
    // Each column takes its width by position, so the columns here and the numbers in the callers'
    // arrays must change together. The reference accepts arrays of exactly eight numbers; another
    // length does not compile.
    return {{QStringLiteral("SM.DATE_TIME"), Dm.Text(QStringLiteral("IDS_217")), ReadingDateFormat(), 0, Widths[0]},
            {QStringLiteral("SM.SYS"), Dm.Text(QStringLiteral("IDS_220")), QString(), 'R', Widths[1]},
            {QStringLiteral("SM.DIA"), Dm.Text(QStringLiteral("IDS_222")), QString(), 'R', Widths[2]},
            {QStringLiteral("SM.PULSE"), Dm.Text(QStringLiteral("IDS_228")), QString(), 0, Widths[3]},
            {QStringLiteral("SM.MAP"), Dm.Text(QStringLiteral("IDS_224")), QString(), 'R', Widths[4]},
            {QStringLiteral("SM.PP"), Dm.Text(QStringLiteral("IDS_226")), QString(), 'R', Widths[5]},
            {QStringLiteral("SM.IHB"), Dm.Text(QStringLiteral("IDS_232")), QString(), 'C', Widths[6]},
            {QStringLiteral("SM.EXCLUDE"), Dm.Text(QStringLiteral("IDS_230")), QString(), 'C', Widths[7]},
            {QStringLiteral("SM.REM"), Dm.Text(QStringLiteral("IDS_235")), QString(), 0, 0}};
}

QList<TColumn> WeightColumns(TDMMain &Dm)
{
    // Shared by the weights of one period and those of a date range, with the same widths at every
    // resolution. The format keeps one decimal, so 80 is shown as 80.0.
    return {{QStringLiteral("WE.DATE_TIME"), Dm.Text(QStringLiteral("IDS_217")), ReadingDateFormat(), 0, 200},
            {QStringLiteral("WE.WEIGHT"), Dm.Text(QStringLiteral("IDS_57")), QStringLiteral("##0.0"), 0, 50},
            {QStringLiteral("WE.EXCLUDE"), Dm.Text(QStringLiteral("IDS_230")), QString(), 0, 65},
            {QStringLiteral("WE.REM"), Dm.Text(QStringLiteral("IDS_235")), QString(), 0, 0}};
}

} // namespace

void TDMMain::SetTonaraMeasuresQuery()
{
    static const int w96[8] = {200, 40, 40, 40, 40, 40, 35, 65};
    static const int w120[8] = {235, 52, 52, 52, 52, 52, 42, 65};
    static const int wOther[8] = {266, 60, 60, 60, 60, 60, 50, 75};
    // Here ByDpi chooses an index instead of a width, so that all columns take their widths from
    // the same array.
    const int variant = ByDpi(0, 1, 2);
    SetupQuery(QryTonaraMeasures, ReadingsSql, QStringLiteral("SM.ME_ID"), QryTonaraPeriods, QStringLiteral("SM.PE_ID=PERIODS.PE_ID"),
               TonaraReadingColumns(*this, variant == 0 ? w96 : variant == 1 ? w120 : wOther),
               {QStringLiteral("SM.ME_ID"), QStringLiteral("SM.PE_ID"), QStringLiteral("SM.NIGHTFLAG"), QStringLiteral("SM.ISMANUALLY")});
    QryTonaraMeasures->SetColumnAttributes({ExcludeAttribute});

    // The weights have the same master as the readings above, so both follow the one selected
    // period.
    SetupQuery(QryTonWeights,
               QStringLiteral("select   we.we_id, we.pe_id, we.weight, we.exclude, we.date_time,   we.remarks as rem from   "
                              "weights we order by we.date_time"),
               QStringLiteral("WE.WE_ID"), QryTonaraPeriods, QStringLiteral("WE.PE_ID=PERIODS.PE_ID"), WeightColumns(*this),
               {QStringLiteral("WE.WE_ID"), QStringLiteral("WE.PE_ID")});
    QryTonWeights->SetColumnAttributes({ExcludeAttribute});
}

void TDMMain::SetTonMeasPartialQuery()
{
    static const int w96[8] = {200, 40, 40, 40, 40, 40, 35, 65};
    // The rows may come from several periods of the patient, hence the link through pa.pa_id
    // instead of a period. The conditions on device and date_time are not met by the nulls of a
    // left join, so patients or periods without readings give no row. "between" includes both
    // ends: a reading exactly at :ds or :de counts.
    SetupQuery(QryTonMeasPartial,
               QStringLiteral("select pa.pa_id,   sm.me_id, sm.pe_id, sm.sys, sm.dia, sm.map, sm.ihb, sm.pulse, sm.exclude, "
                              "sm.date_time,   sm.sys-sm.dia as pp, sm.nightflag,   sm.remarks as rem from   patients pa   "
                              "left join periods pe on (pa.pa_id = pe.pa_id)   left join single_measures sm on (pe.pe_id = "
                              "sm.pe_id) where   ((pe.device = 'C') or (pe.device = 'U') or (pe.device = 'L') or "
                              "(pe.device = 'S')) and   (sm.date_time between :ds and :de) order by sm.date_time"),
               QStringLiteral("SM.ME_ID"), QryPatients, QStringLiteral("PA.PA_ID=PATIENTS.PA_ID"), TonaraReadingColumns(*this, w96),
               {QStringLiteral("PA.PA_ID"), QStringLiteral("SM.ME_ID"), QStringLiteral("SM.PE_ID"), QStringLiteral("SM.NIGHTFLAG"),
                QStringLiteral("SM.ISMANUALLY")});
    QryTonMeasPartial->SetColumnAttributes({ExcludeAttribute});

    // Repeats the device and date conditions of the readings above; change both together, so that
    // weights and readings cover the same span. :ds and :de need values before either query is
    // opened.
    SetupQuery(QryWeightsPartial,
               QStringLiteral("select pa.pa_id,   we.we_id, we.pe_id, we.weight, we.exclude, we.date_time,   we.remarks as rem "
                              "from   patients pa   left join periods pe on (pa.pa_id = pe.pa_id)   left join weights we on "
                              "(pe.pe_id = we.pe_id) where   ((pe.device = 'C') or (pe.device = 'U') or (pe.device = 'L') "
                              "or (pe.device = 'S')) and   (we.date_time between :ds and :de) order by we.date_time"),
               QStringLiteral("WE.WE_ID"), QryPatients, QStringLiteral("PA.PA_ID=PATIENTS.PA_ID"), WeightColumns(*this),
               {QStringLiteral("PA.PA_ID"), QStringLiteral("WE.WE_ID"), QStringLiteral("WE.PE_ID")});
    QryWeightsPartial->SetColumnAttributes({ExcludeAttribute});
}

void TDMMain::SetPWVRawDataQuery()
{
    for (TFBDataset *q : {QryPWVRawDataR, QryPWVRawDataL}) {
        // Both queries get the same statement and can differ only in the values given to :meid and
        // :pos. They have no master, so moving to another measurement does not refresh them: they
        // need new values and a new opening.
        SetupQuery(q, QStringLiteral("select * from   pwts where (me_id = :meid) and (pos = :pos) order by pwt_id"),
                   QStringLiteral("PWT_ID"), nullptr, QString(), {},
                   {QStringLiteral("PWT_ID"), QStringLiteral("ME_ID"), QStringLiteral("POS"), QStringLiteral("PWTID_MIGRATED")});
        q->SetColumnTitle(QStringLiteral("PA"), Text(QStringLiteral("IDS_198")));
        q->SetColumnTitle(QStringLiteral("PL"), Text(QStringLiteral("IDS_200")));
        q->SetColumnTitle(QStringLiteral("PT"), Text(QStringLiteral("IDS_202")));
        // Three decimals and the unit: 0.125 is shown as 0.125 s.
        q->SetColumnDisplayFormat(QStringLiteral("PT"), QStringLiteral("##,##0.000 s"));
    }
}

void TDMMain::SetSpO2PeriodsQuery()
{
    // avg_o2, art_rate, count_88 and min_abs are fetched but hidden, so the current row holds them
    // without a grid column of their own.
    SetupQuery(QrySpO2Periods,
               QStringLiteral("select pe.pe_id, pe.pa_id, pe.start_date, pe.end_date, pe.device, pe.daystart, pe.nightstart,   "
                              "case when pe.remarks is not null then 'B'  else '' end as remarks_empty,   avg_o2, art_rate, "
                              "count_88, min_abs from   periods pe where   (device = 'O') order by pe.start_date desc"),
               QStringLiteral("PE.PE_ID"), QryPatients, QStringLiteral("PE.PA_ID=PATIENTS.PA_ID"),
               // A recording runs over a night, and a night may hold two: start and end with their times.
               {{QStringLiteral("PE.START_DATE"), Text(QStringLiteral("IDS_274")), ShortDate() + QLatin1Char(' ') + ShortTime() + QStringLiteral(" -"), 0, ByDpi(67, 90, 112)},
                {QStringLiteral("PE.END_DATE"), QStringLiteral(" "), ShortDate() + QLatin1Char(' ') + ShortTime(), 0, ByDpi(65, 80, 104)},
                {QStringLiteral("PE.DEVICE"), Text(QStringLiteral("IDS_279")), QString(), 0, ByDpi(43, 52, 64)},
                {QStringLiteral("REMARKS_EMPTY"), QStringLiteral("-"), QString(), 0, ByDpi(40, 52, 14)}},
               {QStringLiteral("PE.PE_ID"), QStringLiteral("PE.PA_ID"), QStringLiteral("PE.DAYSTART"), QStringLiteral("PE.NIGHTSTART"),
                QStringLiteral("PE.AVG_O2"), QStringLiteral("PE.ART_RATE"), QStringLiteral("PE.COUNT_88"), QStringLiteral("PE.MIN_ABS")});
}

void TDMMain::SetSpO2EventsQuery()
{
    // With ':' as separator this gives hh:mm:ss. The seconds are written out, so that events
    // within the same minute can be told apart.
    const QChar sep = FormatSettings().TimeSeparator;
    const QString time = QStringLiteral("hh") + sep + QStringLiteral("mm") + sep + QStringLiteral("ss");
    // The database counts duration in seconds: 02:10:05 to 02:10:35 gives 30. Without an end time
    // it is null.
    SetupQuery(QrySpO2Events,
               QStringLiteral("select   ev.ev_id, ev.pe_id, ev.start_time, ev.end_time, ev.ev_avg, ev.ev_min,   "
                              "datediff(second, start_time, end_time) as duration,   ev.remarks as rem from   o2events ev "
                              "order by ev.start_time"),
               QStringLiteral("EV.EV_ID"), QrySpO2Periods, QStringLiteral("EV.PE_ID=PERIODS.PE_ID"),
               {{QStringLiteral("EV.START_TIME"), QStringLiteral("Start"), time, 0, ByDpi(100, 130, 130)},
                {QStringLiteral("EV.END_TIME"), Text(QStringLiteral("IDS_286")), time, 0, ByDpi(100, 130, 130)},
                {QStringLiteral("EV.DURATION"), Text(QStringLiteral("IDS_292")), QString(), 0, ByDpi(70, 91, 115)},
                {QStringLiteral("EV.EV_AVG"), Text(QStringLiteral("IDS_288")), QStringLiteral("#0.0"), 0, ByDpi(60, 78, 98)},
                {QStringLiteral("EV.EV_MIN"), QStringLiteral("Min. [%]"), QString(), 0, ByDpi(60, 78, 89)},
                {QStringLiteral("EV.REM"), Text(QStringLiteral("IDS_74")), QString(), 0, 200}},
               {QStringLiteral("EV.EV_ID"), QStringLiteral("EV.PE_ID")});
}

void TDMMain::OpenQueries()
{
    // All setups run before any stored setting is applied, because each clears the widths, column
    // order and ordering of its query.
    SetPatientsQuery();
    SetMeasuresQuery();
    Set2430PeriodsQuery();
    Set2430MeasuresQuery();
    SetTonaraPeriodsQuery();
    SetTonaraMeasuresQuery();
    SetTonMeasPartialQuery();
    SetPWVRawDataQuery();
    SetSpO2PeriodsQuery();
    SetSpO2EventsQuery();

    // The settings object must exist before this method is called.
    TSettings &user = *AppRegSettings();
    const QString patientWidths = user.RdString(QStringLiteral("Grid\rPatientsFieldsWidths\r"));
    // A blank entry, as when no widths have been stored yet, leaves the widths of the setup in
    // place; the grids below are treated alike.
    if (!patientWidths.trimmed().isEmpty())
        QryPatients->SetFieldsDisplayWidth(StoredLines(patientWidths));
    QryPatients->SetFieldsIndex(StoredLines(user.RdString(QStringLiteral("Grid\rPatientsFieldsIndex\r"))));
    QryPatients->SetOrderingItemNo(user.RdInteger(QStringLiteral("Grid\rPatientsOrderItemNo\r")));
    // Opened before the other queries, since its current row is the master of the measurements and
    // of all period queries.
    QryPatients->Open();
    QryMeasures->Open();

    // The order of the rows is the order of opening: each periods query stands before the queries
    // that have it as master. A new detail query belongs behind its master.
    const struct
    {
        TFBDataset *Query;
        // The bare name of the settings entry; the loop puts "Grid\r" before it and "\r" behind
        // it.
        const char *Entry;
    } grids[] = {
        {Qry2430Periods, "2430PeriodsFieldsWidths"}, {Qry2430Measures, "2430FieldsWidths"},
        {QryTonaraPeriods, "TonPeriodsFieldsWidths"}, {QryTonaraMeasures, "TonaraFieldsWidths"},
        {QryTonWeights, "WeightsFieldsWidths"},       {QrySpO2Periods, "SpO2PeriodsFieldsWidths"},
        {QrySpO2Events, "EventsFieldsWidths"},
    };
    for (const auto &g : grids) {
        const QString widths = user.RdString(QStringLiteral("Grid\r") + QLatin1String(g.Entry) + QStringLiteral("\r"));
        if (!widths.trimmed().isEmpty())
            g.Query->SetFieldsDisplayWidth(StoredLines(widths));
        g.Query->Open();
    }
}

void TDMMain::QryPatientsBeforeScroll(TFBDataset &DataSet)
{
    Q_UNUSED(DataSet);
    // Sent while the old patient is still the current row, so the receiver can let go of what
    // belongs to that patient before the move.
    SendWindowMessage(Fra2430EditHandle, WM_CLEAR_REFERENCE_PERIOD);
}

// ---- Patients ------------------------------------------------------------------------------

void NextFreePatientNo(QWidget *Owner, QString &PaNo, TFBTransaction *Trans, const QStringList &Taken)
{
    // Emptied first, so that an empty PaNo on return tells the caller that no number was proposed,
    // whatever was passed in.
    PaNo.clear();
    TDMMain &dm = RequireDMMain();
    // One query gives the numbers in order and every sort key in use.
    QStringList numbers;
    QSet<QString> keys;
    {
        // Within the caller's transaction the statement also sees patients that it has inserted
        // but not yet committed; a null Trans falls back on the module's transaction.
        TFBStatement st(Trans ? *Trans : dm.Transaction(),
                        QStringLiteral("select pa_no, pa_no_sort from patients order by pa_no_sort"));
        st.Open();
        while (st.Next()) {
            numbers << st.Fields(0).AsString();
            keys.insert(st.Fields(1).AsString());
        }
    }
    if (!Taken.isEmpty()) {
        // The sort key as the table's trigger derives it; the merged list in key order.
        const auto key = [](const QString &No) { return No.size() >= 10 ? No : No.rightJustified(10, QLatin1Char('0')); };
        // Compared by key and not by text: "7" and "007" both give 0000000007, so only the first
        // of them is added, and a number whose key is already in the table is left out.
        for (const QString &no : Taken)
            if (!keys.contains(key(no))) {
                keys.insert(key(no));
                numbers << no;
            }
        // The added numbers stand at the end until this sort puts them in their places; numbers
        // with equal keys keep their order.
        std::stable_sort(numbers.begin(), numbers.end(), [&key](const QString &A, const QString &B) { return key(A) < key(B); });
    }
    // Reached only when the table has no patients and Taken is empty too.
    if (numbers.isEmpty()) {
        PaNo = QStringLiteral("1");
        return;
    }
    for (const QString &number : numbers) {
        // Anything behind the leading digits is ignored, and a number that starts with a letter
        // counts as 0.
        const qint64 n = LeadingNumber(number);
        const QString key = QString::number(n + 1).rightJustified(8, QLatin1Char('0')) + QStringLiteral("-B");
        if (keys.contains(key))
            continue;
        // The largest number proposed is 99999999, from n = 99999998, which keeps it within eight
        // digits. From there on PaNo stays empty and the user is asked to enter a number by hand.
        if (n < 99999999)
            PaNo = QString::number(n + 1);
        else
            MsgBox2(QStringLiteral("Patient"),
                    QStringLiteral("Keine weitere Patientennummer verfügbar.") + CrLf +
                        QStringLiteral("Bitte geben Sie manuell eine Patientennummer ein."),
                    QString(), MB_ICONWARNING, Owner);
        return;
    }
}

void FillPatientSearchFields(QComboBox *List)
{
    TDMMain &dm = RequireDMMain();
    // The result becomes the item's user data: the index of the field in QryPatients at this
    // moment, or -1 while the query is closed. Fill the list again once the query has been opened
    // or its fields have changed.
    auto field = [&dm](const char *Name) {
        return dm.QryPatients->Active() ? dm.QryPatients->FieldIndex(QLatin1String(Name)) : -1;
    };
    // Emptied first, so that filling the list again does not double its entries.
    List->clear();
    List->addItem(strStr30, field("PA_NO"));
    List->addItem(strStr31, field("NAME"));
    List->addItem(strStr32, field("PRENAME"));
    List->addItem(strStr33, field("CITY"));
    List->addItem(strStr34, field("DATE_OF_BIRTH"));
}
