/*
 * Runs the main window of the administration program: it connects to one Firebird database, shows
 * its properties, users and server, and starts the tools and dialogs. BuildWindow creates the
 * widgets and actions, and the actions run their commands through Guard, which turns exceptions
 * into messages. Connect fills the window through ReadProperties and ReadConnections, and
 * Disconnect puts it back to dashes, while the edit fields keep their text and serve as the
 * credentials for service calls made without a connection. Commands that change the database
 * header therefore disconnect first, call the service and connect again. The default connection is
 * shared state, so EnableControls has to run after each change of it.
 */
#include "dbkeeper/Main.h"

#include "dbkeeper/Bib.h"
#include "dbkeeper/QvuFrmGbakBackup.h"
#include "dbkeeper/QvuFrmGbakRestore.h"
#include "dbkeeper/QvuFrmSqlEditor.h"
#include "dbkeeper/QvuFrmSqlScriptExec.h"
#include "dbkeeper/QvuGbakCommand.h"
#include "dbkeeper/UntFormParts.h"
#include "dbkeeper/UntFrmBackupScript2.h"
#include "dbkeeper/UntFrmCreateDb.h"
#include "dbkeeper/UntFrmMigrate15to20.h"
#include "dbkeeper/UntFrmUserDbData.h"
#include "dbkeeper/UntFrmUserManager.h"
#include "qvu/core/QvuDynStringTable.h"
#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBService.h"
#include "qvu/db/QvuFBSql.h"
#include "qvu/dbadmin/QvuDbStructure.h"
#include "qvu/dbadmin/QvuFbSecurity.h"
#include "qvu/dbadmin/QvuFirebird.h"
#include "qvu/dbadmin/QvuFrmDbConnect.h"
#include "qvu/dbadmin/QvuIbc.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/settings/QvuSettings.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuFrmAbout.h"
#include "qvu/ui/QvuFrmProgress.h"
#include "qvu/ui/QvuFrmQueryValue.h"
#include "qvu/ui/QvuFrmRunConsoleApp.h"
#include "qvu/ui/QvuFrmTextDisplay.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "qvu/ui/QvuShellOpen.h"
#include "qvu/ui/QvuTranslation.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <firebird/Interface.h>

#ifndef DBKEEPER_WEBSITE
// A build can define its own address for either website; these values apply when it does not.
#define DBKEEPER_WEBSITE "https://www.telvar.de/dbkeeper"
#endif
#ifndef FIREBIRD_WEBSITE
#define FIREBIRD_WEBSITE "https://firebirdsql.org"
#endif

namespace {

// Stands in a label for a value that is not known, above all while disconnected.
const QString Dash = QStringLiteral("\u2013");

// Columns of the users grid.
enum { ColAttachmentId, ColLogin, ColUser, ColSince, ColClient, ColProgram, ColOwn, ColClientVersion, ColCount };

TDbClass Db() { return TDbIbc::Class(); }

// Puts the separator in front of a digit when the number of digits still to come, that one
// included, is a multiple of three. For 1234567 that happens at i = 1 (6 left) and i = 4 (3 left),
// giving 1.234.567 with a dot as separator. A null separator leaves the digits as they are.
QString Thousands(qint64 Value)
{
    const QString digits = QString::number(Value);
    const QChar sep = FormatSettings().ThousandSeparator;
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && !sep.isNull() && (digits.size() - i) % 3 == 0)
            out += sep;
        out += digits[i];
    }
    return out;
}

} // namespace

// The order matters: the widgets must exist before UpdateStrings writes texts into them, and the
// text source siLang must exist before Text is called. The connection itself and the saved
// language wait for the first showEvent.
TFrmMain::TFrmMain(QWidget *Parent) : QMainWindow(Parent)
{
    setObjectName(QStringLiteral("FrmMain"));
    if (!AppRegSettings())
        InitAppSettings(DbkeeperRegKey);
    BuildWindow();
    siLang = new TSiLang(QStringLiteral(":/dbkeeper/lang/FrmMain.lang"), DbkeeperLangDisp(), this);
    // A change of language runs both methods, because UpdateStrings covers tabs, headers and menus
    // while the caption of the connect action depends on the connection and is set in
    // EnableControls.
    connect(siLang, &TSiLang::LanguageChanged, this, [this] {
        UpdateStrings();
        EnableControls();
    });
    UpdateStrings();
    FMruList = std::make_unique<TMruList>();
    FMruList->LoadFromProfile();
    // Makes one menu item per mode from smNormal to smFull. The mode is stored as the item's data,
    // by which ActSetShutdownModeExecute finds the item to tick, and is also captured for the
    // click.
    for (int mode = smNormal; mode <= smFull; ++mode) {
        QAction *item = MnuShutdown->addAction(ShutdownModeCaption(TShutdownMode(mode)) + QStringLiteral(" (") +
                                               ShutdownModeShortName(TShutdownMode(mode)) + QLatin1Char(')'));
        item->setCheckable(true);
        item->setData(mode);
        connect(item, &QAction::triggered, this, [this, mode] { Guard([this, mode] { ShutdownItemClick(mode); }); });
    }
    LblShutdownMode->setText(Dash);
}

TFrmMain::~TFrmMain() = default;

QString TFrmMain::Text(const char *Id) const
{
    return siLang->GetTextOrDefault(QString::fromLatin1(Id));
}

// Makes an action owned by the window whose command runs inside Guard, since an exception must not
// escape from a slot into Qt's event loop. The object name matters beyond debugging: BuildWindow
// derives button names from it, and SetLanguage finds the two language actions by it.
QAction *TFrmMain::NewAction(const char *Name, const std::function<void()> &Command)
{
    auto *a = new QAction(this);
    a->setObjectName(QString::fromLatin1(Name));
    connect(a, &QAction::triggered, this, [this, Command] { Guard(Command); });
    return a;
}

// Creates the widgets, actions and menus once, mostly without captions, which arrive later with
// the language. The order of the tabs (database, connections, server) is fixed here and used as
// the numbers 0, 1 and 2 elsewhere. Actions must be made before the menus and the bottom buttons
// that take them.
void TFrmMain::BuildWindow()
{
    resize(820, 600);
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *main = new QVBoxLayout(central);

    auto *header = new QLabel(QStringLiteral("Dbkeeper"), central);
    header->setObjectName(QStringLiteral("LblTitle"));
    header->setStyleSheet(QStringLiteral("background: white; font-size: 18pt; padding: 6px;"));
    main->addWidget(header);

    ActConnect = NewAction("ActConnect", [this] {
        if (Connected())
            Disconnect();
        else
            Connect();
    });
    auto *conn = new QGridLayout;
    // Places a label in column Col and its edit field in the column after it, so a second pair in
    // the same row starts at column 2, as the password does. The buddy lets the label's shortcut
    // key move the focus to the field.
    auto field = [&](const char *Label, QWidget *Edit, int Row, int Col) {
        auto *l = new QLabel(central);
        l->setObjectName(QString::fromLatin1(Label));
        l->setBuddy(Edit);
        conn->addWidget(l, Row, Col);
        conn->addWidget(Edit, Row, Col + 1);
    };
    EdtDatabase = new QLineEdit(central);
    EdtDatabase->setObjectName(QStringLiteral("EdtDatabase"));
    EdtUsername = new QLineEdit(central);
    EdtUsername->setObjectName(QStringLiteral("EdtUsername"));
    SetEditCharCase(EdtUsername, true);
    EdtPassword = new QLineEdit(central);
    EdtPassword->setObjectName(QStringLiteral("EdtPassword"));
    EdtPassword->setEchoMode(QLineEdit::Password);
    CmbRole = new QComboBox(central);
    CmbRole->setObjectName(QStringLiteral("CmbRole"));
    CmbRole->setEditable(true);
    // The filter sees the mouse press before the box opens, which gives eventFilter the chance to
    // load the roles first.
    CmbRole->installEventFilter(this);
    field("StaDatabase", EdtDatabase, 0, 0);
    field("StaUsername", EdtUsername, 1, 0);
    field("StaPassword", EdtPassword, 1, 2);
    field("StaRole", CmbRole, 2, 0);
    BtnConnect = new QPushButton(central);
    BtnConnect->setObjectName(QStringLiteral("BtnConnect"));
    connect(BtnConnect, &QPushButton::clicked, ActConnect, &QAction::trigger);
    BtnMru = new QPushButton(QStringLiteral("\u25be"), central);
    BtnMru->setObjectName(QStringLiteral("BtnMru"));
    connect(BtnMru, &QPushButton::clicked, this, [this] { Guard([this] { ActMruSelectExecute(); }); });
    conn->addWidget(BtnConnect, 0, 4);
    conn->addWidget(BtnMru, 0, 5);
    LblTopDbVersion = new QLabel(Dash, central);
    LblTopDbVersion->setObjectName(QStringLiteral("LblTopDbVersion"));
    LblTopDbSize = new QLabel(Dash, central);
    LblTopDbSize->setObjectName(QStringLiteral("LblTopDbSize"));
    conn->addWidget(LblTopDbVersion, 1, 4, 1, 2);
    conn->addWidget(LblTopDbSize, 2, 4, 1, 2);
    auto *shutdown = new QHBoxLayout;
    BtnGetShutdownMode = new QPushButton(QStringLiteral("\u21bb"), central);
    BtnGetShutdownMode->setObjectName(QStringLiteral("BtnGetShutdownMode"));
    LblShutdownMode = new QLabel(central);
    LblShutdownMode->setObjectName(QStringLiteral("LblShutdownMode"));
    // A label has no click signal, so the press is caught in eventFilter and acts like the button
    // beside it.
    LblShutdownMode->installEventFilter(this);
    BtnSetShutdownMode = new QPushButton(QStringLiteral("\u2026"), central);
    BtnSetShutdownMode->setObjectName(QStringLiteral("BtnSetShutdownMode"));
    shutdown->addWidget(BtnGetShutdownMode);
    shutdown->addWidget(LblShutdownMode, 1);
    shutdown->addWidget(BtnSetShutdownMode);
    conn->addLayout(shutdown, 3, 0, 1, 6);
    conn->setColumnStretch(1, 1);
    conn->setColumnStretch(3, 1);
    main->addLayout(conn);
    connect(BtnGetShutdownMode, &QPushButton::clicked, this, [this] { Guard([this] { ReadShutdownMode(); }); });
    connect(BtnSetShutdownMode, &QPushButton::clicked, this, [this] { Guard([this] { ActSetShutdownModeExecute(); }); });
    MnuShutdown = new QMenu(this);
    MnuShutdown->setObjectName(QStringLiteral("MnuShutdown"));
    MnuMru = new QMenu(this);
    MnuMru->setObjectName(QStringLiteral("MnuMru"));

    PgcDb = new QTabWidget(central);
    PgcDb->setObjectName(QStringLiteral("PgcDb"));
    main->addWidget(PgcDb, 1);
    auto *props = new QWidget(PgcDb);
    props->setObjectName(QStringLiteral("TshDatabase"));
    auto *form = new QGridLayout(props);
    // Adds one row of the property page: caption, value and, when Setter is given, a button that
    // runs Command. rowCount() grows with each row placed, so the order of the calls below is the
    // order on the page. Returns the value label, which shows a dash until ReadProperties fills
    // it.
    auto prop = [&](const char *Caption, const char *Name, QPushButton **Setter, const std::function<void()> &Command) {
        const int row = form->rowCount();
        auto *cap = new QLabel(props);
        cap->setObjectName(QString::fromLatin1(Caption));
        auto *value = new QLabel(Dash, props);
        value->setObjectName(QString::fromLatin1(Name));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addWidget(cap, row, 0);
        form->addWidget(value, row, 1);
        // The button's name comes from the value label's: LblSweep gives BtnSetSweep. Rows passed
        // with a null Setter are for reading only and their empty Command is not used.
        if (Setter) {
            *Setter = new QPushButton(QStringLiteral("..."), props);
            (*Setter)->setObjectName(QString::fromLatin1(Name).replace(QStringLiteral("Lbl"), QStringLiteral("BtnSet")));
            (*Setter)->setMaximumWidth(30);
            connect(*Setter, &QPushButton::clicked, this, [this, Command] { Guard(Command); });
            form->addWidget(*Setter, row, 2);
        }
        return value;
    };
    LblServerVersion = prop("StaServerVersion", "LblServerVersion", nullptr, {});
    LblOds = prop("StaOds", "LblOds", nullptr, {});
    LblSweep = prop("StaSweep", "LblSweep", &BtnSetSweep, [this] { ActSetSweepExecute(); });
    LblDialect = prop("StaDialect", "LblDialect", &BtnSetDialect, [this] { ActSetDialectExecute(); });
    LblWriteMode = prop("StaWriteMode", "LblWriteMode", &BtnSetWriteMode, [this] { ActSetWriteModeExecute(); });
    LblDbSize = prop("StaDbSize", "LblDbSize", nullptr, {});
    LblPageBuffers = prop("StaPageBuffers", "LblPageBuffers", &BtnSetPageBuffers, [this] { ActSetPageBuffersExecute(); });
    LblCharacterSet = prop("StaCharacterSet", "LblCharacterSet", nullptr, {});
    LblOwner = prop("StaOwner", "LblOwner", nullptr, {});
    LblSecurity = prop("StaSecurity", "LblSecurity", nullptr, {});
    form->setColumnStretch(1, 1);
    // An empty row after the last one takes the spare height, which keeps the properties together
    // at the top.
    form->setRowStretch(form->rowCount(), 1);
    PgcDb->addTab(props, QString());

    ViewUsers = new TQxcGridTableView(PgcDb);
    ViewUsers->setObjectName(QStringLiteral("ViewUsers"));
    ViewUsers->DataController()->setColumnCount(ColCount);
    // The attachment id and the own-connection mark are not for the eye, but
    // ActKickAttachmentExecute reads both from the grid, so the columns are hidden and still
    // filled.
    ViewUsers->setColumnHidden(ColAttachmentId, true);
    ViewUsers->setColumnHidden(ColOwn, true);
    ViewUsers->setContextMenuPolicy(Qt::ActionsContextMenu);
    ActRefreshUsers = NewAction("ActRefreshUsers", [this] { ReadConnections(); });
    ActKickAttachment = NewAction("ActKickAttachment", [this] { ActKickAttachmentExecute(); });
    ViewUsers->addAction(ActRefreshUsers);
    ViewUsers->addAction(ActKickAttachment);
    PgcDb->addTab(ViewUsers, QString());

    auto *serverPage = new QWidget(PgcDb);
    serverPage->setObjectName(QStringLiteral("TshServer"));
    auto *serverLayout = new QVBoxLayout(serverPage);
    MmoServer = new QPlainTextEdit(serverPage);
    MmoServer->setObjectName(QStringLiteral("MmoServer"));
    MmoServer->setReadOnly(true);
    serverLayout->addWidget(MmoServer, 1);
    auto *btnShow = new QPushButton(serverPage);
    btnShow->setObjectName(QStringLiteral("BtnShowServer"));
    connect(btnShow, &QPushButton::clicked, this, [this] { Guard([this] { ActServerInfoExecute(); }); });
    serverLayout->addWidget(btnShow, 0, Qt::AlignLeft);
    PgcDb->addTab(serverPage, QString());

    ActSqlEditor = NewAction("ActSqlEditor", [this] { ActSqlEditorExecute(); });
    ActSqlScript = NewAction("ActSqlScript", [this] { ActSqlScriptExecute(); });
    ActBackup = NewAction("ActBackup", [this] { ActBackupExecute(); });
    ActRestore = NewAction("ActRestore", [this] { ActRestoreExecute(); });
    ActBackupScript2 = NewAction("ActBackupScript2", [this] { ActBackupScript2Execute(); });
    ActMigrate15to20 = NewAction("ActMigrate15to20", [this] { ActMigrate15to20Execute(); });
    ActCreateDb = NewAction("ActCreateDb", [this] { ActCreateDbExecute(); });
    ActUserManager = NewAction("ActUserManager", [this] { ActUserManagerExecute(); });
    ActRebuildIndexes = NewAction("ActRebuildIndexes", [this] { ActRebuildIndexesExecute(); });
    ActIndexStats = NewAction("ActIndexStats", [this] { ActIndexStatsExecute(); });
    ActDbStructure = NewAction("ActDbStructure", [this] { ActDbStructureExecute(); });
    ActMakeGrantScript = NewAction("ActMakeGrantScript", [this] { ActMakeGrantScriptExecute(); });
    ActDropDb = NewAction("ActDropDb", [this] { ActDropDbExecute(); });
    ActSweep = NewAction("ActSweep", [this] { ActSweepExecute(); });
    QAction *actServerInfo = NewAction("ActServerInfo", [this] { ActServerInfoExecute(); });
    QAction *actHeader = NewAction("ActHeaderStatistics", [this] { ActHeaderStatisticsExecute(); });
    QAction *actConfig = NewAction("ActOpenConfig", [this] { ActOpenConfigExecute(); });
    QAction *actAliases = NewAction("ActOpenAliases", [this] { ActOpenAliasesExecute(); });
    QAction *actManual = NewAction("ActManual", [this] { ActManualExecute(); });
    QAction *actAbout = NewAction("ActAbout", [] { TFrmAbout::Execute(QStringLiteral("Dbkeeper"), QStringLiteral("2.3.8")); });
    QAction *actMru = NewAction("ActMruSelect", [this] { ActMruSelectExecute(); });
    actMru->setShortcut(Qt::Key_F6);
    // Adding the action to the window itself keeps F6 tied to the whole window and not just to the
    // menu that also holds it.
    addAction(actMru);
    QAction *actQuit = NewAction("MnuQuit", [this] { close(); });
    QAction *actGerman = NewAction("MnuGerman", [this] { SetLanguage(1); });
    QAction *actEnglish = NewAction("MnuEnglish", [this] { SetLanguage(2); });
    actGerman->setCheckable(true);
    actEnglish->setCheckable(true);
    // An action group is exclusive by default, so ticking one language takes the tick from the
    // other.
    auto *languages = new QActionGroup(this);
    languages->addAction(actGerman);
    languages->addAction(actEnglish);
    QAction *actWeb = NewAction("MnuDbkeeperWebsite", [] { ShellOpen(QStringLiteral(DBKEEPER_WEBSITE)); });
    QAction *actFbWeb = NewAction("MnuFirebirdWebsite", [] { ShellOpen(QStringLiteral(FIREBIRD_WEBSITE)); });

    // A null pointer in the list stands for a separator. The menu starts without a title;
    // UpdateStrings looks the title up under the object name given here, so the name must match a
    // text id.
    auto addMenu = [this](const char *Name, std::initializer_list<QAction *> Actions) {
        QMenu *m = menuBar()->addMenu(QString());
        m->setObjectName(QString::fromLatin1(Name));
        for (QAction *a : Actions) {
            if (a)
                m->addAction(a);
            else
                m->addSeparator();
        }
    };
    addMenu("MnuDatabase", {ActConnect, actMru, nullptr, ActCreateDb, ActDropDb, nullptr, ActBackup, ActRestore,
                            ActBackupScript2, nullptr, actQuit});
    addMenu("MnuTools", {ActSqlEditor, ActSqlScript, nullptr, ActSweep, ActRebuildIndexes, ActIndexStats, nullptr, actHeader,
                         ActDbStructure, ActMakeGrantScript, nullptr, ActMigrate15to20});
    addMenu("MnuServer", {ActUserManager, actServerInfo, nullptr, actConfig, actAliases});
    addMenu("MnuLanguage", {actGerman, actEnglish});
    addMenu("MnuHelp", {actManual, actWeb, actFbWeb, nullptr, actAbout});

    auto *bottom = new QHBoxLayout;
    // The bottom buttons mirror their actions: the changed signal copies text and enabled state,
    // so callers set these on the action alone. The names follow the action's, ActSqlEditor giving
    // BtnSqlEditor, and EnableControls looks that one up by name.
    for (QAction *a : {ActSqlEditor, ActSqlScript, ActBackup, ActRestore, ActUserManager, actAliases}) {
        auto *b = new QPushButton(central);
        b->setObjectName(a->objectName().replace(QStringLiteral("Act"), QStringLiteral("Btn")));
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [a, b] {
            b->setText(a->text());
            b->setEnabled(a->isEnabled());
        });
        bottom->addWidget(b);
    }
    bottom->addStretch(1);
    LblGerman = new QLabel(QStringLiteral("de"), central);
    LblGerman->setObjectName(QStringLiteral("LblGerman"));
    LblEnglish = new QLabel(QStringLiteral("en"), central);
    LblEnglish->setObjectName(QStringLiteral("LblEnglish"));
    for (QLabel *l : {LblGerman, LblEnglish}) {
        l->installEventFilter(this);
        bottom->addWidget(l);
    }
    main->addLayout(bottom);
}

// Writes the texts that depend on the language or on the number of connections. It can run at any
// time after the constructor made siLang, and ReadConnections and Disconnect call it to bring the
// count in the tab title up to date.
void TFrmMain::UpdateStrings()
{
    PgcDb->setTabText(0, Text("StrCTshDatabase"));
    PgcDb->setTabText(2, Text("StrCTshServer"));
    const int rows = ViewUsers->RecordCount();
    // While connected the title carries the row count, for instance " (3)"; without a connection
    // it stands alone.
    PgcDb->setTabText(1, Text("StrCTshConnectionsTitle") + (Connected() ? QStringLiteral(" (%1)").arg(rows) : QString()));
    // One text id per grid column, in the order of the column enum; the empty strings belong to
    // the two hidden columns. A new column needs its entry here at the same position, or the
    // headers after it shift.
    const char *columns[] = {"", "StrColLogin", "StrColUser", "StrColSince", "StrColClient", "StrColProgram", "", "StrColClientVersion"};
    QStringList headers;
    for (const char *c : columns)
        headers << (*c ? Text(c) : QString());
    ViewUsers->DataController()->setHorizontalHeaderLabels(headers);
    // The search covers the menus below the menu bar. MnuShutdown and MnuMru are children of the
    // window and are not touched.
    for (QMenu *m : menuBar()->findChildren<QMenu *>())
        if (!m->objectName().isEmpty())
            m->setTitle(Text(m->objectName().toLatin1().constData()));
}

// Language is 1 for German and 2 for English. The program's texts and the shared library's come
// from two dispatchers, so both are switched, and the choice is stored for the next start.
void TFrmMain::SetLanguage(int Language)
{
    DbkeeperLangDisp()->SetActiveLanguage(Language);
    DmLangQvu()->LangDisp()->SetActiveLanguage(Language);
    ApplyProgramLanguage(DbkeeperLangDisp()->LangTag());
    if (TSettings *store = AppRegSettings())
        store->WrInteger(QString() + SettingsFieldSep + QStringLiteral("ActiveLanguage"), Language);
    // The ticks are set here as well because the language can also change through the two labels
    // or the stored setting, without a click on a menu item.
    for (QAction *a : findChildren<QAction *>()) {
        if (a->objectName() == QLatin1String("MnuGerman"))
            a->setChecked(Language == 1);
        else if (a->objectName() == QLatin1String("MnuEnglish"))
            a->setChecked(Language == 2);
    }
    setWindowTitle(QStringLiteral("Telvar Dbkeeper 2.3.8"));
    UpdateStrings();
    EnableControls();
}

// Qt sends a show event each time the window appears again, so FFirstShow limits the starting work
// to the first one. Placement, language, newest recent connection and the disconnected state are
// set up here, when the window is complete.
void TFrmMain::showEvent(QShowEvent *Event)
{
    QMainWindow::showEvent(Event);
    if (!FFirstShow)
        return;
    FFirstShow = false;
    RestoreFormPlacement(this);
    // The system's language is only the default, appended to the key: the stored choice wins when
    // there is one.
    int language = IsGermanLocale() ? 1 : 2;
    if (TSettings *store = AppRegSettings())
        language = store->RdInteger(QString() + SettingsFieldSep + QStringLiteral("ActiveLanguage") + SettingsFieldSep +
                                    QString::number(language));
    SetLanguage(language);
    // Fills the fields with the newest connection without connecting, so the user can go straight
    // to the connect button.
    SelectMruEntry(0);
    PgcDb->setCurrentIndex(0);
    // Nothing needs to be connected yet; the call brings labels, grid and focus into the same
    // state as after a later disconnect.
    Disconnect();
    EnableControls();
    setWindowTitle(QStringLiteral("Telvar Dbkeeper 2.3.8"));
}

// A failure to save the placement is reported here, because an exception must not leave an event
// handler, and the base class still gets its event.
void TFrmMain::hideEvent(QHideEvent *Event)
{
    try {
        SaveFormPlacement(this);
    } catch (const EQvuError &e) {
        MsgBox(e.Message(), MB_ICONWARNING, this);
    }
    QMainWindow::hideEvent(Event);
}

// Handles mouse presses on widgets that have no fitting signal of their own. Returning true
// consumes the press, as for the labels; the press on the role box is passed on, so the box still
// opens, now with the roles loaded.
bool TFrmMain::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonPress) {
        if (Watched == LblShutdownMode) {
            Guard([this] { ActSetShutdownModeExecute(); });
            return true;
        }
        if (Watched == LblGerman || Watched == LblEnglish) {
            // While connected a press on a language label has no effect, in step with
            // EnableControls, which disables both labels then.
            if (!Connected())
                SetLanguage(Watched == LblGerman ? 1 : 2);
            return true;
        }
        if (Watched == CmbRole && !Connected())
            Guard([this] { CmbRoleDropDown(); });
    }
    return QMainWindow::eventFilter(Watched, Event);
}

// The common frame for commands started from actions, buttons and labels. What a command did
// before it threw stays done: a setter that fails after its Disconnect leaves the window
// disconnected.
void TFrmMain::Guard(const std::function<void()> &Command)
{
    try {
        Command();
    } catch (const std::exception &e) {
        // Ends the busy state before the message opens, so the user does not face a dialog under a
        // wait cursor.
        EndBusy();
        ApplicationEventsException(e);
    }
}

void TFrmMain::ApplicationEventsException(const std::exception &Error)
{
    ShowDbkeeperError(Error, this);
}

// The default connection may not exist yet, so the null check comes first and counts as not
// connected.
bool TFrmMain::Connected() const
{
    return IbcDefaultConnection() && IbcDefaultConnection()->Connected();
}

// Judges by the user name in the edit field, with surrounding blanks and case ignored, and not by
// the connection.
bool TFrmMain::IsSysdba() const
{
    return EdtUsername->text().trimmed().compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0;
}

// Brings fields, actions and buttons in line with the connection. It reads the state and changes
// none of it, so it can be called again at will; the ODS version must be read before it, because
// the kick command depends on it.
void TFrmMain::EnableControls()
{
    const bool c = Connected();
    for (QLineEdit *e : {EdtDatabase, EdtUsername, EdtPassword})
        EditableWithColor(e, !c);
    // The database fields and the role are locked while connected, which keeps them equal to the
    // connection; later service calls take database and credentials from these fields.
    EnableWithColor(CmbRole, !c);
    ActConnect->setText(Text(c ? "IDS_0" : "IDS_1"));
    ActConnect->setToolTip(Text(c ? "IDS_2" : "IDS_3"));
    BtnConnect->setText(ActConnect->text());
    BtnConnect->setDefault(!c);
    ViewUsers->setEnabled(c);
    for (QAction *a : {ActSqlEditor, ActSqlScript, ActRefreshUsers, ActRebuildIndexes, ActIndexStats, ActMigrate15to20,
                       ActDbStructure})
        a->setEnabled(c);
    if (auto *b = findChild<QPushButton *>(QStringLiteral("BtnSqlEditor")))
        b->setDefault(c);
    // Ending another attachment needs ODS 11.2, the format of Firebird 2.5. So 11.1 fails the
    // test, 11.2 and 12.0 pass it, and the 0.0 that Disconnect leaves hides the command.
    const bool kick = c && (FOdsMajor > 11 || (FOdsMajor == 11 && FOdsMinor >= 2));
    ActKickAttachment->setEnabled(kick);
    ActKickAttachment->setVisible(kick);
    for (QPushButton *b : {BtnSetSweep, BtnSetDialect, BtnSetWriteMode, BtnSetPageBuffers})
        b->setVisible(c);
    const int language = DbkeeperLangDisp()->ActiveLanguage();
    for (QLabel *l : {LblGerman, LblEnglish}) {
        l->setEnabled(!c);
        QFont f = l->font();
        // The two comparisons must agree: with language 1 the German label gets true == true and
        // turns bold, with language 2 the English one gets false == false and does.
        f.setBold((l == LblGerman) == (language == 1));
        l->setFont(f);
    }
}

// Index 0 is the newest entry. Outside the list Entry returns null and the fields keep their text,
// which covers the empty list of a first start.
void TFrmMain::SelectMruEntry(int Index)
{
    if (TMruNode *n = FMruList->Entry(Index)) {
        EdtDatabase->setText(n->FDatabase);
        EdtUsername->setText(n->FUsername);
        EdtPassword->setText(n->FPassword);
        CmbRole->setCurrentText(n->FRole);
    }
}

// Opens the default connection from the edit fields and fills the window. Returns false when the
// user declines the warning or the connection is not made; nothing is then added to the recent
// list.
bool TFrmMain::Connect()
{
    const QString database = EdtDatabase->text().trimmed(), user = EdtUsername->text().trimmed(),
                  password = EdtPassword->text(), role = CmbRole->currentText().trimmed();
    const int location = ClassifyDatabaseLocation(database);
    // Location 0 needs no question. For the others the user has to confirm, with the second button
    // as default; -1 is the answer that goes on.
    if (location != 0 &&
        MsgBox2(Text("IDS_4"),
                Text("IDS_5") + QStringLiteral(": ") + DatabaseLocationText(location) + QStringLiteral(".\r\n\r\n") + Text("IDS_6"),
                Text("IDS_7"), MB_ICONWARNING | MB_DEFBUTTON2, this) != -1)
        return false;
    if (!TFrmDbConnect::Execute(Db(), QString(), database, user, role, password, QStringLiteral("UTF8"), GetFbClientLibrary(),
                                QStringLiteral("3"), QStringLiteral("CSFALLBACK=ISO8859_1"), nullptr, nullptr, 10, nullptr)) {
        EnableControls();
        return false;
    }
    // Stored only once the connection stands, so mistyped names and passwords do not push good
    // entries out of the ten.
    FMruList->Put(database, user, password, role);
    // A SYSDBA password that just worked is kept for the server, where the server information and
    // the user manager pick it up without asking again.
    if (IsSysdba())
        SysdbaPasswordCache().SetItem(ServerKey(database), password);
    // The session context is set only from ODS 11 on, and the commit ends the transaction used for
    // it.
    if (IbcDefaultConnection()->OdsMajorVersion() >= 11) {
        IbcSetSessionContext(nullptr);
        IbcCommit(nullptr);
    }
    ReadProperties();
    EndBusy();
    EnableControls();
    return true;
}

// Closes the default connection and clears what was read from it: labels, ODS version, user grid
// and character set. The edit fields are left alone, because callers read them right afterwards to
// run a service or to connect again.
void TFrmMain::Disconnect()
{
    {
        TBusy busy;
        IbcDisconnectDefault();
    }
    for (QLabel *l : {LblServerVersion, LblOds, LblSweep, LblDialect, LblWriteMode, LblDbSize, LblPageBuffers,
                      LblCharacterSet, LblOwner, LblSecurity, LblTopDbVersion, LblTopDbSize})
        l->setText(Dash);
    LblTopDbVersion->setToolTip(QString());
    // The shutdown mode read while connected says nothing once the window let go.
    ShowShutdownMode(smUnknown);
    // Cleared before EnableControls below, whose test for the kick command uses these numbers.
    FOdsMajor = FOdsMinor = 0;
    // With the connection gone this empties the grid and returns early, so no query is sent.
    ReadConnections();
    UpdateStrings();
    EdtDatabase->setFocus();
    DefaultCharset().clear();
    EnableControls();
}

// Connecting anew reads everything again, so the labels show what the server now holds and not
// what was asked for.
void TFrmMain::RefreshProperties()
{
    Disconnect();
    Connect();
}

// Allocated pages times page size, so 25000 pages of 8192 bytes make 204800000 bytes. Needs an
// open default connection; ActBackupExecute makes one first when there is none.
qint64 TFrmMain::DatabaseSize() const
{
    TFBConnection *c = IbcDefaultConnection();
    return c->DatabaseInfoInt(isc_info_allocation) * c->DatabaseInfoInt(isc_info_page_size);
}

// Reads the properties of the open connection into labels and members. The members FSweep,
// FSqlDialect, FForcedWrites and FPageBuffers are the starting values of the setter dialogs. Must
// be called while connected, since the connection is used without a check.
void TFrmMain::ReadProperties()
{
    TFBConnection *c = IbcDefaultConnection();
    DefaultCharset() = IbcDatabaseCharset(nullptr);
    LblCharacterSet->setText(DefaultCharset());
    LblOwner->setText(IbcDatabaseOwner(nullptr));
    LblSecurity->setText(SecDatabaseKindName(IbcSecurityDatabaseKind(nullptr)));
    const QString version = c->ServerVersion();
    LblServerVersion->setText(version);
    LblServerVersion->setToolTip(version);
    // An empty version string means the server did not name itself in the Firebird way, and the
    // InterBase text is shown in its place.
    LblTopDbVersion->setText(version.isEmpty() ? InterBaseVersionText(*c) : QStringLiteral("Firebird ") + FbVersionNumber(version));
    LblTopDbVersion->setToolTip(version);
    // Set before ReadConnections runs, which hides or shows the client version column by
    // FOdsMajor.
    FOdsMajor = c->OdsMajorVersion();
    FOdsMinor = c->OdsMinorVersion();
    LblOds->setText(QStringLiteral("%1.%2").arg(FOdsMajor).arg(FOdsMinor));
    const int sweep = int(c->DatabaseInfoInt(isc_info_sweep_interval));
    const int dialect = c->SqlDialect();
    const bool forced = c->DatabaseInfoInt(isc_info_forced_writes) == 1;
    LblSweep->setText(QString::number(sweep));
    LblDialect->setText(QString::number(dialect));
    LblWriteMode->setText(Text(forced ? "IDS_14" : "IDS_15"));
    const qint64 pageSize = c->DatabaseInfoInt(isc_info_page_size);
    const qint64 pages = c->DatabaseInfoInt(isc_info_allocation);
    LblDbSize->setText(ByteSizeStr(pages * pageSize, 1));
    LblTopDbSize->setText(LblDbSize->text());
    LblDbSize->setToolTip(FillPlaceholders(Text("IDS_16"), {Thousands(pages), Thousands(pageSize)}));
    // The page buffers of the header (0: the server's default), not the engine's cache size.
    THeaderStatistics header;
    // The header is loaded separately, with the credentials from the fields and not through the
    // connection.
    header.Load(EdtDatabase->text().trimmed(), EdtUsername->text().trimmed(), EdtPassword->text());
    const int buffers = header.PageBuffers;
    // With 2048 buffers and pages of 8192 bytes the label reads 2048 and the size of 16777216
    // bytes. The factor is widened to 64 bits before multiplying, so large caches do not overflow
    // an int.
    LblPageBuffers->setText(buffers == 0 ? Text("IDS_17")
                                         : QString::number(buffers) + QStringLiteral(" = ") + ByteSizeStr(qint64(buffers) * pageSize, 1));
    ReadConnections();
    FSweep = sweep;
    FSqlDialect = dialect;
    FForcedWrites = forced;
    FPageBuffers = buffers;
}

// Fills the users grid from the server, or empties it when there is no connection. Each refresh
// also reads the shutdown mode again and updates the count in the tab title.
void TFrmMain::ReadConnections()
{
    if (!Connected()) {
        ViewUsers->SetRecordCount(0);
        return;
    }
    {
        TBusy busy;
        const TConnectedUsersArray users = IbcGetConnectedUsers(nullptr);
        ViewUsers->SetRecordCount(int(users.size()));
        QString dateFormat = FormatSettings().ShortDateFormat;
        // Shortens the year to save width: a format of dd.mm.yyyy becomes dd.mm.yy.
        dateFormat.replace(QStringLiteral("yyyy"), QStringLiteral("yy"), Qt::CaseInsensitive);
        for (int r = 0; r < users.size(); ++r) {
            const TConnectedUser &u = users[r];
            ViewUsers->SetCell(r, ColAttachmentId, QVariant(qlonglong(u.AttachmentId)));
            ViewUsers->SetCell(r, ColLogin, u.DbUserStr);
            ViewUsers->SetCell(r, ColUser, u.UserStr);
            ViewUsers->SetCell(r, ColSince, FormatDateTime(dateFormat + QStringLiteral(" hh:nn:ss"), u.ConnectedSince));
            ViewUsers->SetCell(r, ColClient, u.ClientStr);
            ViewUsers->SetCell(r, ColProgram, u.RemoteProcess);
            ViewUsers->SetCell(r, ColOwn, u.IsOwnConnection);
            ViewUsers->SetCell(r, ColClientVersion, u.ClientVersion);
            // This program's own attachment is set in bold, so the user can tell it from the
            // others before ending one.
            if (u.IsOwnConnection) {
                if (QStandardItem *item = ViewUsers->DataController()->item(r, ColLogin)) {
                    QFont bold = item->font();
                    bold.setBold(true);
                    item->setFont(bold);
                }
            }
        }
        // The column is shown from ODS 12 on, which came with Firebird 3, and stays hidden for
        // older databases.
        ViewUsers->setColumnHidden(ColClientVersion, FOdsMajor < 12);
    }
    ReadShutdownMode();
    UpdateStrings();
    ViewUsers->BestFit();
}

// ---- Properties through the services ------------------------------------------------------

void TFrmMain::ActSetSweepExecute()
{
    // Works on a copy, so a cancelled dialog changes nothing.
    int value = FSweep;
    if (!TFrmQueryValue::QueryInteger(Text("IDS_21"), value, true))
        return;
    // Lets go of the database before the service changes its header. The fields still hold
    // database and credentials, and RefreshProperties connects again afterwards. The three setters
    // below follow the same steps.
    Disconnect();
    FbSetSweepInterval(EdtDatabase->text().trimmed(), EdtUsername->text().trimmed(), EdtPassword->text(), value);
    RefreshProperties();
}

void TFrmMain::ActSetDialectExecute()
{
    // Option 0 is dialect 1 and option 1 is dialect 3; any other current value preselects 3. The
    // chosen index is turned back into the dialect number below.
    int index = FSqlDialect == 1 ? 0 : 1;
    if (!TFrmQueryValue::QueryOption(QStringLiteral("SQL Dialect"), QStringLiteral("1\r\n3"), true, index))
        return;
    FSqlDialect = index == 0 ? 1 : 3;
    Disconnect();
    FbSetSqlDialect(EdtDatabase->text().trimmed(), EdtUsername->text().trimmed(), EdtPassword->text(), FSqlDialect);
    RefreshProperties();
}

void TFrmMain::ActSetWriteModeExecute()
{
    // Option 0 means forced writes, in the same order as the two texts passed to the dialog, so
    // index == 0 is the flag for the service.
    int index = FForcedWrites ? 0 : 1;
    if (!TFrmQueryValue::QueryOption(Text("IDS_18") + QLatin1Char('.'), Text("IDS_14") + QStringLiteral("\r\n") + Text("IDS_15"),
                                     true, index))
        return;
    Disconnect();
    FbSetForcedWrites(EdtDatabase->text().trimmed(), EdtUsername->text().trimmed(), EdtPassword->text(), index == 0);
    RefreshProperties();
}

void TFrmMain::ActSetPageBuffersExecute()
{
    // The value is a number of pages; 0 stands for the server's default, as in ReadProperties.
    int value = FPageBuffers;
    if (!TFrmQueryValue::QueryInteger(Text("IDS_29"), value, true))
        return;
    Disconnect();
    FbSetPageBuffers(EdtDatabase->text().trimmed(), EdtUsername->text().trimmed(), EdtPassword->text(), value);
    RefreshProperties();
}

// ---- Shutdown -------------------------------------------------------------------------------

void TFrmMain::ShowShutdownMode(TShutdownMode Mode)
{
    // Starts from the parent's font and palette, not the label's own, so the bold red of an
    // earlier mode does not stay when the database is back to normal.
    QFont font = LblShutdownMode->parentWidget()->font();
    QPalette pal = LblShutdownMode->parentWidget()->palette();
    if (Mode == smUnknown) {
        LblShutdownMode->setText(Dash);
    } else {
        LblShutdownMode->setText(ShutdownModeCaption(Mode) + QStringLiteral(" \u2013 ") + ShutdownModeHint(Mode));
        if (Mode != smNormal) {
            font.setBold(true);
            pal.setColor(QPalette::WindowText, QColor(200, 0, 0));
        }
    }
    LblShutdownMode->setFont(font);
    LblShutdownMode->setPalette(pal);
}

// Asks the service for the mode and shows it. It uses the edit fields and not the connection, so
// it also works while disconnected.
TShutdownMode TFrmMain::ReadShutdownMode()
{
    TBusy busy;
    LblShutdownMode->setText(QStringLiteral("\u00b7\u00b7\u00b7"));
    // repaint() draws the dots at once; an ordinary update would wait for the event loop, which
    // does not run during the call below.
    LblShutdownMode->repaint();
    const TShutdownMode mode =
        FbGetShutdownMode(EdtDatabase->text().trimmed(), EdtUsername->text().trimmed(), EdtPassword->text());
    ShowShutdownMode(mode);
    return mode;
}

void TFrmMain::ActSetShutdownModeExecute()
{
    // Reads the mode afresh so that the tick is right when the menu opens. popup() returns at
    // once, and the choice arrives later in ShutdownItemClick.
    const TShutdownMode current = ReadShutdownMode();
    for (QAction *a : MnuShutdown->actions())
        a->setChecked(a->data().toInt() == int(current));
    MnuShutdown->popup(BtnSetShutdownMode->mapToGlobal(QPoint(BtnSetShutdownMode->width(), 0)));
}

// Changes the shutdown mode to the one chosen in the menu. The modes are ordered from smNormal to
// smFull, so the comparison with the current mode decides the direction: from full to normal the
// database is brought online, from normal to full it is shut down.
void TFrmMain::ShutdownItemClick(int Tag)
{
    if (Tag < smNormal || Tag > smUnknown)
        return;
    const TShutdownMode chosen = TShutdownMode(Tag);
    const QString database = EdtDatabase->text().trimmed(), user = EdtUsername->text().trimmed(), password = EdtPassword->text();
    TShutdownMode current;
    {
        TBusy busy;
        // Asked again, because the mode may have changed while the menu was open; choosing the
        // present mode ends here with the connection untouched.
        current = FbGetShutdownMode(database, user, password);
        if (chosen == current)
            return;
        // The window gives up its own connection first, so that it does not stand in the way of
        // the change.
        if (Connected())
            Disconnect();
        if (chosen < current)
            FbBringDatabaseOnline(database, user, password, chosen);
        else
            FbShutdownDatabase(database, user, password, 0, chosen, 0);
    }
    ReadShutdownMode();
    // A full shutdown admits nobody, so connecting would fail; after other modes the window
    // connects, even if it was not connected before.
    if (chosen != smFull)
        Connect();
}

// ---- Maintenance ------------------------------------------------------------------------------

void TFrmMain::ActSweepExecute()
{
    // The sweep is run by the external tool gfix, so it needs no connection, but a Firebird
    // installation that has the tool.
    const QString gfix = GetFbToolPath(QStringLiteral("gfix"));
    if (gfix.isEmpty()) {
        MsgBox2(Text("IDS_22"), Text("IDS_23") + Text("IDS_24") + QStringLiteral("\r\n") + Text("IDS_25"), QString(),
                MB_ICONWARNING, this);
        return;
    }
    const QString database = EdtDatabase->text().trimmed();
    if (MsgBox2(Text("IDS_26"), FillPlaceholders(Text("IDS_27"), {database}), Text("IDS_28"), MB_ICONWARNING, this) != -1)
        return;
    // User and password are handed over through ToolCredentials and are not part of the argument
    // list, nor of the title shown.
    TFrmRunConsoleApp::Execute(gfix, {database, QStringLiteral("-sweep"), QStringLiteral("-z")},
                               QStringLiteral("Sweep ") + database, false,
                               ToolCredentials(EdtUsername->text().trimmed(), EdtPassword->text()));
}

void TFrmMain::ActRebuildIndexesExecute()
{
    TFrmProgress::ShowProgressForm(this);
    std::unique_ptr<TFBTransaction> trans(IbcCreateTransaction(nullptr, tiRepeatableRead, false));
    std::unique_ptr<TDbQuery> query(IbcCreateReadQuery(nullptr, false));
    // From here on the progress form is hidden however the method is left, by return or by
    // exception.
    auto hide = qScopeGuard([] { TFrmProgress::HideProgressForm(); });
    // Takes user-defined, active indexes only, so an index somebody switched off is not switched
    // on by the rebuild.
    query->SQL() = QStringList{QStringLiteral("select rdb$index_name from rdb$indices"), QStringLiteral("where"),
                               QStringLiteral("  rdb$system_flag = 0"), QStringLiteral("  and rdb$index_inactive = 0"),
                               QStringLiteral("order by 1")};
    const qint64 count = query->CountRows();
    QStringList names;
    // Collects the names first and then drops the query, so no cursor on the index table is open
    // while the indexes are altered. The names are trimmed because the column pads them with
    // blanks.
    for (query->Open(); !query->Eof(); query->Next())
        names << FBValue::ToString(query->Value(0)).trimmed();
    query.reset();
    QString last;
    for (int n = 0; n < names.size(); ++n) {
        bool cancel = false;
        // The share of indexes already done: at the third of eight, n = 2 gives 25 percent. The
        // test for 0 avoids a division by zero.
        if (TFrmProgress *p = FrmProgress())
            p->Progress(QStringLiteral("Index ") + names[n], count > 0 ? int(n * 100 / count) : 0, cancel);
        if (cancel)
            break;
        last = names[n];
        try {
            // Making an active index active again rebuilds it. Each index has its own commit, so a
            // cancel or an error later on keeps the ones already rebuilt.
            IbcExecuteSql(QStringLiteral("alter index ") + FBQuoteIdentifier(names[n]) + QStringLiteral(" active"), trans.get());
            IbcCommit(trans.get());
        } catch (const EQvuError &e) {
            // Clears the failed statement from the transaction, which the next index uses again.
            Db()->TransRollback(trans.get());
            QString message = e.Message().trimmed();
            message.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
            // The first button goes on with the next index and returns -1; any other answer ends
            // the loop.
            if (MsgBox2(QStringLiteral("Fehler"),
                        QStringLiteral("Bei der Neuberechnung des Indexes \"") + names[n] +
                            QStringLiteral("\" ist folgender Fehler aufgetreten:\r\n") + message,
                        QStringLiteral("&Fortsetzen|&Abbrechen"), MB_ICONWARNING, this) != -1)
                break;
        }
    }
    if (TFrmProgress *p = FrmProgress()) {
        bool ignored = false;
        p->Progress(QStringLiteral("Index ") + last, 100, ignored);
    }
    IbcCommit(nullptr);
}

void TFrmMain::ActIndexStatsExecute()
{
    if (MsgBox2(Text("IDS_41"), Text("IDS_42") + QLatin1Char(' ') + Text("IDS_43") + QLatin1Char(' ') + Text("IDS_44"),
                Text("IDS_45"), MB_ICONWARNING, this) != -1)
        return;
    TFrmProgress::ShowProgressForm(this);
    auto hide = qScopeGuard([] { TFrmProgress::HideProgressForm(); });
    // The callback passes the Cancel reference on to the progress form, so a cancel there reaches
    // the running computation.
    IbcRecomputeIndexStatistics(nullptr, [](const QString &Action, int Pos, int Max, bool &Cancel) {
        if (TFrmProgress *p = FrmProgress())
            p->Progress2(Action, Pos, Max, Cancel);
    });
}

void TFrmMain::ActKickAttachmentExecute()
{
    const int row = ViewUsers->FocusedRecordIndex();
    if (row < 0)
        return;
    // The own connection is closed in the regular way, which also resets the window, instead of
    // being cut off on the server.
    if (ViewUsers->GetCell(row, ColOwn).toBool()) {
        Disconnect();
        return;
    }
    if (MsgBox2(Text("IDS_65"),
                FillPlaceholders(Text("IDS_66"), {ViewUsers->GetCell(row, ColClient).toString(),
                                                  ViewUsers->GetCell(row, ColLogin).toString()}),
                Text("IDS_67"), MB_ICONWARNING | MB_DEFBUTTON2, this) != -1)
        return;
    {
        TBusy busy;
        // Deleting the row from the monitoring table makes the server end that attachment. The id
        // comes from the hidden first column.
        IbcExecuteSql(QStringLiteral("delete from mon$attachments where mon$attachment_id = ") +
                          IbcSqlInt(ViewUsers->GetCell(row, ColAttachmentId).toLongLong(), false),
                      nullptr);
        IbcCommit(nullptr);
    }
    // Reads the list again after the commit, so the grid shows the server's answer and not a row
    // removed by guess.
    ReadConnections();
}

void TFrmMain::ActDropDbExecute()
{
    // The command stays enabled while connected and is refused here with an explanation.
    if (Connected()) {
        MsgBox2(Text("IDS_68"), Text("IDS_69"), QString(), MB_ICONWARNING, this);
        return;
    }
    const QString database = EdtDatabase->text().trimmed(), user = EdtUsername->text().trimmed(), password = EdtPassword->text();
    if (database.isEmpty() || user.isEmpty() || password.isEmpty()) {
        MsgBox2(Text("IDS_70"), Text("IDS_71"), QString(), MB_ICONWARNING, this);
        return;
    }
    // True when the user chose to go on. The second button is the default, so pressing Enter by
    // habit stops the drop.
    auto ask = [this](const char *Main, const QString &Detail, const char *Buttons) {
        return MsgBox2(Text(Main), Detail, Text(Buttons), MB_ICONWARNING | MB_DEFBUTTON2, this) == -1;
    };
    // Every question must be agreed to before anything is dropped: SYSDBA answers three, another
    // user a fourth one that names the user. The first refusal ends the method.
    if (!ask("IDS_72", FillPlaceholders(Text("IDS_73"), {database}), "IDS_74") ||
        !ask("IDS_75", FillPlaceholders(Text("IDS_76"), {database}), "IDS_77"))
        return;
    if (!IsSysdba() && !ask("IDS_78", FillPlaceholders(Text("IDS_79"), {user}), "IDS_77"))
        return;
    if (!ask("IDS_81", Text("IDS_82"), "IDS_83"))
        return;
    QString error;
    bool dropped;
    {
        // The notice stands while the server works; the scope ends before the result box, so the
        // two do not overlap.
        PushPopupMsg(Text("IDS_84"), this);
        auto pop = qScopeGuard([] { PopPopupMsg(); });
        dropped = IbcDropDatabase(database, user, password, error, GetFbClientLibrary());
    }
    if (dropped)
        MsgBox2(Text("IDS_85"), Text("IDS_86"), QString(), MB_ICONINFORMATION, this);
    else
        MsgBox2(Text("IDS_87"), Text("IDS_88") + QStringLiteral(":\r\n") + error, QString(), MB_ICONWARNING, this);
}

// ---- Server and database information ------------------------------------------------------------

void TFrmMain::ActServerInfoExecute()
{
    // Shows information about the server of the database in the edit field, without needing a
    // connection. The SYSDBA password comes from the cache, then from the password field if that
    // user is entered, and otherwise from a dialog.
    PgcDb->setCurrentIndex(2);
    const QString database = EdtDatabase->text().trimmed();
    if (database.isEmpty()) {
        MsgBox2(Text("IDS_46"), Text("IDS_47"), QString(), MB_ICONWARNING, this);
        return;
    }
    QString server = ServerKey(database);
    QString password = SysdbaPasswordCache().GetItem(server);
    if (password.isEmpty() && IsSysdba())
        password = EdtPassword->text();
    TFBServerInfo info;
    // Repeats until the server answers or the user cancels the dialog. A failed attempt clears the
    // password, which makes the next round ask for it.
    for (;;) {
        if (password.isEmpty() && !TFrmUserDbData::Execute(server, password, true))
            return;
        try {
            TBusy busy;
            info = FBGetServerInfo(server, QStringLiteral("SYSDBA"), password);
            break;
        } catch (const EQvuError &e) {
            MsgBox2(Text("IDS_48"), Text("IDS_40") + QStringLiteral(": ") + e.Message(), QString(), MB_ICONWARNING, this);
            password.clear();
        }
    }
    // Reached only with a password that worked, so the cache does not hold rejected ones.
    SysdbaPasswordCache().SetItem(server, password);
    QStringList lines;
    lines << Text("IDS_50") + QStringLiteral(": ") + server;
    if (info.Databases == 0) {
        lines << Text("IDS_57");
    } else {
        lines << Text("IDS_51") + QLatin1Char(' ') + CountWithNoun(info.Attachments, Text("IDS_52"), Text("IDS_53")) +
                     QLatin1Char(' ') + Text("IDS_54") + QLatin1Char(' ') +
                     CountWithNoun(info.Databases, Text("IDS_55"), Text("IDS_56")) + QLatin1Char(':');
        for (const QString &name : info.DatabaseNames)
            lines << QStringLiteral("  \u2013 ") + name;
    }
    lines << QString() << Text("IDS_58") + QStringLiteral(": ") + info.ServerVersion
          << Text("IDS_59") + QStringLiteral(": ") + info.Implementation << QString()
          << Text("IDS_60") + QStringLiteral(": ") + info.BaseFolder << Text("IDS_61") + QStringLiteral(": ") + info.MessageFolder
          << Text("IDS_62") + QStringLiteral(": ") + info.SecurityDatabase;
    MmoServer->setPlainText(lines.join(QLatin1Char('\n')));
    MmoServer->moveCursor(QTextCursor::Start);
}

void TFrmMain::ActHeaderStatisticsExecute()
{
    // Shows the header values as an aligned list of names and values. They come from the fields'
    // database and credentials, so no connection is needed.
    THeaderStatistics h;
    {
        TBusy busy;
        h.Load(EdtDatabase->text().trimmed(), EdtUsername->text().trimmed(), EdtPassword->text());
    }
    TDynStringTable table;
    auto row = [&table](const QString &Name, const QString &Value) { table.AddLine({Name, Value}); };
    row(QStringLiteral("Page Size"), QString::number(h.PageSize));
    row(QStringLiteral("ODS Version"), h.OdsVersion);
    row(QStringLiteral("Oldest Transaction"), QString::number(h.TransOldest));
    row(QStringLiteral("Oldest Active Transaction"), QString::number(h.TransOldestActive));
    row(QStringLiteral("Oldest Snapshot Transaction"), QString::number(h.TransOldestSnapshot));
    row(QStringLiteral("Next Transaction"), QString::number(h.TransNext));
    row(QStringLiteral("Bumped Transaction"), QString::number(h.TransBumped));
    row(QStringLiteral("Next Attachment ID"), QString::number(h.NextAttachmentId));
    row(QStringLiteral("Implementation ID"), QString::number(h.ImplementationId));
    row(QStringLiteral("Shadow Count"), QString::number(h.ShadowCount));
    row(QStringLiteral("Page Buffers"), QString::number(h.PageBuffers));
    row(QStringLiteral("Next Header Page"), QString::number(h.NextHeaderPage));
    row(QStringLiteral("Database Dialect"), QString::number(h.DatabaseDialect));
    row(QStringLiteral("Creation Date"),
        FormatDateTime(FormatSettings().ShortDateFormat + QLatin1Char(' ') + FormatSettings().LongTimeFormat, h.CreationDate));
    row(Text("StaWriteMode"), Text(h.ForcedWrites ? "IDS_14" : "IDS_15"));
    row(QStringLiteral("Shutdown Mode"), ShutdownModeShortName(h.ShutdownMode));
    row(QStringLiteral("Sweep Interval"), QString::number(h.SweepInterval));
    QStringList lines;
    table.FillTableStrings(lines, QStringLiteral(": "), false, 0, QLatin1Char(' '));
    TFrmTextDisplay::ShowStrings(lines, Text("StrHeaderStatistics"));
}

void TFrmMain::ActDbStructureExecute()
{
    // The inner block ends the busy state and frees the model before the text window opens; the
    // lines are all that is needed by then.
    QStringList lines;
    {
        TBusy busy;
        TFbStructure model(Db());
        model.Read({}, false, QString(), IbcDefaultReadTransaction());
        model.Dump(lines);
    }
    TFrmTextDisplay::ShowStrings(lines, QStringLiteral("Datenbank-Struktur ") + EdtDatabase->text().trimmed());
}

void TFrmMain::ActMakeGrantScriptExecute()
{
    // Builds a script of grants for one user and only shows it; nothing is executed on the
    // database.
    QString user;
    if (!TFrmQueryValue::QueryText(QStringLiteral("Benutzername"), 32, user))
        return;
    TCheckboxlistEntries rights;
    // The first five names stand at the positions of the TGrantRight values 0 to 4, and the loop
    // below casts the index on that basis. Execute, at position 5, is passed on its own. Changing
    // the order here would grant the wrong rights.
    for (const char *r : {"select", "insert", "update", "delete", "references", "execute"}) {
        TCheckboxlistEntry e;
        e.Text = QString::fromLatin1(r);
        e.IsChecked = true;
        rights << e;
    }
    if (!TFrmQueryValue::QueryCheckboxList(QStringLiteral("Rechte"), rights))
        return;
    TGrantRights granted;
    for (int i = 0; i < 5; ++i) {
        if (rights[i].IsChecked)
            granted.Include(TGrantRight(i));
    }
    QStringList script;
    {
        TBusy busy;
        TFbStructure model(Db());
        model.Read({}, false, QString(), IbcDefaultReadTransaction());
        model.MakeGrantScript(script, granted, rights[5].IsChecked, geeUser, user);
    }
    script << QStringLiteral("commit;");
    TFrmTextDisplay::ShowStrings(script, QStringLiteral("Skript"));
}

void TFrmMain::ActOpenConfigExecute()
{
    const QString folder = GetFbDefaultInstanceDir();
    if (folder.isEmpty()) {
        MsgBox(Text("IDS_30") + QStringLiteral("\r\n") + Text("IDS_31"), MB_ICONWARNING, this);
        return;
    }
    // The name is appended directly, which relies on the folder text ending with a separator.
    const QString file = folder + QStringLiteral("firebird.conf");
    if (!QFileInfo::exists(file)) {
        MsgBox(FillPlaceholders(Text("IDS_32"), {QStringLiteral("firebird.conf")}) + QLatin1Char(' ') + Text("IDS_33") +
                   QStringLiteral("\r\n") + Text("IDS_31"),
               MB_ICONWARNING, this);
        return;
    }
    ShellOpenFile(file, this);
}

void TFrmMain::ActOpenAliasesExecute()
{
    // The missing installation is checked first, so the user learns whether Firebird itself or
    // just its alias file was not found.
    if (GetFbDefaultInstanceDir().isEmpty()) {
        MsgBox(Text("IDS_30") + QStringLiteral("\r\n") + Text("IDS_31"), MB_ICONWARNING, this);
        return;
    }
    const QString file = GetFbAliasesFile();
    if (file.isEmpty()) {
        MsgBox(FillPlaceholders(Text("IDS_37"), {QStringLiteral("databases.conf/aliases.conf")}) + QLatin1Char(' ') +
                   Text("IDS_33") + QStringLiteral("\r\n") + Text("IDS_31"),
               MB_ICONWARNING, this);
        return;
    }
    ShellOpenFile(file, this);
}

void TFrmMain::ActManualExecute()
{
    const QString name = QStringLiteral("Dbkeeper Handbuch.pdf");
    // The manual is looked for beside the program and then in a neighbouring Dbkeeper folder; the
    // first hit wins, and the message lists both places when there is none.
    const QStringList places = {AppFolder() + name, AppFolder() + QStringLiteral("../Dbkeeper/") + name};
    const QString file = FirstExistingFile(places, QString());
    if (file.isEmpty())
        MsgBox(FillPlaceholders(Text("StrManualMissing"), {places.join(QStringLiteral("\r\n"))}), MB_ICONWARNING, this);
    else if (!ShellOpen(file))
        MsgBox(FillPlaceholders(Text("StrManualNotOpened"), {file}), MB_ICONWARNING, this);
}

// ---- Other dialogs ----------------------------------------------------------------------------------

void TFrmMain::ActBackupExecute()
{
    // The backup dialog needs the database size, which only a connection can tell. Without one the
    // window connects just to read it and disconnects again; if that fails or is declined, no
    // dialog opens.
    qint64 size = 0;
    const bool held = Connected();
    if (held) {
        size = DatabaseSize();
    } else {
        if (!Connect())
            return;
        size = DatabaseSize();
        Disconnect();
    }
    // A local database is open in this program's embedded engine, which keeps the file to itself.
    const QString database = EdtDatabase->text().trimmed();
    QString server, port, path;
    SplitDatabaseString(database, server, port, path);
    // The last argument is true when this window still holds a database that names no server.
    TFrmGbakBackup::Execute(database, EdtUsername->text().trimmed(), EdtPassword->text(), size, held && server.isEmpty());
}

void TFrmMain::ActRestoreExecute()
{
    TFrmGbakRestore::Execute();
}

void TFrmMain::ActBackupScript2Execute()
{
    TFrmBackupScript2::Execute(EdtDatabase->text().trimmed(), EdtUsername->text().trimmed(), EdtPassword->text());
}

void TFrmMain::ActMigrate15to20Execute()
{
    TFrmMigrate15to20::Execute(EdtDatabase->text().trimmed(), EdtUsername->text().trimmed(), EdtPassword->text());
    // The dialog may have changed the database, so the labels are read again if the connection
    // still stands.
    if (Connected())
        ReadProperties();
}

void TFrmMain::ActCreateDbExecute()
{
    QString database, user, password;
    if (!TFrmCreateDb::Execute(database, user, password))
        return;
    // The old connection is closed before the fields take the new values, then the regular Connect
    // opens the new database and adds it to the recent list.
    Disconnect();
    EdtDatabase->setText(database);
    EdtUsername->setText(user);
    EdtPassword->setText(password);
    Connect();
}

void TFrmMain::ActSqlEditorExecute()
{
    // The editor does not block this window and works on the same default connection; closeEvent
    // deals with editors still open.
    TFrmSqlEditor::ExecuteNonModal(Db(), IbcDefaultConnection(), false);
}

void TFrmMain::closeEvent(QCloseEvent *Event)
{
    // Each visible SQL editor is asked to close first. One that refuses keeps the main window open
    // too, while editors closed before it stay closed.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *editor = qobject_cast<TFrmSqlEditor *>(w);
        if (editor && editor->isVisible() && !editor->close()) {
            Event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(Event);
}

void TFrmMain::ActSqlScriptExecute()
{
    TFrmSqlScriptExec::Execute(Db(), IbcDefaultConnection(), false);
}

void TFrmMain::ActUserManagerExecute()
{
    const QString database = EdtDatabase->text().trimmed();
    // Passes the password from the field when SYSDBA is entered, otherwise the one cached for this
    // server, which may be empty.
    TFrmUserManager::Execute(database, IsSysdba() ? EdtPassword->text() : SysdbaPasswordCache().GetItem(ServerKey(database)));
}

void TFrmMain::ActMruSelectExecute()
{
    // Built anew for each opening, because Put changes the order. The captions count from 1, while
    // the captured index counts from 0 as Entry expects.
    MnuMru->clear();
    for (int i = 0; i < FMruList->Count(); ++i) {
        QAction *item = MnuMru->addAction(QStringLiteral("%1 \u2013 ").arg(i + 1) + FMruList->Entry(i)->DisplayName());
        item->setData(i + 1);
        connect(item, &QAction::triggered, this, [this, i] { Guard([this, i] { MruItemClick(i); }); });
    }
    MnuMru->popup(BtnMru->mapToGlobal(QPoint(BtnMru->width(), BtnMru->height())));
}

void TFrmMain::MruItemClick(int Index)
{
    TMruNode *n = FMruList->Entry(Index);
    if (!n)
        return;
    // Copies, not references: Put deletes the old node of the same database, and strings referring
    // into it would be gone while Put still uses them.
    const QString database = n->FDatabase, user = n->FUsername, password = n->FPassword, role = n->FRole;
    EdtDatabase->setText(database);
    EdtUsername->setText(user);
    EdtPassword->setText(password);
    CmbRole->setCurrentText(role);
    // Moves the entry to the top at once, whether or not the connection then succeeds.
    FMruList->Put(database, user, password, role);
    if (Connected())
        Disconnect();
    Connect();
}

// Fills the role list through a short connection of its own before the box opens. It is called
// only while disconnected, since it uses the default connection and closes it at the end.
void TFrmMain::CmbRoleDropDown()
{
    const QString database = EdtDatabase->text().trimmed(), user = EdtUsername->text().trimmed(), password = EdtPassword->text();
    if (database.isEmpty() || user.isEmpty() || password.isEmpty()) {
        QApplication::beep();
        MsgBox(Text("IDS_63") + QLatin1Char(' ') + Text("IDS_64"), MB_ICONWARNING, this);
        return;
    }
    // The roles of this database are already in the list, so a further click does not connect
    // again.
    if (database.compare(FRolesFor, Qt::CaseInsensitive) == 0)
        return;
    // clear() also empties the edit text, so what the user typed is kept and put back at the end.
    const QString typed = CmbRole->currentText();
    CmbRole->clear();
    TBusy busy;
    try {
        if (IbcConnectDefault(database, user, password, QStringLiteral("NONE"), GetFbClientLibrary(), QString())) {
            QStringList roles;
            IbcFillStringsFromSql(QStringLiteral("select 0, rdb$role_name from rdb$roles"), roles, nullptr);
            for (QString &r : roles)
                r = r.trimmed();
            CmbRole->addItems(roles);
            // Remembered only after a successful read, so a failed attempt is repeated at the next
            // click.
            FRolesFor = database;
        }
    } catch (const std::exception &) {
        // The list stays empty.
    }
    // Closes the connection directly and not through Disconnect, which would also reset the labels
    // and move the focus away from the role box.
    IbcDisconnectDefault();
    CmbRole->setCurrentText(typed);
}
