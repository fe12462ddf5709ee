#pragma once

// The three profile pages of the 24-hour application: systolic and diastolic readings with the
// outlier filter (TFra2430ProfileSysDia), mean arterial pressure (TFra2430ProfileMap) and pulse
// pressure (TFra2430ProfilePP) over time, each with the additional chart (pulse, SpO2 or
// nothing) below. They are views of the recording frame, which fills their charts, lists and
// labels (Fra2430EditHandle, UntWindowMessages.h); each choice of the user goes to it as a
// posted message with the frame as lParam:
//
//   CmbReference     WM_2430_REFERENCE_PERIOD   the chosen period (0: none)
//   CmbTimeWindow    WM_2430_TIME_WINDOW        0 whole period, 1 one day
//   CmbAdditional    WM_ADD_SERIES_2430_CHANGED to the main window (stores the choice and lets
//                    the three frames show or hide their lower chart), then
//                    WM_ADDITIONAL_SERIES_KIND   0 pulse, 1 SpO2, 2 hidden
//   BtnModifyPeriod  WM_2430_MODIFY_PERIOD      the page (TProfileType)
//   CmbFilter,       WM_2430_OUTLIER_FILTER     the chosen filter (Sys/Dia page)
//   BtnSaveFilter
//
// The Sys/Dia page's BtnSaveFilter makes the chosen outlier filter permanent: in a transaction
// of its own, the readings of the period that lie outside the filter are excluded and get the
// filter's tag in front of their remark ("Without" includes every filtered reading again and
// strips the tags). Only what the user does in the frame posts messages; what the recording
// frame writes into the controls posts nothing.

#include "vitalog/devices/BibSpO2.h"
#include "vitalog/views/FraProfile.h"

class QComboBox;
class QLabel;
class QPushButton;

// Which page asks its editor for a print or a period change.
enum TProfileType { ptSysDia = 0, ptMap = 1, ptPP = 2, ptStatistics = 3 };

class TFra2430Profile : public TFraProfile
{
    Q_OBJECT
public:
    TProfileType ProfileType() const { return FType; }
    // The page's printed title ("SYS/DIA", "MAP", "PP").
    QString ProfileTitle() const;
    TO2AdditionalSeries AdditionalSeries() const;
    // Clears Strings and fills it with "<none>" (0) and the current patient's other 24-hour
    // periods, oldest first, as "start - end" (object: pe_id); PeID is left out.
    void FillReferencePeriods(int PeID, QComboBox *Strings);

    void CmbReferenceChange();
    void CmbTimeWindowChange();
    void CmbAdditionalChange();
    void BtnModifyPeriodClick();
    void BtnPrintClick();

    QLabel *Label1;
    QComboBox *CmbReference;
    QLabel *Label2;
    QComboBox *CmbTimeWindow;
    QLabel *Label5;
    QComboBox *CmbAdditional;
    QWidget *Panel1;
    QLabel *Label3;
    QLabel *LblDayStart;
    QLabel *Label4;
    QLabel *LblNightStart;
    QPushButton *BtnModifyPeriod;
    QPushButton *BtnPrint;
    QLabel *LblActiveFilter;

protected:
    // Spec names and scales the charts; LangTable is the page's translation table; the units of
    // the read-out are its texts MmHgId and PerMinId.
    TFra2430Profile(QWidget *AOwner, TProfileType Type, const TProfileFrameSpec &Spec, const QString &LangTable,
                    const char *MmHgId, const char *PerMinId);
    QString Txt(const char *Id) const;
    // The row of the bottom panel that only the Sys/Dia page fills (the outlier filter).
    QWidget *FilterRow() const { return FFilterRow; }

    bool AdditionalChartHidden() const override;
    QString ReadoutUnit(bool Lower) const override;
    QObject *EditorWindow() const override;
    std::unique_ptr<TPrintout> NewPrintout() override;
    QString PdfFileName(const QString &Folder) const override;

    TSiLang *siLang;

private:
    void PostToEditor(int Msg, qintptr WParam);

    TProfileType FType;
    const char *FMmHgId;
    const char *FPerMinId;
    QWidget *FFilterRow;
};

class TFra2430ProfileSysDia : public TFra2430Profile
{
    Q_OBJECT
public:
    explicit TFra2430ProfileSysDia(QWidget *AOwner = nullptr);

    // The filter controls shown when the settings row 2430_ENABLE_FILTER is "YES" (any case).
    void SetFilterControls();
    void CmbFilterChange();
    // Asks, then excludes the readings outside the chosen filter (or includes the filtered
    // ones again for "Without"); a database error rolls everything back and is reported.
    void BtnSaveFilterClick();

    QChartView *CrtSysDia;
    QLabel *LblFilter;
    QComboBox *CmbFilter;
    QPushButton *BtnSaveFilter;

protected:
    bool event(QEvent *Event) override;
};

class TFra2430ProfileMap : public TFra2430Profile
{
    Q_OBJECT
public:
    explicit TFra2430ProfileMap(QWidget *AOwner = nullptr);
    QChartView *CrtMap;
};

class TFra2430ProfilePP : public TFra2430Profile
{
    Q_OBJECT
public:
    explicit TFra2430ProfilePP(QWidget *AOwner = nullptr);
    QChartView *CrtPP;
};
