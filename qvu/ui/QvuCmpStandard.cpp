/*
 * Paints the progress and activity bars and implements the number, time and date-time entry fields
 * together with their label helpers. The bars draw themselves completely in paintEvent, which also
 * records the earliest time of the next immediate update. The entry fields keep no separate value:
 * the getters parse the text each time and the setters format it, so changing an option means
 * reading the value, switching the option and writing the value back. Typed characters are checked
 * before QLineEdit sees them, except in the time edit, which relies on an input mask and on
 * colouring texts that do not parse.
 */
#include "qvu/ui/QvuCmpStandard.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuGraphics.h"
#include "qvu/ui/QvuTickCount.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

QColor ButtonFace(const QWidget *w) { return w->palette().color(QPalette::Button); }
QColor ButtonShadow(const QWidget *w) { return w->palette().color(QPalette::Dark); }
QColor Highlight(const QWidget *w) { return w->palette().color(QPalette::Light); }

// A sunken one-pixel frame: shadow along the left and top edges, highlight along the bottom
// and right edges.
void DrawSunkenFrame(QPainter &p, const QWidget *w)
{
    // The order settles the corners: the highlight is drawn last and so owns the top right and
    // bottom left pixels.
    const int width = w->width(), height = w->height();
    p.fillRect(0, 0, width, 1, ButtonShadow(w));
    p.fillRect(0, 0, 1, height, ButtonShadow(w));
    p.fillRect(0, height - 1, width, 1, Highlight(w));
    p.fillRect(width - 1, 0, 1, height, Highlight(w));
}

// The key's character when it is one printable character, else a null character.
QChar TypedChar(const QKeyEvent *event)
{
    // Backspace, Enter and the Ctrl combinations give no text or a code below 32, so the callers
    // receive a null character and hand the key to QLineEdit unfiltered.
    const QString t = event->text();
    return t.size() == 1 && t[0].unicode() >= 32 ? t[0] : QChar();
}

// Passes a key on with another character.
QKeyEvent WithChar(const QKeyEvent *event, QChar c)
{
    // QLineEdit inserts the event's text, so replacing that is enough; key code, modifiers and
    // repeat state stay those of the real key press.
    return QKeyEvent(event->type(), event->key(), event->modifiers(), QString(c), event->isAutoRepeat(),
                     ushort(event->count()));
}

// The text as it would be after typing c (the selection replaced, c inserted at the caret).
QString TextAfterTyping(const QLineEdit *edit, QChar c)
{
    // Lets a key handler judge the result before anything changes. With "1.25", the caret at the
    // end and c = "3" it gives "1.253"; the edit itself is untouched.
    QString t = edit->text();
    if (edit->hasSelectedText())
        t.replace(edit->selectionStart(), edit->selectedText().size(), c);
    else
        t.insert(edit->cursorPosition(), c);
    return t;
}

// QChar::isDigit would also accept the digits of other scripts, hence the plain range test.
bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

} // namespace

// ---- TQxcProgress -------------------------------------------------------------------------

TQxcProgress::TQxcProgress(QWidget *parent)
    : QWidget(parent), FForeColor(ColorFromBGR(0x0099640B)), FBgColor(ButtonFace(this))
{
    // The palette's WindowText role holds the colour of the percentage text; paintEvent reads it
    // from there, so a caller changes it through the palette.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ColorFromBGR(0xBBBBBB));
    setPalette(pal);
    resize(101, 21);
}

void TQxcProgress::SetBarLook(TBarLook Value)
{
    if (Value != FBarLook) {
        FBarLook = Value;
        repaint();
    }
}

void TQxcProgress::SetMin(double Value)
{
    // Min stays strictly below Max, which keeps the divisions by FMax - FMin away from zero. A
    // refused value is dropped silently, so order matters when moving the whole range: going from
    // 0..100 to 200..300 needs SetMax(300) first, because SetMin(200) is ignored while Max is 100.
    if (Value != FMin && Value < FMax) {
        FMin = Value;
        FProgress = qBound(FMin, FProgress, FMax);
        repaint();
    }
}

void TQxcProgress::SetMax(double Value)
{
    // The mirror of SetMin: to move the range below the present Min, lower Min first. Progress is
    // clamped again because the new bound may lie below it.
    if (Value != FMax && Value > FMin) {
        FMax = Value;
        FProgress = qBound(FMin, FProgress, FMax);
        repaint();
    }
}

void TQxcProgress::SetProgress(double Value)
{
    Value = qBound(FMin, Value, FMax);
    if (Value == FProgress)
        return;
    FProgress = Value;
    // When the interval is over, repaint() draws at once, so the bar moves even in a loop that
    // does not return to the event loop. Before that, update() only requests a paint, and Qt
    // merges several requests into one.
    if (TickCount() >= FNextUpdate)
        repaint();
    else
        update();
}

void TQxcProgress::SetTextAlign(TTextAlign Value)
{
    if (Value != FTextAlign) {
        FTextAlign = Value;
        repaint();
    }
}

void TQxcProgress::SetForeColor(const QColor &Value)
{
    if (Value != FForeColor) {
        FForeColor = Value;
        repaint();
    }
}

void TQxcProgress::SetBgColor(const QColor &Value)
{
    if (Value != FBgColor) {
        FBgColor = Value;
        repaint();
    }
}

int TQxcProgress::Percent() const
{
    // The cast cuts the fraction off: 50 in the range 0..200 gives 25, and 99.9 in 0..100 gives
    // 99.
    int p = int((FProgress - FMin) * 100 / (FMax - FMin));
    // Floating-point rounding can lift a value just below Max to 100; the text must not claim
    // completion before Progress equals Max.
    if (p >= 100 && FProgress < FMax)
        p = 99;
    return p;
}

QString TQxcProgress::PercentText() const
{
    return FTextAlign == abNone ? QString() : QString::number(Percent()) + QLatin1String(" %");
}

void TQxcProgress::paintEvent(QPaintEvent *)
{
    // Set here rather than in SetProgress, so a paint from any cause, such as the window being
    // uncovered, starts a new interval.
    FNextUpdate = TickCount() + FUpdateMsec;
    QPainter p(this);
    const int width = this->width(), height = this->height();
    const QColor fontColor = palette().color(QPalette::WindowText);
    if (FBarLook == blFlat) {
        DrawPercentBar(p, rect(), FBgColor, PercentText(), fontColor, ColorFromBGR(0x808080), FForeColor, Percent());
        return;
    }
    // The bar's width inside the one-pixel frame. For a width of 101 and a progress of 50 in
    // 0..100 this is int(99 * 0.5) = 49. Any progress above Min shows at least one pixel.
    int w = int((width - 2) * (FProgress - FMin) / (FMax - FMin));
    if (FProgress > FMin && w < 1)
        w = 1;
    // Leaves one background pixel on the right until Max is reached, so a full bar means finished:
    // at width 101 the bar stops at 98 of the 99 inner pixels.
    if (w >= width - 2 && FProgress < FMax)
        w = width - 3;
    p.fillRect(QRect(w + 1, 1, width - w - 2, height - 2), FBgColor);
    DrawSunkenFrame(p, this);
    if (FProgress > FMin && w > 0) {
        p.fillRect(QRect(1, 1, w, height - 2), FForeColor);
        p.fillRect(1, height - 2, w, 1, ButtonShadow(this));
        p.fillRect(1, height - 3, w, 1, ButtonShadow(this));
        p.fillRect(w, 1, 1, height - 2, ButtonShadow(this));
        // The text is laid out inside the filled part only, so right-aligned text travels with the
        // end of the bar.
        const QString text = PercentText();
        if (!text.isEmpty()) {
            const int blank = fontMetrics().horizontalAdvance(QLatin1Char(' '));
            p.setPen(fontColor);
            if (FTextAlign == abLeft) {
                const QRect r(QPoint(blank + 1, 0), QPoint(w - 2, height - 1));
                p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            } else {
                const QRect r(QPoint(2, 0), QPoint(w - blank - 4, height - 1));
                p.drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
            }
        }
    }
}

// ---- TQxcActivityBar ----------------------------------------------------------------------

TQxcActivityBar::TQxcActivityBar(QWidget *parent) : QWidget(parent), FColor(Qt::blue)
{
    resize(101, 21);
}

void TQxcActivityBar::SetColor(const QColor &Value)
{
    FColor = Value;
    update();
}

void TQxcActivityBar::SetBarWidth(int Value)
{
    FBarWidth = Value;
    update();
}

void TQxcActivityBar::Trigger()
{
    // FNextUpdate is set by paintEvent, so callers may trigger as often as they like; calls that
    // come too early do not move the block.
    if (TickCount() < FNextUpdate)
        return;
    for (int i = 0; i < FSpeed; ++i) {
        // Moves one pixel at a time so that the turning points are checked at any speed. With
        // width 101 and a block of 12 the limit is 85: reaching 86 puts the block at 84 and turns
        // it left. Going left, reaching -1 puts it at 1 and turns it right.
        FX += FDirection;
        if (FDirection > 0 && FX > width() - FBarWidth - 4) {
            FX = width() - FBarWidth - 5;
            FDirection = -1;
        } else if (FDirection < 0 && FX < 0) {
            FX = 1;
            FDirection = 1;
        }
    }
    repaint();
}

void TQxcActivityBar::Reset()
{
    // -1 marks the idle state, in which paintEvent draws no block. It is also a valid start: the
    // first step to the right brings the position to 0.
    FX = -1;
    FDirection = 1;
    repaint();
}

void TQxcActivityBar::paintEvent(QPaintEvent *)
{
    FNextUpdate = TickCount() + FUpdateMsec;
    QPainter p(this);
    DrawSunkenFrame(p, this);
    const int height = this->height();
    p.fillRect(QRect(1, 1, width() - 2, height - 2), ButtonFace(this));
    if (FX < 0)
        return;
    // The position counts from the inside of the frame, hence the + 1.
    const QRect block(FX + 1, 1, FBarWidth, height - 2);
    p.fillRect(block, FColor);
    p.fillRect(block.left(), block.top(), block.width(), 1, Highlight(this));
    p.fillRect(block.left(), block.top(), 1, block.height(), Highlight(this));
    p.fillRect(block.left(), block.bottom(), block.width(), 1, ButtonShadow(this));
    p.fillRect(block.right(), block.top(), 1, block.height(), ButtonShadow(this));
}

// ---- TQxcIntEdit --------------------------------------------------------------------------

TQxcIntEdit::TQxcIntEdit(QWidget *parent) : QLineEdit(parent)
{
    // The limit counts characters, a minus sign included. It applies to setText as well as to
    // typing.
    setMaxLength(8);
}

void TQxcIntEdit::SetEmptyOnZero(bool Value)
{
    FEmptyOnZero = Value;
    // Text that is no number also reads as 0, so it is replaced here too.
    if (AsInt64() == 0)
        setText(Value ? QString() : QStringLiteral("0"));
}

void TQxcIntEdit::SetNegativeAllowed(bool Value)
{
    FNegativeAllowed = Value;
    const qint64 v = AsInt64();
    // The value keeps its size and loses its sign, -5 becoming 5. Writing it back unchanged would
    // blank the field, as ValueText gives no text for a forbidden negative.
    if (!Value && v < 0)
        SetAsInt64(-v);
}

void TQxcIntEdit::SetHexadecimal(bool Value)
{
    // Read before the mode changes, because the same characters mean another number afterwards.
    // Decimal "10" is read as 10 and written as "0A" with two hex digits; parsed after the switch
    // it would be 16.
    const qint64 v = AsInt64();
    FHexadecimal = Value;
    if (Value)
        setMaxLength(FHexDigits);
    SetAsInt64(v);
}

void TQxcIntEdit::SetHexDigits(int Value)
{
    if (Value < 1 || Value > 16)
        return;
    // Read before setMaxLength, which can cut the present text. In decimal mode the new digit
    // count is only stored, and SetHexadecimal(true) applies it later.
    const qint64 v = AsInt64();
    FHexDigits = Value;
    if (FHexadecimal) {
        setMaxLength(Value);
        SetAsInt64(v);
    }
}

int TQxcIntEdit::AsInteger() const
{
    const QString t = text().trimmed();
    bool ok = false;
    if (FHexadecimal) {
        // Parsed as unsigned so that the full bit pattern is accepted: "FFFFFFFF" gives -1. More
        // than 32 bits fails to parse and gives 0.
        const uint v = t.toUInt(&ok, 16);
        return ok ? int(v) : 0;
    }
    const int v = t.toInt(&ok, 10);
    return ok ? v : 0;
}

qint64 TQxcIntEdit::AsInt64() const
{
    const QString t = text().trimmed();
    bool ok = false;
    if (FHexadecimal) {
        const qulonglong v = t.toULongLong(&ok, 16);
        return ok ? qint64(v) : 0;
    }
    const qint64 v = t.toLongLong(&ok, 10);
    return ok ? v : 0;
}

QString TQxcIntEdit::ValueText(qint64 Value, int HexWidth) const
{
    // An empty text stands for a zero that is not to be shown and also for a negative value that
    // is not allowed; both read back as 0.
    if ((Value == 0 && FEmptyOnZero) || (Value < 0 && !FNegativeAllowed))
        return QString();
    if (!FHexadecimal)
        return QString::number(Value);
    // A negative int arrives sign-extended to 64 bits. Width 8 cuts it back to 32, so that -1
    // becomes "FFFFFFFF" and not sixteen F's.
    const quint64 bits = HexWidth == 8 ? quint64(quint32(Value)) : quint64(Value);
    // Pads to FHexDigits but does not shorten: with two digits 10 gives "0A", while 256 still
    // gives "100" here.
    return QString::number(bits, 16).toUpper().rightJustified(FHexDigits, QLatin1Char('0'));
}

void TQxcIntEdit::SetAsInteger(int Value)
{
    setText(ValueText(Value, 8));
}

void TQxcIntEdit::SetAsInt64(qint64 Value)
{
    setText(ValueText(Value, 16));
}

void TQxcIntEdit::keyPressEvent(QKeyEvent *event)
{
    QChar c = TypedChar(event);
    if (c.isNull()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (FHexadecimal && c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        c = c.toUpper();
    bool ok = IsAsciiDigit(c) || (FHexadecimal && c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    if (c == QLatin1Char('-')) {
        // What the minus would replace is the selection, or nothing at the caret. It must land at
        // position 0, and the text remaining behind it must not start with a minus: in "-5" with
        // the caret in front it is refused, with the "-" selected it is accepted.
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        const int after = hasSelectedText() ? selectionEnd() : cursorPosition();
        ok = start == 0 && FNegativeAllowed && !text().mid(after).startsWith(QLatin1Char('-'));
    }
    if (!ok) {
        // A refused key counts as handled, so it does not travel on to the parent widget.
        event->accept();
        return;
    }
    if (c != event->text()[0]) {
        QKeyEvent upper = WithChar(event, c);
        QLineEdit::keyPressEvent(&upper);
    } else {
        QLineEdit::keyPressEvent(event);
    }
}

// ---- TQxcDecimalEdit ----------------------------------------------------------------------

TQxcDecimalEdit::TQxcDecimalEdit(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(12);
}

QChar TQxcDecimalEdit::DecSep() const
{
    if (FDecimalSeparator == dsDot)
        return QLatin1Char('.');
    // A null separator in the settings falls back to ".", so callers can search for and insert the
    // result without checking it.
    const QChar sep = DefaultFormatSettings().DecimalSeparator;
    return sep.isNull() ? QLatin1Char('.') : sep;
}

void TQxcDecimalEdit::SetDecimalSeparator(TDecimalSeparator Value)
{
    // The old separator has to be fetched before the setting changes, or it could not be found in
    // the text. Switching from a "," setting to dsDot turns "1,5" into "1.5".
    const QChar old = DecSep();
    FDecimalSeparator = Value;
    QString t = text();
    const qsizetype i = t.indexOf(old);
    if (i >= 0 && old != DecSep()) {
        t[i] = DecSep();
        setText(t);
    }
}

void TQxcDecimalEdit::SetEmptyOnZero(bool Value)
{
    FEmptyOnZero = Value;
    if (Value && !text().isEmpty() && AsFloat() == 0)
        clear();
}

void TQxcDecimalEdit::SetDecimals(int Value)
{
    const double v = AsFloat();
    // A negative count is taken as 0. Writing the value back brings the shown text to the new
    // number of decimals.
    FDecimals = qMax(0, Value);
    SetAsFloat(v);
}

void TQxcDecimalEdit::SetNegativeAllowed(bool Value)
{
    FNegativeAllowed = Value;
    // A forbidden negative is cleared here, whereas the integer edit keeps its absolute value.
    if (!Value && AsFloat() < 0)
        clear();
}

void TQxcDecimalEdit::SetTrailingZeros(bool Value)
{
    const double v = AsFloat();
    FTrailingZeros = Value;
    SetAsFloat(v);
}

double TQxcDecimalEdit::AsFloat() const
{
    return StrToFloatSepDef(text(), DecSep(), 0);
}

void TQxcDecimalEdit::SetAsFloat(double Value)
{
    if ((Value == 0 && FEmptyOnZero) || (Value < 0 && !FNegativeAllowed))
        setText(QString());
    else if (FTrailingZeros)
        setText(FloatToStrSep(Value, FDecimals, DecSep()));
    else
        setText(FloatToStrTrim(Value, FDecimals, DecSep()));
}

double TQxcDecimalEdit::AsCurrency() const
{
    if (text().isEmpty())
        return 0;
    // Scaling by 10000 and rounding leaves four decimals: 1.23456 becomes 12345.6, then 12346,
    // then 1.2346.
    return std::round(StrToFloatSepDef(text(), DecSep(), 0) * 10000) / 10000;
}

void TQxcDecimalEdit::SetAsCurrency(double Value)
{
    if (Value == 0 && FEmptyOnZero)
        setText(QString());
    else if (FTrailingZeros)
        setText(FloatToStrSep(Value, FDecimals, DecSep()));
    else
        setText(FloatToStrTrim(Value, FDecimals, DecSep()));
}

void TQxcDecimalEdit::keyPressEvent(QKeyEvent *event)
{
    QChar c = TypedChar(event);
    if (c.isNull()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QChar sep = DecSep();
    // Either key types the separator in use, so the keypad's key works whatever the settings say.
    // This precedes the checks so that they see the character that will really be inserted.
    if (c == QLatin1Char('.') || c == QLatin1Char(','))
        c = sep;
    const QString after = TextAfterTyping(this, c);
    bool ok = IsAsciiDigit(c) || c == QLatin1Char('-') || c == sep;
    // The search starts at index 1, so it finds a minus anywhere but in front. That also refuses a
    // digit typed before the sign of "-5", which would give "5-5".
    if (after.indexOf(QLatin1Char('-'), 1) > 0)
        ok = false;
    if (c == QLatin1Char('-') && !FNegativeAllowed)
        ok = false;
    const qsizetype sepPos = after.indexOf(sep);
    // Counts the characters behind the separator. With two decimals, typing 3 at the end of "1.25"
    // would leave three and is refused, while "31.25" is accepted. A separator typed after the 1
    // of "1234" is refused for the same reason.
    if (sepPos >= 0 && after.size() - sepPos - 1 > FDecimals)
        ok = false;
    if (c == sep && after.count(sep) > 1)
        ok = false;
    if (!ok) {
        event->accept();
        return;
    }
    if (c != event->text()[0]) {
        QKeyEvent changed = WithChar(event, c);
        QLineEdit::keyPressEvent(&changed);
    } else {
        QLineEdit::keyPressEvent(event);
    }
}

// ---- Labels -------------------------------------------------------------------------------

namespace {

// On a label's buddy: the label follows the buddy's enabled state.
class TBuddyStateFilter : public QObject
{
public:
    // The label owns the filter, so it goes when the label goes and Qt then drops it from the
    // buddy. Without Q_OBJECT the class has no meta-object of its own to search by, so the object
    // name marks it.
    explicit TBuddyStateFilter(QLabel *Label) : QObject(Label), FLabel(Label) { setObjectName(Name()); }
    static QString Name() { return QStringLiteral("BuddyStateFilter"); }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // The comparison with the present buddy silences a filter left on an earlier field after
        // the label was given another one.
        if (Event->type() == QEvent::EnabledChange && Watched == FLabel->buddy())
            FLabel->setEnabled(FLabel->buddy()->isEnabled());
        return QObject::eventFilter(Watched, Event);
    }

private:
    QLabel *FLabel;
};

} // namespace

void LabelsFollowBuddies(QWidget *Root)
{
    for (QLabel *label : Root->findChildren<QLabel *>()) {
        QWidget *buddy = label->buddy();
        // A label that already has its filter is skipped, so calling this again for the same Root
        // adds no second one. Labels created later need another call.
        if (!buddy || label->findChild<QObject *>(TBuddyStateFilter::Name(), Qt::FindDirectChildrenOnly))
            continue;
        buddy->installEventFilter(new TBuddyStateFilter(label));
        label->setEnabled(buddy->isEnabled());
    }
}

// ---- TQxcDateTimePicker -------------------------------------------------------------------

namespace {

// On the edit's line: a release of the left button that selected nothing selects the part the
// click put the caret in (the edit follows the caret at once).
class TPartClickFilter : public QObject
{
public:
    TPartClickFilter(QDateTimeEdit *Edit, QLineEdit *Line) : QObject(Line), FEdit(Edit), FLine(Line)
    {
        setObjectName(Name());
    }
    static QString Name() { return QStringLiteral("PartClickFilter"); }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // A drag has left a selection by now and is kept. The event is passed on in either case,
        // so the line still does its own release handling.
        if (Watched == FLine && Event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton && !FLine->hasSelectedText()
            && FEdit->currentSection() != QDateTimeEdit::NoSection)
            FEdit->setSelectedSection(FEdit->currentSection());
        return QObject::eventFilter(Watched, Event);
    }

private:
    QDateTimeEdit *FEdit;
    QLineEdit *FLine;
};

// Windows format letters to Qt's (they agree but for the AM/PM marker).
QString QtFormat(QString format)
{
    format.replace(QLatin1String("tt"), QLatin1String("AP"));
    return format;
}

} // namespace

TQxcDateTimePicker::TQxcDateTimePicker(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    FCheckBox = new QCheckBox(this);
    FCheckBox->setObjectName(QStringLiteral("CheckBox"));
    FCheckBox->setChecked(true);
    FCheckBox->hide();
    FEdit = new QDateTimeEdit(this);
    FEdit->setObjectName(QStringLiteral("Editor"));
    layout->addWidget(FCheckBox);
    layout->addWidget(FEdit, 1);
    // Unticking the box greys the edit. The signal comes only when the state changes, so the
    // setters below also set the enabled state themselves.
    connect(FCheckBox, &QCheckBox::toggled, FEdit, &QWidget::setEnabled);
    SelectPartOnClick(FEdit);
    // Needs FEdit, so it comes after the children are created.
    SetKind(dtkDate);
}

void TQxcDateTimePicker::SetKind(TDateTimeKind Value)
{
    FKind = Value;
    const TFormatSettings &fs = DefaultFormatSettings();
    switch (Value) {
    case dtkDate: FEdit->setDisplayFormat(QtFormat(fs.ShortDateFormat)); break;
    case dtkTime: FEdit->setDisplayFormat(QtFormat(fs.ShortTimeFormat)); break;
    case dtkDateTime:
        FEdit->setDisplayFormat(QtFormat(fs.ShortDateFormat) + QLatin1Char(' ') + QtFormat(fs.ShortTimeFormat));
        break;
    }
}

void TQxcDateTimePicker::SetShowCheckbox(bool Value)
{
    FCheckBox->setVisible(Value);
    FEdit->setEnabled(!Value || FCheckBox->isChecked());
}

bool TQxcDateTimePicker::Checked() const
{
    // isHidden tells whether the box was hidden explicitly. isVisible would not do, being false as
    // long as the window itself is not shown.
    return FCheckBox->isHidden() || FCheckBox->isChecked();
}

void TQxcDateTimePicker::SetChecked(bool Value)
{
    FCheckBox->setChecked(Value);
    // With the box hidden, unticking it has just disabled the edit through the toggled signal;
    // this enables it again, since without a visible box the field must stay usable.
    FEdit->setEnabled(!ShowCheckbox() || Value);
}

TDateTime TQxcDateTimePicker::DateTimeZ() const
{
    if (ShowCheckbox() && !FCheckBox->isChecked())
        return 0;
    const TDateTime v = QDateTimeToDateTime(FEdit->dateTime());
    switch (FKind) {
    case dtkDate: return DateOf(v);
    case dtkTime: return TimeOf(v);
    default: return v;
    }
}

void TQxcDateTimePicker::SetDateTimeZ(TDateTime Value)
{
    // Without a box there is no "none", so a zero goes into the edit like any other value.
    if (!ShowCheckbox()) {
        FEdit->setDateTime(DateTimeToQDateTime(Value));
        return;
    }
    // Only the part that the kind shows decides. For the time kind midnight has time part 0 and so
    // unticks the box; DateTimeZ then returns 0, which is the same time.
    const bool hasValue = FKind == dtkDate ? DateOf(Value) != 0 : FKind == dtkTime ? TimeOf(Value) != 0 : Value != 0;
    FEdit->setDateTime(DateTimeToQDateTime(hasValue ? Value : Now()));
    SetChecked(hasValue);
}

void SelectPartOnClick(QDateTimeEdit *Edit)
{
    // The line is the spin box's own child (its accessor is protected).
    QLineEdit *line = Edit->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    // The name check keeps a second call for the same edit from installing a second filter.
    if (line && !line->findChild<QObject *>(TPartClickFilter::Name(), Qt::FindDirectChildrenOnly))
        line->installEventFilter(new TPartClickFilter(Edit, line));
}

// ---- TQxcTimeEdit -------------------------------------------------------------------------

namespace {

QString TimeMask(TTimeFormat format)
{
    // Each 9 takes a digit and "_" shows an open place. text() leaves the open places out while
    // displayText() keeps them, so only the latter has fixed field positions.
    return format == tfHHNN ? QStringLiteral("99:99;_") : QStringLiteral("99:99:99;_");
}

} // namespace

TQxcTimeEdit::TQxcTimeEdit(QWidget *parent)
    : QLineEdit(parent), FWrongBgndColor(ColorFromBGR(0xE6E6FF)), FWrongTextColor(ColorFromBGR(0x0000C8))
{
    setInputMask(TimeMask(FTimeFormat));
    // Connected after the mask is set, so setting it up does not yet run Validate.
    connect(this, &QLineEdit::textChanged, this, &TQxcTimeEdit::Validate);
}

void TQxcTimeEdit::CrackTimeStr(const QString &Value, bool &IsEmpty, bool &IsCorrect, TDateTime &Time)
{
    QString s = Value;
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char('_'));
    // With "." taken as ":", "12:30:15.250" splits into four fields, the last being milliseconds;
    // that is why up to four are accepted below.
    s.replace(QLatin1Char('.'), QLatin1Char(':'));
    const QChar timeSep = FormatSettings().TimeSeparator;
    if (!timeSep.isNull())
        s.replace(timeSep, QLatin1Char(':'));
    // All three results are set before the checks, so each early return leaves them defined. An
    // empty text counts as correct, and a wrong one gives time 0.
    Time = 0;
    IsEmpty = false;
    IsCorrect = true;
    if (s.isEmpty()) {
        IsEmpty = true;
        return;
    }
    const QStringList fields = s.split(QLatin1Char(':'));
    if (fields.size() < 2 || fields.size() > 4) {
        IsCorrect = false;
        return;
    }
    // An untouched mask yields only its colons, which means empty and not midnight.
    if (std::all_of(fields.begin(), fields.end(), [](const QString &f) { return f.isEmpty(); })) {
        IsEmpty = true;
        return;
    }
    int parts[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < fields.size(); ++i) {
        // A missing field counts as 0 when another one is filled: "12:" is 12:00 and ":30" is
        // 00:30.
        if (fields[i].isEmpty())
            continue;
        bool ok = false;
        parts[i] = fields[i].toInt(&ok);
        if (!ok) {
            IsCorrect = false;
            return;
        }
    }
    // ok stays false when there is no fourth field, and then the milliseconds are 0.
    bool ok = false;
    const int msec = fields.size() == 4 ? fields[3].toInt(&ok) : 0;
    const int ms = ok ? msec : 0;
    if (parts[0] < 0 || parts[0] > 23 || parts[1] < 0 || parts[1] > 59 || parts[2] < 0 || parts[2] > 59
        || ms < 0 || ms > 999) {
        IsCorrect = false;
        return;
    }
    Time = EncodeTime(parts[0], parts[1], parts[2], ms);
}

void TQxcTimeEdit::Validate()
{
    bool empty;
    TDateTime t;
    CrackTimeStr(text(), empty, FIsCorrect, t);
    QPalette pal = palette();
    // A default palette supplies the normal colours, so a text that has become correct loses the
    // wrong colours without the old ones having been saved.
    const QPalette standard = QPalette();
    pal.setColor(QPalette::Base, FIsCorrect ? standard.color(QPalette::Base) : FWrongBgndColor);
    pal.setColor(QPalette::Text, FIsCorrect ? standard.color(QPalette::Text) : FWrongTextColor);
    setPalette(pal);
}

void TQxcTimeEdit::Normalise()
{
    bool empty, correct;
    TDateTime t;
    CrackTimeStr(text(), empty, correct, t);
    // A wrong text stays as typed so that the user can correct it. A correct one is written out in
    // full: "9:" becomes "09:00".
    if (!correct)
        return;
    if (empty)
        setText(QString());
    else
        SetTime(t);
}

void TQxcTimeEdit::SetTimeFormat(TTimeFormat Value)
{
    bool empty, correct;
    TDateTime t;
    // Parsed and copied before the mask changes, because a new mask rearranges the text. A correct
    // time is then written in the new format, 12:30:45 becoming "12:30" without seconds; a wrong
    // text is put back through the new mask.
    CrackTimeStr(text(), empty, correct, t);
    const QString before = text();
    FTimeFormat = Value;
    setInputMask(TimeMask(Value));
    if (correct && !empty)
        SetTime(t);
    else if (!correct)
        setText(before);
    else
        setText(QString());
}

void TQxcTimeEdit::SetZeroAsEmpty(bool Value)
{
    // Switching this on blanks a "00:00" already shown. Switching it off leaves an empty field
    // empty.
    FZeroAsEmpty = Value;
    Normalise();
}

QColor TQxcTimeEdit::WrongBgndColor()
{
    Validate();
    return FWrongBgndColor;
}

void TQxcTimeEdit::SetWrongBgndColor(const QColor &Value)
{
    FWrongBgndColor = Value;
    Validate();
}

QColor TQxcTimeEdit::WrongTextColor()
{
    Validate();
    return FWrongTextColor;
}

void TQxcTimeEdit::SetWrongTextColor(const QColor &Value)
{
    FWrongTextColor = Value;
    Validate();
}

// Gives 0 for an empty or wrong text as well as for midnight; IsEmpty and IsCorrect tell them
// apart.
TDateTime TQxcTimeEdit::Time()
{
    bool empty;
    TDateTime t;
    CrackTimeStr(text(), empty, FIsCorrect, t);
    Validate();
    return t;
}

void TQxcTimeEdit::SetTime(TDateTime Value)
{
    // Only the time of day counts, so a full date and time may be passed.
    const TDateTime t = TimeOf(Value);
    if (FZeroAsEmpty && t == 0) {
        setText(QString());
        return;
    }
    int h, n, s, ms;
    DecodeTime(t, h, n, s, ms);
    QString text = QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(n, 2, 10, QLatin1Char('0'));
    if (FTimeFormat == tfHHNNSS)
        text += QStringLiteral(":%1").arg(s, 2, 10, QLatin1Char('0'));
    setText(text);
}

bool TQxcTimeEdit::IsCorrect()
{
    Validate();
    return FIsCorrect;
}

bool TQxcTimeEdit::IsEmpty()
{
    bool empty, correct;
    TDateTime t;
    CrackTimeStr(text(), empty, correct, t);
    // Under FZeroAsEmpty a typed "00:00" is empty too. A wrong text also parses to 0, so the
    // correct flag keeps it from counting as empty.
    return empty || (FZeroAsEmpty && correct && t == 0);
}

TDateTime TQxcTimeEdit::DateAndTime(const TQxcDateTimePicker *Dtp)
{
    if (Dtp->ShowCheckbox() && !Dtp->Checked())
        return 0;
    // Date and time add up as numbers. A picker of the date kind contributes midnight of its day;
    // any other kind adds its own time part as well.
    return Dtp->DateTimeZ() + Time();
}

bool TQxcTimeEdit::StepField(int Key, Qt::KeyboardModifiers Modifiers)
{
    // A selection counts by its start, which lets the selection set at the end of this method
    // identify the same field on the next key press.
    const int pos = hasSelectedText() ? selectionStart() : cursorPosition();
    const int selEnd = hasSelectedText() ? selectionEnd() : cursorPosition();
    int field; // start of the field: 0 hours, 3 minutes, 6 seconds
    if (pos <= 1)
        field = 0;
    else if (pos >= 3 && pos <= 5)
        field = selEnd <= 5 ? 3 : 0;
    else if (pos >= 6 && pos <= 8 && FTimeFormat == tfHHNNSS)
        field = 6;
    else
        return false;
    const bool hours = field == 0;
    int step = 1;
    if (Modifiers == Qt::ShiftModifier)
        step = hours ? 2 : 5;
    else if (Modifiers == Qt::ControlModifier)
        step = hours ? 12 : 15;
    const int max = hours ? 23 : 59;

    QString display = displayText();
    // Taken from the displayed text, where "1_:30" keeps its minutes at position 3; text() would
    // give "1:30" and shift them.
    const QString digits = display.mid(field, 2).remove(QLatin1Char('_')).trimmed();
    int value = qMin(digits.toInt(), max); // an empty field counts 0
    const int dir = Key == Qt::Key_Up ? 1 : -1;
    // Steps by ones until a multiple of step is reached, so values snap to the grid: minutes 07
    // with Shift+Up give 10, and 50 with Ctrl+Up runs over 59 to 0. The loop ends because 0 is a
    // multiple of every step. Wrapping does not carry into the next field.
    do {
        value += dir;
        if (value > max)
            value = 0;
        else if (value < 0)
            value = max;
    } while (value % step != 0);
    display.replace(field, 2, QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')));
    display.replace(QLatin1Char('_'), QLatin1Char(' '));
    setText(display);
    // setText moved the caret to the end; selecting the field again lets repeated keys step it
    // further.
    setSelection(field, 2);
    return true;
}

void TQxcTimeEdit::keyPressEvent(QKeyEvent *event)
{
    // The mask drops other modifier bits, such as the keypad flag some platforms set on arrow
    // keys, because StepField compares for equality. When the caret is in no field the key goes on
    // to QLineEdit.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        && StepField(event->key(), event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        event->accept();
        Validate();
        return;
    }
    QLineEdit::keyPressEvent(event);
    Validate();
}

void TQxcTimeEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class runs first to finish its own mouse handling; a selection made by dragging is
    // then left alone.
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || hasSelectedText())
        return;
    // In "12:__" a click at position 4 puts the caret on 3, the first open place.
    const int blank = displayText().indexOf(QLatin1Char('_'));
    if (blank >= 0 && cursorPosition() > blank)
        setCursorPosition(blank);
    else
        setSelection(qMin(cursorPosition() / 3, FTimeFormat == tfHHNNSS ? 2 : 1) * 3, 2);
}

void TQxcTimeEdit::focusOutEvent(QFocusEvent *event)
{
    // Has to precede the base call, where QLineEdit emits editingFinished, and with a mask does so
    // only for a completely filled one. "9:" would not pass, "09:00" does, and its receivers then
    // read the tidied text.
    Normalise();
    QLineEdit::focusOutEvent(event);
}
