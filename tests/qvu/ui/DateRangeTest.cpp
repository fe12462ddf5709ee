/*
 * Tests a date range input frame by driving its edits directly and comparing what it returns,
 * reports and remembers. A shared fixture gives each test a host window, a frame, an ini store and
 * a settable "today". The usual path is to initialize the frame from the store, choose a page,
 * fill that page's edits, then run the checks or read the values. Reading can also write the whole
 * choice to the store as one text with "|" between the fields, which a later frame loads again.
 * One test takes the same path through the modal dialog, answering it from a callback.
 */
#include "qvu/core/QvuStrings.h"
#include "qvu/settings/QvuSettings.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuFraDateRange.h"
#include "qvu/ui/QvuFrmQueryValue.h"

#include "support/TestEnv.h"
#include "UiTestHelpers.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// Lives at namespace scope so that the captureless lambda in SetUp can read it. The lambda reads
// it on every call, so a test may assign a new day at any time, even after Initialize.
TDateTime FixedToday = 0;

// A host window with the frame, a remembered-choice store on a private ini file and a fixed
// "today".
class DateRange : public SharedLanguage
{
protected:
    void SetUp() override
    {
        FixedToday = EncodeDate(2020, 1, 2);
        TFraDateRange::SetTodaySource([] { return FixedToday; });
        Store = std::make_unique<TIniSettings>(TestEnv::NewTempDir() + QStringLiteral("/range.ini"), false);
        Host = std::make_unique<QWidget>();
        // This name becomes part of the default settings entry, which DefaultEntryIsTheControlPath
        // expects literally.
        Host->setObjectName(QStringLiteral("FrmHost"));
        auto *layout = new QVBoxLayout(Host.get());
        Frame = new TFraDateRange(Host.get());
        layout->addWidget(Frame);
    }
    void TearDown() override
    {
        // The today source is static and outlives the fixture, so it is reset here to keep the
        // fixed day out of later tests.
        TFraDateRange::SetTodaySource(nullptr);
        SharedLanguage::TearDown();
    }

    struct TResult
    {
        // Starts at -1 so that an output GetValues never wrote differs from both a real date and a
        // cleared 0.
        TDateTime From = -1, To = -1;
        QString FromStr, ToStr;
    };
    TResult Values(bool save = false)
    {
        TResult r;
        Frame->GetValues(r.From, r.To, &r.FromStr, &r.ToStr, save);
        return r;
    }
    void Set(TQxcIntEdit *edit, int value) { edit->SetAsInteger(value); }

    // Declared before Host because members are destroyed in reverse order: the host and its frames
    // go first, while the store they were given still exists.
    std::unique_ptr<TIniSettings> Store;
    std::unique_ptr<QWidget> Host;
    // Owned by Host as a child widget, so it is never deleted here. RemembersTheChoice points it
    // at newer frames.
    TFraDateRange *Frame = nullptr;
    const QString Entry = QStringLiteral("Test\rRange");
};

} // namespace

// Each page turns its input into a half-open interval and two display texts; the input is
// accepted by the checks.
TEST_F(DateRange, ValuesOfEachKind)
{
    Frame->Initialize(Store.get(), Entry);
    // Month names come from the format settings, so the expected texts follow the locale. The list
    // starts at 0: index 11 is December and index 1 is February.
    const QStringList &months = DefaultFormatSettings().LongMonthNames;
    // The end of each interval is the first day after the last period. ISO week 1 of 2020 runs
    // from 30 December 2019 to 5 January 2020, so its end is 6 January. One day, 29 February 2020,
    // ends on 1 March.
    const struct {
        const char *name;
        TFraDateRange::TPage page;
        std::function<void()> fill;
        TDateTime from, to;
        QString fromStr, toStr;
    } cases[] = {
        {"weeks across the year end", TFraDateRange::pgWeek,
         [&] { Set(Frame->EdtFromWeek, 52), Set(Frame->EdtFromWeekYear, 2019), Set(Frame->EdtToWeek, 1), Set(Frame->EdtToWeekYear, 2020); },
         EncodeDate(2019, 12, 23), EncodeDate(2020, 1, 6), "KW 52/2019", "KW 1/2020"},
        {"months with a leap February", TFraDateRange::pgMonth,
         [&] { Set(Frame->EdtFromMonth, 12), Set(Frame->EdtFromMonthYear, 2019), Set(Frame->EdtToMonth, 2), Set(Frame->EdtToMonthYear, 2020); },
         EncodeDate(2019, 12, 1), EncodeDate(2020, 3, 1), months[11] + " 2019", months[1] + " 2020"},
        {"one quarter", TFraDateRange::pgQuarter,
         [&] { Set(Frame->EdtFromQuarter, 1), Set(Frame->EdtFromQuarterYear, 2020), Set(Frame->EdtToQuarter, 1), Set(Frame->EdtToQuarterYear, 2020); },
         EncodeDate(2020, 1, 1), EncodeDate(2020, 4, 1), "Q1/2020", "Q1/2020"},
        {"two years", TFraDateRange::pgYear, [&] { Set(Frame->EdtFromYear, 2019), Set(Frame->EdtToYear, 2020); },
         EncodeDate(2019, 1, 1), EncodeDate(2021, 1, 1), "2019", "2020"},
        {"one day", TFraDateRange::pgRange,
         [&] { Frame->DtpFromDate->SetDateTimeZ(EncodeDate(2020, 2, 29)), Frame->DtpToDate->SetDateTimeZ(EncodeDate(2020, 2, 29)); },
         EncodeDate(2020, 2, 29), EncodeDate(2020, 3, 1), FormatDateTime(Frame->DateFormat(), EncodeDate(2020, 2, 29)),
         FormatDateTime(Frame->DateFormat(), EncodeDate(2020, 2, 29))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The active page decides which edits count, and the page constants serve directly as tab
        // indexes.
        Frame->PgcDateRange->setCurrentIndex(c.page);
        c.fill();
        // Created anew for each case, so the recorded calls belong to that case alone.
        TScriptedMsgBoxes boxes;
        EXPECT_TRUE(Frame->CheckControls());
        EXPECT_TRUE(boxes.Calls().isEmpty());
        const TResult r = Values();
        EXPECT_EQ(r.From, c.from);
        EXPECT_EQ(r.To, c.to);
        EXPECT_EQ(r.FromStr, c.fromStr);
        EXPECT_EQ(r.ToStr, c.toStr);
    }
}

// The first failing check of the active page is reported with its text and focuses its edit.
TEST_F(DateRange, ChecksRefuseWithTheirMessageAndFocus)
{
    // The expected messages below are the English texts, so the language is fixed first.
    DmLangQvu()->LangDisp()->SetActiveLanguage(2);
    Frame->Initialize(Store.get(), Entry);
    Host->show();
    // Edits are not reset between cases. "week 54" still has the 1979 left by the first case in
    // its "from" year, so it passes only if the week number is checked before the years. A range
    // error focuses the edit at fault, an order error the "from" side. Week 53 of 2019 passes the
    // range check, since 53 is accepted whatever the year, and fails only on order.
    const struct {
        const char *name;
        TFraDateRange::TPage page;
        std::function<void()> fill;
        QString message;
        QWidget *focus;
    } cases[] = {
        {"year below the range", TFraDateRange::pgWeek,
         [&] { Set(Frame->EdtFromWeek, 1), Set(Frame->EdtFromWeekYear, 1979), Set(Frame->EdtToWeek, 2), Set(Frame->EdtToWeekYear, 2020); },
         "Please enter the year from the range 1980 to 2099.", Frame->EdtFromWeekYear},
        {"year above the range", TFraDateRange::pgYear, [&] { Set(Frame->EdtFromYear, 2000), Set(Frame->EdtToYear, 2100); },
         "Please enter the year from the range 1980 to 2099.", Frame->EdtToYear},
        {"week 54", TFraDateRange::pgWeek, [&] { Set(Frame->EdtToWeek, 54); },
         "Please enter the week from the range 1 to 53.", Frame->EdtToWeek},
        {"week before", TFraDateRange::pgWeek,
         [&] { Set(Frame->EdtFromWeek, 3), Set(Frame->EdtFromWeekYear, 2020), Set(Frame->EdtToWeek, 53), Set(Frame->EdtToWeekYear, 2019); },
         "The \"To\" week is before the \"From\" week.", Frame->EdtFromWeek},
        {"month 13", TFraDateRange::pgMonth, [&] { Set(Frame->EdtToMonth, 13); },
         "Please enter the month from the range 1 to 12.", Frame->EdtToMonth},
        {"month before", TFraDateRange::pgMonth,
         [&] { Set(Frame->EdtFromMonth, 2), Set(Frame->EdtFromMonthYear, 2020), Set(Frame->EdtToMonth, 12), Set(Frame->EdtToMonthYear, 2019); },
         "The \"To\" month is before the \"From\" month.", Frame->EdtFromMonth},
        {"quarter 5", TFraDateRange::pgQuarter, [&] { Set(Frame->EdtFromQuarter, 5); },
         "Please enter the quarter from the range 1 to 4.", Frame->EdtFromQuarter},
        {"quarter before", TFraDateRange::pgQuarter,
         [&] { Set(Frame->EdtFromQuarter, 2), Set(Frame->EdtFromQuarterYear, 2020), Set(Frame->EdtToQuarter, 1), Set(Frame->EdtToQuarterYear, 2020); },
         "The \"To\" quarter is before the \"From\" quarter.", Frame->EdtFromQuarter},
        {"year before", TFraDateRange::pgYear, [&] { Set(Frame->EdtFromYear, 2021), Set(Frame->EdtToYear, 2020); },
         "The \"To\" year is before the \"From\" year.", Frame->EdtFromYear},
        {"day before", TFraDateRange::pgRange,
         [&] { Frame->DtpFromDate->SetDateTimeZ(EncodeDate(2020, 5, 2)), Frame->DtpToDate->SetDateTimeZ(EncodeDate(2020, 5, 1)); },
         "The \"To\" date is before the \"From\" date.", Frame->DtpFromDate},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Frame->PgcDateRange->setCurrentIndex(TFraDateRange::pgWeek);
        // Moves the focus to a known place first, so that focus left over from the previous case
        // cannot satisfy the check at the end of this one.
        Frame->FocusFirstControl();
        Frame->PgcDateRange->setCurrentIndex(c.page);
        c.fill();
        TScriptedMsgBoxes boxes;
        EXPECT_FALSE(Frame->CheckControls());
        // Exactly one box shows that checking stops at the first failure. It is an ASSERT because
        // the next lines index the first call.
        ASSERT_EQ(boxes.Calls().size(), 1);
        EXPECT_EQ(boxes.Calls()[0].Text, "Wrong Entry");
        EXPECT_EQ(boxes.Calls()[0].Text2, c.message);
        EXPECT_EQ(boxes.Calls()[0].Flags, MB_ICONWARNING);
        EXPECT_EQ(boxes.Calls()[0].Owner, Host.get());
        // Asks the host for its own focus child, which does not depend on the window being the
        // active one on the desktop.
        QWidget *focused = Host->focusWidget();
        // The focus may sit on an inner child of a compound control, so an ancestor match counts
        // too.
        EXPECT_TRUE(focused == c.focus || c.focus->isAncestorOf(focused)) << c.focus->objectName().toStdString();
    }
}

// Without a remembered choice: week page, the "from" sides at the start of 2000, the "to"
// sides at the current periods (in the first days of January the ISO week may belong to the
// year before), the day page from 2000-01-01 to tomorrow.
TEST_F(DateRange, StartsWithDefaultsAndCurrentPeriods)
{
    // Must be set before Initialize, which computes the defaults. The day is chosen so that the
    // week's year (2020) differs from the year of the month and quarter (2021).
    FixedToday = EncodeDate(2021, 1, 2); // ISO week 53 of 2020
    Frame->Initialize(Store.get(), Entry);
    EXPECT_EQ(Frame->PgcDateRange->currentIndex(), TFraDateRange::pgWeek);
    const struct {
        TQxcIntEdit *edit;
        int value;
    } expected[] = {
        {Frame->EdtFromWeek, 1},        {Frame->EdtFromWeekYear, 2000}, {Frame->EdtToWeek, 53},
        {Frame->EdtToWeekYear, 2020},   {Frame->EdtFromMonth, 1},       {Frame->EdtFromMonthYear, 2000},
        {Frame->EdtToMonth, 1},         {Frame->EdtToMonthYear, 2021},  {Frame->EdtFromQuarter, 1},
        {Frame->EdtFromQuarterYear, 2000}, {Frame->EdtToQuarter, 1},   {Frame->EdtToQuarterYear, 2021},
        {Frame->EdtFromYear, 2000},     {Frame->EdtToYear, 2021},
    };
    for (const auto &e : expected)
        EXPECT_EQ(e.edit->AsInteger(), e.value) << e.edit->objectName().toStdString();
    EXPECT_EQ(Frame->DtpFromDate->DateTimeZ(), EncodeDate(2000, 1, 1));
    // The "to" date defaults to the day after today, here 3 January.
    EXPECT_EQ(Frame->DtpToDate->DateTimeZ(), EncodeDate(2021, 1, 3));

    // Each current button sets only its own side.
    FixedToday = EncodeDate(2020, 8, 15);
    // The button asks for today at the click, so it sees the new day: August lies in quarter 3.
    // The "to" year stays at 2021, as set by Initialize.
    QTest::mouseClick(Frame->BtnThisQuarterFrom, Qt::LeftButton);
    EXPECT_EQ(Frame->EdtFromQuarter->AsInteger(), 3);
    EXPECT_EQ(Frame->EdtFromQuarterYear->AsInteger(), 2020);
    EXPECT_EQ(Frame->EdtToQuarterYear->AsInteger(), 2021);
    QTest::mouseClick(Frame->BtnThisDayFrom, Qt::LeftButton);
    EXPECT_EQ(Frame->DtpFromDate->DateTimeZ(), EncodeDate(2020, 8, 15));
}

// GetValues with SaveSettings writes sixteen fields; a new frame reads them back (the kind
// code without regard to case); a malformed value gives empty edits.
TEST_F(DateRange, RemembersTheChoice)
{
    Frame->Initialize(Store.get(), Entry);
    Frame->PgcDateRange->setCurrentIndex(TFraDateRange::pgQuarter);
    // All pages are filled, not just the active quarter page, because the stored text covers every
    // page.
    Set(Frame->EdtFromWeek, 5), Set(Frame->EdtFromWeekYear, 2018), Set(Frame->EdtToWeek, 7), Set(Frame->EdtToWeekYear, 2019);
    Set(Frame->EdtFromMonth, 3), Set(Frame->EdtFromMonthYear, 2017), Set(Frame->EdtToMonth, 4), Set(Frame->EdtToMonthYear, 2018);
    Set(Frame->EdtFromQuarter, 2), Set(Frame->EdtFromQuarterYear, 2016), Set(Frame->EdtToQuarter, 3), Set(Frame->EdtToQuarterYear, 2017);
    Set(Frame->EdtFromYear, 2011), Set(Frame->EdtToYear, 2012);
    Frame->DtpFromDate->SetDateTimeZ(EncodeDate(2019, 5, 6));
    Values(false);
    EXPECT_EQ(Store->RdString(Entry), "") << "nothing is written without SaveSettings";
    Values(true);
    // The order is the kind code, then week, month and quarter, each as from, from year, to, to
    // year, then the "from" date and the two years. The "to" date is not among them.
    const QString stored = QStringLiteral("QRT|5|2018|7|2019|3|2017|4|2018|2|2016|3|2017|2019-05-06|2011|2012");
    EXPECT_EQ(Store->RdString(Entry), stored);

    const auto reread = [&](const QString &text) {
        Store->WrString(Entry, text);
        // The earlier frame stays a child of Host until the host is destroyed; only the pointer
        // moves on.
        Frame = new TFraDateRange(Host.get());
        Frame->Initialize(Store.get(), Entry);
    };
    reread(stored);
    EXPECT_EQ(Frame->PgcDateRange->currentIndex(), TFraDateRange::pgQuarter);
    EXPECT_EQ(Frame->SettingsText(), stored);
    // The "to" date is not stored, so a new frame starts again with tomorrow.
    EXPECT_EQ(Frame->DtpToDate->DateTimeZ(), FixedToday + 1);

    // Spaces around the code are ignored, and a text that ends early is accepted: 1 and 2 go to
    // the "from" week and its year, and the "to" week stays empty.
    reread(QStringLiteral(" mon |1|2"));
    EXPECT_EQ(Frame->PgcDateRange->currentIndex(), TFraDateRange::pgMonth);
    EXPECT_EQ(Frame->EdtFromWeek->AsInteger(), 1);
    EXPECT_EQ(Frame->EdtToWeek->AsInteger(), 0);
    // AsInteger gives 0 for an empty edit, so the text is compared as well to tell it from a typed
    // 0.
    EXPECT_EQ(Frame->EdtToWeek->text(), "");

    // An unknown kind code falls back to the week page, and fields that are no number or date read
    // as 0.
    reread(QStringLiteral("XYZ|a|b|c|d|e|f|g|h|i|j|k|l|no date|x|y"));
    EXPECT_EQ(Frame->PgcDateRange->currentIndex(), TFraDateRange::pgWeek);
    EXPECT_EQ(Frame->EdtFromWeek->AsInteger(), 0);
    EXPECT_EQ(Frame->DtpFromDate->DateTimeZ(), 0.0);
}

// Without an entry each host window keeps its own choice under "Forms".
TEST_F(DateRange, DefaultEntryIsTheControlPath)
{
    Frame->Initialize(Store.get(), QString());
    EXPECT_EQ(Frame->Entry(), QStringLiteral("Forms\rFrmHost.FraDateRange"));
}

// OK checks the input and keeps the dialog open on a wrong one; a right one returns the
// values and remembers the choice. Cancel clears the dates.
TEST_F(DateRange, QueryDateRangeChecksOnOk)
{
    // Month 13 is loaded unchecked, so the dialog opens with a wrong input. The zero weeks do no
    // harm, because only the active page is checked.
    Store->WrString(Entry, QStringLiteral("MON|0|0|0|0|13|2019|2|2020"));
    TScriptedMsgBoxes boxes;
    // Stays at -1 if the callback never gets as far as the first OK.
    int openAfterWrongOk = -1;
    // Has to be set up before QueryDateRange, which does not return until the dialog is closed.
    AnswerModal([&](QWidget *modal) {
        ASSERT_TRUE(modal);
        auto *frame = modal->findChild<TFraDateRange *>();
        auto *ok = modal->findChild<QPushButton *>(QStringLiteral("BtnOK"));
        QTest::mouseClick(ok, Qt::LeftButton);
        openAfterWrongOk = modal->isVisible();
        frame->EdtFromMonth->SetAsInteger(12);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    TDateTime from = -1, to = -1;
    QString fromStr = QStringLiteral("old"), toStr = QStringLiteral("old");
    ASSERT_TRUE(TFrmQueryValue::QueryDateRange(QStringLiteral("Period"), from, to, fromStr, toStr, Store.get(), Entry));
    EXPECT_EQ(openAfterWrongOk, 1);
    // One box for two clicks on OK: the first was refused, the second accepted silently.
    ASSERT_EQ(boxes.Calls().size(), 1);
    EXPECT_EQ(boxes.Calls()[0].Text2, DmLangQvu()->LangDisp()->ActiveLanguage() == 1
                                          ? "Bitte geben Sie den Monat im Bereich 1 bis 12 ein."
                                          : "Please enter the month from the range 1 to 12.");
    EXPECT_EQ(from, EncodeDate(2019, 12, 1));
    EXPECT_EQ(to, EncodeDate(2020, 3, 1));
    EXPECT_EQ(fromStr, DefaultFormatSettings().LongMonthNames[11] + " 2019");
    // Shows that the corrected month 12 was saved, not the loaded 13. The fields after the months
    // are left out of the comparison.
    EXPECT_TRUE(Store->RdString(Entry).startsWith("MON|0|0|0|0|12|2019|2|2020|"));

    AnswerModal([](QWidget *modal) {
        ASSERT_TRUE(modal);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    // The variables still hold the results of the accepted call, so the empty values below show
    // that Cancel overwrites them.
    EXPECT_FALSE(TFrmQueryValue::QueryDateRange(QStringLiteral("Period"), from, to, fromStr, toStr, Store.get(), Entry));
    EXPECT_EQ(from, 0.0);
    EXPECT_EQ(to, 0.0);
    EXPECT_EQ(fromStr, "");
    EXPECT_EQ(toStr, "");
}

// Reading numbers that make no date is an error, not a wrong date.
TEST_F(DateRange, GetValuesRefusesImpossibleDates)
{
    Frame->Initialize(Store.get(), Entry);
    Frame->PgcDateRange->setCurrentIndex(TFraDateRange::pgMonth);
    Set(Frame->EdtFromMonth, 13);
    // Calls GetValues without CheckControls before it, and asks it to save. The store staying
    // empty shows that the error is raised before anything is written.
    EXPECT_THROW(Values(true), EDateRangeError);
    EXPECT_EQ(Store->RdString(Entry), "");
}
