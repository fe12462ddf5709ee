/*
 * Runs one gbak restore from a modal dialog. Execute builds the form, SetControls fills it with
 * the values of the last run, and CommandLine checks the fields and turns them into a gbak
 * argument vector, which is either copied as text or run by BtnStartClick. The fields themselves
 * are the only state: nothing is cached in members, so each button press reads them afresh.
 * EnableControls keeps dependent controls in step with their check boxes, and CommandLine tests
 * those boxes again rather than relying on what is enabled.
 */
#include "dbkeeper/QvuFrmGbakRestore.h"

#include "dbkeeper/Bib.h"
#include "dbkeeper/UntFormParts.h"
#include "dbkeeper/UntGbakShared.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/dbadmin/QvuFirebird.h"
#include "qvu/settings/QvuSettings.h"
#include "qvu/settings/QvuStoredPassword.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuTranslation.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {
// The key of the remembered restore password (8 characters). Not a secret: it only keeps the
// stored text from being read at a glance.
const QString RestorePasswordKey = QStringLiteral("Rst8Gbak");
} // namespace

// Builds the controls from top to bottom and creates siLang near the end. Text() depends on
// siLang, so the dialog filters are passed as lambdas and nothing above that line may call Text()
// directly.
TFrmGbakRestore::TFrmGbakRestore(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmGbakRestore"));
    auto *main = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    main->addLayout(grid);
    EdtGbak = AddGbakHeaderAndTool(this, main, grid, [this] { return Text("StrAllFiles"); });
    EdtBackupFile = AddFileRow(this, grid, "StaBackupFile", "EdtBackupFile", "BtnBackupFile", [this] {
        const QString name = QFileDialog::getOpenFileName(this, QString(), EdtBackupFile->text(), Text("StrBackupFilter"));
        // A cancelled dialog returns an empty name, and the field then keeps its text.
        if (!name.isEmpty())
            EdtBackupFile->setText(name);
    });
    StaSourceTarget = new QLabel(this);
    StaSourceTarget->setObjectName(QStringLiteral("StaSourceTarget"));
    grid->addWidget(StaSourceTarget, grid->rowCount(), 1);
    EdtDatabase = AddFileRow(this, grid, "StaDatabase", "EdtDatabase", nullptr, {});
    EdtUsername = AddFileRow(this, grid, "StaUsername", "EdtUsername", nullptr, {});
    SetEditCharCase(EdtUsername, true);
    EdtPassword = AddFileRow(this, grid, "StaPassword", "EdtPassword", nullptr, {});
    EdtPassword->setEchoMode(QLineEdit::Password);
    // StaLogTarget is set by this call, and EnableControls needs it.
    EdtLogFile = AddLogFileRow(this, grid, StaLogTarget, [this] { return Text("StrLogFilter"); });
    auto addCheck = [&](const char *Name, QLayout *Layout = nullptr) {
        auto *c = new QCheckBox(this);
        c->setObjectName(QString::fromLatin1(Name));
        if (Layout)
            Layout->addWidget(c);
        else
            main->addWidget(c);
        // EnableControls touches controls that are created further down, so no box may be checked
        // in this constructor before all of them exist.
        connect(c, &QCheckBox::toggled, this, &TFrmGbakRestore::EnableControls);
        return c;
    };
    ChkUseServiceManager = addCheck("ChkUseServiceManager");
    ChkInactive = addCheck("ChkInactive");
    ChkReadOnly = addCheck("ChkReadOnly");
    ChkUseAllSpace = addCheck("ChkUseAllSpace");
    ChkNoValidity = addCheck("ChkNoValidity");
    auto *fss = new QHBoxLayout;
    main->addLayout(fss);
    ChkFixUnicodeFss = addCheck("ChkFixUnicodeFss", fss);
    StaFixCharset = new QLabel(this);
    StaFixCharset->setObjectName(QStringLiteral("StaFixCharset"));
    CmbFixCharset = new QComboBox(this);
    CmbFixCharset->setObjectName(QStringLiteral("CmbFixCharset"));
    CmbFixCharset->addItems(FbCharsetsLong());
    CmbFixCharset->setCurrentText(QStringLiteral("ISO8859_1"));
    fss->addWidget(StaFixCharset);
    fss->addWidget(CmbFixCharset);
    fss->addStretch(1);
    auto *pages = new QHBoxLayout;
    main->addLayout(pages);
    ChkNewPagesize = addCheck("ChkNewPagesize", pages);
    CmbPageSize = new QComboBox(this);
    CmbPageSize->setObjectName(QStringLiteral("CmbPageSize"));
    CmbPageSize->addItems({QStringLiteral("1024"), QStringLiteral("2048"), QStringLiteral("4096"), QStringLiteral("8192"),
                           QStringLiteral("16384")});
    CmbPageSize->setCurrentText(QStringLiteral("16384"));
    StaBytes = new QLabel(this);
    StaBytes->setObjectName(QStringLiteral("StaBytes"));
    pages->addWidget(CmbPageSize);
    pages->addWidget(StaBytes);
    pages->addStretch(1);
    // Using all space applies to a read-only database alone, so clearing read-only clears it as
    // well. Otherwise a disabled box could stay checked and come back into force when read-only is
    // set again.
    connect(ChkReadOnly, &QCheckBox::toggled, this, [this](bool On) {
        if (!On)
            ChkUseAllSpace->setChecked(false);
    });
    main->addLayout(MakeGbakButtons(this, BtnStart, BtnCopyCmdLine, BtnClose));
    connect(BtnStart, &QPushButton::clicked, this, &TFrmGbakRestore::BtnStartClick);
    connect(BtnCopyCmdLine, &QPushButton::clicked, this, &TFrmGbakRestore::BtnCopyCmdLineClick);
    siLang = new TSiLang(QStringLiteral(":/dbkeeper/lang/FrmGbakRestore.lang"), DbkeeperLangDisp(), this);
    // No box has been toggled yet, so the starting state is applied here: the page size and
    // character set lists are disabled and both target labels hidden.
    EnableControls();
}

QString TFrmGbakRestore::Text(const char *Id) const
{
    return siLang->GetTextOrDefault(QString::fromLatin1(Id));
}

void TFrmGbakRestore::EnableControls()
{
    ChkUseAllSpace->setEnabled(ChkReadOnly->isChecked());
    CmbFixCharset->setEnabled(ChkFixUnicodeFss->isChecked());
    StaFixCharset->setEnabled(ChkFixUnicodeFss->isChecked());
    CmbPageSize->setEnabled(ChkNewPagesize->isChecked());
    StaBytes->setEnabled(ChkNewPagesize->isChecked());
    StaSourceTarget->setVisible(ChkUseServiceManager->isChecked());
    StaLogTarget->setVisible(ChkUseServiceManager->isChecked());
}

void TFrmGbakRestore::SetControls()
{
    EdtGbak->setText(FindGbakWithWarning(Text("IDS_1"),
                                         Text("IDS_2") + QLatin1Char(' ') + Text("IDS_3") + QStringLiteral("\r\n\r\n") +
                                             Text("IDS_4") + QLatin1Char(' ') + Text("IDS_5"),
                                         this));
    // Without a settings store the fields stay as the constructor left them.
    if (TSettings *store = GbakStore()) {
        QString backup = store->RdString(GbakEntry("GBAK Restore", "Last Filename"));
        // Before the first restore there is no remembered file, so the last backup's destination
        // is offered, which suits restoring what was just backed up.
        if (backup.isEmpty())
            backup = store->RdString(GbakEntry("GBAK Backup", "Last Filename"));
        EdtBackupFile->setText(backup);
        EdtDatabase->setText(store->RdString(GbakEntry("GBAK Restore", "Last Database")));
        EdtUsername->setText(store->RdString(GbakEntry("GBAK Restore", "Last Username")));
        EdtPassword->setText(ReadStoredPassword(*store, GbakEntry("GBAK Restore", "Last Password"), RestorePasswordKey));
        EdtLogFile->setText(store->RdString(GbakEntry("GBAK Restore", "Last Log Filename")));
    }
    // Called directly because setting the texts above emits no toggled signal.
    EnableControls();
    EdtBackupFile->setFocus();
}

// exec() blocks until the window is closed; the form has no owner, so the unique_ptr is what
// deletes it.
void TFrmGbakRestore::Execute()
{
    std::unique_ptr<TFrmGbakRestore> form(new TFrmGbakRestore(nullptr));
    form->SetControls();
    form->exec();
}

// Checks the fields in order and gives up at the first bad one, with a warning, the focus on that
// field and an empty command as the result. User name and password are required here, since they
// are typed into this form and not taken from an open connection. Whether the backup file exists
// is left to BtnStartClick, so copying the command line works without the file.
TGbakCommand TFrmGbakRestore::CommandLine()
{
    auto fail = [this](const QString &Message, QLineEdit *Edit) {
        MsgBox(Message, MB_ICONWARNING, this);
        Edit->setFocus();
        return TGbakCommand();
    };
    const QString backup = EdtBackupFile->text().trimmed();
    const QString log = EdtLogFile->text().trimmed();
    const QString target = EdtDatabase->text().trimmed();
    if (EdtGbak->text().trimmed().isEmpty())
        return fail(Text("IDS_18"), EdtGbak);
    if (backup.isEmpty())
        return fail(Text("IDS_19"), EdtBackupFile);
    if (!log.isEmpty() && !FolderOfFileExists(log))
        return fail(FillPlaceholders(Text("IDS_20"), {FolderOfFile(log)}), EdtLogFile);
    if (target.isEmpty())
        return fail(Text("IDS_21"), EdtDatabase);
    if (EdtUsername->text().trimmed().isEmpty())
        return fail(Text("IDS_22"), EdtUsername);
    // The password is tested and passed on untrimmed, unlike the other fields, because spaces can
    // belong to it.
    if (EdtPassword->text().isEmpty())
        return fail(Text("IDS_23"), EdtPassword);
    TGbakCommand c;
    c.Program = EdtGbak->text().trimmed();
    // -c creates a database and refuses one that already exists, where gbak's replace switch would
    // overwrite it.
    c.Arguments << QStringLiteral("-c") << QStringLiteral("-v") << QStringLiteral("-z");
    if (ChkInactive->isChecked())
        c.Arguments << QStringLiteral("-inactive");
    if (ChkReadOnly->isChecked())
        c.Arguments << QStringLiteral("-mode") << QStringLiteral("read_only");
    if (ChkUseAllSpace->isChecked() && ChkReadOnly->isChecked())
        c.Arguments << QStringLiteral("-use_all_space");
    if (ChkNoValidity->isChecked())
        c.Arguments << QStringLiteral("-no_validity");
    // Data and metadata are separate switches, and both get the one character set chosen. With the
    // preset list entry this gives -fix_fss_data ISO8859_1 -fix_fss_metadata ISO8859_1.
    if (ChkFixUnicodeFss->isChecked())
        c.Arguments << QStringLiteral("-fix_fss_data") << CmbFixCharset->currentText() << QStringLiteral("-fix_fss_metadata")
                    << CmbFixCharset->currentText();
    if (ChkNewPagesize->isChecked())
        c.Arguments << QStringLiteral("-page_size") << CmbPageSize->currentText();
    QString database = target;
    // The host moves from the database name into -service, and database keeps the rest. A host of
    // srv gives srv:service_mgr.
    if (ChkUseServiceManager->isChecked()) {
        QString host;
        SplitServiceTarget(target, host, database);
        c.Arguments << QStringLiteral("-service") << host + QStringLiteral(":service_mgr");
    }
    if (!log.isEmpty())
        c.Arguments << QStringLiteral("-y") << log;
    // Source first, then target, the reverse roles of a backup. With backup b.fbk, database
    // new.fdb, page size 8192 and nothing else chosen, the arguments are -c -v -z -page_size 8192
    // b.fbk new.fdb.
    c.Arguments << backup << database;
    // The credentials go into the environment and not into the arguments, so they are not part of
    // the argument vector.
    c.Environment = ToolCredentials(EdtUsername->text().trimmed(), EdtPassword->text());
    c.LogFile = log;
    return c;
}

void TFrmGbakRestore::BtnCopyCmdLineClick()
{
    CopyCommandLine(CommandLine(), Text("IDS_17"), this);
}

// Stores the entries, checks them, asks for confirmation, and only then removes the old log and
// runs gbak. The order matters: a rejected field or a declined question must leave the old log in
// place.
void TFrmGbakRestore::BtnStartClick()
{
    // Saved ahead of the checks, so a rejected entry is still there when the window is next
    // opened.
    if (TSettings *store = GbakStore()) {
        store->WrString(GbakEntry("GBAK Restore", "Last Filename"), EdtBackupFile->text().trimmed());
        store->WrString(GbakEntry("GBAK Restore", "Last Database"), EdtDatabase->text().trimmed());
        store->WrString(GbakEntry("GBAK Restore", "Last Username"), EdtUsername->text().trimmed());
        WriteStoredPassword(*store, GbakEntry("GBAK Restore", "Last Password"), RestorePasswordKey, EdtPassword->text());
        store->WrString(GbakEntry("GBAK Restore", "Last Log Filename"), EdtLogFile->text().trimmed());
    }
    const TGbakCommand c = CommandLine();
    if (c.IsEmpty())
        return;
    const QString backup = EdtBackupFile->text().trimmed();
    if (!QFile::exists(backup)) {
        MsgBox(FillPlaceholders(Text("IDS_6"), {backup}), MB_ICONWARNING, this);
        return;
    }
    QString detail = FillPlaceholders(Text("IDS_7"), {EdtUsername->text().trimmed()});
    // The page size is mentioned in the question only when it is going to be passed to gbak.
    if (ChkNewPagesize->isChecked())
        detail += QLatin1Char(' ') + FillPlaceholders(Text("IDS_8"), {CmbPageSize->currentText()});
    detail += QLatin1Char(' ') + Text("IDS_9");
    // Any answer but -1 cancels the restore.
    if (MsgBox2(Text("IDS_10"), detail, Text("IDS_11"), MB_ICONWARNING, this) != -1)
        return;
    if (!c.LogFile.isEmpty()) {
        MsgBox(Text("IDS_12") + QLatin1Char(' ') + Text("IDS_13"), MB_ICONINFORMATION, this);
        // gbak does not write its -y output over an existing file, so a log of an earlier run has
        // to be removed.
        QFile::remove(c.LogFile);
    }
    // The backup dialog passes its output file and the database size in the last two arguments; a
    // restore gives neither.
    const int code =
        RunGbak(c, QStringLiteral("GBAK Restore ") + backup + QStringLiteral(" \u2192 ") + EdtDatabase->text().trimmed(), QString(), 0);
    // Code 0 is success. A negative code gets a fixed text, while a positive one is quoted, so an
    // exit code of 1 appears as 1 in the message.
    ReportGbakResult(code == 0  ? Text("IDS_24")
                     : code < 0 ? Text("IDS_26")
                                : FillPlaceholders(Text("IDS_25"), {QString::number(code)}),
                     code == 0, c.LogFile, Text("IDS_14"), this);
}
