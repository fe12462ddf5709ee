#pragma once

// The main window of VitalogNX: one page control with the patient page and one page set per
// measurement application (ABI/PWV, 24-hour blood pressure, self-measurement, SpO2); the
// active application's pages are shown beside the patient page. It is created after the data
// module when start-up was accepted. The applications' frames come from their adapters
// (UntAppPages.h): a page set appears as its adapter puts frames into its sheets.
//
// The window's parts, one unit each: this file (start, application switch, page guard and
// entry, window messages, closing), MainPatients (the patient page: list, search, patient
// commands, PatientDataChange), MainSettings (the settings command, the view switches),
// MainPrint (the print commands), MainExport (the export menu, spreadsheet and text export)
// and MainGdt (the GDT request import and result export commands).

#include "vitalog/main/UntAppPages.h"

#include <QMainWindow>
#include <QMutex>
#include <QSet>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QItemSelection;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTableView;
class QToolButton;
class TFBDataset;
class TGridLink;
class TLogger;
class TPageControl;
class TSiLang;

class TFrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFrmMain(QWidget *parent = nullptr);
    ~TFrmMain() override;

    // Closes the window without asking (the system ends the program, e.g. at logout).
    void CloseWithoutQuestion();

    bool IsAppAbi() const { return FIsAppAbi; }
    bool IsApp2430() const { return FIsApp2430; }
    bool IsAppTonara() const { return FIsAppTonara; }
    bool IsAppSpO2() const { return FIsAppSpO2; }
    bool AllowChange() const { return FAllowChange; }
    // The window's trace logger (null until the device watcher is created).
    TLogger *Logger() const { return FLogger.get(); }
    // The adapter of an application (null when none is registered).
    TAppPages *AppPages(TAppId Id) const { return FAppPages[Id].get(); }
    // The tab sheets of an application, in page order.
    QList<QWidget *> AppSheets(TAppId Id) const;
    // The patients marked in the list (pa_id), kept until "Remove selection" or re-open.
    const QSet<int> &MarkedPatients() const { return FMarked; }
    // A patient is selected: the patient query stands on a row.
    bool PatientSelected() const;

    // "Version " and the program file's version.
    static QString VersionText();

    // ---- Start, switch, pages (Main.cpp) ----
    void ActDevExecute(TAppId Id);
    void BtnDevicesClick();
    // The application menu as it opens: the SpO2 entry only while Ctrl is held.
    void MnuDevicesPopup(bool CtrlHeld);
    bool PgcMainChanging(int NewIndex);
    void PgcMainChange();
    void ShowPatientsPage();
    void CheckPatientHeight();
    // The one enabling place of the GDT export actions (the GDT commands write its rule).
    void UpdateGdtExportActions();
    // The measure list of the active application (ABI: the measures, else its periods).
    TFBDataset *ActivePeriods() const;
    // On a row of ActivePeriods whose lists (the period's readings) could be read.
    bool ActivePeriodShown() const;
    // The commands that need the current patient's measure or period ("Configured print-out",
    // the GDT export): run by the patient change and by every change of the four lists, which
    // are read again only after the patient's own change handler ran.
    void UpdatePeriodCommands();

    // ---- Patient page (MainPatients.cpp) ----
    void PatientDataChange();
    void ShowPatientHeader();
    void ActNewPatientExecute();
    void ActEditPatientExecute();
    void ActDeletePatientExecute();
    void ActResetOrderExecute();
    void ActUnSelectUnFilterExecute();
    void GrdPatientsClick();
    // Enter in a search edit: filters the list by one or two terms.
    void Search();
    void ClearSearch();
    void EdtSearch1KeyUp();
    // Fills the two search-field lists and selects the stored fields.
    void SetSearchFields();

    // ---- Print commands (MainPrint.cpp) ----
    void ActPrintPatientExecute();
    // The ABI profile page's print button (its frame's button is connected here).
    void BtnPrintGraphClick();
    void ActPrintCfgExecute();
    // The complete printout as one PDF file, always written: PdfFileName, or when empty the
    // name beside the GDT result file (EXPFILE). Returns the file written, empty when none.
    QString ActPrintCplExecute(const QString &PdfFileName = QString());
    void ActCalcListExecute();

    // ---- Export commands (MainExport.cpp) ----
    void ActExportExcelExecute();
    void BtnExportClick();
    // ActExportCSV or ActExportText.
    void ActExportTextExecute(QAction *Sender);

    // ---- GDT exchange (MainGdt.cpp) ----
    // "Import GDT": the request file of IMPFILE, or a box saying it is not there.
    void ActImportGDTExecute();
    // Reads the request file, stores and selects its patient, deletes the file and switches to
    // the requested application (WM_USER + 0x05 after start-up, and the command).
    void ImportGdtRequest();
    // The result of the current ABI measure / 24-hour or self-measurement period.
    void ActExportGDTExecute();
    void ActExportGDT_SMExecute();
    void ActExportGDT_SpO2Execute();
    // On closing: the result of the requested patient's current measure or period when one
    // was made for him and not yet written.
    void GdtPendingResults();

    // ---- Settings and view switches (MainSettings.cpp) ----
    // FromButton: the settings button; without (WM_USER + 0x19) the PWV test is preset.
    void ActSettingsExecute(bool FromButton = true);
    void ActShowFilterExecute();
    void ActShowPulseExecute();
    void ActHelpExecute();
    void ActHiddenFeaturesExecute();

    // Controls
    QWidget *PnlHeader;
    QLabel *LblActiveTshCaption;
    QLabel *LblPatName;
    QLabel *LblForeName;
    QLabel *LblBirthday;
    QLabel *LblPatNo;
    QLabel *LblInsuranceNo;
    QLabel *ImgLogo;
    QPushButton *BtnDevices;
    // Shown beside every application but ABI once the configured-printout command marks its
    // action connected (dynamic property "Connected"); hidden until then.
    QToolButton *BtnPrintCfg;
    QToolButton *BtnHelp;
    QToolButton *BtnClose;
    QMenu *MnuDevices;
    TPageControl *PgcMain;
    QWidget *TshPatient;
    QWidget *TshMeasures;
    QWidget *TshProfiles;
    QWidget *Tsh2430Measures;
    QWidget *Tsh2430ProfileSysDia;
    QWidget *Tsh2430ProfileMap;
    QWidget *Tsh2430ProfilePP;
    QWidget *Tsh2430Statistics;
    QWidget *TshTonMeasures;
    QWidget *TshTonProfileSysDia;
    QWidget *TshTonProfileMap;
    QWidget *TshTonProfilePP;
    QWidget *TshTonStatistics;
    QWidget *TshSpO2Measures;
    QWidget *TshSpO2Profiles;
    QWidget *TshSpO2Statistics;
    QStatusBar *StbMain;
    QLabel *StbPanels[6];
    // Patient page
    QTableView *GrdPatients;
    QMenu *MnuPatients;
    QComboBox *CmbSearchField1;
    QLineEdit *EdtSearch1;
    QLabel *Label2;
    QComboBox *CmbSearchField2;
    QLineEdit *EdtSearch2;
    QPushButton *BtnDisableSearch;
    QPushButton *BtnNewPatient;
    QPushButton *BtnEditPatient;
    QPushButton *BtnDeletePatient;
    QPushButton *BtnPrintPatient;
    QPushButton *BtnCalcList;
    QPushButton *BtnExport;
    QPushButton *BtnImportGDT;
    QPushButton *BtnSettings;
    QMenu *MnuExport;
    // The measures popup menu; attached to no control.
    QMenu *MnuMeasures;
    // Actions
    QAction *ActDevABI;
    QAction *ActDev2430;
    QAction *ActDevTonara;
    QAction *ActDevSpO2;
    QAction *ActClose;
    QAction *ActNewPatient;
    QAction *ActEditPatient;
    QAction *ActDeletePatient;
    QAction *ActPrintPatient;
    QAction *ActPrintCfg;
    QAction *ActPrintCpl;
    QAction *ActCalcList;
    QAction *ActExportGDT;
    QAction *ActExportGDT_SM;
    QAction *ActExportGDT_SpO2;
    QAction *ActExportExcel;
    QAction *ActExportXML;
    QAction *ActImportXML;
    QAction *ActImportGDT;
    QAction *ActExportCSV;
    QAction *ActExportText;
    QAction *ActResetOrder;
    QAction *ActUnSelectUnFilter;
    QAction *ActSettings;
    QAction *ActShowFilter;
    QAction *ActShowPulse;
    QAction *ActHelp;
    QAction *ActHiddenFeatures;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    QAction *NewAction(const char *Name, void (TFrmMain::*Slot)() = nullptr);
    void CreatePatientPage();
    void FormCreate();
    void FormShow();
    void OfferConverter();
    bool FormCloseQuery();
    void FormClose();
    void ShowAppPages();
    void UpdateTexts();
    // LblActiveTshCaption: the name of the first active application.
    void ShowActiveAppCaption();
    QString Txt(const char *Id) const;
    // The first page of an application, the caption of its label.
    void ApplyAppFlags(int Apps);
    void StoreAdditionalSeries(const char *Entry, const QStringList &Codes, int Kind, TAppId Id);
    void PostToProfileFrames(const QList<TAppId> &Apps);
    void MoveSharedSeries(TAppPages &Pages, QWidget *Sheet);
    void MarksChanged(const QItemSelection &Selected, const QItemSelection &Deselected);
    void ReapplyMarks();
    // The print and export commands: their actions, buttons, menus and texts.
    void CreatePrintCommands();
    void CreateExportCommands();
    void CreateGdtCommands();
    QString ExchangeTxt(const char *Id) const;
    // The spreadsheet export of the current patient, or of each marked patient into a sheet of
    // its own, for the active application (Kind: TExcelExportKind).
    void ExportExcelCurrent(int Kind);
    void ExportExcelSelected(int Kind);

    TSiLang *siLang;
    // The texts of the print and export commands.
    TSiLang *siLangExchange = nullptr;
    // The pa_id of the marked rows, rebuilt by each spreadsheet export.
    QList<int> FIntArray;
    // The bare name the text export's save dialog proposes.
    QString FSaveName;
    std::unique_ptr<TAppPages> FAppPages[AppCount];
    std::unique_ptr<TLogger> FLogger;
    TGridLink *FPatientsLink = nullptr;
    QSet<int> FMarked;
    bool FReapplyingMarks = false;
    bool FShown = false;
    bool FClosed = false;
    bool FAskOnClose = true;
    bool FAllowChange = false;
    bool FIsAppAbi = false;
    bool FIsApp2430 = false;
    bool FIsAppTonara = false;
    bool FIsAppSpO2 = false;
    // Guards the receive buffer of the ABI device watcher against the HID read thread.
    QMutex FRcvLock;
};

// The one main window (null while none exists).
extern TFrmMain *FrmMain;

// Hooks of the GDT exchange (installed by its commands; empty: nothing happens): the import of
// the request file (WM_USER + 0x05) and the result files of a marked patient on closing.
extern std::function<void(TFrmMain &Main)> GdtImportRequestProc;
extern std::function<void(TFrmMain &Main)> GdtPendingResultsProc;
// The save dialog of the text export: the file chosen (asked before overwriting), empty when
// cancelled. Tests replace it.
using TSaveDialogProc = std::function<QString(QWidget *Owner, const QString &Filter, const QString &DefaultExt,
                                              const QString &Proposal)>;
extern TSaveDialogProc SaveDialogProc;
// The program the converter offer starts from the program folder (tests replace it).
extern QString ConverterProgramName; // "Konverter"
