// The day and night starts of a 24-hour recording: on a stored period (night flags rewritten)
// and on a recorder's plan during a read-out, on a copy of the shipped database.

#include "support/PeriodDialogTest.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "vitalog/abpm/FrmModifyPeriod.h"

#include <QDateTimeEdit>
#include <QPushButton>

using namespace VitalogTest;

namespace {

// Readings of period 10 by me_id, with their night flags for day 06:00 / night 22:00 (A) and
// for day 07:00 / night 00:30 (B); the last one is excluded.
const struct
{
    // The ids do not rise with the time of the reading: 103 at 21:58 comes before 101 at 22:00.
    int MeID;
    const char *DateTime;
    // Both starts are inclusive. With 06:00 / 22:00 the night crosses midnight, so 22:00 counts as
    // night (1) and 21:58 as day; 05:58 is still night and 06:00 is day (0).
    int FlagA;
    // With 07:00 / 00:30 the night lies within one calendar day: 00:28 is day, 00:30 and 06:58 are
    // night, 07:00 is day again, and 22:00 of the evening before is day too.
    int FlagB;
} Readings[] = {
    {101, "2024-03-04 22:00:00", 1, 0}, {102, "2024-03-05 05:58:00", 1, 1}, {103, "2024-03-04 21:58:00", 0, 0},
    {104, "2024-03-05 06:00:00", 0, 1}, {105, "2024-03-05 00:30:00", 1, 1}, {106, "2024-03-05 06:58:00", 0, 1},
    {107, "2024-03-05 00:28:00", 1, 0}, {108, "2024-03-05 07:00:00", 0, 0}, {109, "2024-03-04 23:00:00", 1, 0},
};

// Fills both pickers, seconds included, and presses no button; the caller decides between OK and
// Cancel.
void SetStarts(TFrmModifyPeriod *F, QTime Day, QTime Night)
{
    F->DtpDayStart->Editor()->setTime(Day);
    F->DtpNightStart->Editor()->setTime(Night);
}

} // namespace

class ModifyPeriod : public PeriodDialogTest
{
protected:
    // Execute is given no period id, so the tests depend on the dataset being refreshed after the
    // inserts and then standing on period 10.
    void SetUp() override
    {
        PeriodDialogTest::SetUp();
        Period(10, "3", "08:00", "20:00");
        // Each reading is stored with the opposite of FlagA, so the 06:00 / 22:00 case passes only
        // if all nine flags are rewritten, the excluded reading's among them.
        for (const auto &r : Readings)
            Reading(r.MeID, 10, r.DateTime, 130, 80, false, r.MeID == 109, nullptr, 1 - r.FlagA);
        Period(11, "3", "08:00", "20:00", "2024-01-01 08:00", "2024-01-02 08:00");
        Reading(201, 11, "2024-01-01 23:00:00");
        Dm->Qry2430Periods->Refresh();
        ASSERT_TRUE(Dm->Qry2430Periods->LocateKey(10));
    }
};

TEST_F(ModifyPeriod, RewritesEveryNightFlagOfThePeriod)
{
    // The stray seconds would show in the flags: a day start of 06:00:30 would leave the 06:00:00
    // reading in the night, and a night start of 00:30:59 would put the 00:30:00 reading into the
    // day. The second case starts from the flags the first one wrote.
    const struct
    {
        QTime Day;
        QTime Night;
        bool A;
    } cases[] = {{QTime(6, 0, 30), QTime(22, 0), true}, {QTime(7, 0), QTime(0, 30, 59), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.A ? "06:00 / 22:00" : "07:00 / 00:30");
        // The answer has to be set up before Execute, which returns only once the dialog is
        // closed.
        AnswerModal([&c](QWidget *w) {
            auto *f = qobject_cast<TFrmModifyPeriod *>(w);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->windowTitle(), "Start of period");
            EXPECT_EQ(f->PeID(), 10);
            // Seconds left in a picker are dropped.
            SetStarts(f, c.Day, c.Night);
            f->BtnOK->click();
        });
        ASSERT_EQ(TFrmModifyPeriod::Execute(nullptr), IDOK);
        EXPECT_TRUE(Boxes().isEmpty());
        for (const auto &r : Readings)
            EXPECT_EQ(ReadingFlag(r.MeID), c.A ? r.FlagA : r.FlagB) << r.DateTime;
        // A start is stored as a time on 1899-12-30, day zero of TDateTime, so its value is the
        // bare fraction of a day that EncodeTime returns.
        const QDate day0(1899, 12, 30);
        const QTime ds(c.Day.hour(), c.Day.minute()), ns(c.Night.hour(), c.Night.minute());
        EXPECT_EQ(Value("select daystart from periods where pe_id = 10").toDateTime(), QDateTime(day0, ds));
        EXPECT_EQ(Value("select nightstart from periods where pe_id = 10").toDateTime(), QDateTime(day0, ns));
        // The period row shows the new starts.
        EXPECT_EQ(Dm->Qry2430Periods->FieldByName("DAYSTART").AsDateTime(), EncodeTime(ds.hour(), ds.minute(), 0));
    }
    // The other period is untouched.
    EXPECT_EQ(ReadingFlag(201), 0);
    // Period 11 was created with 08:00; an update not limited to the edited period would leave
    // 07:00 here.
    EXPECT_EQ(Value("select daystart from periods where pe_id = 11").toDateTime().time(), QTime(8, 0));
}

TEST_F(ModifyPeriod, StartsShownAndCancelWritesNothing)
{
    const QString before = Dump();
    // Built directly instead of through Execute, so the pickers can be read and a picture taken
    // without a modal loop.
    TFrmModifyPeriod f(nullptr, true);
    f.SetControls();
    EXPECT_EQ(f.DtpDayStart->Editor()->time(), QTime(8, 0));
    EXPECT_EQ(f.DtpNightStart->Editor()->time(), QTime(20, 0));
    // The pickers show no seconds, so a user cannot see any that they hold.
    EXPECT_EQ(f.DtpDayStart->Editor()->displayFormat(), "HH:mm");
    f.show();
    Screenshot(&f, "modify_period");
    f.hide();

    AnswerModal([](QWidget *w) {
        auto *e = qobject_cast<TFrmModifyPeriod *>(w);
        ASSERT_NE(e, nullptr);
        // These differ from the stored 08:00 / 20:00, so anything written despite Cancel would
        // alter the dump.
        SetStarts(e, QTime(6, 0), QTime(22, 0));
        e->BtnCancel->click();
    });
    EXPECT_EQ(TFrmModifyPeriod::Execute(nullptr), IDCANCEL);
    EXPECT_EQ(Dump(), before);
}

TEST_F(ModifyPeriod, FailedWriteIsRolledBackAndTheDialogStaysOpen)
{
    // Only updates of periods fail; the flags in single readings can still be written, which makes
    // a missing rollback visible in the dump.
    FailWrites("periods", "update");
    const QString before = Dump();
    AnswerModal([this, before](QWidget *w) {
        auto *f = qobject_cast<TFrmModifyPeriod *>(w);
        ASSERT_NE(f, nullptr);
        SetStarts(f, QTime(6, 0), QTime(22, 0));
        // The night flags written before the failing period update are undone.
        OkFailsThenCancel(f, before);
    });
    // The result is IDCANCEL because the failed OK does not close the dialog and the Cancel after
    // it does.
    EXPECT_EQ(TFrmModifyPeriod::Execute(nullptr), IDCANCEL);
    EXPECT_EQ(Dump(), before);
}

TEST_F(ModifyPeriod, PlanModeChangesOnlyThePlan)
{
    const QString before = Dump();
    TCond2430 plan;
    // The id and the two intervals get values of their own so that the checks at the end notice if
    // OK overwrites or resets them.
    plan.ID = 4711;
    plan.StartTime1 = 7;
    plan.Minutes1 = 30;
    plan.IntTime1 = 15;
    plan.StartTime2 = 22;
    plan.Minutes2 = 0;
    plan.IntTime2 = 30;

    // Cancel: the plan stays as it was.
    AnswerModal([](QWidget *w) {
        auto *f = qobject_cast<TFrmModifyPeriod *>(w);
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(f->DBMode());
        EXPECT_EQ(f->DtpDayStart->Editor()->time(), QTime(7, 30));
        EXPECT_EQ(f->DtpNightStart->Editor()->time(), QTime(22, 0));
        SetStarts(f, QTime(5, 5), QTime(23, 55));
        f->BtnCancel->click();
    });
    // The same plan object goes into the second call, so Cancel must leave it intact for that call
    // to begin at 07:30 / 22:00 again.
    EXPECT_EQ(TFrmModifyPeriod::ExecByCond(nullptr, plan), IDCANCEL);
    EXPECT_EQ(plan.StartTime1, 7);
    EXPECT_EQ(plan.Minutes1, 30);

    AnswerModal([](QWidget *w) {
        auto *f = qobject_cast<TFrmModifyPeriod *>(w);
        ASSERT_NE(f, nullptr);
        SetStarts(f, QTime(6, 15), QTime(21, 45));
        f->BtnOK->click();
    });
    EXPECT_EQ(TFrmModifyPeriod::ExecByCond(nullptr, plan), IDOK);
    // The time is split back into hour and minute: 06:15 becomes 6 and 15.
    EXPECT_EQ(plan.StartTime1, 6);
    EXPECT_EQ(plan.Minutes1, 15);
    EXPECT_EQ(plan.StartTime2, 21);
    EXPECT_EQ(plan.Minutes2, 45);
    EXPECT_EQ(plan.IntTime1, 15);
    EXPECT_EQ(plan.IntTime2, 30);
    EXPECT_EQ(plan.ID, 4711);
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ(Dump(), before);
}

TEST_F(ModifyPeriod, PlanStartsThatAreNoTimeOfDay)
{
    const struct
    {
        // An hour of 24 or a minute of 60 is already out of range. Each start is judged by itself,
        // so a valid 22:00 beside a bad 24:00 is kept.
        int Hour1, Minute1, Hour2, Minute2;
        QStringList Warnings;
        QTime Day, Night;
    } cases[] = {
        {24, 0, 22, 0, {"The recorder's plan gives 24:00 as the start of the daytime period, which is no time of day. The start is shown as 00:00."},
         QTime(0, 0), QTime(22, 0)},
        {7, 0, 22, 60, {"The recorder's plan gives 22:60 as the start of the nighttime period, which is no time of day. The start is shown as 00:00."},
         QTime(7, 0), QTime(0, 0)},
        {99, 99, 25, 0, {"The recorder's plan gives 99:99 as the start of the daytime period, which is no time of day. The start is shown as 00:00.",
          "The recorder's plan gives 25:00 as the start of the nighttime period, which is no time of day. The start is shown as 00:00."},
         QTime(0, 0), QTime(0, 0)},
    };
    for (const auto &c : cases) {
        // The label is the first warning, so each case needs at least one.
        SCOPED_TRACE(c.Warnings.first().toStdString());
        for (bool ok : {false, true}) {
            // Boxes collects across runs; without clearing, the second run would also count the
            // first run's warnings.
            Boxes().clear();
            TCond2430 plan;
            plan.StartTime1 = c.Hour1;
            plan.Minutes1 = c.Minute1;
            plan.StartTime2 = c.Hour2;
            plan.Minutes2 = c.Minute2;
            AnswerModal([&c, ok](QWidget *w) {
                auto *f = qobject_cast<TFrmModifyPeriod *>(w);
                ASSERT_NE(f, nullptr);
                EXPECT_EQ(f->DtpDayStart->Editor()->time(), c.Day);
                EXPECT_EQ(f->DtpNightStart->Editor()->time(), c.Night);
                (ok ? f->BtnOK : f->BtnCancel)->click();
            });
            EXPECT_EQ(TFrmModifyPeriod::ExecByCond(nullptr, plan), ok ? IDOK : IDCANCEL);
            QStringList shown;
            for (const TBox &b : Boxes()) {
                shown << b.Text;
                EXPECT_EQ(b.Flags, MB_ICONWARNING);
            }
            // Number and order both count: with two bad starts the daytime warning comes first.
            EXPECT_EQ(shown, c.Warnings);
            // Cancel leaves the plan as the recorder gave it; OK takes what was shown.
            EXPECT_EQ(plan.StartTime1, ok ? c.Day.hour() : c.Hour1);
            // A bad start is replaced whole: after OK, 22:60 is stored as 0 and 0, not as 22 and
            // 0.
            EXPECT_EQ(plan.Minutes1, ok ? c.Day.minute() : c.Minute1);
            EXPECT_EQ(plan.StartTime2, ok ? c.Night.hour() : c.Hour2);
            EXPECT_EQ(plan.Minutes2, ok ? c.Night.minute() : c.Minute2);
        }
    }
}
