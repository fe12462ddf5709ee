/*
 * Lists the users of a server's security database and lets the user add, edit, delete and copy
 * them. The static Execute asks for the login, builds the form and shows it if Open succeeds; Open
 * finds the database, connects and keeps the connection in FSecDb for the later commands. The grid
 * is filled when the window is shown and again after a successful change, with FocusedUser naming
 * the row a command works on. Commands that reach the server run through Guarded, which turns
 * exceptions into messages. SYSDBA takes a path of its own: its password can be changed, but it
 * cannot be deleted here.
 */
#include "dbkeeper/UntFrmUserManager.h"

#include "dbkeeper/Bib.h"
#include "dbkeeper/UntFormParts.h"
#include "dbkeeper/UntFrmSysdbaPassword.h"
#include "dbkeeper/UntFrmUser.h"
#include "dbkeeper/UntFrmUserDbData.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "qvu/ui/QvuTranslation.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QVBoxLayout>

// Builds the window without contacting the server. Open has to succeed before the commands can be
// used, since it creates FSecDb.
TFrmUserManager::TFrmUserManager(const QString &Server, const QString &SysdbaPassword, QWidget *Owner)
    : QDialog(Owner), FServer(Server), FSysdbaPassword(SysdbaPassword)
{
    setObjectName(QStringLiteral("FrmUserManager"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(640, 420);
    auto *main = new QVBoxLayout(this);
    auto *top = new QGridLayout;
    auto addInfo = [&](const char *Caption, const char *Name, int Row) {
        auto *cap = new QLabel(this);
        cap->setObjectName(QString::fromLatin1(Caption));
        auto *value = new QLabel(this);
        value->setObjectName(QString::fromLatin1(Name));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        top->addWidget(cap, Row, 0);
        top->addWidget(value, Row, 1);
        return value;
    };
    LblServer = addInfo("StaServer", "LblServer", 0);
    LblSecurityDb = addInfo("StaSecurityDb", "LblSecurityDb", 1);
    LblServerVersion = addInfo("StaServerVersion", "LblServerVersion", 2);
    top->setColumnStretch(1, 1);
    main->addLayout(top);
    auto *body = new QHBoxLayout;
    ViewUsers = new TQxcGridTableView(this);
    ViewUsers->setObjectName(QStringLiteral("ViewUsers"));
    body->addWidget(ViewUsers, 1);
    auto *buttons = new QVBoxLayout;
    auto addButton = [&](const char *Name) {
        auto *b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(Name));
        buttons->addWidget(b);
        return b;
    };
    BtnNew = addButton("BtnNew");
    BtnEdit = addButton("BtnEdit");
    BtnDel = addButton("BtnDel");
    BtnCopy = addButton("BtnCopy");
    buttons->addStretch(1);
    BtnClose = addButton("BtnClose");
    // Enter presses this button when no other button has the focus; keyPressEvent handles Enter in
    // the grid itself.
    BtnEdit->setDefault(true);
    body->addLayout(buttons);
    main->addLayout(body, 1);
    connect(BtnNew, &QPushButton::clicked, this, &TFrmUserManager::BtnNewClick);
    connect(BtnEdit, &QPushButton::clicked, this, &TFrmUserManager::BtnEditClick);
    connect(BtnDel, &QPushButton::clicked, this, &TFrmUserManager::BtnDelClick);
    connect(BtnCopy, &QPushButton::clicked, this, &TFrmUserManager::BtnCopyClick);
    connect(BtnClose, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(ViewUsers, &QAbstractItemView::doubleClicked, this, &TFrmUserManager::BtnEditClick);
    siLang = new TSiLang(QStringLiteral(":/dbkeeper/lang/FrmUserManager.lang"), DbkeeperLangDisp(), this);
    // Run once below and again on a language change, because the column titles live in the model.
    // Their order matches the columns FillGrid writes.
    auto headers = [this] {
        ViewUsers->DataController()->setHorizontalHeaderLabels({siLang->GetTextOrDefault(QStringLiteral("ColUserName")),
                                                                siLang->GetTextOrDefault(QStringLiteral("ColFirstName")),
                                                                siLang->GetTextOrDefault(QStringLiteral("ColLastName"))});
    };
    ViewUsers->DataController()->setColumnCount(3);
    headers();
    connect(siLang, &TSiLang::LanguageChanged, this, headers);
    LblServer->setText(FServer);
}

TFrmUserManager::~TFrmUserManager() = default;

// Works in two steps: it asks the server where its security database lies, then connects to it.
// Either failure shows a message and returns false, and the form should then not be shown.
bool TFrmUserManager::Open()
{
    QString location;
    try {
        PushPopupMsg(siLang->GetTextOrDefault(QStringLiteral("IDS_0")), this);
        // The guard closes the popup when the block is left, also by an exception, so it is gone
        // before the handler below shows its message.
        auto pop = qScopeGuard([] { PopPopupMsg(); });
        location = FbGetSecurityDatabase(FServer, QStringLiteral("SYSDBA"), FSysdbaPassword);
    } catch (const EQvuError &e) {
        MsgBox2(siLang->GetTextOrDefault(QStringLiteral("IDS_1")),
                siLang->GetTextOrDefault(QStringLiteral("IDS_2")) + QStringLiteral(": ") + e.Message(), QString(),
                MB_ICONWARNING, this);
        return false;
    }
    // Server "srv" and location "/db/sec.fdb" give "srv:/db/sec.fdb". Without a location the label
    // stays empty instead of showing a bare "srv:".
    LblSecurityDb->setText(location.isEmpty() ? QString() : FServer + QLatin1Char(':') + location);
    FSecDb = std::make_unique<TSecurityDatabase>();
    bool connected;
    {
        PushPopupMsg(siLang->GetTextOrDefault(QStringLiteral("IDS_3")), this);
        auto pop = qScopeGuard([] { PopPopupMsg(); });
        connected = FSecDb->Connect(FServer, FSysdbaPassword);
    }
    // Connect reports a refusal by its result, with the reason in ConnectMsg, so this case is
    // handled apart from the exception above.
    if (!connected) {
        MsgBox2(siLang->GetTextOrDefault(QStringLiteral("IDS_1")),
                siLang->GetTextOrDefault(QStringLiteral("IDS_2")) + QStringLiteral(": ") + FSecDb->ConnectMsg(), QString(),
                MB_ICONWARNING, this);
        return false;
    }
    // Remembered only after the connection worked, so a mistyped password does not get into the
    // cache.
    SysdbaPasswordCache().SetItem(FServer, FSysdbaPassword);
    LblServerVersion->setText(FSecDb->ServerVersionStr());
    // Kept for AllowUmlauts, which decides by version what the user dialog accepts.
    FServerVersion = FSecDb->ServerVersion();
    return true;
}

// The server taken from Database and the given password are suggestions: the login dialog lets the
// user change both, and the form is built with what comes back.
void TFrmUserManager::Execute(const QString &Database, const QString &SysdbaPassword)
{
    QString server = ServerKey(Database);
    QString password = SysdbaPassword;
    if (!TFrmUserDbData::Execute(server, password, false))
        return;
    TFrmUserManager form(server, password);
    if (form.Open())
        form.exec();
}

void TFrmUserManager::showEvent(QShowEvent *Event)
{
    RestoreFormPlacement(this);
    // An exception must not escape from a Qt event handler, so a failed read of the users is shown
    // as a message and the window still opens.
    Guarded([this] { FillGrid(QString()); });
    QDialog::showEvent(Event);
}

// Common frame for the commands: an exception ends the command at the point of failure and is
// shown, and the window stays usable.
void TFrmUserManager::Guarded(const std::function<void()> &Command)
{
    try {
        Command();
    } catch (const std::exception &e) {
        ShowDbkeeperError(e, this);
    }
}

void TFrmUserManager::hideEvent(QHideEvent *Event)
{
    try {
        SaveFormPlacement(this);
    } catch (const EQvuError &e) {
        MsgBox(e.Message(), MB_ICONWARNING, this);
    }
    QDialog::hideEvent(Event);
}

// Reads the users afresh and rebuilds the rows. The focus goes to the user named in Select, or to
// the first row when Select is empty or not found; with no users it is not set. For ADAM and BOB,
// the Select "bob" focuses row 1.
void TFrmUserManager::FillGrid(const QString &Select)
{
    const TUserList users = FSecDb ? FSecDb->UserList() : TUserList();
    ViewUsers->SetRecordCount(int(users.size()));
    int focus = users.isEmpty() ? -1 : 0;
    for (int r = 0; r < users.size(); ++r) {
        const TUserNode &u = users[r];
        ViewUsers->SetCell(r, 0, u.UserName);
        // First and middle name share one column, so the grid cannot give them back separately;
        // BtnEditClick reads them from the server for that reason.
        ViewUsers->SetCell(r, 1, ConcatWithSep(u.FirstName, u.MiddleName, QStringLiteral(" ")));
        ViewUsers->SetCell(r, 2, u.LastName);
        if (!Select.isEmpty() && u.UserName.compare(Select, Qt::CaseInsensitive) == 0)
            focus = r;
    }
    if (focus >= 0)
        ViewUsers->SetFocusedRecordIndex(focus);
    ViewUsers->BestFit();
}

// Gives the name in the first column, trimmed and in upper case, so that the comparisons with
// "SYSDBA" hold however the server spells it. Without a focused row it is empty, which callers
// take as nothing to do.
QString TFrmUserManager::FocusedUser() const
{
    const int row = ViewUsers->FocusedRecordIndex();
    return row < 0 ? QString() : ViewUsers->GetCell(row, 0).toString().trimmed().toUpper();
}

bool TFrmUserManager::AllowUmlauts() const
{
    return FServerVersion >= svFirebird15;
}

void TFrmUserManager::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_F5 && Event->modifiers() == Qt::NoModifier) {
        // FocusedUser is evaluated before FillGrid replaces the rows, so the same user is focused
        // again after the reload.
        Guarded([this] { FillGrid(FocusedUser()); });
        return;
    }
    if (Event->key() == Qt::Key_Escape) {
        // Escape ends the dialog with the same result as the close button, not with Rejected.
        done(QDialog::Accepted);
        return;
    }
    // Enter in the grid edits the focused user. It is handled here, before QDialog would pass the
    // key to its default button.
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && ViewUsers->hasFocus()) {
        BtnEditClick();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TFrmUserManager::BtnNewClick()
{
    Guarded([this] {
        QString user, first, middle, last, password;
        bool changed = true;
        // Stored while the dialog is open: a refusal leaves it open with what was typed.
        const auto add = [this](const QString &User, const QString &First, const QString &Middle, const QString &Last,
                                const QString &Password, bool) {
            TBusy busy;
            // The dialog hands over the password last, while AddUser takes it second. An exception
            // from here is caught in TFrmUser::accept, not by the Guarded around this command.
            FSecDb->AddUser(User, Password, First, Middle, Last);
        };
        if (!TFrmUser::Execute(user, first, middle, last, password, changed, AllowUmlauts(), add))
            return;
        // The name has come back from the dialog, so the new user is the focused row after the
        // reload.
        FillGrid(user);
    });
}

// Reached from the button, a double click and Enter in the grid. An empty focus or a user the
// server no longer returns ends it without a message.
void TFrmUserManager::BtnEditClick()
{
    Guarded([this] {
        const QString user = FocusedUser();
        if (user.isEmpty())
            return;
        if (user == QLatin1String("SYSDBA")) {
            EditSysdba();
            return;
        }
        // Read from the server so that the dialog starts with current values and with separate
        // first and middle names.
        const TUserNode info = FSecDb->GetUserInfo(user);
        if (info.UserName.isEmpty())
            return;
        QString name = user, first = info.FirstName, middle = info.MiddleName, last = info.LastName, password;
        bool changed = false;
        // The user is captured by value and the name coming from the dialog is ignored, so the
        // change always goes to the user that was focused when editing began.
        const auto edit = [this, user](const QString &, const QString &First, const QString &Middle, const QString &Last,
                                       const QString &Password, bool PasswordChanged) {
            TBusy busy;
            FSecDb->EditUser(user, First, Middle, Last);
            // An untouched password arrives as an empty string with PasswordChanged false; without
            // this test it would be sent as the new password.
            if (PasswordChanged)
                FSecDb->ChangePassword(user, Password);
        };
        if (!TFrmUser::Execute(name, first, middle, last, password, changed, AllowUmlauts(), edit))
            return;
        FillGrid(user);
    });
}

// Changes the SYSDBA password after checking the old one and asking three questions, then closes
// the manager. Runs inside the Guarded of BtnEditClick, which reports a refusal by the server.
void TFrmUserManager::EditSysdba()
{
    QString oldPassword, newPassword;
    if (!TFrmSysdbaPassword::Execute(oldPassword, newPassword))
        return;
    // Compared with the password this window logged in with; the server is not asked.
    if (oldPassword != FSysdbaPassword) {
        MsgBox(siLang->GetTextOrDefault(QStringLiteral("IDS_7")) + QLatin1Char(' ') + siLang->GetTextOrDefault(QStringLiteral("IDS_8")),
               MB_ICONINFORMATION, this);
        return;
    }
    const char *const questions[][3] = {{"IDS_9", "IDS_10", "IDS_11"}, {"IDS_12", "IDS_13", "IDS_14"}, {"IDS_15", "IDS_16", "IDS_17"}};
    for (const auto &q : questions) {
        // A result of -1 means going ahead. Any other answer to one of the three questions leaves
        // before anything has changed.
        if (MsgBox2(siLang->GetTextOrDefault(QString::fromLatin1(q[0])), siLang->GetTextOrDefault(QString::fromLatin1(q[1])),
                    siLang->GetTextOrDefault(QString::fromLatin1(q[2])), MB_ICONWARNING | MB_DEFBUTTON2, this) != -1)
            return;
    }
    {
        TBusy busy;
        // The server comes first: if it refuses, the exception skips the next two lines, and
        // FSysdbaPassword and the cache keep the password that still works.
        FSecDb->ChangePassword(QStringLiteral("SYSDBA"), newPassword);
        FSysdbaPassword = newPassword;
        SysdbaPasswordCache().SetItem(FServer, newPassword);
    }
    done(QDialog::Accepted);
}

void TFrmUserManager::BtnDelClick()
{
    Guarded([this] { DeleteFocusedUser(); });
}

void TFrmUserManager::DeleteFocusedUser()
{
    const QString user = FocusedUser();
    if (user.isEmpty())
        return;
    if (user == QLatin1String("SYSDBA")) {
        MsgBox(siLang->GetTextOrDefault(QStringLiteral("IDS_18")), MB_ICONWARNING, this);
        return;
    }
    // The question names the user, and an answer other than -1 leaves the user in place.
    if (MsgBox2(siLang->GetTextOrDefault(QStringLiteral("IDS_19")),
                FillPlaceholders(siLang->GetTextOrDefault(QStringLiteral("IDS_20")), {user}),
                siLang->GetTextOrDefault(QStringLiteral("IDS_21")), MB_ICONWARNING, this) != -1)
        return;
    TBusy busy;
    FSecDb->DeleteUser(user);
    // The deleted name cannot be focused again, so the first row is. If DeleteUser throws, this
    // line is skipped and the grid stays as it was.
    FillGrid(QString());
}

void TFrmUserManager::BtnCopyClick()
{
    QString text;
    {
        TBusy busy;
        for (int r = 0; r < ViewUsers->RecordCount(); ++r) {
            // A tab follows each cell, the last one included, and the row ends with CR LF: BOB,
            // "Bob A", Smith becomes "BOB", tab, "Bob A", tab, "Smith", tab, line end. The column
            // titles are not copied, and an empty grid gives an empty text.
            for (int c = 0; c < 3; ++c)
                text += ViewUsers->GetCell(r, c).toString() + QLatin1Char('\t');
            text += QStringLiteral("\r\n");
        }
        QGuiApplication::clipboard()->setText(text);
    }
    // The block above has ended, so TBusy is gone before the message box waits for the user.
    QApplication::beep();
    MsgBox(siLang->GetTextOrDefault(QStringLiteral("IDS_22")), MB_ICONINFORMATION, this);
}
