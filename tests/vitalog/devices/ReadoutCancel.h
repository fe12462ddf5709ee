#pragma once

// The user's Cancel during a read-out, pressed with the mouse in the window the read-out shows:
// the program's progress window (24-hour and SpO2 read-outs) once its bar reaches a percentage,
// or the "Transfer Data" window (self-measurement) once data flows. A timer looks for the
// window while the read-out lets pending events run, as a user's click would arrive. A modal
// window that opens meanwhile is a question the read-out must not ask (the recorder's patient
// is the current one, and a cancelled read-out asks nothing): it is closed and the test fails
// instead of waiting.

#include "vitalog/core/FrmPressStartKey.h"
#include "vitalog/core/FrmProgress_NX.h"
#include "qvu/ui/QvuCmpStandard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

// What the read-out returned and what its window showed at the click.
struct TCancelledReadout
{
    int Result = -1;
    QString Title;
    double AtPercent = -1; // the progress window's bar (-1: another window)
};

// Cancel in the progress window once its bar shows Percent or more.
inline std::function<QPushButton *()> CancelInProgressWindow(int Percent)
{
    return [Percent]() -> QPushButton * {
        TFrmProgress_NX *f = FrmProgress_NX();
        return f && f->ProgressBar->isVisible() && f->ProgressBar->Progress() >= Percent ? f->BtnCancel : nullptr;
    };
}

// Cancel in the transfer window (Window() gives it, null while none) once data flows.
inline std::function<QPushButton *()> CancelInTransferWindow(std::function<TFrmPressStartKey *()> Window)
{
    return [Window]() -> QPushButton * {
        TFrmPressStartKey *f = Window();
        return f && f->LblReading->isVisible() ? f->BtnCancel : nullptr;
    };
}

// Runs ReadOut while the button Find gives (null: not yet) is clicked once; checks that the
// click came, that nothing was asked, and that no progress window is left.
inline TCancelledReadout RunCancelledReadout(const std::function<QPushButton *()> &Find,
                                             const std::function<int()> &ReadOut)
{
    TCancelledReadout r;
    bool clicked = false;
    QStringList asked;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            asked << QString::fromLatin1(modal->metaObject()->className());
            modal->close();
            return;
        }
        QPushButton *button = clicked ? nullptr : Find();
        if (!button)
            return;
        clicked = true;
        r.Title = button->window()->windowTitle();
        if (TFrmProgress_NX *f = FrmProgress_NX())
            r.AtPercent = f->ProgressBar->Progress();
        QTest::mouseClick(button, Qt::LeftButton);
    });
    timer.start();
    r.Result = ReadOut();
    timer.stop();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(asked, QStringList());
    EXPECT_EQ(FrmProgress_NX(), nullptr);
    return r;
}
