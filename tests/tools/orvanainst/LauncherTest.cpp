/*
 * Tests the setup launcher: its main window enables buttons by the files found in a folder, and
 * its dialog picks the folder the database file is copied to. TOpened catches what a click would
 * open, and TScriptedMsgBoxes collects the message boxes so that none waits for a user.
 * AnswerModal has to be called before the click that opens a dialog, because that click returns
 * only when the dialog is closed. The last test starts the real program as a process of its own.
 */
#include "tools/orvanainst/UntDestDB.h"
#include "tools/orvanainst/UntMain.h"

#include "qvu/ui/QvuShellOpen.h"
#include "qvu/ui/UiTestHelpers.h"
#include "support/ProgramRun.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

namespace {

using TestEnv::GetFile;
using TestEnv::PutFile;

// Records what the buttons ask the desktop to open, and opens nothing.
struct TOpened
{
    TOpened()
    {
        // The list is static and outlives each TOpened, so entries of an earlier test are dropped
        // first.
        Targets().clear();
        FSaved = SetShellOpener([](const QString &Target) {
            Targets() << Target;
            return true;
        });
    }
    // Puts the former opener back, so tests that follow do not write into this list.
    ~TOpened() { SetShellOpener(FSaved); }
    // A static list lets the opener reach it without capturing the TOpened object.
    static QStringList &Targets()
    {
        static QStringList targets;
        return targets;
    }
    TShellOpener FSaved;
};

} // namespace

TEST(Launcher, ButtonsFollowTheFilesBesideTheProgram)
{
    // The full setup wins over the Home one when both are there. Of the Firebird files only the
    // 2.5 Win32 one counts, not 3.0.1 or the x64 one, and "vitalog5.fdb.bak" is no database.
    const struct {
        QStringList files;
        const char *standalone, *lan, *fb; // the file each button starts; "" = disabled
        bool database;
    } cases[] = {
        {{}, "", "", "", false},
        {{"VitalogNXHome_setup.exe"}, "VitalogNXHome_setup.exe", "", "", false},
        {{"VitalogNXHome_setup.exe", "VitalogNX_setup.exe"}, "VitalogNX_setup.exe", "", "", false},
        {{"VitalogNXLanHome_setup.exe", "VitalogNXLan_setup.exe", "Firebird-2.5.9.27139_Win32.exe", "vitalog5.fdb"},
         "", "VitalogNXLan_setup.exe", "Firebird-2.5.9.27139_Win32.exe", true},
        {{"VitalogNXLanHome_setup.exe", "Firebird-3.0.1_Win32.exe", "Firebird-2.5.9_x64.exe", "vitalog5.fdb.bak"},
         "", "VitalogNXLanHome_setup.exe", "", false},
    };
    TOpened opened;
    for (const auto &c : cases) {
        const QString dir = TestEnv::NewTempDir();
        for (const QString &name : c.files)
            PutFile(dir + QLatin1Char('/') + name);
        // Where the case already has a file of this name, mkdir fails and changes nothing. In the
        // others the folder must not enable the button or take the place of the Home setup.
        QDir(dir).mkdir(QStringLiteral("VitalogNX_setup.exe")); // a folder is no setup
        TFrmMain form(dir);
        // The handler is called directly, so the buttons are set without showing the window.
        form.FormShow();
        const struct {
            QPushButton *button;
            const char *file;
        } buttons[] = {{form.BtnInstallStandalone, c.standalone}, {form.BtnInstallLan, c.lan}, {form.BtnInstallFB, c.fb}};
        for (const auto &b : buttons) {
            const QString expected = QLatin1String(b.file);
            EXPECT_EQ(b.button->isEnabled(), !expected.isEmpty()) << b.button->objectName().toStdString();
            if (expected.isEmpty())
                continue;
            // Emptied before each click, so the comparison also proves that one click opens
            // exactly one file.
            TOpened::Targets().clear();
            QTest::mouseClick(b.button, Qt::LeftButton);
            EXPECT_EQ(TOpened::Targets(), QStringList{dir + QLatin1Char('/') + expected});
        }
        EXPECT_EQ(form.BtnCopyDBFile->isEnabled(), c.database);
        EXPECT_TRUE(form.BtnClose->isEnabled());
    }
}

TEST(Launcher, DatabaseFolderMustExist)
{
    const QString dir = TestEnv::NewTempDir();
    TScriptedMsgBoxes boxes;
    TFrmDestDB form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Datenbankdatei installieren"));
    EXPECT_TRUE(form.EdtDest->isReadOnly());
    form.BtnOKClick(); // nothing chosen
    ASSERT_TRUE(form.SelectFolder(dir));
    EXPECT_EQ(form.EdtDest->text(), dir);
    // The folder was there when it was selected, so only a check made on OK can notice that it is
    // gone.
    ASSERT_TRUE(QDir().rmdir(dir)); // gone by the time OK is pressed
    form.BtnOKClick();
    // Rejected is also the result a new QDialog starts with; a refused OK must leave it so.
    EXPECT_EQ(form.result(), QDialog::Rejected);
    ASSERT_EQ(boxes.Calls().size(), 2);
    for (const auto &call : boxes.Calls()) {
        EXPECT_EQ(call.Text, QStringLiteral("Bitte geben Sie einen gültigen Zielordner ein."));
        EXPECT_EQ(call.Flags, MB_ICONWARNING);
    }
    const QString other = TestEnv::NewTempDir();
    // The same form is used again: two refusals must not keep a valid folder from being accepted,
    // and no third message may appear.
    ASSERT_TRUE(form.SelectFolder(other));
    form.BtnOKClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.Calls().size(), 2);
}

// The database file is copied once; a second copy into the same folder is refused and
// leaves the first one as it is. A copy of a read-only file becomes writable.
TEST(Launcher, CopiesTheDatabaseOnceThroughItsDialog)
{
    const QString source = TestEnv::NewTempDir(QStringLiteral("cd"));
    const QString dest = TestEnv::NewTempDir(QStringLiteral("data"));
    PutFile(source + QStringLiteral("/vitalog5.fdb"), "shipped");
    ::chmod(QFile::encodeName(source + QStringLiteral("/vitalog5.fdb")).constData(), 0444);

    TFrmMain form(source);
    form.FormShow();
    ASSERT_TRUE(form.BtnCopyDBFile->isEnabled());
    TScriptedMsgBoxes boxes;
    // Serves both copy attempts. An ASSERT in here leaves only the lambda, not the test.
    const auto chooseDest = [&dest](QWidget *modal) {
        auto *dialog = qobject_cast<TFrmDestDB *>(modal);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->SelectFolder(dest));
        QTest::mouseClick(dialog->BtnOK, Qt::LeftButton);
    };
    AnswerModal(chooseDest);
    // Even with an open umask and a source readable by all: owner and group only.
    const mode_t mask = ::umask(0);
    // With the umask at 0 the mode of the new file is the one the program asks for. It must be
    // 0660, not the 0444 of the source. The old umask is put back at once because it holds for the
    // whole process.
    QTest::mouseClick(form.BtnCopyDBFile, Qt::LeftButton);
    ::umask(mask);
    const QString target = dest + QStringLiteral("/vitalog5.fdb");
    EXPECT_EQ(GetFile(target), "shipped");
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    // The mask 07777 cuts off the file type bits, which st_mode holds as well.
    EXPECT_EQ(info.st_mode & 07777, 0660u);
    ASSERT_EQ(boxes.Calls().size(), 1);
    EXPECT_EQ(boxes.Calls()[0].Text, QStringLiteral("Datenbankdatei wurde korrekt installiert."));
    EXPECT_EQ(boxes.Calls()[0].Flags, MB_ICONINFORMATION);

    // Other content than the shipped file, so an overwrite by the second attempt would be seen.
    PutFile(target, "patients since 2015");
    AnswerModal(chooseDest);
    QTest::mouseClick(form.BtnCopyDBFile, Qt::LeftButton);
    EXPECT_EQ(GetFile(target), "patients since 2015");
    ASSERT_EQ(boxes.Calls().size(), 2);
    EXPECT_EQ(boxes.Calls()[1].Text,
              QStringLiteral("Datenbankdatei konnte nicht installiert werden. Womöglich ist sie bereits vorhanden oder geöffnet."));
    EXPECT_EQ(boxes.Calls()[1].Flags, MB_ICONWARNING);
    // Hidden files are included, so a temporary file left behind by the refused copy would fail
    // here.
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("vitalog5.fdb")});

    // Cancel copies nothing.
    const QString empty = TestEnv::NewTempDir(QStringLiteral("empty"));
    AnswerModal([&empty](QWidget *modal) {
        auto *dialog = qobject_cast<TFrmDestDB *>(modal);
        ASSERT_NE(dialog, nullptr);
        // A valid folder is chosen before Cancel, so it is the button alone that prevents the
        // copy.
        dialog->SelectFolder(empty);
        QTest::mouseClick(dialog->BtnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(TFrmDestDB::Execute(&form, source), QDialog::Rejected);
    EXPECT_TRUE(QDir(empty).isEmpty());
    EXPECT_EQ(boxes.Calls().size(), 2);
}

// The program started offscreen ends on SIGTERM within seconds (it holds no database: the
// signal's own action ends it, and a database file it was copying is never left half-written,
// the copy is linked under its name only when complete).
TEST(Launcher, EndsOnSigterm)
{
    TestEnv::TProgramRun run(QStringLiteral("OrvanaInst"));
    ASSERT_TRUE(run.Start()) << run.Failure().toStdString();
    // Waits for the main window's log line, so the signal meets the running program and not its
    // start.
    ASSERT_TRUE(run.AwaitLog("window FrmMain")) << run.Failure().toStdString();
    EXPECT_TRUE(run.EndsOnSigterm(5000, false));
}
