#pragma once

// A period of time chosen one of five ways (a page each): calendar weeks, months, quarters,
// years or single days. The choice becomes a half-open interval (the first day of the period
// and the first day after it) and two display texts; the host's last choice is remembered in
// the settings as sixteen "|"-separated fields.
//
// A host calls Initialize before showing the frame, CheckControls before accepting, and
// GetValues to read the result.

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuExceptions.h"

#include <QFrame>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;
class TQxcDateTimePicker;
class TQxcIntEdit;
class TSettings;
class TSiLang;

// GetValues on a page whose numbers make no date (a month 13, a year 0): hosts call
// CheckControls first.
QVU_DECLARE_ERROR(EDateRangeError, EQvuError);

class TFraDateRange : public QFrame
{
    Q_OBJECT
public:
    // The pages, in page order.
    enum TPage { pgWeek, pgMonth, pgQuarter, pgYear, pgRange };

    explicit TFraDateRange(QWidget *parent = nullptr);

    // Settings: the store of the remembered choice (null: the per-user store). Entry: its
    // settings entry; empty: "Forms" + CR + the frame's control path, so each host window
    // remembers its own choice. Fills the controls from the remembered choice, or with the
    // defaults when there is none.
    void Initialize(TSettings *Settings, const QString &Entry);
    // The period of the active page; FromDtStr / ToDtStr (either may be null) receive the
    // display texts. SaveSettings writes the remembered choice. Throws EDateRangeError when
    // the numbers make no date.
    void GetValues(TDateTime &FromDt, TDateTime &ToDt, QString *FromDtStr, QString *ToDtStr,
                   bool SaveSettings);
    // Checks the active page; the first failure is reported (MsgBox2), its control focused,
    // and the result is False.
    bool CheckControls();
    // Focuses the first control of the active page.
    void FocusFirstControl();

    // The remembered choice as it is stored.
    QString SettingsText() const;
    const QString &Entry() const { return FEntry; }
    TSettings *Settings() const { return FSettings; }
    int MinYear() const { return FMinYear; }
    int MaxYear() const { return FMaxYear; }
    const QString &DateFormat() const { return FDateFormat; }
    void SetDateFormat(const QString &Value) { FDateFormat = Value; }

    // Today's date as the frame sees it: the system date unless a test set its own clock.
    using TTodaySource = TDateTime (*)();
    static void SetTodaySource(TTodaySource Source);
    static TDateTime TodayDate();

    // The current-period buttons: each fills its own side from today's date.
    void BtnThisWeekFromClick();
    void BtnThisWeekToClick();
    void BtnThisMonthFromClick();
    void BtnThisMonthToClick();
    void BtnThisQuarterFromClick();
    void BtnThisQuarterToClick();
    void BtnThisYearFromClick();
    void BtnThisYearToClick();
    void BtnThisDayFromClick();
    void BtnThisDayToClick();

    // Controls
    QTabWidget *PgcDateRange;
    QWidget *TshWeek;
    QWidget *TshMonth;
    QWidget *TshQuarter;
    QWidget *TshJahr;
    QWidget *TshRange;
    TQxcIntEdit *EdtFromWeek;
    TQxcIntEdit *EdtFromWeekYear;
    TQxcIntEdit *EdtToWeek;
    TQxcIntEdit *EdtToWeekYear;
    TQxcIntEdit *EdtFromMonth;
    TQxcIntEdit *EdtFromMonthYear;
    TQxcIntEdit *EdtToMonth;
    TQxcIntEdit *EdtToMonthYear;
    TQxcIntEdit *EdtFromQuarter;
    TQxcIntEdit *EdtFromQuarterYear;
    TQxcIntEdit *EdtToQuarter;
    TQxcIntEdit *EdtToQuarterYear;
    TQxcIntEdit *EdtFromYear;
    TQxcIntEdit *EdtToYear;
    TQxcDateTimePicker *DtpFromDate;
    TQxcDateTimePicker *DtpToDate;
    QPushButton *BtnThisWeekFrom;
    QPushButton *BtnThisWeekTo;
    QPushButton *BtnThisMonthFrom;
    QPushButton *BtnThisMonthTo;
    QPushButton *BtnThisQuarterFrom;
    QPushButton *BtnThisQuarterTo;
    QPushButton *BtnThisYearFrom;
    QPushButton *BtnThisYearTo;
    QPushButton *BtnThisDayFrom;
    QPushButton *BtnThisDayTo;

private:
    void UpdateTexts();
    void ApplySettingsText(const QString &Text);
    // Fills the from or to side of a page with the current period.
    void FillCurrent(int Page, bool From);
    // Reports a failed check and focuses Control; always False.
    bool Refuse(const QString &Id, QWidget *Control, const QStringList &Values = QStringList());
    bool CheckRange(TQxcIntEdit *Edit, int Min, int Max, const QString &Id, const QStringList &Values = QStringList());
    bool CheckYears(TQxcIntEdit *From, TQxcIntEdit *To);

    TSiLang *siLang;
    TSettings *FSettings = nullptr;
    QString FEntry;
    int FMinYear = 1980;
    int FMaxYear = 2099;
    QString FDateFormat;
    QList<QLabel *> FFromLabels, FToLabels, FWeekLabels, FQuarterLabels, FYearLabels;
};
