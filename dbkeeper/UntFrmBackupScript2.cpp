/*
 * Collects the settings for a Firebird backup in a tabbed dialog and turns them into a shell
 * script that can be copied, saved or appended to a file. Execute builds the dialog and calls
 * Prepare, which asks for the server's version, finds the tools and fills the fields; the dialog
 * is shown only when that succeeds. The check boxes share one handler that recalculates which
 * fields are enabled. Making the script checks the pages in tab order, copies the fields into an
 * options structure and puts the generated text into an editable memo, from which the copy, save
 * and append commands read.
 */
#include "dbkeeper/UntFrmBackupScript2.h"

#include "dbkeeper/Bib.h"
#include "dbkeeper/Main.h"
#include "dbkeeper/UntFormParts.h"
#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBService.h"
#include "qvu/dbadmin/QvuFbSecurity.h"
#include "qvu/dbadmin/QvuFirebird.h"
#include "qvu/dbadmin/QvuIbc.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuFrmDirSelect.h"
#include "qvu/ui/QvuFrmRunConsoleApp.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuTranslation.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>
#include <tuple>

namespace {

// Tab positions in the order in which BuildPages adds the pages. Prepare selects a page by these
// values and the constructor lists the tab text ids in the same order, so a page that is added or
// moved has to change in all three places.
enum { PageGeneral, PageBackup, PageSecurity, PageMail, PageResult };

// A saved script holds passwords: only its owner may read (and run) it.
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Opens a connection just to read the server's version. A false result from IbcConnect and an
// exception both end as svUnknown, so the caller has a single value to test for failure.
TServerVersion AskServerVersion(const QString &Database, const QString &User, const QString &Password)
{
    TFBConnection connection;
    int code = 0;
    QString error;
    TServerVersion version = svUnknown;
    try {
        if (IbcConnect(Database, User, Password, code, error, &connection, nullptr, QStringLiteral("NONE"),
                       GetFbClientLibrary(), QString()))
            version = IbcServerVersion(&connection);
        connection.Disconnect();
    } catch (const std::exception &) {
        // Also drops a version that was already read when it is Disconnect that throws.
        version = svUnknown;
    }
    return version;
}

// Holds the replaceable version lookup in a function-local static, which is constructed on first
// use and so is ready whatever the order of static initialization. It is shared by all instances
// of the dialog.
TFrmBackupScript2::TServerVersionLookup &VersionLookup()
{
    static TFrmBackupScript2::TServerVersionLookup lookup;
    return lookup;
}

bool IsChecked(const QCheckBox *Box)
{
    return Box->isChecked();
}

// Adds the closing slash that callers need when they append a name directly, as FindTool does.
// "/opt/fb" becomes "/opt/fb/", while "/opt/fb/" comes back unchanged. An empty folder has to stay
// empty, because a lone slash would mean the root folder.
QString FolderWithSlash(const QString &Folder)
{
    return Folder.isEmpty() || Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

} // namespace

// Affects dialogs opened afterwards: Prepare calls the stored lookup in place of AskServerVersion
// as long as one is set.
void TFrmBackupScript2::SetServerVersionLookup(const TServerVersionLookup &Lookup)
{
    VersionLookup() = Lookup;
}

TFrmBackupScript2::TFrmBackupScript2(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmBackupScript2"));
    resize(640, 520);
    // Has to come before pageTexts runs, which writes to the tabs of PgcMain.
    BuildPages();
    siLang = new TSiLang(QStringLiteral(":/dbkeeper/lang/FrmBackupScript2.lang"), DbkeeperLangDisp(), this);
    auto pageTexts = [this] {
        // Indexed by tab position, so there must be at least as many ids as tabs, or the loop
        // would read past the end of the array.
        const char *ids[] = {"StrTshGeneral", "StrTshBackup", "StrTshSecurity", "StrTshMail", "StrTshResult"};
        for (int i = 0; i < PgcMain->count(); ++i)
            PgcMain->setTabText(i, Text(ids[i]));
    };
    // The tab texts are set by this class itself, once now and again after each change of
    // language.
    connect(siLang, &TSiLang::LanguageChanged, this, pageTexts);
    pageTexts();
}

QString TFrmBackupScript2::Text(const char *Id) const
{
    return siLang->GetTextOrDefault(QString::fromLatin1(Id));
}

// Creates all widgets and layouts, page by page. The helper lambdas work on the current page and
// grid, so newPage has to run before any of them. Signals are connected here too, but no check box
// is set and no field is filled; that is left to Prepare.
void TFrmBackupScript2::BuildPages()
{
    auto *main = new QVBoxLayout(this);
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("PnlHeader"));
    header->setAutoFillBackground(true);
    header->setStyleSheet(QStringLiteral("#PnlHeader { background: white; }"));
    auto *headerLayout = new QVBoxLayout(header);
    // Goes through the addresses of the member pointers, so that the loop can assign the members
    // themselves.
    for (QLabel **l : {&LblHeader1, &LblHeader2, &LblHeader3}) {
        *l = new QLabel(header);
        headerLayout->addWidget(*l);
    }
    LblHeader1->setObjectName(QStringLiteral("LblHeader1"));
    LblHeader2->setObjectName(QStringLiteral("LblHeader2"));
    LblHeader3->setObjectName(QStringLiteral("LblHeader3"));
    QFont bold = LblHeader1->font();
    bold.setBold(true);
    LblHeader1->setFont(bold);
    main->addWidget(header);

    PgcMain = new QTabWidget(this);
    PgcMain->setObjectName(QStringLiteral("PgcMain"));
    main->addWidget(PgcMain, 1);

    // Helpers for the pages' grids.
    QGridLayout *grid = nullptr;
    QWidget *page = nullptr;
    // Moves page and grid on to a new tab. The other helpers capture both by reference and
    // therefore place their widgets on the page opened last. The tab text stays empty here, as
    // pageTexts fills it.
    auto newPage = [&](const char *Name) {
        page = new QWidget(PgcMain);
        page->setObjectName(QString::fromLatin1(Name));
        grid = new QGridLayout(page);
        PgcMain->addTab(page, QString());
    };
    auto label = [&](const char *Name, QWidget *Buddy, int Row, int Col = 0) {
        auto *l = new QLabel(page);
        l->setObjectName(QString::fromLatin1(Name));
        // The buddy link lets a shortcut letter in the label's text move the focus to its field.
        l->setBuddy(Buddy);
        grid->addWidget(l, Row, Col);
        return l;
    };
    auto edit = [&](const char *Name) {
        auto *e = new QLineEdit(page);
        e->setObjectName(QString::fromLatin1(Name));
        return e;
    };
    // Makes a button whose handler is a member function without arguments. The click runs it
    // through Guard, so a handler may throw without the exception passing through Qt's signal
    // code.
    auto button = [&](const char *Name, const QString &Caption, void (TFrmBackupScript2::*Handler)()) {
        auto *b = new QPushButton(Caption, page);
        b->setObjectName(QString::fromLatin1(Name));
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a line edit
        // would press one of them.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, Handler] { Guard([this, Handler] { (this->*Handler)(); }); });
        return b;
    };
    // Each toggle recalculates all dependent states. The signal also comes from setChecked in
    // code, so no box may be set before BuildPages has created every widget that the handler
    // touches.
    auto check = [&](const char *Name) {
        auto *c = new QCheckBox(page);
        c->setObjectName(QString::fromLatin1(Name));
        connect(c, &QCheckBox::toggled, this, [this] { ChkBackupFirebirdConfClick(); });
        return c;
    };
    const QString dots = QStringLiteral("...");
    // A row of label, edit and an optional browse button.
    auto fileRow = [&](const char *Label, QLineEdit *Edit, int Row, const char *Button = nullptr,
                       void (TFrmBackupScript2::*Handler)() = nullptr) {
        label(Label, Edit, Row);
        grid->addWidget(Edit, Row, 1);
        // Without a button name the row has just label and edit, and the result is null.
        QPushButton *b = Button ? button(Button, dots, Handler) : nullptr;
        if (b)
            grid->addWidget(b, Row, 2);
        return b;
    };

    // "General"
    newPage("TshGeneral");
    CmbDatabase = new QComboBox(page);
    CmbDatabase->setObjectName(QStringLiteral("CmbDatabase"));
    // Editable, so that a database outside the alias list can be typed in.
    CmbDatabase->setEditable(true);
    label("StaDatabase", CmbDatabase, 0);
    grid->addWidget(CmbDatabase, 0, 1);
    EdtUsername = edit("EdtUsername");
    // Works on typed text only, which is why Prepare turns the name it sets into upper case
    // itself.
    SetEditCharCase(EdtUsername, true);
    fileRow("StaUsername", EdtUsername, 1);
    EdtPassword = edit("EdtPassword");
    EdtPassword->setEchoMode(QLineEdit::Password);
    fileRow("StaPassword", EdtPassword, 2);
    BtnTestConnection = button("BtnTestConnection", QString(), &TFrmBackupScript2::BtnTestConnectionClick);
    grid->addWidget(BtnTestConnection, 3, 1, Qt::AlignLeft);
    EdtGbak = edit("EdtGbak");
    fileRow("StaGbak", EdtGbak, 4, "BtnGbak", &TFrmBackupScript2::BtnGbakClick);
    EdtGfix = edit("EdtGfix");
    fileRow("StaGfix", EdtGfix, 5, "BtnGfix", &TFrmBackupScript2::BtnGfixClick);
    EdtMailpost = edit("EdtMailpost");
    fileRow("StaMailpost", EdtMailpost, 6, "BtnMailpost", &TFrmBackupScript2::BtnMailpostClick);
    EdtLogturn = edit("EdtLogturn");
    fileRow("StaLogturn", EdtLogturn, 7, "BtnLogturn", &TFrmBackupScript2::BtnLogturnClick);
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(1, 1);

    // "Database Backup"
    newPage("TshBackup");
    EdtDestFile = edit("EdtDestFile");
    // Covers a name typed by hand. A name set with setText does not emit this signal, so
    // BtnDestFileClick calls DestFileChosen directly.
    connect(EdtDestFile, &QLineEdit::editingFinished, this, [this] { DestFileChosen(); });
    fileRow("StaDestFile", EdtDestFile, 0, "BtnDestFile", &TFrmBackupScript2::BtnDestFileClick);
    ChkServiceManager = check("ChkServiceManager");
    grid->addWidget(ChkServiceManager, 1, 0, 1, 3);
    ChkSweep = check("ChkSweep");
    grid->addWidget(ChkSweep, 2, 0, 1, 3);
    ChkDateFile = check("ChkDateFile");
    grid->addWidget(ChkDateFile, 3, 0);
    EdtDateFile = edit("EdtDateFile");
    grid->addWidget(EdtDateFile, 3, 1);
    BtnDateFile = button("BtnDateFile", dots, &TFrmBackupScript2::BtnDateFileClick);
    grid->addWidget(BtnDateFile, 3, 2);
    ChkRotate = check("ChkRotate");
    grid->addWidget(ChkRotate, 4, 0);
    auto *counts = new QHBoxLayout;
    // Each tuple joins the address of a member with the object names of its field and label, so
    // one loop creates the five counts and stores each in its own member.
    for (auto [edt, name, labelName] : {std::tuple{&EdtRotateDays, "EdtRotateDays", "StaRotateDays"},
                                        std::tuple{&EdtRotateWeeks, "EdtRotateWeeks", "StaRotateWeeks"},
                                        std::tuple{&EdtRotateMonths, "EdtRotateMonths", "StaRotateMonths"},
                                        std::tuple{&EdtRotateQuarters, "EdtRotateQuarters", "StaRotateQuarters"},
                                        std::tuple{&EdtRotateYears, "EdtRotateYears", "StaRotateYears"}}) {
        *edt = new TQxcIntEdit(page);
        (*edt)->setObjectName(QString::fromLatin1(name));
        (*edt)->setMaxLength(4);
        auto *l = new QLabel(page);
        l->setObjectName(QString::fromLatin1(labelName));
        l->setBuddy(*edt);
        counts->addWidget(l);
        counts->addWidget(*edt);
    }
    grid->addLayout(counts, 4, 1, 1, 2);
    ChkRotateTargetFolder = check("ChkRotateTargetFolder");
    grid->addWidget(ChkRotateTargetFolder, 5, 0);
    EdtRotateTargetFolder = edit("EdtRotateTargetFolder");
    grid->addWidget(EdtRotateTargetFolder, 5, 1);
    BtnRotateTargetFolder = button("BtnRotateTargetFolder", dots, &TFrmBackupScript2::BtnRotateTargetFolderClick);
    grid->addWidget(BtnRotateTargetFolder, 5, 2);
    ChkBackupFirebirdConf = check("ChkBackupFirebirdConf");
    grid->addWidget(ChkBackupFirebirdConf, 6, 0, 1, 3);
    EdtFirebirdFolder = edit("EdtFirebirdFolder");
    fileRow("StaFirebirdFolder", EdtFirebirdFolder, 7, "BtnFirebirdFolder", &TFrmBackupScript2::BtnFirebirdFolderClick);
    EdtFileTargetFolder = edit("EdtFileTargetFolder");
    // The button is kept in a member because its enabled state follows ChkBackupFirebirdConf.
    BtnFileTargetFolder = fileRow("StaFileTargetFolder", EdtFileTargetFolder, 8, "BtnFileTargetFolder",
                                  &TFrmBackupScript2::BtnFileTargetFolderClick);
    grid->setRowStretch(9, 1);
    grid->setColumnStretch(1, 1);

    // "Security Database"
    newPage("TshSecurity");
    ChkBackupSecurity = check("ChkBackupSecurity");
    grid->addWidget(ChkBackupSecurity, 0, 0, 1, 3);
    EdtSecurityDb = edit("EdtSecurityDb");
    BtnGetSecurityDbName = fileRow("StaSecurityDb", EdtSecurityDb, 1, "BtnGetSecurityDbName",
                                   &TFrmBackupScript2::BtnGetSecurityDbNameClick);
    EdtDestFileSecurity = edit("EdtDestFileSecurity");
    fileRow("StaDestFileSecurity", EdtDestFileSecurity, 2);
    EdtSysdbaPassword = edit("EdtSysdbaPassword");
    EdtSysdbaPassword->setEchoMode(QLineEdit::Password);
    StaSysDbaPassword = label("StaSysDbaPassword", EdtSysdbaPassword, 3);
    // QLabel has no signal for a double click, so the dialog watches the label's events in
    // eventFilter.
    StaSysDbaPassword->installEventFilter(this);
    grid->addWidget(EdtSysdbaPassword, 3, 1);
    BtnSecurityTestConnect = button("BtnSecurityTestConnect", QString(), &TFrmBackupScript2::BtnSecurityTestConnectClick);
    grid->addWidget(BtnSecurityTestConnect, 4, 1, Qt::AlignLeft);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);

    // "E-Mail Notifications"
    newPage("TshMail");
    ChkMailOnSuccess = check("ChkMailOnSuccess");
    grid->addWidget(ChkMailOnSuccess, 0, 0);
    ChkLogOnSuccess = check("ChkLogOnSuccess");
    grid->addWidget(ChkLogOnSuccess, 0, 2);
    EdtSubjectSuccess = edit("EdtSubjectSuccess");
    grid->addWidget(EdtSubjectSuccess, 0, 1);
    ChkMailOnFail = check("ChkMailOnFail");
    grid->addWidget(ChkMailOnFail, 1, 0);
    EdtSubjectFail = edit("EdtSubjectFail");
    grid->addWidget(EdtSubjectFail, 1, 1);
    ChkLogOnFail = check("ChkLogOnFail");
    grid->addWidget(ChkLogOnFail, 1, 2);
    EdtMailSender = edit("EdtMailSender");
    fileRow("StaMailSender", EdtMailSender, 2);
    EdtMailRecipients = edit("EdtMailRecipients");
    fileRow("StaMailRecipients", EdtMailRecipients, 3);
    // Leaving the recipients field proposes its text as the address for the test mail.
    connect(EdtMailRecipients, &QLineEdit::editingFinished, this, [this] { EdtMailRecipientsExit(); });
    EdtSmtpServer = edit("EdtSmtpServer");
    fileRow("StaSmtpServer", EdtSmtpServer, 4);
    EdtSmtpUsername = edit("EdtSmtpUsername");
    fileRow("StaSmtpUsername", EdtSmtpUsername, 5);
    EdtSmtpPassword = edit("EdtSmtpPassword");
    EdtSmtpPassword->setEchoMode(QLineEdit::Password);
    fileRow("StaSmtpPassword", EdtSmtpPassword, 6);
    CmbSmtpSecurity = new QComboBox(page);
    CmbSmtpSecurity->setObjectName(QStringLiteral("CmbSmtpSecurity"));
    // MailSetup takes index 1 as TLS, so the order of these two entries matters.
    CmbSmtpSecurity->addItems({QStringLiteral("\u2013"), QStringLiteral("TLS")});
    label("StaSmtpSecurity", CmbSmtpSecurity, 7);
    grid->addWidget(CmbSmtpSecurity, 7, 1, Qt::AlignLeft);
    // The server and sender texts decide whether a test mail can be sent, so the enabled states
    // have to follow the typing and not just the check boxes.
    for (QLineEdit *e : {EdtMailSender, EdtSmtpServer, EdtMailRecipients})
        connect(e, &QLineEdit::textChanged, this, [this] { ChkBackupFirebirdConfClick(); });
    EdtTestMailRcpt = edit("EdtTestMailRcpt");
    fileRow("StaTestMailRcpt", EdtTestMailRcpt, 8);
    BtnTestMail = button("BtnTestMail", QString(), &TFrmBackupScript2::BtnTestMailClick);
    grid->addWidget(BtnTestMail, 8, 2);
    grid->setRowStretch(9, 1);
    grid->setColumnStretch(1, 1);

    // "= Result"
    newPage("TshResult");
    MmoScript = new QPlainTextEdit(page);
    MmoScript->setObjectName(QStringLiteral("MmoScript"));
    // Without wrapping, each line of the script stays one line on the screen.
    MmoScript->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed(QStringLiteral("DejaVu Sans Mono"));
    // Lets Qt choose another monospaced font where the named one is not installed.
    fixed.setStyleHint(QFont::Monospace);
    MmoScript->setFont(fixed);
    grid->addWidget(MmoScript, 0, 0, 1, 6);
    EdtLabelPrefix = edit("EdtLabelPrefix");
    // DestFileChosen cuts its proposal to this same limit by asking the field for it.
    EdtLabelPrefix->setMaxLength(15);
    SetEditCharCase(EdtLabelPrefix, false);
    label("StaLabelPrefix", EdtLabelPrefix, 1);
    grid->addWidget(EdtLabelPrefix, 1, 1);
    BtnMakeBatch = button("BtnMakeBatch", QString(), &TFrmBackupScript2::BtnMakeBatchClick);
    BtnCopyBatch = button("BtnCopyBatch", QString(), &TFrmBackupScript2::BtnCopyBatchClick);
    BtnSaveBatch = button("BtnSaveBatch", QString(), &TFrmBackupScript2::BtnSaveBatchClick);
    BtnAppendToBatch = button("BtnAppendToBatch", QString(), &TFrmBackupScript2::BtnAppendToBatchClick);
    grid->addWidget(BtnMakeBatch, 1, 2);
    grid->addWidget(BtnCopyBatch, 1, 3);
    grid->addWidget(BtnSaveBatch, 1, 4);
    grid->addWidget(BtnAppendToBatch, 1, 5);
    grid->setRowStretch(0, 1);

    auto *bottom = new QHBoxLayout;
    BtnClose = new QPushButton(this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    // The dialog has no accepting button. Closing it is a reject, and Execute does not look at the
    // result.
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addStretch(1);
    bottom->addWidget(BtnClose);
    main->addLayout(bottom);
}

// Runs a button's handler and reports a std::exception in place of letting it go on into Qt's
// event loop. The main window's error handler is used when the application's main form is a
// TFrmMain, otherwise a plain box on this dialog. The dialog stays open in both cases, so the user
// can correct the input and try again.
void TFrmBackupScript2::Guard(const std::function<void()> &Handler)
{
    try {
        Handler();
    } catch (const std::exception &e) {
        // Comes before the message, so that the user does not answer it with the busy state still
        // on.
        EndBusy();
        if (auto *mainForm = qobject_cast<TFrmMain *>(AppMainForm())) {
            mainForm->ApplicationEventsException(e);
        } else {
            MsgBox(QString::fromUtf8(e.what()), MB_ICONERROR, this);
        }
    }
}

// Shows the message first and moves the focus afterwards, when the box is closed. The field may be
// on another tab than the current one, as the checks started from the result page cover fields of
// all the earlier pages.
void TFrmBackupScript2::Warn(const QString &Message, QWidget *Field)
{
    MsgBox(Message, MB_ICONWARNING, this);
    FocusControlOnPage(Field);
}

// Returning true uses up the double click on the password label; other events go on to QDialog.
bool TFrmBackupScript2::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == StaSysDbaPassword && Event->type() == QEvent::MouseButtonDblClick) {
        StaSysDbaPasswordDblClick();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---- Opening ----------------------------------------------------------------------------------

void TFrmBackupScript2::Execute(const QString &Database, const QString &UserName, const QString &Password)
{
    // The main form is the parent, but the unique_ptr deletes the dialog when this call ends.
    // Without it each opening would leave one more hidden dialog, passwords included, until the
    // main form is destroyed.
    std::unique_ptr<TFrmBackupScript2> form(new TFrmBackupScript2(AppMainForm()));
    // When Prepare returns false it has already told the user why, so nothing more is shown.
    if (form->Prepare(Database, UserName, Password))
        form->exec();
}

// Looks in the Firebird folder first, then in its bin folder, and last asks GetFbToolPath. With
// FFirebirdDir "/opt/firebird/" and the name "gbak" the candidates are "/opt/firebird/gbak" and
// "/opt/firebird/bin/gbak". The folder has to end with a slash, as the names are simply appended.
QString TFrmBackupScript2::FindTool(const QString &Name) const
{
    // With an empty folder the candidates would be relative and be searched in the working
    // directory.
    if (!FFirebirdDir.isEmpty()) {
        for (const QString &candidate : {FFirebirdDir + Name, FFirebirdDir + QStringLiteral("bin/") + Name}) {
            if (QFileInfo(candidate).isFile())
                return candidate;
        }
    }
    return GetFbToolPath(Name);
}

// Gives the name shown in the mail subjects: "/data/sales.fdb" becomes "SALES". When Prepare has
// found an alias for the database, FDbFilename holds the alias and the subjects show that.
QString TFrmBackupScript2::DatabaseName() const
{
    return ExtractFileNameNoExt(FDbFilename).toUpper();
}

// Gathers what the dialog needs and fills the fields with starting values. It returns false, after
// a message of its own, when the server's version is unknown or not supported, and in that case no
// field has been filled yet. The Firebird folder has to be settled before the tools are searched,
// and the version before the security file name is derived from it.
bool TFrmBackupScript2::Prepare(const QString &Database, const QString &UserName, const QString &Password)
{
    FDatabase = Database;
    FUserName = UserName;
    FPassword = Password;
    QString server, port, path;
    SplitDatabaseString(Database, server, port, path);
    // Joins the two parts again without the path: server "srv" and port "3051" give "srv/3051".
    FServer = ConcatWithSep(server, port, QStringLiteral("/"));
    FDbFilename = path;
    // FDbFolder is just the starting folder for file dialogs. It is not set from a path that is no
    // file on this computer, and StartFolder then falls back on the home folder unless an alias
    // supplies a folder below.
    if (QFileInfo(path).isFile())
        FDbFolder = FolderWithSlash(QFileInfo(path).absolutePath());

    FFirebirdDir = GetFbDefaultInstanceDir();
    // With no default installation found the user is asked for the folder. Cancelling leaves it
    // empty, and GbakChosen can still derive it later from the chosen gbak.
    if (FFirebirdDir.isEmpty()) {
        QString dir;
        if (TFrmDirSelect::Execute(dir, false, Text("IDS_49"), false, this))
            FFirebirdDir = FolderWithSlash(dir);
    }

    // Tells whether the password passed in is also the SYSDBA password. Case and outer spaces in
    // the user name do not matter.
    const bool sysdba = UserName.trimmed().compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0;
    QString gbak, gfix, securityDb;
    QStringList aliases;
    {
        // The popup covers the slow steps. The scope guard closes it at the end of this block,
        // also when a call throws, so that it is gone before one of the messages below opens.
        PushPopupMsg(Text("IDS_50"), this);
        auto pop = qScopeGuard([] { PopPopupMsg(); });
        gbak = FindTool(QStringLiteral("gbak"));
        gfix = FindTool(QStringLiteral("gfix"));
        FServerVersion = VersionLookup() ? VersionLookup()(Database, UserName, Password)
                                         : AskServerVersion(Database, UserName, Password);
        try {
            // Under another user name the password says nothing about SYSDBA, so the default one
            // is tried. A failure just leaves the field empty; the user can ask again on the
            // security page.
            securityDb = FbGetSecurityDatabaseSysdba(FServer, sysdba ? Password : DefaultSysdbaPassword());
        } catch (const std::exception &) {
            securityDb.clear();
        }
        try {
            TAliases model;
            model.LoadFromFile();
            // The second argument is the start of a local connection string: "localhost/3051:" for
            // port "3051", or "localhost:" when there is no port.
            model.FillStrings(aliases, QStringLiteral("localhost") + (port.isEmpty() ? QString() : QLatin1Char('/') + port) +
                                           QLatin1Char(':'));
            // On a match the folder is that of the alias's real file, while the name becomes the
            // alias. The proposed backup name and the mail subjects then use the alias.
            if (const TAliasNode *alias = model.FindAlias(FDbFilename)) {
                FDbFolder = FileFolder(alias->Filename);
                FDbFilename = alias->Alias;
            }
        } catch (const std::exception &) {
            // Without a readable alias file the list offers no aliases.
        }
    }

    // AskServerVersion reports every kind of failure as svUnknown, so an unreachable server and a
    // rejected login both end here.
    if (FServerVersion == svUnknown) {
        MsgBox2(Text("IDS_51"), Text("IDS_52"), QString(), MB_ICONWARNING, this);
        return false;
    }
    if (FServerVersion == svInterBase60 || FServerVersion == svFirebird10) {
        MsgBox2(Text("IDS_53"), Text("IDS_54"), QString(), MB_ICONWARNING, this);
        return false;
    }

    CmbDatabase->clear();
    CmbDatabase->addItems(aliases);
    // Set after the items, because filling an empty combo box selects its first item and would
    // replace the text.
    CmbDatabase->setCurrentText(Database);
    EdtUsername->setText(UserName.toUpper());
    EdtPassword->setText(Password);
    EdtGbak->setText(gbak);
    EdtGfix->setText(gfix);
    // The two helper programs are looked for in the application's folder. A missing one leaves its
    // field empty, which also makes the dialog open on the first page.
    const QString mailer = AppFolder() + QStringLiteral("Mailpost"), logturn = AppFolder() + QStringLiteral("Logturn");
    EdtMailpost->setText(QFileInfo(mailer).isFile() ? mailer : QString());
    EdtLogturn->setText(QFileInfo(logturn).isFile() ? logturn : QString());
    EdtDestFile->clear();
    // A setChecked that changes the state runs the handler for the enabled states at once, while
    // the fields are only partly filled. This does no harm, as the last call below computes
    // everything again.
    ChkServiceManager->setChecked(true);
    ChkSweep->setChecked(true);
    ChkDateFile->setChecked(false);
    EdtDateFile->clear();
    ChkRotate->setChecked(false);
    // The counts are filled although rotation starts switched off, so that ticking the box gives
    // usable numbers at once.
    EdtRotateDays->SetAsInteger(7);
    EdtRotateWeeks->SetAsInteger(4);
    EdtRotateMonths->SetAsInteger(3);
    EdtRotateQuarters->SetAsInteger(2);
    EdtRotateYears->SetAsInteger(0);
    ChkRotateTargetFolder->setChecked(false);
    EdtRotateTargetFolder->clear();
    ChkBackupFirebirdConf->setChecked(true);
    EdtFirebirdFolder->setText(FFirebirdDir);
    EdtFileTargetFolder->clear();
    ChkBackupSecurity->setChecked(false);
    // With FServer "srv" and the file "/fb/security3.fdb" the field reads "srv:/fb/security3.fdb".
    // When no file was found it stays empty, as a server name alone would pass the later check for
    // an empty field.
    EdtSecurityDb->setText(securityDb.isEmpty() ? QString() : ConcatWithSep(FServer, securityDb, QStringLiteral(":")));
    EdtDestFileSecurity->clear();
    EdtSysdbaPassword->setText(sysdba ? Password : QString());
    ChkMailOnSuccess->setChecked(false);
    ChkLogOnSuccess->setChecked(false);
    // For the database "/data/sales.fdb" the subject begins with "[SALES] ", so mails about
    // several databases can be told apart.
    EdtSubjectSuccess->setText(QLatin1Char('[') + DatabaseName() + QStringLiteral("] ") + Text("IDS_55"));
    ChkMailOnFail->setChecked(false);
    ChkLogOnFail->setChecked(true);
    EdtSubjectFail->setText(QLatin1Char('[') + DatabaseName() + QStringLiteral("] ") + Text("IDS_56"));
    for (QLineEdit *e : {EdtMailSender, EdtMailRecipients, EdtSmtpServer, EdtSmtpUsername, EdtSmtpPassword, EdtTestMailRcpt})
        e->clear();
    CmbSmtpSecurity->setCurrentIndex(0);
    MmoScript->clear();
    EdtLabelPrefix->clear();

    // When the login and all four programs are known, the first page needs no input and the dialog
    // opens on the backup page with the focus in the target file. Otherwise it opens on the first
    // page, where the gaps are.
    bool complete = !Database.isEmpty() && !UserName.isEmpty() && !Password.isEmpty();
    for (QLineEdit *e : {EdtGbak, EdtGfix, EdtMailpost, EdtLogturn})
        complete = complete && !e->text().isEmpty();
    PgcMain->setCurrentIndex(complete ? PageBackup : PageGeneral);
    // Needed although the boxes have signals: a box that already had the wanted state emitted
    // nothing, and the earlier calls ran before all values were in place.
    ChkBackupFirebirdConfClick();
    (complete ? static_cast<QWidget *>(EdtDestFile) : CmbDatabase)->setFocus();
    return true;
}

// ---- Enabled states ---------------------------------------------------------------------------

void TFrmBackupScript2::ChkBackupFirebirdConfClick()
{
    // All states are computed afresh from the check boxes and texts, so this can be called at any
    // time and after any change. Disabling a field does not clear it; its text is there again when
    // the option is switched back on.
    EnableWithColor(EdtDateFile, IsChecked(ChkDateFile));
    BtnDateFile->setEnabled(IsChecked(ChkDateFile));
    const bool rotate = IsChecked(ChkRotate);
    for (QWidget *w : std::initializer_list<QWidget *>{EdtRotateDays, EdtRotateWeeks, EdtRotateMonths, EdtRotateQuarters,
                                                       EdtRotateYears, ChkRotateTargetFolder})
        EnableWithColor(w, rotate);
    // Both boxes count, because ChkRotateTargetFolder keeps its tick while it is disabled by
    // ChkRotate.
    EnableWithColor(EdtRotateTargetFolder, rotate && IsChecked(ChkRotateTargetFolder));
    BtnRotateTargetFolder->setEnabled(rotate && IsChecked(ChkRotateTargetFolder));
    EnableWithColor(EdtFileTargetFolder, IsChecked(ChkBackupFirebirdConf));
    BtnFileTargetFolder->setEnabled(IsChecked(ChkBackupFirebirdConf));
    const bool security = IsChecked(ChkBackupSecurity);
    for (QWidget *w : std::initializer_list<QWidget *>{EdtSecurityDb, BtnGetSecurityDbName, EdtDestFileSecurity,
                                                       EdtSysdbaPassword, StaSysDbaPassword, BtnSecurityTestConnect})
        EnableWithColor(w, security);
    // Each log box and subject belongs to the mail for the same outcome and is enabled along with
    // it.
    EnableWithColor(ChkLogOnSuccess, IsChecked(ChkMailOnSuccess));
    EnableWithColor(EdtSubjectSuccess, IsChecked(ChkMailOnSuccess));
    EnableWithColor(ChkLogOnFail, IsChecked(ChkMailOnFail));
    EnableWithColor(EdtSubjectFail, IsChecked(ChkMailOnFail));
    // Sender, recipients and server data serve both kinds of mail, so either box is enough to
    // enable them.
    const bool mail = IsChecked(ChkMailOnSuccess) || IsChecked(ChkMailOnFail);
    for (QWidget *w : std::initializer_list<QWidget *>{EdtMailSender, EdtMailRecipients, EdtSmtpServer, EdtSmtpUsername,
                                                       EdtSmtpPassword, CmbSmtpSecurity})
        EnableWithColor(w, mail);
    // The test mail depends on the two texts and not on the notification boxes. It therefore stays
    // available when both boxes are cleared while server and sender are still filled in.
    const bool testMail = !EdtSmtpServer->text().trimmed().isEmpty() && !EdtMailSender->text().trimmed().isEmpty();
    EnableWithColor(EdtTestMailRcpt, testMail);
    BtnTestMail->setEnabled(testMail);
}

// ---- Browsing -----------------------------------------------------------------------------------

namespace {

// A file dialog starting in Folder with the edit's text as proposed name (else Proposed);
// the chosen file, or empty.
QString BrowseFile(QWidget *Owner, bool Save, const QString &Title, const QLineEdit *Edit, const QString &Folder,
                   const QString &Proposed, const QString &Filter, const QString &Suffix)
{
    QFileDialog dialog(Owner, Title, Folder, Filter);
    dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile lets a save dialog return a name that does not exist yet, while ExistingFile makes
    // an open dialog insist on a present file.
    dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!Suffix.isEmpty())
        dialog.setDefaultSuffix(Suffix);
    // The edit's own text goes before the proposal, so an earlier choice is offered again when the
    // user browses once more.
    const QString current = Edit->text().trimmed();
    if (!current.isEmpty())
        dialog.selectFile(current);
    else if (!Proposed.isEmpty())
        dialog.selectFile(QDir(Folder).filePath(Proposed));
    // Cancelling and an empty selection give the same empty result, which the callers take as
    // "leave the field as it is".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

// Gives file dialogs a definite place to start when no folder is known.
QString StartFolder(const QString &Folder)
{
    return Folder.isEmpty() ? QDir::homePath() : Folder;
}

} // namespace

void TFrmBackupScript2::BtnDestFileClick()
{
    // For the database "/data/sales.fdb" the proposed name is "sales.fbk" in the database's
    // folder.
    const QString name = BrowseFile(this, true, Text("IDS_6"), EdtDestFile, StartFolder(FDbFolder),
                                    ExtractFileNameNoExt(FDbFilename) + QStringLiteral(".fbk"),
                                    QStringLiteral("Firebird Backup Files (*.fbk);;All Files (*)"), QStringLiteral("fbk"));
    if (name.isEmpty())
        return;
    EdtDestFile->setText(name);
    DestFileChosen();
}

// Takes the file name from the security database field, without server and folder. When the field
// is empty or names no file, the name that belongs to the server's version is used, which Prepare
// has stored before the dialog opens.
QString TFrmBackupScript2::SecurityFileName() const
{
    QString server, port, path;
    SplitDatabaseString(EdtSecurityDb->text().trimmed(), server, port, path);
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? SecurityDatabaseFileName(FServerVersion) : name;
}

// Derives further fields from the backup's target file and fills only those still empty, so that a
// user's own entry is kept. For "/backup/sales.fbk" and a security database security3.fdb the
// target folder becomes "/backup/", the security backup "/backup/security3.fbk" and the label
// prefix "sales". Changing the target later does not move values that were filled before.
void TFrmBackupScript2::DestFileChosen()
{
    const QString target = EdtDestFile->text().trimmed();
    if (target.isEmpty())
        return;
    const QString folder = FileFolder(target);
    if (EdtFileTargetFolder->text().trimmed().isEmpty())
        EdtFileTargetFolder->setText(folder);
    // The folder is joined to the name without a separator, so it relies on FileFolder returning a
    // closing slash.
    if (EdtDestFileSecurity->text().trimmed().isEmpty())
        EdtDestFileSecurity->setText(folder + ExtractFileNameNoExt(SecurityFileName()) + QStringLiteral(".fbk"));
    // Reduced to identifier characters before the cut, so the limit of 15 counts only characters
    // that are kept. The lower case is made here because SetEditCharCase reacts to typing and not
    // to setText.
    if (EdtLabelPrefix->text().trimmed().isEmpty())
        EdtLabelPrefix->setText(IdentCharsOnly(ExtractFileNameNoExt(target)).toLower().left(EdtLabelPrefix->maxLength()));
}

void TFrmBackupScript2::BtnDateFileClick()
{
    const QString name = BrowseFile(this, true, Text("IDS_5"), EdtDateFile, StartFolder(FDbFolder), QStringLiteral("LastBackup.txt"),
                                    QStringLiteral("Text Files (*.txt);;All Files (*)"), QStringLiteral("txt"));
    if (!name.isEmpty())
        EdtDateFile->setText(name);
}

void TFrmBackupScript2::BtnGbakClick()
{
    const QString name = BrowseFile(this, false, Text("IDS_9"), EdtGbak, StartFolder(FFirebirdDir + QStringLiteral("bin")),
                                    QString(), QStringLiteral("All Files (*)"), QString());
    if (name.isEmpty())
        return;
    EdtGbak->setText(name);
    // Has to follow setText, since GbakChosen reads the path from the field.
    GbakChosen();
}

// Derives the Firebird folder from the chosen gbak when no folder is known yet; a folder that is
// already known is never replaced. It then fills the folder and gfix fields if they are empty,
// which saves the user from browsing for each of them.
void TFrmBackupScript2::GbakChosen()
{
    const QString gbak = EdtGbak->text().trimmed();
    if (!FFirebirdDir.isEmpty() || !QFileInfo(gbak).isFile())
        return;
    QString folder = FileFolder(gbak);
    // From "/opt/firebird/bin/" the last 4 characters "bin/" are cut, which leaves
    // "/opt/firebird/" with its closing slash. A gbak outside a bin folder makes its own folder
    // the Firebird folder.
    if (folder.endsWith(QLatin1String("/bin/")))
        folder.chop(4);
    // Set before FindTool is called below, as that searches this folder.
    FFirebirdDir = folder;
    if (EdtFirebirdFolder->text().trimmed().isEmpty())
        EdtFirebirdFolder->setText(FFirebirdDir);
    if (EdtGfix->text().trimmed().isEmpty())
        EdtGfix->setText(FindTool(QStringLiteral("gfix")));
}

void TFrmBackupScript2::BtnGfixClick()
{
    const QString name = BrowseFile(this, false, Text("IDS_13"), EdtGfix, StartFolder(FFirebirdDir + QStringLiteral("bin")),
                                    QString(), QStringLiteral("All Files (*)"), QString());
    if (!name.isEmpty())
        EdtGfix->setText(name);
}

void TFrmBackupScript2::BtnMailpostClick()
{
    const QString name =
        BrowseFile(this, false, Text("IDS_36"), EdtMailpost, AppFolder(), QString(), QStringLiteral("All Files (*)"), QString());
    if (!name.isEmpty())
        EdtMailpost->setText(name);
}

void TFrmBackupScript2::BtnLogturnClick()
{
    const QString name =
        BrowseFile(this, false, Text("IDS_3"), EdtLogturn, AppFolder(), QString(), QStringLiteral("All Files (*)"), QString());
    if (!name.isEmpty())
        EdtLogturn->setText(name);
}

void TFrmBackupScript2::BtnFileTargetFolderClick()
{
    TFrmDirSelect::ExecuteForEdit(EdtFileTargetFolder, QDir::homePath(), true, Text("IDS_7"), false, this);
}

void TFrmBackupScript2::BtnFirebirdFolderClick()
{
    TFrmDirSelect::ExecuteForEdit(EdtFirebirdFolder, GetFbDefaultInstanceDir(), true, Text("IDS_8"), false, this);
}

void TFrmBackupScript2::BtnRotateTargetFolderClick()
{
    // Starts beside the backup's target file, or in the home folder when the target names no
    // folder.
    TFrmDirSelect::ExecuteForEdit(EdtRotateTargetFolder, StartFolder(FileFolder(EdtDestFile->text().trimmed())), true,
                                  Text("IDS_29"), false, this);
}

// ---- Server and security database ---------------------------------------------------------------

void TFrmBackupScript2::BtnTestConnectionClick()
{
    // The test uses the fields as they are now, not the login that was given to Prepare. An empty
    // error text after the call means success. The result is shown after the inner block, when the
    // popup has been closed.
    QString error;
    {
        PushPopupMsg(Text("IDS_37"), this);
        auto pop = qScopeGuard([] { PopPopupMsg(); });
        TDbIbc::Class()->TestDbConnect(QString(), CmbDatabase->currentText().trimmed(), EdtUsername->text().trimmed(),
                                       QString(), EdtPassword->text(), QStringLiteral("NONE"), GetFbClientLibrary(),
                                       QStringLiteral("3"), QString(), error);
    }
    if (!error.isEmpty())
        MsgBox2(Text("IDS_40"), Text("IDS_41") + QStringLiteral("\r\n\r\n") + error, QString(), MB_ICONWARNING, this);
    else
        MsgBox2(Text("IDS_38"), Text("IDS_39"), QString(), MB_ICONINFORMATION, this);
}

// Asks the server for the path of its security database, using the password from this page. The
// server is FServer as Prepare stored it, not one taken from the database field.
void TFrmBackupScript2::BtnGetSecurityDbNameClick()
{
    const QString password = EdtSysdbaPassword->text();
    if (password.isEmpty()) {
        MsgBox2(Text("IDS_10"), Text("IDS_11"), QString(), MB_ICONWARNING, this);
        FocusControlOnPage(EdtSysdbaPassword);
        return;
    }
    QString name;
    {
        // Ends with the inner block, so the busy state is over before a message box opens.
        TBusy busy;
        // An exception and an empty answer lead to the same message, and the field keeps its text
        // in both cases.
        try {
            name = FbGetSecurityDatabaseSysdba(FServer, password);
        } catch (const std::exception &) {
            name.clear();
        }
    }
    if (name.isEmpty())
        MsgBox(Text("IDS_12"), MB_ICONWARNING, this);
    else
        EdtSecurityDb->setText(ConcatWithSep(FServer, name, QStringLiteral(":")));
}

// Checks the SYSDBA password by attaching to the server's service rather than to a database, so
// the path in the security database field plays no part in the test.
void TFrmBackupScript2::BtnSecurityTestConnectClick()
{
    const QString password = EdtSysdbaPassword->text();
    if (password.isEmpty()) {
        MsgBox2(Text("IDS_10"), Text("IDS_30"), QString(), MB_ICONWARNING, this);
        FocusControlOnPage(EdtSysdbaPassword);
        return;
    }
    QString error;
    {
        TBusy busy;
        try {
            // Lives just for the try block; nothing is kept attached after the test.
            TFBService service(FServer, QStringLiteral("SYSDBA"), password);
            service.Attach();
        } catch (const std::exception &e) {
            // Kept for the message, which is shown once the busy state has ended.
            error = QString::fromUtf8(e.what()).trimmed();
        }
    }
    if (!error.isEmpty())
        MsgBox2(Text("IDS_33"), Text("IDS_34") + QStringLiteral("\r\n\r\n") + Text("IDS_35") + QLatin1Char(' ') + error,
                QString(), MB_ICONWARNING, this);
    else
        MsgBox2(Text("IDS_31"), Text("IDS_32"), QString(), MB_ICONINFORMATION, this);
}

// Called from eventFilter on a double click on the label, and replaces whatever the password field
// holds.
void TFrmBackupScript2::StaSysDbaPasswordDblClick()
{
    EdtSysdbaPassword->setText(DefaultSysdbaPassword());
}

// ---- Mails ----------------------------------------------------------------------------------------

void TFrmBackupScript2::EdtMailRecipientsExit()
{
    // An address entered for the test is kept; only an empty field takes over the recipients.
    if (EdtTestMailRcpt->text().trimmed().isEmpty())
        EdtTestMailRcpt->setText(EdtMailRecipients->text());
}

// Used for the test mail and for the script alike, so a test runs with the same server settings as
// the script. It trims copies of the texts and leaves the fields themselves unchanged.
TMailSetup TFrmBackupScript2::MailSetup() const
{
    TMailSetup setup;
    setup.Mailer = EdtMailpost->text().trimmed();
    setup.SmtpServer = EdtSmtpServer->text().trimmed();
    setup.SmtpUser = EdtSmtpUsername->text().trimmed();
    setup.SmtpPassword = EdtSmtpPassword->text();
    setup.Tls = CmbSmtpSecurity->currentIndex() == 1;
    setup.Sender = EdtMailSender->text().trimmed();
    setup.BackupTarget = EdtDestFile->text().trimmed();
    return setup;
}

// Trims the mail fields, then stops at the first one that fails, with a message and the focus in
// that field. The subjects are required only when their mail is switched on. Sender, recipients
// and server are required in every case, while the SMTP user and password may stay empty.
bool TFrmBackupScript2::MailChecksPassed()
{
    for (QLineEdit *e :
         {EdtSubjectSuccess, EdtSubjectFail, EdtMailSender, EdtMailRecipients, EdtSmtpServer, EdtSmtpUsername, EdtSmtpPassword})
        TrimEdit(e);
    // The conditions are evaluated while the array is built, so the trimming has to come first for
    // a field of spaces to count as empty.
    const std::tuple<bool, QLineEdit *, const char *> checks[] = {
        {ChkMailOnSuccess->isChecked() && EdtSubjectSuccess->text().isEmpty(), EdtSubjectSuccess, "IDS_44"},
        {ChkMailOnFail->isChecked() && EdtSubjectFail->text().isEmpty(), EdtSubjectFail, "IDS_45"},
        {EdtMailSender->text().isEmpty(), EdtMailSender, "IDS_46"},
        {EdtMailRecipients->text().isEmpty(), EdtMailRecipients, "IDS_47"},
        {EdtSmtpServer->text().isEmpty(), EdtSmtpServer, "IDS_48"},
    };
    for (const auto &[failed, field, id] : checks) {
        if (failed) {
            Warn(Text(id), field);
            return false;
        }
    }
    return true;
}

void TFrmBackupScript2::BtnTestMailClick()
{
    // The general checks come first, so the recipients field must be filled as well, although the
    // test mail goes to the test address.
    if (!MailChecksPassed())
        return;
    TrimEdit(EdtTestMailRcpt);
    TrimEdit(EdtMailpost);
    if (EdtTestMailRcpt->text().isEmpty()) {
        Warn(Text("IDS_42"), EdtTestMailRcpt);
        return;
    }
    // MailChecksPassed does not look at the mail program, so it is checked here; BtnMakeBatchClick
    // has its own check for it.
    if (EdtMailpost->text().isEmpty()) {
        Warn(Text("IDS_19"), EdtMailpost);
        return;
    }
    const TCmdLine cmd = MailCommand(MailSetup(), EdtTestMailRcpt->text(), QStringLiteral("Dbkeeper Test-Mail"),
                                     QStringLiteral("Test Mail for Dbkeeper Backup Script"), QString(), QString(), true);
    TFrmRunConsoleApp::Execute(cmd.Program, cmd.Arguments(), Text("IDS_43"), false);
}

// ---- The script -----------------------------------------------------------------------------------

void TFrmBackupScript2::BtnMakeBatchClick()
{
    const QString prefix = ScriptLabelPrefix(EdtLabelPrefix->text());
    CmbDatabase->setCurrentText(CmbDatabase->currentText().trimmed());
    // Trimmed in the fields themselves, so the checks and the options below see the same texts.
    // The other pages are trimmed in the same way before their own checks.
    for (QLineEdit *e : {EdtUsername, EdtPassword, EdtGbak, EdtGfix, EdtMailpost, EdtLogturn})
        TrimEdit(e);
    // These flags take the fields of switched-off options out of the checks, so a half-filled
    // option that is not in use does not block the script.
    const bool mail = ChkMailOnSuccess->isChecked() || ChkMailOnFail->isChecked();
    const bool rotate = ChkRotate->isChecked(), conf = ChkBackupFirebirdConf->isChecked();
    auto empty = [](const QLineEdit *E) { return E->text().isEmpty(); };
    // Each check in order: its condition, the field and its message.
    auto failed = [this](const std::initializer_list<std::tuple<bool, QWidget *, const char *>> &Checks) {
        // Stops at the first failure, so one click leads to one message at most. On a failure the
        // memo keeps the script it had before.
        for (const auto &[fails, field, id] : Checks) {
            if (fails) {
                Warn(Text(id), field);
                return true;
            }
        }
        return false;
    };
    // Programs are required only for the options that use them: gfix for the sweep, the mail
    // program for notifications and Logturn for rotation. Gbak is needed in every case.
    if (failed({{CmbDatabase->currentText().isEmpty(), CmbDatabase, "IDS_14"},
                {empty(EdtUsername), EdtUsername, "IDS_15"},
                {empty(EdtPassword), EdtPassword, "IDS_16"},
                {empty(EdtGbak), EdtGbak, "IDS_17"},
                {ChkSweep->isChecked() && empty(EdtGfix), EdtGfix, "IDS_18"},
                {mail && empty(EdtMailpost), EdtMailpost, "IDS_19"},
                {rotate && empty(EdtLogturn), EdtLogturn, "IDS_20"}}))
        return;
    for (QLineEdit *e : {EdtDestFile, EdtDateFile, EdtRotateTargetFolder, EdtFirebirdFolder, EdtFileTargetFolder})
        TrimEdit(e);
    // The folder for rotated files is checked only when rotation is on as well, because its box
    // keeps its tick while rotation is off.
    if (failed({{empty(EdtDestFile), EdtDestFile, "IDS_21"},
                {ChkDateFile->isChecked() && empty(EdtDateFile), EdtDateFile, "IDS_22"},
                {rotate && ChkRotateTargetFolder->isChecked() && empty(EdtRotateTargetFolder), EdtRotateTargetFolder, "IDS_23"},
                {conf && empty(EdtFirebirdFolder), EdtFirebirdFolder, "IDS_24"},
                {conf && empty(EdtFileTargetFolder), EdtFileTargetFolder, "IDS_25"}}))
        return;
    for (QLineEdit *e : {EdtSecurityDb, EdtDestFileSecurity, EdtSysdbaPassword})
        TrimEdit(e);
    const bool security = ChkBackupSecurity->isChecked();
    if (failed({{security && empty(EdtSecurityDb), EdtSecurityDb, "IDS_26"},
                {security && empty(EdtDestFileSecurity), EdtDestFileSecurity, "IDS_27"},
                {security && empty(EdtSysdbaPassword), EdtSysdbaPassword, "IDS_28"}}))
        return;
    // With both mail boxes off, empty mail settings are accepted.
    if (mail && !MailChecksPassed())
        return;

    // From here on nothing is checked any more. The texts of switched-off options are copied too,
    // without having been checked, and the flags beside them say which options are in use.
    TBackupScriptOptions o;
    o.Database = CmbDatabase->currentText();
    o.User = EdtUsername->text();
    o.Password = EdtPassword->text();
    o.Gbak = EdtGbak->text();
    o.Gfix = EdtGfix->text();
    o.Logturn = EdtLogturn->text();
    o.DestFile = EdtDestFile->text();
    o.ServiceManager = ChkServiceManager->isChecked();
    o.Sweep = ChkSweep->isChecked();
    o.DateFile = ChkDateFile->isChecked();
    o.DateFileName = EdtDateFile->text();
    o.Rotate = rotate;
    o.RotateDays = EdtRotateDays->AsInteger();
    o.RotateWeeks = EdtRotateWeeks->AsInteger();
    o.RotateMonths = EdtRotateMonths->AsInteger();
    o.RotateQuarters = EdtRotateQuarters->AsInteger();
    o.RotateYears = EdtRotateYears->AsInteger();
    // Copied without regard to rotation, so it can be true while Rotate is false.
    o.RotateToFolder = ChkRotateTargetFolder->isChecked();
    o.RotateFolder = EdtRotateTargetFolder->text();
    o.BackupConf = conf;
    o.FirebirdFolder = EdtFirebirdFolder->text();
    o.ConfTargetFolder = EdtFileTargetFolder->text();
    o.BackupSecurity = security;
    o.SecurityDb = EdtSecurityDb->text();
    o.SecurityDestFile = EdtDestFileSecurity->text();
    o.SysdbaPassword = EdtSysdbaPassword->text();
    o.MailOnSuccess = ChkMailOnSuccess->isChecked();
    o.LogOnSuccess = ChkLogOnSuccess->isChecked();
    o.SubjectSuccess = EdtSubjectSuccess->text();
    o.MailOnFail = ChkMailOnFail->isChecked();
    o.LogOnFail = ChkLogOnFail->isChecked();
    o.SubjectFail = EdtSubjectFail->text();
    o.Recipients = EdtMailRecipients->text();
    o.Mail = MailSetup();
    o.LabelPrefix = prefix;
    // Replaces the whole memo, including changes the user has made to the text by hand.
    MmoScript->setPlainText(MakeBackupScript(o).join(QLatin1Char('\n')));
    if (security)
        MsgBox(Text("IDS_57"), MB_ICONINFORMATION, this);
}

// Tidies the memo itself and then reads it, so what the user sees is also what is copied or
// written. The text gets a newline at its end, as a shell script's last line should have: "a\nb"
// is returned as "a\nb\n". An empty memo gives an empty string and not a lone newline.
QString TFrmBackupScript2::ScriptText()
{
    // Has to come before toPlainText, because it changes the memo's own text.
    PackMemo(MmoScript, ttlStripIndent | ttlTrimRight | ttlDeleteLeadBlank | ttlDeleteTrailBlank);
    const QString text = MmoScript->toPlainText();
    return text.isEmpty() ? text : text + QLatin1Char('\n');
}

void TFrmBackupScript2::BtnCopyBatchClick()
{
    QGuiApplication::clipboard()->setText(ScriptText());
    QApplication::beep();
    MsgBox(Text("IDS_4"), MB_ICONINFORMATION, this);
}

// Writes the script as a whole file. QSaveFile collects the data in a temporary file and puts it
// in place of the target on commit, so an existing script is kept when an earlier step fails. The
// chained conditions stop at the first failure, which then becomes an EWriteError that Guard
// reports.
void TFrmBackupScript2::SaveScriptToFile(const QString &FileName)
{
    // Converted first, because write returns a number of bytes and not of characters: an "ä"
    // counts as two in UTF-8.
    const QByteArray bytes = ScriptText().toUtf8();
    TBusy busy;
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(OwnerOnly) || file.write(bytes) != bytes.size() ||
        !file.commit())
        throw EWriteError(FileName + QStringLiteral(": ") + file.errorString());
    // Reached only after a successful commit, so the next file dialog never proposes a name that
    // could not be written.
    FLastSaved = FileName;
}

// Adds the script to the end of a file, which is created when it does not exist. The owner-only
// permissions are also applied to a file that was there before, so other users lose any access
// they had.
void TFrmBackupScript2::AppendScriptToFile(const QString &FileName)
{
    // The four newlines set the script apart from what is already there. After a text that ends
    // with a newline they appear as four empty lines.
    const QByteArray bytes = QByteArray(4, '\n') + ScriptText().toUtf8();
    TBusy busy;
    // QFile buffers what is written, so the condition below ends with flush; a full disk is then
    // noticed there and not silently lost when the file closes.
    QFile file(FileName);
    // Owner-only before anything is written: the text holds passwords.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || !file.setPermissions(OwnerOnly) ||
        file.write(bytes) != bytes.size() || !file.flush())
        throw EWriteError(FileName + QStringLiteral(": ") + file.errorString());
    FLastSaved = FileName;
}

void TFrmBackupScript2::BtnSaveBatchClick()
{
    const QString folder = StartFolder(FileFolder(EdtDestFile->text().trimmed()));
    QFileDialog dialog(this, QString(), folder, QStringLiteral("Shell-Skript (*.sh);;< Alle Dateien (*) >"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("sh"));
    // Proposes the file last saved or appended to, and before the first one the name DB-Backup.sh
    // in the folder of the backup's target.
    dialog.selectFile(FLastSaved.isEmpty() ? QDir(folder).filePath(QStringLiteral("DB-Backup.sh")) : FLastSaved);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // In save mode QFileDialog asks by itself before it accepts the name of an existing file, so
    // no question is needed here.
    SaveScriptToFile(dialog.selectedFiles().first());
}

void TFrmBackupScript2::BtnAppendToBatchClick()
{
    const QString folder = StartFolder(FileFolder(EdtDestFile->text().trimmed()));
    QFileDialog dialog(this, Text("IDS_2"), folder, Text("IDS_1"));
    // An open dialog asks no question about overwriting, which would be wrong for text that is
    // only appended. AnyFile still accepts a name that does not exist yet.
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("sh"));
    // Shares FLastSaved with the save command, so saving one script and then appending a second
    // leads to the same file.
    dialog.selectFile(FLastSaved.isEmpty() ? QDir(folder).filePath(QStringLiteral("DB-Backup.sh")) : FLastSaved);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    AppendScriptToFile(dialog.selectedFiles().first());
}
