/*
 * Displays the current row of DMMain->QryMeasures: its values, PWV results and remarks go into
 * labels, its four cuff profiles into charts. The constructor builds the widgets first, then the
 * TOszProfile objects on the finished charts, then the language object, because each step uses the
 * one before. SrcMeasDataChange is the path for a changed row: it enables the commands, reloads
 * the profiles and goes on to ShowValues or ShowNoMeasure. The commands act on that same row and
 * read it again after a change. The flag ShowOszFactors switches the chart titles for as long as
 * ActFactorExecute runs, and the view FraViewMeas is laid over the page and hides this frame while
 * it is shown.
 */
#include "vitalog/abi/FraMeas.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBDataSource.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuFrmMsgBox.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuShellOpen.h"
#include "qvu/ui/QvuTickCount.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/abi/FraViewMeas.h"
#include "vitalog/abi/FrmPWARawData.h"
#include "vitalog/abi/FrmPWVRawData.h"
#include "vitalog/abi/FrmZoom.h"
#include "vitalog/abi/UntAbiBody.h"
#include "vitalog/core/FrmMeasRemarks.h"
#include "vitalog/core/FrmPaSize.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDialogs.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/core/UntDMMainValues.h"
#include "vitalog/core/UntDialogs.h"
#include "vitalog/core/UntGridLink.h"
#include "vitalog/core/UntWindowMessages.h"
#include "vitalog/devices/UntDeviceHost.h"
#include "vitalog/reports/UntReportOutput.h"

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

// Q_INIT_RESOURCE may not be used inside a namespace, so this function stands at file scope,
// outside the anonymous namespace below. The macro is needed when the resources are linked in from
// a static library, where nothing else would register them.
static void InitFraMeasResources()
{
    Q_INIT_RESOURCE(vitalog_abi);
}

// Factory for the printout, empty until it is assigned. ActPrintMeasureExecute tests it and shows
// a message instead of calling an empty one.
TAbiMeasPrintoutProc AbiMeasPrintoutProc;

namespace {

// Asked from the application palette on each call, so a changed colour scheme takes effect the
// next time a label is set.
QColor WindowTextColor()
{
    return QApplication::palette().color(QPalette::WindowText);
}

// Changes only the WindowText role in a copy of the label's palette and leaves its other roles as
// they were. The colour stays with the label, so a later plain setText, as in ActFactorExecute,
// keeps the last one.
void SetLabel(QLabel *Label, const QString &Text, const QColor &Color)
{
    Label->setText(Text);
    QPalette pal = Label->palette();
    pal.setColor(QPalette::WindowText, Color);
    Label->setPalette(pal);
}

// The object name matters: UpdateTexts looks up the captions it translates by this name. "-" is
// the placeholder for "no value" used throughout the frame.
QLabel *NewLabel(QWidget *Parent, const QString &Name, const QString &Text = QStringLiteral("-"))
{
    auto *l = new QLabel(Text, Parent);
    l->setObjectName(Name);
    return l;
}

// "%<width>.<decimals>n": the program's separators, thousands grouped, blanks in front.
QString FormatN(double Value, int Decimals, int Width)
{
    // Width is a minimum: with one decimal and width 4, 8.5 becomes three characters with one
    // blank in front, while a longer number is not cut.
    return FloatToStrLocale(Value, Decimals, true).rightJustified(Width);
}

// Builds a column name of the measures query, for example "SYS" and "LEFT_TOP" give
// "SYS_LEFT_TOP". The cuff names used here must therefore match the endings of the columns.
QString Column(const char *Value, const char *Cuff)
{
    return QLatin1String(Value) + QLatin1Char('_') + QLatin1String(Cuff);
}

// A measure's integer column; NULL reads as 0.
int IntOf(const char *Column_)
{
    return DMMain->QryMeasures->FieldByName(QLatin1String(Column_)).AsInteger();
}

double FloatOf(const QString &Column_)
{
    return DMMain->QryMeasures->FieldByName(Column_).AsDouble();
}

// A pressure: "0" in black when NULL, else the number in its colour.
void ShowPressure(QLabel *Label, const QString &Column_, QColor (*Color)(int))
{
    // A NULL does not reach the colour function, so a pressure that was not measured is not rated.
    // A stored 0 shows the same digit but does get its colour from Color.
    const TFBDatasetField f = DMMain->QryMeasures->FieldByName(Column_);
    if (f.IsNull())
        SetLabel(Label, QStringLiteral("0"), clValueBlack);
    else
        SetLabel(Label, QString::number(f.AsInteger()), Color(f.AsInteger()));
}

} // namespace

// Fixes the two parts that mark an ABI measure printout, "abi" and "m"; the number and the date
// passed in tell one patient and measure from another.
QString AbiMeasPdfFileName(const QString &Folder, const QString &PaNo, TDateTime DatePre)
{
    return ReportPdfFileName(Folder, QStringLiteral("abi"), PaNo, DatePre, QStringLiteral("m"));
}

// Takes pairs (pl, pr) and returns pr of the first row whose pl reaches half of the largest pl.
// Example: (10,180), (30,160), (60,140), (40,120) has the maximum 60, so the second row is the
// first with at least 30 and the result is 160. The order of the rows decides the result, so the
// caller must sort them. 0 means "no estimate".
int LegSystoleEstimate(const QList<QPair<int, int>> &PlPr)
{
    // A single row would be its own maximum and qualify at once, so it is not accepted as a
    // profile.
    if (PlPr.size() < 2)
        return 0;
    int top = 0;
    for (const auto &r : PlPr)
        top = std::max(top, r.first);
    // Dividing by 2.0 keeps the half exact: with a maximum of 5 the threshold is 2.5 and a 2 is
    // refused, where integer division would let it pass.
    for (const auto &r : PlPr)
        if (r.first >= top / 2.0)
            return r.second;
    // Reached only when each pl is negative; otherwise the row with the maximum itself meets the
    // condition.
    return 0;
}

// ---- the frame -------------------------------------------------------------------------------

TFraMeas::TFraMeas(QWidget *AOwner) : QFrame(AOwner)
{
    // Has to run before the ":/" path of the language file is opened further down, since a
    // resource that is not registered is not found.
    InitFraMeasResources();
    setObjectName(QStringLiteral("FraMeas"));
    BuildControls();
    // Each profile is bound to the chart it draws into, so BuildControls must have created the
    // four views. The pairing has to agree with Profile() and ChartView(), which map the same
    // positions.
    FProfileTopLeft = std::make_unique<TOszProfile>(poTopLeft, CrtArmLeft->chart());
    FProfileTopRight = std::make_unique<TOszProfile>(poTopRight, CrtArmRight->chart());
    FProfileBottomLeft = std::make_unique<TOszProfile>(poBottomLeft, CrtLegLeft->chart());
    FProfileBottomRight = std::make_unique<TOszProfile>(poBottomRight, CrtLegRight->chart());
    // Text() goes through siLang, so nothing called before this line may ask for a translated
    // text.
    siLang = new TSiLang(QStringLiteral(":/vitalog/abi/lang/FraMeas.lang"), ProgramLangDispatcher(), this);
    connect(siLang, &TSiLang::LanguageChanged, this, &TFraMeas::UpdateTexts);
    // Also sets the chart titles, which reads the profiles; they must exist by now.
    UpdateTexts();
    FillLegend();
    // Gives the labels a defined state until the first SrcMeasDataChange.
    ShowNoMeasure();
}

// Defined here, where TOszProfile is a complete type, because unique_ptr needs that to delete its
// object.
TFraMeas::~TFraMeas() = default;

// Creates the widgets and fills the member pointers, still without translated texts. Labels whose
// text depends on the measure are collected in FTagged, so that ShowNoMeasure can reset them
// together.
void TFraMeas::BuildControls()
{
    // The action belongs to the frame and is also added to it. The name equals the id of its text
    // in UpdateTexts.
    auto action = [this](const char *Name, void (TFraMeas::*Slot)()) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(Name));
        connect(a, &QAction::triggered, this, Slot);
        addAction(a);
        return a;
    };
    ActNewMeasurement = action("ActNewMeasurement", &TFraMeas::ActNewMeasurementExecute);
    ActABI_PWV = action("ActABI_PWV", &TFraMeas::ActABI_PWVExecute);
    ActDeleteMeasure = action("ActDeleteMeasure", &TFraMeas::ActDeleteMeasureExecute);
    ActPrintMeasure = action("ActPrintMeasure", &TFraMeas::ActPrintMeasureExecute);
    ActEditRemarks = action("ActEditRemarks", &TFraMeas::ActEditRemarksExecute);
    ActFactor = action("ActFactor", &TFraMeas::ActFactorExecute);

    // A button follows its action: a click triggers it, and each change of the action is copied to
    // the button. The commands are therefore enabled and translated through the actions alone.
    // Without an action the button is left unconnected and the caller sets it up.
    auto button = [](QWidget *Parent, const char *Name, QAction *Action) {
        auto *b = new QPushButton(Parent);
        b->setObjectName(QLatin1String(Name));
        if (Action) {
            QObject::connect(b, &QPushButton::clicked, Action, &QAction::trigger);
            // The button starts without a caption and gets it when UpdateTexts first sets the
            // action's text, as that emits changed(). Giving b as the context ends the connection
            // when the button is destroyed.
            QObject::connect(Action, &QAction::changed, b, [b, Action] {
                b->setEnabled(Action->isEnabled());
                b->setText(Action->text());
            });
        }
        return b;
    };
    // The view has no parent at first; adding it to the grid layout of Panel1 gives it one. The
    // view in turn owns its chart.
    auto chartView = [](const char *Name) {
        auto *chart = new QChart;
        chart->setMargins(QMargins(2, 2, 2, 2));
        chart->legend()->hide();
        auto *v = new QChartView(chart);
        v->setObjectName(QLatin1String(Name));
        v->setMinimumSize(160, 120);
        return v;
    };

    // Left: the measures and the commands.
    auto *left = new QWidget(this);
    left->setObjectName(QStringLiteral("PnlLeft"));
    left->setFixedWidth(220);
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(4, 4, 4, 4);
    GrdMeasures = new QTableView(left);
    GrdMeasures->setObjectName(QStringLiteral("GrdMeasures"));
    GrdMeasures->verticalHeader()->hide();
    GrdMeasures->setWordWrap(false);
    GrdMeasures->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdMeasures->setSelectionMode(QAbstractItemView::SingleSelection);
    GrdMeasures->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The Delete key is handled in eventFilter, before the table sees it.
    GrdMeasures->installEventFilter(this);
    // Without the data module the frame can still be built; the grid then stays empty. The display
    // methods test DMMain for the same reason.
    if (DMMain)
        FGridLink = new TGridLink(GrdMeasures, DMMain->QryMeasures, false);
    lv->addWidget(GrdMeasures, 1);
    BtnNewMeasurement = button(left, "BtnNewMeasurement", ActNewMeasurement);
    BtnAPI_PWV = button(left, "BtnAPI_PWV", ActABI_PWV);
    BtnDeleteMeas = button(left, "BtnDeleteMeas", ActDeleteMeasure);
    BtnPrintMeas = button(left, "BtnPrintMeas", ActPrintMeasure);
    BtnEditRemarks = button(left, "BtnEditRemarks", ActEditRemarks);
    // Has no action of its own and stays disabled until SetActExportGDT supplies one.
    BtnGdtExport = button(left, "BtnGdtExport", nullptr);
    BtnGdtExport->setEnabled(false);
    // Starts hidden, and its caption is fixed, so UpdateTexts has nothing to do for it.
    BtnPWA = button(left, "BtnPWA", nullptr);
    BtnPWA->setText(QStringLiteral("PWA"));
    BtnPWA->hide();
    connect(BtnPWA, &QPushButton::clicked, this, &TFraMeas::BtnPWAClick);
    for (QPushButton *b : {BtnNewMeasurement, BtnAPI_PWV, BtnDeleteMeas, BtnPrintMeas, BtnEditRemarks, BtnGdtExport, BtnPWA})
        lv->addWidget(b);

    // Right: the cuffs around the figure, the results below.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *g = new QGridLayout(Panel1);
    g->setContentsMargins(2, 2, 2, 2);
    CrtArmRight = chartView("CrtArmRight");
    CrtArmLeft = chartView("CrtArmLeft");
    CrtLegRight = chartView("CrtLegRight");
    CrtLegLeft = chartView("CrtLegLeft");
    // A chart view is a scroll area and gets its mouse events on the viewport, so the filter must
    // sit there. eventFilter compares with viewport() accordingly.
    for (QChartView *c : {CrtArmRight, CrtArmLeft, CrtLegRight, CrtLegLeft})
        c->viewport()->installEventFilter(this);

    auto valuePanel = [this](const char *Name) {
        auto *p = new QFrame(Panel1);
        p->setObjectName(QLatin1String(Name));
        p->setFrameShape(QFrame::StyledPanel);
        p->setMinimumWidth(130);
        return p;
    };
    auto row = [](QGridLayout *G, int Row, QLabel *Caption, QLabel *Value, QLabel *Unit) {
        G->addWidget(Caption, Row, 0);
        Value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        G->addWidget(Value, Row, 1);
        if (Unit)
            G->addWidget(Unit, Row, 2);
    };
    // Builds the five values and the error text of one arm and hands the labels out through the
    // reference parameters. Side becomes part of the object names: "Sys" and "RightTop" give
    // "LblSysRightTop".
    auto armPanel = [&](const char *Name, const QString &Side, QLabel *&Sys, QLabel *&Dia, QLabel *&PP, QLabel *&Pul,
                        QLabel *&Arr, QLabel *&Err) {
        QFrame *p = valuePanel(Name);
        auto *pg = new QGridLayout(p);
        static const char *const Captions[] = {"Sys", "Dia", "PP", "Pul", "Arr"};
        // Runs parallel to Captions, so both must keep the same order. The index also picks the
        // unit: 3 is the pulse in 1/min, 4 the arrhythmia without a unit, the others are in mmHg.
        QLabel **values[] = {&Sys, &Dia, &PP, &Pul, &Arr};
        for (int i = 0; i < 5; ++i) {
            const QString v = QLatin1String(Captions[i]);
            *values[i] = NewLabel(p, QStringLiteral("Lbl") + v + Side);
            FTagged << *values[i];
            row(pg, i, NewLabel(p, QStringLiteral("Lbl") + v + Side + QStringLiteral("Caption"), v), *values[i],
                i == 4 ? nullptr : NewLabel(p, QStringLiteral("Lbl") + v + Side + QStringLiteral("Unit"),
                                            i == 3 ? QStringLiteral("1/min") : QStringLiteral("mmHg")));
        }
        // Named after the limb and not after Side, so the name has to be chosen here.
        Err = NewLabel(p, QStringLiteral("LblErr") + (Side == QLatin1String("LeftTop") ? QStringLiteral("ArmLeft")
                                                                                       : QStringLiteral("ArmRight")),
                       QString());
        Err->setWordWrap(true);
        SetLabel(Err, QString(), clValueRed);
        pg->addWidget(Err, 5, 0, 1, 3);
        pg->setRowStretch(6, 1);
        return p;
    };
    // A leg shows less than an arm. The caption of the diastole is handed out as well, because
    // ShowLegDetails hides and shows it together with the value.
    auto legPanel = [&](const char *Name, const QString &Side, QLabel *&Sys, QLabel *&Dia, QLabel *&DiaCaption,
                        QLabel *&Err, const QString &ErrName) {
        QFrame *p = valuePanel(Name);
        auto *pg = new QGridLayout(p);
        Sys = NewLabel(p, QStringLiteral("LblSys") + Side);
        Dia = NewLabel(p, QStringLiteral("LblDia") + Side);
        DiaCaption = NewLabel(p, QStringLiteral("LblDia") + Side + QStringLiteral("Caption"), QStringLiteral("Dia"));
        FTagged << Sys << Dia;
        row(pg, 0, NewLabel(p, QStringLiteral("LblSys") + Side + QStringLiteral("Caption"), QStringLiteral("Sys")), Sys,
            NewLabel(p, QStringLiteral("LblSys") + Side + QStringLiteral("Unit"), QStringLiteral("mmHg")));
        // No unit label here, so caption and value are all that ShowLegDetails has to switch.
        row(pg, 1, DiaCaption, Dia, nullptr);
        Err = NewLabel(p, ErrName, QString());
        Err->setWordWrap(true);
        SetLabel(Err, QString(), clValueRed);
        pg->addWidget(Err, 2, 0, 1, 3);
        pg->setRowStretch(3, 1);
        return p;
    };
    QFrame *pArmRight = armPanel("Panel7", QStringLiteral("RightTop"), LblSysRightTop, LblDiaRightTop, LblPPRightTop,
                                 LblPulRightTop, LblArrRightTop, LblErrArmRight);
    QFrame *pArmLeft = armPanel("Panel6", QStringLiteral("LeftTop"), LblSysLeftTop, LblDiaLeftTop, LblPPLeftTop,
                                LblPulLeftTop, LblArrLeftTop, LblErrArmLeft);
    QFrame *pLegRight = legPanel("Panel2", QStringLiteral("RightBottom"), LblSysRightBottom, LblDiaRightBottom,
                                 LblDiaRightBottomCaption, LblErrLegRight, QStringLiteral("LblErrLegRight"));
    QFrame *pLegLeft = legPanel("Panel3", QStringLiteral("LeftBottom"), LblSysLeftBottom, LblDiaLeftBottom,
                                LblDiaLeftBottomCaption, LblErrLegLeft, QStringLiteral("LblErrLegLeft"));

    Panel10 = new QWidget(Panel1);
    Panel10->setObjectName(QStringLiteral("Panel10"));
    Panel10->setMinimumSize(90, 200);
    // The resize event of this panel makes eventFilter place the picture again, since the picture
    // lies in no layout.
    Panel10->installEventFilter(this);
    Image7 = NewLabel(Panel10, QStringLiteral("Image7"), QString());
    Image7->setPixmap(QPixmap::fromImage(AbiBodyPicture()));
    // The label is given a geometry by Panel1Resize, and the picture is stretched to fill it.
    Image7->setScaledContents(true);

    // The patient is seen from the front: the right arm and leg stand on the left of the screen in
    // columns 0 and 1, the left ones in columns 3 and 4. The figure between them spans both rows.
    g->addWidget(CrtArmRight, 0, 0);
    g->addWidget(pArmRight, 0, 1);
    g->addWidget(Panel10, 0, 2, 2, 1);
    g->addWidget(pArmLeft, 0, 3);
    g->addWidget(CrtArmLeft, 0, 4);
    g->addWidget(CrtLegRight, 1, 0);
    g->addWidget(pLegRight, 1, 1);
    g->addWidget(pLegLeft, 1, 3);
    g->addWidget(CrtLegLeft, 1, 4);

    // Results: arm differences, ABI, PWV, height and BMI; the PAOD legend; the remarks.
    QFrame *results = valuePanel("Panel24");
    auto *rg = new QGridLayout(results);
    LblDiffSysO = NewLabel(results, QStringLiteral("LblDiffSysO"));
    LblDiffDiaO = NewLabel(results, QStringLiteral("LblDiffDiaO"));
    LblABIRight = NewLabel(results, QStringLiteral("LblABIRight"));
    LblABILeft = NewLabel(results, QStringLiteral("LblABILeft"));
    // The PWV labels are not tagged because they are hidden as a group without a measure; height
    // and BMI are missing here because ShowHeightAndBmi sets them in both cases.
    FTagged << LblDiffSysO << LblDiffDiaO << LblABILeft << LblABIRight;
    rg->addWidget(NewLabel(results, QStringLiteral("LblDiffCaption"), QStringLiteral("Diff")), 0, 0);
    rg->addWidget(NewLabel(results, QStringLiteral("LblArmCaption"), QStringLiteral("Arm")), 0, 1);
    rg->addWidget(LblDiffSysO, 0, 2);
    rg->addWidget(NewLabel(results, QStringLiteral("LblDiffSlash"), QStringLiteral("/")), 0, 3);
    rg->addWidget(LblDiffDiaO, 0, 4);
    rg->addWidget(NewLabel(results, QStringLiteral("LblDiffUnit"), QStringLiteral("mmHg")), 0, 5);
    rg->addWidget(NewLabel(results, QStringLiteral("LblABIRightCaption"), QStringLiteral("ABI")), 1, 0);
    rg->addWidget(LblABIRight, 1, 2);
    rg->addWidget(NewLabel(results, QStringLiteral("LblABILeftCaption"), QStringLiteral("ABI")), 1, 3);
    rg->addWidget(LblABILeft, 1, 4);
    // The captions and units of the PWV values are members so that SetPwvGroupVisible can hide
    // them with the numbers.
    Label40 = NewLabel(results, QStringLiteral("Label40"), QStringLiteral("baPWV"));
    LblPWVRight = NewLabel(results, QStringLiteral("LblPWVRight"));
    LblPWVRightUnit = NewLabel(results, QStringLiteral("LblPWVRightUnit"), QStringLiteral("[m/s]"));
    Label42 = NewLabel(results, QStringLiteral("Label42"), QStringLiteral("baPWV"));
    LblPWVLeft = NewLabel(results, QStringLiteral("LblPWVLeft"));
    LblPWVLeftUnit = NewLabel(results, QStringLiteral("LblPWVLeftUnit"), QStringLiteral("[m/s]"));
    Label43 = NewLabel(results, QStringLiteral("Label43"), QStringLiteral("cfPWV"));
    LblAoPWV = NewLabel(results, QStringLiteral("LblAoPWV"));
    LblAoPWVUnit = NewLabel(results, QStringLiteral("LblAoPWVUnit"), QStringLiteral("[m/s]"));
    rg->addWidget(Label40, 2, 0);
    rg->addWidget(LblPWVRight, 2, 1);
    rg->addWidget(LblPWVRightUnit, 2, 2);
    rg->addWidget(Label42, 2, 3);
    rg->addWidget(LblPWVLeft, 2, 4);
    rg->addWidget(LblPWVLeftUnit, 2, 5);
    rg->addWidget(Label43, 3, 0);
    rg->addWidget(LblAoPWV, 3, 1);
    rg->addWidget(LblAoPWVUnit, 3, 2);
    // Created empty; UpdateTexts finds it by its object name and fills it. The same goes for the
    // captions of the height, the legend and its classes.
    auto *cfLegend = NewLabel(results, QStringLiteral("LblCfLegend"), QString());
    rg->addWidget(cfLegend, 4, 0, 1, 6);
    LblPaSize = NewLabel(results, QStringLiteral("LblPaSize"));
    LblBMI = NewLabel(results, QStringLiteral("LblBMI"));
    rg->addWidget(NewLabel(results, QStringLiteral("LblPaSizeCaption"), QString()), 5, 0);
    rg->addWidget(LblPaSize, 5, 1, 1, 2);
    rg->addWidget(NewLabel(results, QStringLiteral("LblBMICaption"), QStringLiteral("BMI")), 5, 3);
    rg->addWidget(LblBMI, 5, 4);

    QFrame *legend = valuePanel("PnlLegend");
    auto *lg = new QGridLayout(legend);
    lg->addWidget(NewLabel(legend, QStringLiteral("LblLegendCaption"), QString()), 0, 0, 1, 3);
    LblLimit1 = NewLabel(legend, QStringLiteral("LblLimit1"));
    LblLimit2 = NewLabel(legend, QStringLiteral("LblLimit2"));
    LblLimit3 = NewLabel(legend, QStringLiteral("LblLimit3"));
    LblLimit4 = NewLabel(legend, QStringLiteral("LblLimit4"));
    // Colours and limit labels are parallel arrays, one entry for each legend row from the highest
    // class to the lowest.
    const QColor classColours[] = {clValueGreen, QColor(255, 200, 0), QColor(255, 128, 0), clValueRed};
    QLabel *limits[] = {LblLimit1, LblLimit2, LblLimit3, LblLimit4};
    for (int i = 0; i < 4; ++i) {
        auto *mark = NewLabel(legend, QStringLiteral("ShpClass%1").arg(i + 1), QString());
        mark->setFixedSize(14, 14);
        mark->setAutoFillBackground(true);
        QPalette pal = mark->palette();
        pal.setColor(QPalette::Window, classColours[i]);
        mark->setPalette(pal);
        lg->addWidget(mark, i + 1, 0);
        // Three classes lie above their limit and the fourth lies below the third limit, hence the
        // "<" in the last row.
        lg->addWidget(NewLabel(legend, QStringLiteral("LblSign%1").arg(i + 1), i < 3 ? QStringLiteral(">") : QStringLiteral("<")),
                      i + 1, 1);
        lg->addWidget(limits[i], i + 1, 2);
        lg->addWidget(NewLabel(legend, QStringLiteral("LblClass%1").arg(i + 1), QString()), i + 1, 3);
    }

    QFrame *remarks = valuePanel("PnlRemarks");
    remarks->installEventFilter(this);
    auto *remv = new QVBoxLayout(remarks);
    Label18 = NewLabel(remarks, QStringLiteral("Label18"), QString());
    Label19 = NewLabel(remarks, QStringLiteral("Label19"), QString());
    Label19->setWordWrap(true);
    Label19->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QLabel *l : {Label18, Label19})
        l->installEventFilter(this);
    remv->addWidget(Label18);
    remv->addWidget(Label19, 1);

    g->addWidget(results, 2, 0, 1, 2);
    g->addWidget(legend, 2, 2, 1, 2);
    g->addWidget(remarks, 2, 4);
    // Only the outer columns and the two upper rows stretch, so spare room goes to the charts
    // while the value panels keep their width.
    g->setColumnStretch(0, 1);
    g->setColumnStretch(4, 1);
    g->setRowStretch(0, 1);
    g->setRowStretch(1, 1);

    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(left);
    h->addWidget(Panel1, 1);
    // The leg diastoles belong to the factor display and stay hidden outside ActFactorExecute.
    ShowLegDetails(false);
}

QString TFraMeas::Text(const char *Id) const
{
    return siLang->GetTextOrDefault(QLatin1String(Id));
}

// Runs once in the constructor and again after each change of language. Setting an action's text
// also updates its button through the link made in BuildControls.
void TFraMeas::UpdateTexts()
{
    ActNewMeasurement->setText(Text("ActNewMeasurement"));
    ActABI_PWV->setText(Text("ActABI_PWV"));
    ActDeleteMeasure->setText(Text("ActDeleteMeasure"));
    ActPrintMeasure->setText(Text("ActPrintMeasure"));
    ActEditRemarks->setText(Text("ActEditRemarks"));
    // Once an export action is set, the button takes its caption from that action, and writing one
    // here would overwrite it.
    if (!FActExportGDT)
        BtnGdtExport->setText(Text("BtnGdtExport"));
    // Pairs of object name and text id. A name that finds no label is passed over without a
    // message, so a renamed label would simply stay empty.
    for (auto [name, id] : {std::pair{"LblLegendCaption", "LegendCaption"}, std::pair{"LblClass1", "Class1"},
                            std::pair{"LblClass2", "Class2"}, std::pair{"LblClass3", "Class3"},
                            std::pair{"LblClass4", "Class4"}, std::pair{"LblCfLegend", "CfLegend"},
                            std::pair{"LblPaSizeCaption", "PaSizeCaption"}})
        if (auto *l = findChild<QLabel *>(QLatin1String(name)))
            l->setText(Text(id));
    Label18->setText(Text("Label18"));
    UpdateChartTitles();
}

// Writes the three limits from the settings into the legend. Each is read by itself, so one that
// cannot be read falls back to its own default without affecting the others.
void TFraMeas::FillLegend()
{
    QLabel *const labels[] = {LblLimit1, LblLimit2, LblLimit3};
    for (int n = 1; n <= 3; ++n) {
        double limit = AbiLimitDefaults[n - 1];
        try {
            if (DMMain)
                limit = ReadAbiLimit(n);
        } catch (const EQvuError &) {
            // Without a readable settings table the legend keeps its defaults.
        }
        labels[n - 1]->setText(AbiLimitText(limit));
    }
    // The fourth class is "less than limit 3", so it repeats that text and needs no setting of its
    // own.
    LblLimit4->setText(LblLimit3->text());
}

void TFraMeas::SetActExportGDT(QAction *Action)
{
    // Kept because SrcMeasDataChange enables or disables the action with each row, and UpdateTexts
    // leaves the button's caption alone while it is set.
    FActExportGDT = Action;
    SetButtonAction(BtnGdtExport, Action);
}

// The default branch serves poBottomRight. The mapping must match ChartView(), or a profile would
// be drawn in one chart while another one is cleared, titled and zoomed.
TOszProfile &TFraMeas::Profile(TPosition Pos) const
{
    switch (Pos) {
    case poTopLeft: return *FProfileTopLeft;
    case poTopRight: return *FProfileTopRight;
    case poBottomLeft: return *FProfileBottomLeft;
    default: return *FProfileBottomRight;
    }
}

QChartView *TFraMeas::ChartView(TPosition Pos) const
{
    switch (Pos) {
    case poTopLeft: return CrtArmLeft;
    case poTopRight: return CrtArmRight;
    case poBottomLeft: return CrtLegLeft;
    default: return CrtLegRight;
    }
}

// Precondition for reading the current row: the data module exists, the query is open and it
// stands on a row. The commands test it on entry.
bool TFraMeas::MeasureSelected() const
{
    return DMMain && DMMain->QryMeasures->Active() && DMMain->QryMeasures->HasRow();
}

// 0 stands for "no measure"; SrcMeasDataChange passes it to the profiles in that case.
int TFraMeas::MeId() const
{
    return MeasureSelected() ? DMMain->QryMeasures->FieldByName(QStringLiteral("ME_ID")).AsInteger() : 0;
}

// ---- display ---------------------------------------------------------------------------------

void TFraMeas::SrcMeasDataChange(TFBDataSource *)
{
    // Tested once and used for the commands as well as for the choice between values and
    // placeholders, so both rest on the same state.
    const bool selected = MeasureSelected();
    ActDeleteMeasure->setEnabled(selected);
    ActPrintMeasure->setEnabled(ActDeleteMeasure->isEnabled());
    ActEditRemarks->setEnabled(ActDeleteMeasure->isEnabled());
    if (FActExportGDT)
        FActExportGDT->setEnabled(GdtExportAllowed(selected));
    const int meId = MeId();
    for (TPosition pos : {poTopLeft, poTopRight, poBottomLeft, poBottomRight}) {
        // Cleared even without a data module, so no curve of an earlier measure is left behind.
        ClearAllSeries(ChartView(pos)->chart());
        if (DMMain)
            Profile(pos).LoadFromDB(meId);
    }
    if (selected)
        ShowValues();
    else
        ShowNoMeasure();
    // Comes last because the titles can show the factor and MAD of the profiles, which have just
    // been loaded.
    UpdateChartTitles();
}

void TFraMeas::ShowValues()
{
    // Needs a selected measure: the fields are read without a further test.
    TFBDataset *q = DMMain->QryMeasures;
    // A measure without a date shows "-" for arrhythmia, where the flag alone would read as 0 and
    // claim that there was none.
    const bool dated = !q->FieldByName(QStringLiteral("DATE_PRE")).IsNull();
    struct TArm
    {
        const char *Cuff;
        QLabel *Sys, *Dia, *PP, *Pul, *Arr;
    };
    for (const TArm &a : {TArm{"LEFT_TOP", LblSysLeftTop, LblDiaLeftTop, LblPPLeftTop, LblPulLeftTop, LblArrLeftTop},
                          TArm{"RIGHT_TOP", LblSysRightTop, LblDiaRightTop, LblPPRightTop, LblPulRightTop, LblArrRightTop}}) {
        ShowPressure(a.Sys, Column("SYS", a.Cuff), SysValueColor);
        ShowPressure(a.Dia, Column("DIA", a.Cuff), DiaValueColor);
        // Adding 0.5 before the conversion to int rounds to the nearest whole number: 120.6 and 80
        // give 40.6, then 41.1, shown as 41. The absolute value keeps the sum positive, where
        // cutting off the decimals rounds correctly.
        const int pp = std::abs(FloatOf(Column("SYS", a.Cuff)) - FloatOf(Column("DIA", a.Cuff))) + 0.5;
        SetLabel(a.PP, QString::number(pp), PPValueColor(pp));
        SetLabel(a.Pul, QString::number(q->FieldByName(Column("PULS", a.Cuff)).AsInteger()), WindowTextColor());
        const int arr = q->FieldByName(Column("ARRHYTHM", a.Cuff)).AsInteger();
        SetLabel(a.Arr, dated ? (arr != 0 ? Text("IDS_20") : Text("IDS_21")) : QStringLiteral("-"), ArrhythmiaColor(!dated, arr));
    }
    // The leg pressures get the neutral text colour; their rating appears in the ABI made from
    // them. The leg diastoles are left out here, as only ActFactorExecute shows them.
    SetLabel(LblSysLeftBottom, QString::number(IntOf("SYS_LEFT_BOTTOM")), WindowTextColor());
    SetLabel(LblSysRightBottom, QString::number(IntOf("SYS_RIGHT_BOTTOM")), WindowTextColor());
    for (auto [label, cuff] : {std::pair{LblErrArmLeft, "LEFT_TOP"}, std::pair{LblErrArmRight, "RIGHT_TOP"},
                               std::pair{LblErrLegLeft, "LEFT_BOTTOM"}, std::pair{LblErrLegRight, "RIGHT_BOTTOM"}}) {
        // The error label gives up its place in the panel when the measure has no error text for
        // that cuff.
        label->setText(q->FieldByName(Column("ERR", cuff)).AsString());
        label->setVisible(!label->text().isEmpty());
    }
    const int sysL = IntOf("SYS_LEFT_TOP"), sysR = IntOf("SYS_RIGHT_TOP");
    // The difference carries no sign: 142 left and 128 right give 14, the same as the other way
    // round.
    const int diffSys = std::abs(sysL - sysR);
    const int diffDia = std::abs(IntOf("DIA_LEFT_TOP") - IntOf("DIA_RIGHT_TOP"));
    SetLabel(LblDiffSysO, QString::number(diffSys), ArmDiffColor(diffSys));
    SetLabel(LblDiffDiaO, QString::number(diffDia), ArmDiffColor(diffDia));
    // Uses the height stored with the measure, not the patient's present one, which only
    // ShowNoMeasure takes.
    ShowHeightAndBmi(FloatOf(QStringLiteral("CURRENT_PA_SIZE")));
    // The higher arm pressure is the divisor for both legs. With arms 120 and 112 and legs 130 and
    // 90 the divisor is 120, so the results are 1.08 and 0.75.
    const int armMax = std::max(sysL, sysR);
    const double abiL = ShowAbi(LblABILeft, IntOf("SYS_LEFT_BOTTOM"), armMax);
    const double abiR = ShowAbi(LblABIRight, IntOf("SYS_RIGHT_BOTTOM"), armMax);
    // Asks only whether the measure has a row in pwts; "first 1" ends the search at the first one.
    // The result decides whether the PWV group appears at all.
    const bool pwts =
        DMMain->SelectOneInt(QStringLiteral("select first 1 1 from pwts where me_id = %1").arg(MeId())) != 0;
    ShowPwvGroup(pwts, abiL, abiR);
    Label19->setText(q->FieldByName(QStringLiteral("REMARKS")).AsString());
}

void TFraMeas::ShowNoMeasure()
{
    // Resets text and colour together, so no red or green of the last measure stays on a
    // placeholder.
    for (QLabel *l : FTagged)
        SetLabel(l, QStringLiteral("-"), WindowTextColor());
    Label19->clear();
    for (QLabel *l : {LblErrArmLeft, LblErrArmRight, LblErrLegLeft, LblErrLegRight}) {
        l->clear();
        l->hide();
    }
    SetPwvGroupVisible(false);
    // Without a measure the height comes from the patient's row, and 0 when there is no patient
    // either.
    const bool patient = DMMain && DMMain->QryPatients->Active() && DMMain->QryPatients->HasRow();
    ShowHeightAndBmi(patient ? DMMain->QryPatients->FieldByName(QStringLiteral("PA_SIZE")).AsDouble() : 0);
}

void TFraMeas::ShowHeightAndBmi(double Height)
{
    // Both bounds are excluded: 172 is shown, while 10, 300 and the 0 of a missing height give "-"
    // and also suppress the BMI.
    const bool inRange = Height > 10 && Height < 300;
    LblPaSize->setText(inRange ? FormatNumberMask(Height, QStringLiteral("#00.0")) + Text("IDS_54") : QStringLiteral("-"));
    const bool patient = DMMain && DMMain->QryPatients->Active() && DMMain->QryPatients->HasRow();
    // The weight comes from the patient's row in either case, so the BMI of a measure combines the
    // height stored with it and the weight in the patient's record.
    const double weight = patient ? DMMain->QryPatients->FieldByName(QStringLiteral("WEIGHT")).AsDouble() : 0;
    LblBMI->setText(inRange && weight > 0 ? FormatNumberMask(CalcBmi(Height, weight), QStringLiteral("#00.0"))
                                          : QStringLiteral("-"));
}

// Writes the index and returns it for ShowPwvGroup. Without an arm pressure it returns 0, which
// counts there as below 0.9.
double TFraMeas::ShowAbi(QLabel *Label, int Leg, int ArmMax)
{
    if (ArmMax == 0) {
        SetLabel(Label, QStringLiteral("-"), clValueBlack);
        return 0;
    }
    // The conversion to double prevents integer division: 110 over 125 is 0.88 and would otherwise
    // become 0.
    const double abi = double(Leg) / ArmMax;
    SetLabel(Label, FormatNumberMask(abi, QStringLiteral("#0.00")), AbiValueColor(abi));
    return abi;
}

void TFraMeas::SetPwvGroupVisible(bool Visible)
{
    for (QLabel *l : {LblPWVLeft, LblPWVRight, LblAoPWV, Label42, Label40, Label43, LblPWVLeftUnit, LblPWVRightUnit, LblAoPWVUnit})
        l->setVisible(Visible);
}

void TFraMeas::ShowPwvGroup(bool Show, double AbiLeft, double AbiRight)
{
    if (!Show) {
        SetPwvGroupVisible(false);
        return;
    }
    LblPWVLeft->setText(FormatN(FloatOf(QStringLiteral("BAPWV_L")), 1, 4));
    LblPWVRight->setText(FormatN(FloatOf(QStringLiteral("BAPWV_R")), 1, 4));
    // cfPWV gives way to "-,-" only when both indices are below 0.9. With 0.85 and 0.95 the number
    // is still shown.
    if (AbiLeft < 0.9 && AbiRight < 0.9) {
        SetLabel(LblAoPWV, QStringLiteral("-,-"), WindowTextColor());
    } else {
        const double cf = FloatOf(QStringLiteral("CFPWV"));
        SetLabel(LblAoPWV, FormatN(cf, 1, 4), PwvValueColor(cf));
    }
    SetPwvGroupVisible(true);
}

// Answers WM_UPDATE_PWV_LABELS. It refreshes only the PWV group and height with BMI; charts,
// pressures and remarks are left alone, which makes it lighter than Refresh().
void TFraMeas::wmUpdatePWVLabels()
{
    if (!MeasureSelected())
        return;
    // Reads the row again to bring in values stored since it was loaded.
    DMMain->QryMeasures->RefreshCurrentRow();
    // Tested a second time because the row may be gone after the refresh.
    if (!MeasureSelected())
        return;
    const int armMax = std::max(IntOf("SYS_LEFT_TOP"), IntOf("SYS_RIGHT_TOP"));
    // The same ratio as in ShowAbi, including 0 without an arm pressure, but the ABI labels are
    // not written.
    const double abiL = armMax ? double(IntOf("SYS_LEFT_BOTTOM")) / armMax : 0;
    const double abiR = armMax ? double(IntOf("SYS_RIGHT_BOTTOM")) / armMax : 0;
    ShowPwvGroup(true, abiL, abiR);
    ShowHeightAndBmi(FloatOf(QStringLiteral("CURRENT_PA_SIZE")));
}

// Uses the plain title, or with ShowOszFactors set the factor to three decimals followed by MAD.
// The closing bracket is added here, so the opening one has to come from the translated texts.
void TFraMeas::UpdateChartTitles()
{
    struct TTitle
    {
        TPosition Pos;
        const char *Normal, *Factor;
    };
    for (const TTitle &t : {TTitle{poTopRight, "IDS_67", "IDS_64"}, TTitle{poTopLeft, "IDS_68", "IDS_63"},
                            TTitle{poBottomRight, "IDS_69", "IDS_66"}, TTitle{poBottomLeft, "IDS_70", "IDS_65"}}) {
        const TOszProfile &p = Profile(t.Pos);
        ChartView(t.Pos)->chart()->setTitle(ShowOszFactors ? Text(t.Factor) + FormatN(p.OszFactor(), 3, 5) + Text("IDS_11") +
                                                                 QString::number(p.MAD()) + QStringLiteral(")")
                                                           : Text(t.Normal));
    }
}

void TFraMeas::ShowLegDetails(bool Show)
{
    for (QLabel *l : {LblDiaLeftBottom, LblDiaRightBottom, LblDiaLeftBottomCaption, LblDiaRightBottomCaption})
        l->setVisible(Show);
}

// ---- events ------------------------------------------------------------------------------------

bool TFraMeas::event(QEvent *Event)
{
    // Returning true marks the message as handled; other events go on to QFrame.
    if (WindowMessage(Event, WM_UPDATE_PWV_LABELS)) {
        wmUpdatePWVLabels();
        return true;
    }
    return QFrame::event(Event);
}

bool TFraMeas::eventFilter(QObject *Watched, QEvent *Event)
{
    // The branches are tried in order, and a branch that returns true keeps the event from its
    // target. The tests of single widgets must stay ahead of the general mouse release, which
    // would otherwise catch the remark labels first.
    if (Watched == GrdMeasures && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        if (k->key() == Qt::Key_Delete) {
            // Only the plain key deletes. With Shift, Ctrl or Alt, or while the action is
            // disabled, the key is swallowed and nothing happens.
            if (!(k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) && ActDeleteMeasure->isEnabled())
                ActDeleteMeasure->trigger();
            return true;
        }
    } else if (Event->type() == QEvent::MouseButtonRelease && (Watched == Label18 || Watched == Label19)) {
        // The disabled action stops the dialog when there is no measure; the click is consumed in
        // either case.
        if (ActEditRemarks->isEnabled())
            ActEditRemarks->trigger();
        return true;
    } else if (Event->type() == QEvent::MouseButtonPress && Watched->objectName() == QLatin1String("PnlRemarks")) {
        if (ActEditRemarks->isEnabled())
            ActEditRemarks->trigger();
        return true;
    } else if (Event->type() == QEvent::MouseButtonRelease) {
        for (TPosition pos : {poTopLeft, poTopRight, poBottomLeft, poBottomRight})
            if (Watched == ChartView(pos)->viewport()) {
                // The zoom window gets a pointer to the frame's own profile, not a copy. The
                // button of the mouse is not tested, so each of them opens it.
                TFrmZoom::Execute(parentWidget(), &Profile(pos));
                return true;
            }
    } else if (Watched == Panel10 && Event->type() == QEvent::Resize) {
        // Qt has already set the new size when it sends a resize event, so the panel's width and
        // height can be used here.
        Panel1Resize();
    } else if (Watched == parentWidget() && Event->type() == QEvent::Resize && FraViewMeas &&
               FraViewMeas->parentWidget() == Watched) {
        // The view lies over the page without a layout, so it must be given the page's size by
        // hand.
        FraViewMeas->setGeometry(parentWidget()->rect());
    } else if (FraViewMeas && Watched == FraViewMeas && FraViewMeas->parentWidget() == parentWidget()) {
        // Shown or hidden by itself (not through the page): the results give way or return.
        if (Event->type() == QEvent::Show && !FraViewMeas->isHidden())
            hide();
        else if (Event->type() == QEvent::Hide && FraViewMeas->isHidden())
            show();
    }
    // Resize, show and hide events end here too and still reach their target.
    return QFrame::eventFilter(Watched, Event);
}

void TFraMeas::resizeEvent(QResizeEvent *Event)
{
    QFrame::resizeEvent(Event);
    Panel1Resize();
}

void TFraMeas::Panel1Resize()
{
    // The rectangle is computed from the panel's present size, so this must run again after each
    // resize.
    Image7->setGeometry(AbiBodyRect(Panel10->width(), Panel10->height()));
}

void TFraMeas::BtnPWAClick()
{
    TFrmPWARawData::Execute(this, MeId());
}

// ---- commands ----------------------------------------------------------------------------------

void TFraMeas::ActNewMeasurementExecute()
{
    StartMeasurement(false);
}

void TFraMeas::ActABI_PWVExecute()
{
    StartMeasurement(true);
}

// Opens the view directly in a test mode, without the question for the height and without the wait
// that StartMeasurement has.
void TFraMeas::StartSensorTest(bool TestB)
{
    ShowViewMeas(TestB ? rmTestB : rmTestA);
}

// There is one view, shared through FraViewMeas. It is created at the first use and moved to this
// frame's page if it sits on another.
TFraViewMeas &TFraMeas::ViewMeas()
{
    QWidget *page = parentWidget() ? parentWidget() : this;
    if (!FraViewMeas)
        FraViewMeas = new TFraViewMeas(page);
    else if (FraViewMeas->parentWidget() != page)
        FraViewMeas->setParent(page);
    // Installing the same filter again is harmless: Qt removes the earlier entry first, so an
    // event does not arrive twice.
    page->installEventFilter(this);         // the view follows the page's size
    FraViewMeas->installEventFilter(this); // and stands in for the results while shown
    FraViewMeas->setGeometry(page->rect());
    return *FraViewMeas;
}

void TFraMeas::ShowViewMeas(TRunMode Mode)
{
    TFraViewMeas &view = ViewMeas();
    // The mode is set before the view becomes visible. Showing it then triggers the last branch of
    // eventFilter, where this frame hides itself.
    view.SetControls(Mode);
    view.show();
    view.raise();
}

void TFraMeas::StartMeasurement(bool Pwv)
{
    TFraViewMeas &view = ViewMeas();
    // The conditions are evaluated from left to right, so the height dialog opens only for a PWV
    // run on a connected device whose product name contains "PWV", and only if the stored height
    // is below 10. Cancel ends the start; other runs go straight on.
    if (Pwv && view.DevicePresent() && view.DeviceProduct().contains(QLatin1String("PWV")) &&
        SelectedPatientSize() < 10 && TFrmPaSize::Execute(this, true) == IDCANCEL)
        return;
    {
        // Held for the length of the wait only; it is released at the end of the block, before the
        // view is shown.
        const TDeviceBusy busy;
        // Keeps at least two seconds between the last stop and a new start, in steps of 250 ms. If
        // the stop was 600 ms ago, six pauses bring it to 2100 ms and the loop ends.
        while (qint64(TickCount()) - AbiStopTicks < 2000)
            DeviceHost().Pause(250);
    }
    // The view tells the main window of the start itself, and only when the device got it.
    ShowViewMeas(Pwv ? rmPWV : rmBeforeRun);
}

// The row is read again before the display is rebuilt, as SrcMeasDataChange works on what the
// query holds.
void TFraMeas::Refresh()
{
    // The list drops a deleted row (or shows the new remarks); the display follows.
    DMMain->QryMeasures->RefreshCurrentRow();
    SrcMeasDataChange();
}

// Asks first, deletes in a transaction of its own and refreshes the display only after a
// successful commit. A failure leaves the list and the display as they are.
void TFraMeas::ActDeleteMeasureExecute()
{
    if (!MeasureSelected())
        return;
    const TFormatSettings fs = FormatSettings();
    const QString date = FormatDateTime(fs.ShortDateFormat + QLatin1Char(' ') + fs.LongTimeFormat,
                                        DMMain->QryMeasures->FieldByName(QStringLiteral("DATE_PRE")).AsDateTime());
    // The second button is the default, so pressing Enter by habit answers No.
    if (MsgBox(Text("IDS_74") + date + Text("IDS_76"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, this) != IDYES)
        return;
    try {
        TFBTransaction tr(DMMain->Connection(), TFBIsolation::Snapshot);
        try {
            TFBStatement st(tr, QStringLiteral("delete from measures where me_id = :meid"));
            // The row is still the one named in the question, since the list is not refreshed
            // before the commit.
            st.ParamByName(QStringLiteral("meid")).SetAsInteger(MeId());
            st.Execute();
            tr.Commit();
        } catch (...) {
            // The transaction may already have ended when the error arrives, so its state is
            // tested before the rollback. The exception then goes on to the handlers outside,
            // which tell the user.
            if (tr.InTransaction())
                tr.Rollback();
            throw;
        }
    } catch (const EFBError &e) {
        // Stands ahead of the general handler so that a database error is reported by the data
        // module and not by the plain message.
        DMMain->HandleFBException(e);
        return;
    } catch (const std::exception &) {
        MsgBox(QStringLiteral("\r\n") + Text("IDS_77") + QStringLiteral("\r\n") + Text("IDS_78"), MB_ICONWARNING, this);
        return;
    }
    Refresh();
}

void TFraMeas::ActEditRemarksExecute()
{
    if (!MeasureSelected())
        return;
    // Taken before the dialog opens, so the remark is stored for the measure that was selected at
    // the click.
    const int meId = MeId();
    QString remarks;
    // The dialog stores the remark; the label then shows the current row's, whichever row
    // that is after the refresh.
    if (TFrmMeasRemarks::Execute(this, meId, remarks, rmABI) != IDOK)
        return;
    // Only the remark can have changed, so the label is set directly and the charts are not loaded
    // again as in Refresh().
    DMMain->QryMeasures->RefreshCurrentRow();
    Label19->setText(DMMain->QryMeasures->HasRow()
                         ? DMMain->QryMeasures->FieldByName(QStringLiteral("REMARKS")).AsString()
                         : QString());
}

// Checks the settings and the PDF folder, builds one printout from the charts on screen and sends
// it to the printer, to a PDF file or to both.
void TFraMeas::ActPrintMeasureExecute()
{
    if (!MeasureSelected())
        return;
    if (!AbiMeasPrintoutProc) {
        MsgBox(Text("strNoPrintout"), MB_ICONWARNING, this);
        return;
    }
    // Without registry settings the second path is empty and ChoosePdfFolder has only the one from
    // the database to go by.
    const QString copyPath = AppRegSettings() ? AppRegSettings()->RdString(QStringLiteral("Misc\rCopyPDFPath\r")) : QString();
    const QString pdfPath = ReadDbSetting(QStringLiteral("PDFPATH"));
    const QString folder = ChoosePdfFolder(pdfPath, copyPath);
    const auto is = [](const char *Name, const char *Value) {
        return ReadDbSetting(QLatin1String(Name)).compare(QLatin1String(Value), Qt::CaseInsensitive) == 0;
    };
    // The defaults differ: printing is on for each value except "NO", while PDF and preview need
    // an explicit "YES". Upper and lower case make no difference.
    const bool toPrinter = !is("DEST_PRINTER", "NO");
    const bool toPdf = is("DEST_PDF", "YES");
    const bool preview = is("SHOW_PREVIEW", "YES");
    // Tested before anything is printed, so a missing folder does not leave the job half done with
    // paper but no file.
    if (toPdf && (folder.isEmpty() || !QDir(folder).exists())) {
        MsgBox2(Text("IDS_125"), Text("IDS_126") + pdfPath + Text("IDS_127"), QString(), MB_ICONWARNING, this);
        return;
    }
    // The charts and the figure are passed as pointers to the live objects, so the printout shows
    // what the frame holds now. They must outlive the printout, which is local to this method.
    TAbiMeasPrintArgs args;
    args.PaId = DMMain->QryPatients->FieldByName(QStringLiteral("PA_ID")).AsInteger();
    args.CrtLegLeft = CrtLegLeft->chart();
    args.CrtLegRight = CrtLegRight->chart();
    args.CrtArmLeft = CrtArmLeft->chart();
    args.CrtArmRight = CrtArmRight->chart();
    args.Figure = &AbiBodyPicture();
    args.MeId = MeId();
    // Number and date are read before any dialog opens, so the file name belongs to the same
    // measure as the arguments above.
    const QString paNo = DMMain->QryPatients->FieldByName(QStringLiteral("PA_NO")).AsString();
    const TDateTime datePre = DMMain->QryMeasures->FieldByName(QStringLiteral("DATE_PRE")).AsDateTime();
    std::unique_ptr<TAbiMeasPrint> printout;
    try {
        printout = AbiMeasPrintoutProc(args);
    } catch (const EQvuError &e) {
        MsgBox(e.Message(), MB_ICONWARNING, this);
        return;
    }
    // An empty result ends the command without a message; a failure with a reason arrives as an
    // exception above.
    if (!printout)
        return;
    if (toPrinter) {
        // The preview replaces the print dialog. Cancelling that dialog skips only the paper; a
        // PDF that is switched on is still written.
        if (preview) {
            printout->Preview(this);
        } else if (printout->ExecDlgPrint(this, 1, printout->Pages())) {
            // Draws the area uncovered by the closed dialog at once, because the printing that
            // follows holds up the event loop.
            repaint();
            bool printed = false;
            PushPopupMsg(Text("IDS_134"), this);
            try {
                // Any exception counts as "not printed", so the code always reaches PopPopupMsg
                // and the popup does not stay on screen.
                printed = printout->Print();
            } catch (...) {
                printed = false;
            }
            PopPopupMsg();
            if (!printed)
                MsgBox(Text("strNotPrinted"), MB_ICONWARNING, this);
        }
    }
    if (toPdf) {
        const QString file = AbiMeasPdfFileName(folder, paNo, datePre);
        QString error;
        // On failure the reason comes back in error and is shown below the file name. The return
        // skips the notice of success.
        if (!printout->PrintToPdf(file, error)) {
            MsgBox2(Text("IDS_125"), Text("strPdfNotWritten") + file + QStringLiteral("\r\n") + error, QString(),
                    MB_ICONWARNING, this);
            return;
        }
        // Stays false unless the message box sets it; only then is the new file opened.
        bool show = false;
        MsgBoxDsa(Text("IDS_40") + file + Text("IDS_41"), Text("IDS_42"), show, MB_ICONINFORMATION, TMsgBoxOptions());
        if (show)
            ShellOpenFile(file, this);
    }
}

// Shows the factors and leg estimates for the duration of one dialog. The frame is changed first,
// the dialog runs, and the object "end" restores the normal display. Nothing of this is stored.
void TFraMeas::ActFactorExecute()
{
    if (!MeasureSelected())
        return;
    // Must be set before UpdateChartTitles, which chooses the titles by this flag.
    ShowOszFactors = true;
    UpdateChartTitles();
    ShowLegDetails(true);
    const int meId = MeId();
    // Each entry joins a label, the cuff's part of the column name and the code by which
    // osz_profiles knows the position.
    for (auto [label, cuff, code] : {std::tuple{LblSysLeftBottom, "LEFT_BOTTOM", "BL"},
                                     std::tuple{LblSysRightBottom, "RIGHT_BOTTOM", "BR"}}) {
        // A leg without an error text keeps its stored pressure; an estimate is made only where
        // the measurement reported an error.
        if (DMMain->QryMeasures->FieldByName(Column("ERR", cuff)).AsString().isEmpty())
            continue;
        QList<QPair<int, int>> rows;
        try {
            // The sorting by pr_id is needed because LegSystoleEstimate returns the first row that
            // fits.
            TFBStatement st(DMMain->Transaction(),
                            QStringLiteral("select pl, pr from osz_profiles where me_id = :meid and pos = :pos order by pr_id"));
            st.ParamByName(QStringLiteral("meid")).SetAsInteger(meId);
            st.ParamByName(QStringLiteral("pos")).SetAsString(QLatin1String(code));
            st.Open();
            while (st.Next())
                rows.append({st.Fields(0).AsInteger(), st.Fields(1).AsInteger()});
        } catch (const EFBError &e) {
            // The stored value stays; the user learns why there is no estimate.
            DMMain->HandleFBException(e);
        }
        // Fewer than two rows, also after a failed query, give 0, and the label then keeps its
        // stored value.
        const int estimate = LegSystoleEstimate(rows);
        if (estimate > 0)
            label->setText(QString::number(estimate));
    }
    // The diastoles are filled here because ShowValues leaves them out; the labels were made
    // visible above.
    ShowPressure(LblDiaLeftBottom, QStringLiteral("DIA_LEFT_BOTTOM"), DiaValueColor);
    ShowPressure(LblDiaRightBottom, QStringLiteral("DIA_RIGHT_BOTTOM"), DiaValueColor);
    // The view exists only after its first use. The message is posted, so it is handled once
    // events are processed again and not within this call.
    if (FraViewMeas)
        PostWindowMessage(FraViewMeas, WM_VIEW_MEAS_UPDATE_TITLES);
    // Its destructor restores the frame on each way out of the dialog, an exception included.
    struct TFactorEnd
    {
        TFraMeas *Frame;
        ~TFactorEnd()
        {
            // Cleared before the titles are set again, otherwise they would keep the factors.
            ShowOszFactors = false;
            Frame->UpdateChartTitles();
            Frame->ShowLegDetails(false);
            // The row may be gone by the time the dialog closes. If there is one, its stored leg
            // pressures replace the estimates.
            if (DMMain && DMMain->QryMeasures->HasRow()) {
                Frame->LblSysLeftBottom->setText(QString::number(IntOf("SYS_LEFT_BOTTOM")));
                Frame->LblSysRightBottom->setText(QString::number(IntOf("SYS_RIGHT_BOTTOM")));
            }
        }
    } end{this};
    // "end" is destroyed after this call returns, so the factor display lasts exactly as long as
    // the call.
    TFrmPWVRawData::Execute(this);
}
