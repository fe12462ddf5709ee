/*
 * Fits the shared two-chart page TFraProfile out for SpO2 and pulse, adding a factor control, a
 * print button and a timed hint. An arrow click, or an arrow key in the factor edit, goes through
 * Step to OnChanging, which the constructor binds to UpDownChangingEx; that posts the new factor
 * to the editor frame, and only then does the shown position move. The print button likewise just
 * posts a message, so neither drawing nor printing is done here. The remaining overrides give the
 * base class the units, time format and target window for its own work.
 */
#include "vitalog/spo2/FraSpO2Profile.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntWindowMessages.h"
#include "qvu/layout/QvuPrint.h"
#include "vitalog/spo2/UntSpO2Resources.h"

#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The result is an argument of the base constructor, so this runs before any member of the page
// exists and must not depend on one.
TProfileFrameSpec SpO2Spec()
{
    TProfileFrameSpec s;
    s.UpperPanel = "PnlSpO2";
    s.UpperTop = "PnlSpO2Top";
    s.UpperXPos = "LblSpO2XPos";
    s.UpperYPos = "LblSpO2YPos";
    s.UpperChart = "CrtSpO2";
    s.UpperMin = 60;
    s.UpperMax = 100;
    s.LowerMin = 0;
    s.LowerMax = 160;
    s.UpperTitle = "SpO2 [%]";
    s.LowerTitle = "Puls [1/min]";
    return s;
}

} // namespace

// ---- up-down ---------------------------------------------------------------------------------

TSpO2UpDown::TSpO2UpDown(QWidget *Parent, TQxcIntEdit *Associate, int Min, int Max)
    : QWidget(Parent), FAssociate(Associate), FMin(Min), FMax(Max), FPosition(Min)
{
    BtnUp = NewNamed<QToolButton>(this, "BtnUp");
    BtnUp->setArrowType(Qt::UpArrow);
    BtnDown = NewNamed<QToolButton>(this, "BtnDown");
    BtnDown->setArrowType(Qt::DownArrow);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(BtnUp);
    l->addWidget(BtnDown);
    connect(BtnUp, &QToolButton::clicked, this, [this] { Step(1); });
    connect(BtnDown, &QToolButton::clicked, this, [this] { Step(-1); });
    if (FAssociate)
        FAssociate->installEventFilter(this);
    // Writes the minimum into the edit so that text and position agree from the start; OnChanging
    // is still empty here and is not asked.
    SetPosition(Min);
}

void TSpO2UpDown::SetPosition(int Value)
{
    // Out-of-range values are pulled to the nearest limit: with 1..10, a 25 becomes 10 and a 0
    // becomes 1.
    FPosition = std::clamp(Value, FMin, FMax);
    if (FAssociate)
        FAssociate->SetAsInteger(FPosition);
}

void TSpO2UpDown::Step(int Delta)
{
    // A step too far is dropped, not shortened: in 1..10, Step(3) at 9 gives 12 and leaves the
    // position at 9, without asking OnChanging.
    const int next = FPosition + Delta;
    if (next < FMin || next > FMax)
        return;
    if (OnChanging && !OnChanging(next))
        return;
    SetPosition(next);
}

bool TSpO2UpDown::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FAssociate && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            // The key counts as handled even when the step was refused, so the edit does not see
            // up or down keys.
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---- balloon hint ----------------------------------------------------------------------------

TSpO2BalloonHint::TSpO2BalloonHint(QWidget *Parent) : QFrame(Parent, Qt::ToolTip)
{
    setObjectName(QStringLiteral("BalloonHint"));
    setFrameShape(QFrame::Box);
    FTitle = new QLabel(this);
    QFont bold = FTitle->font();
    bold.setBold(true);
    FTitle->setFont(bold);
    FDescription = new QLabel(this);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(6, 4, 6, 4);
    l->addWidget(FTitle);
    l->addWidget(FDescription);
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    FTimer->setInterval(3000);
    connect(FTimer, &QTimer::timeout, this, &QWidget::hide);
}

void TSpO2BalloonHint::SetTitle(const QString &Value)
{
    FTitle->setText(Value);
}

void TSpO2BalloonHint::SetDescription(const QString &Value)
{
    FDescription->setText(Value);
}

QString TSpO2BalloonHint::Title() const
{
    return FTitle->text();
}

QString TSpO2BalloonHint::Description() const
{
    return FDescription->text();
}

void TSpO2BalloonHint::ShowHint(const QPoint &GlobalPos)
{
    // The texts may have changed since the last showing, so the size is fitted anew before the
    // hint appears.
    adjustSize();
    move(GlobalPos);
    show();
    // Starting a running timer restarts it, so a hint shown 2 s after another still stays its full
    // 3 s.
    FTimer->start();
}

// ---- the frame -------------------------------------------------------------------------------

TFraSpO2Profile::TFraSpO2Profile(QWidget *AOwner) : TFraProfile(AOwner, SpO2Spec())
{
    // Comes before the TSiLang below, which takes its texts from a ":/" resource path.
    InitVitalogSpO2Resources();
    setObjectName(QStringLiteral("FraSpO2Profile"));
    setMinimumSize(845, 443);
    Splitter1->setObjectName(QStringLiteral("SplSpO2"));
    // A second name for the base class's upper chart view, not another widget; eventFilter
    // compares against it.
    CrtSpO2 = CrtUpper;
    CrtSpO2->chart()->setTitle(QStringLiteral("SpO2"));
    CrtPuls->chart()->setTitle(QStringLiteral("Puls"));
    CrtSpO2->installEventFilter(this);

    Label1 = NewNamed<QLabel>(PnlBottom, "Label1");
    EdtFactor = NewNamed<TQxcIntEdit>(PnlBottom, "EdtFactor");
    // Nothing can be typed, so the number changes only through UpDown and stays within its range.
    EdtFactor->setReadOnly(true);
    EdtFactor->SetEmptyOnZero(true);
    EdtFactor->SetNegativeAllowed(false);
    EdtFactor->setMaxLength(8);
    EdtFactor->setFixedWidth(40);
    Label1->setBuddy(EdtFactor);
    UpDown = new TSpO2UpDown(PnlBottom, EdtFactor, 1, 10);
    UpDown->setObjectName(QStringLiteral("UpDown"));
    UpDown->OnChanging = [this](int NewValue) { return UpDownChangingEx(NewValue); };
    BtnPrint = NewNamed<QPushButton>(PnlBottom, "BtnPrint");
    auto *bottom = new QHBoxLayout(PnlBottom);
    bottom->setContentsMargins(8, 4, 8, 4);
    bottom->addWidget(Label1);
    bottom->addWidget(EdtFactor);
    bottom->addWidget(UpDown);
    bottom->addStretch();
    bottom->addWidget(BtnPrint);
    connect(BtnPrint, &QPushButton::clicked, this, &TFraSpO2Profile::BtnPrintClick);

    BalloonHint = new TSpO2BalloonHint(this);
    SetBalloonHint(BalloonHint);

    // SetPosition does not ask OnChanging, so restoring the user's factor posts no message to the
    // editor. Without settings the factor is 5.
    UpDown->SetPosition(AppRegSettings() ? AppRegSettings()->RdInteger(QStringLiteral("SPO2\rCompressFactor\r5"))
                                         : 5);
    siLang = new TSiLang(QStringLiteral(":/vitalog/spo2/lang/FraSpO2Profile.lang"), ProgramLangDispatcher(), this);
    // The pulse chart is always shown.
    wmShowPulse();
}

bool TFraSpO2Profile::UpDownChangingEx(int NewValue)
{
    // Step has already checked the range; this test covers direct calls of this public method.
    if (NewValue < UpDown->Min() || NewValue > UpDown->Max())
        return false;
    // The message must carry the new value itself: on a step from 5 to 6 UpDown->Position() is
    // still 5 here.
    PostWindowMessage(FraSpO2EditHandle, WM_SPO2_COMPRESS_FACTOR, NewValue, qintptr(this));
    return true;
}

void TFraSpO2Profile::BtnPrintClick()
{
    PostWindowMessage(FraSpO2EditHandle, WM_SPO2_PRINT_PROFILE, 0, qintptr(this));
}

QString TFraSpO2Profile::ReadoutUnit(bool Lower) const
{
    // The pulse unit brings its own leading space, the percent sign has none.
    return Lower ? QStringLiteral(" P/min") : QStringLiteral("%");
}

QString TFraSpO2Profile::ReadoutTimeFormat() const
{
    // A desaturation event lasts seconds: the read-out names them.
    return FormatSettings().LongTimeFormat;
}

QObject *TFraSpO2Profile::EditorWindow() const
{
    return FraSpO2EditHandle;
}

std::unique_ptr<TPrintout> TFraSpO2Profile::NewPrintout()
{
    return nullptr;
}

QString TFraSpO2Profile::PdfFileName(const QString &) const
{
    return QString();
}

bool TFraSpO2Profile::eventFilter(QObject *Watched, QEvent *Event)
{
    // Only a plain Escape hides the hint, and the key is not consumed: it still goes on to the
    // base class. The hint's timer keeps running, which merely hides it again, and the next
    // ShowHint restarts it.
    if (Watched == CrtSpO2 && Event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        if (key->key() == Qt::Key_Escape && !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
            BalloonHint->hide();
    }
    return TFraProfile::eventFilter(Watched, Event);
}
