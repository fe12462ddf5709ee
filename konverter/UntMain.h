#pragma once

// The converter's window: the connection settings of the main program's installation, one
// page per kind of source with its file, Connect and "Start transfer", the log and the
// progress. Connect checks both databases and logs each step; "Start transfer" runs the
// migration the source's schema version names, shows the end message and offers the log.

#include "konverter/UntConvertHost.h"
#include "qvu/db/QvuIboFirebird.h"

#include <QStringList>
#include <QWidget>

class QAction;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class TDM;
class TFBConnection;
class TFBTransaction;
class TSiLang;

// The server version of a source, as the Connect checks ask for it (tests answer for servers
// that are not at hand).
using TServerVersionProc = TServerVersion (*)(TFBConnection *Connection);
extern TServerVersionProc ServerVersionProc; // IboServerVersion

class TFrmMain : public QWidget, public TConvertHost
{
    Q_OBJECT
public:
    // The kinds of source, in the order of CmbSourceDB and of the pages.
    enum TSourceKind { skABI, skVitalog, skVlNx4, skVlNx5 };

    explicit TFrmMain(TDM &Dm, QWidget *Parent = nullptr);
    ~TFrmMain() override;

    void FormShow();
    void CmbSourceDBChange();
    void BtnSearchDestDBClick();
    void BtnSearchABIClick();
    void BtnSearchVitalogClick();
    void BtnSearchVlNx4Click();
    void BtnSearchVlNx5Click();
    void BtnConnectABIClick();
    void BtnConnectVitalogClick();
    void BtnConnectVlNx4Click();
    void BtnConnectVlNx5Click();
    void BtnConvertABIClick();
    void BtnConvertVitalogClick();
    void BtnConvertVlNx4Click();
    void BtnConvertVlNx5Click();
    void ActSaveLogExecute();
    void BtnCloseClick();

    // State of the last Connect or run.
    bool GlobalError() const { return FGlobalError; }
    bool DecideError() const { return FDecideError; }
    const QStringList &PatientList() const { return FPatientList; }
    // The log as the window shows it.
    QString LogText();

    // TConvertHost
    QString Text(const QString &Id) const override;
    void Log(const QString &Line) override;
    void SetProgressMax(int Max) override;
    void SetProgress(int Position) override;
    void ShowCurrentPatient(const QString &Text) override;
    void SetDecideError() override { FDecideError = true; }
    void SetGlobalError() override { FGlobalError = true; }
    int ExecutePatientList(const QStringList &List) override;
    void ShowWarning(const QString &Text, const QString &Text2) override;

    // Controls
    QLabel *LblServer;
    QLineEdit *EdtServer;
    QLabel *LblUserName;
    QLineEdit *EdtUserName;
    QLabel *LblPassword;
    QLineEdit *EdtPassword;
    QLineEdit *EdtDest;
    QPushButton *BtnSearchDestDB;
    QComboBox *CmbLangVlNx;
    QComboBox *CmbSourceDB;
    QLabel *LblInstType;
    QStackedWidget *PgcMain;
    QLineEdit *EdtSrcABI;
    QPushButton *BtnSearchABI;
    QPushButton *BtnConnectABI;
    QPushButton *BtnConvertABI;
    QLineEdit *EdtSrcVl3;
    QPushButton *BtnSearchVitalog;
    QPushButton *BtnConnectVitalog;
    QPushButton *BtnConvertVitalog;
    QLineEdit *EdtSrcVlNx4;
    QPushButton *BtnSearchVlNx4;
    QPushButton *BtnConnectVlNx4;
    QPushButton *BtnConvertVlNx4;
    QLineEdit *EdtSrcVlNx5;
    QPushButton *BtnSearchVlNx5;
    QPushButton *BtnConnectVlNx5;
    QPushButton *BtnConvertVlNx5;
    QLabel *LblCurrPat;
    QPlainTextEdit *MmoLog;
    QAction *ActSaveLog;
    QPushButton *BtnClose;
    QProgressBar *ProgressBar;
    QStatusBar *StbMain;
    // The file dialogs, made when they are needed (tests answer them from their modal loop).
    QFileDialog *DlgOpen = nullptr;
    QFileDialog *DlgSave = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    struct TPage
    {
        QLineEdit *Source;
        QPushButton *Connect;
        QPushButton *Convert;
        TFBConnection *Connection;
        TFBTransaction *Transaction;
    };
    TPage Page(TSourceKind Kind) const;
    void UpdateTexts();
    void LoadDefaults();
    // The machine store's database mode; exactly "LOC" is a local installation.
    QString Mode() const;
    bool LocalInstallation() const;
    void SearchFile(QLineEdit *Edit, const QString &FilterId);
    // False (with the message box) when the target or the source file is missing.
    bool CheckFiles(QLineEdit *Source);
    void Connect(TSourceKind Kind);
    void ConnectVitalog();
    // Ready: the checks passed; the progress is set up and "Start transfer" enabled, else
    // both databases are closed.
    void FinishConnect(TSourceKind Kind, bool Ready);
    void InitProgress(TSourceKind Kind);
    // Runs a button's or action's handler; an exception it lets through is shown in a box.
    void Guarded(void (TFrmMain::*Handler)());
    // Logs a database error of the client between two separator lines.
    void LogDatabaseError(const QString &Separator, const class EFBError &Error);
    void Convert(TSourceKind Kind);
    void Dispatch(TSourceKind Kind);
    // The end of a run that did not fail: end message, log offer.
    void EndOfRun();
    // A run ended by an error: nothing of it stays, both connections close, the message shows.
    void AbortRun(TSourceKind Kind, const QString &Message);
    void FlushLog();

    TDM &FDm;
    TSiLang *siLang;
    bool FShown = false;
    bool FRunning = false;
    bool FGlobalError = false;
    bool FDecideError = false;
    bool FLogOffer = false;
    QStringList FPatientList;
    PCharArray FPCA = &CharArray1252;
    QStringList FPendingLog;
};
