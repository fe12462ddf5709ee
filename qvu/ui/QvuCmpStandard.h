#pragma once

// The library's standard controls: a painted progress bar and an activity bar, edits for
// integers, decimals and times, a date-time picker whose value can be "none", and labels
// that look as their field is.

#include "qvu/core/QvuDateTime.h"

#include <QCheckBox>
#include <QLabel>
#include <QColor>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QWidget>

enum TTextAlign { abNone, abLeft, abRight };
enum TBarLook { bl3D, blFlat };
enum TDecimalSeparator { dsFromLocale, dsDot };
enum TTimeFormat { tfHHNN, tfHHNNSS };

// ---- Labels -------------------------------------------------------------------------------

// Every label under Root that names a field (its buddy) is enabled exactly when the field is,
// now and whenever the field is switched: a label reads grey only while its field cannot be
// used.
void LabelsFollowBuddies(QWidget *Root);

// ---- Progress bar -------------------------------------------------------------------------

// A percentage bar that repaints at most every UpdateMsec milliseconds however fast its value
// changes (the clock is TickCount, QvuTickCount.h).
class TQxcProgress : public QWidget
{
    Q_OBJECT
public:
    explicit TQxcProgress(QWidget *parent = nullptr);

    TBarLook BarLook() const { return FBarLook; }
    void SetBarLook(TBarLook Value);
    double Min() const { return FMin; }
    void SetMin(double Value); // accepted only below Max
    double Max() const { return FMax; }
    void SetMax(double Value); // accepted only above Min
    double Progress() const { return FProgress; }
    void SetProgress(double Value); // clamped to Min .. Max
    TTextAlign TextAlign() const { return FTextAlign; }
    void SetTextAlign(TTextAlign Value);
    QColor ForeColor() const { return FForeColor; }
    void SetForeColor(const QColor &Value);
    QColor BgColor() const { return FBgColor; }
    void SetBgColor(const QColor &Value);
    unsigned UpdateMsec() const { return FUpdateMsec; }
    void SetUpdateMsec(unsigned Value) { FUpdateMsec = Value; }

    // The percentage text: whole percent + " %" (99 until Progress reaches Max); "" with abNone.
    QString PercentText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int Percent() const;

    TBarLook FBarLook = bl3D;
    double FMin = 0;
    double FMax = 100;
    double FProgress = 0;
    TTextAlign FTextAlign = abRight;
    QColor FForeColor;
    QColor FBgColor;
    unsigned FUpdateMsec = 100;
    quint64 FNextUpdate = 0;
};

// ---- Activity bar -------------------------------------------------------------------------

// A busy indicator: a block running to and fro, advanced by Trigger.
class TQxcActivityBar : public QWidget
{
    Q_OBJECT
public:
    explicit TQxcActivityBar(QWidget *parent = nullptr);

    QColor Color() const { return FColor; }
    void SetColor(const QColor &Value);
    int BarWidth() const { return FBarWidth; }
    void SetBarWidth(int Value);
    int Speed() const { return FSpeed; }
    void SetSpeed(int Value) { FSpeed = qBound(1, Value, 20); }
    unsigned UpdateMsec() const { return FUpdateMsec; }
    void SetUpdateMsec(unsigned Value) { FUpdateMsec = Value; }

    // Moves the block Speed pixels when its update time has come.
    void Trigger();
    // Back to idle (no block).
    void Reset();
    // Block position (-1 = idle) and direction (+1 right, -1 left).
    int X() const { return FX; }
    int Direction() const { return FDirection; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor FColor;
    int FBarWidth = 12;
    int FSpeed = 6;
    unsigned FUpdateMsec = 50;
    quint64 FNextUpdate = 0;
    int FX = -1;
    int FDirection = 1;
};

// ---- Integer edit -------------------------------------------------------------------------

class TQxcIntEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TQxcIntEdit(QWidget *parent = nullptr);

    bool EmptyOnZero() const { return FEmptyOnZero; }
    void SetEmptyOnZero(bool Value);
    bool NegativeAllowed() const { return FNegativeAllowed; }
    void SetNegativeAllowed(bool Value);
    bool Hexadecimal() const { return FHexadecimal; }
    void SetHexadecimal(bool Value);
    int HexDigits() const { return FHexDigits; }
    void SetHexDigits(int Value); // 1 .. 16

    // The text as a number (hexadecimal in hex mode); 0 when empty or no number.
    int AsInteger() const;
    void SetAsInteger(int Value);
    qint64 AsInt64() const;
    void SetAsInt64(qint64 Value);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString ValueText(qint64 Value, int HexWidth) const;

    bool FEmptyOnZero = true;
    bool FNegativeAllowed = false;
    bool FHexadecimal = false;
    int FHexDigits = 2;
};

// ---- Decimal edit -------------------------------------------------------------------------

class TQxcDecimalEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TQxcDecimalEdit(QWidget *parent = nullptr);

    TDecimalSeparator DecimalSeparator() const { return FDecimalSeparator; }
    void SetDecimalSeparator(TDecimalSeparator Value);
    // The separator in use: the program's (dsFromLocale) or "." (dsDot).
    QChar DecSep() const;
    bool EmptyOnZero() const { return FEmptyOnZero; }
    void SetEmptyOnZero(bool Value);
    int Decimals() const { return FDecimals; }
    void SetDecimals(int Value);
    bool NegativeAllowed() const { return FNegativeAllowed; }
    void SetNegativeAllowed(bool Value);
    bool TrailingZeros() const { return FTrailingZeros; }
    void SetTrailingZeros(bool Value);

    double AsFloat() const;
    void SetAsFloat(double Value);
    // A currency value: a number with at most four decimals.
    double AsCurrency() const;
    void SetAsCurrency(double Value);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool FEmptyOnZero = true;
    int FDecimals = 2;
    bool FNegativeAllowed = false;
    bool FTrailingZeros = true;
    TDecimalSeparator FDecimalSeparator = dsFromLocale;
};

// ---- Date-time picker ---------------------------------------------------------------------

enum TDateTimeKind { dtkDate, dtkTime, dtkDateTime };

// One click into a date or time edit selects the part (day, month, hour...) under the mouse, so
// digits typed next fill it, as in any other entry field (Qt's edit would only move the caret
// into the part's full digits and refuse them). A drag still selects what it covers. Every
// date-time edit of the programs gets this: the picker below for its own, the callers for the
// ones they make.
void SelectPartOnClick(QDateTimeEdit *Edit);

// A date or time picker; with ShowCheckbox its value can be "none" (box unchecked, value 0).
class TQxcDateTimePicker : public QWidget
{
    Q_OBJECT
public:
    explicit TQxcDateTimePicker(QWidget *parent = nullptr);

    TDateTimeKind Kind() const { return FKind; }
    void SetKind(TDateTimeKind Value);
    bool ShowCheckbox() const { return !FCheckBox->isHidden(); }
    void SetShowCheckbox(bool Value);
    bool Checked() const;
    void SetChecked(bool Value);

    // 0 when the box is shown and unchecked; else the date part, the time part or the whole
    // value by Kind. Writing with a check box: a value with a date part (date kind) or a time
    // part (time kind) checks the box and shows; anything else shows now, unchecked.
    TDateTime DateTimeZ() const;
    void SetDateTimeZ(TDateTime Value);

    QDateTimeEdit *Editor() const { return FEdit; }
    QCheckBox *CheckBox() const { return FCheckBox; }

private:
    TDateTimeKind FKind = dtkDate;
    QCheckBox *FCheckBox;
    QDateTimeEdit *FEdit;
};

// ---- Time edit ----------------------------------------------------------------------------

// A masked edit for "HH:NN" or "HH:NN:SS" that accepts incomplete input while typing, shows
// wrong texts in its wrong colours, normalises a correct text on leaving and steps the field
// under the caret with Up/Down (Shift: 2 hours / 5 minutes, Ctrl: 12 hours / 15 minutes).
class TQxcTimeEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TQxcTimeEdit(QWidget *parent = nullptr);

    // Parses a time text (blanks and "_" ignored, "." and the time separator taken as ":").
    static void CrackTimeStr(const QString &Value, bool &IsEmpty, bool &IsCorrect, TDateTime &Time);

    TTimeFormat TimeFormat() const { return FTimeFormat; }
    void SetTimeFormat(TTimeFormat Value);
    bool ZeroAsEmpty() const { return FZeroAsEmpty; }
    void SetZeroAsEmpty(bool Value);
    QColor WrongBgndColor();
    void SetWrongBgndColor(const QColor &Value);
    QColor WrongTextColor();
    void SetWrongTextColor(const QColor &Value);

    TDateTime Time();
    void SetTime(TDateTime Value);
    bool IsCorrect();
    bool IsEmpty();

    // 0 when the picker shows an unchecked box, else its DateTimeZ plus this edit's Time.
    TDateTime DateAndTime(const TQxcDateTimePicker *Dtp);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // A click selects the field under it, so typed digits fill it, or puts the caret on the
    // first blank when the click is past it (the mask would drop digits typed after the blanks).
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void Validate();
    void Normalise();
    bool StepField(int Key, Qt::KeyboardModifiers Modifiers);

    TTimeFormat FTimeFormat = tfHHNN;
    bool FZeroAsEmpty = true;
    QColor FWrongBgndColor;
    QColor FWrongTextColor;
    bool FIsCorrect = true;
};
