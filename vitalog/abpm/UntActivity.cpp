/*
 * Puts up the small activity window and hands its bar to the device host, which moves it while a
 * conversation blocks the thread. TActivityWindow drives this by scope: its constructor replaces a
 * window still open, its destructor frees the current one. FrmActivity is the shared state, set
 * and cleared by the form itself.
 */
#include "vitalog/abpm/UntActivity.h"

#include "qvu/ui/QvuCmpStandard.h"
#include "vitalog/abpm/Unt2430Texts.h"
#include "vitalog/devices/UntDMDeviceHost.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

TFrmActivity *FrmActivity = nullptr;

TFrmActivity::TFrmActivity(QWidget *Owner) : QDialog(Owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmActivity"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(440, 80);
    LblNote = new QLabel(this);
    LblNote->setObjectName(QStringLiteral("LblNote"));
    ActivityBar = new TQxcActivityBar(this);
    ActivityBar->setObjectName(QStringLiteral("ActivityBar"));
    ActivityBar->setFixedSize(400, 21);
    ActivityBar->SetColor(Qt::blue);
    ActivityBar->SetBarWidth(12);
    ActivityBar->SetUpdateMsec(50);
    ActivityBar->SetSpeed(6);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->addWidget(LblNote);
    layout->addWidget(ActivityBar);
    siLang = New2430Lang(QStringLiteral("FrmActivity"), this);
    FrmActivity = this;
    SetDeviceActivityBar(ActivityBar);
}

TFrmActivity::~TFrmActivity()
{
    // Only the registered form withdraws itself, so the host keeps no pointer to a freed bar.
    if (FrmActivity == this) {
        FrmActivity = nullptr;
        SetDeviceActivityBar(nullptr);
    }
}

TActivityWindow::TActivityWindow(QWidget *Owner)
{
    delete FrmActivity; // one at a time
    auto *form = new TFrmActivity(Owner);
    CentreOn(form, Owner);
    form->show();
    form->ActivityBar->Reset();
    form->raise();
    form->repaint();
    // Lets the pending show and paint events run before the conversation stops event processing.
    QApplication::processEvents();
}

TActivityWindow::~TActivityWindow()
{
    // Goes through the global: if the owner has already freed the form, it is null and the delete
    // does nothing.
    delete FrmActivity;
}
