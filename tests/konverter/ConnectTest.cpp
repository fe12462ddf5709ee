// The Connect checks of each kind of source with their log lines, the start-up defaults of a
// local and a network installation, the refusals by schema version and server version, the
// dispatch of a run by the source's schema version and the saved log.

#include "KonverterTest.h"

#include "qvu/core/QvuWin32.h"
#include "qvu/settings/QvuSettings.h"
#include "qvu/ui/QvuShellOpen.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "vitalog/core/UntDMMainStartup.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

using namespace KonverterTest;

namespace {

// Empty parts are kept, so a text that ends in a line break yields a last element "", and an empty
// text yields one empty string instead of an empty list. The expected tails of the NX refusals
// below end in "" for this reason, while the ABI ones do not.
QStringList Lines(const QString &Text)
{
    return Text.split(QLatin1Char('\n'));
}

// Has the signature of TServerVersionProc, so it can replace IboServerVersion. The connection is
// ignored: the version comes from two fixed texts, which lets a refusal be tested whatever server
// the test really runs on.
TServerVersion Firebird21(TFBConnection *)
{
    return ServerVersionCode(QStringLiteral("WI-V2.1.7.18553 Firebird 2.1"), QStringLiteral("WI-V6.3.7.18553 Firebird 2.1"));
}

// Serves the same purpose for a server that is not recognised: the refusal is then expected to
// read "Found ?" instead of naming a version.
TServerVersion UnknownServer(TFBConnection *)
{
    return ServerVersionCode(QStringLiteral("WI-V1.2.0 Firebird 1.2"), QString());
}

} // namespace

// Adds nothing to the fixture; the empty class only gives these tests a suite name of their own,
// while window, data module, message boxes and helpers come from KonverterFixture.
class ConnectChecks : public KonverterFixture
{
};

// A successful Connect of each kind logs its steps, in German and in English (the few texts
// without English wording stay German).
TEST_F(ConnectChecks, LogLinesOfEachKind)
{
    // Each list is the whole log, not an extract, so an additional, missing or reordered line
    // fails the test. The texts are compared literally, blanks included. ABI and NX sources log
    // seven lines; Vitalog 3 logs only four, with neither a schema version of the source nor any
    // ODS line.
    struct
    {
        TSource Source;
        bool English;
        QStringList Lines;
    } cases[] = {
        {TSource::Abi10, false, {"Connect Quell-DB (ABI): OK.", "Schema-Version der Quell-DB (ABI): 10",
                                 "Ondisk Structure (ODS) der Quell-DB (ABI): 12.0", "Connect Ziel-DB (VitalogNX): OK.",
                                 "Schema-Version der Ziel-DB (VitalogNX): 53", "Ondisk Structure (ODS) der Ziel-DB (Vitalog NX): 12.0",
                                 "Firebird-Version: Firebird 3.0"}},
        {TSource::Abi10, true, {"Connect source DB (ABI): OK.", "Schema version of source DB (ABI): 10",
                                "Ondisk structure (ODS) of source DB (ABI): 12.0", "Connect target DB (VitalogNX): OK.",
                                "Schema version of target DB (Vitalog NX)53", "Ondisk structure (ODS) of target DB (Vitalog NX): 12.0",
                                "Firebird-Version: Firebird 3.0"}},
        {TSource::Nx42, false, {"Connect Quell-DB (NX 4.x): OK.", "Schema-Version der Quell-DB (NX 4.x): 42",
                                "Ondisk Structure (ODS) der Quell-DB (NX 4.x): 12.0", "Connect Ziel-DB (VitalogNX): OK.",
                                "Schema-Version der Ziel-DB (VitalogNX): 53", "Ondisk Structure (ODS) der Ziel-DB (Vitalog NX): 12.0",
                                "Firebird-Version: Firebird 3.0"}},
        {TSource::Nx42, true, {"Connect source DB (NX 4.x): OK.", "Schema version of source DB (NX 4.x): 42",
                               "Ondisk structure of source DB (NX 4.x): 12.0", "Connect target DB (VitalogNX): OK.",
                               "Schema version of target DB (Vitalog NX)53", "Ondisk structure (ODS) of target DB (Vitalog NX): 12.0",
                               "Firebird-Version: Firebird 3.0"}},
        {TSource::Nx51, false, {"Connect Quell-DB (NX 5.x): OK.", "Schema-Version der Quell-DB (NX 5.x): 51",
                                "Ondisk Structure (ODS) der Quell-DB (NX 5.x): 12.0", "Connect Ziel-DB (VitalogNX): OK.",
                                "Schema-Version der Ziel-DB (VitalogNX): 53", "Ondisk Structure (ODS) der Ziel-DB (Vitalog NX): 12.0",
                                "Firebird-Version: Firebird 3.0"}},
        {TSource::Nx51, true, {"Connect source DB (NX 5.x): OK.", "Schema version of source DB (NX 5.x): 51",
                               "Ondisk structure of source DB (NX 5.x): 12.0", "Connect target DB (VitalogNX): OK.",
                               "Schema version of target DB (Vitalog NX)53", "Ondisk structure (ODS) of target DB (Vitalog NX): 12.0",
                               "Firebird-Version: Firebird 3.0"}},
        {TSource::Vl3, false, {"Connect Quell-DB (Vitalog 3): OK.", "Connect Ziel-DB: OK.", "Schema-Version der Ziel-DB: 53 (OK)",
                               "Firebird-Version: Firebird 3.0"}},
        {TSource::Vl3, true, {"Connect source DB (Vitalog 3): OK.", "Connect target DB: OK.", "Schema version of target DB: 53 (OK)",
                              "Firebird-Version: Firebird 3.0"}},
    };
    // One target serves all eight passes, because the test only connects and never converts; its
    // schema version stays 53 throughout.
    const QString target = NewTarget();
    for (const auto &c : cases) {
        const QString source = BuildSource(c.Source);
        // Language 2 is English and 1 is German. It is set before StartProgram, so that the
        // program of this pass runs in it from the start.
        SetLanguage(c.English ? 2 : 1);
        StartProgram();
        EXPECT_TRUE(Connect(SourceKind(c.Source), source, target)) << SourceName(c.Source).toStdString();
        EXPECT_EQ(Lines(Window().LogText()), c.Lines) << SourceName(c.Source).toStdString() << (c.English ? " en" : " de");
        EXPECT_FALSE(Window().GlobalError());
        EXPECT_TRUE(Dm().ConnDest.Connected());
        // The progress runs over the source's patients.
        EXPECT_EQ(Window().ProgressBar->maximum(), c.Source == TSource::Vl3 ? 2 : 3);
    }
}

// Refusals at Connect: the target's schema (trimmed), an NX source's schema (untrimmed, its
// accepted values), a source without schema version, a server older than Firebird 2.5 or not
// recognised. Each is logged between the error separators; nothing stays connected.
TEST_F(ConnectChecks, RefusalsAreLoggedAndDisconnect)
{
    UseEnglish();
    const QString abi = BuildSource(TSource::Abi10);
    const QString nx5 = BuildSource(TSource::Nx50);
    // This opening separator has two blanks before the second row of equals signs, the closing one
    // in the tails has a single blank. They are different strings, so one cannot stand in for the
    // other in a literal comparison.
    const QString checkDatabases = QStringLiteral("* ===== Check Databases  ===== *");
    struct
    {
        const char *Name;
        QString Source;
        TFrmMain::TSourceKind Kind;
        QStringList SourceSql;
        // Written into the settings of a fresh target for each case. Cases that test something
        // else use 53, the accepted version, so that the target's schema cannot be the cause of
        // their refusal.
        QString TargetSchema;
        // Called in place of the real version query; with IboServerVersion the case runs against
        // the version the actual server reports.
        TServerVersionProc Version;
        QStringList Tail; // the last lines of the log
    } cases[] = {
        {"target 52", abi, TFrmMain::skABI, {}, "52", IboServerVersion,
         {checkDatabases, "Error: Target DB requires schema version 53. Found: 52", "* ===== Check Databases ===== *"}},
        {"NX 5 source ' 50'", nx5, TFrmMain::skVlNx5, {"update settings set content = ' 50' where name = 'SCHEMA_VERSION'"}, "53",
         IboServerVersion,
         {"Schema version of source DB (NX 5.x):  50", checkDatabases, "Invalid schema version of source DB (NX 5.x):  50",
          "* ===== Check Databases ===== *", ""}},
        {"no source schema", abi, TFrmMain::skABI, {"delete from settings"}, "53", IboServerVersion,
         {"Connect source DB (ABI): OK.", checkDatabases, "Error: Schema version of source DB not found.", "* ===== Check Databases ===== *"}},
        {"Firebird 2.1", abi, TFrmMain::skABI, {}, "53", Firebird21,
         {checkDatabases, "You will need at least Firebird version 2.5 to run this software.", "Found Firebird 2.1",
          "* ===== Check Databases ===== *"}},
        {"unknown server", nx5, TFrmMain::skVlNx5, {}, "53", UnknownServer,
         {checkDatabases, "You will need at least Firebird version 2.5 to run this software.", "Found ?",
          "* ===== Check Databases ===== *", ""}},
    };
    for (const auto &c : cases) {
        const QString target = NewTarget();
        Execute(target, {QStringLiteral("update settings set content = '%1' where name = 'SCHEMA_VERSION'").arg(c.TargetSchema)});
        // Each case works on its own copy, since SourceSql may change the source. The ABI file is
        // used by three cases and again after the loop: without the copy, "delete from settings"
        // would also strip the schema version from the Firebird 2.1 case that follows it.
        const QString source = TestDb::NewLocalPath(QStringLiteral("refused"));
        ASSERT_TRUE(QFile::copy(c.Source, source));
        // The statements run in the character set of the source's kind: UTF8 for NX 5, NONE for
        // ABI. A case without statements leaves the copy as it is.
        if (!c.SourceSql.isEmpty())
            Execute(source, c.SourceSql, c.Kind == TFrmMain::skVlNx5 ? QStringLiteral("UTF8") : QStringLiteral("NONE"));
        // The hook is global and is therefore set in every pass, before Connect uses it. The last
        // case leaves UnknownServer behind, which is why the real query is put back before the
        // accepted connection after the loop.
        ServerVersionProc = c.Version;
        StartProgram();
        EXPECT_FALSE(Connect(c.Kind, source, target)) << c.Name;
        const QStringList log = Lines(Window().LogText());
        // Only the end of the log is compared: with 9 lines and a tail of 4, the lines from index
        // 5 on. A log shorter than the tail cannot match, because the two lists then differ in
        // length.
        EXPECT_EQ(log.mid(log.size() - c.Tail.size()), c.Tail) << c.Name << "\n" << Window().LogText().toStdString();
        EXPECT_TRUE(Window().GlobalError()) << c.Name;
        EXPECT_FALSE(Dm().ConnDest.Connected()) << c.Name;
        // The cases use ABI and NX 5 sources only, so these two source connections are the ones
        // that could have been left open.
        EXPECT_FALSE(Dm().ConnSrcABI.Connected() || Dm().ConnSrcVlNx5.Connected()) << c.Name;
    }

    // A target schema text with blanks around 53 is accepted.
    ServerVersionProc = IboServerVersion;
    const QString target = NewTarget();
    Execute(target, {QStringLiteral("update settings set content = ' 53 ' where name = 'SCHEMA_VERSION'")});
    StartProgram();
    EXPECT_TRUE(Connect(TFrmMain::skABI, abi, target)) << Window().LogText().toStdString();
    // The blanks are dropped for the comparison but not in the log: the message has no blank of
    // its own before the number, so both blanks around 53 come from the stored text. An NX source
    // is stricter, as the ' 50' case above shows.
    EXPECT_TRUE(Window().LogText().contains(QStringLiteral("Schema version of target DB (Vitalog NX) 53 ")));
}

// A missing target or source file shows the box with the file and connects nothing.
TEST_F(ConnectChecks, MissingFilesShowTheBox)
{
    UseEnglish();
    const QString target = NewTarget();
    const QString missing = TestEnv::NewTempDir() + QStringLiteral("/none.fdb");
    StartProgram();
    // Here only the target is missing, in the next call only the source, so each box can be traced
    // to one file. Both calls run in the same window, and the boxes are recorded in the order of
    // the calls.
    EXPECT_FALSE(Connect(TFrmMain::skVlNx4, BuildSource(TSource::Nx40), missing));
    EXPECT_FALSE(Connect(TFrmMain::skVitalog, missing, target));
    ASSERT_EQ(FBoxes->Calls().size(), 2);
    EXPECT_EQ(FBoxes->Calls()[0].Text, "Error");
    EXPECT_EQ(FBoxes->Calls()[0].Text2, "Target database <" + missing + "> not found.");
    EXPECT_EQ(FBoxes->Calls()[0].Flags, MB_ICONERROR);
    EXPECT_EQ(FBoxes->Calls()[0].Owner, &Window());
    EXPECT_EQ(FBoxes->Calls()[1].Text2, "Source database <" + missing + "> not found.");
    // The files are looked for before anything is logged: a missing one leaves no line at all, not
    // even an error between separators.
    EXPECT_TRUE(Window().LogText().isEmpty());
    EXPECT_FALSE(Dm().ConnDest.Connected());
    EXPECT_FALSE(Dm().ConnSrcVlNx4.Connected());
}

// The oldest generation's page does not examine its source: another kind of database is
// found out when its patients are counted. The engine's message is shown, nothing stays
// connected and the program goes on.
TEST_F(ConnectChecks, SourceOfAnotherKindIsReportedAfterTheChecks)
{
    StartProgram();
    // Connect returns false although the log already reports the source as connected, because the
    // failure comes only after the checks.
    EXPECT_FALSE(Connect(TFrmMain::skVitalog, BuildSource(TSource::Abi10), NewTarget()));
    ASSERT_EQ(FBoxes->Calls().size(), 1);
    EXPECT_EQ(FBoxes->Calls()[0].Flags, MB_ICONERROR);
    // The engine's error stands in Text itself, whereas the box for a missing file has "Error"
    // there and its message in Text2.
    EXPECT_TRUE(FBoxes->Calls()[0].Text.contains(QStringLiteral("T_PATIENTS"))) << FBoxes->Calls()[0].Text.toStdString();
    EXPECT_FALSE(Dm().ConnDest.Connected());
    EXPECT_FALSE(Dm().ConnSrcVl3.Connected());
    EXPECT_TRUE(Window().BtnConnectVitalog->isEnabled());
    // Only the beginning is compared, as further lines follow it. The wording is German because
    // this test does not switch to English.
    EXPECT_TRUE(Window().LogText().startsWith(QStringLiteral("Connect Quell-DB (Vitalog 3): OK.")));
}

// Start-up defaults of a local installation: the common data folder's files, "Sysdba" with
// the local-mode password of the machine store, fields locked.
TEST_F(ConnectChecks, LocalInstallationDefaults)
{
    UseEnglish();
    const QString cad = qEnvironmentVariable("XDG_DATA_HOME") + QLatin1Char('/');
    // The file and the password below must be in place before StartProgram, which fills the
    // fields. Of the default databases this test creates only the NX 4 one, and the source list is
    // expected to stand on that kind.
    TestEnv::PutFile(cad + QStringLiteral("Orvana/VitalogNX/vitalog.fdb"));
    SetMachineValue(QStringLiteral("Software/Orvana/VitalogNX"), QStringLiteral("Database"),
                    TRegValue::String(QStringLiteral("LocalModePassword"), QStringLiteral("geheim")));
    StartProgram();
    TFrmMain &w = Window();
    EXPECT_EQ(w.EdtDest->text(), cad + "Orvana/VitalogNX/vitalog5.fdb");
    EXPECT_EQ(w.EdtSrcVlNx4->text(), cad + "Orvana/VitalogNX/vitalog.fdb");
    EXPECT_EQ(w.EdtSrcVl3->text(), cad + "Orvana/Vitalog/orvana_vl3.gdb");
    EXPECT_EQ(w.EdtSrcABI->text(), cad + "Orvana/Abi/abi.fdb");
    // The list index is compared directly with the enum value, so the entries of CmbSourceDB must
    // keep the order of TSourceKind.
    EXPECT_EQ(w.CmbSourceDB->currentIndex(), TFrmMain::skVlNx4);
    // A practice's path shows whole, not its tail alone.
    w.show();
    w.EdtDest->setText(QStringLiteral("/home/praxis/.local/share/Orvana/VitalogNX/vitalog5.fdb"));
    // The pending show and layout events have to be handled first; otherwise the width read next
    // could still be the one from before the layout.
    QCoreApplication::processEvents();
    EXPECT_GE(w.EdtDest->width() - 8, w.EdtDest->fontMetrics().horizontalAdvance(w.EdtDest->text()));
    EXPECT_EQ(w.EdtUserName->text(), "Sysdba");
    EXPECT_EQ(w.EdtPassword->text(), "geheim"); // the machine's local-mode password
    EXPECT_EQ(w.EdtPassword->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(w.EdtServer->isEnabled());
    EXPECT_EQ(w.LblInstType->text(), "Installation type: Local");
    EXPECT_EQ(w.StbMain->currentMessage(), "Version " + GetFileVersionStr());
}

// Mode "loc" in lower case: the local default paths, but the network fields from the ini file
// and connections over TCP (the private test server).
TEST_F(ConnectChecks, LowerCaseLocUsesLocalPathsAndTheNetwork)
{
    QVU_REQUIRE_FB_SERVER();
    UseEnglish();
    SetMachineValue(QStringLiteral("Software/Orvana/VitalogNX"), QStringLiteral("Database"), TRegValue::String(QStringLiteral("Mode"), QStringLiteral("loc")));
    // The common data folder lies where the server may open files.
    const QString cad = TestDb::ServerDataDir() + QStringLiteral("/cad-%1").arg(QCoreApplication::applicationPid()) + QLatin1Char('/');
    // Set before the program starts, as the default paths are built from it. The folder name
    // carries the process id, which keeps test processes running side by side out of each other's
    // files.
    qputenv("XDG_DATA_HOME", QFile::encodeName(cad));
    QDir().mkpath(cad + QStringLiteral("Orvana/VitalogNX"));
    // QFile::copy does not overwrite and returns false when the destination exists, so a file left
    // by an earlier run would fail the assertion that follows.
    QFile::remove(cad + QStringLiteral("Orvana/VitalogNX/vitalog5.fdb"));
    ASSERT_TRUE(QFile::copy(NewTarget(), cad + QStringLiteral("Orvana/VitalogNX/vitalog5.fdb")));
    QFile::remove(cad + QStringLiteral("Orvana/VitalogNX/vitalog.fdb"));
    ASSERT_TRUE(QFile::copy(BuildSource(TSource::Nx40), cad + QStringLiteral("Orvana/VitalogNX/vitalog.fdb")));
    {
        TIniSettings ini(FProgramFolder + QStringLiteral("vitalognx5.ini"));
        // The ini file names a different database on purpose: the target field must still show the
        // local default path below, which proves that only server and login are taken from here in
        // this mode.
        WriteServerLogin(ini, {TestDb::ServerHost(), QStringLiteral("elsewhere.fdb"), QStringLiteral("SYSDBA"), TestDb::ServerPassword()});
    }
    StartProgram();
    TFrmMain &w = Window();
    EXPECT_EQ(w.EdtDest->text(), cad + "Orvana/VitalogNX/vitalog5.fdb");
    EXPECT_EQ(w.EdtSrcVlNx4->text(), cad + "Orvana/VitalogNX/vitalog.fdb");
    EXPECT_TRUE(w.EdtServer->isEnabled());
    EXPECT_EQ(w.EdtServer->text(), TestDb::ServerHost());
    // The spelling tells where the name came from: "SYSDBA" is the ini file's, while a local
    // installation fills in "Sysdba".
    EXPECT_EQ(w.EdtUserName->text(), "SYSDBA");
    EXPECT_EQ(w.EdtPassword->text(), TestDb::ServerPassword());
    EXPECT_EQ(w.LblInstType->text(), "Installation type: Network");

    // The button is clicked directly, without handing over any paths, so the connection is made
    // with exactly what start-up put into the fields.
    w.BtnConnectVlNx4->click();
    EXPECT_TRUE(w.BtnConvertVlNx4->isEnabled()) << w.LogText().toStdString();
    EXPECT_EQ(Dm().ConnDest.Server(), TestDb::ServerHost());
    EXPECT_EQ(Dm().ConnSrcVlNx4.Server(), TestDb::ServerHost());
    EXPECT_FALSE(w.LogText().contains(TestDb::ServerPassword()));
    // The engine is asked about the program's own open connection to the target, so the check does
    // not depend on what the converter believes about it.
    TFBStatement protocol(Dm().TransDest, QStringLiteral("select mon$remote_protocol from mon$attachments where mon$attachment_id = current_connection"));
    protocol.Execute();
    // Firebird adds the address family to the name, as in TCPv4 or TCPv6, hence the comparison of
    // the beginning only.
    EXPECT_TRUE(protocol.Fields(0).AsString().startsWith(QLatin1String("TCP")));
    // No conversion follows that would close the databases. They are closed here because the
    // server has their files open, and the folder is removed next.
    Dm().ConnDest.Disconnect();
    Dm().ConnSrcVlNx4.Disconnect();
    QDir(cad).removeRecursively();
}

// A network installation: the converter connects both databases through the server with the
// ini file's login, and the migration runs there.
TEST_F(ConnectChecks, NetworkInstallationMigratesOnTheServer)
{
    QVU_REQUIRE_FB_SERVER();
    UseEnglish();
    // With "REM" the target path comes from the ini file as well, unlike in the "loc" test, so the
    // real target is written there below.
    SetMachineValue(QStringLiteral("Software/Orvana/VitalogNX"), QStringLiteral("Database"), TRegValue::String(QStringLiteral("Mode"), QStringLiteral("REM")));
    const QString target = TestDb::NewRemotePath(QStringLiteral("target"));
    const QString source = TestDb::NewRemotePath(QStringLiteral("abi"));
    ASSERT_TRUE(QFile::copy(NewTarget(), target));
    ASSERT_TRUE(QFile::copy(BuildSource(TSource::Abi21), source));
    {
        TIniSettings ini(FProgramFolder + QStringLiteral("vitalognx5.ini"));
        WriteServerLogin(ini, {TestDb::ServerHost(), target, QStringLiteral("SYSDBA"), TestDb::ServerPassword()});
    }
    Migrate(TSource::Abi21, source, target, false, false);
    EXPECT_EQ(Window().EdtDest->text(), target);
    EXPECT_TRUE(Window().LogText().contains(QStringLiteral("OK (Patient): 101 Müller Anna")));
    // The result is read through a separate connection, which sees only what the migration has
    // committed.
    auto db = TestDb::RemoteConnection(target);
    db->Connect();
    TFBTransaction tr(*db);
    TFBStatement st(tr, QStringLiteral("select count(*) from measures"));
    st.Execute();
    EXPECT_EQ(st.Fields(0).AsInteger(), 3);
}

// The dispatch refuses a schema version it has no migration for: one log line, no end
// message; the save dialog of the log still comes.
TEST_F(ConnectChecks, UnknownAbiSchemaVersionIsRefusedAtConvert)
{
    UseEnglish();
    const QString source = BuildSource(TSource::Abi10);
    // Connect accepts this version, since it only requires an ABI source to have one; the value is
    // first judged when Convert chooses the migration. NX sources are already refused at Connect.
    Execute(source, {QStringLiteral("update settings set content = '5' where name = 'SCHEMA_VERSION'")}, QStringLiteral("NONE"));
    const QString target = NewTarget();
    const QString before = DumpTarget(target);
    StartProgram();
    ASSERT_TRUE(Connect(TFrmMain::skABI, source, target));
    TModals modals;
    // Only the save dialog is prepared for, and it is cancelled; no end message is expected.
    modals.SaveLogCancel();
    Convert(TFrmMain::skABI, modals);
    // The last element being this message also shows that the log does not end in a line break
    // here.
    EXPECT_EQ(Lines(Window().LogText()).last(), "Unknown schema version5. Conversion impossible.");
    EXPECT_TRUE(FBoxes->Calls().isEmpty());
    EXPECT_TRUE(Window().GlobalError());
    // The refusal counts as an error of the run, and both ABI buttons stay locked afterwards
    // although nothing was migrated.
    EXPECT_FALSE(Window().BtnConnectABI->isEnabled());
    EXPECT_FALSE(Window().BtnConvertABI->isEnabled());
    EXPECT_FALSE(Dm().ConnDest.Connected());
    EXPECT_EQ(DumpTarget(target), before);
}

// The log is saved in UTF-8 with its byte-order mark, line by line, and opened.
TEST_F(ConnectChecks, SavedLogStartsWithTheByteOrderMark)
{
    QStringList opened;
    // The lambda notes the file instead of opening it and returns true as for a successful
    // opening. SetShellOpener hands back the opener it replaces, which is kept for putting back.
    const TShellOpener saved = SetShellOpener([&opened](const QString &Target) {
        opened << Target;
        return true;
    });
    const QString file = TestEnv::NewTempDir() + QStringLiteral("/protocol.log");
    StartProgram();
    ASSERT_TRUE(Connect(TFrmMain::skABI, BuildSource(TSource::Abi10), NewTarget()));
    TModals modals;
    modals.SaveLogTo(file);
    Convert(TFrmMain::skABI, modals);
    // Put back as soon as Convert has returned, because the lambda refers to the local list.
    SetShellOpener(saved);
    const QByteArray bytes = TestEnv::GetFile(file);
    // An assertion that ends the test, because the comparison below cuts off exactly these three
    // bytes.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The window separates lines with a line feed, the file ends every line, the last included,
    // with carriage return and line feed: "a\nb" is saved as "a\r\nb\r\n".
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)), Window().LogText().split(QLatin1Char('\n')).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    EXPECT_TRUE(QString::fromUtf8(bytes).contains(QStringLiteral("OK (Patient): 101 Müller Anna\r\n")));
    // Comparing the whole list shows that the saved file was opened exactly once and nothing else
    // was.
    EXPECT_EQ(opened, QStringList{file});
}
