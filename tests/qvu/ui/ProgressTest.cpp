/*
 * Tests the progress window on a clock that the tests set by hand, so repaint times can be checked
 * exactly and without waiting. The fixture opens the window before a test and closes it
 * afterwards; the tests fetch it through FrmProgress() and feed it reports through Progress,
 * Progress2 and SetPercent. These take a bool by reference, and that is how a press of Cancel
 * reaches the caller.
 */
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuFrmProgress.h"
#include "qvu/ui/QvuTickCount.h"

#include "UiTestHelpers.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

quint64 FakeTicks = 10000;

// An open progress window on a driven clock; closed and the clock restored afterwards.
class ProgressWindow : public SharedLanguage
{
protected:
    void SetUp() override
    {
        // RepaintsAtALimitedRate leaves the clock at 13000, so every test has to start from 10000
        // again.
        FakeTicks = 10000;
        SetTickSource([] { return FakeTicks; });
        TFrmProgress::ShowProgressForm(&Owner);
        // A fatal failure here makes gtest skip the test body, which is why the tests use
        // FrmProgress() without a null check.
        ASSERT_NE(FrmProgress(), nullptr);
    }
    void TearDown() override
    {
        // Runs while Owner still exists, since members are destroyed after TearDown. A test may
        // already have closed the window; a second call does nothing.
        TFrmProgress::HideProgressForm();
        SetTickSource(nullptr);
        SharedLanguage::TearDown();
    }

    QWidget Owner;
};

} // namespace

TEST_F(ProgressWindow, OpensOnceAndBlocksItsOwner)
{
    TFrmProgress *form = FrmProgress();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->parentWidget(), &Owner);
    EXPECT_EQ(form->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(form->ProgressBar->isHidden());
    EXPECT_TRUE(form->ActivityBar->isHidden());
    EXPECT_EQ(form->BtnCancel->text(), "Abbrechen");

    TFrmProgress::ShowProgressForm(&Owner); // already open: nothing changes
    EXPECT_EQ(FrmProgress(), form);
    form->close(); // the user cannot close it
    EXPECT_TRUE(form->isVisible());

    // The language changes while the window is open, so its button must be translated in place,
    // not just on creation.
    DmLangQvu()->LangDisp()->SetActiveLanguage(2);
    EXPECT_EQ(form->BtnCancel->text(), "Cancel");

    TFrmProgress::HideProgressForm();
    EXPECT_EQ(FrmProgress(), nullptr);
    TFrmProgress::HideProgressForm(); // no window: nothing
}

TEST_F(ProgressWindow, Bars)
{
    // The clock stands still at 10000 in this test, so the later reports come before the next
    // repaint is due. The bars must switch all the same.
    TFrmProgress *form = FrmProgress();
    bool cancel = false;

    form->Progress("Reading", -1, cancel);
    EXPECT_EQ(form->LblText->text(), "Reading");
    EXPECT_FALSE(form->ActivityBar->isHidden());
    EXPECT_TRUE(form->ProgressBar->isHidden());
    EXPECT_GE(form->ActivityBar->X(), 0); // moving

    form->Progress("Only text", -3, cancel);
    EXPECT_TRUE(form->ActivityBar->isHidden());
    EXPECT_TRUE(form->ProgressBar->isHidden());

    form->Progress("Half", 50, cancel);
    EXPECT_FALSE(form->ProgressBar->isHidden());
    EXPECT_TRUE(form->ActivityBar->isHidden());
    EXPECT_EQ(form->ProgressBar->Progress(), 50);

    form->Progress("Again", -2, cancel);
    EXPECT_EQ(form->ActivityBar->X(), -1); // reset

    form->Progress2("Rows", 5, 3, cancel); // position past the maximum: maximum 0
    EXPECT_FALSE(form->ActivityBar->isHidden());
    EXPECT_TRUE(form->ProgressBar->isHidden());
    // 1 of 4 is 25 %, a usable maximum again, so the percentage bar replaces the activity bar.
    form->Progress2("Rows", 1, 4, cancel);
    EXPECT_TRUE(form->ActivityBar->isHidden());
    EXPECT_EQ(form->ProgressBar->Progress(), 25);

    form->SetText("Finishing & cleaning up");
    EXPECT_EQ(form->LblText->text(), "Finishing & cleaning up");
    EXPECT_TRUE(form->ActivityBar->isHidden());
    EXPECT_TRUE(form->ProgressBar->isHidden());
    EXPECT_FALSE(cancel);
}

TEST_F(ProgressWindow, RepaintsAtALimitedRate)
{
    TFrmProgress *form = FrmProgress();
    bool cancel = false;
    // The rows are one sequence on one window: whether a report is due depends on the time the row
    // before left behind. At 11001 the limit of 11000 is past, and 99 % gives 11001 + 250 = 11251.
    const struct {
        quint64 at;
        int call; // 1 Progress, 2 Progress2, 3 SetPercent
        int a, b;
        quint64 next; // next repaint time afterwards
    } steps[] = {
        {10000, 1, 10, 0, 11000},   // the first report repaints at once
        {10500, 1, 20, 0, 11000},   // not yet due
        {11000, 1, 30, 0, 11000},   // due only once the time is past
        {11001, 1, 99, 0, 11251},   // from 99 % on every 250 ms
        {11300, 2, 50, 100, 12300}, // below 99 % of the maximum: 1000 ms
        {12301, 2, 99, 100, 12551},
        {12600, 2, 7, 0, 12850},    // activity bar
        {12900, 3, 40, 0, 13100},   // SetPercent: 200 ms
        {13000, 3, 41, 0, 13100},
    };
    for (const auto &s : steps) {
        FakeTicks = s.at;
        if (s.call == 1)
            form->Progress("x", s.a, cancel);
        else if (s.call == 2)
            form->Progress2("x", s.a, s.b, cancel);
        else
            form->SetPercent(cancel, s.a);
        EXPECT_EQ(form->NextUpdate(), s.next) << "at " << s.at;
    }
}

TEST_F(ProgressWindow, Cancel)
{
    TFrmProgress *form = FrmProgress();
    bool cancel = false;
    form->Progress("Working", 10, cancel);
    EXPECT_FALSE(cancel);

    // The form remembers the press; the caller learns of it from its next report, even one that is
    // too early to repaint.
    QTest::mouseClick(form->BtnCancel, Qt::LeftButton);
    form->Progress("Working", 20, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_TRUE(form->isVisible()); // the window never closes itself

    // Set back to false before each call to prove that SetPercent and Progress2 both write the
    // flag themselves, and that reporting it once does not clear it.
    bool again = false;
    form->SetPercent(again, 30);
    EXPECT_TRUE(again);
    again = false;
    form->Progress2("Working", 3, 10, again);
    EXPECT_TRUE(again);

    // A fresh window starts without the flag; Esc presses Cancel.
    TFrmProgress::HideProgressForm();
    TFrmProgress::ShowProgressForm(nullptr);
    bool fresh = false;
    FrmProgress()->Progress("Next", 0, fresh);
    EXPECT_FALSE(fresh);
    QTest::keyClick(FrmProgress(), Qt::Key_Escape);
    FrmProgress()->SetPercent(fresh, 0);
    EXPECT_TRUE(fresh);
}
