/*
 * Gives reports their access to the data module and the parts they share: opening a layout page,
 * filling its placeholders, printing charts and splitting readings by day. Constructing a printout
 * loads the layout and picks the page; a derived class then sets its patient, and drawing calls
 * back with placeholder ids and area names. Settings read for a page are kept until the next page
 * starts. A chart is changed in place, rendered and put back, which relies on the order in which
 * local guard objects are destroyed.
 */
#include "vitalog/reports/BibPrintout.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/layout/QvuRepTable.h"
#include "qvu/ui/QvuGraphics.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainCharts.h"

#include <QAbstractAxis>
#include <QBrush>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLegend>
#include <QPainter>
#include <QValueAxis>

#include <memory>
#include <tuple>

#include <cmath>

// ---- The context --------------------------------------------------------------------------------

TReportContext::TReportContext() : FDM(RequireDMMain()) {}

// Only a reference is kept, so the data module must outlive the context and the printout holding
// it.
TReportContext::TReportContext(TDMMain &DM) : FDM(DM) {}

TFBConnection &TReportContext::Connection() const
{
    return FDM.Connection();
}

TFBTransaction &TReportContext::Transaction() const
{
    return FDM.Transaction();
}

QString TReportContext::Text(const QString &Id) const
{
    return FDM.Text(Id);
}

QString TReportContext::Setting(const QString &Name) const
{
    return ReadDbSetting(Name);
}

// The leading :: selects the free function. Without it the name would resolve to this member,
// which would call itself without end; the same holds for ReadTonLimits and ProgramFolder.
void TReportContext::Read2430Limits(TBpLimits &Total, TBpLimits &Day, TBpLimits &Night) const
{
    ::Read2430Limits(Total, Day, Night);
}

void TReportContext::ReadTonLimits(TBpLimits &Total, TBpLimits &Day, TBpLimits &Night) const
{
    ::ReadTonLimits(Total, Day, Night);
}

TPatientRecord TReportContext::Patient(int PaId) const
{
    TFBStatement st(FDM.Transaction(), QStringLiteral("select pa_id, pa_no, name, prename, date_of_birth, insurance_no, "
                                                      "pa_size, weight, sex, remarks from patients where pa_id = :paid"));
    st.ParamByName(QStringLiteral("paid")).SetAsInteger(PaId);
    st.Execute();
    TPatientRecord p;
    // For an unknown key the record goes back with its defaults, so callers tell the cases apart
    // by Found and not by an empty name.
    if (!st.HasRow())
        return p;
    p.Found = true;
    p.PaId = st.FieldByName(QStringLiteral("pa_id")).AsInteger();
    p.PaNo = st.FieldByName(QStringLiteral("pa_no")).AsString();
    p.Name = st.FieldByName(QStringLiteral("name")).AsString();
    p.PreName = st.FieldByName(QStringLiteral("prename")).AsString();
    // A missing birth date needs its own flag because the 0 stored for it is also a valid
    // TDateTime. Placeholder 104 tests the flag and prints nothing instead of a date.
    p.HasDateOfBirth = !st.FieldByName(QStringLiteral("date_of_birth")).IsNull();
    p.DateOfBirth = p.HasDateOfBirth ? st.FieldByName(QStringLiteral("date_of_birth")).AsDateTime() : 0;
    p.InsuranceNo = st.FieldByName(QStringLiteral("insurance_no")).AsString();
    p.PaSize = st.FieldByName(QStringLiteral("pa_size")).AsDouble();
    p.Weight = st.FieldByName(QStringLiteral("weight")).AsDouble();
    p.Sex = st.FieldByName(QStringLiteral("sex")).AsString();
    p.Remarks = st.FieldByName(QStringLiteral("remarks")).AsString();
    return p;
}

namespace {

// Reads the key from the row the dataset stands on, so the result follows the selection at the
// time of the call. A null, closed or empty dataset gives 0.
int CurrentKey(const TFBDataset *Query, const char *Column)
{
    if (!Query || !Query->Active() || !Query->HasRow())
        return 0;
    return Query->FieldByName(QLatin1String(Column)).AsInteger();
}

} // namespace

int TReportContext::CurrentPatientId() const
{
    return CurrentKey(FDM.QryPatients, "pa_id");
}

int TReportContext::Current2430PeriodId() const
{
    return CurrentKey(FDM.Qry2430Periods, "pe_id");
}

int TReportContext::CurrentTonaraPeriodId() const
{
    return CurrentKey(FDM.QryTonaraPeriods, "pe_id");
}

int TReportContext::CurrentSpO2PeriodId() const
{
    return CurrentKey(FDM.QrySpO2Periods, "pe_id");
}

QString TReportContext::ProgramFolder() const
{
    return ::ProgramFolder();
}

const TFormatSettings &TReportContext::Format() const
{
    return FormatSettings();
}

QString TReportContext::ShortDate(TDateTime Value) const
{
    return FormatDateTime(Format().ShortDateFormat, Value);
}

QString TReportContext::ShortTime(TDateTime Value) const
{
    return FormatDateTime(Format().ShortTimeFormat, Value);
}

QString TReportContext::Number(double Value, const QString &Mask) const
{
    return FormatNumberMask(Value, Mask);
}

// ---- The family base ----------------------------------------------------------------------------

TReportPrintout::TReportPrintout(const QString &PageName, const QString &JobName)
{
    // Plain concatenation works because the program folder comes with its trailing slash.
    FLayoutFile = FContext.ProgramFolder() + QStringLiteral("vitalognx.qsf");
    GrFile().LoadFromFile(FLayoutFile);
    // The page can be looked up only once the file is loaded. The check after it stops
    // construction, so a finished printout starts with a current page.
    SetCurPage(GrFile().PageByName(PageName));
    if (!CurPage())
        throw EReportLayoutError(
            QStringLiteral("Die Formular-Datei \"%1\" enthält keine Seite \"%2\".").arg(FLayoutFile, PageName));
    if (!JobName.isEmpty())
        SetJobName(JobName);
}

TGrNode *TReportPrintout::RequireArea(const QString &AreaName) const
{
    // The missing page is handled like a missing area: both end in the same error, with an empty
    // page name in the first case.
    TGrNode *node = CurPage() ? CurPage()->NodeById(AreaName) : nullptr;
    if (!node)
        throw EReportLayoutError(QStringLiteral("Die Formular-Datei \"%1\" enthält auf der Seite \"%2\" keinen Bereich \"%3\".")
                                     .arg(FLayoutFile, CurPage() ? CurPage()->Name() : QString(), AreaName));
    return node;
}

// The record is copied, so later changes to the caller's copy do not show. Until this is called
// the set is psNone and the patient placeholders keep the layout's text.
void TReportPrintout::SetPatient(const TPatientRecord &Patient, TPatientSet Set)
{
    FPatient = Patient;
    FPatientSet = Set;
}

// Looks in the page's store first and asks the settings table only on a miss. An empty result is
// stored too, so a setting without a row is not queried again for the same page.
QString TReportPrintout::PageSetting(const QString &Name)
{
    const auto it = FPageSettings.constFind(Name);
    if (it != FPageSettings.constEnd())
        return *it;
    const QString value = FContext.Setting(Name);
    FPageSettings.insert(Name, value);
    return value;
}

void TReportPrintout::DrawPage(int PageInd1, QPainter &DC)
{
    // Emptied before drawing, so a setting changed between two pages shows on the next one, while
    // placeholders within one page agree.
    FPageSettings.clear();
    TPrintoutQsf::DrawPage(PageInd1, DC);
}

// The limit of 1 suppresses the record's default of 0, so an unknown height or weight prints
// neither a number nor a bare unit.
QString TReportPrintout::Measure(double Value, const QString &UnitId) const
{
    return Value > 1 ? FContext.Number(Value, QStringLiteral("##0.0")) + FContext.Text(UnitId) : QString();
}

// Only an exact upper-case "M" selects IDS_159; any other value, an empty one included, gets
// IDS_160.
QString TReportPrintout::SexText(const QString &Sex) const
{
    return FContext.Text(Sex == QLatin1String("M") ? QStringLiteral("IDS_159") : QStringLiteral("IDS_160"));
}

// Works in three steps: ids valid for every report, then the patient ids common to both sets, then
// those whose numbers depend on the set. An id matched nowhere leaves Text untouched, and derived
// classes rely on this when they pass on ids they do not handle.
void TReportPrintout::ReplaceText(int PageInd1, int ID, QString &Text)
{
    switch (ID) {
    case 209: Text = PageSetting(QStringLiteral("DOCNAME")); return;
    case 210: Text = PageSetting(QStringLiteral("DOCSTREET")); return;
    case 211: Text = PageSetting(QStringLiteral("DOCCITY")); return;
    case 212: Text = FContext.Text(QStringLiteral("IDS_363")) + PageSetting(QStringLiteral("DOCPHONE")); return;
    case 213: Text = FContext.Text(QStringLiteral("IDS_143")) + PageSetting(QStringLiteral("DOCFAX")); return;
    // PageInd1 counts from 1 within this printout and the offset shifts it: with an offset of 3
    // and 10 pages in total, page 2 prints "5/10".
    case 216: Text = QStringLiteral("%1/%2").arg(PageOffset() + PageInd1).arg(TotalPages()); return;
    default: break;
    }
    if (FPatientSet == psNone)
        return;
    switch (ID) {
    case 102:
        Text = FPatient.Name + (FPatient.PreName.isEmpty() ? QString() : QStringLiteral(", ") + FPatient.PreName);
        return;
    case 103: Text = FPatient.PaNo; return;
    case 104: Text = FPatient.HasDateOfBirth ? FContext.ShortDate(FPatient.DateOfBirth) : QString(); return;
    default: break;
    }
    // Both sets list the same four fields in the same order, so one switch serves them by distance
    // from the first id. With psOther, 343 gives 2, the weight; with psAbi the same id gives 238
    // and is left alone.
    const int first = FPatientSet == psAbi ? 105 : 341;
    switch (ID - first) {
    case 0: Text = FPatient.InsuranceNo; return;
    case 1: Text = Measure(FPatient.PaSize, QStringLiteral("IDS_92")); return;
    case 2: Text = Measure(FPatient.Weight, QStringLiteral("IDS_95")); return;
    case 3: Text = SexText(FPatient.Sex); return;
    default: return;
    }
}

void TReportPrintout::ReplaceArea(int PageInd1, const QString &AreaName, QPainter &DC, int X1, int Y1, int X2, int Y2)
{
    if (AreaName.compare(QLatin1String("LOGO"), Qt::CaseInsensitive) == 0) {
        // Only an unreadable graphic is swallowed here; other exceptions still end the drawing.
        try {
            DrawPrintLogo(DC, X1, Y1, X2, Y2, FContext.ProgramFolder(), bhaLeft, cvaTop);
        } catch (const EInvalidGraphic &) {
            // A logo that cannot be read leaves its area empty; the report prints.
        }
    } else if (AreaName.compare(QLatin1String("TABELLE"), Qt::CaseInsensitive) == 0) {
        PaintTable(DC, PageInd1, X1, Y1, X2, Y2);
    }
}

// ---- Charts in areas --------------------------------------------------------------------------------

namespace {

// A chart as it is printed, for as long as this lives: Arial axis labels, no legend, a white
// background, laid out at the given size (round value axes keeping the screen's range at the
// finest round step the size allows, a value axis whose labels would be cut there showing fewer);
// afterwards its fonts, ticks, ranges, legend, colour, margins and size are as before, also when
// drawing fails.
class TPrintedChart
{
public:
    // The initializer list records the chart's state before the body changes it. Members are
    // initialized in the order of their declaration, so the hold on the round axes is created
    // last, after the size has been saved.
    TPrintedChart(QChart *Chart, const QSizeF &Pixels)
        : FChart(Chart), FLegend(Chart->legend()->isVisible()), FBackground(Chart->backgroundBrush()),
          FMargins(Chart->margins()), FSize(Chart->size()), FRoundAxes(std::make_unique<TRoundAxesHold>(Chart))
    {
        for (QAbstractAxis *axis : Chart->axes()) {
            FFonts.append({axis, axis->labelsFont()});
            QFont font = axis->labelsFont();
            font.setFamily(QStringLiteral("Arial"));
            axis->setLabelsFont(font);
            // Ticks are recorded for value axes only, since fitting the labels may change them;
            // other axis types just get their font saved.
            if (auto *v = qobject_cast<QValueAxis *>(axis))
                FSteps.append({v, v->tickCount(), v->tickInterval()});
        }
        Chart->legend()->setVisible(false);
        Chart->setBackgroundBrush(Qt::white);
        Chart->resize(Pixels);
        // Has to follow the resize and the font change, because whether a label is cut depends on
        // both.
        FitAxisLabels(Chart);
    }
    ~TPrintedChart()
    {
        // The hold is released first, so the tick counts and intervals written back below have the
        // last word.
        FRoundAxes.reset();
        for (const auto &f : FFonts)
            f.first->setLabelsFont(f.second);
        for (const auto &[axis, count, interval] : FSteps) {
            axis->setTickCount(count);
            axis->setTickInterval(interval);
        }
        FChart->legend()->setVisible(FLegend);
        FChart->setBackgroundBrush(FBackground);
        FChart->setMargins(FMargins);
        FChart->resize(FSize);
        // Lays the chart out again at its restored size, with fonts, margins and ticks already
        // back in place.
        LayOutChart(FChart);
    }
    // A copy would put the chart back twice, the second time over whatever had changed since.
    TPrintedChart(const TPrintedChart &) = delete;
    TPrintedChart &operator=(const TPrintedChart &) = delete;

private:
    QChart *FChart;
    QList<QPair<QAbstractAxis *, QFont>> FFonts;
    QList<std::tuple<QValueAxis *, int, double>> FSteps; // tick count and interval
    bool FLegend;
    QBrush FBackground;
    QMargins FMargins;
    QSizeF FSize;
    std::unique_ptr<TRoundAxesHold> FRoundAxes;
};

} // namespace

QSizeF DrawChartToArea(QPainter &DC, int X1, int Y1, int X2, int Y2, QChart *Chart)
{
    if (!Chart)
        return QSizeF();
    // The charts sharing its edges on the screen are laid out alike here, one at a time.
    const TPlotEdgesHold hold(Chart);
    // Integer arithmetic, so fractions are dropped: an area 1300 wide gives 500 pixels, one 1000
    // wide gives 384.
    const QSizeF pixels((X2 - X1) * 10 / 26, (Y2 - Y1) * 10 / 26);
    // Stays in force until the function ends. Being declared after hold and before own, it is
    // undone after the chart has left its temporary scene and before the shared edges are
    // released.
    const TPrintedChart printed(Chart, pixels);
    // The charts sharing its time axis on the page (their areas as wide as this one) keep its
    // plotting edges: each is laid out as printed at this size, and the widest room is taken.
    QPair<qreal, qreal> insets = OwnPlotInsets(Chart);
    // Each partner is dressed for print only within its own pass and is restored before the next
    // one. With a left inset of 40 here and 55 at a partner, 55 is used.
    for (QChart *partner : PlotEdgePartners(Chart)) {
        const TPrintedChart alike(partner, pixels);
        const QPair<qreal, qreal> own = OwnPlotInsets(partner);
        insets = {std::max(insets.first, own.first), std::max(insets.second, own.second)};
    }
    // Set only after the loop, when the widest insets are known; the layout that follows makes the
    // plot area take them up.
    SetPlotInsets(Chart, insets.first, insets.second);
    LayOutChart(Chart);
    // A chart of no page is drawn from a scene of its own, which gives it up afterwards.
    struct TOwnScene
    {
        QChart *Chart;
        std::unique_ptr<QGraphicsScene> Scene;
        // A scene deletes the items it still holds when it is destroyed. Removing the chart first
        // returns it to its owner; the destructor body runs before the Scene member is freed, and
        // also when rendering throws.
        ~TOwnScene()
        {
            if (Scene)
                Scene->removeItem(Chart);
        }
    } own{Chart, Chart->scene() ? nullptr : std::make_unique<QGraphicsScene>()};
    if (own.Scene)
        own.Scene->addItem(Chart);
    DC.save();
    // The source rectangle is mapped to the scene because a chart on screen need not sit at the
    // origin. The aspect ratio is ignored since the truncated pixel size may differ slightly in
    // proportion from the area, which must be filled completely.
    Chart->scene()->render(&DC, QRectF(X1, Y1, qreal(X2) - X1, qreal(Y2) - Y1),
                           Chart->mapRectToScene(QRectF(QPointF(0, 0), pixels)), Qt::IgnoreAspectRatio);
    DC.restore();
    return pixels;
}

// ---- Day tables --------------------------------------------------------------------------------

TDayTables::TDayTables(std::function<TRepTable *()> NewTable, std::function<void(TRepTable *, TDateTime)> AddDay)
    : FNewTable(std::move(NewTable)), FAddDay(std::move(AddDay))
{
}

TDayTables::~TDayTables()
{
    delete FTable;
}

TRepTable *TDayTables::Day(TDateTime When)
{
    // The whole part of a TDateTime is the day: 45000.25 and 45000.9 share a table, while 45001.1
    // hands that table over and starts another. Readings must arrive in time order, or a day would
    // be split over several tables.
    const double date = std::floor(When);
    if (FTable && date != FDate) {
        TRepTable *done = FTable;
        // Cleared before the callback, which takes over the table. If it throws, the destructor
        // does not delete the table a second time.
        FTable = nullptr;
        FAddDay(done, FDate);
    }
    if (!FTable)
        FTable = FNewTable();
    FDate = date;
    return FTable;
}

// To be called once, after the last reading; a further call would hand over another new table.
void TDayTables::Finish()
{
    // Without readings an empty table still goes to AddDay (a chain drops it).
    TRepTable *last = FTable ? FTable : FNewTable();
    FTable = nullptr;
    // FDate is still -1 if Day was never called, and the empty table then goes out with date 0.
    FAddDay(last, std::max(0.0, FDate));
}
