/*
 * Repairs the character set of a database's metadata with the two scripts and the procedures of
 * Firebird's upgrade folder, working on the open default connection. BtnStartClick runs the
 * sequence: create the helper objects, check the metadata, fix and check again if the first check
 * failed, then drop the helpers. Each stage ends its transaction before Reconnect closes and
 * reopens the connection for the next one. RunScript, ReadToEnd and Reconnect report failure by
 * exception, and BtnStartClick decides which of them end the run.
 */
#include "dbkeeper/UntFrmMigrate15to20.h"

#include "dbkeeper/Bib.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBScript.h"
#include "qvu/dbadmin/QvuFirebird.h"
#include "qvu/dbadmin/QvuIbc.h"
#include "qvu/ui/QvuFrmDirSelect.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

#include <memory>

namespace {

// Both scripts are looked for directly in the chosen folder, and both must be there before
// anything is run.
const QString CreateScript = QStringLiteral("metadata_charset_create.sql");
const QString DropScript = QStringLiteral("metadata_charset_drop.sql");
// Preset in Setup and proposed again when Start finds no character set selected.
const QString ProposedCharset = QStringLiteral("ISO8859_1");

// Takes the exception text as UTF-8 and trims it, so that it can be set behind a caption or a
// blank line in a message.
QString ErrorText(const std::exception &e)
{
    return QString::fromUtf8(e.what()).trimmed();
}

} // namespace

// Builds the dialog without any data; Setup fills in the database, the user and the proposals and
// has to run before the dialog is shown.
TFrmMigrate15to20::TFrmMigrate15to20(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmMigrate15to20"));
    auto *grid = new QGridLayout(this);
    auto row = [&](const char *Caption, QWidget *Field, int Row) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(Caption));
        l->setBuddy(Field);
        grid->addWidget(l, Row, 0);
        grid->addWidget(Field, Row, 1);
    };
    auto value = [this](const char *Name) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(Name));
        // Lets the user mark and copy the shown values, though they are labels and cannot be
        // edited.
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    LblDb = value("LblDb");
    LblUser = value("LblUser");
    LblFirebird = value("LblFirebird");
    row("StaDb", LblDb, 0);
    row("StaUser", LblUser, 1);
    row("StaFirebird", LblFirebird, 2);
    EdtUpgradeFolder = new QLineEdit(this);
    EdtUpgradeFolder->setObjectName(QStringLiteral("EdtUpgradeFolder"));
    row("StaUpgradeFolder", EdtUpgradeFolder, 3);
    BtnUpgradeFolder = new QPushButton(this);
    BtnUpgradeFolder->setObjectName(QStringLiteral("BtnUpgradeFolder"));
    // Keeps Enter on the Start button when the folder button has the focus.
    BtnUpgradeFolder->setAutoDefault(false);
    grid->addWidget(BtnUpgradeFolder, 3, 2);
    CmbCharset = new QComboBox(this);
    CmbCharset->setObjectName(QStringLiteral("CmbCharset"));
    CmbCharset->addItems(FbCharsetsShort());
    row("StaCharset", CmbCharset, 4);
    grid->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    BtnStart = new QPushButton(this);
    BtnStart->setObjectName(QStringLiteral("BtnStart"));
    BtnStart->setDefault(true);
    BtnClose = new QPushButton(this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    buttons->addStretch(1);
    buttons->addWidget(BtnStart);
    buttons->addWidget(BtnClose);
    grid->addLayout(buttons, 5, 0, 1, 3);
    connect(BtnStart, &QPushButton::clicked, this, &TFrmMigrate15to20::BtnStartClick);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnUpgradeFolder, &QPushButton::clicked, this, &TFrmMigrate15to20::BtnUpgradeFolderClick);
    siLang = new TSiLang(QStringLiteral(":/dbkeeper/lang/FrmMigrate15to20.lang"), DbkeeperLangDisp(), this);
}

QString TFrmMigrate15to20::Text(const char *Id) const
{
    return siLang->GetTextOrDefault(QString::fromLatin1(Id));
}

void TFrmMigrate15to20::Execute(const QString &Database, const QString &UserName, const QString &Password)
{
    Q_UNUSED(Password); // shown nowhere; the work uses the open default connection
    std::unique_ptr<TFrmMigrate15to20> form(new TFrmMigrate15to20(AppMainForm()));
    form->Setup(Database, UserName);
    form->exec();
}

// Database and user are for display only; changing these labels does not change which database is
// worked on. That is decided by the default connection.
void TFrmMigrate15to20::Setup(const QString &Database, const QString &UserName)
{
    LblDb->setText(Database);
    LblUser->setText(UserName);
    TFBConnection *connection = IbcDefaultConnection();
    // The version can only be asked over an open connection; without one the label stays empty.
    LblFirebird->setText(connection && connection->Connected() ? connection->ServerVersion() : QString());
    // The relative path is appended as it is, so the instance folder has to end in a slash. The
    // result is a proposal and is checked only when Start is pressed.
    EdtUpgradeFolder->setText(GetFbDefaultInstanceDir() + QStringLiteral("misc/upgrade/metadata"));
    CmbCharset->setCurrentText(ProposedCharset);
}

void TFrmMigrate15to20::BtnUpgradeFolderClick()
{
    // The selection works on a copy, so a cancelled choice leaves the typed folder as it was.
    QString folder = EdtUpgradeFolder->text().trimmed();
    if (TFrmDirSelect::Execute(folder, false, QStringLiteral("misc/upgrade/metadata-") + Text("IDS_32"), false, this))
        EdtUpgradeFolder->setText(folder);
}

// Closes and reopens the default connection, so that the next stage begins on a fresh attachment.
// Callers must have ended their transaction before. It changes the text of the popup that
// BtnStartClick has opened, and a failure to connect goes up to that method's outer handler.
void TFrmMigrate15to20::Reconnect()
{
    TFBConnection *connection = IbcDefaultConnection();
    if (!connection)
        throw EDatabaseError(QStringLiteral("No default connection"));
    ReplacePopupMsg(Text("IDS_7"));
    connection->Disconnect();
    ReplacePopupMsg(Text("IDS_8"));
    connection->Connect();
}

// Runs a whole script file in the default transaction and commits it at the end. The file is
// loaded first, so an unreadable file fails before the transaction is touched. On return the
// transaction has ended, which the following Reconnect relies on.
void TFrmMigrate15to20::RunScript(const QString &FileName)
{
    QStringList lines;
    LoadStringsFromFile(lines, FileName);
    TFBTransaction *transaction = IbcDefaultTransaction();
    if (!transaction)
        throw EDatabaseError(QStringLiteral("No default transaction"));
    try {
        TFBScript script(*transaction);
        script.Execute(lines.join(QLatin1Char('\n')));
        transaction->Commit();
    } catch (...) {
        // Nothing of a failed script stays behind but what it committed itself.
        try {
            // A rollback can fail too, for instance when the connection is lost. That second error
            // is swallowed so that it does not replace the first one.
            transaction->Rollback();
        } catch (...) {
        }
        // Passes on the error of the script itself, as the inner handler is already finished here.
        throw;
    }
}

// Runs a select and fetches all its rows without using them. Firebird runs a selectable procedure
// piece by piece as its rows are fetched, so stopping early would leave part of the check or fix
// undone. Errors can therefore come from Open or from any Next. The query is freed on return,
// before the caller commits.
void TFrmMigrate15to20::ReadToEnd(const QString &Sql)
{
    std::unique_ptr<TDbQuery> query(IbcCreateReadQuery(nullptr, false));
    query->SQL() = QStringList{Sql};
    for (query->Open(); !query->Eof(); query->Next()) {
    }
}

void TFrmMigrate15to20::BtnStartClick()
{
    QString folder = EdtUpgradeFolder->text().trimmed();
    // The script names are appended directly to the folder: /opt/meta becomes /opt/meta/ and then
    // /opt/meta/metadata_charset_create.sql. An empty entry gets no slash, or it would turn into
    // the root folder and pass the test below.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        MsgBox(FillPlaceholders(Text("IDS_0"), {folder}), MB_ICONWARNING, this);
        EdtUpgradeFolder->setFocus();
        return;
    }
    if (!QFileInfo(folder + CreateScript).isFile()) {
        MsgBox(FillPlaceholders(Text("IDS_1"), {folder}), MB_ICONWARNING, this);
        return;
    }
    // The drop script is tested before the start as well, so that the helper objects are not
    // created without the means to remove them.
    if (!QFileInfo(folder + DropScript).isFile()) {
        MsgBox(FillPlaceholders(Text("IDS_2"), {folder}), MB_ICONWARNING, this);
        return;
    }
    if (CmbCharset->currentIndex() < 0 || CmbCharset->currentText().isEmpty()) {
        MsgBox(Text("IDS_3"), MB_ICONWARNING, this);
        CmbCharset->setCurrentText(ProposedCharset);
        CmbCharset->setFocus();
        return;
    }
    const QString charset = CmbCharset->currentText();
    const QString check = QStringLiteral("select * from rdb$check_metadata");
    // fixNeeded stays true until the first check has read all its rows. ok is cleared when the
    // second check or the drop script fails.
    bool ok = true, fixNeeded = true;
    {
        PushPopupMsg(Text("IDS_4"), this);
        // Removes the popup on each way out of this block, including the early returns.
        auto pop = qScopeGuard([] { PopPopupMsg(); });
        try {
            ReplacePopupMsg(Text("IDS_5"));
            try {
                RunScript(folder + CreateScript);
            } catch (const std::exception &e) {
                MsgBox(CreateScript + QLatin1Char(' ') + Text("IDS_6") + QStringLiteral("\r\n\r\n") + ErrorText(e),
                       MB_ICONWARNING, this);
                // Without the helper objects there is nothing to check or fix, so the run ends
                // here and the dialog stays open for another try.
                return;
            }

            Reconnect();
            ReplacePopupMsg(Text("IDS_9"));
            try {
                ReadToEnd(check);
                // Reached only when no row raised an error. An exception is the expected sign of
                // metadata that needs the fix, so it is not shown as an error.
                fixNeeded = false;
            } catch (const std::exception &) {
                ReplacePopupMsg(Text("IDS_10"));
            }
            // Ends the transaction of the check, whether it passed or failed, before the
            // connection is closed.
            IbcCommit(nullptr);

            if (fixNeeded) {
                Reconnect();
                ReplacePopupMsg(Text("IDS_13") + QLatin1Char(' ') + charset);
                try {
                    // IbcSqlStr turns the character set into the SQL argument, for example
                    // ISO8859_1 as the source encoding for the fix.
                    ReadToEnd(QStringLiteral("select * from rdb$fix_metadata(") + IbcSqlStr(charset, false) + QLatin1Char(')'));
                } catch (const std::exception &e) {
                    IbcCommit(nullptr);
                    MsgBox(QStringLiteral("rdb$fix_metadata-") + Text("IDS_14") + QStringLiteral(": ") + ErrorText(e),
                           MB_ICONINFORMATION, this);
                    return;
                }
                IbcCommit(nullptr);
                Reconnect();
                ReplacePopupMsg(Text("IDS_17"));
                try {
                    // The same check as before shows whether the fix worked. A failure here does
                    // not end the run: the helper objects still have to be dropped.
                    ReadToEnd(check);
                } catch (const std::exception &e) {
                    ok = false;
                    MsgBox(Text("IDS_18") + QStringLiteral("\r\n\r\n") + ErrorText(e), MB_ICONWARNING, this);
                }
                IbcCommit(nullptr);
            }

            Reconnect();
            ReplacePopupMsg(Text("IDS_21"));
            try {
                RunScript(folder + DropScript);
            } catch (const std::exception &e) {
                ok = false;
                MsgBox(DropScript + QLatin1Char(' ') + Text("IDS_22") + QStringLiteral("\r\n\r\n") + ErrorText(e),
                       MB_ICONWARNING, this);
            }
            // Leaves the caller with an open default connection that was made after the helper
            // objects were dropped.
            Reconnect();

            // Three endings: something failed in the second check or the drop, the metadata was
            // fixed, or the first check found nothing to fix.
            if (!ok)
                MsgBox2(Text("IDS_29"), Text("IDS_30"), QString(), MB_ICONWARNING, this);
            else if (fixNeeded)
                MsgBox2(Text("IDS_25"), Text("IDS_26"), QString(), MB_ICONINFORMATION, this);
            else
                MsgBox2(Text("IDS_27"), Text("IDS_28"), QString(), MB_ICONINFORMATION, this);
        } catch (const std::exception &e) {
            MsgBox(Text("IDS_31") + QStringLiteral("\r\n\r\n") + ErrorText(e), MB_ICONWARNING, this);
        }
    }
    if (ok)
        accept();
}
