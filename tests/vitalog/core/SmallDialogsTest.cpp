// The billing-list dates and the main program's progress window.

#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuTickCount.h"
#include "support/DialogTest.h"
#include "vitalog/core/FrmCalcListSettings.h"
#include "vitalog/core/FrmProgress_NX.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace VitalogTest;

using SmallDialogs = DialogTest;

// The three rounds build on each other: what one round stores in the user settings is what the
// next one's dialog starts from, so their order matters.
TEST_F(SmallDialogs, BillingDates)
{
    TSettings &user = *AppRegSettings();
    // Nothing stored: today twice, and OK stores it.
    TDateTime start = -1, end = -1;
    // The answer has to be set up before Execute, because Execute returns only once the modal
    // dialog has been closed.
    AnswerModal([](QWidget *w) {
        auto *f = qobject_cast<TFrmCalcListSettings *>(w);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->DtpStart->DateTimeZ(), Today());
        EXPECT_EQ(f->DtpEnd->DateTimeZ(), Today());
        f->BtnOK->click();
    });
    ASSERT_EQ(TFrmCalcListSettings::Execute(nullptr, start, end), IDOK);
    EXPECT_EQ(start, Today());
    EXPECT_EQ(end, Today());
    EXPECT_EQ(user.RdDate("Misc\rCalcListStart\r"), Today());
    EXPECT_EQ(user.RdDate("Misc\rCalcListEnd\r"), Today());

    // A stored end before the start is shown and kept.
    user.WrDate("Misc\rCalcListStart\r", EncodeDate(2019, 1, 1));
    // The end lies a month before the start, so the dialog must neither swap nor correct the pair.
    user.WrDate("Misc\rCalcListEnd\r", EncodeDate(2018, 12, 1));
    AnswerModal([](QWidget *w) { w->findChild<QPushButton *>("BtnOK")->click(); });
    ASSERT_EQ(TFrmCalcListSettings::Execute(nullptr, start, end), IDOK);
    EXPECT_EQ(start, EncodeDate(2019, 1, 1));
    EXPECT_EQ(end, EncodeDate(2018, 12, 1));
    EXPECT_EQ(user.RdDate("Misc\rCalcListEnd\r"), EncodeDate(2018, 12, 1));

    // Cancel changes nothing.
    start = end = -1;
    // The settings still hold the 2019 and 2018 dates, so a start that stays -1 shows that Cancel
    // does not hand the stored values to the caller.
    AnswerModal([](QWidget *w) { w->findChild<QPushButton *>("BtnCancel")->click(); });
    EXPECT_EQ(TFrmCalcListSettings::Execute(nullptr, start, end), IDCANCEL);
    EXPECT_EQ(start, -1);
}

namespace {

// Nothing advances this value, so for the progress window the time stands still at 1000 ms.
quint64 FakeTicks = 1000;
quint64 FakeTickCount() { return FakeTicks; }

} // namespace

TEST_F(SmallDialogs, ProgressWindow)
{
    SetTickSource(FakeTickCount);
    TFrmProgress_NX::ShowProgressForm(nullptr);
    TFrmProgress_NX *f = FrmProgress_NX();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(f->ProgressBar->isVisible());
    EXPECT_EQ(f->BtnCancel->text(), "Abbrechen");
    TFrmProgress_NX::ShowProgressForm(nullptr); // one window only
    EXPECT_EQ(FrmProgress_NX(), f);

    // Starts as true so that the false below proves SetPercent writes the variable.
    bool cancel = true;
    f->SetPercent(cancel, 100);
    EXPECT_FALSE(cancel); // always the window's flag
    EXPECT_TRUE(f->ProgressBar->isVisible());
    EXPECT_EQ(f->ProgressBar->Progress(), 100);
    // 1000 from the fake clock plus 200 gives 1200.
    EXPECT_EQ(f->NextUpdate(), 1200u); // next repaint 200 ms on
    // A negative percentage hides the bar.
    f->SetPercent(cancel, -1);
    EXPECT_FALSE(f->ProgressBar->isVisible());
    f->Progress("Reading", 40, cancel);
    EXPECT_EQ(f->LblText->text(), "Reading");
    EXPECT_EQ(f->ProgressBar->Progress(), 40);
    // The clock still shows 1000, before the 1200 that is due: text and bar value change at once,
    // but the due time does not move.
    EXPECT_EQ(f->NextUpdate(), 1200u); // not due yet

    // The click leaves the window open; the caller learns of it through the flag at its next
    // SetPercent.
    f->BtnCancel->click();
    f->SetPercent(cancel, 50);
    EXPECT_TRUE(cancel);
    f->SetText("Storing");
    EXPECT_FALSE(f->ProgressBar->isVisible());
    f->close(); // the user cannot close it
    EXPECT_TRUE(f->isVisible());

    // Unlike close(), this ends the window, and FrmProgress_NX() gives null afterwards.
    TFrmProgress_NX::HideProgressForm();
    EXPECT_EQ(FrmProgress_NX(), nullptr);
    TFrmProgress_NX::HideProgressForm(); // nothing open: nothing happens
    // Removes the fake clock so that later tests do not run on a time that stands still.
    SetTickSource(nullptr);
}
