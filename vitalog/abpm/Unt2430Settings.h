#pragma once

// The RI-2430 programming dialog: reads the recorder's plan, clock and maximum cuff pressure
// when it opens, lets the user choose the mode, the day and night starts and intervals, the
// display and the maximum cuff pressure, checks the input, confirms that the memory will be
// cleared, checks once more that a recorder answers, and after it closed writes plan, clock,
// memory clearing and cuff pressures in that order. Every conversation runs on the
// user-interface thread with the activity window shown (UntActivity.h); the program-wide
// device object Dev2430 carries it.

#include "vitalog/core/UntDialogs.h"
#include "vitalog/devices/BibRI2430.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QTimer;
class TQxcIntEdit;
class TSiLang;
struct T2430Port;

class TFrmRI2430Settings : public QDialog
{
    Q_OBJECT
public:
    // Reads the recorder (SetControls; IDABORT without showing anything when that fails),
    // shows the dialog, and with OK programs the recorder (ReadControls). Returns IDOK,
    // IDCANCEL or IDABORT; a channel error while programming is shown and gives IDABORT.
    static int Execute(QWidget *Owner, TDialogMode DialogMode);

    TFrmRI2430Settings(QWidget *Owner, TDialogMode DialogMode);

    bool SetControls();
    bool CheckControls();
    // Programs the recorder; false when its channel did not open (the user was told).
    bool ReadControls();
    void BtnOKClick();
    void GrpModeClick();
    void TimerTimer();

    const TCond2430 &Condition() const { return FCondition; }
    // The mode chosen (-1: none).
    int ModeIndex() const;
    void SetModeIndex(int Index);

    QWidget *PnlTop;
    QLabel *Label3;
    QLabel *LblPatName;
    QGroupBox *GrpMode;
    QRadioButton *RbtMode[3];
    QGroupBox *GrpDateTime;
    QLabel *LblSysTimeCaption;
    QLabel *LblDevTimeCaption;
    QLabel *LblSysTime;
    QLabel *LblDevTime;
    QGroupBox *GrpIntervals;
    QLabel *LblDay;
    QLabel *LblNight;
    QLabel *LblStart;
    QLabel *LblInterval;
    TQxcIntEdit *EdtStart1;
    TQxcIntEdit *EdtStart2;
    QLabel *LblStart1Suffix;
    QLabel *LblStart2Suffix;
    QComboBox *CmbIntvl1;
    QComboBox *CmbIntvl2;
    QGroupBox *GrpActions;
    QCheckBox *ChbApplySysTime;
    QCheckBox *ChbDisplay;
    QCheckBox *ChbClearMemory;
    QGroupBox *GrpMisc;
    QLabel *LblInflation;
    TQxcIntEdit *EdtInflation;
    QLabel *LblInflationUnit;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    QTimer *Timer;

private:
    QString Txt(const char *Id) const;
    TDevRI2430 &Dev() const;
    // The port by the settings; an empty Name: the user was told why (or the search found
    // nothing, Searched set).
    T2430Port ChoosePort();
    void ShowNoInterface();
    void ShowNotRecognised();
    void ShowNoDevice(const QString &Heading);
    bool Invalid(QWidget *Focus, const char *TextId, const char *DetailId);

    TSiLang *siLang;
    QButtonGroup *FModes;
    TDialogMode FDialogMode;
    TCond2430 FCondition;
    TDateTime FStartTimeDev = 0;
    TDateTime FStartTimeForm = 0;
    bool FOldCommandSet = false;
};
