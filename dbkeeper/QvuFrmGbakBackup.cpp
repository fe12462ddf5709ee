/*
 * Runs one gbak backup from a modal dialog. Execute builds the form, SetControls stores the
 * connection data and fills the fields, and CommandLine checks the fields and turns them into a
 * gbak run. BtnStartClick then backs up either with a gbak process or, when FHeldOpen is set,
 * through a service of this program's own engine. Both ways write to the same output name and meet
 * again where an older backup is replaced and the result is reported. SetControls has to come
 * before either button is used, because the command takes database and credentials from the
 * members it sets.
 */
#include "dbkeeper/QvuFrmGbakBackup.h"

#include "dbkeeper/Bib.h"
#include "dbkeeper/UntGbakShared.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBService.h"
#include "qvu/settings/QvuSettings.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuTranslation.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include <firebird/Interface.h>

// Text() reads siLang, which is created in the last line, so the filter texts are handed over as
// lambdas that fetch them when called. Code added above that line must not call Text() directly.
TFrmGbakBackup::TFrmGbakBackup(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmGbakBackup"));
    auto *main = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    main->addLayout(grid);
    EdtGbak = AddGbakHeaderAndTool(this, main, grid, [this] { return Text("StrAllFiles"); });
    EdtDatabase = AddFileRow(this, grid, "StaDatabase", "EdtDatabase", nullptr, {});
    EdtDatabase->setReadOnly(true);
    EdtDestFile = AddFileRow(this, grid, "StaDestFile", "EdtDestFile", "BtnDestFile", [this] {
        const QString name = QFileDialog::getSaveFileName(this, QString(), EdtDestFile->text(), Text("StrBackupFilter"));
        if (!name.isEmpty())
            EdtDestFile->setText(name);
    });
    StaDestTarget = new QLabel(this);
    StaDestTarget->setObjectName(QStringLiteral("StaDestTarget"));
    grid->addWidget(StaDestTarget, grid->rowCount(), 1);
    // This call also sets StaLogTarget, so it has to stay ahead of showTargets(), which uses that
    // label.
    EdtLogFile = AddLogFileRow(this, grid, StaLogTarget, [this] { return Text("StrLogFilter"); });
    auto addCheck = [&](const char *Name) {
        auto *c = new QCheckBox(this);
        c->setObjectName(QString::fromLatin1(Name));
        main->addWidget(c);
        return c;
    };
    ChkUseServiceManager = addCheck("ChkUseServiceManager");
    ChkIgnoreChecksum = addCheck("ChkIgnoreChecksum");
    ChkMetadataOnly = addCheck("ChkMetadataOnly");
    ChkGarbageCollect = addCheck("ChkGarbageCollect");
    auto showTargets = [this] {
        StaDestTarget->setVisible(ChkUseServiceManager->isChecked());
        StaLogTarget->setVisible(ChkUseServiceManager->isChecked());
    };
    connect(ChkUseServiceManager, &QCheckBox::toggled, this, showTargets);
    // toggled is emitted on a change only, so the labels for the initially clear box have to be
    // set by hand.
    showTargets();
    main->addLayout(MakeGbakButtons(this, BtnStart, BtnCopyCmdLine, BtnClose));
    connect(BtnStart, &QPushButton::clicked, this, &TFrmGbakBackup::BtnStartClick);
    connect(BtnCopyCmdLine, &QPushButton::clicked, this, &TFrmGbakBackup::BtnCopyCmdLineClick);
    siLang = new TSiLang(QStringLiteral(":/dbkeeper/lang/FrmGbakBackup.lang"), DbkeeperLangDisp(), this);
}

QString TFrmGbakBackup::Text(const char *Id) const
{
    return siLang->GetTextOrDefault(QString::fromLatin1(Id));
}

void TFrmGbakBackup::SetControls(const QString &Database, const QString &UserName, const QString &Password,
                                 qint64 DbSizeBytes, bool HeldOpen)
{
    FHeldOpen = HeldOpen;
    FDatabase = Database;
    FUserName = UserName;
    FPassword = Password;
    FDbSize = DbSizeBytes;
    EdtGbak->setText(FindGbakWithWarning(Text("IDS_0"),
                                         Text("IDS_1") + QLatin1Char(' ') + Text("IDS_2") + QStringLiteral("\r\n\r\n") +
                                             Text("IDS_3") + QLatin1Char(' ') + Text("IDS_4"),
                                         this));
    // The size is for display: db.fdb is shown followed by its size in parentheses, and a size of
    // 0 or less adds nothing. The field text is therefore not usable as a database name, and the
    // backup takes FDatabase instead.
    EdtDatabase->setText(Database + (DbSizeBytes > 0 ? QStringLiteral(" (") + ByteSizeStr(DbSizeBytes, 1) + QLatin1Char(')') : QString()));
    if (TSettings *store = GbakStore()) {
        EdtDestFile->setText(store->RdString(GbakEntry("GBAK Backup", "Last Filename")));
        EdtLogFile->setText(store->RdString(GbakEntry("GBAK Backup", "Last Log Filename")));
        ChkIgnoreChecksum->setChecked(store->RdBoolean(GbakEntry("GBAK Backup", "Last Ignore Checksum", QStringLiteral("0"))));
    }
    // Unlike the checksum choice this one is not remembered, so a backup without data has to be
    // chosen anew in each window.
    ChkMetadataOnly->setChecked(false);
    EdtDestFile->setFocus();
}

void TFrmGbakBackup::Execute(const QString &Database, const QString &UserName, const QString &Password, qint64 DbSizeBytes,
                             bool HeldOpen)
{
    std::unique_ptr<TFrmGbakBackup> form(new TFrmGbakBackup(nullptr));
    form->SetControls(Database, UserName, Password, DbSizeBytes, HeldOpen);
    form->exec();
}

// Stops at the first field that fails: the user gets a warning, the focus moves to that field, and
// the returned empty command tells the caller to give up. An empty log name is valid and means no
// log.
TGbakCommand TFrmGbakBackup::CommandLine()
{
    auto fail = [this](const QString &Message, QLineEdit *Edit) {
        MsgBox(Message, MB_ICONWARNING, this);
        Edit->setFocus();
        return TGbakCommand();
    };
    const QString target = EdtDestFile->text().trimmed();
    const QString log = EdtLogFile->text().trimmed();
    if (EdtGbak->text().trimmed().isEmpty())
        return fail(Text("IDS_15"), EdtGbak);
    if (target.isEmpty())
        return fail(Text("IDS_16"), EdtDestFile);
    if (!FolderOfFileExists(target))
        return fail(FillPlaceholders(Text("IDS_17"), {FolderOfFile(target)}), EdtDestFile);
    if (!log.isEmpty() && !FolderOfFileExists(log))
        return fail(FillPlaceholders(Text("IDS_18"), {FolderOfFile(log)}), EdtLogFile);
    TGbakCommand c;
    c.Program = EdtGbak->text().trimmed();
    c.Arguments << QStringLiteral("-t") << QStringLiteral("-v") << QStringLiteral("-z");
    if (ChkIgnoreChecksum->isChecked())
        c.Arguments << QStringLiteral("-ig");
    if (ChkMetadataOnly->isChecked())
        c.Arguments << QStringLiteral("-m");
    // The box and the switch are opposites: -g turns garbage collection off, so it is passed when
    // the box is clear. With all boxes clear, no log, database db.fdb and target b.fbk, the
    // arguments are -t -v -z -g db.fdb b.fbk.
    if (!ChkGarbageCollect->isChecked())
        c.Arguments << QStringLiteral("-g");
    if (!log.isEmpty())
        c.Arguments << QStringLiteral("-y") << log;
    QString database = FDatabase;
    // With the service manager the host travels in -service, so it is split off and database keeps
    // the rest. A host of srv gives srv:service_mgr.
    if (ChkUseServiceManager->isChecked()) {
        QString host;
        SplitServiceTarget(FDatabase, host, database);
        c.Arguments << QStringLiteral("-service") << host + QStringLiteral(":service_mgr");
    }
    // The target has to stay last, since BtnStartClick overwrites the last argument with the name
    // it really writes to.
    c.Arguments << database << target;
    c.Environment = ToolCredentials(FUserName, FPassword);
    c.LogFile = log;
    return c;
}

void TFrmGbakBackup::BtnCopyCmdLineClick()
{
    CopyCommandLine(CommandLine(), Text("IDS_14"), this);
}

void TFrmGbakBackup::BtnStartClick()
{
    // Stored before the checks, so the entries are remembered even if CommandLine rejects them or
    // the user declines to replace a file.
    if (TSettings *store = GbakStore()) {
        store->WrString(GbakEntry("GBAK Backup", "Last Filename"), EdtDestFile->text().trimmed());
        store->WrString(GbakEntry("GBAK Backup", "Last Log Filename"), EdtLogFile->text().trimmed());
        store->WrBoolean(GbakEntry("GBAK Backup", "Last Ignore Checksum"), ChkIgnoreChecksum->isChecked());
    }
    // Needed for a held-open database too: it checks the fields and supplies the log name,
    // although its arguments are not used then.
    TGbakCommand c = CommandLine();
    if (c.IsEmpty())
        return;
    const QString target = EdtDestFile->text().trimmed();
    const bool replacing = QFileInfo::exists(target);
    // Any answer but -1 leaves the existing backup untouched.
    if (replacing &&
        MsgBox2(Text("IDS_5"), FillPlaceholders(Text("IDS_6"), {target}), Text("IDS_7"), MB_ICONWARNING, this) != -1)
        return;
    // Over an existing backup the new one goes to a new name beside it first.
    const QString written = replacing ? NewBackupName(target) : target;
    c.Arguments.last() = written; // the backup file is gbak's last argument
    if (!c.LogFile.isEmpty()) {
        if (!FHeldOpen) // the console window stays empty; the own engine shows none
            MsgBox(Text("IDS_8") + QLatin1Char(' ') + Text("IDS_9"), MB_ICONINFORMATION, this);
        // gbak does not write its -y output over an existing file, so an old log has to go first.
        QFile::remove(c.LogFile);
    }
    bool ok = false;
    QString result;
    if (FHeldOpen) {
        QString failure;
        ok = BackupThroughOwnEngine(written, c.LogFile, failure);
        result = ok ? Text("IDS_19") : Text("IDS_22") + QStringLiteral("\r\n") + failure;
    } else {
        // The title shows the name the user chose, while gbak writes to the possibly different
        // name in written. Exit code 0 is success, a negative code gets a text without a number,
        // and a positive one is quoted.
        const int code =
            RunGbak(c, Text("IDS_10") + QLatin1Char(' ') + EdtDatabase->text() + QStringLiteral(" \u2192 ") + target, written, FDbSize);
        ok = code == 0;
        result = ok ? Text("IDS_19") : code < 0 ? Text("IDS_21") : FillPlaceholders(Text("IDS_20"), {QString::number(code)});
    }
    if (replacing) {
        QString error;
        if (!ok) {
            QFile::remove(written); // what a cancelled run left
            result += QStringLiteral("\r\n\r\n") + FillPlaceholders(Text("IDS_23"), {target});
        } else if (!MoveBackupOver(written, target, error)) {
            // The backup itself succeeded but could not take the old one's place. It is not
            // deleted here; the message gives its name, the intended name and the reason.
            ok = false;
            result = FillPlaceholders(Text("IDS_24"), {written, target, error});
        }
    }
    ReportGbakResult(result, ok, c.LogFile, Text("IDS_11"), this);
}

// Offers the same choices as the gbak run, except the service manager box, which has no effect
// here. An engine error is not passed on as an exception but ends up in Failure, which the caller
// must hand in empty because an empty Failure is what counts as success.
bool TFrmGbakBackup::BackupThroughOwnEngine(const QString &Target, const QString &LogFile, QString &Failure)
{
    TBusy busy;
    QString report;
    try {
        TFBService service(QString(), FUserName, FPassword); // no server: this program's engine
        TFBServiceRequest request(isc_action_svc_backup);
        request.AddString(isc_spb_dbname, FDatabase);
        request.AddString(isc_spb_bkp_file, Target);
        // The choices are bits of one number. Metadata only checked and garbage collection clear
        // gives isc_spb_bkp_metadata_only combined with isc_spb_bkp_no_garbage_collect.
        quint32 options = 0;
        if (ChkIgnoreChecksum->isChecked())
            options |= isc_spb_bkp_ignore_checksums;
        if (ChkMetadataOnly->isChecked())
            options |= isc_spb_bkp_metadata_only;
        if (!ChkGarbageCollect->isChecked())
            options |= isc_spb_bkp_no_garbage_collect;
        request.AddInt(isc_spb_options, options);
        request.AddTag(isc_spb_verbose);
        service.Start(request);
        // If this throws, report is still empty, so the log then holds just the failure text.
        report = service.ReadText();
    } catch (const EQvuError &e) {
        Failure = e.Message().trimmed();
        report += Failure + QLatin1Char('\n');
    }
    if (!LogFile.isEmpty()) {
        QFile log(LogFile);
        if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            log.write(report.toUtf8());
    }
    return Failure.isEmpty();
}
