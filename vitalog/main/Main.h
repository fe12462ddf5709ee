#pragma once

// The main window of VitalogNX: one page control with the patient page and one page set per
// measurement application (ABI/PWV, 24-hour blood pressure, self-measurement, SpO2), the
// active application's pages shown. It is created after the data module when start-up was
// accepted; when first shown with the database connected it closes the splash window, fills
// the status bar and opens the shared queries; on closing it saves its layouts, commits the
// default transaction and disconnects.

#include <QMainWindow>
#include <QMutex>

class QLabel;
class QStatusBar;
class QTabWidget;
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

    // "Version " and the program file's version.
    static QString VersionText();

    // Controls
    QWidget *PnlHeader;
    QLabel *LblActiveTshCaption;
    QLabel *ImgLogo;
    QTabWidget *PgcMain;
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

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void ShowAppPages();
    void UpdateTexts();

    TSiLang *siLang;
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
