/*
 * Shows a window with two states, a countdown and a reading message, while its caller does the
 * work. The caller feeds it through ShowCountdown and ShowReading and polls PressedCancel; the
 * window neither counts nor closes by itself.
 */
#include "vitalog/core/FrmPressStartKey.h"

#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/QvuDmLang_NX.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFrmPressStartKey::TFrmPressStartKey(QWidget *Owner) : QDialog(Owner)
{
    InitVitalogDialogResources();
    setObjectName(QStringLiteral("FrmPressStartKey"));
    auto make = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    LblPress = make("LblPress");
    LblWithin = make("LblWithin");
    LblCount = make("LblCount");
    LblSeconds = make("LblSeconds");
    LblReading = make("LblReading");
    BtnCancel = new QPushButton(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto *count = new QHBoxLayout;
    count->addStretch();
    count->addWidget(LblWithin);
    count->addWidget(LblCount);
    count->addWidget(LblSeconds);
    count->addStretch();
    auto *main = new QVBoxLayout(this);
    main->addWidget(LblPress);
    main->addLayout(count);
    main->addWidget(LblReading);
    main->addWidget(BtnCancel, 0, Qt::AlignHCenter);
    // Hidden until ShowReading swaps it with the three countdown labels.
    LblReading->hide();

    connect(BtnCancel, &QPushButton::clicked, this, &TFrmPressStartKey::BtnCancelClick);
    // The program's windows follow the data module's dispatcher (the program's translation
    // module's, with the same languages, where there is no data module).
    siLang = new TSiLang(QStringLiteral(":/vitalog/core/lang/FrmPressStartKey.lang"),
                         DMMain ? DMMain->siLangDispatcher() : DmLangQvu_NX()->LangDisp(), this);
    // A starting value of 6 seconds, shown until the caller passes its own.
    ShowCountdown(6);
}

void TFrmPressStartKey::ShowCountdown(int Seconds)
{
    LblCount->setText(QString::number(Seconds));
}

void TFrmPressStartKey::ShowReading()
{
    // Only the first call changes the labels, so the caller may repeat it with every piece of
    // data. There is no way back to the countdown.
    if (FReading)
        return;
    FReading = true;
    LblWithin->hide();
    LblCount->hide();
    LblSeconds->hide();
    LblReading->show();
}

void TFrmPressStartKey::BtnCancelClick()
{
    PressedCancel = true;
}

void TFrmPressStartKey::reject()
{
    // The base class is not called, so Escape leaves the window open and only sets the flag; the
    // caller has to take the window down.
    BtnCancelClick();
}
