#pragma once

// The page "Measurements" of the ABI application (TFraMeas): the selected patient's ABI/PWV
// measures, newest first, and the selected one around the body figure: arm pressures, pulse
// and arrhythmia, leg systolics, arm differences, the ABI of each side, the pulse-wave
// velocities, height and BMI, the cuff errors, the remarks, one oscillation chart per cuff and
// the PAOD legend. From here the user starts a new ABI or ABI+PWV measurement in the live view
// (TFraViewMeas), deletes a measure, prints it or writes it as a PDF file, edits its remarks
// and opens the raw-data viewers.
//
// The main window creates the frame once, hands it its GDT export action, installs
// SrcMeasDataChange as the data-change handler of DMMain->SrcMeasures and posts
// WM_UPDATE_PWV_LABELS after a patient's height changed.
//
// The printout of a measure lives above this library: the frame gets it through the hook
// AbiMeasPrintoutProc, which the report library installs (InstallAbiMeasPrintout). Without a
// hook the print command says that printing is not available.

#include "qvu/core/QvuDateTime.h"
#include "vitalog/abi/FraViewMeas.h"
#include "vitalog/devices/UntOszProfile.h"

#include <QFrame>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QChartView;
class QImage;
class QLabel;
class QPushButton;
class QTableView;
class TFBDataSource;
class TGridLink;
class TSiLang;

// One printout of a measure as the print command drives it.
class TAbiMeasPrint
{
public:
    virtual ~TAbiMeasPrint() = default;
    virtual int Pages() const = 0;
    // The print dialog; true when the user confirmed (the choice is kept for Print).
    virtual bool ExecDlgPrint(QWidget *Owner, int SelectionFrom, int SelectionTo) = 0;
    // Prints the chosen pages; false when nothing could be printed.
    virtual bool Print() = 0;
    // The print preview, modal (the user may print or write a PDF from there).
    virtual void Preview(QWidget *Owner) = 0;
    // Writes every page into FileName; false with the reason in Error when no file was written
    // (a printout without pages writes none).
    virtual bool PrintToPdf(const QString &FileName, QString &Error) = 0;
};

struct TAbiMeasPrintArgs
{
    int PaId = 0;
    QChart *CrtLegLeft = nullptr;
    QChart *CrtLegRight = nullptr;
    QChart *CrtArmLeft = nullptr;
    QChart *CrtArmRight = nullptr;
    const QImage *Figure = nullptr;
    int MeId = 0;
};

using TAbiMeasPrintoutProc = std::function<std::unique_ptr<TAbiMeasPrint>(const TAbiMeasPrintArgs &Args)>;
// The printout of one measure (empty: printing is not available).
extern TAbiMeasPrintoutProc AbiMeasPrintoutProc;

// The PDF file of a measure: Folder (without its trailing separator) + "/abi_" + PaNo + "_" +
// the date as "yyyymmdd_hhnnss" + "_m.pdf". "/", "\" and control characters of PaNo become "_",
// so a patient number cannot lead out of the folder.
QString AbiMeasPdfFileName(const QString &Folder, const QString &PaNo, TDateTime DatePre);

// The systolic estimate of a leg whose cuff ended with an error: the pressure of the first
// sample (in pr_id order) whose pulse level is at least half the largest; 0 when there are not
// at least two samples.
int LegSystoleEstimate(const QList<QPair<int, int>> &PlPr);

class TFraMeas : public QFrame
{
    Q_OBJECT
public:
    explicit TFraMeas(QWidget *AOwner);
    ~TFraMeas() override;

    // The main window's GDT export action (not owned); it becomes the action of BtnGdtExport.
    void SetActExportGDT(QAction *Action);
    // The switch the main window sets while another page than this one is shown.
    bool DoPostMessage() const { return FDoPostMessage; }
    void SetDoPostMessage(bool Value) { FDoPostMessage = Value; }

    // Shows the selected measure (the data-change handler of DMMain->SrcMeasures).
    void SrcMeasDataChange(TFBDataSource *Sender = nullptr);
    // WM_UPDATE_PWV_LABELS: the PWV group from the stored values, without asking pwts.
    void wmUpdatePWVLabels();

    void ActNewMeasurementExecute();
    void ActABI_PWVExecute();
    // The settings' pressure-sensor test A or B in the live view.
    void StartSensorTest(bool TestB);
    void ActDeleteMeasureExecute();
    void ActPrintMeasureExecute();
    void ActEditRemarksExecute();
    void ActFactorExecute();
    void BtnPWAClick();
    void Panel1Resize();

    TOszProfile &Profile(TPosition Pos) const;
    QChartView *ChartView(TPosition Pos) const;

    // Actions
    QAction *ActNewMeasurement, *ActABI_PWV, *ActDeleteMeasure, *ActPrintMeasure, *ActEditRemarks, *ActFactor;
    // Controls
    QTableView *GrdMeasures;
    QPushButton *BtnNewMeasurement, *BtnAPI_PWV, *BtnDeleteMeas, *BtnPrintMeas, *BtnEditRemarks, *BtnGdtExport, *BtnPWA;
    QChartView *CrtArmRight, *CrtArmLeft, *CrtLegRight, *CrtLegLeft;
    QWidget *Panel1, *Panel10;
    QLabel *Image7;
    QLabel *LblSysLeftTop, *LblDiaLeftTop, *LblPPLeftTop, *LblPulLeftTop, *LblArrLeftTop;
    QLabel *LblSysRightTop, *LblDiaRightTop, *LblPPRightTop, *LblPulRightTop, *LblArrRightTop;
    QLabel *LblSysLeftBottom, *LblSysRightBottom, *LblDiaLeftBottom, *LblDiaRightBottom;
    QLabel *LblDiaLeftBottomCaption, *LblDiaRightBottomCaption;
    QLabel *LblDiffSysO, *LblDiffDiaO;
    QLabel *LblABILeft, *LblABIRight;
    QLabel *LblPWVLeft, *LblPWVRight, *LblAoPWV, *Label42, *Label40, *Label43;
    QLabel *LblPWVLeftUnit, *LblPWVRightUnit, *LblAoPWVUnit;
    QLabel *LblPaSize, *LblBMI;
    QLabel *LblErrArmLeft, *LblErrArmRight, *LblErrLegLeft, *LblErrLegRight;
    QLabel *Label18, *Label19;
    QLabel *LblLimit1, *LblLimit2, *LblLimit3, *LblLimit4;

protected:
    bool event(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void BuildControls();
    void UpdateTexts();
    void FillLegend();
    QString Text(const char *Id) const;
    bool MeasureSelected() const;
    int MeId() const;
    void ShowValues();
    void ShowNoMeasure();
    void ShowHeightAndBmi(double Height);
    // ABI of a side ("-" in black and 0 when the greater arm systolic is 0).
    double ShowAbi(QLabel *Label, int Leg, int ArmMax);
    void ShowPwvGroup(bool Show, double AbiLeft, double AbiRight);
    void SetPwvGroupVisible(bool Visible);
    void UpdateChartTitles();
    void ShowLegDetails(bool Show);
    void StartMeasurement(bool Pwv);
    // The live view on this frame's page, made on first use: it takes the page's whole area
    // while it is shown, and the results come back when it is hidden.
    TFraViewMeas &ViewMeas();
    void ShowViewMeas(TRunMode Mode);
    void Refresh();

    std::unique_ptr<TOszProfile> FProfileTopLeft, FProfileTopRight, FProfileBottomLeft, FProfileBottomRight;
    QAction *FActExportGDT = nullptr;
    bool FDoPostMessage = false;
    TGridLink *FGridLink = nullptr;
    TSiLang *siLang = nullptr;
    QList<QLabel *> FTagged;
};
