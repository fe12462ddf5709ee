/*
 * Shows a single progress window while a long job runs in the caller's own thread.
 * ShowProgressForm creates it, the job then calls Progress, Progress2 or SetPercent repeatedly,
 * and HideProgressForm frees it. Those calls update the text or bars and, at limited intervals,
 * repaint and process events, which is when a click on the cancel button gets noticed. The click
 * only sets FWannaCancel; the job reads it back through WannaCancel and has to stop by itself.
 */
#include "qvu/ui/QvuFrmProgress.h"

#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTickCount.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QPointer<TFrmProgress> ProgressForm;

} // namespace

// Builds the frame, label and progress bar for a dialog. The bar is created but not added to the
// layout, so the caller must place it, as the constructor below does in its grid.
TProgressParts BuildProgressParts(QDialog *Form)
{
    if (QWidget *mainForm = AppMainForm())
        Form->setFont(mainForm->font());
    auto *outer = new QVBoxLayout(Form);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *bevel = new QFrame(Form);
    bevel->setObjectName(QStringLiteral("Bevel"));
    bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    outer->addWidget(bevel);

    TProgressParts parts;
    parts.Layout = new QVBoxLayout(bevel);
    parts.Layout->setContentsMargins(16, 12, 16, 12);
    parts.Layout->setSpacing(10);
    parts.LblText = new QLabel(bevel);
    parts.LblText->setObjectName(QStringLiteral("LblText"));
    parts.LblText->setAlignment(Qt::AlignCenter);
    parts.LblText->setWordWrap(true);
    parts.LblText->setTextFormat(Qt::PlainText);
    // Reserves two text lines, so that a window whose height is fixed afterwards still has room
    // for a wrapped text.
    parts.LblText->setMinimumHeight(2 * parts.LblText->fontMetrics().height());
    parts.Layout->addWidget(parts.LblText);
    parts.ProgressBar = new TQxcProgress(bevel);
    parts.ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    parts.ProgressBar->SetForeColor(QColor(14, 133, 205));
    parts.ProgressBar->SetBgColor(Form->palette().color(QPalette::Button));
    parts.ProgressBar->SetTextAlign(abRight);
    parts.ProgressBar->setFixedHeight(21);
    return parts;
}

TFrmProgress *FrmProgress()
{
    return ProgressForm.data();
}

TFrmProgress::TFrmProgress(QWidget *Owner)
    : QDialog(Owner, Qt::Dialog | Qt::FramelessWindowHint), FOwner(Owner)
{
    setObjectName(QStringLiteral("FrmProgress"));
    const TProgressParts parts = BuildProgressParts(this);
    QVBoxLayout *layout = parts.Layout;
    QWidget *bevel = layout->parentWidget();
    LblText = parts.LblText;
    ProgressBar = parts.ProgressBar;

    // Both bars share one place.
    auto *bars = new QGridLayout;
    ProgressBar->SetBarLook(bl3D);
    ProgressBar->SetUpdateMsec(200);
    ActivityBar = new TQxcActivityBar(bevel);
    ActivityBar->setObjectName(QStringLiteral("ActivityBar"));
    ActivityBar->SetColor(QColor(11, 100, 153));
    ActivityBar->SetBarWidth(12);
    ActivityBar->SetUpdateMsec(50);
    ActivityBar->SetSpeed(6);
    ActivityBar->setFixedHeight(21);
    bars->addWidget(ProgressBar, 0, 0);
    bars->addWidget(ActivityBar, 0, 0);
    layout->addLayout(bars);

    BtnCancel = new QPushButton(bevel);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setDefault(true);
    connect(BtnCancel, &QPushButton::clicked, this, [this] { FWannaCancel = true; });
    layout->addWidget(BtnCancel, 0, Qt::AlignHCenter);

    siLang = new TSiLang(QStringLiteral(":/qvu/ui/lang/FrmProgress.lang"), DmLangQvu()->LangDisp(), this);
    siLang->setObjectName(QStringLiteral("siLang"));

    // Comes last because the size hint must cover all controls; the window then keeps its size
    // whatever text is set.
    setFixedSize(360, sizeHint().height());
}

void TFrmProgress::ShowProgressForm(QWidget *Owner)
{
    if (ProgressForm)
        return;
    TFrmProgress *form = new TFrmProgress(Owner);
    ProgressForm = form;
    form->FWannaCancel = false;
    form->LblText->clear();
    form->ProgressBar->hide();
    form->ActivityBar->hide();
    form->ProgressBar->SetProgress(0);
    form->ActivityBar->Reset();
    // Must be set before show(), as Qt does not apply a changed modality to a visible window.
    if (Owner)
        form->setWindowModality(Qt::WindowModal); // the owner takes no input meanwhile
    form->show();

    // Centred on the owner, fully on the owner's (else the main form's) screen.
    const QWidget *anchor = Owner ? Owner->window() : AppMainForm();
    const QScreen *screen = anchor && anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    QRect r = form->frameGeometry();
    r.moveCenter(Owner ? Owner->window()->frameGeometry().center() : area.center());
    // Keeps the window on the screen: with an area from 0 to 1919 and a width of 360, the left
    // edge stays within 0 to 1560. The qMax keeps the upper bound from falling below the lower one
    // when the window is larger than the area.
    r.moveLeft(qBound(area.left(), r.left(), qMax(area.left(), area.right() - r.width() + 1)));
    r.moveTop(qBound(area.top(), r.top(), qMax(area.top(), area.bottom() - r.height() + 1)));
    form->move(r.topLeft());

    form->raise();
    form->activateWindow();
    form->repaint();
    // Makes the next progress call repaint without waiting.
    form->FNextUpdate = 0;
}

void TFrmProgress::HideProgressForm()
{
    delete ProgressForm.data();
}

// Negative values select the activity bar: -2 resets it, -3 hides both bars, others advance it.
// From 0 on, the value is a percentage for the progress bar.
void TFrmProgress::ShowBars(double Percent)
{
    if (Percent < 0) {
        ProgressBar->hide();
        ActivityBar->setVisible(Percent != -3);
        if (Percent == -2)
            ActivityBar->Reset();
        else
            ActivityBar->Trigger();
    } else {
        ActivityBar->hide();
        ProgressBar->show();
        ProgressBar->SetProgress(Percent);
    }
}

// Limits the costly repainting and event handling. With a delay of 1000 and a repaint at tick
// 5000, calls up to tick 6000 return at once and the one at 6001 repaints. Event handlers run
// inside this call, so the job must be ready for them.
void TFrmProgress::RepaintWhenDue(quint64 Delay)
{
    const quint64 now = TickCount();
    if (now <= FNextUpdate)
        return;
    repaint();
    BtnCancel->setFocus();
    QCoreApplication::processEvents();
    FNextUpdate = now + Delay;
}

void TFrmProgress::Progress(const QString &Action, int Percent, bool &WannaCancel)
{
    LblText->setText(Action);
    ShowBars(Percent);
    RepaintWhenDue(Percent < 99 ? 1000 : 250);
    // A cancel wish the caller already holds is kept; SetPercent, in contrast, overwrites it.
    if (!WannaCancel)
        WannaCancel = FWannaCancel;
}

void TFrmProgress::Progress2(const QString &Action, int CurrentPos, int MaxPos, bool &WannaCancel)
{
    LblText->setText(Action);
    // A position beyond the maximum makes the total count as unknown, so 5 of 3 shows the activity
    // bar, while 50 of 200 shows 25 percent.
    if (CurrentPos > MaxPos)
        MaxPos = 0;
    ActivityBar->setVisible(MaxPos == 0);
    ProgressBar->setVisible(MaxPos > 0);
    if (CurrentPos == 0) {
        ProgressBar->SetProgress(0);
        ActivityBar->Reset();
    } else if (MaxPos > 0) {
        ProgressBar->SetProgress(double(CurrentPos) * 100 / MaxPos);
    } else {
        ActivityBar->Trigger();
    }
    // Close to the end, at the start or without a known total, updates come more often: 197 of 200
    // still waits 1000 ms, 198 of 200 only 250.
    const bool early = CurrentPos > 0 && MaxPos > 0 && CurrentPos <= MaxPos && double(CurrentPos) / MaxPos < 0.99;
    RepaintWhenDue(early ? 1000 : 250);
    if (!WannaCancel)
        WannaCancel = FWannaCancel;
}

void TFrmProgress::SetPercent(bool &WannaCancel, double Percent)
{
    ShowBars(Percent);
    RepaintWhenDue(200);
    WannaCancel = FWannaCancel;
}

void TFrmProgress::SetText(const QString &Action)
{
    LblText->setText(Action);
    ProgressBar->hide();
    ActivityBar->hide();
    // Repaints regardless of the interval, but processes no events, so a cancel click waits for a
    // later call.
    repaint();
}

void TFrmProgress::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

void TFrmProgress::reject()
{
    // QDialog calls this for the Esc key; it counts as a cancel click and leaves the window open
    // until the job ends.
    BtnCancel->click();
}
