/*
 * Tests the controls by typing, clicking, dropping and painting on real widgets and comparing the
 * text, state or pixels that result. Most tests run a table of cases, with a new widget for each
 * row so that nothing carries over. Type and TypeInto turn a short key notation into key events.
 * Tests that depend on time or on number formats use DrivenClock, which feeds the controls from
 * FakeNow and puts the format settings back afterwards. The grid tests use SharedLanguage, because
 * the grid's texts follow the active language.
 */
#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuCmpDropFilePanel.h"
#include "qvu/ui/QvuCmpShell.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuGraphics.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "qvu/ui/QvuTickCount.h"

#include "UiTestHelpers.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>
#include <QUrl>

#include <functional>

namespace {

// Types Keys into an edit: "<Up>", "<S-Up>", "<C-Down>" (Shift, Ctrl), "<BS>", "<Home>", "<End>",
// "<Del>" stand for those keys, every other character is typed as it is.
void Type(QWidget *w, const QString &keys)
{
    // Names as they stand between the angle brackets, after any "S-" or "C-" has been cut off.
    static const QHash<QString, Qt::Key> named = {
        {"Up", Qt::Key_Up}, {"Down", Qt::Key_Down}, {"BS", Qt::Key_Backspace},
        {"Home", Qt::Key_Home}, {"End", Qt::Key_End}, {"Del", Qt::Key_Delete},
    };
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys[i] == '<') {
            // A "<" starts a key name in every case, so it needs its ">" and can't itself be typed
            // as a character.
            const qsizetype close = keys.indexOf('>', i);
            QString name = keys.mid(i + 1, close - i - 1);
            Qt::KeyboardModifiers mods;
            // One prefix is taken off: "S-Up" becomes Shift with the name "Up". Shift and Ctrl
            // together can't be written.
            if (name.startsWith("S-"))
                mods = Qt::ShiftModifier, name = name.mid(2);
            else if (name.startsWith("C-"))
                mods = Qt::ControlModifier, name = name.mid(2);
            QTest::keyClick(w, named.value(name), mods);
            // Leaves i on the ">"; the loop's own increment then steps past it.
            i = close;
        } else {
            QTest::keyClicks(w, QString(keys[i]));
        }
    }
}

// The edit with Text and the caret at Caret (-1: at the end), then Keys typed.
QString TypeInto(QLineEdit &edit, const QString &text, int caret, const QString &keys)
{
    edit.setText(text);
    // The caret is placed after the text, since setText moves it to the end. Any caret below 0
    // stands for the end.
    edit.setCursorPosition(caret < 0 ? int(edit.text().size()) : caret);
    Type(&edit, keys);
    return edit.text();
}

// The time the controls see while DrivenClock is active. It moves only when a test changes it, so
// intervals can be hit exactly, without waiting.
quint64 FakeNow = 1000;

// Drives the tick clock of the controls; restores the program's format settings.
class DrivenClock : public ::testing::Test
{
protected:
    // Both the default and the current format settings are saved, because a test may change them
    // through ApplyFormatLanguage.
    void SetUp() override
    {
        FakeNow = 1000;
        SetTickSource([] { return FakeNow; });
        FSavedDefault = DefaultFormatSettings();
        FSavedCurrent = FormatSettings();
    }
    void TearDown() override
    {
        SetTickSource(nullptr);
        // The saved default has to become current before SaveDefaultFormatSettings can store it.
        // The current settings therefore come back last; the other way round, the default would
        // stay in use.
        SetFormatSettings(FSavedDefault);
        SaveDefaultFormatSettings();
        SetFormatSettings(FSavedCurrent);
    }

private:
    TFormatSettings FSavedDefault;
    TFormatSettings FSavedCurrent;
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int Count = 0;

protected:
    // Returning false passes each event on, so the widget still paints while it is being counted.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

} // namespace

// ---- Integer edit -------------------------------------------------------------------------

TEST(IntEdit, Typing)
{
    // Each row types its keys into a new edit. A refused character is dropped and typing goes on:
    // "12a-3." ends as "123".
    const struct {
        bool negative;
        bool hex;
        const char *text;
        int caret;
        const char *keys;
        const char *result;
    } cases[] = {
        {false, false, "", 0, "12a-3.", "123"},
        {false, false, "5", 0, "-", "5"},          // no negatives
        {true, false, "", 0, "-5", "-5"},
        {true, false, "-5", 0, "-", "-5"},         // a second "-" is refused
        {true, false, "5", 1, "-", "5"},           // only at the start
        {true, false, "5", 0, "-", "-5"},
        {false, false, "12", -1, "<BS>4", "14"},   // control keys pass
        {false, true, "", 0, "gf1a", "F1"},        // hex: g refused, f -> F; at most 2 digits
        {false, true, "", 0, "-", ""},
    };
    for (const auto &c : cases) {
        TQxcIntEdit edit;
        // The options are set before the text, because changing them can rewrite what the edit
        // already shows.
        edit.SetNegativeAllowed(c.negative);
        edit.SetHexadecimal(c.hex);
        EXPECT_EQ(TypeInto(edit, c.text, c.caret, c.keys), c.result) << c.text << " + " << c.keys;
    }
}

TEST(IntEdit, Values)
{
    TQxcIntEdit edit;
    edit.SetAsInteger(0);
    EXPECT_EQ(edit.text(), "");
    // Switching the option rewrites the text at once: the empty edit turns into "0" without a new
    // value being set.
    edit.SetEmptyOnZero(false);
    EXPECT_EQ(edit.text(), "0");
    // A refused negative leaves the edit empty, not "0", even though EmptyOnZero is off at this
    // point.
    edit.SetAsInteger(-5);
    EXPECT_EQ(edit.text(), ""); // negatives are not allowed
    edit.SetNegativeAllowed(true);
    edit.SetAsInteger(-5);
    EXPECT_EQ(edit.text(), "-5");
    // Disallowing negatives drops the sign of the value shown, so "-5" becomes "5". The decimal
    // edit empties itself in the same situation.
    edit.SetNegativeAllowed(false);
    EXPECT_EQ(edit.text(), "5");
    edit.setText(" 42 ");
    EXPECT_EQ(edit.AsInteger(), 42);
    // The text is a number as a whole or not at all: "4x" gives 0, not 4.
    edit.setText("4x");
    EXPECT_EQ(edit.AsInteger(), 0);
    // The value below has 11 digits, so the length is raised first to leave room for it.
    edit.setMaxLength(16);
    edit.SetAsInt64(12345678901LL);
    EXPECT_EQ(edit.AsInt64(), 12345678901LL);

    edit.SetAsInteger(255);
    edit.SetHexDigits(4);
    // The switch converts the text and keeps the value: 255 is FF, padded to the four digits set
    // above. It also sets the length limit to that digit count.
    edit.SetHexadecimal(true);
    EXPECT_EQ(edit.text(), "00FF");
    EXPECT_EQ(edit.maxLength(), 4);
    EXPECT_EQ(edit.AsInteger(), 255);
    edit.SetHexDigits(6);
    // While hexadecimal is on, a new digit count pads the text again at once.
    EXPECT_EQ(edit.text(), "0000FF");
    edit.SetHexDigits(17); // refused
    EXPECT_EQ(edit.HexDigits(), 6);
    edit.SetHexadecimal(false);
    EXPECT_EQ(edit.text(), "255");
    // The length stays at the six hexadecimal digits; the 16 set earlier is gone.
    EXPECT_EQ(edit.maxLength(), 6); // not restored
}

// ---- Decimal edit -------------------------------------------------------------------------

TEST_F(DrivenClock, DecimalEditTyping)
{
    // The last row deletes "7" and "5" from "3,75". The dot typed then would be a second
    // separator, so it is refused and "3," remains.
    const struct {
        TDecimalSeparator sep;
        bool negative;
        const char *text;
        int caret;
        const char *keys;
        const char *result;
    } cases[] = {
        {dsDot, false, "", 0, "1,5", "1.5"},          // "," becomes the separator in use
        {dsDot, false, "1.23", -1, "4", "1.23"},      // a third decimal is refused
        {dsDot, false, "1.23", 1, "4", "14.23"},      // but not before the separator
        {dsDot, false, "1.2", -1, ".", "1.2"},        // a second separator is refused
        {dsDot, false, "", 0, "-1a", "1"},
        {dsDot, true, "", 0, "-1", "-1"},
        {dsDot, true, "5", -1, "-", "5"},             // "-" only as the first character
        {dsDot, true, "12", 0, "-", "-12"},
        {dsFromLocale, false, "", 0, "1.5", "1,5"},   // German program: "," in use
        {dsFromLocale, false, "3,75", -1, "<BS><BS>.", "3,"},
    };
    // Makes the comma the separator for the dsFromLocale rows; the dsDot rows show that an edit
    // with its own separator ignores it.
    ApplyFormatLanguage("de-DE");
    for (const auto &c : cases) {
        TQxcDecimalEdit edit;
        edit.SetDecimalSeparator(c.sep);
        edit.SetNegativeAllowed(c.negative);
        EXPECT_EQ(TypeInto(edit, c.text, c.caret, c.keys), c.result) << c.text << " + " << c.keys;
    }
}

TEST_F(DrivenClock, DecimalEditValues)
{
    ApplyFormatLanguage("de-DE");
    TQxcDecimalEdit edit;
    EXPECT_EQ(edit.DecSep(), ',');
    // Two decimals are the setting at the start, so 2.5 is filled up to "2,50".
    edit.SetAsFloat(2.5);
    EXPECT_EQ(edit.text(), "2,50");
    edit.SetTrailingZeros(false);
    EXPECT_EQ(edit.text(), "2,5");
    edit.SetTrailingZeros(true);
    edit.SetDecimals(3);
    EXPECT_EQ(edit.text(), "2,500");
    // The text is rewritten with the new separator and the value stays 2.5.
    edit.SetDecimalSeparator(dsDot);
    EXPECT_EQ(edit.text(), "2.500");
    EXPECT_DOUBLE_EQ(edit.AsFloat(), 2.5);

    edit.SetAsFloat(0);
    EXPECT_EQ(edit.text(), "");
    edit.SetAsFloat(-1.25);
    EXPECT_EQ(edit.text(), ""); // negatives not allowed
    edit.SetNegativeAllowed(true);
    edit.SetAsFloat(-1.25);
    EXPECT_EQ(edit.text(), "-1.250");
    // Here the negative value is cleared, not turned positive as in the integer edit.
    edit.SetNegativeAllowed(false);
    EXPECT_EQ(edit.text(), "");

    // With EmptyOnZero off, "0.0" can stand in the edit. Switching it on looks at the number and
    // not at the characters, so the text goes away.
    edit.SetEmptyOnZero(false);
    edit.setText("0.0");
    edit.SetEmptyOnZero(true);
    EXPECT_EQ(edit.text(), "");

    edit.SetDecimals(2);
    edit.SetAsCurrency(-3.1);
    EXPECT_EQ(edit.text(), "-3.10"); // currency values are written also when negative
    // setText bypasses the limit on decimals that applies to typing. All four decimals come back,
    // although the edit is set to two.
    edit.setText("12.3456");
    EXPECT_DOUBLE_EQ(edit.AsCurrency(), 12.3456);
    edit.setText("x");
    EXPECT_EQ(edit.AsCurrency(), 0);
    EXPECT_EQ(edit.AsFloat(), 0);
}

// ---- Time edit ----------------------------------------------------------------------------

TEST(TimeEdit, CrackTimeStr)
{
    // The underscores are the blanks of the input mask, so "7_:5_" reads as 7:05. An empty text
    // counts as correct with time 0, while "12" is wrong because the minutes are missing.
    const struct {
        const char *text;
        bool empty;
        bool correct;
        int h, n, s, ms;
    } cases[] = {
        {"07:05", false, true, 7, 5, 0, 0},
        {"7:5", false, true, 7, 5, 0, 0},
        {"7_:5_", false, true, 7, 5, 0, 0},
        {" 12 . 30 ", false, true, 12, 30, 0, 0},
        {"12:30:15:500", false, true, 12, 30, 15, 500},
        {"12:30:15:x", false, true, 12, 30, 15, 0},
        {":30", false, true, 0, 30, 0, 0},
        {"", true, true, 0, 0, 0, 0},
        {"__:__", true, true, 0, 0, 0, 0},
        {"25:00", false, false, 0, 0, 0, 0},
        {"12:60", false, false, 0, 0, 0, 0},
        {"12:00:00:1000", false, false, 0, 0, 0, 0},
        {"12", false, false, 0, 0, 0, 0},
        {"1:2:3:4:5", false, false, 0, 0, 0, 0},
        {"ab:00", false, false, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        bool empty = false, correct = false;
        // Starts at -1, so the check below fails if the function leaves t alone; a wrong text must
        // set it to 0.
        TDateTime t = -1;
        TQxcTimeEdit::CrackTimeStr(c.text, empty, correct, t);
        EXPECT_EQ(empty, c.empty) << c.text;
        EXPECT_EQ(correct, c.correct) << c.text;
        EXPECT_DOUBLE_EQ(t, c.correct ? EncodeTime(c.h, c.n, c.s, c.ms) : 0) << c.text;
    }
}

TEST(TimeEdit, StepsTheFieldUnderTheCaret)
{
    // Fields start at 0, 3 and 6. A field wraps without carrying: 10:20:59 goes up to 10:20:00,
    // and 10:00 goes down to 10:59. With Shift the minutes move to a multiple of five, so 07 goes
    // down to 05 or up to 10.
    const struct {
        TTimeFormat format;
        const char *text;
        int selStart;
        int selLength;
        const char *keys;
        const char *result;
        int fieldStart; // the field selected afterwards
    } cases[] = {
        {tfHHNNSS, "10:20:59", 6, 0, "<Up>", "10:20:00", 6},
        {tfHHNN, "10:00", 3, 0, "<Down>", "10:59", 3},
        {tfHHNN, "05:00", 0, 0, "<C-Up>", "12:00", 0},
        {tfHHNN, "10:07", 4, 0, "<S-Down>", "10:05", 3},
        {tfHHNN, "10:07", 5, 0, "<S-Up>", "10:10", 3},
        {tfHHNN, "22:00", 1, 0, "<S-Up>", "00:00", 0},
        {tfHHNN, "10:50", 3, 0, "<C-Up>", "10:00", 3},
        {tfHHNN, "30:00", 0, 0, "<Up>", "00:00", 0},  // limited to 23 first
        {tfHHNN, "__:30", 0, 0, "<Up>", "01:30", 0},  // an empty field counts 0
        {tfHHNN, "00:00", 0, 0, "<Down><Down>", "22:00", 0},
        {tfHHNN, "10:20", 3, 2, "<Up>", "10:21", 3},
        {tfHHNNSS, "10:20:30", 3, 5, "<Up>", "11:20:30", 0}, // a selection past the minutes: hours
    };
    for (const auto &c : cases) {
        TQxcTimeEdit edit;
        edit.SetTimeFormat(c.format);
        edit.setText(c.text);
        if (c.selLength)
            edit.setSelection(c.selStart, c.selLength);
        else
            edit.setCursorPosition(c.selStart);
        Type(&edit, c.keys);
        // displayText includes the blanks of the mask, which text() leaves out.
        EXPECT_EQ(edit.displayText(), c.result) << c.text << " " << c.keys;
        EXPECT_EQ(edit.selectionStart(), c.fieldStart) << c.text << " " << c.keys;
        // The stepped field ends up selected as two characters, so the next arrow key steps the
        // same field: two presses of Down take hour 00 to 23 and then to 22.
        EXPECT_EQ(edit.selectedText().size(), 2);
    }
}

TEST(TimeEdit, ValidatesAndNormalises)
{
    QWidget form;
    auto *edit = new TQxcTimeEdit(&form);
    auto *other = new QLineEdit(&form);
    form.show();
    // The edit normalises on losing focus, and focus only moves between the fields of an active
    // window.
    QApplication::setActiveWindow(&form);
    edit->setFocus();

    // The colon typed after the 7 jumps to the minutes, which leaves a blank behind each digit.
    Type(edit, "7:5");
    EXPECT_EQ(edit->displayText(), "7_:5_");
    EXPECT_TRUE(edit->IsCorrect());
    other->setFocus(); // leaving normalises
    EXPECT_EQ(edit->displayText(), "07:05");
    EXPECT_DOUBLE_EQ(edit->Time(), EncodeTime(7, 5, 0));

    edit->setFocus();
    edit->selectAll();
    // The four digits replace the selection and fill both fields as 25:00. The hour is beyond 23,
    // so the text is wrong although the mask accepts it.
    Type(edit, "2500");
    EXPECT_FALSE(edit->IsCorrect());
    EXPECT_EQ(edit->palette().color(QPalette::Base), edit->WrongBgndColor());
    EXPECT_EQ(edit->palette().color(QPalette::Text), edit->WrongTextColor());
    other->setFocus(); // a wrong text stays as it is
    EXPECT_EQ(edit->displayText(), "25:00");
    // Setting a valid time also takes the warning colours away, without any typing.
    edit->SetTime(EncodeTime(23, 59, 0));
    EXPECT_TRUE(edit->IsCorrect());
    EXPECT_NE(edit->palette().color(QPalette::Base), edit->WrongBgndColor());

    // The new format keeps the time and adds the seconds as 00.
    edit->SetTimeFormat(tfHHNNSS);
    EXPECT_EQ(edit->displayText(), "23:59:00");
    edit->SetTime(EncodeTime(8, 1, 2) + 40000); // the date part is ignored
    EXPECT_EQ(edit->displayText(), "08:01:02");

    // A time of 0 is shown as an empty edit at first, so midnight can't be told from no time until
    // SetZeroAsEmpty(false) below.
    edit->SetTime(0);
    EXPECT_TRUE(edit->IsEmpty());
    EXPECT_EQ(edit->displayText(), "__:__:__");
    edit->SetZeroAsEmpty(false);
    edit->SetTime(0);
    EXPECT_EQ(edit->displayText(), "00:00:00");
    EXPECT_FALSE(edit->IsEmpty());
}

TEST(DateTimePicker, NullableValue)
{
    TQxcDateTimePicker time;
    time.SetKind(dtkTime);
    time.SetShowCheckbox(true);
    // A TDateTime counts days, with the time as the fraction, so 0.5 is noon.
    time.SetDateTimeZ(0.5);
    EXPECT_TRUE(time.Checked());
    EXPECT_EQ(time.Editor()->time(), QTime(12, 0));
    EXPECT_DOUBLE_EQ(time.DateTimeZ(), 0.5);

    // 0 stands for no value: the check goes off and the picker returns 0, whatever time its editor
    // shows.
    time.SetDateTimeZ(0);
    EXPECT_FALSE(time.Checked());
    EXPECT_LE(qAbs(time.Editor()->time().secsTo(QTime::currentTime())), 60); // shows the current time
    EXPECT_EQ(time.DateTimeZ(), 0);

    const TDateTime day = EncodeDate(2024, 2, 29);
    TQxcDateTimePicker date;
    date.SetShowCheckbox(true);
    date.SetDateTimeZ(day + 0.25);
    EXPECT_TRUE(date.Checked());
    // A picker for dates drops the time of day: the 0.25 set above, 06:00, does not come back.
    EXPECT_DOUBLE_EQ(date.DateTimeZ(), day);
    date.SetDateTimeZ(0.25); // no date part
    EXPECT_FALSE(date.Checked());

    // The time edit adds its time to the picker's date; an unchecked picker gives 0.
    TQxcTimeEdit edit;
    edit.setText("06:00");
    // The picker was left unchecked by the step before, so the result is 0 and not the 0.25 of the
    // time alone.
    EXPECT_EQ(edit.DateAndTime(&date), 0);
    date.SetDateTimeZ(day);
    EXPECT_DOUBLE_EQ(edit.DateAndTime(&date), day + 0.25);

    TQxcDateTimePicker plain; // without a check box the value is shown unchanged
    plain.SetDateTimeZ(0);
    EXPECT_TRUE(plain.Checked());
    // Day 0 of TDateTime is 30 December 1899; without a check box, 0 is an ordinary value.
    EXPECT_EQ(plain.Editor()->date(), QDate(1899, 12, 30));
}

// One click into a part of a date or time field, then digits: they fill that part, whatever
// the date format puts where.
TEST(DateTimePicker, DigitsTypedAfterOneClickFillThePart)
{
    // Each row starts from 17 December 2026, 14:30, and changes one part, so digits that land in
    // the wrong part show up in the result.
    const struct {
        TDateTimeKind kind;
        QDateTimeEdit::Section part;
        const char *digits;
        QDateTime result;
    } cases[] = {
        {dtkDate, QDateTimeEdit::DaySection, "05", {{2026, 12, 5}, {14, 30}}},
        {dtkDate, QDateTimeEdit::MonthSection, "03", {{2026, 3, 17}, {14, 30}}},
        {dtkDate, QDateTimeEdit::YearSection, "2025", {{2025, 12, 17}, {14, 30}}},
        {dtkTime, QDateTimeEdit::HourSection, "08", {{2026, 12, 17}, {8, 30}}},
        {dtkTime, QDateTimeEdit::MinuteSection, "45", {{2026, 12, 17}, {14, 45}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.digits);
        QWidget form;
        auto *picker = new TQxcDateTimePicker(&form);
        picker->SetKind(c.kind);
        if (c.kind == dtkTime)
            picker->Editor()->setDisplayFormat("HH:mm"); // as the readings dialogs show times
        picker->resize(200, 25);
        form.show();
        QApplication::setActiveWindow(&form);
        QDateTimeEdit *edit = picker->Editor();
        // The clicks and keys go to the line edit inside the date editor, as they would from a
        // user.
        auto *line = edit->findChild<QLineEdit *>();
        ASSERT_TRUE(line);
        // A click in the middle of each character until one lands in the part.
        bool found = false;
        for (int pos = 0; pos < line->text().size() && !found; ++pos) {
            // Set again before each click, so each attempt meets the same text and the same
            // starting value.
            edit->setDateTime({{2026, 12, 17}, {14, 30}});
            int x = 0;
            while (x < line->width() && line->cursorPositionAt({x, line->height() / 2}) <= pos)
                ++x;
            // The loop above stops at the first x where the caret would fall behind character pos,
            // which is just past its middle. Two pixels back is still inside the left half of that
            // character.
            QTest::mouseClick(line, Qt::LeftButton, {}, {x - 2, line->height() / 2});
            found = edit->currentSection() == c.part;
        }
        // Without a hit the digits would go into some other part and the comparison below would
        // mislead.
        ASSERT_TRUE(found);
        QTest::keyClicks(line, c.digits);
        EXPECT_EQ(edit->dateTime().toString(Qt::ISODate), c.result.toString(Qt::ISODate));
    }

    // The masked time edit: a click right of an empty field starts at its first blank; a
    // click into a filled field selects the part under it.
    QWidget form;
    auto *time = new TQxcTimeEdit(&form);
    time->resize(120, 25);
    form.show();
    QApplication::setActiveWindow(&form);
    QTest::mouseClick(time, Qt::LeftButton, {}, {110, 12});
    QTest::keyClicks(time, "0730");
    EXPECT_EQ(time->displayText(), "07:30");
    int x = 0;
    // Caret position 4 lies between the two minute digits, so the click falls inside the filled
    // minutes field and "45" replaces "30" as a whole.
    while (time->cursorPositionAt({x, 12}) < 4)
        ++x;
    QTest::mouseClick(time, Qt::LeftButton, {}, {x, 12});
    QTest::keyClicks(time, "45");
    EXPECT_EQ(time->displayText(), "07:45");
}

// A label is enabled exactly when the field it names is, directly or through its parent.
TEST(Labels, FollowTheirBuddies)
{
    QWidget form;
    auto *page = new QWidget(&form);
    auto *field = new QLineEdit(page);
    auto *label = new QLabel("Port", page);
    auto *alone = new QLabel("Note", page);
    label->setBuddy(field);
    // Disabled before the label is connected, so the call must take over the present state and not
    // just later changes.
    field->setEnabled(false);
    LabelsFollowBuddies(&form);
    LabelsFollowBuddies(&form); // once per label
    EXPECT_FALSE(label->isEnabled());
    field->setEnabled(true);
    EXPECT_TRUE(label->isEnabled());
    field->setEnabled(false);
    EXPECT_FALSE(label->isEnabled());
    field->setEnabled(true);
    page->setEnabled(false);
    EXPECT_FALSE(label->isEnabled());
    page->setEnabled(true);
    EXPECT_TRUE(label->isEnabled());
    EXPECT_TRUE(alone->isEnabled());
    // After two calls the label still has a single child object, so the second call added nothing.
    EXPECT_EQ(label->findChildren<QObject *>().size(), 1);
}

// ---- Progress and activity bars -----------------------------------------------------------

TEST(ProgressBar, PercentText)
{
    // The percentage is cut, not rounded: 99.99 still shows "99 %", so "100 %" appears only when
    // the end is reached. Values outside the range are stored limited, 150 as 100 and -5 as 0.
    const struct { double min, max, progress; TTextAlign align; const char *text; double stored; } cases[] = {
        {0, 100, 99.6, abRight, "99 %", 99.6},
        {0, 100, 99.99, abLeft, "99 %", 99.99},
        {0, 100, 100, abRight, "100 %", 100},
        {0, 100, 150, abRight, "100 %", 100},
        {0, 100, -5, abRight, "0 %", 0},
        {10, 20, 15, abRight, "50 %", 15},
        {0, 100, 50, abNone, "", 50},
    };
    for (const auto &c : cases) {
        TQxcProgress bar;
        bar.SetMin(c.min);
        bar.SetMax(c.max);
        // Min is set on both sides of Max because a Min that isn't below the present Max is
        // ignored. For a range of 200 to 300 the first call would be refused and the second
        // accepted.
        bar.SetMin(c.min);
        bar.SetTextAlign(c.align);
        bar.SetProgress(c.progress);
        EXPECT_EQ(bar.PercentText(), c.text) << c.progress;
        EXPECT_DOUBLE_EQ(bar.Progress(), c.stored);
    }
    TQxcProgress bar;
    bar.SetMax(-1); // below Min: ignored
    EXPECT_EQ(bar.Max(), 100);
    bar.SetMin(100); // not below Max: ignored
    EXPECT_EQ(bar.Min(), 0);
}

TEST_F(DrivenClock, ProgressBarRepaintLimit)
{
    TQxcProgress bar;
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // Paints that belong to showing the window must be finished before the counter is attached, or
    // they would be counted too.
    QCoreApplication::processEvents();
    PaintCounter paints(&bar);
    // Far past any earlier paint, so the first change in the loop is due for an immediate repaint.
    FakeNow = 5000;

    // Fifty changes within the interval: one repaint at once, one more later.
    for (int i = 1; i <= 50; ++i)
        bar.SetProgress(i);
    // Only the first change painted directly; the other 49 left one pending update, which arrives
    // when the events are processed.
    EXPECT_EQ(paints.Count, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.Count, 2);

    FakeNow += 99; // still inside the interval of the last paint
    bar.SetProgress(60);
    EXPECT_EQ(paints.Count, 2);
    QCoreApplication::processEvents();
    FakeNow += 100;
    bar.SetProgress(70);
    // Two paints since the count of 2: the one held back at 99 ticks came with processEvents, and
    // the change 100 ticks later painted at once.
    EXPECT_EQ(paints.Count, 4);
    bar.SetProgress(70); // unchanged: nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.Count, 4);
}

TEST_F(DrivenClock, ActivityBarRunsToAndFro)
{
    TQxcActivityBar bar;
    bar.resize(101, 21);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // -1 means idle: no block has been placed yet.
    EXPECT_EQ(bar.X(), -1);
    FakeNow += 50; // the first paint set the next update time
    bar.Trigger();
    // The step is added to the idle position: -1 + 6 = 5, and the next due step gives 11.
    EXPECT_EQ(bar.X(), 5); // Speed 6 from idle
    bar.Trigger();         // not yet due
    EXPECT_EQ(bar.X(), 5);
    FakeNow += 50;
    bar.Trigger();
    EXPECT_EQ(bar.X(), 11);

    // One pixel a step: the block turns at the right end (past 101 - 12 - 4) and at the left.
    bar.SetSpeed(1);
    QList<int> xs;
    for (int i = 0; i < 200; ++i) {
        // Each pass moves the clock to the next due time, so each Trigger is one step. From 11 it
        // takes 74 steps to reach 85 and 85 more back to 0, so 200 passes cover both turns.
        FakeNow += 50;
        bar.Trigger();
        xs << bar.X();
    }
    const qsizetype right = xs.indexOf(85);
    ASSERT_GE(right, 0);
    EXPECT_EQ(xs[right + 1], 84);
    EXPECT_EQ(*std::max_element(xs.begin(), xs.end()), 85);
    const qsizetype left = xs.indexOf(0);
    // 0 must come after the right turn, which shows that the block ran the whole way back.
    ASSERT_GT(left, right);
    EXPECT_EQ(xs[left + 1], 1);
    EXPECT_EQ(xs[left + 2], 2);
    bar.Reset();
    EXPECT_EQ(bar.X(), -1);
    EXPECT_EQ(bar.Direction(), 1);
}

TEST(Graphics, DrawPercentBar)
{
    // The frame takes one pixel on each side, which leaves 100 columns inside, one for each
    // percent.
    QImage image(102, 12, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&image);
        DrawPercentBar(p, image.rect(), Qt::gray, "50 %", Qt::black, Qt::red, Qt::blue, 50);
    }
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));  // frame
    EXPECT_EQ(image.pixelColor(2, 1), QColor(Qt::blue)); // bar: left half of the inside
    EXPECT_EQ(image.pixelColor(99, 1), QColor(Qt::gray));
    // Cleared so that the red frame of the first drawing can't show through in the second.
    image.fill(Qt::white);
    {
        QPainter p(&image);
        DrawPercentBar(p, image.rect(), Qt::gray, "", clNone, clNone, Qt::blue, 150);
    }
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::blue)); // no frame, limited to 100 %
    EXPECT_EQ(image.pixelColor(101, 11), QColor(Qt::blue));
    // The bytes run blue, green, red: 99, 64 and 0B are 153, 100 and 11, and come out as red 11,
    // green 100, blue 153.
    EXPECT_EQ(ColorFromBGR(0x0099640B), QColor(11, 100, 153));
}

// ---- Label, drop panel, grid --------------------------------------------------------------

TEST(HyperlinkLabel, UrlBecomesTheHint)
{
    TQxcHyperlinkLabel label;
    label.SetURL("https://a.example");
    EXPECT_EQ(label.toolTip(), "https://a.example");
    label.SetURL("https://b.example");
    EXPECT_EQ(label.toolTip(), "https://b.example");
    // A hint set by hand differs from the address, and from then on SetURL leaves it alone.
    label.setToolTip("Support page");
    label.SetURL("https://c.example");
    EXPECT_EQ(label.toolTip(), "Support page");
    EXPECT_TRUE(label.font().underline());
}

TEST(DropFilePanel, DeliversOneListPerDrop)
{
    TQxcDropFilePanel panel;
    QList<QStringList> drops;
    panel.SetOnFilesDropped([&](const QStringList &files) { drops << files; });
    auto drop = [&] {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile("/tmp/a.xml"), QUrl::fromLocalFile("/tmp/b.gdt"),
                      QUrl::fromLocalFile("/tmp/c d.csv")});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&panel, &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&panel, &event);
    };
    drop();
    // Three files in one drop make one call with three names, not three calls.
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0], QStringList({"/tmp/a.xml", "/tmp/b.gdt", "/tmp/c d.csv"}));
    panel.SetEnableDrop(false);
    EXPECT_FALSE(panel.acceptDrops());
    drop();
    EXPECT_EQ(drops.size(), 1);

    int after = 0;
    bool skip = true;
    // The handler reports through its reference argument: true means that the painting is done,
    // and then the handler for after the painting isn't called either.
    panel.SetOnBeforePaint([&](TQxcDropFilePanel *, bool &done) { done = skip; });
    panel.SetOnAfterPaint([&](TQxcDropFilePanel *) { ++after; });
    // grab paints the panel before it returns, so the counter can be checked straight away.
    panel.grab();
    EXPECT_EQ(after, 0);
    skip = false;
    panel.grab();
    EXPECT_EQ(after, 1);
}

TEST_F(SharedLanguage, GridTableView)
{
    QStandardItemModel model(0, 2);
    TQxcGridTableView grid;
    grid.setModel(&model);
    EXPECT_EQ(grid.RecordCount(), 0);
    EXPECT_EQ(TQxcGridTableView::NoDataText(), "< Keine Daten vorhanden >");
    EXPECT_EQ(grid.EmptyText(), "< Keine Daten vorhanden >");
    // Rows that could not be read are not "no data".
    grid.SetReadFailed(true);
    EXPECT_EQ(grid.EmptyText(), "< Nicht gelesen – keine Verbindung zur Datenbank >");
    // The empty text is looked up when asked for, so the same grid changes language without being
    // set up again, and it still reports the failed read.
    DmLangQvu()->LangDisp()->SetActiveLanguage(2);
    EXPECT_EQ(grid.EmptyText(), "< Not read – no connection to the database >");
    grid.SetReadFailed(false);
    EXPECT_EQ(TQxcGridTableView::NoDataText(), "< No data available >");
    EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectRows);

    model.setRowCount(3);
    grid.SetCell(1, 1, "x");
    EXPECT_EQ(grid.GetCell(1, 1).toString(), "x");
    EXPECT_EQ(grid.RecordCount(), 3);
    // Filling cells focuses no record; -1 stands for none.
    EXPECT_EQ(grid.FocusedRecordIndex(), -1);
    grid.SetFocusedRecordIndex(2);
    EXPECT_EQ(grid.FocusedRecordIndex(), 2);
    grid.BestFit();
}

// Without a model of the caller's the view holds its own records: the record count is set,
// then the cells are filled (the unbound use of the grid).
TEST_F(SharedLanguage, GridTableViewHoldsItsOwnRecords)
{
    TQxcGridTableView grid;
    grid.DataController()->setHorizontalHeaderLabels({"User", "Name"});
    grid.SetRecordCount(3);
    grid.SetCell(0, 0, "SYSDBA");
    grid.SetCell(2, 1, "Anna Berg");
    // The labels declare two columns, so column 2 makes the grid one column wider; the headers
    // already set stay, as the check of "Name" shows.
    grid.SetCell(1, 2, 7); // a column beyond the declared ones is added
    EXPECT_EQ(grid.RecordCount(), 3);
    EXPECT_EQ(grid.GetCell(0, 0).toString(), "SYSDBA");
    EXPECT_EQ(grid.GetCell(2, 1).toString(), "Anna Berg");
    EXPECT_EQ(grid.GetCell(1, 2).toInt(), 7);
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), "Name");
    grid.SetFocusedRecordIndex(2);
    EXPECT_EQ(grid.FocusedRecordIndex(), 2);

    grid.SetRecordCount(1); // fewer records: the others are gone
    EXPECT_EQ(grid.RecordCount(), 1);
    EXPECT_EQ(grid.GetCell(0, 0).toString(), "SYSDBA");
    // Row 2 no longer exists, and reading it gives an invalid value instead of the old name.
    EXPECT_FALSE(grid.GetCell(2, 1).isValid());
    grid.SetRecordCount(0);
    EXPECT_EQ(grid.RecordCount(), 0);
    // Fitting the columns has to work without any rows as well.
    grid.BestFit();
}
