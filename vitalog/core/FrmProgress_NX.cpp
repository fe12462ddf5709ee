/*
 * Shows one shared progress window during long work that blocks the event loop. Reports go to
 * TFrmProgress_NX, which updates its controls, repaints and handles waiting events at intervals,
 * and hands back the cancel wish. TProgressWindow_NX wraps that form for a section of work and
 * removes it only if it was the one to open it.
 */
#include "vitalog/core/FrmProgress_NX.h"

#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuFrmProgress.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTickCount.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The pointer turns null by itself when the form is deleted, also when its owner deletes it, so
// FrmProgress_NX never returns a dead form.
QPointer<TFrmProgress_NX> ProgressForm;

// Repaint interval of the reports.
constexpr quint64 RepaintMs = 200;

} // namespace

TFrmProgress_NX *FrmProgress_NX()
{
    return ProgressForm.data();
}

TFrmProgress_NX::TFrmProgress_NX(QWidget *Owner) : QDialog(Owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmProgress_NX"));
    const TProgressParts parts = BuildProgressParts(this);
    QVBoxLayout *layout = parts.Layout;
    QWidget *bevel = layout->parentWidget();
    LblText = parts.LblText;
    ProgressBar = parts.ProgressBar;
    ProgressBar->SetBarLook(blFlat);
    ProgressBar->SetUpdateMsec(RepaintMs);
    layout->addWidget(ProgressBar);
    BtnCancel = new QPushButton(bevel);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setDefault(true);
    connect(BtnCancel, &QPushButton::clicked, this, &TFrmProgress_NX::BtnCancelClick);
    layout->addWidget(BtnCancel, 0, Qt::AlignHCenter);

    // The button reads "Abbrechen" in every language.
    siLang = NewDialogLang(QStringLiteral("FrmProgress_NX"), this);
    setFixedSize(360, sizeHint().height());
}

void TFrmProgress_NX::ShowProgressForm(QWidget *Owner, const QString &Title)
{
    // A form already open stays as it is, and the new owner and title are ignored.
    if (ProgressForm)
        return;
    auto *form = new TFrmProgress_NX(Owner);
    ProgressForm = form;
    form->setWindowTitle(Title);
    form->FWannaCancel = false;
    form->LblText->clear();
    form->ProgressBar->SetProgress(0);
    form->ProgressBar->hide();
    form->show();
    // Centred after show, when the frame geometry is known.
    if (Owner) {
        QRect r = form->frameGeometry();
        r.moveCenter(Owner->window()->frameGeometry().center());
        form->move(r.topLeft());
    }
    form->raise();
    form->repaint();
    // Makes the first report repaint without waiting for the interval.
    form->FNextUpdate = 0;
}

void TFrmProgress_NX::HideProgressForm()
{
    delete ProgressForm.data();
}

void TFrmProgress_NX::ShowBar(double Percent)
{
    // A negative percentage means that no measure of progress is known, so the bar is hidden.
    if (Percent < 0) {
        ProgressBar->hide();
    } else {
        ProgressBar->show();
        ProgressBar->SetProgress(Percent);
    }
}

void TFrmProgress_NX::RepaintWhenDue()
{
    const quint64 now = TickCount();
    // A repaint at 1000 ms sets the next limit to 1200, so a report at 1200 is still skipped and
    // one at 1201 is painted.
    if (now <= FNextUpdate)
        return;
    repaint();
    // Clicks get through here while the work blocks the event loop. Other waiting handlers run
    // too, so callers must expect that inside a report.
    QCoreApplication::processEvents();
    FNextUpdate = now + RepaintMs;
}

void TFrmProgress_NX::Progress(const QString &Action, int Percent, bool &WannaCancel)
{
    LblText->setText(Action);
    ShowBar(Percent);
    RepaintWhenDue();
    // Read after the events were processed, so a wish that arrived in this call is returned at
    // once.
    WannaCancel = FWannaCancel;
}

void TFrmProgress_NX::SetPercent(bool &WannaCancel, double Percent)
{
    ShowBar(Percent);
    RepaintWhenDue();
    WannaCancel = FWannaCancel;
}

bool TFrmProgress_NX::Cancelled()
{
    RepaintWhenDue();
    return FWannaCancel;
}

void TFrmProgress_NX::SetText(const QString &Action)
{
    LblText->setText(Action);
    ProgressBar->hide();
    repaint();
}

void TFrmProgress_NX::closeEvent(QCloseEvent *Event)
{
    // The user cannot close the window; HideProgressForm deletes it.
    Event->ignore();
}

void TFrmProgress_NX::reject()
{
    // click() does nothing on a disabled button, so DisableCancel blocks Escape as well.
    BtnCancel->click();
}

TProgressWindow_NX::TProgressWindow_NX(QWidget *Owner, const QString &Title, const QString &Text)
{
    // Must be read before ShowProgressForm, which would make the answer always false. A nested
    // window thus leaves the outer one's form open.
    FOwns = !FrmProgress_NX();
    TFrmProgress_NX::ShowProgressForm(Owner, Title);
    SetText(Text);
}

void TProgressWindow_NX::SetText(const QString &Text)
{
    if (TFrmProgress_NX *f = FOpen ? FrmProgress_NX() : nullptr)
        f->SetText(Text);
}

void TProgressWindow_NX::SetPosition(qint64 Pos, qint64 Len)
{
    // The length test prevents a division by zero. 50 of 200 gives 25 percent. The cancel wish is
    // dropped here; callers ask Cancelled for it.
    if (TFrmProgress_NX *f = FOpen ? FrmProgress_NX() : nullptr; f && Len > 0) {
        bool cancel = false;
        f->SetPercent(cancel, double(Pos) / double(Len) * 100.0);
    }
}

bool TProgressWindow_NX::Cancelled()
{
    TFrmProgress_NX *f = FOpen ? FrmProgress_NX() : nullptr;
    return f && f->Cancelled();
}

void TProgressWindow_NX::DisableCancel()
{
    if (TFrmProgress_NX *f = FOpen ? FrmProgress_NX() : nullptr)
        f->BtnCancel->setEnabled(false);
}

void TProgressWindow_NX::Close()
{
    if (FOpen && FOwns)
        TFrmProgress_NX::HideProgressForm();
    // Later calls on this object then do nothing, even if another form is open by that time.
    FOpen = false;
}
