#pragma once

// The SQL editor: one statement at a time in a transaction of its own with explicit commit and
// rollback, results in an editable grid, parameters asked through the attribute editor, a
// history of the last 24 statements per database kept in an XML file, and exports of the
// result as a table or as an SQL data script.

#include "qvu/core/QvuLinkList.h"
#include "qvu/dbadmin/QvuBusoAttributes.h"
#include "qvu/dbadmin/QvuDb.h"
#include "qvu/export/QvuTableExport.h"
#include "qvu/ui/QvuFra_Base.h"

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableView;
class QToolBar;
class QToolButton;
class TFBTableModel;
class TSiLang;

namespace Firebird {
class IAttachment;
}

// ---- Statement history ------------------------------------------------------------------------

class TSqlHistorySql : public TListNode
{
public:
    explicit TSqlHistorySql(const QString &ASql = QString()) : Sql(ASql) {}
    QString Sql;
};

// The statements of one database, oldest first, at most 24.
class TSqlHistoryDb : public TLinkList
{
public:
    static constexpr int MaxEntries = 24;

    QString DbName;
    // An equal statement (IsEqualSql) moves to the newest place with the new text, else a new
    // entry is appended; the oldest entries beyond 24 go. Returns the newest entry.
    TSqlHistorySql *AddSql(const QString &Sql);
    // Equal after trimming both, with case.
    static bool IsEqualSql(const QString &Sql1, const QString &Sql2);
    // Raised whenever an entry is freed: an editor's position in the history is valid only
    // while the generation it was taken in lasts.
    int Generation() const { return FGeneration; }
    void ClearEntries();

private:
    int FGeneration = 0;
};

class TSqlHistoryList : public TLinkList
{
public:
    // $XDG_DATA_HOME/Telvar/TelvarSqlHistory.xml
    static QString HistoryFilename();
    // The history key of a database string: the part after the first ":" reduced to its file
    // name without folder and extension.
    static QString ExtractDbName(const QString &DatabaseString);
    // Reads the file (no DTD, no entities); the history keyed SkipDbName stays as it is in
    // memory, other histories are replaced by the file's. A file that cannot be read raises
    // and leaves the memory as it was; the next save moves it aside instead of overwriting it.
    void LoadHistory(const QString &SkipDbName);
    // Writes the whole file: owner-only, to a temporary file renamed over the old one.
    void SaveHistory();
    // The history of a database string (key compared without case); null for an empty key.
    TSqlHistoryDb *FindDb(const QString &DatabaseString) const;
    TSqlHistoryDb *FindKey(const QString &Key) const;
    TSqlHistorySql *AddSql(const QString &DatabaseString, const QString &Sql);
    // Where an unreadable file is moved before the next save.
    static QString AsideFilename();

private:
    bool FUnreadable = false;
};

// The one history of the program; every editor window shares it.
TSqlHistoryList &SqlHistory();

// ---- The editor frame ---------------------------------------------------------------------------

class TFraSqlEditor : public TFra_Base
{
    Q_OBJECT
public:
    explicit TFraSqlEditor(QWidget *Parent = nullptr);
    ~TFraSqlEditor() override;

    // The editor's read-write snapshot transaction and its updatable query on Connection.
    void Initialize(TDbClass Db, TFBConnection *Connection);
    void InitializeFrame() override;
    void ShowFrame() override;
    bool CanHide() override;
    void HideFrame() override;

    virtual void EnableControls();
    virtual bool TransActive();
    virtual void Commit();
    virtual void Rollback();
    virtual QString QueryPlan();

    void ActExecSQLExecute();
    void ActPrevExecute();
    void ActNextExecute();
    void ActCommitExecute();
    void ActRollbackExecute();
    void ActCountRecordsExecute();
    void ActSetNullExecute();
    void ActShowPlanExecute();
    enum TTableExportKind { tekSpreadsheet, tekFile, tekClipboard };
    void TableExport(TTableExportKind Kind);
    // Writes the result through a table writer (the progress window shown); returns the
    // writer for showing its result, null without a result.
    std::unique_ptr<TTableExport> ExportTable(TTableExportClass ExportClass, const QString &FileName);
    // Mode 0 INSERT, 1 UPDATE OR INSERT, 2 UPDATE.
    void DataScriptExport(int Mode, bool ToFile);
    void ToggleCollapse();

    TDbQuery *Query() const { return FQuery; }
    TFBTableModel *Model() const { return FModel; }
    TFBTransaction *Transaction() const { return FTrans; }
    // The history entry shown last (null when none or when it is gone).
    TSqlHistorySql *HistoryPos() const;
    // The editor's history key.
    QString DbKey() const;
    bool SqlCollapsed() const { return FCollapsed; }

    QToolBar *TlbMain;
    QLabel *LblSql;
    QToolButton *BtnCollapse;
    QSplitter *Splitter;
    QPlainTextEdit *MmoSql;
    QWidget *PnlBottom;
    QWidget *PnlResult;
    QToolBar *NavResult;
    QTableView *GrdResult;
    QPushButton *BtnCount;
    QPushButton *BtnExport;
    QPushButton *BtnOptimize;
    QPushButton *BtnPlan;
    QPlainTextEdit *MmoMessage;
    QMenu *MnuExport;
    QAction *ActExecSQL;
    QAction *ActPrev;
    QAction *ActNext;
    QAction *ActCommit;
    QAction *ActRollback;
    QAction *ActCountRecords;
    QAction *ActOptimizeCols;
    QAction *ActShowPlan;
    QAction *ActSetNULL;
    QAction *ActExport;
    QAction *ActExportExcel;
    QAction *ActExportFile;
    QAction *ActCopy;
    QAction *ActExportSqlInsertClipboard;
    QAction *ActExportSqlInsertFile;
    QAction *ActExportSqlInsertOrUpdateClipboard;
    QAction *ActExportSqlUpdateorInsertFile;
    QAction *ActExportSqlUpdateClipboard;
    QAction *ActExportSqlUpdateFile;
    QAction *ActFocusSql;
    QAction *ActNavFirst;
    QAction *ActNavPrior;
    QAction *ActNavNext;
    QAction *ActNavLast;
    QAction *ActNavInsert;
    QAction *ActNavDelete;
    QAction *ActNavEdit;
    QAction *ActNavPost;
    QAction *ActNavCancel;
    QAction *ActNavRefresh;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QAction *NewAction(const char *Name, const std::function<void()> &Command, bool NeedsConnection,
                       const QKeySequence &Key = QKeySequence());
    // Runs a command: with NeedsConnection a lost connection is reported instead; errors are
    // shown as a message.
    void Guard(const std::function<void()> &Command, bool NeedsConnection);
    bool ConnectionLost() const;
    void ShowError(const QString &Message);
    void ShowResultPanel(bool Result);
    void BindModel();
    void MoveTo(int Row);
    void NavInsert();
    void NavDelete();
    void NavPost();
    void NavCancel();
    void NavRefresh();
    // Writes a pending edit or insert of the grid; false (error shown) when it fails.
    bool PostPending();
    void SetHistoryPos(TSqlHistorySql *Entry);
    void UpdateTexts();
    QString Text(const char *Id) const;

    TDbClass FDb = nullptr;
    TFBConnection *FConnection = nullptr;
    Firebird::IAttachment *FAttachment = nullptr;
    TFBTransaction *FTrans = nullptr;
    TDbQuery *FQuery = nullptr;
    TFBTableModel *FModel = nullptr;
    TSqlHistorySql *FHistoryPos = nullptr;
    int FHistoryGeneration = 0;
    QString FDatabaseString;
    int FSqlHeight = 0;
    bool FCollapsed = false;
    TSiLang *siLang;
};

// The field types of parameters as attribute kinds of the parameter dialog.
TAttrDataType ParamAttrDataType(TFieldType Type);
