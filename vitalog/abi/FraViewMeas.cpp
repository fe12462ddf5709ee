/*
 * Drives a live ABI, ABI+PWV or sensor-test run on the HID device and shows the four cuffs as it
 * goes. Reports from the link's callback are queued; each tick of a 10 ms timer takes one, cuts it
 * into four cuff blocks, lets HandleCuff act on each block's code and ends with ClosingSteps,
 * which works out what depends on several cuffs. Queue and blocks are shared with the link and
 * touched under FLink->CS(). FRunMode is the state of the run: SetControls empties the queue,
 * resets the cuffs and sets it, and BtnStartClick starts, stops or closes according to it. Saving
 * writes all four profiles in one transaction.
 */
#include "vitalog/abi/FraViewMeas.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBDataSource.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/db/QvuFBTableModel.h"
#include "qvu/io/QvuUdp.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "qvu/ui/QvuTickCount.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/abi/UntAbiBody.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/core/UntDMMainValues.h"
#include "vitalog/core/UntWindowMessages.h"
#include "vitalog/devices/UntDeviceHost.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

// Q_INIT_RESOURCE must be used outside any namespace, so this helper cannot move into the
// anonymous one below. With the resources in a static library, nothing else would make sure they
// are registered before the constructor opens its language file.
static void InitViewMeasResources()
{
    Q_INIT_RESOURCE(vitalog_abi);
}

// A QPointer becomes null by itself when the view is destroyed, for example together with its
// parent widget, so it has to be checked before use.
QPointer<TFraViewMeas> FraViewMeas;

namespace {

// Red on Shape6 stands for a run or test under way and also for a missing device; green on Shape5
// means that the measure is offered for saving.
const QColor clLampRed(255, 0, 0);
const QColor clLampGreen(0, 128, 0);

// The block's length once trailing blanks and control characters are cut.
int CutLength(const QByteArray &Block)
{
    int n = int(Block.size());
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be cut
    // as control characters. Only the tail is cut: 16 bytes of which the last four are 0 give 12,
    // the length HandleCuff asks of a pressure block.
    while (n > 0 && static_cast<unsigned char>(Block.at(n - 1)) <= ' ')
        --n;
    return n;
}

// A number as "%<width>.<decimals>n" formats it: the program's separators, thousands grouped,
// blanks in front up to the width.
QString FormatN(double Value, int Decimals, int Width)
{
    // The padding never shortens: with one decimal and width 4, 7.5 gets one blank in front, 12.3
    // fits exactly, and a longer number keeps its full length.
    return FloatToStrLocale(Value, Decimals, true).rightJustified(Width);
}

// The colour stays with the label until it is set again, whatever text follows. A label that goes
// back to a neutral text therefore needs WindowTextColor() as well, as SetControls does for the
// two ABI labels.
void SetTextColor(QLabel *Label, const QColor &Color)
{
    QPalette pal = Label->palette();
    pal.setColor(QPalette::WindowText, Color);
    Label->setPalette(pal);
}

// Read from the application's palette, because the label's own one may still hold the colour of an
// earlier value.
QColor WindowTextColor()
{
    return QApplication::palette().color(QPalette::WindowText);
}

QLabel *NewLabel(QWidget *Parent, const QString &Name, const QString &Text = QString())
{
    auto *l = new QLabel(Text, Parent);
    l->setObjectName(Name);
    return l;
}

} // namespace

// ---- small pure rules --------------------------------------------------------------------

TViewMeasLayout ViewMeasLayout(int Width, int Height, int Panel12Width, int Panel12Height, int Panel7Width)
{
    // What the chart and value panels on both sides leave for the figure, never negative in a
    // small window. With 1000 x 700, chart panels of 230 x 190 and value panels 120 wide: w = 1000
    // - 460 - 240 - 2 = 298, h = 700 - 380 - 3 = 317, placed at (351, 191).
    const int w = std::max(0, Width - 2 * Panel12Width - 2 * Panel7Width - 2);
    const int h = std::max(0, Height - 2 * Panel12Height - 3);
    TViewMeasLayout l;
    // Panel10 is given in the coordinates of the outer panel, Picture in those of Panel10 itself,
    // because the picture label is a child of Panel10.
    l.Panel10 = QRect((Width - w) / 2, (Height - h) / 2, w, h);
    l.Picture = AbiBodyRect(w, h);
    return l;
}

int PwvCuffPressure(int PP, int Dia)
{
    // Diastole plus a third of the pulse pressure, the usual estimate of the mean arterial
    // pressure: PP 40 and Dia 80 give 93. Results below 50 are replaced by 80, so a cuff without
    // values (0 and 0) still gets a usable pressure.
    const int p = int(std::nearbyint(PP / 3.0 + Dia)); // the default rounding: half to even
    return p < 50 ? 80 : p;
}

// Takes exactly four pressures in the device's order: right arm, left arm, right leg, left leg.
// 93, 93, 80 and 125 become "PWV5D5D507D" followed by the end byte 0x03.
QByteArray PwvCommand(const int (&Pressures)[4])
{
    QByteArray cmd("PWV");
    // Two hexadecimal digits per cuff hold 0 to 255; a larger value would take three digits and
    // shift the cuffs after it.
    for (int p : Pressures)
        cmd += QByteArray::number(p, 16).toUpper().rightJustified(2, '0');
    cmd += '\x03';
    return cmd;
}

// ---- TWaitThread -------------------------------------------------------------------------

TWaitThread::TWaitThread(QWidget *Form, const QString &StartText, const QString &SuccessText, QObject *Parent)
    : QObject(Parent), FForm(Form), FStartText(StartText), FSuccessText(SuccessText), FStart(TickCount())
{
    // No thread is started: the steps run from a timer in the event loop of the creating thread.
    // The popup comes up at once, is replaced after 40 ms, shows the success text after 2040 ms
    // and goes away after 3040 ms.
    P0();
    FStep = 1;
    // Only the granularity of the checks; the steps themselves go by the time elapsed since
    // FStart, so late timer events do not stretch the sequence.
    FTimer.setInterval(20);
    connect(&FTimer, &QTimer::timeout, this, &TWaitThread::Step);
    FTimer.start();
}

TWaitThread::~TWaitThread()
{
    // Destroying the object early must still take its popup off the screen.
    Terminate();
}

void TWaitThread::Terminate()
{
    // Step has already popped the popup of a sequence that ran to its end; without this check P3
    // would run twice against the single push in P0.
    if (Finished())
        return;
    FTimer.stop();
    P3();
    FStep = 4;
}

void TWaitThread::Step()
{
    const quint64 elapsed = TickCount() - FStart;
    // Separate ifs rather than an else chain, so a late tick catches up: if the event loop was
    // blocked for 3.5 s, P1, P2 and P3 all run in this one call and the popup still goes away.
    if (FStep == 1 && elapsed >= 40) {
        P1();
        FStep = 2;
    }
    if (FStep == 2 && elapsed >= 40 + 20 * 100) {
        P2();
        FStep = 3;
    }
    if (FStep == 3 && elapsed >= 40 + 30 * 100) {
        FTimer.stop();
        P3();
        FStep = 4;
    }
}

void TWaitThread::P0()
{
    PushPopupMsg(FStartText, FForm);
}

void TWaitThread::P1()
{
    ReplacePopupMsg(FStartText);
}

void TWaitThread::P2()
{
    ReplacePopupMsg(FSuccessText);
}

void TWaitThread::P3()
{
    PopPopupMsg();
}

// ---- the view ----------------------------------------------------------------------------

// One cuff of the view: its received block, profile, chart, value panel and texts.
struct TFraViewMeas::TCuffView
{
    TPosition Pos;
    // Block and Profile point into members of the view and are not owned here, so the cuffs must
    // be released before the profiles. The widgets belong to their Qt parents.
    QByteArray *Block = nullptr;
    TOszProfile *Profile = nullptr;
    QChartView *Chart = nullptr;
    QWidget *Panel = nullptr;
    QLabel *CP = nullptr, *CPUnit = nullptr;
    // Sys, Dia, PP, Pul, Arr: caption, value, unit (legs: Sys only; Arr has no unit).
    QLabel *Caption[5] = {}, *Value[5] = {}, *Unit[5] = {};
    QLabel *Err = nullptr;
    // Set for the two arms only and null for the legs; code that shows a pulse-wave velocity must
    // check the position first.
    QLabel *PWV = nullptr, *PWVUnit = nullptr;
    // The command Ack sends to tell the device that this cuff's block has been handled.
    const char *AckCommand = "";
    const char *TitleId = "";
    const char *FactorTitleId = "";
};

TFraViewMeas::TFraViewMeas(QWidget *AOwner) : QFrame(AOwner)
{
    // Has to come before the first access to a ":/vitalog/abi" path.
    InitViewMeasResources();
    setObjectName(QStringLiteral("FraViewMeas"));
    setAutoFillBackground(true); // it covers the page it lies on
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(10);
    connect(Timer, &QTimer::timeout, this, &TFraViewMeas::TimerTimer);

    FLogger = NewHidLogger();
    // The callbacks capture this and touch the labels, the lamp and the timer, so the link must be
    // gone before any of these are destroyed; the destructor sees to that.
    TAbiLinkCallbacks callbacks;
    callbacks.Received = [this](const QByteArray &Report) { ReportReceived(Report); };
    callbacks.SetTimerEnabled = [this](bool On) { SetTimerEnabled(On); };
    callbacks.ShowMessage = [this](const QString &T) { LblMsg->setText(T); };
    callbacks.NotConnected = [this] { NotConnected(); };
    FLink = std::make_unique<TAbiHidLink>(callbacks, FLogger.get(), 10);

    // The controls must exist before the controller is created, because the callbacks write to
    // LblMsg, Shape6 and BtnStart without checking them.
    BuildControls();
    try {
        FLink->CreateController();
    } catch (const std::exception &E) {
        // A failure here is only logged and the view is still built. If the link has no device
        // later, SetControls shows the not-connected state instead of starting.
        FLogger->Log(QStringLiteral("E: Create HID DeviceController; ErrorMessage:\t") + QString::fromUtf8(E.what()),
                     ltInfo);
    }

    // Until this object exists Text() returns empty strings, so titles and button texts are set by
    // the explicit calls below; the signal only covers later changes of the language.
    siLang = new TSiLang(QStringLiteral(":/vitalog/abi/lang/FraViewMeas.lang"), ProgramLangDispatcher(), this);
    connect(siLang, &TSiLang::LanguageChanged, this, &TFraViewMeas::UpdateStrings);
    connect(siLang, &TSiLang::LanguageChanged, this, &TFraViewMeas::UpdateTitles);
    UpdateStrings();
    UpdateTitles();
    BtnStart->setText(Text("IDS_40"));
    hide();
}

TFraViewMeas::~TFraViewMeas()
{
    // First of all the tick, so that it cannot run on parts that are already gone.
    Timer->stop();
    FWaitThread.reset();
    // The link goes before the profiles and the child widgets, since its callbacks reach into the
    // view; releasing the wait object above has already taken down its popup.
    FLink.reset();
    // The cuffs hold plain pointers to the profiles and are therefore released before them.
    for (auto &c : FCuffs)
        c.reset();
    FProfileTopRight.reset();
    FProfileTopLeft.reset();
    FProfileBottomRight.reset();
    FProfileBottomLeft.reset();
}

void TFraViewMeas::BuildControls()
{
    auto chartView = [this](const char *Name) {
        auto *chart = new QChart;
        chart->setMargins(QMargins(2, 2, 2, 2));
        chart->legend()->hide();
        auto *v = new QChartView(chart);
        v->setObjectName(QLatin1String(Name));
        v->setRenderHint(QPainter::Antialiasing, false);
        return v;
    };
    auto panel = [](QWidget *Parent, const char *Name) {
        auto *p = new QFrame(Parent);
        p->setObjectName(QLatin1String(Name));
        p->setFrameShape(QFrame::StyledPanel);
        return p;
    };

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel12 = panel(Panel1, "Panel12");
    Panel13 = panel(Panel1, "Panel13");
    Panel14 = panel(Panel1, "Panel14");
    Panel15 = panel(Panel1, "Panel15");
    CrtArmRight = chartView("CrtArmRight");
    CrtArmLeft = chartView("CrtArmLeft");
    CrtLegRight = chartView("CrtLegRight");
    CrtLegLeft = chartView("CrtLegLeft");
    for (auto [p, c] : {std::pair{Panel12, CrtArmRight}, std::pair{Panel13, CrtArmLeft}, std::pair{Panel14, CrtLegRight},
                        std::pair{Panel15, CrtLegLeft}}) {
        auto *l = new QVBoxLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(c);
        // Panel1Resize places all four chart panels by the size of Panel12, so they must stay
        // equally large.
        p->resize(230, 190);
    }
    Panel7 = panel(Panel1, "Panel7");
    Panel6 = panel(Panel1, "Panel6");
    Panel2 = panel(Panel1, "Panel2");
    Panel3 = panel(Panel1, "Panel3");
    // All four are placed by the width of Panel7, and the lower two by the height of the chart
    // panels; a different size for one of them would leave gaps or overlaps.
    for (QWidget *p : {Panel7, Panel6, Panel2, Panel3})
        p->resize(120, 190);
    Panel10 = new QWidget(Panel1);
    Panel10->setObjectName(QStringLiteral("Panel10"));
    ImgBody = NewLabel(Panel10, QStringLiteral("ImgBody"));
    ImgBody->setPixmap(QPixmap::fromImage(AbiBodyPicture()));
    ImgBody->setScaledContents(true);

    // The value panels: current pressure, the values with caption and unit, the error label
    // (tag -1: the one label of the panel's error state).
    static const char *const Values[] = {"Sys", "Dia", "PP", "Pul", "Arr"};
    auto fillPanel = [&](TCuffView &C, const QString &Side, bool Arm) {
        auto *g = new QGridLayout(C.Panel);
        g->setContentsMargins(4, 4, 4, 4);
        C.CP = NewLabel(C.Panel, QStringLiteral("LblCP") + Side, QStringLiteral("0"));
        QFont big = C.CP->font();
        big.setPointSize(big.pointSize() + 8);
        big.setBold(true);
        C.CP->setFont(big);
        C.CPUnit = NewLabel(C.Panel, QStringLiteral("LblCP") + Side + QStringLiteral("Unit"), QStringLiteral("mmHg"));
        g->addWidget(C.CP, 0, 0, 1, 2, Qt::AlignRight);
        g->addWidget(C.CPUnit, 0, 2);
        // Arms fill rows 1 to 5, legs only the Sys row. The entries a leg does not fill stay null,
        // which is why leg code touches index 0 only.
        for (int i = 0; i < (Arm ? 5 : 1); ++i) {
            const QString v = QLatin1String(Values[i]);
            C.Caption[i] = NewLabel(C.Panel, QStringLiteral("Lbl") + v + Side + QStringLiteral("Caption"), v);
            C.Value[i] = NewLabel(C.Panel, QStringLiteral("Lbl") + v + Side, QStringLiteral("-"));
            C.Value[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            g->addWidget(C.Caption[i], i + 1, 0);
            g->addWidget(C.Value[i], i + 1, 1);
            if (i < 4) {
                C.Unit[i] = NewLabel(C.Panel, QStringLiteral("Lbl") + v + Side + QStringLiteral("Unit"),
                                     i == 3 ? QStringLiteral("1/min") : QStringLiteral("mmHg"));
                g->addWidget(C.Unit[i], i + 1, 2);
            }
        }
        // Gives the label its owner. The error text sits in row 6, below the last value row of an
        // arm, so arms and legs share one layout.
        C.Err->setParent(C.Panel);
        C.Err->setWordWrap(true);
        SetTextColor(C.Err, clValueRed);
        SetObjectTag(C.Err, -1);
        g->addWidget(C.Err, 6, 0, 1, 3);
        g->setRowStretch(7, 1);
    };

    // Made without a parent, because fillPanel adopts them; until then nothing owns them.
    LblErrArmRight = NewLabel(nullptr, QStringLiteral("LblErrArmRight"));
    LblErrArmLeft = NewLabel(nullptr, QStringLiteral("LblErrArmLeft"));
    LblErrLegRight = NewLabel(nullptr, QStringLiteral("LblErrLegRight"));
    LblErrLegLeft = NewLabel(nullptr, QStringLiteral("LblErrLegLeft"));

    struct TDef
    {
        TPosition Pos;
        // A pointer to the owning member and not to the profile, because the profile is only
        // created in the loop below.
        std::unique_ptr<TOszProfile> *Profile;
        QByteArray *Block;
        QChartView *Chart;
        QWidget *Panel;
        QLabel *Err;
        const char *Side;
        const char *Ack;
        const char *TitleId;
        const char *FactorTitleId;
    };
    // The one place that ties a position to its profile, buffer, chart, panel, acknowledge command
    // and title texts. A wrong pairing here would show or acknowledge one cuff's data under
    // another's name.
    const TDef defs[] = {
        {poTopLeft, &FProfileTopLeft, &FRcvTopLeft, CrtArmLeft, Panel6, LblErrArmLeft, "LeftTop", "CAL", "IDS_15", "IDS_3"},
        {poTopRight, &FProfileTopRight, &FRcvTopRight, CrtArmRight, Panel7, LblErrArmRight, "RightTop", "CAR", "IDS_16",
         "IDS_6"},
        {poBottomLeft, &FProfileBottomLeft, &FRcvBottomLeft, CrtLegLeft, Panel3, LblErrLegLeft, "LeftBottom", "CBL",
         "IDS_17", "IDS_9"},
        {poBottomRight, &FProfileBottomRight, &FRcvBottomRight, CrtLegRight, Panel2, LblErrLegRight, "RightBottom",
         "CBR", "IDS_18", "IDS_12"},
    };
    for (const TDef &d : defs) {
        *d.Profile = std::make_unique<TOszProfile>(d.Pos, d.Chart->chart());
        // The profile has just been created on the line above; its plain pointer is copied into
        // the cuff and stays valid until the destructor resets it.
        auto c = std::make_unique<TCuffView>();
        c->Pos = d.Pos;
        c->Block = d.Block;
        c->Profile = d.Profile->get();
        c->Chart = d.Chart;
        c->Panel = d.Panel;
        c->Err = d.Err;
        c->AckCommand = d.Ack;
        c->TitleId = d.TitleId;
        c->FactorTitleId = d.FactorTitleId;
        fillPanel(*c, QLatin1String(d.Side), IsArm(d.Pos));
        // The position serves directly as an array index, as it does for the record and codes
        // arrays in TimerTimer, so the four values of TPosition used here must stay within 0 to 3.
        FCuffs[d.Pos] = std::move(c);
    }
    // Second names for labels fillPanel has made, not further widgets. The index follows the
    // Values table: 0 Sys, 1 Dia, 2 PP, 3 Pul, 4 Arr.
    LblCPRightTop = Cuff(poTopRight).CP;
    LblCPLeftTop = Cuff(poTopLeft).CP;
    LblCPRightBottom = Cuff(poBottomRight).CP;
    LblCPLeftBottom = Cuff(poBottomLeft).CP;
    LblSysRightTop = Cuff(poTopRight).Value[0];
    LblDiaRightTop = Cuff(poTopRight).Value[1];
    LblPPRightTop = Cuff(poTopRight).Value[2];
    LblPulRightTop = Cuff(poTopRight).Value[3];
    LblArrRightTop = Cuff(poTopRight).Value[4];
    LblSysLeftTop = Cuff(poTopLeft).Value[0];
    LblDiaLeftTop = Cuff(poTopLeft).Value[1];
    LblPPLeftTop = Cuff(poTopLeft).Value[2];
    LblPulLeftTop = Cuff(poTopLeft).Value[3];
    LblArrLeftTop = Cuff(poTopLeft).Value[4];
    LblSysRightBottom = Cuff(poBottomRight).Value[0];
    LblSysLeftBottom = Cuff(poBottomLeft).Value[0];

    // The results below the figure: ABI per side, baPWV per side, cfPWV, the arm differences.
    auto *results = new QWidget(this);
    results->setObjectName(QStringLiteral("Panel9"));
    auto *rg = new QGridLayout(results);
    LblABIRight = NewLabel(results, QStringLiteral("LblABIRight"), QStringLiteral("-"));
    LblABILeft = NewLabel(results, QStringLiteral("LblABILeft"), QStringLiteral("-"));
    LblPWVRight = NewLabel(results, QStringLiteral("LblPWVRight"));
    LblPWVLeft = NewLabel(results, QStringLiteral("LblPWVLeft"));
    LblPWVRightUnit = NewLabel(results, QStringLiteral("LblPWVRightUnit"), QStringLiteral("[m/s]"));
    LblPWVLeftUnit = NewLabel(results, QStringLiteral("LblPWVLeftUnit"), QStringLiteral("[m/s]"));
    Label43 = NewLabel(results, QStringLiteral("Label43"), QStringLiteral("cfPWV"));
    LblAoPWV = NewLabel(results, QStringLiteral("LblAoPWV"));
    LblAoPWVUnit = NewLabel(results, QStringLiteral("LblAoPWVUnit"), QStringLiteral("[m/s]"));
    LblDiffSysO = NewLabel(results, QStringLiteral("LblDiffSysO"), QStringLiteral("-"));
    LblDiffDiaO = NewLabel(results, QStringLiteral("LblDiffDiaO"), QStringLiteral("-"));
    QFont bold = LblABIRight->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 4);
    for (QLabel *l : {LblABIRight, LblABILeft, LblAoPWV})
        l->setFont(bold);
    rg->addWidget(NewLabel(results, QStringLiteral("LblABIRightCaption")), 0, 0);
    rg->addWidget(LblABIRight, 0, 1);
    rg->addWidget(LblPWVRight, 1, 0);
    rg->addWidget(LblPWVRightUnit, 1, 1);
    rg->addWidget(NewLabel(results, QStringLiteral("LblDiffCaption")), 0, 2);
    rg->addWidget(LblDiffSysO, 0, 3);
    rg->addWidget(LblDiffDiaO, 0, 4);
    rg->addWidget(NewLabel(results, QStringLiteral("LblDiffUnit"), QStringLiteral("mmHg")), 0, 5);
    rg->addWidget(Label43, 1, 2);
    rg->addWidget(LblAoPWV, 1, 3);
    rg->addWidget(LblAoPWVUnit, 1, 4);
    rg->addWidget(NewLabel(results, QStringLiteral("LblABILeftCaption")), 0, 6);
    rg->addWidget(LblABILeft, 0, 7);
    rg->addWidget(LblPWVLeft, 1, 6);
    rg->addWidget(LblPWVLeftUnit, 1, 7);
    // The baPWV labels stand in the results area but are reached through the arm cuffs, so that
    // HandleCuff can write them by position.
    Cuff(poTopLeft).PWV = LblPWVLeft;
    Cuff(poTopLeft).PWVUnit = LblPWVLeftUnit;
    Cuff(poTopRight).PWV = LblPWVRight;
    Cuff(poTopRight).PWVUnit = LblPWVRightUnit;

    // The right-hand panel: preparation notes, the measures (disabled while measuring), the
    // message line, the start and save buttons with their lamps.
    auto *right = new QWidget(this);
    right->setObjectName(QStringLiteral("Panel8"));
    right->setFixedWidth(240);
    auto *rv = new QVBoxLayout(right);
    for (int i = 1; i <= 6; ++i) {
        QLabel *note = NewLabel(right, QStringLiteral("LblNote%1").arg(i));
        note->setWordWrap(true);
        if (i == 1 || i == 3) {
            QFont f = note->font();
            f.setBold(true);
            note->setFont(f);
        }
        rv->addWidget(note);
    }
    GrdMeasures = new QTableView(right);
    GrdMeasures->setObjectName(QStringLiteral("GrdMeasures"));
    GrdMeasures->setEnabled(false);
    GrdMeasures->verticalHeader()->hide();
    // Without the data module the grid simply stays empty; BtnSaveMeasClick makes the same check
    // before it refreshes the list.
    if (DMMain) {
        auto *model = new TFBTableModel(DMMain->QryMeasures, GrdMeasures);
        GrdMeasures->setModel(model);
        new TGridColumnFit(GrdMeasures, [model](int Column) { return model->ColumnWidth(Column); }, GrdMeasures);
    }
    rv->addWidget(GrdMeasures, 1);
    // Creates the button, stores it in the member passed by reference and returns that member, so
    // creation and layout fit into one expression.
    auto button = [&](QPushButton *&B, const char *Name) {
        B = new QPushButton(right);
        B->setObjectName(QLatin1String(Name));
        return B;
    };
    for (QPushButton *b : {button(BtnDeleteMeas, "BtnDeleteMeas"), button(BtnPrintMeas, "BtnPrintMeas"),
                           button(BtnGdtExport, "BtnGdtExport"), button(BtnEditRemarks, "BtnEditRemarks")}) {
        b->setEnabled(false);
        rv->addWidget(b);
    }
    LblMsg = NewLabel(right, QStringLiteral("LblMsg"));
    LblMsg->setWordWrap(true);
    rv->addWidget(LblMsg);
    auto lamp = [&](QWidget *&Lamp, const char *Name, QPushButton *Button) {
        auto *row = new QHBoxLayout;
        Lamp = new QFrame(right);
        Lamp->setObjectName(QLatin1String(Name));
        Lamp->setFixedSize(18, 18);
        // SetLamp changes only the Window colour of the palette, and a plain frame paints that
        // colour only when it fills its background.
        Lamp->setAutoFillBackground(true);
        SetLamp(Lamp, palette().color(QPalette::Button));
        row->addWidget(Button, 1);
        row->addWidget(Lamp);
        rv->addLayout(row);
    };
    lamp(Shape6, "Shape6", button(BtnStart, "BtnStart"));
    lamp(Shape5, "Shape5", button(BtnSaveMeas, "BtnSaveMeas"));
    BtnSaveMeas->setEnabled(false);
    connect(BtnStart, &QPushButton::clicked, this, &TFraViewMeas::BtnStartClick);
    connect(BtnSaveMeas, &QPushButton::clicked, this, &TFraViewMeas::BtnSaveMeasClick);

    auto *centre = new QVBoxLayout;
    centre->addWidget(Panel1, 1);
    centre->addWidget(results);
    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(2, 2, 2, 2);
    main->addLayout(centre, 1);
    main->addWidget(right);
    // Hides what fillPanel has just created; ResetCuff brings back the current pressure when a run
    // starts.
    for (TPosition pos : {poTopRight, poTopLeft, poBottomRight, poBottomLeft})
        SetPanelLabelsVisible(Cuff(pos).Panel, false);
    Panel1->installEventFilter(this); // Panel1Resize places the panels made above
}

TFraViewMeas::TCuffView &TFraViewMeas::Cuff(TPosition Pos) const
{
    // There is no null check, so nothing may ask for a cuff before BuildControls has filled
    // FCuffs.
    return *FCuffs[Pos];
}

TOszProfile &TFraViewMeas::Profile(TPosition Pos) const
{
    return *Cuff(Pos).Profile;
}

QChartView *TFraViewMeas::ChartView(TPosition Pos) const
{
    return Cuff(Pos).Chart;
}

QString TFraViewMeas::Text(const char *Id) const
{
    // BuildControls may already run code that asks for a text, at a time when siLang is still
    // null.
    return siLang ? siLang->GetTextOrDefault(QLatin1String(Id)) : QString();
}

void TFraViewMeas::UpdateStrings()
{
    strCCalStartMsg = Text("strCCalStartMsg");
    strCCalSuccessMsg = Text("strCCalSuccessMsg");
}

bool TFraViewMeas::event(QEvent *Event)
{
    // HandleCuff posts this message instead of calling UpdateTitles itself, so the titles are
    // rebuilt after the current tick has returned.
    if (WindowMessage(Event, WM_VIEW_MEAS_UPDATE_TITLES)) {
        UpdateTitles();
        return true;
    }
    // Posted by BtnStartClick, so the focus moves to the button only after the handling of the
    // click or start under way has finished.
    if (WindowMessage(Event, WM_VIEW_MEAS_FOCUS_START)) {
        BtnStart->setFocus();
        return true;
    }
    return QFrame::event(Event);
}

bool TFraViewMeas::eventFilter(QObject *Watched, QEvent *Event)
{
    // The resize is only observed: the event goes on to Panel1 as usual.
    if (Watched == Panel1 && Event->type() == QEvent::Resize)
        Panel1Resize();
    return QFrame::eventFilter(Watched, Event);
}

void TFraViewMeas::Panel1Resize()
{
    const int W = Panel1->width();
    const int H = Panel1->height();
    const int cw = Panel12->width();
    const int ch = Panel12->height();
    const int vw = Panel7->width();
    // The left cuffs stand on the right of the screen and the right cuffs on the left, as on a
    // figure facing the user. Each value panel lies between its chart and the figure.
    Panel12->move(0, 0);
    Panel7->move(cw, 0);
    Panel6->move(W - cw - vw, 0);
    Panel13->move(W - cw, 0);
    Panel14->move(0, H - ch);
    Panel2->move(cw, H - ch);
    Panel3->move(W - cw - vw, H - ch);
    Panel15->move(W - cw, H - ch);
    const TViewMeasLayout l = ViewMeasLayout(W, H, cw, ch, vw);
    Panel10->setGeometry(l.Panel10);
    ImgBody->setGeometry(l.Picture);
}

// ---- controls of a cuff ------------------------------------------------------------------

void TFraViewMeas::SetChartTitle(TPosition Pos, bool MapWithBlank)
{
    // MapWithBlank only chooses between two variants of the text in front of the MAD value and has
    // no effect while ShowOszFactors is off.
    const TCuffView &c = Cuff(Pos);
    QString title = Text(c.TitleId);
    if (ShowOszFactors)
        title = Text(c.FactorTitleId) + FormatN(c.Profile->OszFactor(), 3, 5) +
                Text(MapWithBlank ? "IDS_33" : "IDS_5") + QString::number(c.Profile->MAD()) + QStringLiteral(")");
    c.Chart->chart()->setTitle(title);
}

void TFraViewMeas::UpdateTitles()
{
    for (TPosition pos : {poTopRight, poTopLeft, poBottomRight, poBottomLeft})
        SetChartTitle(pos);
}

void TFraViewMeas::ResetCuff(TPosition Pos, bool MapWithBlank)
{
    TCuffView &c = Cuff(Pos);
    // Hide first, then show: this call also takes down the error label and old results, and the
    // current pressure is brought back afterwards. In the other order it would vanish again.
    SetPanelLabelsVisible(c.Panel, false);
    c.CP->setText(QStringLiteral("0"));
    c.CP->show();
    c.CPUnit->show();
    // Must come before the title is set, which reads the factor and MAD from the profile.
    c.Profile->Init(false);
    c.Profile->Bars->Clear();
    // The same 16.5 s window that code 0x50 later moves along, here for time 0.
    c.Profile->BottomAxis()->setRange(-16, 0.5);
    SetChartTitle(Pos, MapWithBlank);
}

void TFraViewMeas::ShowPanelError(TPosition Pos, const QString &Text)
{
    TCuffView &c = Cuff(Pos);
    c.Err->setText(Text);
    // Puts the panel into its error state, in which the label tagged -1 is the one shown. A value
    // to appear beside the error has to be made visible after this call.
    SetPanelLabelsVisible(c.Panel, true);
}

void TFraViewMeas::ShowCurrentPressure(TPosition Pos)
{
    TCuffView &c = Cuff(Pos);
    c.CP->setText(QString::number(c.Profile->CurrentPressure()));
    c.CP->show();
    c.CPUnit->show();
}

void TFraViewMeas::ShowArmResult(TPosition Pos, bool Show)
{
    TCuffView &c = Cuff(Pos);
    const TOszProfile &p = *c.Profile;
    // Texts and colours are written even when Show is false; the flag decides only about
    // visibility.
    c.Value[0]->setText(QString::number(p.Systole()));
    SetTextColor(c.Value[0], SysValueColor(p.Systole()));
    c.Value[1]->setText(QString::number(p.Dia()));
    SetTextColor(c.Value[1], DiaValueColor(p.Dia()));
    c.Value[2]->setText(QString::number(p.PP()));
    c.Value[3]->setText(QString::number(p.Puls()));
    c.Value[4]->setText(Text(p.Arr() != 0 ? "IDS_49" : "IDS_48"));
    for (int i = 0; i < 5; ++i) {
        c.Caption[i]->setVisible(Show);
        c.Value[i]->setVisible(Show);
        if (c.Unit[i])
            c.Unit[i]->setVisible(Show);
    }
}

void TFraViewMeas::ShowLegSys(TPosition Pos, int Value, bool Show)
{
    // The systole comes as a parameter because it may be the measured one or the corrective one
    // taken from a cuff that ended with an error.
    TCuffView &c = Cuff(Pos);
    c.Value[0]->setText(QString::number(Value));
    c.Caption[0]->setVisible(Show);
    c.Value[0]->setVisible(Show);
    c.Unit[0]->setVisible(Show);
}

void TFraViewMeas::ShowResultLabels(bool Show)
{
    for (TPosition pos : {poTopLeft, poTopRight, poBottomLeft, poBottomRight}) {
        TCuffView &c = Cuff(pos);
        const TOszProfile &p = *c.Profile;
        const int code = p.ErrCode();
        // For a cuff without error, results and current pressure exclude each other: showing the
        // one hides the other. A cuff with an error ignores Show and keeps its message.
        if (code == 0) {
            if (IsArm(pos))
                ShowArmResult(pos, Show);
            else
                ShowLegSys(pos, p.Systole(), Show);
            c.CP->setVisible(!Show);
            c.CPUnit->setVisible(!Show);
            continue;
        }
        // The same condition as in HandleCuff: a leg, error 0x81 or 0x82, at least two pressure
        // samples and an extended range. Both places must agree, or a corrective systole shown
        // during the run would be missing from the results.
        const bool corrective = !IsArm(pos) && (code == 0x81 || code == 0x82) && p.Pressures.Count() > 1 &&
                                p.RangeExtended();
        // Has to come before ShowLegSys, since switching to the error state would hide the systole
        // again.
        ShowPanelError(pos, AbiErrorText(code));
        if (corrective)
            ShowLegSys(pos, p.CorrectiveSystole(), true);
    }
}

void TFraViewMeas::Ack(TPosition Pos)
{
    SendCommand(Cuff(Pos).AckCommand);
}

// TakeNextReport leaves the blocks as they are when no report is waiting, so a block that is not
// cleared after handling would be handled again on the next tick.
void TFraViewMeas::ClearBlock(TPosition Pos)
{
    std::lock_guard<std::recursive_mutex> lock(FLink->CS());
    Cuff(Pos).Block->clear();
}

// ---- link --------------------------------------------------------------------------------

namespace {
// Reports kept for the tick; more are not expected while it runs (one news report per cuff
// acknowledgement), the bound only holds while the tick is off.
constexpr size_t MaxWaitingReports = 64;
} // namespace

// A last report without news is overwritten by the newcomer, so idle reports do not pile up, while
// one with news waits its turn. With A (news) and B (no news) waiting, C replaces B and the queue
// is A, C.
void TFraViewMeas::ReportReceived(const QByteArray &Report)
{
    // Called with FCS held.
    if (!FReports.empty() && !AbiReportHasNews(FReports.back()))
        FReports.back() = Report;
    else
        FReports.push_back(Report);
    // Beyond the bound the oldest reports are given up first.
    while (FReports.size() > MaxWaitingReports)
        FReports.pop_front();
}

void TFraViewMeas::TakeNextReport()
{
    std::lock_guard<std::recursive_mutex> lock(FLink->CS());
    if (FReports.empty())
        return;
    // Just one report per tick, because the next would overwrite blocks whose cuffs have not been
    // handled and acknowledged yet.
    const QByteArray report = FReports.front();
    FReports.pop_front();
    // The report carries 16 bytes per cuff in the order right arm, left arm, right leg, left leg.
    // A report that is too short gives short or empty blocks, since mid() does not read past the
    // end.
    FRcvTopRight = report.mid(0, 16);
    FRcvTopLeft = report.mid(16, 16);
    FRcvBottomRight = report.mid(32, 16);
    FRcvBottomLeft = report.mid(48, 16);
    // The whole report is kept as well, because a PWA record is not divided into cuff blocks.
    FPWAStr = report;
}

void TFraViewMeas::DropReports()
{
    std::lock_guard<std::recursive_mutex> lock(FLink->CS());
    // The link's own backlog, the queue and the cut blocks are emptied under one lock; otherwise a
    // report arriving in between could slip into the new run.
    FLink->DropWaitingReports();
    FReports.clear();
    for (QByteArray *b : {&FRcvTopLeft, &FRcvTopRight, &FRcvBottomLeft, &FRcvBottomRight, &FPWAStr})
        b->clear();
}

int TFraViewMeas::ReportsWaiting()
{
    std::lock_guard<std::recursive_mutex> lock(FLink->CS());
    return int(FReports.size());
}

void TFraViewMeas::ReportStart()
{
    // The flag pairs the two messages: the main window gets one start for each end, even when a
    // start at the device restarts a run that is already reported.
    if (FStartReported)
        return;
    FStartReported = true;
    PostWindowMessage(MainFormHandle, WM_MEASUREMENT_STARTED);
}

void TFraViewMeas::ReportEnd()
{
    // Makes it harmless to call this on every way out, including those where no run was ever
    // reported.
    if (!FStartReported)
        return;
    FStartReported = false;
    PostWindowMessage(MainFormHandle, WM_MEASUREMENT_FINISHED);
}

void TFraViewMeas::HidDeviceChange(THidDeviceController &Controller)
{
    FLink->HidDeviceChange(Controller);
}

void TFraViewMeas::HidData(THidDevice *Device, int ReportId, const QByteArray &Data)
{
    FLink->HidData(Device, ReportId, Data);
}

void TFraViewMeas::SendCommand(const QByteArray &Command)
{
    FLink->SendCommand(Command);
}

void TFraViewMeas::SetTimerEnabled(bool Enabled)
{
    if (Enabled)
        Timer->start();
    else
        Timer->stop();
}

void TFraViewMeas::SetLamp(QWidget *Lamp, const QColor &Color)
{
    QPalette pal = Lamp->palette();
    pal.setColor(QPalette::Window, Color);
    Lamp->setPalette(pal);
}

void TFraViewMeas::NotConnected()
{
    // The tick stops here, but the view stays open with the message. The end is not reported yet:
    // with rmAfterRun the next click on the button calls ReportEnd and hides the view.
    SetTimerEnabled(false);
    SetLamp(Shape6, clLampRed);
    LblMsg->setText(Text("IDS_1"));
    BtnStart->setText(Text("IDS_2"));
    FRunMode = rmAfterRun;
}

void TFraViewMeas::StartWaitThread()
{
    // Not redundant: assigning alone would build the new object first, and the old one's
    // destructor would then pop a popup after the new one had been pushed.
    FWaitThread.reset();
    FWaitThread = std::make_unique<TWaitThread>(window(), strCCalStartMsg, strCCalSuccessMsg);
}

void TFraViewMeas::FreeWaitThread()
{
    FWaitThread.reset();
}

// Ends the exchange with the device. Commands the device should still get, such as STP or CLR, are
// sent by the callers before this call.
void TFraViewMeas::StopTalking()
{
    SetTimerEnabled(false);
    FLink->DetachData();
    AbiStopTicks = qint64(TickCount());
    FreeWaitThread();
}

// ---- start, button, tick -----------------------------------------------------------------

void TFraViewMeas::SetControls(TRunMode RunMode)
{
    // Whatever the device told before this start (a start report the watcher saw among it)
    // belongs to no run of this view.
    DropReports();
    // 21 means that the countdown before the PWV part has not begun; ClosingSteps counts on from
    // there.
    FMsgCounter = 21;
    FCountdownNext = 0;
    for (TPosition pos : {poTopRight, poTopLeft, poBottomRight, poBottomLeft})
        ResetCuff(pos, pos == poBottomLeft);
    for (QLabel *l : {LblABIRight, LblABILeft}) {
        l->setText(QStringLiteral("-"));
        SetTextColor(l, WindowTextColor());
    }
    LblMsg->clear();
    BtnSaveMeas->setEnabled(false);
    SetLamp(Shape5, palette().color(QPalette::Button));
    for (QLabel *l : {LblPWVLeft, LblPWVRight}) {
        l->clear();
        l->hide();
    }
    for (QLabel *l : {LblPWVLeftUnit, LblPWVRightUnit, Label43, LblAoPWV, LblAoPWVUnit})
        l->hide();

    if (!FLink->Device()) {
        SetTimerEnabled(false);
        SetLamp(Shape6, clLampRed);
        LblMsg->setText(Text("IDS_1"));
        BtnStart->setText(Text("IDS_2"));
        // Both states let the next click close the view; rmTestError also leads back to the
        // patients page.
        FRunMode = RunMode == rmTestA || RunMode == rmTestB ? rmTestError : rmAfterRun;
        return;
    }
    FRunMode = RunMode;
    if (RunMode == rmTestA || RunMode == rmTestB) {
        if (RunMode == rmTestB)
            for (TPosition pos : {poTopLeft, poTopRight, poBottomLeft, poBottomRight}) {
                // Starting point and flag for the check in ClosingSteps that gives up test B when
                // no cuff has delivered anything for 10 s.
                Profile(pos).SetStartBTicks(quint32(TickCount()));
                Profile(pos).SetHasBData(false);
            }
        StartWaitThread();
        SetLamp(Shape6, clLampRed);
        BtnStart->setText(Text("IDS_37"));
        SetTimerEnabled(true);
        SendCommand("CLR");
        SendCommand(RunMode == rmTestA ? "TEST ON" : "TEST PWV");
        ReportStart();
        return;
    }
    BtnStart->setText(Text("IDS_40"));
    // FRunMode is rmBeforeRun or rmPWV at this point, so the click handler takes its start branch
    // and does the actual start.
    BtnStartClick();
    if (FRunMode == rmRunning)
        ReportStart();
}

void TFraViewMeas::BtnStartClick()
{
    switch (FRunMode) {
    case rmBeforeRun:
    case rmPWV:
        SetTimerEnabled(true);
        // Must be read before FRunMode is overwritten on the next line; afterwards only FPWVMode
        // remembers that a PWV part is to follow.
        FPWVMode = FRunMode == rmPWV;
        FRunMode = rmRunning;
        FPWVRunning = false;
        PostWindowMessage(this, WM_VIEW_MEAS_FOCUS_START);
        StartWaitThread();
        BtnStart->setText(Text("IDS_2"));
        SetLamp(Shape6, clLampRed);
        SendCommand("CLR");
        // When the run was started at the device itself it is already under way, so only CLR is
        // sent and not the start command.
        if (!AbiRemoteStart)
            SendCommand("STR");
        break;
    case rmRunning:
        FRunMode = rmAfterRun;
        BtnStart->setText(Text("IDS_2"));
        SetLamp(Shape6, palette().color(QPalette::Button));
        // STP has to leave before StopTalking detaches from the device.
        SendCommand("STP");
        StopTalking();
        ClearPopupMsgs();
        ReportEnd();
        hide();
        break;
    case rmAfterRun:
    case rmTestError:
        SetTimerEnabled(false);
        FLink->DetachData();
        AbiStopTicks = qint64(TickCount());
        FreeWaitThread();
        ReportEnd(); // a run whose device went away on the way
        hide();
        if (FRunMode == rmTestError)
            PostWindowMessage(MainFormHandle, WM_SHOW_PATIENTS_PAGE);
        break;
    case rmCancelByDevice:
        // The device has ended the run itself, so it is sent CLR and not STP.
        SendCommand("CLR");
        StopTalking();
        ReportEnd();
        hide();
        break;
    case rmTestA:
    case rmTestB:
        SendCommand("TEST OFF");
        SetTimerEnabled(false);
        // Makes sure that an open patient list has a current row before the patients page is shown
        // again.
        if (DMMain && DMMain->QryPatients->Active() && !DMMain->QryPatients->HasRow())
            DMMain->QryPatients->First();
        FLink->DetachData();
        AbiStopTicks = qint64(TickCount());
        FreeWaitThread();
        ReportEnd();
        hide();
        PostWindowMessage(MainFormHandle, WM_SHOW_PATIENTS_PAGE);
        break;
    }
}

void TFraViewMeas::TimerTimer()
{
    TakeNextReport();
    bool record[4] = {false, false, false, false};
    int codes[4] = {0, 0, 0, 0};
    QByteArray report;
    {
        std::lock_guard<std::recursive_mutex> lock(FLink->CS());
        if (IsPwaRecord(FPWAStr)) {
            // The first letter of a PWA record names the cuff: 'U' - 'T' = 1 gives the left arm.
            // Without IsPwaRecord having confirmed the letter the index could lie outside the
            // table.
            static const TPosition ByLetter[] = {poTopRight, poTopLeft, poBottomRight, poBottomLeft}; // T U V W
            const TPosition pos = ByLetter[FPWAStr.at(0) - 'T'];
            Profile(pos).Logger()->Log(QString::number(TickCount()) + QStringLiteral(": ") + QString::fromLatin1(FPWAStr),
                                       ltInfo);
            // The blocks were cut from the text of the record and hold no cuff messages, so they
            // must not be read for codes below.
            for (QByteArray *b : {&FRcvTopLeft, &FRcvTopRight, &FRcvBottomLeft, &FRcvBottomRight})
                b->clear();
            record[pos] = true;
        }
        for (TPosition pos : {poTopLeft, poTopRight, poBottomLeft, poBottomRight})
            if (!record[pos])
                codes[pos] = AbiBlockCode(*Cuff(pos).Block);
        // A copy, so that the profile can work on the record and commands can be sent after the
        // lock is released.
        report = FPWAStr;
    }
    bool tickEnds = false;
    for (TPosition pos : {poTopLeft, poTopRight, poBottomLeft, poBottomRight}) {
        if (record[pos]) {
            Profile(pos).HandlePWAData(report);
            SendCommand("CLR");
            // Cleared only after handling; if it stayed, the same record would be found again on
            // the next tick.
            std::lock_guard<std::recursive_mutex> lock(FLink->CS());
            FPWAStr.clear();
            for (QByteArray *b : {&FRcvTopLeft, &FRcvTopRight, &FRcvBottomLeft, &FRcvBottomRight})
                b->clear();
            continue;
        }
        HandleCuff(pos, codes[pos], tickEnds);
        // After a restart or a cancel the remaining codes come from a report that no longer
        // counts, so both the other cuffs and ClosingSteps are skipped.
        if (tickEnds)
            return;
    }
    ClosingSteps();
}

void TFraViewMeas::HandleCuff(TPosition Pos, int Code, bool &TickEnds)
{
    TCuffView &c = Cuff(Pos);
    TOszProfile &p = *c.Profile;
    const bool arm = IsArm(Pos);
    // Block and report are copied under the lock, and the rest works on the copies without holding
    // it.
    QByteArray block;
    QByteArray report;
    {
        std::lock_guard<std::recursive_mutex> lock(FLink->CS());
        block = *c.Block;
        report = FPWAStr;
    }
    switch (Code) {
    case 0x40:
    case 0x41:
        if (FPWVRunning) {
            p.HandlePWVData(Code, block);
            // Only the left arm turns the spinner; with all four cuffs it could move several steps
            // within one tick and look still.
            if (Pos == poTopLeft) {
                FPWVProgress = (FPWVProgress + 1) % 4;
                static const char *const Spinner[] = {"PWV /", "PWV -", "PWV \\", "PWV |"};
                LblMsg->setText(QLatin1String(Spinner[FPWVProgress]));
            }
        } else {
            p.HandleData(Code, block);
        }
        ShowCurrentPressure(Pos);
        Ack(Pos);
        ClearBlock(Pos);
        SetChartTitle(Pos, arm);
        break;
    case 0x50:
    case 0x51:
        if (FPWVRunning) {
            // No acknowledgement here: the error is noted in the profile, and ClosingSteps at the
            // end of this tick adds up PWVError over the cuffs, sends STP and stops the tick.
            p.Logger()->Log(QString::fromLatin1(report), ltInfo);
            LblMsg->setText(Text("IDS_11"));
            p.SetPWVError(Code);
            break;
        }
        if (p.StartTicks() != 0) {
            // Seconds since the cuff started. The unsigned 32-bit difference stays right when the
            // tick counter wraps: start 0xFFFFFF00 and now 0x00000100 give 512 ms, so t = 0.512
            // and the axis runs from -15.488 to 1.012.
            const double t = double(quint32(quint32(TickCount()) - p.StartTicks())) / 1000.0;
            p.BottomAxis()->setRange(t - 16, t + 0.5);
        }
        // A block of another length is not evaluated, but it is still acknowledged and cleared
        // below so the exchange goes on.
        if (CutLength(block) == 12) {
            c.CP->show();
            c.CPUnit->show();
            p.HandleData(Code, block);
            ShowCurrentPressure(Pos);
        }
        Ack(Pos);
        ClearBlock(Pos);
        break;
    case 0x60:
        if (!arm)
            break;
        if (CutLength(block) == 12) {
            p.HandlePWVData(Code, block);
            // The running average while the PWV part goes on; ClosingSteps replaces it with PWV20
            // at the end.
            c.PWV->setText(QStringLiteral("baPWV ") + FormatN(p.AvgPWV(), 1, 4));
            c.PWV->show();
            c.PWVUnit->show();
        }
        Ack(Pos);
        ClearBlock(Pos);
        break;
    case 0x69:
        if (!arm)
            break;
        p.HandlePWVData(Code, block);
        Ack(Pos);
        ClearBlock(Pos);
        break;
    case 0x80:
        // A result needs the full 16 bytes; a shorter block is acknowledged without being taken
        // over.
        if (CutLength(block) == 16) {
            p.HandleData(Code, block);
            c.CP->hide();
            c.CPUnit->hide();
            if (arm)
                ShowArmResult(Pos, true);
            else
                ShowLegSys(Pos, p.Systole(), true);
            PostWindowMessage(this, WM_VIEW_MEAS_UPDATE_TITLES);
            // In a plain ABI run the first finished cuff already allows saving, and
            // BtnSaveMeasClick asks when others are still missing. In a PWV run the button waits
            // for OfferSaving.
            if (!FPWVMode) {
                BtnSaveMeas->setEnabled(true);
                BtnSaveMeas->setFocus();
            }
        }
        Ack(Pos);
        ClearBlock(Pos);
        break;
    case 0x81:
    case 0x82:
    case 0x83:
    case 0x89:
    case 0x8B: {
        p.HandleData(Code, block);
        const QString text = AbiErrorText(Code);
        p.SetErrStr(text);
        // An arm shows the error alone. A leg with 0x81 or 0x82, enough samples and an extended
        // range also gets its corrective systole; other leg errors look like those of an arm.
        if (arm) {
            ShowPanelError(Pos, text);
        } else if (p.Pressures.Count() > 1 && (Code == 0x81 || Code == 0x82) && p.RangeExtended()) {
            c.CP->hide();
            c.CPUnit->hide();
            ShowLegSys(Pos, p.CorrectiveSystole(), true);
            // Shown directly and not through ShowPanelError, which would switch the whole panel
            // and take away the systole just displayed.
            c.Err->setText(p.ErrStr());
            c.Err->show();
        } else {
            ShowPanelError(Pos, p.ErrStr());
        }
        Ack(Pos);
        ClearBlock(Pos);
        break;
    }
    case 0x84:
        p.HandleData(Code, block);
        // Unlike the errors above, this code leaves no message: the chart is emptied and its axis
        // goes back to the start window.
        p.Bars->Clear();
        p.BottomAxis()->setRange(-16, 0.5);
        Ack(Pos);
        ClearBlock(Pos);
        break;
    case 0xB0:
        // SetControls reaches BtnStartClick before it returns, so the flag is needed only around
        // this call. The mode rmBeforeRun makes it an ABI run without a PWV part.
        AbiRemoteStart = true;
        SetControls(rmBeforeRun);
        AbiRemoteStart = false;
        // The restart dropped the report this tick was handling; the new run begins with the
        // next tick.
        TickEnds = true;
        break;
    case 0xB1:
        // Handled once like every cuff message: left standing, it would reset the cuff and
        // acknowledge again on every tick until the device's next report.
        ResetCuff(Pos, Pos == poTopRight);
        Ack(Pos);
        ClearBlock(Pos);
        break;
    case 0xC0:
        // A cancel concerns the whole device; acting on the left arm's block alone, which the loop
        // visits first, keeps it to one call per report.
        if (Pos != poTopLeft)
            break;
        // The sensor tests keep their mode, so that BtnStartClick ends them with "TEST OFF" and
        // returns to the patients page.
        if (FRunMode != rmTestA && FRunMode != rmTestB)
            FRunMode = rmCancelByDevice;
        BtnStartClick();
        TickEnds = true;
        break;
    case 0xF1:
    case 0xF2: {
        p.HandleData(Code, block);
        const QString text = AbiErrorText(Code);
        ShowPanelError(Pos, text);
        p.SetErrStr(text);
        // CLR takes the place of the cuff's acknowledgement. For 0xF2, ClosingSteps then finds the
        // error code in the profile and ends the run.
        SendCommand("CLR");
        ClearBlock(Pos);
        break;
    }
    default:
        break;
    }
}

void TFraViewMeas::ShowAbi(TPosition Leg, QLabel *Label, double *Abi)
{
    const TOszProfile &left = Profile(poTopLeft);
    const TOszProfile &right = Profile(poTopRight);
    const TOszProfile &leg = Profile(Leg);
    // One finished arm is enough, but the leg must be finished. Otherwise label and *Abi stay
    // untouched, so the caller's starting value remains.
    if (!((left.Finished() || right.Finished()) && leg.Finished()))
        return;
    const double abi = CalcAbi(left.Systole(), right.Systole(), leg.Systole());
    if (Abi)
        *Abi = abi;
    Label->setText(FloatToStrLocale(abi, 2));
    SetTextColor(Label, AbiValueColor(abi));
}

// Does not stop the tick; the callers do that before they offer the measure for saving.
void TFraViewMeas::OfferSaving()
{
    SetLamp(Shape5, clLampGreen);
    BtnSaveMeas->setEnabled(true);
    BtnSaveMeas->setFocus();
}

void TFraViewMeas::ClosingSteps()
{
    const TPosition all[] = {poTopLeft, poTopRight, poBottomLeft, poBottomRight};
    // Sensor test B without any pressure message for 10 s.
    if (FRunMode == rmTestB) {
        // Stays true only if all four cuffs are without B data and each has waited more than 10000
        // ms, so a single cuff that answers keeps the test alive.
        bool silent = true;
        for (TPosition pos : all)
            silent = silent && !Profile(pos).HasBData() &&
                     quint32(quint32(TickCount()) - Profile(pos).StartBTicks()) > 10000;
        if (silent) {
            SendCommand("TEST OFF");
            // Tick and data are stopped before the message box, whose own event loop would
            // otherwise let further ticks run into this same branch.
            SetTimerEnabled(false);
            FLink->DetachData();
            FreeWaitThread();
            MsgBox2(QStringLiteral("Drucksensoren B"), QStringLiteral("Drucksensoren B bei dieser Version nicht verfügbar."),
                    QString(), MB_ICONWARNING, parentWidget());
            ReportEnd();
            hide();
            PostWindowMessage(MainFormHandle, WM_OPEN_SETTINGS_FOR_SENSOR_TEST);
            return;
        }
    }

    int pwvErrors = 0;
    bool allFinished = true;
    for (TPosition pos : all) {
        pwvErrors += Profile(pos).PWVError();
        allFinished = allFinished && Profile(pos).Finished();
    }
    if (pwvErrors >= 1) {
        // The view stays open with its message. FRunMode is still rmRunning, so the next click on
        // the button closes it and reports the end.
        SendCommand("STP");
        SetTimerEnabled(false);
        FLink->DetachData();
        return;
    }

    ShowAbi(poBottomLeft, LblABILeft);
    ShowAbi(poBottomRight, LblABIRight);
    const TOszProfile &leftArm = Profile(poTopLeft);
    const TOszProfile &rightArm = Profile(poTopRight);
    const int diffSys = std::abs(leftArm.Systole() - rightArm.Systole());
    const int diffDia = std::abs(leftArm.Dia() - rightArm.Dia());
    LblDiffSysO->setText(QString::number(diffSys));
    SetTextColor(LblDiffSysO, ArmDiffColor(diffSys));
    LblDiffDiaO->setText(QString::number(diffDia));
    SetTextColor(LblDiffDiaO, ArmDiffColor(diffDia));

    if (!FPWVMode && allFinished) {
        SetTimerEnabled(false);
        OfferSaving();
    }

    // The first cuff with this error in the order of the table wins and goes along with the
    // message: with the left arm and the right leg both affected, the left arm is reported.
    int maxTimeCuff = -1;
    for (TPosition pos : all)
        if (maxTimeCuff < 0 && Profile(pos).ErrCode() == 0xF2)
            maxTimeCuff = pos;
    if (maxTimeCuff >= 0) {
        SendCommand("STP");
        SetTimerEnabled(false);
        FLink->DetachData();
        ReportEnd();
        hide();
        PostWindowMessage(MainFormHandle, WM_SHOW_MAX_DURATION_WARNING, maxTimeCuff);
        return;
    }

    if (FPWVMode && !FPWVRunning && FMsgCounter >= 0 && allFinished) {
        // A device without PWV in its product name gets no countdown: the finished ABI values are
        // offered for saving, and clearing FPWVMode keeps this branch from running again.
        if (!DeviceProduct().contains(QLatin1String("PWV"))) {
            SetTimerEnabled(false);
            OfferSaving();
            FPWVMode = false;
            LblMsg->setText(Text("IDS_31"));
        } else {
            // The order PwvCommand sends, the same as in the reports; it differs from the table
            // above, which starts with the left arm.
            const TPosition wire[] = {poTopRight, poTopLeft, poBottomRight, poBottomLeft};
            for (int i = 0; i < 4; ++i)
                FPwvPressures[i] = PwvCuffPressure(Profile(wire[i]).PP(), Profile(wire[i]).Dia());
            // Each step of the countdown waits 500 ms; the tick goes on meanwhile.
            const quint64 now = TickCount();
            const auto countdownText = [this](int Seconds) {
                return Text("IDS_32").replace(QLatin1String("%d"), QString::number(Seconds));
            };
            // 21 shows 10 and arms the timer. From then on each count takes at least 500 ms and
            // even counts show half their value: 20 shows 10 again, 18 shows 9, 2 shows 1. At 0,
            // about 10.5 s after the first text, the command goes out.
            if (FMsgCounter == 21) {
                LblMsg->setText(countdownText(10));
                FMsgCounter = 20;
                FCountdownNext = now + 500;
            } else if (now >= FCountdownNext) {
                if (FMsgCounter > 0) {
                    if (FMsgCounter % 2 == 0)
                        LblMsg->setText(countdownText(FMsgCounter / 2));
                    --FMsgCounter;
                    FCountdownNext = now + 500;
                } else {
                    LblMsg->clear();
                    // Negative for the rest of the run, so the countdown cannot start a second
                    // time.
                    FMsgCounter = -1;
                    const QByteArray command = PwvCommand(FPwvPressures);
                    SendCommand(command);
                    QApplication::beep();
                    // The trailing 0x03 is left out of the log.
                    leftArm.Logger()->Log(QString::fromLatin1(command.left(command.size() - 1)), ltInfo);
                    SendCommand("CLR");
                    // From now on HandleCuff passes codes 0x40 and 0x41 on as PWV data and treats
                    // 0x50 and 0x51 as an error of the PWV part.
                    FPWVRunning = true;
                    // The ABI results make room while the PWV part runs and error messages stay;
                    // ShowResultLabels brings the results back at the end.
                    for (TPosition pos : all) {
                        if (Profile(pos).ErrCode() != 0)
                            ShowPanelError(pos, AbiErrorText(Profile(pos).ErrCode()));
                        else
                            SetPanelLabelsVisible(Cuff(pos).Panel, false);
                    }
                    for (QLabel *l : {LblPWVLeft, LblPWVRight}) {
                        l->setText(QStringLiteral("baPWV "));
                        l->show();
                    }
                    LblPWVLeftUnit->show();
                    LblPWVRightUnit->show();
                }
            }
        }
    }

    // One finished arm ends the PWV part for both sides.
    if (FPWVRunning && (leftArm.PWVFinished() || rightArm.PWVFinished())) {
        SetTimerEnabled(false);
        LblPWVLeft->setText(QStringLiteral("baPWV ") + FormatN(leftArm.PWV20(), 1, 4));
        LblPWVRight->setText(QStringLiteral("baPWV ") + FormatN(rightArm.PWV20(), 1, 4));
        // A side whose ABI cannot be computed keeps 0 and therefore counts as below 0.9 in the
        // test that follows.
        double abiLeft = 0;
        double abiRight = 0;
        ShowAbi(poBottomLeft, LblABILeft, &abiLeft);
        ShowAbi(poBottomRight, LblABIRight, &abiRight);
        // The cfPWV is withheld only when both sides are below 0.9: 0.85 and 0.88 show "-,-",
        // while 0.85 and 1.02 still give an estimate. Exactly 0.9 does not count as below.
        if (abiLeft < 0.9 && abiRight < 0.9) {
            LblAoPWV->setText(QStringLiteral("-,-"));
            SetTextColor(LblAoPWV, WindowTextColor());
        } else {
            const double cf = EstimateCfPwv(rightArm.PWV20(), leftArm.PWV20());
            LblAoPWV->setText(FormatN(cf, 1, 4));
            SetTextColor(LblAoPWV, CfPwvColor(cf));
        }
        for (QLabel *l : {Label43, LblAoPWV, LblAoPWVUnit})
            l->show();
        OfferSaving();
        ShowResultLabels(true);
    }
}

// ---- saving ------------------------------------------------------------------------------

void TFraViewMeas::BtnSaveMeasClick()
{
    const TPosition order[] = {poTopLeft, poTopRight, poBottomLeft, poBottomRight};
    int paId = 0;
    try {
        // The number is drawn before the question below. A generator does not take numbers back,
        // so declining leaves a gap in the ids.
        FMeID = int(DeviceConnection().GenId(QStringLiteral("gen_measures_id")));
        paId = DeviceCurrentPatient();
    } catch (const EFBError &E) {
        ReportDeviceDbError(E);
        return;
    } catch (const EDatabaseError &E) {
        MsgBox(E.Message(), MB_ICONERROR, this);
        return;
    }
    bool complete = true;
    for (TPosition pos : order) {
        // The profiles must carry both ids before SaveToDB runs.
        Profile(pos).ME_ID = FMeID;
        Profile(pos).PA_ID = paId;
        complete = complete && Profile(pos).Finished();
    }
    // Nothing has been stopped yet, so answering No leaves a measurement that is still running
    // untouched.
    if (!complete && MsgBox(Text("IDS_116"), MB_YESNO | MB_ICONQUESTION, this) != IDYES)
        return;

    // Remembered for the failure path: the exchange is resumed only if it was active before, not
    // for a run that had already finished.
    const bool wasTalking = Timer->isActive();
    SetTimerEnabled(false);
    FLink->DetachData();
    // The four cuffs and the cfPWV in one transaction: a measure is stored whole or not at all.
    try {
        TFBTransaction tr(DeviceConnection(), TFBIsolation::Snapshot);
        for (TPosition pos : order)
            Profile(pos).SaveToDB(tr);
        // Stored through the left arm's profile, which needs the right arm's value handed in
        // because the estimate rests on both sides.
        Profile(poTopLeft).SaveCfPwvToDb(tr, Profile(poTopRight).PWV20());
        tr.Commit();
    } catch (const EFBError &E) {
        // Rolled back with the transaction; the view stays ready to save again.
        ReportDeviceDbError(E);
        if (wasTalking) {
            FLink->AttachData();
            SetTimerEnabled(true);
        }
        return;
    }

    FreeWaitThread();
    ReportEnd();
    hide();

    if (DMMain) {
        TFBDataSource *src = DMMain->SrcMeasures;
        // The handler is taken off so that refreshing and locating do not trigger it for rows in
        // between.
        const TFBDataSource::TDataChangeHandler handler = src->OnDataChange();
        src->SetOnDataChange({});
        try {
            TFBDataset *q = DMMain->QryMeasures;
            if (q->Active())
                q->Refresh();
            else
                q->Open();
            // Makes the new measure the current row, so the page shows it when the view is gone.
            q->Locate(QStringLiteral("ME_ID"), FMeID);
        } catch (const EFBError &E) {
            ReportDeviceDbError(E); // the measure is stored; only the list is behind
        }
        // Placed after the catch block, so the handler is also restored when the refresh fails
        // with a database error; DataChange then fires once for the final row.
        src->SetOnDataChange(handler);
        src->DataChange();
    }
    // Only a measure of the imported patient is noted there; 0 is excluded so that two unset ids
    // do not pass for a match.
    if (paId != 0 && paId == ImportPaID)
        ImportPatient.LastMEID = FMeID;
}
