#pragma once

// What the small dialogs of the 24-hour and self-measurement applications share: the texts of
// this folder's dialogs, date and time pickers, the remark memo and its write, and three
// dialog bases:
// - TFrmFieldsDialog: labelled fields in a grid, room below it, OK and Cancel; OK runs
//   CheckControls and ReadControls and closes only when both pass (so a dialog that writes
//   closes only after its commit);
// - TFrmEntryBase: one reading or weight, its date and time on the first row, optionally the
//   remark of a stored entry below; TFrmReadingBase adds the values of a reading;
// - TFrmPeriodStartsBase: the two starts that split a period (day/night, morning/afternoon).

#include "qvu/core/QvuDateTime.h"

#include <QDialog>
#include <QString>

class QGridLayout;
class QLabel;
class QObject;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;
class TFBDataset;
class TQxcDateTimePicker;
class TQxcIntEdit;
class TSiLang;

// The table ":/vitalog/views/lang/<Name>.lang" of a dialog of this folder, on the data
// module's dispatcher.
TSiLang *NewViewsDialogLang(const QString &Name, QObject *Owner);

// A date picker in the short date format, and a time picker showing "HH:mm".
TQxcDateTimePicker *NewDatePicker(QWidget *Parent, const char *Name);
TQxcDateTimePicker *NewTimePicker(QWidget *Parent, const char *Name);
// A time of day on a time picker (it holds day 0, so no clock change can move it).
void SetPickedTime(TQxcDateTimePicker *Time, TDateTime Value);
// Date picker := the day of Value, time picker := its time of day.
void SetPickedDateTime(TQxcDateTimePicker *Date, TQxcDateTimePicker *Time, TDateTime Value);
// Whole days of Date plus the hours and minutes of Time.
TDateTime PickedDateTime(const TQxcDateTimePicker *Date, const TQxcDateTimePicker *Time);
// The hours and minutes of a time picker, and the same as a time of day (seconds dropped).
void PickedHourMinute(const TQxcDateTimePicker *Time, int &Hour, int &Minute);
TDateTime PickedTimeOfDay(const TQxcDateTimePicker *Time);
// A value shown, not edited: read-only in the read-only colours, passed over by Tab, its
// text as legible as an editable one (a picker loses its buttons).
void ShowOnly(QWidget *Control);
// Now, to the minute (a new entry: the pickers show no seconds).
TDateTime NowToTheMinute();

// Shows a remark with the caret at its start and nothing selected.
void ShowRemark(QPlainTextEdit *Memo, const QString &Text);
// Writes the remark of one row in a transaction of its own: Sql names ":rem" and ":id"; a text
// of blanks and line breaks is stored as NULL, any other as it stands. A database error is
// rolled back and reported; false then.
bool WriteRemark(const QString &Sql, int Id, const QString &Text);

class TFrmFieldsDialog : public QDialog
{
    Q_OBJECT
public:
    // No check in these dialogs: every input is accepted.
    virtual bool CheckControls();
    // The controls into their target (an entry in memory or the database); false keeps the
    // dialog open (a database error, rolled back and reported).
    virtual bool ReadControls() = 0;
    void BtnOKClick();

    QPushButton *BtnOK;
    QPushButton *BtnCancel;

protected:
    TFrmFieldsDialog(QWidget *Owner, const char *Name);

    QLabel *NewLabel(const char *Name);
    // Label and field at a row of the grid, in pair column Col (0: grid columns 0 and 1, 1: 2
    // and 3); the label's mnemonic focuses the field.
    void AddField(int Row, int Col, QLabel *Label, QWidget *Field);
    void SetLang(TSiLang *Lang) { siLang = Lang; }
    QString Txt(const char *Id) const;

    QGridLayout *Fields;
    // Below the grid, above OK and Cancel.
    QVBoxLayout *Below;
    TSiLang *siLang = nullptr;
};

class TFrmEntryBase : public TFrmFieldsDialog
{
    Q_OBJECT
public:
    QLabel *LblDate;
    TQxcDateTimePicker *DtpDate;
    QLabel *LblTime;
    TQxcDateTimePicker *DtpTime;
    // With AddRemark only.
    QLabel *LblRemarks = nullptr;
    QPlainTextEdit *MmoRemarks = nullptr;

protected:
    TFrmEntryBase(QWidget *Owner, const char *Name);
    // The remark of a stored entry below the fields; date and time are then only shown. The
    // memo (vertical scroll bar, no word wrap) has the focus and the dialog can be resized.
    void AddRemark();
};

// A blood-pressure reading: SYS, DIA and pulse (typed when Editable, else shown), MAP and
// pulse pressure shown.
class TFrmReadingBase : public TFrmEntryBase
{
    Q_OBJECT
public:
    // The values into the fields; PP is Sys - Dia.
    void ShowValues(int Sys, int Dia, int Puls, int Map);

    QLabel *LblSys;
    TQxcIntEdit *EdtSys;
    QLabel *LblDia;
    TQxcIntEdit *EdtDia;
    QLabel *LblPuls;
    TQxcIntEdit *EdtPuls;
    QLabel *LblMap;
    TQxcIntEdit *EdtMap;
    QLabel *LblPP;
    TQxcIntEdit *EdtPP;

protected:
    TFrmReadingBase(QWidget *Owner, const char *Name, bool Editable);
};

class TFrmPeriodStartsBase : public TFrmFieldsDialog
{
    Q_OBJECT
public:
    // The period whose starts are shown.
    int PeID() const { return FPE_ID; }

    QLabel *LblDayStart;
    TQxcDateTimePicker *DtpDayStart;
    QLabel *LblNightStart;
    TQxcDateTimePicker *DtpNightStart;

protected:
    // DayLabel, NightLabel: the object names of the two labels.
    TFrmPeriodStartsBase(QWidget *Owner, const char *Name, const char *DayLabel, const char *NightLabel);
    // The current row of a period query: its pe_id and its two starts.
    void LoadStarts(const TFBDataset &Periods);

    int FPE_ID = 0;
};
