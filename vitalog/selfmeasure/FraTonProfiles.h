#pragma once

// The three profile pages of the self-measurement application: systolic and diastolic readings
// (TFraTonProfileSysDia), mean arterial pressure (TFraTonProfileMap) and pulse pressure
// (TFraTonProfilePP) over time, each with the additional chart (pulse, weight, BMI or nothing)
// below. They are views of the series editor, which fills their charts and writes their
// controls (FraTonaraEditHandle, UntWindowMessages.h); each choice of the user goes to it as a
// posted message with the frame as lParam:
//
//   GrpFilter        WM_TON_FILTER          0 all readings, 1 morning, 2 afternoon
//   CmbTimeScope     WM_TON_TIME_SCOPE      0 total .. 5 year
//   ChbPartial       WM_TON_PARTIAL_RANGE   1 ticked, 0 cleared
//   DtpFrom, DtpTo   WM_TON_DATE_RANGE      0 (the range is in PartialStart and PartialEnd)
//   CmbAdditional    WM_TON_ADDITIONAL_SERIES_CHANGED to the main window (stores the choice and
//                    lets the three frames show or hide their lower chart), then
//                    WM_ADDITIONAL_SERIES_KIND   0 pulse, 1 weight, 2 BMI, 3 hidden
//
// Choosing BMI for a patient without a height (below 10 cm) asks for it; after OK the Sys/Dia
// page posts WM_ADDITIONAL_SERIES_KIND once more so that the editor draws the BMI with it.
// What the editor writes into the controls posts nothing: the combo boxes, the radio group and
// the check box answer only the user, and the editor writes the date pickers with their
// signals blocked.

#include "vitalog/devices/BibTonara.h"
#include "vitalog/reports/BibTonPrintouts.h"
#include "vitalog/views/FraProfile.h"

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;

class TFraTonProfile : public TFraProfile
{
    Q_OBJECT
public:
    // The page's printed title ("SYS/DIA", "MAP", "PP").
    QString ProfileTitle() const;
    TAdditionalSeries AdditionalSeries() const;
    // The chosen readings of GrpFilter: 0 all, 1 morning, 2 afternoon (-1 none).
    int FilterIndex() const;
    void SetFilterIndex(int Index);
    // The partial range as the pickers show it (first and last day).
    TDateTime DateFrom() const;
    TDateTime DateTo() const;
    // What the page's sheets take: the current period and patient, the page's title, charts and
    // additional series; the profile sheet also the partial range of the pickers. The weight
    // sheet takes the charts of the page it is printed from.
    TTonProfileArgs ProfileArgs() const;
    TTonWeightArgs WeightArgs() const;
    // The unit texts of the lower chart's read-out by additional series.
    const std::array<QString, 4> &AddCaptions() const { return FAddCaptions; }

    void GrpFilterClick();
    void CmbTimeScopeChange();
    void ChbPartialClick();
    void DtpFromChange();
    void CmbAdditionalChange();
    void BtnPrintClick();

    QGroupBox *GrpFilter;
    QLabel *Label1;
    QComboBox *CmbTimeScope;
    QCheckBox *ChbPartial;
    QDateEdit *DtpFrom;
    QLabel *Label2;
    QDateEdit *DtpTo;
    QLabel *Label3;
    QComboBox *CmbAdditional;
    QPushButton *BtnPrint;

protected:
    // Spec names and scales the charts; LangTable is the page's translation table; the units of
    // the read-out are its texts MmHgId and PerMinId; PdfSuffix ends the PDF file's name.
    TFraTonProfile(QWidget *AOwner, const TProfileFrameSpec &Spec, const QString &LangTable, const char *MmHgId,
                   const char *PerMinId, const char *PdfSuffix);
    QString Txt(const char *Id) const;
    // After the height dialog ended with OK (BMI chosen for a patient without height).
    virtual void HeightEntered() {}
    void PostToEditor(int Msg, qintptr WParam);

    bool AdditionalChartHidden() const override;
    QString ReadoutUnit(bool Lower) const override;
    QString ReadoutText(bool Lower, const QString &Value) const override;
    QObject *EditorWindow() const override;
    std::unique_ptr<TPrintout> NewPrintout() override;
    QString PdfFileName(const QString &Folder) const override;

    TSiLang *siLang;

private:
    void UpdateTexts();

    const char *FMmHgId;
    const char *FPerMinId;
    const char *FPdfSuffix;
    QButtonGroup *FFilterButtons;
    std::array<QString, 4> FAddCaptions;
};

class TFraTonProfileSysDia : public TFraTonProfile
{
    Q_OBJECT
public:
    explicit TFraTonProfileSysDia(QWidget *AOwner = nullptr);
    QChartView *CrtSysDia;

protected:
    void HeightEntered() override;
};

class TFraTonProfileMap : public TFraTonProfile
{
    Q_OBJECT
public:
    explicit TFraTonProfileMap(QWidget *AOwner = nullptr);
    QChartView *CrtMap;
};

class TFraTonProfilePP : public TFraTonProfile
{
    Q_OBJECT
public:
    explicit TFraTonProfilePP(QWidget *AOwner = nullptr);
    QChartView *CrtPP;
};
