#pragma once

// The window of the SQL script runner: the runner frame on a transaction of its own, with a
// menu and an optional warning.

#include "qvu/dbadmin/QvuDb.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QWidget;
class TFraSqlScriptExec;
class TSiLang;

class TFrmSqlScriptExec : public QDialog
{
    Q_OBJECT
public:
    // True when the last run ended with srOK, and when no script was run.
    static bool Execute(TDbClass Db, TFBConnection *Connection, bool ShowWarning);
    static bool Execute(TDbClass Db, TFBConnection *Connection, const QStringList &Script, bool ShowWarning,
                        bool ImmediateExecute);
    static bool Execute(TDbClass Db, TFBConnection *Connection, const QString &ScriptFilename, bool ShowWarning,
                        bool ImmediateExecute);

    TFrmSqlScriptExec(TDbClass Db, TFBConnection *Connection, QWidget *Owner = nullptr);
    ~TFrmSqlScriptExec() override;
    // Script into the memo (when given), the warning, and whether it runs at first activation.
    void Setup(const QStringList &Script, bool ShowWarning, bool ImmediateExecute);
    bool Succeeded() const;

    TFraSqlScriptExec *FraScript;
    QWidget *PnlWarning;

protected:
    bool event(QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void reject() override;

private:
    TDbClass FDb;
    TFBTransaction *FTrans;
    bool FImmediateExecute = false;
    bool FHadFirstRun = false;
    TSiLang *siLang;
};
