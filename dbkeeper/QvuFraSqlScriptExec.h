#pragma once

// The SQL script runner: a whole script run against a database in one transaction of the
// caller's, a log of every statement with its duration and of the first error, and commit or
// rollback by the user afterwards.

#include "qvu/dbadmin/QvuDb.h"
#include "qvu/ui/QvuCmpDropFilePanel.h"

class QAction;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TSiLang;

enum TScriptStatus { ssNone, ssRunning, ssDone };

class TFraSqlScriptExec : public TQxcDropFilePanel
{
    Q_OBJECT
public:
    explicit TFraSqlScriptExec(QWidget *Parent = nullptr);

    virtual void InitializeFrame(TDbClass Db, TFBTransaction *Transaction);
    // Asks about an open transaction (commit, rollback, or stay).
    virtual bool MayClose();
    virtual void EnableControls();
    void ExecuteScript();
    void LoadFile(const QString &FileName);
    void FilesDropped(const QStringList &FileNames);

    TScriptStatus ScriptStatus() const { return FScriptStatus; }
    TDbScriptResult LastResult() const { return FLastResult; }

    QTabWidget *PgcMain;
    QPlainTextEdit *MmoScript;
    QPlainTextEdit *MmoResult;
    QAction *ActOpen;
    QAction *ActPaste;
    QAction *ActExecute;
    QAction *ActClearScript;
    QAction *ActCommit;
    QAction *ActRollback;
    QAction *ActCopyResult;
    QAction *ActSaveResult;

private:
    void ActOpenExecute();
    void ActPasteExecute();
    void ActCommitExecute();
    void ActRollbackExecute();
    void ActCopyResultExecute();
    void ActSaveResultExecute();
    void UpdateTexts();
    QString Text(const char *Id) const;

    TDbClass FDb = nullptr;
    TFBTransaction *FTransaction = nullptr;
    TScriptStatus FScriptStatus = ssNone;
    TDbScriptResult FLastResult = srOK;
    TSiLang *siLang;
};
