#pragma once

// Test fixture of the main program's start: every test gets its own program folder, common
// data folder, runtime folder (the single-instance lock), per-user and machine stores, and
// answers the message boxes from a script. Header-only: used by the test executables that
// link vitalog_core.

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBScript.h"
#include "qvu/db/QvuIboFirebird.h"
#include "qvu/settings/QvuRegFile.h"
#include "qvu/settings/QvuSettings.h"
#include "qvu/settings/QvuSettingsFile.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "qvu/ui/UiTestHelpers.h"
#include "support/ProductDb.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "vitalog/core/FrmSplash.h"
#include "vitalog/core/QvuDmLang_NX.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainStartup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QList>
#include <QLocale>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace VitalogTest {

// One message box the code showed.
struct TBox
{
    QString Text;
    QString Text2;
    unsigned Flags = 0;
};

inline QList<TBox> &Boxes()
{
    static QList<TBox> boxes;
    return boxes;
}

// The answers the next boxes give, in order; IDOK when none is left.
inline QList<int> &Answers()
{
    static QList<int> answers;
    return answers;
}

inline int NextAnswer()
{
    return Answers().isEmpty() ? IDOK : Answers().takeFirst();
}

inline int RecordBox(const QString &Text, unsigned Flags, QWidget *)
{
    Boxes().append({Text, QString(), Flags});
    return NextAnswer();
}

inline int RecordBox2(const QString &Text, const QString &Text2, const QString &, unsigned Flags, QWidget *)
{
    Boxes().append({Text, Text2, Flags});
    return NextAnswer();
}

// Line breaks as the message box shows them: CR LF to LF.
inline QString Lf(const QString &Text)
{
    QString t = Text;
    return t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// A value in a store of the program, written to its file as an installation or an earlier run
// left it.
inline void SetStoreValue(TRegistryHKey Root, const QString &Section, const TRegValue &Value)
{
    UpdateSettingsFile(RegistryRootFileName(Root), [&](const QByteArray &Old) -> std::optional<QByteArray> {
        TRegFile file;
        file.Parse(Old);
        file.SetValue(QStringLiteral("Software\\Orvana\\VitalogNX\\") + Section, Value);
        return file.Text(RegistryRootName(Root));
    });
}
// The machine store (as the installation writes it).
inline void SetMachineValue(const QString &Section, const TRegValue &Value) { SetStoreValue(hkLocalMachine, Section, Value); }
// The per-user store.
inline void SetUserValue(const QString &Section, const TRegValue &Value) { SetStoreValue(hkCurrentUser, Section, Value); }

// Runs one script of db/ (the base script or an update) on the attached database.
inline void RunDbScript(TFBConnection &Db, const QString &Name)
{
    QFile file(TestEnv::SourceDir() + QStringLiteral("/db/") + Name);
    if (!file.open(QIODevice::ReadOnly))
        throw EQvuError(QStringLiteral("missing script ") + file.fileName());
    FBRunScriptOnNewConnection(Db, QString::fromUtf8(file.readAll()));
}

// Makes the freshly created, attached database a product database of the schema version
// (50 to 53): the base script and the updates up to that version.
inline void BuildProductDb(TFBConnection &Db, int Version)
{
    RunDbScript(Db, QStringLiteral("schema50.sql"));
    for (int v = 51; v <= Version; ++v)
        RunDbScript(Db, QStringLiteral("update%1to%2.sql").arg(v - 1).arg(v));
}

// A product database of the schema version at the local database path of the program.
inline void CreateLocalProductDb(int Version)
{
    QDir().mkpath(QFileInfo(LocalDatabasePath()).path());
    TFBConnection db;
    db.SetDatabase(LocalDatabasePath());
    db.SetUserName(QStringLiteral("SYSDBA"));
    db.CreateDatabase();
    BuildProductDb(db, Version);
}

// Another running instance of the program: a process that holds the single-instance lock
// until it is killed (it dies as a crashed instance would).
class TOtherInstance
{
public:
    TOtherInstance()
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        const QByteArray lock = QFile::encodeName(SingleInstanceLockFile());
        FPid = ::fork();
        if (FPid == 0) {
            const int fd = ::open(lock.constData(), O_RDWR | O_CREAT, 0600);
            if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::write(ready[1], "x", 1) == 1)
                ::pause();
            ::_exit(1);
        }
        ::close(ready[1]);
        char c;
        FLocked = FPid > 0 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    ~TOtherInstance() { Kill(); }
    bool Locked() const { return FLocked; }
    void Kill()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
            FPid = -1;
        }
    }

private:
    pid_t FPid = -1;
    bool FLocked = false;
};

// A database at the local database path that holds only the settings table, with
// SCHEMA_VERSION = Version (no row for a negative version): enough for the start-up checks.
inline void CreateLocalSettingsDb(int Version)
{
    QDir().mkpath(QFileInfo(LocalDatabasePath()).path());
    TFBConnection db;
    db.SetDatabase(LocalDatabasePath());
    db.SetUserName(QStringLiteral("SYSDBA"));
    db.CreateDatabase();
    db.ExecuteImmediate(QStringLiteral("create table settings (name varchar(255) not null primary key, content varchar(1024))"));
    if (Version >= 0)
        db.ExecuteImmediate(QStringLiteral("insert into settings (name, content) values ('SCHEMA_VERSION', '%1')").arg(Version));
}

// Runs one statement on a database file of its own connection (local path).
inline void ExecuteOn(const QString &Path, const QString &Sql)
{
    TFBConnection db;
    db.SetDatabase(Path);
    db.SetUserName(QStringLiteral("SYSDBA"));
    db.Connect();
    db.ExecuteImmediate(Sql);
}

} // namespace VitalogTest

// Per test: fresh folders and stores, boxes recorded, no splash pause; afterwards the data
// module and the unit are gone again (the single-instance lock is free).
class VitalogStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "QVU_MACHINE_SETTINGS_DIR"}) {
            FSavedEnv.append({var, qgetenv(var)});
            const QString dir = TestEnv::NewTempDir(QString::fromLatin1(var).toLower());
            ::chmod(QFile::encodeName(dir).constData(), 0700);
            qputenv(var, QFile::encodeName(dir));
        }
        FProgramFolder = TestEnv::NewTempDir(QStringLiteral("program")) + QLatin1Char('/');
        VitalogTest::Boxes().clear();
        VitalogTest::Answers().clear();
        FSavedBox = MsgBoxProc;
        FSavedBox2 = MsgBox2Proc;
        MsgBoxProc = VitalogTest::RecordBox;
        MsgBox2Proc = VitalogTest::RecordBox2;
        SplashPauseMs = 0;
        FSavedFormats = FormatSettings();
        FSavedDefaultFormats = DefaultFormatSettings();
        FSavedLocale = QLocale();
    }

    void TearDown() override
    {
        delete DMMain;
        CloseSplash();
        FinalizeDMMainUnit();
        MsgBoxProc = FSavedBox;
        MsgBox2Proc = FSavedBox2;
        OdsVersionProc = GetOdsVersion;
        DmLangQvu()->LangDisp()->SetActiveLanguage(1);
        DmLangQvu_NX()->LangDisp()->SetActiveLanguage(1);
        for (const auto &e : FSavedEnv)
            qputenv(e.first, e.second);
        // A start applies its language to the formats, Qt's locale and Qt's texts: undone.
        ApplyProgramLanguage(QString());
        SetFormatSettings(FSavedDefaultFormats);
        SaveDefaultFormatSettings();
        SetFormatSettings(FSavedFormats);
        QLocale::setDefault(FSavedLocale);
    }

    // The unit initialised on this test's program folder, and a data module.
    TDMMain *NewDataModule()
    {
        InitDMMainUnit(FProgramFolder);
        return new TDMMain;
    }

    // The program's start in local mode on a copy of the shipped database (Hint names the copy):
    // the data module, connected; null (the test has failed) when the start did not get there.
    TDMMain *StartOnShippedCopy(const QString &Hint)
    {
        QDir().mkpath(QFileInfo(LocalDatabasePath()).path());
        if (!QFile::copy(ProductDb::CopyShipped(Hint), LocalDatabasePath())) {
            ADD_FAILURE() << "cannot copy the shipped database";
            return nullptr;
        }
        TDMMain *dm = NewDataModule();
        dm->DataModuleCreate();
        if (StartAborted || !dm->Connection().Connected()) {
            ADD_FAILURE() << "the start was refused";
            return nullptr;
        }
        return dm;
    }

    // Connects the data module (as SYSDBA) to a fresh copy of the shipped database: a local
    // file, or with OnServer a copy on the test server. Returns the copy's path.
    static QString ConnectShippedCopy(TDMMain &Dm, const QString &Hint, bool OnServer)
    {
        QString path;
        if (OnServer) {
            path = ProductDb::CopyShippedToServer(Hint);
            TestDb::UseServer(Dm.Connection(), path);
        } else {
            path = ProductDb::CopyShipped(Hint);
            Dm.Connection().SetDatabase(path);
            Dm.Connection().SetUserName(QStringLiteral("SYSDBA"));
        }
        Dm.Connection().Connect();
        return path;
    }

    // An English start (machine store ActiveLanguage 2): the texts the system gives in English.
    static void UseEnglish() { VitalogTest::SetMachineValue(QStringLiteral("Misc"), TRegValue::Dword(QStringLiteral("ActiveLanguage"), 2)); }
    static void UseServerMode() { VitalogTest::SetMachineValue(QStringLiteral("Database"), TRegValue::String(QStringLiteral("Mode"), QStringLiteral("REM"))); }

    QString FProgramFolder;

private:
    QList<QPair<const char *, QByteArray>> FSavedEnv;
    TFormatSettings FSavedFormats;
    TFormatSettings FSavedDefaultFormats;
    QLocale FSavedLocale;
    TMsgBoxProc FSavedBox = nullptr;
    TMsgBox2Proc FSavedBox2 = nullptr;
};
