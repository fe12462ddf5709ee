// The start of the main program in this process, up to and including its main window, and
// the main window's closing.

#include "support/ProductDb.h"
#include "support/VitalogStart.h"
#include "vitalog/core/FrmABILogin.h"
#include "vitalog/core/UntWindowMessages.h"
#include "vitalog/main/Main.h"
#include "vitalog/main/UntAppPages.h"
#include "vitalog/main/UntPageControl.h"
#include "vitalog/main/UntProgram.h"

#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

using namespace VitalogTest;

class MainWindow : public VitalogStart
{
protected:
    void TearDown() override
    {
        EndVitalogNX();
        VitalogStart::TearDown();
    }

    // The shipped database installed as the local database (what ./run.sh does). Its only
    // patient is the sample patient: the converter offer is switched off unless a test wants it.
    static void InstallShippedDb(bool OfferConverter = false)
    {
        if (!OfferConverter)
            SetUserValue(QStringLiteral("Misc"), TRegValue::Dword(QStringLiteral("DontAskForConverter"), 1));
        QDir().mkpath(QFileInfo(LocalDatabasePath()).path());
        ASSERT_TRUE(QFile::copy(ProductDb::ShippedPath(), LocalDatabasePath()));
        QFile::setPermissions(LocalDatabasePath(), QFile::ReadOwner | QFile::WriteOwner);
    }

    TFrmMain *Start(const QStringList &Arguments = {"VitalogNX"}) { return StartVitalogNX(Arguments, FProgramFolder); }
};

TEST_F(MainWindow, StartOnTheShippedDatabaseAndClose)
{
    UseEnglish();
    InstallShippedDb();
    TFrmMain *form = Start();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(FrmSplash.isNull()); // shown at the start, closed by the main window
    EXPECT_EQ(MainFormHandle.data(), form);
    EXPECT_EQ(form->windowTitle(), "Orvana Vitalog NX");
    EXPECT_TRUE(form->AllowChange());
    EXPECT_EQ(form->PgcMain->currentWidget(), form->TshPatient);
    // Misc\Apps default 2: the 24-hour application, whose pages stay hidden while no adapter
    // puts frames into them.
    EXPECT_TRUE(form->IsApp2430());
    EXPECT_FALSE(form->PgcMain->isTabVisible(form->PgcMain->indexOf(form->Tsh2430Statistics)));
    EXPECT_FALSE(form->PgcMain->isTabVisible(form->PgcMain->indexOf(form->TshMeasures)));
    EXPECT_EQ(form->PgcMain->tabText(form->PgcMain->indexOf(form->Tsh2430ProfileSysDia)), "Sys/dia profile");

    EXPECT_TRUE(form->StbPanels[0]->text().startsWith("Version "));
    EXPECT_TRUE(form->StbPanels[1]->text().contains(QRegularExpression("^CRC32: [0-9A-F]{8}$")));
    EXPECT_EQ(form->StbPanels[2]->text(), "User: Sysdba");
    EXPECT_EQ(form->StbPanels[3]->text(), "Server: local");
    EXPECT_EQ(form->StbPanels[4]->text(), "Pattern: 53");
    EXPECT_EQ(form->StbPanels[5]->text(), "DB: " + LocalDatabasePath());
    // The shared queries are open, no patient selected.
    ASSERT_TRUE(DMMain->QryPatients->Active());
    EXPECT_EQ(DMMain->QryPatients->RecordCount(), 1);
    EXPECT_TRUE(DMMain->QryPatients->Bof());
    EXPECT_DOUBLE_EQ(AbiLimit, 0.9);

    // "No" keeps everything running.
    Answers() = {IDNO};
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(DMMain->Connection().Connected());
    EXPECT_EQ(Boxes().last().Text, "Quit program?");
    EXPECT_EQ(Boxes().last().Flags, MB_YESNO | MB_ICONQUESTION);

    // "Yes": layouts stored, transaction committed, connection closed.
    DMMain->QryPatients->SetOrderingItemNo(2);
    Answers() = {IDYES};
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(DMMain->Transaction().InTransaction());
    EXPECT_FALSE(DMMain->Connection().Connected());
    TSettings &user = *AppRegSettings();
    EXPECT_EQ(user.RdInteger("Grid\rPatientsOrderItemNo"), 2);
    EXPECT_TRUE(user.RdString("Grid\rPatientsFieldsWidths").contains("PA_NO=100"));
    EXPECT_EQ(user.RdInteger("Misc\rApps"), 2);
    EXPECT_FALSE(user.RdString("Forms\rFrmMain").isEmpty());
}

// The ABI limit stored under German (decimal comma) is read alike under English.
TEST_F(MainWindow, AbiLimitWhicheverLanguageStoredIt)
{
    InstallShippedDb();
    ExecuteOn(LocalDatabasePath(), "insert into settings (name, content) values ('LIMIT_1', '0,85')");
    const TFormatSettings saved = FormatSettings();
    SetFormatSettings(FormatSettingsForLanguage("en-US"));
    TFrmMain *form = Start({"VitalogNX", "-ns"});
    SetFormatSettings(saved);
    ASSERT_NE(form, nullptr);
    EXPECT_DOUBLE_EQ(AbiLimit, 0.85);
}

// Layouts that cannot be stored are reported; the window still closes, commits and
// disconnects.
TEST_F(MainWindow, UnwritableUserStoreStillCommitsAndDisconnects)
{
    UseEnglish();
    InstallShippedDb();
    TFrmMain *form = Start({"VitalogNX", "-ns"});
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(DMMain->QryPatients->Active());
    // The per-user store's folder turns into a plain file: nothing can be written there.
    const QString userRoot = qEnvironmentVariable("XDG_CONFIG_HOME") + "/qvu";
    ASSERT_TRUE(QDir(userRoot).removeRecursively());
    QFile plain(userRoot);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    Boxes().clear();
    Answers() = {IDYES};
    EXPECT_NO_THROW(form->close());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(DMMain->Transaction().InTransaction());
    EXPECT_FALSE(DMMain->Connection().Connected());
    ASSERT_EQ(Boxes().size(), 2);
    EXPECT_EQ(Boxes()[1].Flags, MB_ICONWARNING);
    EXPECT_TRUE(Boxes()[1].Text.contains("HKEY_CURRENT_USER")) << Boxes()[1].Text.toStdString();
}

TEST_F(MainWindow, CancelledLoginEndsWithoutMainWindow)
{
    UseServerMode();
    AnswerModal([](QWidget *w) {
        auto *login = qobject_cast<TFrmABILogin *>(w);
        ASSERT_NE(login, nullptr);
        login->BtnCancel->click();
    });
    EXPECT_EQ(Start({"VitalogNX", "-ns"}), nullptr);
    EXPECT_EQ(FrmMain, nullptr);
    EXPECT_TRUE(StartAborted);
}

TEST_F(MainWindow, MissingLocalDatabaseShowsTheErrorAndOpensWithoutData)
{
    TFrmMain *form = Start({"VitalogNX", "-ns"});
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].Text.contains(LocalDatabasePath())) << Boxes()[0].Text.toStdString();
    EXPECT_EQ(Boxes()[0].Flags, MB_ICONERROR);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(DMMain->Connection().Connected());
    EXPECT_FALSE(DMMain->QryPatients->Active());
    EXPECT_TRUE(form->StbPanels[2]->text().isEmpty());
    EXPECT_EQ(MainFormHandle.data(), nullptr);

    // Closing stores no grid layouts of queries never opened.
    Answers() = {IDYES};
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(AppRegSettings()->RdString("Grid\rPatientsFieldsWidths").isEmpty());
}

// With the program's own application pages: a local database that is missing, not a database
// or unreadable (a folder in its place, which no user may read as a file) shows its error, and
// the window with every application's frames opens without data and closes.
TEST_F(MainWindow, ProgramPagesOpenWithoutDatabase)
{
    RegisterProgramAppPages();
    const auto unregister = qScopeGuard([] {
        for (int i = 0; i < AppCount; ++i)
            RegisterAppPages(TAppId(i), nullptr);
    });
    UseEnglish();
    SetUserValue(QStringLiteral("Misc"), TRegValue::Dword(QStringLiteral("Apps"), 15));
    const struct
    {
        const char *Name;
        std::function<void()> Prepare;
    } cases[] = {
        {"missing", [] {}},
        {"not a database", [] { ASSERT_TRUE(TestEnv::PutFile(LocalDatabasePath(), QByteArray(16384, 'x'))); }},
        {"unreadable", [] { ASSERT_TRUE(QDir().mkpath(LocalDatabasePath())); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(QFileInfo(LocalDatabasePath()).path()).removeRecursively();
        QDir().mkpath(QFileInfo(LocalDatabasePath()).path());
        c.Prepare();
        Boxes().clear();
        TFrmMain *form = nullptr;
        ASSERT_NO_THROW(form = Start({"VitalogNX", "-ns"}));
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_EQ(Boxes()[0].Flags, MB_ICONERROR);
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(DMMain->Connection().Connected());
        QCoreApplication::processEvents(); // the messages the window posted to itself and its frames
        Answers() = {IDYES};
        form->close();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(Boxes().size(), 2); // the closing question, nothing more
        EndVitalogNX();
        FinalizeDMMainUnit();
    }
}

TEST_F(MainWindow, SplashUnlessNs)
{
    const struct
    {
        QStringList Arguments;
        bool Splash;
    } cases[] = {{{"VitalogNX"}, true},
                 {{"VitalogNX", "-ns"}, false},
                 {{"VitalogNX", "-NS"}, true},
                 {{"VitalogNX", "/ns"}, true},
                 {{"VitalogNX", "x", "-ns"}, true}};
    for (const auto &c : cases)
        EXPECT_EQ(SplashWanted(c.Arguments), c.Splash) << c.Arguments.join(' ').toStdString();

    // A refused start keeps the splash window until the program ends. It covers the screen's
    // work area by its own size, not only by the request to maximise it, which a window manager
    // may ignore (twm showed the few pixels its empty picture asks for in a corner).
    TOtherInstance other;
    ASSERT_TRUE(other.Locked());
    EXPECT_EQ(Start(), nullptr);
    ASSERT_FALSE(FrmSplash.isNull());
    EXPECT_TRUE(FrmSplash->isVisible());
    EXPECT_EQ(FrmSplash->normalGeometry(), FrmSplash->screen()->availableGeometry());
}
