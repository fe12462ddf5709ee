/*
 * Asks the question that follows a read-out while holding its own copy of the plan. Execute puts
 * the plan into FCond and shows it; "Modify" changes that copy, and "Yes" or "No" sets FClearMem
 * and accepts. Only an accepted dialog passes both values back, so the caller's variables need no
 * restoring after a cancel.
 */
#include "vitalog/abpm/Unt2430AfterMeas.h"

#include "qvu/core/QvuMsgBoxFlags.h"
#include "vitalog/abpm/FrmModifyPeriod.h"
#include "vitalog/abpm/Unt2430Texts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Pads both parts to two digits, so 7 and 5 give "07:05". Nothing is checked here: a start outside
// the clock appears as the plan holds it.
QString HourMinute(int Hour, int Minute)
{
    return QStringLiteral("%1:%2").arg(Hour, 2, 10, QLatin1Char('0')).arg(Minute, 2, 10, QLatin1Char('0'));
}

} // namespace

int TFrm2430AfterMeas::Execute(QWidget *Owner, TCond2430 &Cond, bool &ClearMem)
{
    // No owner component: the owner only places it.
    TFrm2430AfterMeas form(nullptr);
    form.FCond = Cond;
    // Needs FCond already set, because the labels are written from it.
    form.SetControls();
    CentreOn(&form, Owner);
    // Starts altered with "Modify" are dropped here too when the dialog is closed without an
    // answer.
    if (form.exec() != QDialog::Accepted)
        return IDCANCEL;
    ClearMem = form.FClearMem;
    Cond = form.FCond;
    return IDOK;
}

TFrm2430AfterMeas::TFrm2430AfterMeas(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("Frm2430AfterMeas"));
    setModal(true);
    setFixedSize(456, 188);
    auto named = [this](auto *w, const char *Name) {
        w->setObjectName(QLatin1String(Name));
        return w;
    };
    PnlTop = named(new QWidget(this), "PnlTop");
    // A plain child widget doesn't paint its palette's window colour unless this is set, so the
    // white strip depends on it.
    PnlTop->setAutoFillBackground(true);
    QPalette white = PnlTop->palette();
    white.setColor(QPalette::Window, Qt::white);
    PnlTop->setPalette(white);
    Label5 = named(new QLabel(PnlTop), "Label5");
    QFont bold = Label5->font();
    bold.setBold(true);
    Label5->setFont(bold);
    auto *top = new QHBoxLayout(PnlTop);
    top->addWidget(Label5);
    top->addStretch();

    GrpIntervalLImits = named(new QGroupBox(this), "GrpIntervalLImits");
    Label1 = named(new QLabel(GrpIntervalLImits), "Label1");
    Label2 = named(new QLabel(GrpIntervalLImits), "Label2");
    // A placeholder until ShowStarts writes the plan's time.
    LblDayStart = named(new QLabel(QStringLiteral("--:--"), GrpIntervalLImits), "LblDayStart");
    LblNightStart = named(new QLabel(QStringLiteral("--:--"), GrpIntervalLImits), "LblNightStart");
    BtnModify = named(new QPushButton(GrpIntervalLImits), "BtnModify");
    // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would take
    // the Enter key. With this off here and on BtnYes, Enter goes to the default button BntNo, so
    // the memory isn't cleared by a stray key press.
    BtnModify->setAutoDefault(false);
    auto *grid = new QGridLayout(GrpIntervalLImits);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(LblDayStart, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(LblNightStart, 1, 1);
    // Spans both rows, centred beside the two starts it changes.
    grid->addWidget(BtnModify, 0, 2, 2, 1, Qt::AlignVCenter);

    ImgIcon = named(new QLabel(this), "ImgIcon");
    Label6 = named(new QLabel(this), "Label6");
    BtnYes = named(new QPushButton(this), "BtnYes");
    BtnYes->setAutoDefault(false);
    BntNo = named(new QPushButton(this), "BntNo");
    BntNo->setDefault(true);

    auto *question = new QHBoxLayout;
    question->addWidget(ImgIcon);
    question->addWidget(Label6, 1);
    question->addWidget(BtnYes);
    question->addWidget(BntNo);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 8);
    main->addWidget(PnlTop);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addWidget(GrpIntervalLImits);
    body->addLayout(question);
    main->addLayout(body);

    connect(BtnYes, &QPushButton::clicked, this, &TFrm2430AfterMeas::BtnYesClick);
    connect(BntNo, &QPushButton::clicked, this, &TFrm2430AfterMeas::BntNoClick);
    connect(BtnModify, &QPushButton::clicked, this, &TFrm2430AfterMeas::BtnModifyClick);
    siLang = New2430Lang(QStringLiteral("Frm2430AfterMeas"), this);
    BntNo->setFocus();
}

void TFrm2430AfterMeas::SetControls()
{
    ImgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    ShowStarts();
    BntNo->setFocus();
}

void TFrm2430AfterMeas::ShowStarts()
{
    LblDayStart->setText(HourMinute(FCond.StartTime1, FCond.Minutes1));
    LblNightStart->setText(HourMinute(FCond.StartTime2, FCond.Minutes2));
}

void TFrm2430AfterMeas::BtnYesClick()
{
    // Set before accept, since Execute reads it once exec has returned. The clearing itself is
    // left to the caller.
    FClearMem = true;
    accept();
}

void TFrm2430AfterMeas::BntNoClick()
{
    FClearMem = false;
    accept();
}

void TFrm2430AfterMeas::BtnModifyClick()
{
    // Works directly on FCond, so the new starts are in place on IDOK and only the labels need
    // refreshing.
    if (TFrmModifyPeriod::ExecByCond(this, FCond) == IDOK)
        ShowStarts();
}

void TFrm2430AfterMeas::keyPressEvent(QKeyEvent *Event)
{
    // Escape answers "No"; only the title bar's close button cancels.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        // QDialog's own handling of Escape would reject the dialog, which Execute reports as
        // IDCANCEL, and the changed starts would be lost.
        BntNoClick();
        return;
    }
    QDialog::keyPressEvent(Event);
}
