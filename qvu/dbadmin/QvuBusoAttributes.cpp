/*
 * Builds the label and input widgets for a list of described attributes and moves values between
 * those widgets and their storage, which is either a QVariant or a business object. An attribute's
 * data type picks the widget in MakeControls, and later calls cast the widget back by that same
 * type, so the type must stay unchanged once the controls exist. The expected order is to add the
 * fields, call MakeControls, then SetValues; after editing come the checks for missing and
 * out-of-range input, then GetValues. User edits reach the owner through ControlChanged and the
 * stored callback. The list methods walk the controls in list order and leave the work for each
 * type to the control.
 */
#include "qvu/dbadmin/QvuBusoAttributes.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuMiscForms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cmath>

namespace {

// The eight hexadecimal digits that make a control's name unique.
QString UniqueSuffix()
{
    // The counter is shared by all controls and counts up before use, so the first suffix is
    // 00000001 and the 26th is 0000001A.
    static quint32 counter = 0;
    return QStringLiteral("%1").arg(++counter, 8, 16, QLatin1Char('0')).toUpper();
}

QString NumberText(double Value, int Decimals, bool Integer)
{
    // Limits are held as double even for integer fields; llround rounds halves away from zero, so
    // 2.5 gives 3. Integers are written without a thousand separator, decimals with the separators
    // of the format settings.
    if (Integer)
        return QString::number(qint64(std::llround(Value)));
    const TFormatSettings &fs = FormatSettings();
    return FloatToStrSep(Value, Decimals, fs.DecimalSeparator, fs.ThousandSeparator);
}

} // namespace

// Puts the description back to its defaults, so values from an earlier use do not linger. Four
// rows is the starting height of a memo; the other types do not read Rows.
void InitAttr(TAttr &Attr)
{
    Attr = TAttr();
    Attr.Rows = 4;
}

// Maps the editor's data type to the value type of the business object. Several widgets share one
// storage type: a selection and a combobox are both stored as strings. Headlines and adNone carry
// no value and end in avtNoData.
TAttrValType AttrValTypeOf(TAttrDataType Type)
{
    switch (Type) {
    case adString: case adSelection: case adCombobox: return avtString;
    case adMemo: case adBigMemo: return avtMemo;
    case adInteger: return avtInteger;
    case adDecimal: return avtFloat;
    case adDate: return avtDate;
    case adTime: return avtTime;
    case adDateTime: return avtDateTime;
    case adBoolean: return avtBoolean;
    default: return avtNoData;
    }
}

// ---- TAttrControl ------------------------------------------------------------------------------

int TAttrControl::LabelWidth(const QFontMetrics &Metrics) const
{
    // The text measured here must stay the same as the label text built in MakeControls, including
    // the star for required fields, or the label is cut off or the field column is misplaced.
    return Metrics.horizontalAdvance(FAttr.Name + (FAttr.IsRequired ? QStringLiteral(" *") : QString()));
}

// Creates the widgets at Y and moves Y on to the place for the next attribute, while Right grows
// to the rightmost field edge so far. The widgets are children of Parent, which deletes them with
// itself. Calling this twice would create a second set and lose the pointers to the first.
void TAttrControl::MakeControls(QWidget *Parent, const QFontMetrics &Metrics, const TAttrChangeEvent &OnChange,
                                TAttrLayout Layout, int XLabel, int XField, int &Y, int &Right)
{
    // Nothing is created for adNone and Y stays as it is, so such an entry takes no space and its
    // widget pointers are not set here.
    if (FAttr.DataType == adNone)
        return;
    FOnChange = OnChange;
    const int w = Metrics.horizontalAdvance(QLatin1Char('n'));
    const int h = Metrics.boundingRect(QStringLiteral("H\u00c4gy")).height();
    // Upper limit for the width of most fields, 70 times the width of an "n"; with an "n" of 7
    // pixels that is 490 pixels.
    const int W = 70 * w;

    FCtrlLabel = new QLabel(FAttr.Name + (FAttr.IsRequired ? QStringLiteral(" *") : QString()), Parent);
    FCtrlLabel->setObjectName(QStringLiteral("Lbl_") + UniqueSuffix());
    FCtrlLabel->setTextFormat(Qt::PlainText);
    FCtrlLabel->setToolTip(FAttr.Description + (FAttr.Identifier.isEmpty() ? QString() : QStringLiteral(" [") + FAttr.Identifier + QLatin1Char(']')));
    FCtrlLabel->setGeometry(XLabel, Y, LabelWidth(Metrics) + 4, h);
    FCtrlLabel->show();
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the first free
    // row, then a gap of 4. In the other layout Y stays, and the label and the field share a line.
    if (Layout == alyLabelOverField)
        Y = FCtrlLabel->geometry().bottom() + 1 + 4;
    // The tooltip falls back to the name when there is no description, and shows the identifier in
    // brackets when there is one.
    const QString hint = (FAttr.Description.isEmpty() ? FAttr.Name : FAttr.Description) +
                         (FAttr.Identifier.isEmpty() ? QString() : QStringLiteral(" [") + FAttr.Identifier + QLatin1Char(']'));
    // The connections below capture this object, so it has to stay alive as long as its widgets
    // can send signals.
    auto changed = [this](QObject *Sender) { ControlChanged(Sender); };
    // Names, positions and shows a field and widens Right. A Height of 0 means the widget's own
    // preferred height.
    auto place = [&](QWidget *Field, const char *Prefix, int Width, int Height, int X) {
        Field->setObjectName(QString::fromLatin1(Prefix) + UniqueSuffix());
        Field->setToolTip(hint);
        Field->setGeometry(X, Y, Width, Height > 0 ? Height : Field->sizeHint().height());
        Field->show();
        Right = qMax(Right, Field->geometry().right() + 1);
    };
    // Offset that brings the label text level with the text inside the field in the side-by-side
    // layout; the cases below change it where the field's text sits higher.
    int labelDown = 4;
    switch (FAttr.DataType) {
    case adString: {
        auto *e = new QLineEdit(Parent);
        if (FAttr.MaxLength > 0)
            e->setMaxLength(FAttr.MaxLength);
        // With an "n" of 7 pixels, a limit of 20 characters gives 20 * 7 + 8 = 148 pixels, a limit
        // of 100 is cut to 490, and no limit gives 350.
        place(e, "Edt_", FAttr.MaxLength < 1 ? 50 * w : qMin(w * FAttr.MaxLength + 8, W), 0, XField);
        // textChanged is also sent when the program sets a different text, so SetValue can trigger
        // the change callback and not just typing.
        QObject::connect(e, &QLineEdit::textChanged, [changed, e] { changed(e); });
        FCtrlField = e;
        break;
    }
    case adMemo:
    case adBigMemo: {
        auto *m = new QPlainTextEdit(Parent);
        const int lineHeight = Metrics.boundingRect(QStringLiteral("\u00c4gy")).height();
        // The height follows from the rows: with a line height of 15 and 4 rows it is 15 * 4 + 8 =
        // 68 pixels. A big memo is 100 characters wide and is not held to the usual width limit.
        place(m, "Mmo_", FAttr.DataType == adMemo ? W + 16 : 100 * w + 16, lineHeight * FAttr.Rows + 8, XField);
        QObject::connect(m, &QPlainTextEdit::textChanged, [changed, m] { changed(m); });
        FCtrlField = m;
        labelDown = 0;
        break;
    }
    case adInteger: {
        auto *e = new TQxcIntEdit(Parent);
        e->SetNegativeAllowed(true);
        e->SetEmptyOnZero(false);
        if (FAttr.MaxLength > 0)
            e->setMaxLength(FAttr.MaxLength);
        place(e, "Edt_", FAttr.MaxLength < 1 ? 10 * w : qMin(w * FAttr.MaxLength + 8, W), 0, XField);
        QObject::connect(e, &QLineEdit::textChanged, [changed, e] { changed(e); });
        FCtrlField = e;
        break;
    }
    case adDecimal: {
        auto *e = new TQxcDecimalEdit(Parent);
        e->SetNegativeAllowed(true);
        e->SetEmptyOnZero(false);
        e->SetDecimals(FAttr.Decimals);
        if (FAttr.MaxLength > 0)
            e->setMaxLength(FAttr.MaxLength);
        place(e, "Edt_", qMin(10 * w, W), 0, XField);
        QObject::connect(e, &QLineEdit::textChanged, [changed, e] { changed(e); });
        FCtrlField = e;
        break;
    }
    case adDate:
    case adDateTime: {
        auto *p = new TQxcDateTimePicker(Parent);
        // An optional date needs a way to say "no date", which is the checkbox; a required date
        // has none.
        p->SetShowCheckbox(!FAttr.IsRequired);
        // The sample text stands for the widest date plus room for the buttons, and is longer when
        // the checkbox is shown too.
        const int width = Metrics.horizontalAdvance(FAttr.IsRequired ? QStringLiteral("00/00/000000.00") : QStringLiteral("00.0000/00/000000.00"));
        place(p, "Dtp_", qMax(width, 105), 0, XField);
        QObject::connect(p->Editor(), &QDateTimeEdit::dateTimeChanged, [changed, p] { changed(p); });
        QObject::connect(p->CheckBox(), &QCheckBox::toggled, [changed, p] { changed(p); });
        FCtrlField = p;
        // The date and time of one value are edited in two widgets: the picker is FCtrlField, and
        // the time edit goes 8 pixels to its right as FCtrlField2.
        if (FAttr.DataType == adDateTime) {
            auto *t = new TQxcTimeEdit(Parent);
            t->SetZeroAsEmpty(!FAttr.IsRequired);
            place(t, "Edt_", 8 * w, 0, p->geometry().right() + 1 + 8);
            QObject::connect(t, &QLineEdit::textChanged, [changed, t] { changed(t); });
            FCtrlField2 = t;
        }
        break;
    }
    case adTime: {
        auto *t = new TQxcTimeEdit(Parent);
        t->SetZeroAsEmpty(!FAttr.IsRequired);
        place(t, "Edt_", 8 * w, 0, XField);
        QObject::connect(t, &QLineEdit::textChanged, [changed, t] { changed(t); });
        FCtrlField = t;
        break;
    }
    case adBoolean: {
        auto *c = new QCheckBox(FAttr.Name, Parent);
        c->setTristate(false);
        place(c, "Chk_", Metrics.horizontalAdvance(QStringLiteral("nnni") + FAttr.Name) + 24, 0, XField);
        // clicked comes from the user and not from setChecked, so loading a value does not report
        // a change here.
        QObject::connect(c, &QCheckBox::clicked, [changed, c] {
            c->setTristate(false); // a click leaves the grayed state
            changed(c);
        });
        FCtrlField = c;
        labelDown = 1;
        break;
    }
    case adSelection:
    case adCombobox: {
        auto *c = new QComboBox(Parent);
        c->setEditable(FAttr.DataType == adCombobox);
        c->setMaxVisibleItems(30);
        QStringList items = FAttr.SelectionValues.split(QStringLiteral("\r\n"));
        // Splitting an empty string gives one empty entry, not an empty list, so it is removed
        // here to leave a list without entries.
        if (FAttr.SelectionValues.isEmpty())
            items.clear();
        // An optional selection needs a blank entry so that the user can go back to no value: "A",
        // "B" becomes "", "A", "B". It is not added when the first entry is already blank. An
        // editable combobox does without it, since its text can be deleted.
        if (FAttr.DataType == adSelection && !FAttr.IsRequired && (items.isEmpty() || !items.first().isEmpty()))
            items.prepend(QString());
        c->addItems(items);
        int widest = 100;
        for (const QString &i : items)
            widest = qMax(widest, Metrics.horizontalAdvance(i));
        place(c, "Cmb_", qMin(widest + 26, W), 0, XField);
        // activated is sent when the user picks an entry, even the current one again, and not when
        // SetValue changes the index.
        QObject::connect(c, &QComboBox::activated, [changed, c] { changed(c); });
        FCtrlField = c;
        break;
    }
    // A headline consists of its label alone; FCtrlField is not set, which SetFocus and
    // ControlBottom allow for. The label moves down 8 pixels to stand apart from the group above.
    case adHeadline: {
        QFont bold = FCtrlLabel->font();
        bold.setBold(true);
        FCtrlLabel->setFont(bold);
        FCtrlLabel->move(FCtrlLabel->x(), FCtrlLabel->y() + 8);
        labelDown = 0;
        break;
    }
    default:
        break;
    }
    if (Layout == alyLabelLeftFieldRight && labelDown)
        FCtrlLabel->move(FCtrlLabel->x(), FCtrlLabel->y() + labelDown);
    // Shows the allowed range beside a number field; equal limits mean there is no range to show.
    // A maximum of 0 with a minimum other than 0 means no upper limit, as in MinMaxViolation: 5
    // and 0 give "Min. 5", while 1 and 10 give "1–10".
    if ((FAttr.DataType == adInteger || FAttr.DataType == adDecimal) && FAttr.MaxValue != FAttr.MinValue) {
        const bool integer = FAttr.DataType == adInteger;
        const QString text = FAttr.MinValue != 0 && FAttr.MaxValue == 0
                                 ? QStringLiteral("Min. ") + NumberText(FAttr.MinValue, FAttr.Decimals, integer)
                                 : NumberText(FAttr.MinValue, FAttr.Decimals, integer) + QStringLiteral("\u2013") +
                                       NumberText(FAttr.MaxValue, FAttr.Decimals, integer);
        FCtrlLabel2 = new QLabel(text, Parent);
        FCtrlLabel2->setObjectName(QStringLiteral("Lbl_") + UniqueSuffix());
        FCtrlLabel2->move(FCtrlField->geometry().right() + 1 + 8, Y + 4);
        FCtrlLabel2->adjustSize();
        FCtrlLabel2->show();
    }
    // The lowest edge of all widgets counts, so a memo taller than its label pushes the next
    // attribute down far enough.
    Y = ControlBottom() + 8;
}

// Gives the first free row below the widgets. Those that were not created are null and skipped;
// with none at all the result is 0.
int TAttrControl::ControlBottom() const
{
    int bottom = 0;
    for (QWidget *w : {static_cast<QWidget *>(FCtrlLabel), static_cast<QWidget *>(FCtrlLabel2), FCtrlField, FCtrlField2}) {
        if (w)
            bottom = qMax(bottom, w->geometry().bottom() + 1);
    }
    return bottom;
}

void TAttrControl::ControlChanged(QObject *Sender)
{
    // The picker stands as sender for both its editor and its checkbox, so ticking the date on or
    // off also switches the time edit. This happens before the owner's callback, which then sees
    // the widgets in their new state.
    if (FAttr.DataType == adDateTime && Sender == FCtrlField) {
        auto *p = static_cast<TQxcDateTimePicker *>(FCtrlField);
        if (p->ShowCheckbox() && FCtrlField2)
            FCtrlField2->setEnabled(p->Checked());
    }
    if (FOnChange)
        FOnChange(Sender);
}

// Needs the widgets from MakeControls. Text-like fields go through EditableWithColor and the
// pickers and lists through EnableWithColor; headlines have nothing to switch.
void TAttrControl::EnableControls(bool Enable)
{
    switch (FAttr.DataType) {
    case adString: case adInteger: case adDecimal: case adTime: case adMemo: case adBigMemo:
        EditableWithColor(FCtrlField, Enable);
        break;
    case adDate: case adSelection: case adCombobox:
        EnableWithColor(FCtrlField, Enable);
        break;
    case adBoolean:
        FCtrlField->setEnabled(Enable);
        break;
    case adDateTime: {
        auto *p = static_cast<TQxcDateTimePicker *>(FCtrlField);
        EnableWithColor(p, Enable);
        EditableWithColor(FCtrlField2, Enable);
        // Set last, so the checkbox has the final say: the time edit is enabled when the picker
        // has no checkbox or is ticked, whatever Enable is.
        FCtrlField2->setEnabled(!p->ShowCheckbox() || p->Checked());
        break;
    }
    default:
        break;
    }
}

// Judges what the widgets hold now, not the stored value, so it can be asked before GetValue.
bool TAttrControl::IsEmpty() const
{
    switch (FAttr.DataType) {
    case adString: case adInteger: case adDecimal:
        return static_cast<QLineEdit *>(FCtrlField)->text().isEmpty();
    case adCombobox:
        return static_cast<QComboBox *>(FCtrlField)->currentText().isEmpty();
    case adMemo: case adBigMemo:
        return static_cast<QPlainTextEdit *>(FCtrlField)->document()->isEmpty();
    case adDate:
        return DateOf(static_cast<TQxcDateTimePicker *>(FCtrlField)->DateTimeZ()) == 0;
    case adTime:
        return static_cast<TQxcTimeEdit *>(FCtrlField)->IsEmpty();
    // A date with time is empty when both parts are; a time alone already counts as input.
    case adDateTime:
        return DateOf(static_cast<TQxcDateTimePicker *>(FCtrlField)->DateTimeZ()) == 0 &&
               static_cast<TQxcTimeEdit *>(FCtrlField2)->IsEmpty();
    // The grayed state stands for "not answered yet". An unticked box is an answer, namely no.
    case adBoolean:
        return static_cast<QCheckBox *>(FCtrlField)->checkState() == Qt::PartiallyChecked;
    case adSelection:
        return static_cast<QComboBox *>(FCtrlField)->currentIndex() < 0;
    // There is nothing to fill in here, so these types must not be reported as empty.
    case adNone:
    case adHeadline:
        return false;
    }
    // Reached when a data type is added to the enumeration without a case here.
    throw EQvuError(QStringLiteral("TAttrControl.IsEmpty: Missing CASE branch"));
}

// A limit of 0 means no limit at that end. With 5 and 0 a value of 4 is a violation; with 5 and 10
// both 4 and 11 are; with 0 and 10 a value of 11 is. Where both limits are set but the maximum is
// not above the minimum, nothing is checked.
bool TAttrControl::MinMaxViolation() const
{
    double v = 0;
    if (FAttr.DataType == adInteger)
        v = double(static_cast<TQxcIntEdit *>(FCtrlField)->AsInt64());
    else if (FAttr.DataType == adDecimal)
        v = static_cast<TQxcDecimalEdit *>(FCtrlField)->AsFloat();
    const double min = FAttr.MinValue, max = FAttr.MaxValue;
    if (min != 0 && max == 0)
        return v < min;
    if (min != 0 && max > min)
        return v < min || v > max;
    if (min == 0 && max != 0)
        return v > max;
    return false;
}

void TAttrControl::SetFocus()
{
    if (FCtrlField)
        FCtrlField->setFocus();
}

// ---- Variant binding ---------------------------------------------------------------------------

void TVariantAttrControl::SetValue()
{
    // The pointer is read at each call, so the variant must still exist, and changes made to it
    // since the last call are picked up.
    const QVariant &v = *FValue;
    const bool null = FBValue::IsNull(v);
    switch (FAttr.DataType) {
    case adString: case adCombobox:
        // adString and adCombobox share this case but have different widgets; the cast gives null
        // for the line edit.
        if (auto *c = qobject_cast<QComboBox *>(FCtrlField))
            c->setCurrentText(VarAsString(v));
        else
            static_cast<QLineEdit *>(FCtrlField)->setText(VarAsString(v));
        break;
    case adMemo: case adBigMemo:
        static_cast<QPlainTextEdit *>(FCtrlField)->setPlainText(VarAsString(v));
        break;
    case adInteger:
        static_cast<TQxcIntEdit *>(FCtrlField)->SetAsInt64(VarAsInt64(v));
        break;
    case adDecimal:
        static_cast<TQxcDecimalEdit *>(FCtrlField)->SetAsFloat(VarAsFloat(v));
        break;
    case adDate: {
        auto *p = static_cast<TQxcDateTimePicker *>(FCtrlField);
        // An optional date may be shown as unset through the picker's checkbox. A required one has
        // no such state, so a null value is offered as today's date.
        if (!FAttr.IsRequired)
            SetPickerDate(p, DateOf(VarAsDateTime(v)));
        else
            p->SetDateTimeZ(null ? Today() : DateOf(VarAsDateTime(v)));
        break;
    }
    case adTime:
        static_cast<TQxcTimeEdit *>(FCtrlField)->SetTime(null ? 0 : TimeOf(VarAsDateTime(v)));
        break;
    case adDateTime: {
        auto *p = static_cast<TQxcDateTimePicker *>(FCtrlField);
        auto *t = static_cast<TQxcTimeEdit *>(FCtrlField2);
        const TDateTime value = VarAsDateTime(v);
        if (!FAttr.IsRequired) {
            SetPickerDate(p, value);
            t->SetTime(TimeOf(value));
        } else {
            p->SetDateTimeZ(null ? Today() : DateOf(value));
            t->SetTime(null ? 0 : TimeOf(value));
        }
        // Setting the values need not send a change signal, for instance when nothing differs, so
        // the time edit is matched to the checkbox here as well.
        t->setEnabled(!p->ShowCheckbox() || p->Checked());
        break;
    }
    case adBoolean: {
        auto *c = static_cast<QCheckBox *>(FCtrlField);
        // A required yes/no value that is still null is shown grayed, which IsEmpty recognises as
        // missing. An optional one is shown as plain ticked or unticked.
        if (FAttr.IsRequired && null) {
            c->setTristate(true);
            c->setCheckState(Qt::PartiallyChecked);
        } else {
            c->setTristate(false);
            c->setChecked(VarAsBoolean(v));
        }
        break;
    }
    case adSelection: {
        auto *c = static_cast<QComboBox *>(FCtrlField);
        // A text that is not in the list gives -1 from findText, so no entry is selected.
        c->setCurrentIndex(null ? -1 : c->findText(VarAsString(v)));
        break;
    }
    case adNone: case adHeadline:
        break;
    default:
        throw EQvuError(QStringLiteral("TVariantAttrControl.SetValue: Missing CASE branch"));
    }
}

void TVariantAttrControl::GetValue()
{
    // Cuts trailing white space, line breaks included, and keeps leading blanks: " ab \n" becomes
    // " ab".
    auto trimRight = [](QString s) {
        while (!s.isEmpty() && s.back().isSpace())
            s.chop(1);
        return s;
    };
    switch (FAttr.DataType) {
    case adString: case adCombobox:
        if (auto *c = qobject_cast<QComboBox *>(FCtrlField))
            *FValue = trimRight(c->currentText());
        else
            *FValue = trimRight(static_cast<QLineEdit *>(FCtrlField)->text());
        break;
    case adMemo: case adBigMemo:
        *FValue = trimRight(static_cast<QPlainTextEdit *>(FCtrlField)->toPlainText());
        break;
    case adInteger:
        *FValue = QVariant(qlonglong(static_cast<TQxcIntEdit *>(FCtrlField)->AsInt64()));
        break;
    case adDecimal:
        *FValue = static_cast<TQxcDecimalEdit *>(FCtrlField)->AsFloat();
        break;
    case adDate: {
        // A date of 0 means none and is stored as a null variant, not as a real day.
        const TDateTime d = DateOf(static_cast<TQxcDateTimePicker *>(FCtrlField)->DateTimeZ());
        *FValue = d == 0 ? QVariant() : QVariant(DateTimeToQDate(d));
        break;
    }
    case adTime: {
        // A time of 0 is stored as null too, so midnight and no time are the same here.
        const TDateTime t = static_cast<TQxcTimeEdit *>(FCtrlField)->Time();
        *FValue = t == 0 ? QVariant() : QVariant(DateTimeToQTime(t));
        break;
    }
    case adDateTime: {
        // Joins the two widgets into one number, whole days plus a fraction of a day: 45000 and
        // 0.5 give 45000.5, noon of that day. The result is marked as UTC, so no daylight saving
        // change can shift or invalidate the time.
        const TDateTime v = DateOf(static_cast<TQxcDateTimePicker *>(FCtrlField)->DateTimeZ()) +
                            TimeOf(static_cast<TQxcTimeEdit *>(FCtrlField2)->Time());
        *FValue = v == 0 ? QVariant() : QVariant(QDateTime(DateTimeToQDate(v), DateTimeToQTime(v), Qt::UTC));
        break;
    }
    case adBoolean:
        *FValue = static_cast<QCheckBox *>(FCtrlField)->isChecked();
        break;
    case adSelection: {
        auto *c = static_cast<QComboBox *>(FCtrlField);
        *FValue = c->currentIndex() < 0 ? QString() : c->currentText();
        break;
    }
    case adNone: case adHeadline:
        break;
    default:
        throw EQvuError(QStringLiteral("TVariantAttrControl.GetValue: Missing CASE branch"));
    }
}

// ---- Business-object binding ---------------------------------------------------------------------

TBusoAttrControl::~TBusoAttrControl()
{
    // The attribute definition belongs to this control; the value object does not and is left
    // alone.
    delete FAttrDef;
}

void TBusoAttrControl::SetValue()
{
    TBusoBaseObject *o = FValue;
    // The text is fetched for every type because an empty text is the sign for "no value" in the
    // cases below. A null value object is allowed and reads as empty.
    const QString text = TBusoBaseObject::AttrValGetString(o);
    switch (FAttr.DataType) {
    case adString: case adCombobox:
        if (auto *c = qobject_cast<QComboBox *>(FCtrlField))
            c->setCurrentText(text);
        else
            static_cast<QLineEdit *>(FCtrlField)->setText(text);
        break;
    case adMemo: case adBigMemo:
        static_cast<QPlainTextEdit *>(FCtrlField)->setPlainText(text);
        break;
    case adInteger:
        static_cast<TQxcIntEdit *>(FCtrlField)->SetAsInt64(TBusoBaseObject::AttrValGetInteger(o));
        break;
    case adDecimal:
        static_cast<TQxcDecimalEdit *>(FCtrlField)->SetAsFloat(TBusoBaseObject::AttrValGetFloat(o));
        break;
    case adDate: {
        auto *p = static_cast<TQxcDateTimePicker *>(FCtrlField);
        // Without a stored date, a required field starts at today.
        if (FAttr.IsRequired)
            p->SetDateTimeZ(text.isEmpty() ? Today() : TBusoBaseObject::AttrValGetDateTime(o));
        else
            SetPickerDate(p, TBusoBaseObject::AttrValGetDateTime(o));
        break;
    }
    case adTime:
        static_cast<TQxcTimeEdit *>(FCtrlField)->SetTime(text.isEmpty() ? 0 : TimeOf(TBusoBaseObject::AttrValGetDateTime(o)));
        break;
    case adDateTime: {
        auto *p = static_cast<TQxcDateTimePicker *>(FCtrlField);
        auto *t = static_cast<TQxcTimeEdit *>(FCtrlField2);
        const TDateTime v = TBusoBaseObject::AttrValGetDateTime(o);
        if (FAttr.IsRequired) {
            p->SetDateTimeZ(text.isEmpty() ? Today() : DateOf(v));
            if (text.isEmpty())
                p->SetChecked(false);
            t->SetTime(text.isEmpty() ? 0 : TimeOf(v));
        } else {
            SetPickerDate(p, v);
            t->SetTime(TimeOf(v));
        }
        break;
    }
    case adBoolean: {
        auto *c = static_cast<QCheckBox *>(FCtrlField);
        // The grayed state is kept for a required value that has not been stored yet; as soon as
        // there is a text, or the field is optional, the box is plain ticked or unticked.
        if (!FAttr.IsRequired || !text.isEmpty()) {
            c->setTristate(false);
            c->setChecked(TBusoBaseObject::AttrValGetBoolean(o));
        } else {
            c->setTristate(true);
            c->setCheckState(Qt::PartiallyChecked);
        }
        break;
    }
    case adSelection: {
        auto *c = static_cast<QComboBox *>(FCtrlField);
        int index = c->findText(text);
        // A stored text that the list no longer offers is appended and selected, so that saving
        // does not lose it: with "A", "B" and a stored "C", index 2 is added. The variant binding
        // selects nothing in this case.
        if (index < 0) {
            c->addItem(text);
            index = c->count() - 1;
        }
        c->setCurrentIndex(index);
        break;
    }
    case adNone: case adHeadline:
        break;
    default:
        throw EQvuError(QStringLiteral("TBusoAttrControl.SetValue: Missing CASE branch"));
    }
}

void TBusoAttrControl::GetValue()
{
    // With a null object the setters below store nothing, so the input is dropped without an
    // error.
    TBusoBaseObject *o = FValue;
    auto trimRight = [](QString s) {
        while (!s.isEmpty() && s.back().isSpace())
            s.chop(1);
        return s;
    };
    switch (FAttr.DataType) {
    case adString: case adCombobox: {
        const QString t = qobject_cast<QComboBox *>(FCtrlField) ? static_cast<QComboBox *>(FCtrlField)->currentText()
                                                                : static_cast<QLineEdit *>(FCtrlField)->text();
        TBusoBaseObject::AttrValSetString(o, trimRight(t), avtString);
        break;
    }
    case adMemo: case adBigMemo:
        // The avtMemo type has the object store the text as memo text, not as its plain string
        // value.
        TBusoBaseObject::AttrValSetString(o, trimRight(static_cast<QPlainTextEdit *>(FCtrlField)->toPlainText()), avtMemo);
        break;
    case adInteger:
        TBusoBaseObject::AttrValSetInteger(o, static_cast<TQxcIntEdit *>(FCtrlField)->AsInt64());
        break;
    case adDecimal:
        TBusoBaseObject::AttrValSetFloat(o, static_cast<TQxcDecimalEdit *>(FCtrlField)->AsFloat());
        break;
    case adDate:
        // Unlike in the variant binding, a date of 0 is not turned into null here but handed on to
        // the object as it is.
        TBusoBaseObject::AttrValSetDateTime(o, DateOf(static_cast<TQxcDateTimePicker *>(FCtrlField)->DateTimeZ()), avtDate);
        break;
    case adTime:
        TBusoBaseObject::AttrValSetDateTime(o, static_cast<TQxcTimeEdit *>(FCtrlField)->Time(), avtTime);
        break;
    case adDateTime:
        TBusoBaseObject::AttrValSetDateTime(o, DateOf(static_cast<TQxcDateTimePicker *>(FCtrlField)->DateTimeZ()) +
                                                   TimeOf(static_cast<TQxcTimeEdit *>(FCtrlField2)->Time()),
                                            avtDateTime);
        break;
    case adBoolean:
        TBusoBaseObject::AttrValSetBoolean(o, static_cast<QCheckBox *>(FCtrlField)->isChecked());
        break;
    case adSelection: {
        auto *c = static_cast<QComboBox *>(FCtrlField);
        // Having no selection is stored as an empty string.
        TBusoBaseObject::AttrValSetString(o, c->currentIndex() < 0 ? QString() : c->currentText(), avtString);
        break;
    }
    case adNone: case adHeadline:
        break;
    default:
        throw EQvuError(QStringLiteral("TBusoAttrControl.GetValue: Missing CASE branch"));
    }
}

// ---- TAttrList ---------------------------------------------------------------------------------

TAttrControl *TAttrList::AddVariantField(const TAttr &Attr, QVariant *Value)
{
    auto *c = new TVariantAttrControl(Attr, Value);
    Add(c);
    return c;
}

TAttrControl *TAttrList::AddBusoField(const TAttr &Attr, TBusoBaseObject *AttrDef, TBusoBaseObject *Value)
{
    Q_UNUSED(AttrDef);
    auto *c = new TBusoAttrControl(Attr, Value);
    Add(c);
    return c;
}

// Measures the descriptions and needs no widgets, so it can be called before MakeControls to
// choose an XField to the right of all labels. An empty list gives 0.
int TAttrList::MaxLabelWidth(const QFontMetrics &Metrics) const
{
    int width = 0;
    TAttrControl *c;
    StartScan(c);
    while (Scan(c))
        width = qMax(width, c->LabelWidth(Metrics));
    return width;
}

void TAttrList::MakeControls(QWidget *Parent, const QFontMetrics &Metrics, const TAttrChangeEvent &OnChange,
                             TAttrLayout Layout, int XLabel, int XField, int &Y, int &Right)
{
    // Right starts at the field column, so an empty list gives XField. Each control then takes Y
    // where the one before left it, which stacks them downwards.
    Right = XField;
    TAttrControl *c;
    StartScan(c);
    while (Scan(c))
        c->MakeControls(Parent, Metrics, OnChange, Layout, XLabel, XField, Y, Right);
}

// Needs the widgets from MakeControls. Change callbacks can fire during this call, since text
// fields report texts set by the program too.
void TAttrList::SetValues()
{
    TAttrControl *c;
    StartScan(c);
    while (Scan(c))
        c->SetValue();
}

// Writes every value without checking it; FirstRequiredMissing and FirstMinMaxViolation have to be
// asked beforehand if bad input must not be stored.
void TAttrList::GetValues()
{
    TAttrControl *c;
    StartScan(c);
    while (Scan(c))
        c->GetValue();
}

void TAttrList::EnableControls(bool Enable)
{
    TAttrControl *c;
    StartScan(c);
    while (Scan(c))
        c->EnableControls(Enable);
}

// Changes the descriptions, not existing widgets, so it belongs before MakeControls, which reads
// them for the star, the checkbox and the list entries.
void TAttrList::AllowEmptyFields()
{
    TAttrControl *c;
    StartScan(c);
    while (Scan(c)) {
        c->Attr().IsRequired = false;
        // Puts a blank entry first unless there is one already: "A\r\nB" becomes "\r\nA\r\nB". An
        // empty list splits into one blank entry and so stays unchanged; MakeControls adds the
        // blank then.
        if (c->Attr().DataType == adSelection && !c->Attr().SelectionValues.split(QStringLiteral("\r\n")).contains(QString()))
            c->Attr().SelectionValues.prepend(QStringLiteral("\r\n"));
    }
}

// Gives the first match in list order, so the caller can put the focus on it; null means that
// nothing is missing.
TAttrControl *TAttrList::FirstRequiredMissing() const
{
    TAttrControl *c;
    StartScan(c);
    while (Scan(c)) {
        if (c->RequiredMissing())
            return c;
    }
    return nullptr;
}

// Reads the numbers from the widgets, so it is meaningful after MakeControls and before GetValues.
// Null means that all values are in range.
TAttrControl *TAttrList::FirstMinMaxViolation() const
{
    TAttrControl *c;
    StartScan(c);
    while (Scan(c)) {
        if (c->MinMaxViolation())
            return c;
    }
    return nullptr;
}

TAttrControl *TAttrList::FindField(const QString &Identifier) const
{
    // Several fields may have no identifier, and an empty search text would match the first of
    // them.
    if (Identifier.isEmpty())
        return nullptr;
    TAttrControl *c;
    StartScan(c);
    while (Scan(c)) {
        // Upper and lower case do not matter, and with duplicate identifiers the one added to the
        // list first in scan order is found.
        if (c->Attr().Identifier.compare(Identifier, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}
