/*
 * Drives the modal dialogs of TFrmQueryValue as a user would and checks what comes back. A query
 * blocks until its dialog closes, so RunCases first hands the answer to AnswerModal and then calls
 * the query; the answer notes what the dialog shows and ends it by OK, Esc or a double click.
 * Result, final value and notes are then compared with the table row. Queries that have nothing to
 * offer must return without a dialog, which WithoutDialog watches with a timer.
 */
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuFrmQueryValue.h"

#include "UiTestHelpers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs a query whose dialog must not show: a dialog that shows anyway is closed and counts.
bool WithoutDialog(const std::function<bool()> &Query, bool &Shown)
{
    // The timer can fire only while an event loop runs, so it has to be started before Query,
    // whose modal loop would then deliver it. A query that returns at once destroys the timer
    // unfired and Shown stays false. Rejecting a dialog that did appear ends its loop, so the test
    // fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    Shown = false;
    QObject::connect(&guard, &QTimer::timeout, [&Shown] {
        if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            Shown = true;
            modal->reject();
        }
    });
    guard.start(100);
    return Query();
}

void Ok(TFrmQueryValue &d)
{
    QTest::mouseClick(d.BtnOK, Qt::LeftButton);
}

// Esc goes to whatever control has the focus.
void Esc(TFrmQueryValue &d)
{
    QTest::keyClick(d.focusWidget() ? d.focusWidget() : static_cast<QWidget *>(&d), Qt::Key_Escape);
}

// The decimal separator the decimal edit shows.
QString DecSepText()
{
    // Asks a temporary edit for its separator, so that expected texts such as 1.500 match the
    // control whatever separator it uses.
    return QString(TQxcDecimalEdit().DecSep());
}

QString DateTimeText(TDateTime v)
{
    // 0 is the empty value of the date queries. It gets a text of its own, as formatting it would
    // give an ordinary date that hides the difference.
    return v == 0 ? QStringLiteral("0") : DateTimeToQDateTime(v).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// One query: Run calls it and returns its result with the value as text; Answer acts in the
// dialog (noting what it saw) and closes it.
struct TQueryCase
{
    const char *name;
    // Value is filled after a cancelled query too, so a case can prove that Esc left the caller's
    // variable alone.
    std::function<bool(QString &Value)> Run;
    std::function<void(TFrmQueryValue &d, QStringList &Seen)> Answer;
    bool result;
    QString value;
    // Must match the notes of Answer in number and order; an empty list means that Answer noted
    // nothing.
    QStringList seen;
};

void RunCases(const QList<TQueryCase> &Cases)
{
    for (const TQueryCase &c : Cases) {
        SCOPED_TRACE(c.name);
        QStringList seen;
        bool answered = false;
        // Has to come before c.Run, which does not return until the dialog is closed. The lambda
        // refers to seen and answered, which therefore must live until Run is done.
        AnswerModal([&](QWidget *modal) {
            auto *d = qobject_cast<TFrmQueryValue *>(modal);
            // ASSERT_TRUE returns from this lambda only, not from RunCases. answered then stays
            // false, and the check after the query reports the case as well.
            ASSERT_TRUE(d);
            answered = true;
            c.Answer(*d, seen);
        });
        QString value;
        const bool result = c.Run(value);
        EXPECT_TRUE(answered);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(seen, c.seen);
    }
}

} // namespace

// Every Run seeds a variable of the query's own type, calls the query and turns the variable into
// text, so that one table can hold all types. The Esc rows edit the control first: 5 with a 9
// typed must still come back as 5.
TEST(QueryValue, TextAndNumbers)
{
    // Some rows rest on how a value is shown. Integer 0 opens as an empty field, so typing -7
    // gives -7. The float 1.5 with three decimals shows as 1.500 and returns 1.5, while the
    // currency 2.34567 with two decimals shows 2.35 and returns that rounded amount, not the one
    // passed in.
    RunCases({
        {"text OK keeps the value", [](QString &v) { v = "abc"; return TFrmQueryValue::QueryText("Name", 0, v); },
         [](TFrmQueryValue &d, QStringList &s) { s << d.LblCaption->text() << d.EdtText->text(); Ok(d); }, true, "abc",
         {"Name", "abc"}},
        {"text typed, limited to MaxLength",
         [](QString &v) { v = ""; return TFrmQueryValue::QueryText("Name", 3, v); },
         [](TFrmQueryValue &d, QStringList &) { QTest::keyClicks(d.EdtText, "abcdef"); Ok(d); }, true, "abc", {}},
        {"text Esc leaves the value", [](QString &v) { v = "abc"; return TFrmQueryValue::QueryText("Name", 0, v); },
         [](TFrmQueryValue &d, QStringList &) { QTest::keyClicks(d.EdtText, "x"); Esc(d); }, false, "abc", {}},
        {"password hidden",
         [](QString &v) { v = "pw"; return TFrmQueryValue::QueryPassword("Password", 0, v); },
         [](TFrmQueryValue &d, QStringList &s) {
             s << QString::number(d.EdtText->echoMode() == QLineEdit::Password);
             Ok(d);
         },
         true, "pw", {"1"}},
        {"multi-line text, caret at the end, Enter is a line break",
         [](QString &v) { v = "one\ntwo"; return TFrmQueryValue::QueryMultilineText("Text", v, nullptr); },
         [](TFrmQueryValue &d, QStringList &) {
             // Return must reach the memo as a line break and not press OK. The expected text also
             // proves the caret position: with the caret at the start, the new line would come
             // before "one".
             QTest::keyClick(d.MmoText, Qt::Key_Return);
             QTest::keyClicks(d.MmoText, "three");
             Ok(d);
         },
         true, "one\ntwo\nthree", {}},
        {"integer, minus refused when positive only",
         [](QString &v) { int i = 12; const bool r = TFrmQueryValue::QueryInteger("Count", i, true); v = QString::number(i); return r; },
         [](TFrmQueryValue &d, QStringList &s) {
             s << d.EdtInteger->text();
             // Moving the caret to the front also drops a selection, so the typed keys are added
             // to 12 and do not replace it. The minus is refused and the 3 goes in before 12,
             // giving 312.
             d.EdtInteger->setCursorPosition(0);
             QTest::keyClicks(d.EdtInteger, "-3");
             Ok(d);
         },
         true, "312", {"12"}},
        {"integer, negative allowed",
         [](QString &v) { int i = 0; const bool r = TFrmQueryValue::QueryInteger("Count", i, false); v = QString::number(i); return r; },
         [](TFrmQueryValue &d, QStringList &s) { s << d.EdtInteger->text(); QTest::keyClicks(d.EdtInteger, "-7"); Ok(d); },
         true, "-7", {""}},
        {"integer Esc",
         [](QString &v) { int i = 5; const bool r = TFrmQueryValue::QueryInteger("Count", i, false); v = QString::number(i); return r; },
         [](TFrmQueryValue &d, QStringList &) { QTest::keyClicks(d.EdtInteger, "9"); Esc(d); }, false, "5", {}},
        {"float with its decimals",
         [](QString &v) { double f = 1.5; const bool r = TFrmQueryValue::QueryFloat("Factor", f, 3, true); v = QString::number(f); return r; },
         [](TFrmQueryValue &d, QStringList &s) { s << d.EdtDecimal->text(); Ok(d); }, true, "1.5",
         {QStringLiteral("1") + DecSepText() + QStringLiteral("500")}},
        {"currency to four decimals",
         [](QString &v) { double c = 2.34567; const bool r = TFrmQueryValue::QueryCurrency("Amount", c, 2, false); v = QString::number(c); return r; },
         [](TFrmQueryValue &d, QStringList &s) { s << d.EdtDecimal->text(); Ok(d); }, true, "2.35",
         {QStringLiteral("2") + DecSepText() + QStringLiteral("35")}},
        {"boolean: the question is the box's caption",
         [](QString &v) { bool b = false; const bool r = TFrmQueryValue::QueryBoolean("Really?", b); v = QString::number(b); return r; },
         [](TFrmQueryValue &d, QStringList &s) {
             // Noted before the click. The question stands beside the box, so the caption label
             // must be empty.
             s << d.ChkBoolean->text() << d.LblCaption->text();
             d.ChkBoolean->click();
             Ok(d);
         },
         true, "1", {"Really?", ""}},
        {"boolean Esc",
         [](QString &v) { bool b = true; const bool r = TFrmQueryValue::QueryBoolean("Really?", b); v = QString::number(b); return r; },
         [](TFrmQueryValue &d, QStringList &) { d.ChkBoolean->click(); Esc(d); }, false, "1", {}},
    });
}

TEST(QueryValue, Lists)
{
    QStringList fifty;
    for (int i = 0; i < 50; ++i)
        fifty << QStringLiteral("Option %1").arg(i);
    // Builds the Run function for a start index. The returned lambda outlives this call, so it
    // holds copies of the list and of start; index is a fresh variable on each run.
    const auto listQuery = [fifty](int start) {
        return [fifty, start](QString &v) {
            int index = start;
            const bool r = TFrmQueryValue::QueryList("Pick", fifty, index);
            v = QString::number(index);
            return r;
        };
    };
    // The options are one string with a line for each option. value starts outside the range in
    // some rows, to show what MustSelect changes.
    const auto optionQuery = [](const QString &options, bool mustSelect, int start) {
        return [=](QString &v) {
            int value = start;
            const bool r = TFrmQueryValue::QueryOption("Mode", options, mustSelect, value);
            v = QString::number(value);
            return r;
        };
    };
    // With three options, 7 is out of range: MustSelect turns it into 0, otherwise nothing is
    // selected and OK returns -1. The list has rows 0 to 49, so -1 and 50 both open on row 0. That
    // selection reaches the caller only through OK; after Esc the variable still holds 50.
    RunCases({
        {"option out of range with MustSelect selects the first", optionQuery("a\nb\nc", true, 7),
         [](TFrmQueryValue &d, QStringList &s) { s << QString::number(d.CmbOption->currentIndex()); Ok(d); }, true, "0", {"0"}},
        {"option out of range without MustSelect selects none", optionQuery("a\nb\nc", false, 7),
         [](TFrmQueryValue &d, QStringList &s) { s << QString::number(d.CmbOption->currentIndex()); Ok(d); }, true, "-1", {"-1"}},
        {"option preselected and changed", optionQuery("a\nb\nc", false, 1),
         [](TFrmQueryValue &d, QStringList &s) {
             s << QString::number(d.CmbOption->currentIndex()) << QString::number(d.focusWidget() == d.CmbOption);
             d.CmbOption->setCurrentIndex(2);
             Ok(d);
         },
         true, "2", {"1", "1"}},
        {"option Esc", optionQuery("a\nb", false, 1),
         [](TFrmQueryValue &d, QStringList &) { d.CmbOption->setCurrentIndex(0); Esc(d); }, false, "1", {}},
        {"list of 50 shows 30 lines; index -1 selects the first", listQuery(-1),
         [](TFrmQueryValue &d, QStringList &s) {
             // Visible rows are the height without the frame at top and bottom, divided by the
             // height of one row. The 50 options must not stretch the list beyond 30.
             const int rows = (d.LstOption->height() - 2 * d.LstOption->frameWidth()) / d.LstOption->sizeHintForRow(0);
             s << QString::number(d.LstOption->currentRow()) << QString::number(rows);
             Ok(d);
         },
         true, "0", {"0", "30"}},
        {"list index 50 selects the first", listQuery(50),
         [](TFrmQueryValue &d, QStringList &s) { s << QString::number(d.LstOption->currentRow()); Esc(d); }, false, "50", {"0"}},
        {"list double click confirms", listQuery(3),
         [](TFrmQueryValue &d, QStringList &s) {
             s << QString::number(d.LstOption->currentRow());
             // Item rectangles are in viewport coordinates, so the mouse events go to the
             // viewport. The double click itself has to close the dialog with row 5 selected; this
             // answer never presses OK, and the query must still return true.
             const QRect r = d.LstOption->visualItemRect(d.LstOption->item(5));
             QTest::mouseClick(d.LstOption->viewport(), Qt::LeftButton, {}, r.center());
             QTest::mouseDClick(d.LstOption->viewport(), Qt::LeftButton, {}, r.center());
         },
         true, "5", {"3"}},
        {"list from lines of text",
         [](QString &v) { int i = 1; const bool r = TFrmQueryValue::QueryList("Pick", QStringLiteral("x\ny\nz"), i); v = QString::number(i); return r; },
         [](TFrmQueryValue &d, QStringList &s) { s << d.LstOption->currentItem()->text(); Ok(d); }, true, "1", {"y"}},
    });

    // No options: False at once.
    bool shown = false;
    // Shared by both queries below, so the last check shows that neither of them touched it.
    // MustSelect is true in the first and still cannot force a choice from an empty list.
    int value = 4;
    EXPECT_FALSE(WithoutDialog([&] { return TFrmQueryValue::QueryOption("Mode", QString(), true, value); }, shown));
    EXPECT_FALSE(shown);
    EXPECT_FALSE(WithoutDialog([&] { return TFrmQueryValue::QueryList("Pick", QStringList(), value); }, shown));
    EXPECT_FALSE(shown);
    EXPECT_EQ(value, 4);
}

TEST(QueryValue, CheckboxAndExplainedLists)
{
    // The checkbox cases share these entries and build on each other, so their order matters. The
    // states run from 110 to 111 by the double click, to 010 by unselecting all, and stay 010
    // after Esc.
    TCheckboxlistEntries entries(3);
    entries[0].Init("a", true);
    entries[1].Init("hidden", true);
    entries[1].IsVisible = false;
    entries[2].Init("c", false);
    // One digit for each entry, hidden ones included; the middle digit shows whether the invisible
    // entry was left alone.
    const auto state = [&entries] {
        QString s;
        for (const TCheckboxlistEntry &e : entries)
            s += e.IsChecked ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    };
    const auto checkQuery = [&](QString &v) {
        const bool r = TFrmQueryValue::QueryCheckboxList("Which", entries);
        v = state();
        return r;
    };
    // Reads the dialog's own rows, where hidden entries have no place: at the start this gives "a+
    // c-".
    const auto lines = [](TFrmQueryValue &d) {
        QStringList l;
        for (int i = 0; i < d.LstCheckbox->count(); ++i)
            l << d.LstCheckbox->item(i)->text() + (d.LstCheckbox->item(i)->checkState() == Qt::Checked ? "+" : "-");
        return l.join(' ');
    };

    const QStringList options{"one", "two", "three"};
    // Value is matched against these objects and not against row numbers: 3 opens on "three",
    // which is row 2, and 9 matches none, so the first row is taken. The three lists belong
    // together by index.
    const QList<QVariant> objects{1, 2, 3};
    const QStringList details{"first", "", "the third option, explained at length so that it wraps onto several lines"};
    const auto explained = [&](int start) {
        // start is copied because it is a parameter that is gone when the returned lambda runs.
        // The lists are taken by reference, as they last for the whole test.
        return [&, start](QString &v) {
            QVariant value = start;
            const bool r = TFrmQueryValue::QueryExplainedList("Choose", options, objects, details, value);
            v = value.toString();
            return r;
        };
    };

    RunCases({
        {"visible entries only; double click toggles", checkQuery,
         [&](TFrmQueryValue &d, QStringList &s) {
             s << lines(d);
             // Row 1 of the dialog is entry 2, "c", because the hidden entry takes no row. The
             // plain click must not toggle it: c has to end up checked for 111, and an even number
             // of toggles would leave 110.
             const QRect r = d.LstCheckbox->visualItemRect(d.LstCheckbox->item(1));
             QTest::mouseClick(d.LstCheckbox->viewport(), Qt::LeftButton, {}, r.center() + QPoint(20, 0));
             QTest::mouseDClick(d.LstCheckbox->viewport(), Qt::LeftButton, {}, r.center() + QPoint(20, 0));
             Ok(d);
         },
         true, "111", {"a+ c-"}},
        {"none selected by the menu; hidden entries keep their state", checkQuery,
         [&](TFrmQueryValue &d, QStringList &) { d.MnuCheckListUnselectAll->trigger(); Ok(d); }, true, "010", {}},
        {"Esc changes nothing", checkQuery,
         [&](TFrmQueryValue &d, QStringList &) { d.MnuCheckListSelectAll->trigger(); Esc(d); }, false, "010", {}},
        {"explained: the line of Value and its explanation", explained(3),
         [&](TFrmQueryValue &d, QStringList &s) {
             s << d.LstOption->currentItem()->text() << d.LblDetails->text();
             // The long explanation must wrap and the label grow with it, here to more than two
             // text lines.
             s << QString::number(d.LblDetails->height() > d.LblDetails->fontMetrics().height() * 2);
             // Moving to another row must replace the explanation at once, here by the empty one
             // of "two". OK then returns that row's object, 2.
             d.LstOption->setCurrentRow(1);
             s << d.LblDetails->text();
             Ok(d);
         },
         true, "2", {"three", details[2], "1", ""}},
        {"explained: unknown Value selects the first", explained(9),
         [&](TFrmQueryValue &d, QStringList &s) { s << d.LblDetails->text(); Esc(d); }, false, "9", {"first"}},
    });

    // With every entry hidden there is nothing to tick, so the query must fail without a dialog.
    // The hidden entry keeps its tick, and CheckedCount counts it although it is invisible.
    for (TCheckboxlistEntry &e : entries)
        e.IsVisible = false;
    bool shown = false;
    EXPECT_FALSE(WithoutDialog([&] { return TFrmQueryValue::QueryCheckboxList("Which", entries); }, shown));
    EXPECT_FALSE(shown);
    EXPECT_EQ(state(), "010");
    EXPECT_EQ(CheckedCount(entries), 1);
}

TEST(QueryValue, DatesAndTimes)
{
    // Has a time with seconds on purpose, so that the cases show what each query cuts off. OK in
    // the date query returns midnight, while Esc leaves 12:34:56 in place.
    const TDateTime value = EncodeDateTime(2020, 3, 4, 12, 34, 56);
    const auto dateQuery = [](TDateTime start, bool mayEmpty) {
        return [=](QString &v) {
            TDateTime t = start;
            const bool r = TFrmQueryValue::QueryDate("Date", t, mayEmpty);
            v = DateTimeText(t);
            return r;
        };
    };
    // Without seconds, 12:34:56 comes back as 12:34:00: the seconds are dropped, as rounding would
    // give 12:35.
    const auto dateTimeQuery = [](TDateTime start, bool mayEmpty, bool seconds) {
        return [=](QString &v) {
            TDateTime t = start;
            const bool r = TFrmQueryValue::QueryDateTime("When", t, mayEmpty, seconds);
            v = DateTimeText(t);
            return r;
        };
    };
    const QString today = DateTimeText(Today());
    RunCases({
        {"date without time", dateQuery(value, false),
         [](TFrmQueryValue &d, QStringList &s) { s << QString::number(d.DtpDate->ShowCheckbox()); Ok(d); }, true,
         "2020-03-04 00:00:00", {"0"}},
        {"empty date opens on today unchecked; OK keeps it empty", dateQuery(0, true),
         [](TFrmQueryValue &d, QStringList &s) {
             // The editor is read although the box is unchecked: it already holds today, which is
             // what ticking the box returns in the next case. DateOf removes the time of day
             // before the comparison.
             s << QString::number(d.DtpDate->Checked()) << DateTimeText(DateOf(QDateTimeToDateTime(d.DtpDate->Editor()->dateTime())));
             Ok(d);
         },
         true, "0", {"0", today}},
        {"empty date checked gives today", dateQuery(0, true),
         [](TFrmQueryValue &d, QStringList &) { d.DtpDate->SetChecked(true); Ok(d); }, true, today, {}},
        {"date Esc", dateQuery(value, false),
         [](TFrmQueryValue &d, QStringList &) { d.DtpDate->SetDateTimeZ(EncodeDate(2001, 1, 1)); Esc(d); }, false,
         DateTimeText(value), {}},
        {"date-time without seconds drops them", dateTimeQuery(value, false, false),
         [](TFrmQueryValue &d, QStringList &s) { s << d.EdtTime->text() << QString::number(d.ChkDateTime->isVisible()); Ok(d); },
         true, "2020-03-04 12:34:00", {"12:34", "0"}},
        {"date-time with seconds", dateTimeQuery(value, false, true),
         [](TFrmQueryValue &d, QStringList &s) { s << d.EdtTime->text(); Ok(d); }, true, "2020-03-04 12:34:56", {"12:34:56"}},
        {"empty date-time: box unchecked, controls off; OK gives 0", dateTimeQuery(0, true, false),
         [](TFrmQueryValue &d, QStringList &s) {
             // With an empty start value the box alone can be used, and the date and time controls
             // wait for it. OK must then return 0 and not the date held by the disabled controls.
             s << QString::number(d.ChkDateTime->isChecked()) << QString::number(d.DtpDate->isEnabled())
               << QString::number(d.EdtTime->isEnabled());
             Ok(d);
         },
         true, "0", {"0", "0", "0"}},
        {"date-time box checked enables both", dateTimeQuery(value, true, false),
         [](TFrmQueryValue &d, QStringList &s) {
             // A check box sends no toggled signal when set to the state it already has. Switching
             // it off first makes the second call a real change that has to enable both controls.
             d.ChkDateTime->setChecked(false);
             d.ChkDateTime->setChecked(true);
             s << QString::number(d.DtpDate->isEnabled() && d.EdtTime->isEnabled());
             // Replaces the time only; the result must still carry the date of the start value, 4
             // March 2020.
             d.EdtTime->SetTime(EncodeTime(8, 15, 0));
             Ok(d);
         },
         true, "2020-03-04 08:15:00", {"1"}},
    });
}
