#pragma once

// The backup-script generator: writes a POSIX sh script for unattended, nightly backups of one
// database on this computer (gbak with its log, an optional sweep, a date file, rotation with
// Logturn, a copy of the server's configuration files, a backup of the security database and
// mails through the outside mailer), shows it, copies it, saves it or appends it to a script.
// Nothing of the dialog is remembered between runs.

#include "dbkeeper/UntBackupScript.h"
#include "qvu/db/QvuIboFirebird.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TQxcIntEdit;
class TSiLang;

class TFrmBackupScript2 : public QDialog
{
    Q_OBJECT
public:
    // Opens the dialog modally for the database text (unless the server cannot be reached or is
    // too old, which is reported instead).
    static void Execute(const QString &Database, const QString &UserName, const QString &Password);
    static QString QuotedStr(const QString &Value, TCommandTarget CmdTarget) { return QuotedCmdValue(Value, CmdTarget); }

    // How the dialog learns the server version of the database (replaceable for tests; an empty
    // function restores the connection that asks the server).
    using TServerVersionLookup = std::function<TServerVersion(const QString &Database, const QString &User, const QString &Password)>;
    static void SetServerVersionLookup(const TServerVersionLookup &Lookup);

    explicit TFrmBackupScript2(QWidget *Owner = nullptr);

    // What Execute does before it shows the dialog: the server, tools and defaults; false (after
    // its warning) when the dialog must not open.
    bool Prepare(const QString &Database, const QString &UserName, const QString &Password);

    // The handlers.
    void BtnMakeBatchClick();
    void BtnCopyBatchClick();
    void BtnSaveBatchClick();
    void BtnAppendToBatchClick();
    void BtnTestConnectionClick();
    void BtnSecurityTestConnectClick();
    void BtnGetSecurityDbNameClick();
    void BtnTestMailClick();
    void EdtMailRecipientsExit();
    void StaSysDbaPasswordDblClick();
    void BtnDestFileClick();
    void BtnDateFileClick();
    void BtnRotateTargetFolderClick();
    void BtnFileTargetFolderClick();
    void BtnFirebirdFolderClick();
    void BtnGbakClick();
    void BtnGfixClick();
    void BtnMailpostClick();
    void BtnLogturnClick();
    // The enabled states of the fields.
    void ChkBackupFirebirdConfClick();

    // What follows a chosen backup target file (also typed): the empty configuration and
    // security targets and the label prefix are proposed from it.
    void DestFileChosen();
    // What follows a chosen gbak: the server folder and gfix when they are not known yet.
    void GbakChosen();
    // Writes the tidied script to a new file (owner-only), or appends it to a file with four
    // empty lines before it (the file made owner-only); errors raise.
    void SaveScriptToFile(const QString &FileName);
    void AppendScriptToFile(const QString &FileName);
    // The tidied script text, lines ending in a line feed.
    QString ScriptText();

    const QString &ServerDir() const { return FFirebirdDir; }
    const QString &DbFolder() const { return FDbFolder; }

    QTabWidget *PgcMain;
    QLabel *LblHeader1;
    QLabel *LblHeader2;
    QLabel *LblHeader3;
    // "General"
    QComboBox *CmbDatabase;
    QLineEdit *EdtUsername;
    QLineEdit *EdtPassword;
    QLineEdit *EdtGbak;
    QLineEdit *EdtGfix;
    QLineEdit *EdtMailpost;
    QLineEdit *EdtLogturn;
    QPushButton *BtnTestConnection;
    // "Database Backup"
    QLineEdit *EdtDestFile;
    QCheckBox *ChkServiceManager;
    QCheckBox *ChkSweep;
    QCheckBox *ChkDateFile;
    QLineEdit *EdtDateFile;
    QPushButton *BtnDateFile;
    QCheckBox *ChkRotate;
    TQxcIntEdit *EdtRotateDays;
    TQxcIntEdit *EdtRotateWeeks;
    TQxcIntEdit *EdtRotateMonths;
    TQxcIntEdit *EdtRotateQuarters;
    TQxcIntEdit *EdtRotateYears;
    QCheckBox *ChkRotateTargetFolder;
    QLineEdit *EdtRotateTargetFolder;
    QPushButton *BtnRotateTargetFolder;
    QCheckBox *ChkBackupFirebirdConf;
    QLineEdit *EdtFirebirdFolder;
    QLineEdit *EdtFileTargetFolder;
    QPushButton *BtnFileTargetFolder;
    // "Security Database"
    QCheckBox *ChkBackupSecurity;
    QLineEdit *EdtSecurityDb;
    QPushButton *BtnGetSecurityDbName;
    QLineEdit *EdtDestFileSecurity;
    QLineEdit *EdtSysdbaPassword;
    QLabel *StaSysDbaPassword;
    QPushButton *BtnSecurityTestConnect;
    // "E-Mail Notifications"
    QCheckBox *ChkMailOnSuccess;
    QCheckBox *ChkLogOnSuccess;
    QLineEdit *EdtSubjectSuccess;
    QCheckBox *ChkMailOnFail;
    QCheckBox *ChkLogOnFail;
    QLineEdit *EdtSubjectFail;
    QLineEdit *EdtMailSender;
    QLineEdit *EdtMailRecipients;
    QLineEdit *EdtSmtpServer;
    QLineEdit *EdtSmtpUsername;
    QLineEdit *EdtSmtpPassword;
    QComboBox *CmbSmtpSecurity;
    QLineEdit *EdtTestMailRcpt;
    QPushButton *BtnTestMail;
    // "= Result"
    QPlainTextEdit *MmoScript;
    QLineEdit *EdtLabelPrefix;
    QPushButton *BtnMakeBatch;
    QPushButton *BtnCopyBatch;
    QPushButton *BtnSaveBatch;
    QPushButton *BtnAppendToBatch;
    QPushButton *BtnClose;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildPages();
    QString Text(const char *Id) const;
    // Runs a handler; an error escaping it is shown.
    void Guard(const std::function<void()> &Handler);
    // A warning box, then the field's page and the field focused.
    void Warn(const QString &Message, QWidget *Field);
    bool MailChecksPassed();
    TMailSetup MailSetup() const;
    // The database name in the mail subjects: the file name without folder and extension, in
    // upper case.
    QString DatabaseName() const;
    // gbak or gfix in the server folder, its "bin", else where GetFbToolPath finds it.
    QString FindTool(const QString &Name) const;
    QString SecurityFileName() const;

    QString FDatabase;
    QString FUserName;
    QString FPassword;
    QString FFirebirdDir;
    QString FServer;
    TServerVersion FServerVersion = svUnknown;
    QString FDbFilename;
    QString FDbFolder;
    QString FLastSaved;
    TSiLang *siLang;
};
