/*
 * Collects the settings for a new Firebird database, creates it and can run an SQL script on it.
 * The static Execute drives a modal dialog: SetControls fills the fields from the remembered
 * settings, BtnCreateDbClick does the work, and Execute hands name, user and password back once
 * the dialog is accepted. Acceptance follows a successful creation and, when a script is ticked, a
 * successful RunScript. Checks that can stop the work come before the creation, so refused input
 * leaves no database behind. The widgets hold all the input in the meantime.
 */
#include "dbkeeper/UntFrmCreateDb.h"

#include "dbkeeper/Bib.h"
#include "dbkeeper/QvuFrmSqlScriptExec.h"
#include "dbkeeper/UntFormParts.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/dbadmin/QvuFbSecurity.h"
#include "qvu/dbadmin/QvuFirebird.h"
#include "qvu/dbadmin/QvuFrmDbConnect.h"
#include "qvu/dbadmin/QvuIbc.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/settings/QvuSettings.h"
#include "qvu/settings/QvuStoredPassword.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuTranslation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>

#include <memory>

namespace {

// The key of the remembered password (not a secret: it keeps the text from being read at a glance).
const QString CreateDbPasswordKey = QStringLiteral("CrDb7Key");

// Builds the settings key of one remembered field. The separator also follows the name, so
// Entry("Script Filename") gives LastCreateDB, separator, Script Filename, separator. Reading and
// writing both go through here; changing the format makes values stored earlier unreachable.
QString Entry(const char *Name)
{
    return QStringLiteral("LastCreateDB") + SettingsFieldSep + QString::fromLatin1(Name) + SettingsFieldSep;
}

} // namespace

// Builds the widgets and the grid, then connects them. The values come later from SetControls, so
// a caller that creates the form directly must call that as well before showing it.
TFrmCreateDb::TFrmCreateDb(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmCreateDb"));
    auto *grid = new QGridLayout(this);
    // Adds a caption in column 0 and ties it to its field as buddy. Only the object name is set
    // here, no text. The field must exist before the call, which is why the fields are created
    // first and laid out afterwards.
    auto label = [&](const char *Name, int Row, QWidget *Buddy) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(Name));
        l->setBuddy(Buddy);
        grid->addWidget(l, Row, 0);
    };
    EdtDatabase = new QLineEdit(this);
    EdtDatabase->setObjectName(QStringLiteral("EdtDatabase"));
    EdtUsername = new QLineEdit(this);
    EdtUsername->setObjectName(QStringLiteral("EdtUsername"));
    SetEditCharCase(EdtUsername, true);
    EdtPassword = new QLineEdit(this);
    EdtPassword->setObjectName(QStringLiteral("EdtPassword"));
    EdtPassword->setEchoMode(QLineEdit::Password);
    CmbPageSize = new QComboBox(this);
    CmbPageSize->setObjectName(QStringLiteral("CmbPageSize"));
    CmbPageSize->addItems({QStringLiteral("1024"), QStringLiteral("2048"), QStringLiteral("4096"), QStringLiteral("8192"),
                           QStringLiteral("16384")});
    CmbCharset = new QComboBox(this);
    CmbCharset->setObjectName(QStringLiteral("CmbCharset"));
    CmbCharset->addItems(FbCharsetsLong());
    EdtSweep = new TQxcIntEdit(this);
    EdtSweep->setObjectName(QStringLiteral("EdtSweep"));
    // Eight digits at most keep the value at or below 99,999,999, which fits an int. The page
    // buffers have the same limit.
    EdtSweep->setMaxLength(8);
    EdtPageBuffers = new TQxcIntEdit(this);
    EdtPageBuffers->setObjectName(QStringLiteral("EdtPageBuffers"));
    EdtPageBuffers->setMaxLength(8);
    LblCacheSize = new QLabel(this);
    LblCacheSize->setObjectName(QStringLiteral("LblCacheSize"));
    ChkScriptStart = new QCheckBox(this);
    ChkScriptStart->setObjectName(QStringLiteral("ChkScriptStart"));
    EdtScript = new QLineEdit(this);
    EdtScript->setObjectName(QStringLiteral("EdtScript"));
    BtnScriptBrowse = new QPushButton(this);
    BtnScriptBrowse->setObjectName(QStringLiteral("BtnScriptBrowse"));
    // Without this the browse button would become the default button while it has the focus, and
    // Enter would open the file dialog instead of creating the database.
    BtnScriptBrowse->setAutoDefault(false);

    label("StaDatabase", 0, EdtDatabase);
    grid->addWidget(EdtDatabase, 0, 1, 1, 2);
    label("StaUsername", 1, EdtUsername);
    grid->addWidget(EdtUsername, 1, 1, 1, 2);
    label("StaPassword", 2, EdtPassword);
    grid->addWidget(EdtPassword, 2, 1, 1, 2);
    label("StaPageSize", 3, CmbPageSize);
    grid->addWidget(CmbPageSize, 3, 1);
    label("StaCharset", 4, CmbCharset);
    grid->addWidget(CmbCharset, 4, 1);
    label("StaSweep", 5, EdtSweep);
    grid->addWidget(EdtSweep, 5, 1);
    label("StaPageBuffers", 6, EdtPageBuffers);
    grid->addWidget(EdtPageBuffers, 6, 1);
    grid->addWidget(LblCacheSize, 6, 2);
    grid->addWidget(ChkScriptStart, 7, 0);
    grid->addWidget(EdtScript, 7, 1);
    grid->addWidget(BtnScriptBrowse, 7, 2);
    auto *buttons = new QHBoxLayout;
    BtnCreateDb = new QPushButton(this);
    BtnCreateDb->setObjectName(QStringLiteral("BtnCreateDb"));
    BtnCreateDb->setDefault(true);
    BtnCancel = new QPushButton(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addStretch(1);
    buttons->addWidget(BtnCreateDb);
    buttons->addWidget(BtnCancel);
    grid->addLayout(buttons, 8, 0, 1, 3);

    connect(BtnCreateDb, &QPushButton::clicked, this, &TFrmCreateDb::BtnCreateDbClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnScriptBrowse, &QPushButton::clicked, this, &TFrmCreateDb::BtnScriptBrowseClick);
    // One slot serves the page size, the page buffers and the script tick, as it refreshes both
    // the cache size label and the state of the script field.
    connect(CmbPageSize, &QComboBox::currentTextChanged, this, &TFrmCreateDb::UpdateCacheSize);
    connect(EdtPageBuffers, &QLineEdit::textChanged, this, &TFrmCreateDb::UpdateCacheSize);
    connect(ChkScriptStart, &QCheckBox::toggled, this, &TFrmCreateDb::UpdateCacheSize);
    // UpdateCacheSize reaches siLang through Text, and the connections above are already live. No
    // page size, page buffers or tick may be changed in this constructor before this line, or the
    // slot would use an unset pointer.
    siLang = new TSiLang(QStringLiteral(":/dbkeeper/lang/FrmCreateDb.lang"), DbkeeperLangDisp(), this);
    // The label can show a translated word that is set by code, so it has to be written again when
    // the language changes.
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmCreateDb::UpdateCacheSize);
}

QString TFrmCreateDb::Text(const char *Id) const
{
    return siLang->GetTextOrDefault(QString::fromLatin1(Id));
}

// Fills the fields for a new run. AppRegSettings may give null; then the database, user, password
// and script fields stay as they are and the fixed defaults still apply. Page size, sweep interval
// and page buffers are not remembered and start at 16384, 20000 and 0.
void TFrmCreateDb::SetControls()
{
    TSettings *store = AppRegSettings();
    if (store) {
        EdtDatabase->setText(store->RdString(Entry("Database")));
        EdtUsername->setText(store->RdString(Entry("Username")));
        EdtPassword->setText(ReadStoredPassword(*store, Entry("Password"), CreateDbPasswordKey));
    }
    CmbPageSize->setCurrentText(QStringLiteral("16384"));
    CmbCharset->setCurrentText(QStringLiteral("UTF8"));
    if (store) {
        const QString stored = store->RdString(Entry("Default Character Set"));
        // A remembered character set is taken only when the list still has it; otherwise UTF8 from
        // above stays selected.
        if (FbCharsetsLong().contains(stored))
            CmbCharset->setCurrentText(stored);
        EdtScript->setText(store->RdString(Entry("Script Filename")));
    }
    EdtSweep->SetAsInteger(20000);
    EdtPageBuffers->SetAsInteger(0);
    // The tick itself is not stored: a remembered script name turns it on again.
    ChkScriptStart->setChecked(!EdtScript->text().isEmpty());
    // Called directly because setting a widget to the value it already has sends no change signal,
    // which would leave the label empty and the script field in the wrong state.
    UpdateCacheSize();
    EdtDatabase->setFocus();
}

void TFrmCreateDb::UpdateCacheSize()
{
    // Page buffers times page size is the cache size. With 2048 buffers of 16384 bytes that is
    // 33,554,432 bytes. The product is made in 64 bits because eight digits of buffers times 16384
    // goes far beyond an int. Zero buffers shows the text for the default instead.
    const int buffers = EdtPageBuffers->AsInteger();
    LblCacheSize->setText(buffers > 0 ? QStringLiteral("= ") + ByteSizeStr(qint64(buffers) * CmbPageSize->currentText().toInt(), 1)
                                      : Text("StrDefault"));
    EditableWithColor(EdtScript, ChkScriptStart->isChecked());
}

bool TFrmCreateDb::Execute(QString &Database, QString &Username, QString &Password)
{
    // Cleared first, so the caller gets empty strings and no leftovers when the dialog is
    // cancelled.
    Database.clear();
    Username.clear();
    Password.clear();
    std::unique_ptr<TFrmCreateDb> form(new TFrmCreateDb(nullptr));
    form->SetControls();
    if (form->exec() != QDialog::Accepted)
        return false;
    Database = form->EdtDatabase->text().trimmed();
    Username = form->EdtUsername->text().trimmed();
    // The password is handed back untrimmed, as spaces may belong to it; it is also used that way
    // for the creation.
    Password = form->EdtPassword->text();
    return true;
}

void TFrmCreateDb::BtnScriptBrowseClick()
{
    EdtScript->setText(EdtScript->text().trimmed());
    const QString name = QFileDialog::getOpenFileName(this, QString(), QFileInfo(EdtScript->text()).absolutePath(),
                                                      Text("StrScriptFilter"));
    if (name.isEmpty())
        return;
    EdtScript->setText(name);
    // Choosing a file implies running it. The toggle also makes the script field editable through
    // UpdateCacheSize.
    ChkScriptStart->setChecked(true);
}

void TFrmCreateDb::BtnCreateDbClick()
{
    TrimEdit(EdtDatabase);
    TrimEdit(EdtUsername);
    TrimEdit(EdtScript);
    const QString database = EdtDatabase->text(), user = EdtUsername->text(), password = EdtPassword->text();
    // The input is remembered before it is checked, so a refused or failed attempt comes back the
    // next time the dialog opens.
    if (TSettings *store = AppRegSettings()) {
        store->WrString(Entry("Database"), database);
        store->WrString(Entry("Username"), user);
        WriteStoredPassword(*store, Entry("Password"), CreateDbPasswordKey, password);
        store->WrString(Entry("Default Character Set"), CmbCharset->currentText());
        store->WrString(Entry("Script Filename"), EdtScript->text());
    }
    auto warn = [this](const QString &Message, QWidget *Focus) {
        MsgBox(Message, MB_ICONWARNING, this);
        Focus->setFocus();
    };
    const QString notLocal = Text("IDS_2") + QLatin1Char(' ');
    // Codes 0 and 5 let the creation go on. Codes 1, 2, 3 and 6 share the opening sentence in
    // notLocal and add their own reason; 4 and unknown codes have a message of their own. Each
    // refusal puts the focus back on the database field.
    switch (ClassifyDatabaseLocation(database)) {
    case 0:
    case 5: break;
    case 1: warn(notLocal + Text("IDS_3"), EdtDatabase); return;
    case 2: warn(notLocal + Text("IDS_5"), EdtDatabase); return;
    case 3: warn(notLocal + Text("IDS_7"), EdtDatabase); return;
    case 4: warn(Text("IDS_8"), EdtDatabase); return;
    case 6: warn(notLocal + Text("IDS_10"), EdtDatabase); return;
    default: warn(Text("IDS_11"), EdtDatabase); return;
    }
    if (user.isEmpty()) {
        warn(Text("IDS_12") + QLatin1Char(' ') + Text("IDS_13"), EdtUsername);
        return;
    }
    if (password.isEmpty()) {
        warn(FillPlaceholders(Text("IDS_14"), {user}), EdtPassword);
        return;
    }
    const int pageSize = CmbPageSize->currentText().toInt();
    // Sizes 1024 and 2048 need an explicit Yes; No, Cancel or closing the box returns to the
    // dialog. 4096 and above pass without a question.
    if (pageSize < 4096 && MsgBox(Text("IDS_15"), MB_YESNOCANCEL | MB_ICONWARNING, this) != IDYES)
        return;
    const bool withScript = ChkScriptStart->isChecked();
    // Tested before the creation, so a mistyped script name does not leave a new database without
    // its script.
    if (withScript && !QFileInfo(EdtScript->text()).isFile()) {
        MsgBox2(Text("IDS_4"), Text("IDS_6"), QString(), MB_ICONWARNING, this);
        return;
    }
    {
        PushPopupMsg(Text("IDS_18"), this);
        auto pop = qScopeGuard([] { PopPopupMsg(); });
        QString error;
        if (!IbcCreateDatabase(database, user, password, error, 3, pageSize, GetFbClientLibrary(), CmbCharset->currentText())) {
            // The popup has to go before the error box appears. Dismissing the guard first keeps
            // it from popping a second time on return.
            pop.dismiss();
            PopPopupMsg();
            MsgBox2(Text("IDS_19"), Text("IDS_20") + QStringLiteral(": \r\n") + error, QString(), MB_ICONWARNING, this);
            return;
        }
        // These settings need an existing database, so they follow the creation. The pauses
        // between the calls block the user interface thread for 100 ms each.
        FbSetSweepInterval(database, user, password, EdtSweep->AsInteger());
        QThread::msleep(100);
        FbSetForcedWrites(database, user, password, true);
        QThread::msleep(100);
        // Zero means the default, as the label says, so nothing is set then.
        if (EdtPageBuffers->AsInteger() > 0)
            FbSetPageBuffers(database, user, password, EdtPageBuffers->AsInteger());
    }
    // The popup is already gone here, as its block has ended. When the script fails the dialog
    // stays open, although the database exists by now.
    if (!withScript || RunScript(database, user, password, CmbCharset->currentText(), EdtScript->text()))
        accept();
}

bool TFrmCreateDb::RunScript(const QString &Database, const QString &User, const QString &Password, const QString &Charset,
                             const QString &Script)
{
    // The script needs the default connection. If connecting fails there is nothing to close yet,
    // so the guard is set up only after this test.
    if (!TFrmDbConnect::Execute(TDbIbc::Class(), QString(), Database, User, QString(), Password, Charset,
                                GetFbClientLibrary(), QStringLiteral("3"), QString(), nullptr, nullptr, 10, this))
        return false;
    // Closes the default connection when the function ends, after the script's result is known and
    // also when an exception passes through.
    auto disconnect = qScopeGuard([] { IbcDisconnectDefault(); });
    return TFrmSqlScriptExec::Execute(TDbIbc::Class(), IbcDefaultConnection(), Script, false, true);
}
