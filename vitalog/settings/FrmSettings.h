#pragma once

// The main program's settings dialog: the options all workstations share (rows of the
// settings table: doctor, GDT files, PAOD limits, print targets and PDF folder, the limits
// and chart switches of the 24-hour and self-measurement applications, the configured
// printouts) and those of the user (the device ports, the alternative PDF folder). Its tabs
// follow the enabled applications (Misc\Apps). It tells its caller whether the device objects
// must be re-created and whether a pressure-sensor test of the ABI device is to start.

#include <QDialog>
#include <QString>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TFraInterfaceTabs;
class TGrpPrintCfg;
class TQxcDecimalEdit;
class TQxcIntEdit;
class TSiLang;

// A window's table ":/vitalog/devices/lang/<Name>.lang" of the settings dialog, linked to the
// data module's dispatcher.
TSiLang *NewSettingsLang(const QString &Name, QObject *Owner);

class TFrmSettings : public QDialog
{
    Q_OBJECT
public:
    // Shows the dialog (StartTestB true: on the test-mode tab). On OK (IDOK) the settings are
    // stored and the three flags set; else IDCANCEL and the flags stay as they were. The FTDI
    // library is loaded while the dialog is open.
    static int Execute(QWidget *Owner, bool &StartTestA, bool &StartTestB, bool &ResetDevice);

    TFrmSettings(QWidget *Owner, bool StartTestB);
    ~TFrmSettings() override;

    // Loads every control from the settings.
    void SetControls();
    // The checks of OK; the first failure shows its tab, focuses its control, reports and
    // gives false.
    bool CheckControls();
    // Stores every setting; an error while the configured printouts are written is rolled
    // back and reported, the other settings stay stored.
    void SaveControls();
    void BtnOKClick();
    void BtnStartTestModeAClick();
    void BtnStartTestModeBClick();
    void ChbDestPDFClick();
    void EdtCopyPDFPathChange();
    void ChbUTF8Click();
    void BtnImpFileClick();
    void BtnExpFileClick();
    void BtnPDFPathClick();
    void BtnCopyPDFPathClick();
    void ActRangeExtendExecute();

    bool IsAppABI() const { return FIsAppABI; }
    bool IsApp2430() const { return FIsApp2430; }
    bool IsAppTonara() const { return FIsAppTonara; }
    bool IsAppSpO2() const { return FIsAppSpO2; }
    bool StartTestA() const { return FStartTestA; }
    bool StartTestB() const { return FStartTestB; }
    bool ResetDevice() const { return FResetDevice; }

    QTabWidget *PgcSettings;
    QWidget *TshDoctor;
    QLineEdit *EdtName;
    QLineEdit *EdtStreet;
    QLineEdit *EdtCity;
    QLineEdit *EdtPhone;
    QLineEdit *EdtFax;
    QCheckBox *ChbLoggerEnabled;
    QWidget *TshImpExp;
    QLineEdit *EdtImpFile;
    QPushButton *BtnImpFile;
    QLineEdit *EdtExpFile;
    QPushButton *BtnExpFile;
    QCheckBox *ChbPdfWithGdt;
    QCheckBox *ChbPermanentGDTExport;
    QCheckBox *ChbUTF8;
    QCheckBox *ChbBOM;
    QWidget *TshRating;
    TQxcDecimalEdit *Edt1;
    TQxcDecimalEdit *Edt2;
    TQxcDecimalEdit *Edt3;
    TQxcDecimalEdit *Edt4;
    QWidget *TshTestMode;
    QPushButton *BtnStartTestModeA;
    QPushButton *BtnStartTestModeB;
    QWidget *TshPrintOptions;
    QCheckBox *ChbDestPrinter;
    QCheckBox *ChbDestPDF;
    QCheckBox *ChbMonochrome;
    QCheckBox *ChbPreview;
    QLabel *LblPDFPath;
    QLineEdit *EdtPDFPath;
    QPushButton *BtnPDFPath;
    QLabel *LblCopyPDFPath;
    QLineEdit *EdtCopyPDFPath;
    QPushButton *BtnCopyPDFPath;
    TGrpPrintCfg *GrpPrintCfg;
    QWidget *Tsh2430Limits;
    TQxcIntEdit *Edt2430Limits[15]; // Sys, Dia, Puls, MAP, PP of Total, Day, Night
    QWidget *Tsh2430Profile;
    QCheckBox *ChbCover;
    QCheckBox *ChbLimits;
    QCheckBox *Chb2430LimitLegend;
    QCheckBox *ChbEnableFilter;
    QWidget *TshTonaraLimits;
    TQxcIntEdit *EdtTonLimits[15];
    TQxcDecimalEdit *EdtTonLimitBMI;
    QWidget *TshTonaraProfile;
    QCheckBox *ChbTonCover;
    QCheckBox *ChbTonLimits;
    TFraInterfaceTabs *Interfaces;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    QAction *ActRangeExtend;

private:
    QWidget *NewTab(const char *Name);
    QWidget *LimitsPage(const char *Name, bool Tonara, TQxcIntEdit *(&Edits)[15]);
    void ShowTabs();
    void UpdateTexts();
    QString Txt(const char *Id) const;
    // The message of a failed check on its tab and control.
    bool Refuse(QWidget *Tab, QWidget *Control, const QString &Message);
    // A GDT file chosen for the edit.
    void ChooseGdtFile(QLineEdit *Edit);
    void ChooseFolder(QLineEdit *Edit);

    TSiLang *siLang;
    bool FIsAppABI = false;
    bool FIsApp2430 = false;
    bool FIsAppTonara = false;
    bool FIsAppSpO2 = false;
    bool FStartTestA = false;
    bool FStartTestB = false;
    bool FResetDevice = false;
};
