#pragma once

// The connect dialog of the administration tool: shows what it connects to, tries to connect
// through a TDbClass and, while that fails, shows the error and tries again after a fixed wait
// until it succeeds or the user cancels. An attempt blocks the user-interface thread; Cancel is
// hidden meanwhile, so an attempt is never interrupted.

#include "qvu/dbadmin/QvuDb.h"

#include <QDialog>

#include <functional>

class QFrame;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QTimer;
class TSiLang;

// Registers the library's text tables (once, before the first window reads them).
void InitDbAdminResources();

class TFrmDbConnect : public QDialog
{
    Q_OBJECT
public:
    // True when the connection was made, false when the user cancelled. The arguments go
    // unchanged to Db's ConnectDatabase at each attempt; WaitSeconds (at least 1) is the pause
    // between attempts.
    static bool Execute(TDbClass Db, const QString &Server, const QString &Database, const QString &Username,
                        const QString &Role, const QString &Password, const QString &Charset, const QString &Provider,
                        const QString &Dialect, const QString &Params, TFBConnection *Connection,
                        TFBTransaction *Transaction, int WaitSeconds, QWidget *OwnerForm);

    // The clock of the countdown in milliseconds (tests replace it; empty: the system clock).
    static void SetClock(const std::function<qint64()> &Clock);

    explicit TFrmDbConnect(QWidget *OwnerForm = nullptr);
    ~TFrmDbConnect() override;

    // Sets the fields as Execute does and prepares the labels; the first attempt follows
    // once the window is shown.
    void Init(TDbClass Db, const QString &Server, const QString &Database, const QString &Username, const QString &Role,
              const QString &Password, const QString &Charset, const QString &Provider, const QString &Dialect,
              const QString &Params, TFBConnection *Connection, TFBTransaction *Transaction, int WaitSeconds);

    int Attempt() const { return FVersuch; }

    QFrame *PnlLogo;
    QLabel *ImgLogo;
    QLabel *LblAction;
    QLabel *LblDb;
    QLabel *StaLastError;
    QLabel *LblLastError;
    QMenu *MnuLastError;
    QAction *MnuCopyErrMsg;
    QFrame *PnlDb;
    QLabel *ImgFirebird;
    QFrame *ShpBottom;
    QLabel *LblVersuch;
    QPushButton *BtnCancel;
    QTimer *Timer;

    void BtnCancelClick();
    void TimerTimer();
    void LblVersuchDblClick();
    void MnuCopyErrMsgClick();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void reject() override;

private:
    void wmAfterShow();
    void DoAttempt();
    void Countdown();
    void CloseWith(int Result);
    void PlaceLogos();

    TDbClass FDb = nullptr;
    QString FServer;
    QString FDatabase;
    QString FUsername;
    QString FRole;
    QString FPassword;
    QString FCharset;
    QString FProvider;
    QString FDialect;
    QString FParams;
    TFBConnection *FConnection = nullptr;
    TFBTransaction *FTransaction = nullptr;
    bool FWannaCancel = false;
    int FWaitSeconds = 10;
    int FVersuch = 0;
    qint64 FNextTry = 0; // clock milliseconds of the next attempt
    bool FAttempting = false;
    TSiLang *siLang;
};
