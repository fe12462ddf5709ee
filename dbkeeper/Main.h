#pragma once

// Dbkeeper's main window: connects to one database at a time through the recent connections
// and the retrying connect dialog, shows its properties and attached users, changes properties
// and the shutdown mode through the services, sweeps, rebuilds indices and their statistics,
// disconnects other users, drops databases, shows server information, header statistics, the
// structure dump and a grant script, and opens the other dialogs of the program.

#include "qvu/dbadmin/QvuFirebird.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TMruList;
class TQxcGridTableView;
class TSiLang;

class TFrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFrmMain(QWidget *Parent = nullptr);
    ~TFrmMain() override;

    bool Connect();
    void Disconnect();
    bool Connected() const;
    void ReadProperties();
    void ReadConnections();
    void RefreshProperties();
    void EnableControls();
    void SelectMruEntry(int Index);
    void UpdateStrings();
    void SetLanguage(int Language);

    // Runs a command; an error escaping it is shown as ApplicationEventsException does.
    void Guard(const std::function<void()> &Command);
    void ApplicationEventsException(const std::exception &Error);

    // The commands.
    void ActSetSweepExecute();
    void ActSetDialectExecute();
    void ActSetWriteModeExecute();
    void ActSetPageBuffersExecute();
    TShutdownMode ReadShutdownMode();
    void ActSetShutdownModeExecute();
    void ShutdownItemClick(int Tag);
    void ActSweepExecute();
    void ActRebuildIndexesExecute();
    void ActIndexStatsExecute();
    void ActKickAttachmentExecute();
    void ActDropDbExecute();
    void ActServerInfoExecute();
    void ActHeaderStatisticsExecute();
    void ActDbStructureExecute();
    void ActMakeGrantScriptExecute();
    void ActOpenConfigExecute();
    void ActOpenAliasesExecute();
    void ActManualExecute();
    void ActBackupExecute();
    void ActRestoreExecute();
    void ActBackupScript2Execute();
    void ActMigrate15to20Execute();
    void ActCreateDbExecute();
    void ActSqlEditorExecute();
    void ActSqlScriptExecute();
    void ActUserManagerExecute();
    void ActMruSelectExecute();
    void MruItemClick(int Index);
    void CmbRoleDropDown();

    TMruList *MruList() const { return FMruList.get(); }
    int Sweep() const { return FSweep; }
    int SqlDialect() const { return FSqlDialect; }
    bool ForcedWrites() const { return FForcedWrites; }
    int PageBuffers() const { return FPageBuffers; }

    QLineEdit *EdtDatabase;
    QLineEdit *EdtUsername;
    QLineEdit *EdtPassword;
    QComboBox *CmbRole;
    QPushButton *BtnConnect;
    QPushButton *BtnMru;
    QLabel *LblTopDbVersion;
    QLabel *LblTopDbSize;
    QLabel *LblShutdownMode;
    QPushButton *BtnGetShutdownMode;
    QPushButton *BtnSetShutdownMode;
    QTabWidget *PgcDb;
    QLabel *LblServerVersion;
    QLabel *LblOds;
    QLabel *LblSweep;
    QLabel *LblDialect;
    QLabel *LblWriteMode;
    QLabel *LblDbSize;
    QLabel *LblPageBuffers;
    QLabel *LblCharacterSet;
    QLabel *LblOwner;
    QLabel *LblSecurity;
    QPushButton *BtnSetSweep;
    QPushButton *BtnSetDialect;
    QPushButton *BtnSetWriteMode;
    QPushButton *BtnSetPageBuffers;
    TQxcGridTableView *ViewUsers;
    QPlainTextEdit *MmoServer;
    QMenu *MnuShutdown;
    QMenu *MnuMru;
    QLabel *LblGerman;
    QLabel *LblEnglish;

    QAction *ActConnect;
    QAction *ActSqlEditor;
    QAction *ActSqlScript;
    QAction *ActBackup;
    QAction *ActRestore;
    QAction *ActBackupScript2;
    QAction *ActMigrate15to20;
    QAction *ActCreateDb;
    QAction *ActUserManager;
    QAction *ActRefreshUsers;
    QAction *ActKickAttachment;
    QAction *ActRebuildIndexes;
    QAction *ActIndexStats;
    QAction *ActDbStructure;
    QAction *ActMakeGrantScript;
    QAction *ActDropDb;
    QAction *ActSweep;

protected:
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    // Closes the open SQL editors first (each may ask about its transaction and stay open).
    void closeEvent(QCloseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildWindow();
    QAction *NewAction(const char *Name, const std::function<void()> &Command);
    QString Text(const char *Id) const;
    qint64 DatabaseSize() const;
    void ShowShutdownMode(TShutdownMode Mode);
    bool IsSysdba() const;

    std::unique_ptr<TMruList> FMruList;
    QString FRolesFor;
    int FSweep = 0;
    int FSqlDialect = 0;
    bool FForcedWrites = false;
    int FPageBuffers = 0;
    int FOdsMajor = 0;
    int FOdsMinor = 0;
    bool FFirstShow = true;
    TSiLang *siLang;
};
