/*
 * Builds the widgets that the gbak dialogs have in common, runs a composed command and reports how
 * it ended. The row builders give their widgets object names, and the browse handlers use these
 * names to find their edit again at the time of the click. RunGbak takes one of two ways depending
 * on whether the command has a log file, and hands back an exit code for the caller to judge. A
 * backup that replaces a file goes through NewBackupName before the run and MoveBackupOver after a
 * good one. Nothing is kept here between calls.
 */
#include "dbkeeper/UntGbakShared.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/core/QvuWin32.h"
#include "qvu/dbadmin/QvuFirebird.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/settings/QvuSettings.h"
#include "qvu/ui/QvuFrmRunConsoleApp.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuShellOpen.h"

#include <QCoreApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <fcntl.h>
#include <unistd.h>

QString FindGbakWithWarning(const QString &Main, const QString &Detail, QDialog *Owner)
{
    // An empty path is the sign for "not found". The user has then already seen the warning, so a
    // caller only needs to stop.
    const QString gbak = GetFbToolPath(QStringLiteral("gbak"));
    if (gbak.isEmpty())
        MsgBox2(Main, Detail, QString(), MB_ICONWARNING, Owner);
    return gbak;
}

QLineEdit *AddFileRow(QDialog *Dialog, QGridLayout *Grid, const char *Label, const char *Name, const char *BrowseName,
                      const std::function<void()> &Browse)
{
    // An empty QGridLayout already reports one row, so the first file row lands in row 1 and row 0
    // stays empty. Each later call appends below the last row.
    const int row = Grid->rowCount();
    auto *label = new QLabel(Dialog);
    label->setObjectName(QString::fromLatin1(Label));
    auto *edit = new QLineEdit(Dialog);
    edit->setObjectName(QString::fromLatin1(Name));
    label->setBuddy(edit);
    Grid->addWidget(label, row, 0);
    Grid->addWidget(edit, row, 1);
    // With a null BrowseName the third column stays empty and Browse is never used, so it may be
    // an empty function.
    if (BrowseName) {
        auto *button = new QPushButton(QStringLiteral("..."), Dialog);
        button->setObjectName(QString::fromLatin1(BrowseName));
        // Push buttons in a QDialog are auto-default and would take Enter while focused; switched
        // off, Enter goes to the dialog's default button.
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, Dialog, Browse);
        Grid->addWidget(button, row, 2);
    }
    return edit;
}

QLineEdit *AddGbakHeaderAndTool(QDialog *Dialog, QVBoxLayout *Main, QGridLayout *Grid, const std::function<QString()> &Filter)
{
    for (const char *name : {"LblHeader1", "LblHeader2"}) {
        auto *l = new QLabel(Dialog);
        l->setObjectName(QString::fromLatin1(name));
        // Inserts before the layout's last item, so Main must already hold one. With one item
        // there, LblHeader1 goes to index 0 and LblHeader2 to index 1, both above it and in this
        // order; in an empty layout the two would end up reversed.
        Main->insertWidget(Main->count() - 1, l);
    }
    QLineEdit *gbak = nullptr;
    gbak = AddFileRow(Dialog, Grid, "StaGbak", "EdtGbak", "BtnGbakPath", [Dialog, Filter] {
        // Looked up on the click because the edit does not exist yet when this handler is created:
        // AddFileRow makes it and returns it only afterwards.
        QLineEdit *edit = Dialog->findChild<QLineEdit *>(QStringLiteral("EdtGbak"));
        const QString name = QFileDialog::getOpenFileName(Dialog, QString(), edit->text(), Filter());
        // A cancelled file dialog returns an empty name; the path shown so far is then kept.
        if (!name.isEmpty())
            edit->setText(name);
    });
    gbak->setReadOnly(true);
    return gbak;
}

QLineEdit *AddLogFileRow(QDialog *Dialog, QGridLayout *Grid, QLabel *&StaLogTarget, const std::function<QString()> &Filter)
{
    QLineEdit *log = AddFileRow(Dialog, Grid, "StaLogFile", "EdtLogFile", "BtnLogFile", [Dialog, Filter] {
        QLineEdit *edit = Dialog->findChild<QLineEdit *>(QStringLiteral("EdtLogFile"));
        const QString name = QFileDialog::getSaveFileName(Dialog, QString(), edit->text(), Filter());
        if (!name.isEmpty())
            edit->setText(name);
    });
    StaLogTarget = new QLabel(Dialog);
    StaLogTarget->setObjectName(QStringLiteral("StaLogTarget"));
    // AddFileRow has enlarged the grid by now, so rowCount() is the row right below the log
    // file's, and column 1 aligns the label with the edit.
    Grid->addWidget(StaLogTarget, Grid->rowCount(), 1);
    return log;
}

QHBoxLayout *MakeGbakButtons(QDialog *Dialog, QPushButton *&BtnStart, QPushButton *&BtnCopyCmdLine, QPushButton *&BtnClose)
{
    // The layout has no parent yet: the caller must add it to the dialog's layout, which then owns
    // it. Only Close is connected here; Start and Copy Command Line come back without a handler.
    auto *buttons = new QHBoxLayout;
    BtnStart = new QPushButton(Dialog);
    BtnStart->setObjectName(QStringLiteral("BtnStart"));
    BtnStart->setDefault(true);
    BtnCopyCmdLine = new QPushButton(Dialog);
    BtnCopyCmdLine->setObjectName(QStringLiteral("BtnCopyCmdLine"));
    BtnClose = new QPushButton(Dialog);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    buttons->addWidget(BtnCopyCmdLine);
    buttons->addStretch(1);
    buttons->addWidget(BtnStart);
    buttons->addWidget(BtnClose);
    QObject::connect(BtnClose, &QPushButton::clicked, Dialog, &QDialog::reject);
    return buttons;
}

void CopyCommandLine(const TGbakCommand &Command, const QString &Message, QDialog *Owner)
{
    if (Command.IsEmpty())
        return;
    QGuiApplication::clipboard()->setText(Command.ShellText());
    MsgBox(Message, MB_ICONINFORMATION, Owner);
}

TSettings *GbakStore()
{
    return AppRegSettings();
}

QString GbakEntry(const char *Section, const char *Name, const QString &Default)
{
    return QStringLiteral("Firebird\\") + QString::fromLatin1(Section) + SettingsFieldSep + QString::fromLatin1(Name) +
           SettingsFieldSep + Default;
}

QString FolderOfFile(const QString &FileName)
{
    return QFileInfo(FileName).absolutePath();
}

bool FolderOfFileExists(const QString &FileName)
{
    return QFileInfo(FolderOfFile(FileName)).isDir();
}

QString NewBackupName(const QString &Target)
{
    QString name = Target + QStringLiteral(".part");
    // exists() follows links and is false for a link whose target is gone, so links are tested
    // separately; otherwise the backup could be written through one. With "a.fbk.part" and
    // "a.fbk.part2" taken, the result is "a.fbk.part3".
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = Target + QStringLiteral(".part") + QString::number(n);
    return name;
}

bool MoveBackupOver(const QString &Written, const QString &Target, QString &Error)
{
    const QByteArray written = QFile::encodeName(Written);
    // The contents must be on disk before the rename. In the other order a power failure could
    // leave the target name on an incomplete file, with the previous backup gone.
    const int fd = ::open(written.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // errno is read before close(), which may overwrite it.
        Error = SysErrorText(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    // rename() replaces an existing target in one step but works only within one file system,
    // which is why the new name lies beside the target.
    if (::rename(written.constData(), QFile::encodeName(Target).constData()) != 0) {
        Error = SysErrorText(errno);
        return false;
    }
    // The new name in the folder reaches the disk too.
    const int dir = ::open(QFile::encodeName(FolderOfFile(Target)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced is no failure: the rename has already taken place
    // and the backup is under its final name.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

int RunGbak(const TGbakCommand &Command, const QString &Caption, const QString &WatchFile, qint64 WatchSize)
{
    if (!Command.LogFile.isEmpty()) {
        TBusy busy;
        int exitCode = 0, lastError = 0;
        QString errMsg;
        RunConsoleApp(Command.Program, Command.Arguments, exitCode, [](const QString &, bool &) {
            // Keeps the windows painted during the wait but holds back mouse and keyboard, so no
            // button can start a second run inside this one.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }, lastError, errMsg, Command.Environment);
        return exitCode;
    }
    // A size of zero or less means there is nothing to measure progress against; the window then
    // runs without a watched file.
    if (WatchSize > 0)
        return TFrmRunConsoleApp::Execute(Command.Program, Command.Arguments, Caption, WatchFile, WatchSize, false,
                                          Command.Environment);
    return TFrmRunConsoleApp::Execute(Command.Program, Command.Arguments, Caption, false, Command.Environment);
}

void ReportGbakResult(const QString &Result, bool Ok, const QString &LogFile, const QString &Question, QDialog *Owner)
{
    const unsigned icon = Ok ? MB_ICONINFORMATION : MB_ICONWARNING;
    // A log file that is not found on this computer gets the plain result without a question.
    if (LogFile.isEmpty() || !QFileInfo::exists(LogFile)) {
        MsgBox(Result, MB_OK | icon, Owner);
        return;
    }
    // Only Yes opens the log; No and Cancel both just close the box.
    if (MsgBox(Result + QStringLiteral("\r\n\r\n") + FillPlaceholders(Question, {LogFile}), MB_YESNOCANCEL | icon, Owner) == IDYES)
        ShellOpenFile(LogFile, Owner);
}
