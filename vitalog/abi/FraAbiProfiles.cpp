/*
 * Draws a patient's ABI and PWV measures as four bar charts, one per kind and body side, with
 * options that are kept in the user's settings. TshProfilesShow is the centre: it clears the
 * charts, reads both stored procedures, builds the bar sets and axis labels, sets the visible
 * range and ends in ApplyOptions. Slot i of a chart is the i-th row read and lies at x = i, which
 * the axis labels, value marks and scrolling all depend on. Each bar set carries its colour and
 * on/off state as properties, shared by the drawing, the legend clicks and the stored choice.
 */
#include "vitalog/abi/FraAbiProfiles.h"

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/core/UntDMMainValues.h"

#include <QAction>
#include <QBarLegendMarker>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QGraphicsObject>
#include <QPainter>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

// Q_INIT_RESOURCE must not be used inside a namespace, hence this function at global scope. It has
// to run before the language file is opened from the ":/" path.
static void InitProfilesResources()
{
    Q_INIT_RESOURCE(vitalog_abi);
}

namespace {

const QColor clBarGreen(0, 128, 0);
const QColor clBarRed(255, 0, 0);
const QColor clBarBlue(0, 0, 255);
const QColor clBarGrey(128, 128, 128);
constexpr int VisibleSlots = 8;

// Builds the key for reading a setting: section, entry and default, parted by carriage returns, as
// in "Chart\rGrid\r0". Writers use the same key without the third part, so entry names must agree
// on both sides.
QString ChartEntry(const char *Entry, const char *Default)
{
    return QStringLiteral("Chart\r") + QLatin1String(Entry) + QLatin1Char('\r') + QLatin1String(Default);
}

// Returns null when the chart has no horizontal axis or one of another type. NewChart gives every
// chart here its category axis, so callers use the result without a test.
QCategoryAxis *BottomAxis(QChart *Chart)
{
    const QList<QAbstractAxis *> axes = Chart->axes(Qt::Horizontal);
    return axes.isEmpty() ? nullptr : qobject_cast<QCategoryAxis *>(axes.first());
}

QValueAxis *LeftAxis(QChart *Chart)
{
    const QList<QAbstractAxis *> axes = Chart->axes(Qt::Vertical);
    return axes.isEmpty() ? nullptr : qobject_cast<QValueAxis *>(axes.first());
}

// The date of a slot: the locale's short date with its first "yyyy" as "yy".
QString SlotLabel(TDateTime Date)
{
    // A copy, so shortening the year leaves the program's own date format alone. A format without
    // "yyyy" is used unchanged.
    QString format = FormatSettings().ShortDateFormat;
    const int i = format.indexOf(QLatin1String("yyyy"), 0, Qt::CaseInsensitive);
    if (i >= 0)
        format.replace(i, 4, QStringLiteral("yy"));
    return FormatDateTime(format, Date);
}

// The slot labels of the bottom axis; a category axis needs unique labels, so a repeated date
// gets zero-width spaces behind it.
void SetSlotLabels(QChart *Chart, const QStringList &Labels)
{
    QCategoryAxis *axis = BottomAxis(Chart);
    // The old categories must go first: the new ones start again from -0.5, and an axis does not
    // take a label twice.
    for (const QString &l : axis->categoriesLabels())
        axis->remove(l);
    axis->setStartValue(-0.5);
    QSet<QString> used;
    for (int i = 0; i < Labels.size(); ++i) {
        QString l = Labels[i];
        // Three measures on one day give the plain date, then the date with one and with two
        // invisible spaces. They look alike but count as different labels.
        while (used.contains(l))
            l += QChar(0x200B);
        used.insert(l);
        // The number is the upper end of the category. Label 0 spans -0.5 to 0.5 and label 3 spans
        // 2.5 to 3.5, so each label is centred on the bars at x = i.
        axis->append(l, i + 0.5);
    }
}

// The values over the bars, each by the chart's number mask ("#0.00" for the ABI, "#0.0" for
// the PWV: the chart library's own labels cut trailing zeros). Placed anew at every painting,
// so they follow the plot area, the scrolling and the bar width, on screen and in a printout.
class TBarValueMarks : public QGraphicsObject
{
public:
    struct TMark
    {
        QPointF Top; // the top of the bar, in the chart's coordinates
        QString Text;
        QColor Color;
        QFont Font;
    };

    // The item is a child of the chart, which therefore deletes it, and ValueMarks finds it again
    // among the chart's children. No other pointer to it is kept.
    TBarValueMarks(QChart *Chart, const QString &Mask) : QGraphicsObject(Chart), FChart(Chart), FMask(Mask)
    {
        setObjectName(QStringLiteral("BarValueMarks"));
        setZValue(1000); // over the series
        connect(Chart, &QGraphicsWidget::geometryChanged, this, [this] { prepareGeometryChange(); });
        // A change of the plot area moves the bars, so the texts must be painted again at their
        // new places.
        connect(Chart, &QChart::plotAreaChanged, this, [this] { update(); });
    }

    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), FChart->size()); }

    // Works out the marks from the current series, axis range and bar width on each call and
    // stores nothing. Both paint and ValueLabels use it, so the reported texts are those that are
    // drawn. The list is empty without a series or while the marks are hidden.
    QList<TMark> Marks() const
    {
        QList<TMark> marks;
        QBarSeries *series = TFraAbiProfiles::BarSeries(FChart);
        if (!series || !isVisible())
            return marks;
        // QCategoryAxis derives from QValueAxis, so this cast succeeds for the charts' bottom axis
        // and gives its visible range.
        const auto *x = qobject_cast<QValueAxis *>(FChart->axes(Qt::Horizontal).value(0));
        const int sets = series->count();
        const double width = series->barWidth();
        for (int j = 0; j < sets; ++j) {
            QBarSet *set = series->barSets()[j];
            if (set->labelColor().alpha() == 0)
                continue; // switched off in the legend
            for (int i = 0; i < set->count(); ++i) {
                // The bars of a slot share its width side by side around x = i. With two sets and
                // a width of 0.8, slot 3 has its bars centred at 3 - 0.4 + 0.2 = 2.8 and 3 - 0.4 +
                // 0.6 = 3.2.
                const double centre = i - width / 2 + (j + 0.5) * width / sets;
                // Bars scrolled out of view get no text, which would otherwise be drawn beside the
                // plot area.
                if (x && (centre < x->min() || centre > x->max()))
                    continue;
                marks.append({FChart->mapToPosition(QPointF(centre, set->at(i)), series),
                              FormatNumberMask(set->at(i), FMask), set->labelColor(), set->labelFont()});
            }
        }
        return marks;
    }

    void paint(QPainter *Painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        for (const TMark &m : Marks()) {
            // The size the screen shows, in the chart's own pixels: a font in points would be
            // sized for the painter's device, and a printer's resolution would enlarge it again
            // on top of the chart's scaling onto the page.
            QFont font = m.Font;
            font.setPixelSize(QFontInfo(m.Font).pixelSize());
            Painter->setFont(font);
            Painter->setPen(m.Color);
            const QFontMetricsF fm(font);
            const double w = fm.horizontalAdvance(m.Text) + 4;
            // The box is centred on the bar and ends 2 pixels above its top. The 4 added to the
            // text width leave 2 pixels on either side.
            const QRectF box(m.Top.x() - w / 2, m.Top.y() - fm.height() - 2, w, fm.height());
            // Readable over a neighbouring bar, which still shows through.
            Painter->fillRect(box, QColor(255, 255, 255, 160));
            Painter->drawText(box, Qt::AlignCenter, m.Text);
        }
    }

private:
    QChart *FChart;
    QString FMask;
};

// The class has no Q_OBJECT macro, so qobject_cast cannot be used on it and the search goes by
// dynamic_cast.
TBarValueMarks *ValueMarks(QChart *Chart)
{
    for (QGraphicsItem *item : Chart->childItems())
        if (auto *marks = dynamic_cast<TBarValueMarks *>(item))
            return marks;
    return nullptr;
}

// Creates a view with an empty chart, its two axes and the value marks. LeftMax also selects the
// number style: above 2 the ticks are 2.5 apart with one decimal, otherwise 0.25 apart with two.
// The calls with 2.0 and 20.0 thus both get eight intervals. The view owns the chart, and the
// chart owns the axes and marks.
QChartView *NewChart(QWidget *Parent, const char *Name, double LeftMax)
{
    auto *chart = new QChart;
    chart->setLocalizeNumbers(true);
    chart->legend()->hide();
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto *x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    x->setGridLineVisible(false);
    auto *y = new QValueAxis;
    y->setRange(0, LeftMax);
    // Dynamic ticks are counted from the anchor in steps of the interval; with a fixed tick count
    // the interval would be ignored.
    y->setTickType(QValueAxis::TicksDynamic);
    y->setTickAnchor(0);
    y->setTickInterval(LeftMax > 2 ? 2.5 : 0.25);
    y->setLabelFormat(LeftMax > 2 ? QStringLiteral("%.1f") : QStringLiteral("%.2f"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    auto *view = new QChartView(chart, Parent);
    view->setObjectName(QLatin1String(Name));
    view->setRubberBand(QChartView::NoRubberBand);
    new TBarValueMarks(chart, LeftMax > 2 ? QStringLiteral("#0.0") : QStringLiteral("#0.00"));
    KeepAxisLabelsWhole(chart);
    return view;
}

// The series must be added to the chart before its axes are attached, because attaching works only
// for a series and axes of the same chart. The series takes over the bar sets, and the chart takes
// over the series.
QBarSeries *NewSeries(QChart *Chart, const QList<QBarSet *> &Sets)
{
    auto *series = new QBarSeries;
    series->append(Sets);
    series->setLabelsVisible(false); // the value marks stand in for them
    Chart->addSeries(series);
    series->attachAxis(BottomAxis(Chart));
    series->attachAxis(LeftAxis(Chart));
    return series;
}

// Rounds half away from zero: 0.896 with two decimals becomes round(89.6) / 100 = 0.9.
double Rounded(double Value, int Decimals)
{
    const double f = std::pow(10.0, Decimals);
    return std::round(Value * f) / f;
}

} // namespace

TFraAbiProfiles::TFraAbiProfiles(QWidget *AOwner) : QFrame(AOwner)
{
    InitProfilesResources();
    setObjectName(QStringLiteral("FraAbiProfiles"));
    Panel11 = new QWidget(this);
    Panel11->setObjectName(QStringLiteral("Panel11"));
    // Panel11 has no layout; the filter passes its size changes to Panel11Resize, which places the
    // charts.
    Panel11->installEventFilter(this);
    CrtABIRight = NewChart(Panel11, "CrtABIRight", 2.0);
    CrtABILeft = NewChart(Panel11, "CrtABILeft", 2.0);
    CrtPWVRight = NewChart(Panel11, "CrtPWVRight", 20.0);
    CrtPWVLeft = NewChart(Panel11, "CrtPWVLeft", 20.0);
    ScbProfiles = new QScrollBar(Qt::Horizontal, this);
    ScbProfiles->setObjectName(QStringLiteral("ScbProfiles"));
    ScbProfiles->setPageStep(1);
    ScbProfiles->hide();
    connect(ScbProfiles, &QScrollBar::valueChanged, this, &TFraAbiProfiles::ScbProfilesChange);

    auto *options = new QWidget(this);
    options->setObjectName(QStringLiteral("PnlOptions"));
    auto *o = new QHBoxLayout(options);
    // Connected to clicked, which only a user's action sends. Setting a box from the stored
    // options therefore does not write the option back.
    auto box = [&](const char *Name, void (TFraAbiProfiles::*Slot)()) {
        auto *b = new QCheckBox(options);
        b->setObjectName(QLatin1String(Name));
        connect(b, &QCheckBox::clicked, this, Slot);
        o->addWidget(b);
        return b;
    };
    ChbPreStress = box("ChbPreStress", &TFraAbiProfiles::ChbPreStressClick);
    ChbLegend = box("ChbLegend", &TFraAbiProfiles::ChbLegendClick);
    Chb3D = box("Chb3D", &TFraAbiProfiles::Chb3DClick);
    ChbShowGrid = box("ChbShowGrid", &TFraAbiProfiles::ChbShowGridClick);
    Chb90Deg = box("Chb90Deg", &TFraAbiProfiles::Chb90DegClick);
    auto *barCaption = new QLabel(options);
    barCaption->setObjectName(QStringLiteral("LblBarWidth"));
    o->addWidget(barCaption);
    TrbBarWidth = new QSlider(Qt::Horizontal, options);
    TrbBarWidth->setObjectName(QStringLiteral("TrbBarWidth"));
    TrbBarWidth->setRange(5, 25);
    // Set before the connection below, so the starting value does not call the slot. The slider,
    // unlike the boxes, reports changes made by code too.
    TrbBarWidth->setValue(10);
    TrbBarWidth->setMaximumWidth(150);
    connect(TrbBarWidth, &QSlider::valueChanged, this, &TFraAbiProfiles::TrbBarWidthChange);
    o->addWidget(TrbBarWidth);
    o->addStretch(1);
    BtnPrintGraph = new QPushButton(options);
    BtnPrintGraph->setObjectName(QStringLiteral("BtnPrintGraph"));
    o->addWidget(BtnPrintGraph);

    ActRefreshChart = new QAction(this);
    ActRefreshChart->setObjectName(QStringLiteral("ActRefreshChart"));
    connect(ActRefreshChart, &QAction::triggered, this, &TFraAbiProfiles::TshProfilesShow);
    for (QChartView *v : {CrtABIRight, CrtABILeft, CrtPWVRight, CrtPWVLeft}) {
        v->setContextMenuPolicy(Qt::ActionsContextMenu);
        v->addAction(ActRefreshChart);
    }

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(Panel11, 1);
    v->addWidget(ScbProfiles);
    v->addWidget(options);

    siLang = new TSiLang(QStringLiteral(":/vitalog/abi/lang/FraAbiProfiles.lang"), ProgramLangDispatcher(), this);
    connect(siLang, &TSiLang::LanguageChanged, this, &TFraAbiProfiles::UpdateTexts);
    // The boxes and buttons were created without captions and get them here. ApplyOptions comes
    // last because it needs the charts and all option controls.
    UpdateTexts();
    ApplyOptions();
}

TFraAbiProfiles::~TFraAbiProfiles() = default;

QString TFraAbiProfiles::Text(const char *Id) const
{
    return siLang->GetTextOrDefault(QLatin1String(Id));
}

void TFraAbiProfiles::UpdateTexts()
{
    ChbPreStress->setText(Text("ChbPreStress"));
    ChbLegend->setText(Text("ChbLegend"));
    Chb3D->setText(Text("Chb3D"));
    ChbShowGrid->setText(Text("ChbShowGrid"));
    Chb90Deg->setText(Text("Chb90Deg"));
    // The caption label has no member of its own, so it is looked up by the object name given in
    // the constructor.
    findChild<QLabel *>(QStringLiteral("LblBarWidth"))->setText(Text("LblBarWidth"));
    BtnPrintGraph->setText(Text("BtnPrintGraph"));
    ActRefreshChart->setText(Text("ActRefreshChart"));
    CrtABIRight->chart()->setTitle(Text("IDS_107"));
    CrtABILeft->chart()->setTitle(Text("IDS_104"));
    CrtPWVRight->chart()->setTitle(Text("IDS_689"));
    CrtPWVLeft->chart()->setTitle(Text("IDS_688"));
    // Renames the sets in place, so a language change needs no new query. Before the first drawing
    // there is no series and the charts are skipped. Set 0 and set 1 follow the order in which
    // TshProfilesShow adds them.
    for (QChart *c : {CrtPWVRight->chart(), CrtPWVLeft->chart()})
        if (QBarSeries *s = BarSeries(c); s && s->count() == 2) {
            s->barSets()[0]->setLabel(Text("IDS_1660"));
            s->barSets()[1]->setLabel(Text("IDS_1666"));
        }
}

QList<QChart *> TFraAbiProfiles::Charts() const
{
    return {CrtABIRight->chart(), CrtABILeft->chart(), CrtPWVRight->chart(), CrtPWVLeft->chart()};
}

// Returns the first bar series of the chart, or null before the first drawing and after the charts
// were cleared.
QBarSeries *TFraAbiProfiles::BarSeries(QChart *Chart)
{
    for (QAbstractSeries *s : Chart->series())
        if (auto *b = qobject_cast<QBarSeries *>(s))
            return b;
    return nullptr;
}

// Switches a set off by making it transparent rather than removing it, so the other set's bars
// keep their place and width and the legend entry stays clickable. The "SeriesColor" property must
// be set beforehand, since the colour to return to is taken from there. The transparent label
// colour is what makes Marks skip the set.
void TFraAbiProfiles::SetBarSetActive(QBarSet *Set, bool Active)
{
    const QColor colour = Set->property("SeriesColor").value<QColor>();
    Set->setProperty("Active", Active);
    Set->setColor(Active ? colour : QColor(Qt::transparent));
    Set->setBorderColor(Active ? colour : QColor(Qt::transparent));
    Set->setLabelColor(Active ? QColor(Qt::black) : QColor(Qt::transparent));
}

bool TFraAbiProfiles::BarSetActive(const QBarSet *Set)
{
    return Set->property("Active").toBool();
}

QColor TFraAbiProfiles::BarColor(const QBarSet *Set, int Index)
{
    // A selected bar is drawn in the selection colour, which the ABI charts use for red bars. The
    // cast is there because color() is not a const method; nothing is changed.
    return Set->isBarSelected(Index) ? Set->selectedColor() : const_cast<QBarSet *>(Set)->color();
}

// Gives the texts now shown over the bars, set by set; bars out of view and sets switched off are
// missing from the list.
QStringList TFraAbiProfiles::ValueLabels(QChart *Chart)
{
    QStringList texts;
    if (const TBarValueMarks *marks = ValueMarks(Chart))
        for (const TBarValueMarks::TMark &m : marks->Marks())
            texts << m.Text;
    return texts;
}

void TFraAbiProfiles::showEvent(QShowEvent *Event)
{
    QFrame::showEvent(Event);
    Panel11Resize();
}

bool TFraAbiProfiles::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == Panel11 && Event->type() == QEvent::Resize) {
        Panel11Resize();
        // The bar width is a share of a slot, so the same number of pixels needs a new share once
        // the plot is wider or narrower.
        ApplyBarWidth();
    }
    // The event is passed on, so Panel11 still handles its own resizing.
    return QFrame::eventFilter(Watched, Event);
}

// Puts the right side in the left column and ABI over PWV. The second column and row take the
// remainder, so odd sizes leave no gap: a width of 801 is split into 400 and 401.
void TFraAbiProfiles::Panel11Resize()
{
    const int w = Panel11->width(), h = Panel11->height();
    const int top = h / 2;
    CrtABIRight->setGeometry(0, 0, w / 2, top);
    CrtABILeft->setGeometry(w / 2, 0, w - w / 2, top);
    CrtPWVRight->setGeometry(0, top, w / 2, h - top);
    CrtPWVLeft->setGeometry(w / 2, top, w - w / 2, h - top);
}

// ---- drawing -----------------------------------------------------------------------------------

void TFraAbiProfiles::SetBottomRange(QChart *Chart, double Min, double Max)
{
    BottomAxis(Chart)->setRange(Min, Max);
}

// Reads the current patient's measures and rebuilds all four charts. It serves as the refresh
// action too, so it must cope with charts that are already filled. Without an open patient query
// it leaves the charts as they are.
void TFraAbiProfiles::TshProfilesShow()
{
    if (!DMMain || !DMMain->QryPatients->Active())
        return;
    // The old series go before the new ones are added, since BarSeries returns the first it finds
    // and would otherwise give the old one.
    for (QChart *c : Charts())
        FreeAllSeries(c);
    // With no current row the id is 0, and the queries run with that id.
    FPA_ID = DMMain->QryPatients->HasRow() ? DMMain->QryPatients->FieldByName(QStringLiteral("PA_ID")).AsInteger() : 0;
    // The numbers of ABI and PWV rows stand outside the try block because the button, the ranges
    // and the scroll bar need them after an error too.
    int k = 0, m = 0;
    try {
        // ABI
        auto *abiLeft = new QBarSet(QStringLiteral("ABI"));
        auto *abiRight = new QBarSet(QStringLiteral("ABI"));
        QStringList dates;
        {
            TFBStatement st(DMMain->Transaction(), QStringLiteral("select * from AbiByPatient (:paid)"));
            st.ParamByName(QStringLiteral("paid")).SetAsInteger(FPA_ID);
            st.Open();
            while (st.Next()) {
                dates << SlotLabel(st.FieldByName(QStringLiteral("DATEPRE")).AsDateTime());
                for (auto [set, column] : {std::pair{abiLeft, "ABI_LEFT"}, std::pair{abiRight, "ABI_RIGHT"}}) {
                    const double v = st.FieldByName(QLatin1String(column)).AsDouble();
                    set->append(Rounded(v, 2));
                    // Marks the bar just appended as selected, which turns it red. The test takes
                    // the value before rounding, and a value equal to the limit counts as red.
                    // With a limit of 0.9, for example, 0.896 would read "0.90" and still be red.
                    if (!(v > AbiLimit))
                        set->selectBar(set->count() - 1);
                }
            }
        }
        k = int(dates.size());
        for (auto [set, chart] : {std::pair{abiLeft, CrtABILeft->chart()}, std::pair{abiRight, CrtABIRight->chart()}}) {
            set->setColor(clBarGreen);
            set->setBorderColor(clBarGreen);
            set->setSelectedColor(clBarRed);
            set->setLabelColor(Qt::black);
            // The properties are set by hand here because the ABI sets have no stored on/off
            // choice and always start switched on.
            set->setProperty("SeriesColor", clBarGreen);
            set->setProperty("Active", true);
            SetSlotLabels(chart, dates);
            NewSeries(chart, {set});
        }

        // PWV
        QStringList pwvDates;
        QBarSet *ba[2] = {new QBarSet(Text("IDS_1660")), new QBarSet(Text("IDS_1660"))}; // left, right
        // Separate sets for each side even though both get the same values, because a bar set can
        // belong to one series only.
        QBarSet *cf[2] = {new QBarSet(Text("IDS_1666")), new QBarSet(Text("IDS_1666"))};
        {
            TFBStatement st(DMMain->Transaction(), QStringLiteral("select * from PwvByPatient (:paid, :l1, :l2)"));
            st.ParamByName(QStringLiteral("paid")).SetAsInteger(FPA_ID);
            st.ParamByName(QStringLiteral("l1")).SetAsDouble(0.04);
            st.ParamByName(QStringLiteral("l2")).SetAsDouble(0.2);
            st.Open();
            while (st.Next()) {
                pwvDates << SlotLabel(st.FieldByName(QStringLiteral("DATEPRE")).AsDateTime());
                ba[0]->append(Rounded(st.FieldByName(QStringLiteral("PWV_LEFT")).AsDouble(), 1));
                ba[1]->append(Rounded(st.FieldByName(QStringLiteral("PWV_RIGHT")).AsDouble(), 1));
                const bool lowAbi = st.FieldByName(QStringLiteral("ABI_LEFT")).AsDouble() < 0.9 &&
                                    st.FieldByName(QStringLiteral("ABI_RIGHT")).AsDouble() < 0.9;
                // If the ABI is below 0.9 on both sides, the value is drawn as 0. One low side is
                // not enough: 0.85 and 1.05 keep the measured value.
                const double cfPwv = lowAbi ? 0 : Rounded(st.FieldByName(QStringLiteral("CF_PWV")).AsDouble(), 1);
                cf[0]->append(cfPwv);
                cf[1]->append(cfPwv);
            }
        }
        m = int(pwvDates.size());
        TSettings *user = AppRegSettings();
        // Index 0 is left and 1 is right, as in the arrays of sets and charts. The spelling of
        // these entries must match the one used by the legend click handlers, or a stored choice
        // would not be found again.
        const char *const baEntries[2] = {"baLeftVisbible", "baRightVisbible"};
        const char *const cfEntries[2] = {"cfLeftVisbible", "cfRightVisbible"};
        QChart *pwvCharts[2] = {CrtPWVLeft->chart(), CrtPWVRight->chart()};
        for (int side = 0; side < 2; ++side) {
            for (auto [set, colour, entry] : {std::tuple{ba[side], clBarBlue, baEntries[side]},
                                              std::tuple{cf[side], clBarGrey, cfEntries[side]}}) {
                set->setProperty("SeriesColor", colour);
                // Without a settings store every set starts switched on, the same as the default
                // "1". This must follow the line that sets "SeriesColor".
                SetBarSetActive(set, !user || user->RdBoolean(ChartEntry(entry, "1")));
            }
            SetSlotLabels(pwvCharts[side], pwvDates);
            NewSeries(pwvCharts[side], {ba[side], cf[side]});
            // The legend markers belong to the series just added, so they have to be connected
            // after it and anew at each drawing.
            ConnectLegend(pwvCharts[side], side == 0);
        }
    } catch (const EFBError &e) {
        // Nothing half read and nothing of the patient shown before: the page is empty.
        for (QChart *c : Charts()) {
            FreeAllSeries(c);
            SetSlotLabels(c, {});
        }
        k = m = 0;
        DMMain->HandleFBException(e);
    }
    // The page's printout shows the patient's measures: none, nothing to print.
    BtnPrintGraph->setEnabled(k > 0 || m > 0);

    // The newest measures in view, at most eight slots.
    const double abiMax = std::max(k + 1, VisibleSlots);
    const double pwvMax = std::max(m + 1, VisibleSlots);
    SetBottomRange(CrtABIRight->chart(), abiMax - 8.5, abiMax);
    SetBottomRange(CrtABILeft->chart(), abiMax - 8.5, abiMax);
    SetBottomRange(CrtPWVRight->chart(), pwvMax - 8.5, pwvMax);
    SetBottomRange(CrtPWVLeft->chart(), pwvMax - 8.5, pwvMax);
    {
        // Without the blocker, setting the value would call ScbProfilesChange, which would replace
        // the ranges just set by ones of its own.
        const QSignalBlocker block(ScbProfiles);
        ScbProfiles->setRange(0, int(abiMax));
        // For ten rows this is floor(2.5) = 2. With few rows it is -1, which the scroll bar raises
        // to its minimum of 0.
        ScbProfiles->setValue(int(std::floor(abiMax - 8.5)));
        ScbProfiles->setVisible(k > 7);
    }
    // The new series have the default bar width, and the value marks must be painted for the new
    // data; both are done here.
    ApplyOptions();
}

// Makes a click on a legend entry switch its bar set on or off and store the choice of that side.
// It connects the markers present now, so the series must already be in the chart.
void TFraAbiProfiles::ConnectLegend(QChart *Chart, bool Left)
{
    for (QLegendMarker *marker : Chart->legend()->markers()) {
        auto *bm = qobject_cast<QBarLegendMarker *>(marker);
        if (!bm)
            continue;
        connect(bm, &QLegendMarker::clicked, this, [this, bm, Left] {
            QBarSet *set = bm->barset();
            SetBarSetActive(set, !BarSetActive(set));
            // The marks are a separate item and do not follow a colour change of the set by
            // themselves.
            if (TBarValueMarks *marks = ValueMarks(bm->series()->chart()))
                marks->update();
            if (Left)
                CrtPWVLeftClickLegend();
            else
                CrtPWVRightClickLegend();
        });
    }
}

// Moves all four charts together. Position 3 gives the range 2.5 to 10.5, which holds slots 3 to
// 10 in full.
void TFraAbiProfiles::ScbProfilesChange()
{
    const int pos = ScbProfiles->value();
    for (QChart *c : Charts()) {
        SetBottomRange(c, pos - 0.5, pos + 7.5);
        // Scrolling can leave the plot area unchanged, so the marks would get no signal to repaint
        // and are told here.
        if (TBarValueMarks *marks = ValueMarks(c))
            marks->update();
    }
}

// ---- options -----------------------------------------------------------------------------------

void TFraAbiProfiles::WriteOption(const char *Entry, bool Value)
{
    if (TSettings *user = AppRegSettings()) {
        try {
            user->WrInteger(QStringLiteral("Chart\r") + QLatin1String(Entry), Value ? 1 : 0);
        } catch (const ESettingsError &) {
            // The option applies for this run; the store reports its own trouble at closing.
        }
    }
}

// Loads the stored options into the controls and applies them once at the end. Without a settings
// store the controls keep their present state.
void TFraAbiProfiles::ShowOptions()
{
    TSettings *user = AppRegSettings();
    if (!user)
        return;
    for (auto [box, entry, def] : {std::tuple{ChbPreStress, "MarksPre", "1"}, std::tuple{ChbLegend, "Legend", "1"},
                                   std::tuple{Chb3D, "3D", "0"}, std::tuple{ChbShowGrid, "Grid", "0"},
                                   std::tuple{Chb90Deg, "90DegLabels", "1"}}) {
        const QSignalBlocker block(box);
        // Only a stored 1 checks the box; every other number leaves it unchecked.
        box->setChecked(user->RdInteger(ChartEntry(entry, def)) == 1);
    }
    {
        // Blocked so that the slider does not trigger its own redraw before ApplyOptions. A stored
        // width outside 5 to 25 is brought into that range by the slider.
        const QSignalBlocker block(TrbBarWidth);
        TrbBarWidth->setValue(user->RdInteger(ChartEntry("BarWidth", "10")));
    }
    ApplyOptions();
}

// Stores the bar width only; the check boxes are written at each click. Moving the slider does not
// store anything, so a new width is lost unless this is called. A settings error is not caught
// here and reaches the caller.
void TFraAbiProfiles::StoreOptions()
{
    if (TSettings *user = AppRegSettings())
        user->WrInteger(QStringLiteral("Chart\rBarWidth"), TrbBarWidth->value());
}

// Brings the charts in line with the controls without writing any setting. It can be called at any
// time after construction, also while the charts have no series.
void TFraAbiProfiles::ApplyOptions()
{
    for (QChart *c : Charts()) {
        if (TBarValueMarks *marks = ValueMarks(c)) {
            // Hidden marks also make Marks return an empty list, so ValueLabels reports no texts
            // then.
            marks->setVisible(ChbPreStress->isChecked());
            marks->update();
        }
        LeftAxis(c)->setGridLineVisible(ChbShowGrid->isChecked());
        BottomAxis(c)->setLabelsAngle(Chb90Deg->isChecked() ? -90 : 0);
        c->setProperty("View3D", Chb3D->isChecked());
    }
    // Only the PWV charts have two sets to tell apart; the legends of the ABI charts stay hidden
    // as NewChart left them.
    for (QChart *c : {CrtPWVRight->chart(), CrtPWVLeft->chart()})
        c->legend()->setVisible(ChbLegend->isChecked());
    ApplyBarWidth();
}

void TFraAbiProfiles::ApplyBarWidth()
{
    // The track bar gives pixels; a bar series takes its width as a share of a slot.
    for (QChart *c : Charts()) {
        QBarSeries *s = BarSeries(c);
        if (!s)
            continue;
        // Before the first layout the plot area may have no width; 400 pixels then stand in and
        // avoid a division by zero.
        const double plot = c->plotArea().width() > 0 ? c->plotArea().width() : 400;
        // One slot is plot / 8.5 pixels wide. With the slider at 10 and a plot of 400, one set
        // gets 10 * 8.5 / 400 = 0.2125 of a slot, which is 10 pixels, and two sets get 0.425
        // together.
        const double share = TrbBarWidth->value() * s->count() * 8.5 / plot;
        // At 25 with two sets and 400 pixels the share would be 1.0625; the cap keeps the bars
        // from running into the next slot.
        s->setBarWidth(std::min(1.0, share));
    }
}

void TFraAbiProfiles::ChbPreStressClick()
{
    // Applied before it is written, here and in the other box handlers, so the display follows the
    // click even if storing fails.
    ApplyOptions();
    WriteOption("MarksPre", ChbPreStress->isChecked());
}

void TFraAbiProfiles::ChbLegendClick()
{
    ApplyOptions();
    WriteOption("Legend", ChbLegend->isChecked());
}

void TFraAbiProfiles::Chb3DClick()
{
    ApplyOptions();
    WriteOption("3D", Chb3D->isChecked());
}

void TFraAbiProfiles::ChbShowGridClick()
{
    ApplyOptions();
    WriteOption("Grid", ChbShowGrid->isChecked());
}

void TFraAbiProfiles::Chb90DegClick()
{
    ApplyOptions();
    WriteOption("90DegLabels", Chb90Deg->isChecked());
}

void TFraAbiProfiles::TrbBarWidthChange()
{
    ApplyBarWidth();
}

namespace {

// Stores the on/off state of both sets of a PWV chart, including the one not clicked. Set 0
// belongs to BaEntry and set 1 to CfEntry, the order in which TshProfilesShow adds them. A chart
// without exactly two sets is left alone, and so is a missing store.
void StoreLegend(QChart *Chart, const char *BaEntry, const char *CfEntry)
{
    QBarSeries *s = TFraAbiProfiles::BarSeries(Chart);
    TSettings *user = AppRegSettings();
    if (!s || s->count() != 2 || !user)
        return;
    try {
        user->WrBoolean(QStringLiteral("Chart\r") + QLatin1String(BaEntry), TFraAbiProfiles::BarSetActive(s->barSets()[0]));
        user->WrBoolean(QStringLiteral("Chart\r") + QLatin1String(CfEntry), TFraAbiProfiles::BarSetActive(s->barSets()[1]));
    } catch (const ESettingsError &) {
        // The choice applies for this run.
    }
}

} // namespace

void TFraAbiProfiles::CrtPWVLeftClickLegend()
{
    // The legend click has already changed the set's state by the time this runs, so the new
    // choice is stored.
    StoreLegend(CrtPWVLeft->chart(), "baLeftVisbible", "cfLeftVisbible");
}

void TFraAbiProfiles::CrtPWVRightClickLegend()
{
    StoreLegend(CrtPWVRight->chart(), "baRightVisbible", "cfRightVisbible");
}

// ---- heights -----------------------------------------------------------------------------------

bool TFraAbiProfiles::PwvHeightsDiffer()
{
    // Without a current patient there is nothing to compare, and the answer is false.
    if (!DMMain || !DMMain->QryPatients->Active() || !DMMain->QryPatients->HasRow())
        return false;
    const int paId = DMMain->QryPatients->FieldByName(QStringLiteral("PA_ID")).AsInteger();
    const double cps = DMMain->QryPatients->FieldByName(QStringLiteral("PA_SIZE")).AsDouble();
    try {
        TFBStatement distinct(DMMain->Transaction(),
                              QStringLiteral("select count(distinct current_pa_size) from measures where pa_id = :paid"));
        distinct.ParamByName(QStringLiteral("paid")).SetAsInteger(paId);
        distinct.Execute();
        // The count leaves out nulls. Heights of 170 and 175 give 2 and settle the answer, while
        // measures without a height give 0.
        if (distinct.Fields(0).AsInteger() > 1)
            return true;
        // All stored heights may agree with each other and still differ from the patient's record:
        // three measures at 170 and a PA_SIZE of 172 give 1 above but 3 here, hence true.
        TFBStatement differ(DMMain->Transaction(),
                            QStringLiteral("select count(*) from measures where pa_id = :paid and current_pa_size is not null "
                                           "and current_pa_size <> :cps"));
        differ.ParamByName(QStringLiteral("paid")).SetAsInteger(paId);
        differ.ParamByName(QStringLiteral("cps")).SetAsDouble(cps);
        differ.Execute();
        return differ.Fields(0).AsInteger() > 0;
    } catch (const EFBError &e) {
        DMMain->HandleFBException(e);
        // After a database error the answer is false, so false can also mean that the comparison
        // was not made; the error itself has been reported.
        return false;
    }
}
