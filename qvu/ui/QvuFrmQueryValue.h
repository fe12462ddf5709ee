#pragma once

// The one small modal dialog with which every program asks the user for a single value. Each
// kind of question is a class-level function: it creates the dialog, shows exactly one input
// control below the question, sizes the dialog to that control, and returns True exactly when
// the user confirmed with OK; the caller's values change only then (QueryDateRange also
// clears them on Cancel). Esc cancels from any control.

#include "qvu/core/QvuDateTime.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TFraDateRange;
class TQxcDateTimePicker;
class TQxcDecimalEdit;
class TQxcIntEdit;
class TQxcTimeEdit;
class TSettings;
class TSiLang;

// One entry of QueryCheckboxList.
struct TCheckboxlistEntry
{
    QString Text;
    qintptr Data = 0;      // free for the caller
    bool IsHeader = false; // free for the caller; the dialog does not use it
    bool IsChecked = false;
    bool IsVisible = true; // only visible entries are offered

    void Init(const QString &AText, bool AIsChecked);
};
using TCheckboxlistEntries = QList<TCheckboxlistEntry>;

int CheckedCount(const TCheckboxlistEntries &Entries);

class TFrmQueryValue : public QDialog
{
    Q_OBJECT
public:
    // An edit with Value and at most MaxLength characters (0: no limit).
    static bool QueryText(const QString &ACaption, int MaxLength, QString &Value);
    // As QueryText, the characters hidden.
    static bool QueryPassword(const QString &ACaption, int MaxLength, QString &Value);
    // A memo with Value, caret at the end; the dialog belongs to OwnerForm.
    static bool QueryMultilineText(const QString &ACaption, QString &Value, QWidget *OwnerForm);
    // An integer edit; negative numbers allowed unless PositiveOnly.
    static bool QueryInteger(const QString &ACaption, int &Value, bool PositiveOnly);
    // A decimal edit with Decimals decimals.
    static bool QueryFloat(const QString &ACaption, double &Value, int Decimals, bool PositiveOnly);
    // As QueryFloat, read and written as a currency amount (at most four decimals).
    static bool QueryCurrency(const QString &ACaption, double &Value, int Decimals, bool PositiveOnly);
    // A check box carrying the question.
    static bool QueryBoolean(const QString &ACaption, bool &Value);
    // A drop-down list of the lines of Options; Value is the index (-1: none). With
    // MustSelect an empty Options returns False at once and nothing selected selects line 0.
    static bool QueryOption(const QString &ACaption, const QString &Options, bool MustSelect, int &Value);
    // A list of Options (up to 30 lines without scrolling); Index out of range selects line 0.
    // No options: False at once.
    static bool QueryList(const QString &ACaption, const QStringList &Options, int &Index);
    static bool QueryList(const QString &ACaption, const QString &Options, int &Index);
    // A check list of the visible entries; OK writes back their checked states. No visible
    // entry: False without a dialog.
    static bool QueryCheckboxList(const QString &ACaption, TCheckboxlistEntries &Options);
    // A list of Options, each with its object (Objects, same order) and its explanation
    // (Details, same order) shown below the list. Value: the object of the line to select,
    // on OK the object of the selected line.
    static bool QueryExplainedList(const QString &ACaption, const QStringList &Options,
                                   const QList<QVariant> &Objects, const QStringList &Details,
                                   QVariant &Value);
    // A date picker (today when Value is 0); with MayEmpty it has a check box and 0 stands
    // for no date. The result carries no time.
    static bool QueryDate(const QString &ACaption, TDateTime &Value, bool MayEmpty);
    // A date picker and a time edit (hours and minutes, with QuerySeconds also seconds);
    // now when Value is 0; with MayEmpty a check box that enables both, unchecked for 0.
    static bool QueryDateTime(const QString &ACaption, TDateTime &Value, bool MayEmpty, bool QuerySeconds);
    // The date-range frame, initialised with Settings and SettingsEntry. OK checks the input
    // and stays open on a wrong one; then the frame's values and display texts are returned
    // and the choice remembered. Cancel sets FromDt and ToDt to 0 and leaves the texts empty.
    static bool QueryDateRange(const QString &ACaption, TDateTime &FromDt, TDateTime &ToDt,
                               QString &FromDtStr, QString &ToDtStr, TSettings *Settings,
                               const QString &SettingsEntry);

    explicit TFrmQueryValue(QWidget *Owner = nullptr);

    // Shows Control at the placeholder and makes the dialog as high as needed for it.
    void ShowControl(QWidget *Control, int Top = -1);
    void accept() override;

    // Controls
    QFrame *PnlTop;
    QLabel *LblCaption;
    QWidget *Shape;
    QLineEdit *EdtText;
    QPlainTextEdit *MmoText;
    TQxcIntEdit *EdtInteger;
    TQxcDecimalEdit *EdtDecimal;
    QCheckBox *ChkBoolean;
    QComboBox *CmbOption;
    QListWidget *LstOption;
    QLabel *LblDetails;
    QListWidget *LstCheckbox;
    QMenu *MnuCheckListBox;
    QAction *MnuCheckListSelectAll;
    QAction *MnuCheckListUnselectAll;
    TQxcDateTimePicker *DtpDate;
    TQxcTimeEdit *EdtTime;
    QCheckBox *ChkDateTime;
    TFraDateRange *FraDateRange;
    QFrame *PnlBottom;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // A list shows up to 30 of its lines without scrolling.
    void FitListHeight(QListWidget *List);
    void SetDialogHeight(int ControlBottom);

    QWidget *FBody;
    TSiLang *siLang;
    const QStringList *FDetails = nullptr;
};
