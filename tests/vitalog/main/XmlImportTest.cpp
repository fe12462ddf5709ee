// Import of the patient XML exchange files.

#include "XmlExchangeFixture.h"

#include "vitalog/core/FrmProgress_NX.h"
#include "vitalog/core/UntDMMainValues.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <thread>

using namespace VitalogTest;

namespace {

const TXmlKind AllKinds[] = {xkAbi, xk2430, xkTonara, xkSpO2};

// The file with its (first) patient element twice; empty when it has none.
QByteArray PatientTwice(QByteArray File)
{
    const int from = File.indexOf("<patient id");
    const int to = File.indexOf("</patient>") + int(qstrlen("</patient>"));
    if (from <= 0 || to <= from)
        return QByteArray();
    return File.insert(to, File.mid(from, to - from));
}

// A file of one patient: the root, the patient's fields and its elements.
QByteArray File(const char *Root, const QByteArray &PatientFields, const QByteArray &Elements, const QByteArray &Head = {})
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<") + Root + ">" + Head + "<patient id=\"1\">"
           + PatientFields + Elements + "</patient></" + Root + ">";
}

// Answers of the question about an existing patient.
constexpr int Update = -1;
constexpr int NewPatient = -2;
constexpr int Cancel = -3;

} // namespace

TEST_F(XmlExchangeTest, ReimportedExportGetsNewIdsAndReadsBackTheSame)
{
    for (TXmlKind kind : AllKinds) {
        SCOPED_TRACE(XmlRootName(kind).toStdString());
        const QByteArray first = Export(kind);
        Boxes().clear();
        Answers() = {NewPatient};
        int paId = 0;
        ASSERT_TRUE(Import(first, &paId));
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_EQ(Boxes()[0].Flags, MB_ICONQUESTION);
        EXPECT_EQ(Lf(Boxes()[0].Text2),
                  "A patient with no. 123 is already present (Müller & Söhne <GmbH>, Jörg). \nDo you want to update his data "
                  "by importing (patient master data will be overwritten, measurements will be added), or set up a new "
                  "patient?");
        // Every row is stored anew beside the exported ones: no identifier of the file is taken
        // (the keys would collide).
        EXPECT_NE(paId, 900);
        const QByteArray again = Export(kind, paId);
        EXPECT_EQ(WithoutIds(again), WithoutIds(first));
        EXPECT_NE(again, first);
    }
    // Each "New patient" took the next free number with "-B".
    EXPECT_EQ(One("select list(pa_no, ' ') from (select pa_no from patients order by pa_no_sort)").toString(),
              "123 124-B 125-B 126-B 127-B");
}

TEST_F(XmlExchangeTest, TwoNewPatientsOfOneFileTakeTwoNumbers)
{
    // A file holding the same existing patient twice, both answered "New patient".
    const QByteArray file = PatientTwice(Export(xk2430));
    ASSERT_FALSE(file.isEmpty());
    Answers() = {NewPatient, NewPatient};
    ASSERT_TRUE(Import(file));
    EXPECT_EQ(One("select list(pa_no, ' ') from (select pa_no from patients order by pa_no_sort)").toString(),
              "123 124-B 125-B");
}

TEST_F(XmlExchangeTest, UpdateOverwritesMasterDataAndAddsTheMeasurementsAgain)
{
    QByteArray file = Export(xk2430);
    file.replace("<pa_city>Köln</pa_city>", "<pa_city>Bonn</pa_city>");
    for (int round = 1; round <= 2; ++round) {
        Answers() = {Update};
        ASSERT_TRUE(Import(file));
    }
    EXPECT_EQ(Count("patients"), 1);
    EXPECT_EQ(One("select city from patients where pa_id = 900").toString(), "Bonn");
    EXPECT_EQ(One("select count(*) from periods where device = '3'").toInt(), 3);
    EXPECT_EQ(Count("single_measures"), 4 + 2 * 2);
    // The remark's line break is stored as CR LF again.
    EXPECT_EQ(One("select count(*) from single_measures where remarks = 'a' || ascii_char(13) || ascii_char(10) || 'b'").toInt(), 3);
}

TEST_F(XmlExchangeTest, OlderAbiFilesGetTheirPulseWaveVelocitiesComputed)
{
    // A measure with transit times on both sides and no velocities in the file.
    const QByteArray measure = "<measure id=\"5\"><date_pre>20240315</date_pre>"
                               "<pwt><pos>AR</pos><pt>0.1</pt></pwt><pwt><pos>AR</pos><pt>0.11</pt></pwt>"
                               "<pwt><pos>AL</pos><pt>0.12</pt></pwt>"
                               "<bapwv_l>0</bapwv_l><bapwv_r>9.5</bapwv_r><cfpwv>1</cfpwv>"
                               "</measure>";
    const struct
    {
        const char *Head;
        const char *Size;
        bool Computed;
    } cases[] = {
        {"<schema_version id=\"42\"></schema_version>", "175", false},
        {"", "175", true},
        {"<schema_version id=\"41\"></schema_version>", "175", true},
        {"<SCHEMA_VERSION id=\"42\"></SCHEMA_VERSION><schema_version id=\"7\"></schema_version>", "175", true}, // the last decides
        {"", "300", false},
        {"", "10", false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Head) + " size " + c.Size);
        const QByteArray no = "77" + QByteArray::number(++n);
        ASSERT_TRUE(Import(File("orvana-abi", "<pa_no>" + no + "</pa_no><pa_size>" + c.Size + "</pa_size>", measure, c.Head)));
        const QString me = QStringLiteral("(select me_id from measures m join patients p on p.pa_id = m.pa_id where p.pa_no = '%1')")
                               .arg(QString::fromLatin1(no));
        const double left = One("select bapwv_l from measures where me_id = " + me).toDouble();
        const double right = One("select bapwv_r from measures where me_id = " + me).toDouble();
        const double cf = One("select cfpwv from measures where me_id = " + me).toDouble();
        EXPECT_DOUBLE_EQ(right, 9.5); // present in the file: kept
        if (c.Computed) {
            const double pwv20 = One("select pwv_20 from pwv_20(" + me + ", 'AL', 0.04, 0.2)").toDouble();
            EXPECT_GT(pwv20, 0);
            EXPECT_NEAR(left, pwv20, 1e-6);
            EXPECT_NEAR(cf, CfPwvFromBaPwv(left, right), 1e-6);
            EXPECT_EQ(One("select current_pa_size from measures where me_id = " + me).toDouble(), QString::fromLatin1(c.Size).toDouble());
        } else {
            EXPECT_EQ(left, 0);
            EXPECT_EQ(cf, 1);
            EXPECT_EQ(One("select current_pa_size from measures where me_id = " + me).toDouble(), 0);
        }
    }
}

TEST_F(XmlExchangeTest, PeriodsWeightsAndMissingValues)
{
    const QByteArray file = File(
        "orvana-tonara", "<pa_no>500</pa_no><pa_name>Neu</pa_name>",
        "<period id=\"1\"><start_date>202401010000</start_date><end_date>202401312300</end_date><device>C</device>"
        "<si-measure><sys>120</sys><dia>80</dia><date_time>202403010815</date_time></si-measure>"
        "<si-measure><sys>0</sys><weight>81.5</weight><date_time>202403010700</date_time></si-measure>"
        "<si-measure><date_time>202403011900</date_time><me_remarks>ohne</me_remarks></si-measure>"
        "<si-measure><sys>130</sys><exclude>1</exclude><date_time>202403020800</date_time></si-measure>"
        "</period>"
        "<period><start_date>202402010800</start_date><end_date>202402010900</end_date><device>C</device></period>"
        "<measure><date_pre>20240315</date_pre></measure>");
    ASSERT_TRUE(Import(file));
    const QString pa = QStringLiteral("(select pa_id from patients where pa_no = '500')");
    EXPECT_TRUE(One("select date_of_birth from patients where pa_id = " + pa).isNull());
    EXPECT_TRUE(One("select remarks from patients where pa_id = " + pa).isNull());
    EXPECT_EQ(One("select list(weight || '/' || exclude, ' ') from (select w.weight, w.exclude from weights w join periods p "
                  "on p.pe_id = w.pe_id where p.pa_id = " + pa + " order by w.date_time)").toString(),
              "81.500000/0 0.000000/0");
    // The period spans its readings and weights that are not excluded; one without any keeps
    // the file's times.
    EXPECT_EQ(One("select list(cast(start_date as varchar(24)) || '-' || cast(end_date as varchar(24)), ' ') from (select "
                  "start_date, end_date from periods where pa_id = " + pa + " order by pe_id)").toString(),
              "2024-03-01 07:00:00.0000-2024-03-01 19:00:00.0000 2024-02-01 08:00:00.0000-2024-02-01 09:00:00.0000");
    // A measure without time is taken at noon.
    EXPECT_EQ(One("select cast(date_pre as varchar(24)) from measures where pa_id = " + pa).toString(), "2024-03-15 12:00:00.0000");
}

TEST_F(XmlExchangeTest, SpO2SamplesArePlacedFromTheFirstTimestamp)
{
    auto sample = [](const char *Stamp, int O2, int Puls) {
        return "<raw_data><timestamp>" + QByteArray(Stamp) + "</timestamp><spo2val>" + QByteArray::number(O2)
               + "</spo2val><pulsval>" + QByteArray::number(Puls) + "</pulsval></raw_data>";
    };
    const struct
    {
        const char *FirstStamp;
        int Seconds;     // of the blob stored
        int FirstPulse;  // second (from 0) of the first pulse value, -1 for none
    } cases[] = {
        {"20240310220010", 12, 10}, // 10 s late: 10 zero seconds first
        {"20240310220000", 2, 0},
        {"20240310215959", 1, 0},   // one second early: the first sample is dropped
        {"20240312000000", 0, -1},  // after the 86,400th second: dropped
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.FirstStamp);
        const QByteArray no = "88" + QByteArray::number(++n);
        // Only the first timestamp counts; the second sample's 0 stamp is ignored; 256 + 90
        // keeps its lowest byte.
        ASSERT_TRUE(Import(File("orvana-SpO2", "<pa_no>" + no + "</pa_no>",
                                "<spo2_period><start_date>20240310220000</start_date><device>X</device>"
                                "<min_abs_time>18991230000000</min_abs_time>"
                                + sample(c.FirstStamp, 95, 70) + "<event><ev_min>85</ev_min></event>"
                                + sample("", 256 + 90, 71) + "</spo2_period>")));
        const QString pe = QStringLiteral("(select pe_id from periods e join patients p on p.pa_id = e.pa_id where p.pa_no = '%1')")
                               .arg(QString::fromLatin1(no));
        EXPECT_EQ(One("select device from periods where pe_id = " + pe).toString(), "O");
        EXPECT_TRUE(One("select min_abs_time from periods where pe_id = " + pe).isNull());
        EXPECT_EQ(One("select count(*) from o2events where pe_id = " + pe).toInt(), 1);
        TO2RawData raw;
        LoadO2RawData(Dm->Transaction(), One("select " + pe + " from rdb$database").toInt(), raw);
        EXPECT_EQ(raw.LastPulsSecond(), c.Seconds);
        EXPECT_EQ(raw.FirstPulsSecond() - 1, c.FirstPulse);
        if (c.Seconds == 12) {
            EXPECT_EQ(raw.O2(10), 95);
            EXPECT_EQ(raw.O2(11), 90);
        }
    }
}

// A long import shows the progress window (measurements done of all); its Cancel ends the
// import with nothing of the file stored.
TEST_F(XmlExchangeTest, ProgressWindowCancelRollsTheImportBack)
{
    QByteArray measures;
    for (int i = 0; i < 3; ++i)
        measures += "<measure><date_pre>20240301</date_pre><time>0800</time></measure>";
    const QByteArray file = File("orvana-abi", "<pa_no>700</pa_no><pa_name>Lang</pa_name>", measures);
    const QList<int> before = Counts();
    // Cancel is pressed as soon as the window first lets events through.
    QString shown;
    QTimer press;
    press.setInterval(0);
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (TFrmProgress_NX *f = FrmProgress_NX(); f && shown.isEmpty()) {
            shown = f->LblText->text();
            EXPECT_TRUE(f->isVisible());
            f->BtnCancel->click();
        }
    });
    press.start();
    EXPECT_FALSE(Import(file));
    press.stop();
    EXPECT_EQ(shown, "Import: measurement 1 of 3");
    EXPECT_EQ(FrmProgress_NX(), nullptr);
    EXPECT_EQ(Counts(), before);

    // Without Cancel the same file is stored whole.
    ASSERT_TRUE(Import(file));
    EXPECT_EQ(Count("measures"), before[1] + 3);
}

TEST_F(XmlExchangeTest, CommandStoresAWholeFileOrNothing)
{
    const QString path = Folder + QStringLiteral("/in.xml");
    QString asked;
    const TXmlOpenProc savedOpen = XmlImportOpenProc;
    const auto restore = qScopeGuard([&] { XmlImportOpenProc = savedOpen; });
    XmlImportOpenProc = [&](QWidget *, const QString &Dir, const QString &) {
        asked = Dir;
        return path;
    };
    ASSERT_TRUE(Dm->InsertSetting(QStringLiteral("IMPFILE"), Folder + QStringLiteral("/request.gdt")));
    const QString cwd = QDir::currentPath();
    const QList<int> before = Counts();
    const QByteArray second = "<patient><pa_no>123</pa_no><period><device>3</device></period></patient>";
    const struct
    {
        const char *Case;
        QByteArray Content;
        QList<int> Answers;
        bool Stored;
        const char *Box; // start of the last box's text
    } cases[] = {
        {"month 13", File("orvana-2430", "<pa_no>600</pa_no><pa_birthday>20241301</pa_birthday>", ""), {}, false,
         "The import was stopped, nothing was stored:\r\n\r\nInvalid date or time in <pa_birthday>: \"20241301\""},
        {"cancel at the second patient",
         File("orvana-2430", "<pa_no>601</pa_no>", "<period><device>3</device></period>").replace("</orvana-2430>", second + "</orvana-2430>"),
         {Cancel}, false, nullptr},
        {"not an exchange file", "<?xml version=\"1.0\"?><other/>", {}, false, ": Invalid file format."},
        {"broken XML", "<orvana-abi><patient>", {}, false, "The import was stopped"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        TestEnv::PutFile(path, c.Content);
        Boxes().clear();
        Answers() = c.Answers;
        EXPECT_EQ(ActImportXMLExecute(nullptr, xk2430), c.Stored);
        EXPECT_EQ(Counts(), before);
        if (c.Box) {
            ASSERT_FALSE(Boxes().isEmpty());
            EXPECT_TRUE(Boxes().last().Text.contains(QString::fromUtf8(c.Box))) << Boxes().last().Text.toStdString();
        }
        EXPECT_EQ(QDir::currentPath(), cwd);
    }
    EXPECT_EQ(asked, Folder);

    // An SpO2 file while the ABI application is active: its periods are stored.
    TestEnv::PutFile(path, Export(xkSpO2));
    Boxes().clear();
    Answers() = {NewPatient};
    EXPECT_TRUE(ActImportXMLExecute(nullptr, xkAbi));
    EXPECT_EQ(Boxes().last().Text, path + " imported successfully.");
    EXPECT_EQ(One("select count(*) from periods where device = 'O'").toInt(), 2);

    // A file that is not there.
    QFile::remove(path);
    Boxes().clear();
    EXPECT_FALSE(ActImportXMLExecute(nullptr, xkAbi));
    EXPECT_EQ(Lf(Boxes().last().Text), "Import File \n\n\"" + path + "\" does not exist.\n\nSee settings -> Import/Export");
}

// ---- Beside another workstation on the server ------------------------------------------------

namespace {

TFBConnection *gOtherWorkstation = nullptr;
QStringList gRowStateWhileAsked;

// Answers the question as scripted, after the other workstation tried to lock patient 900
// without waiting.
int AnswerAfterLockTry(const QString &Text, const QString &Text2, const QString &Text3, unsigned Flags, QWidget *Owner)
{
    TFBTransaction tr(*gOtherWorkstation, TFBIsolation::ReadCommitted);
    tr.SetLockTimeout(0);
    try {
        TFBStatement st(tr, QStringLiteral("select pa_id from patients where pa_id = 900 with lock"));
        st.Execute();
        gRowStateWhileAsked << QStringLiteral("free");
    } catch (const EFBError &) {
        gRowStateWhileAsked << QStringLiteral("locked");
    }
    return RecordBox2(Text, Text2, Text3, Flags, Owner);
}

class XmlImportOnServer : public XmlExchangeTest
{
protected:
    XmlImportOnServer() { FOnServer = true; }
};

} // namespace

// A file with the same stored patient twice: no row is held locked while a question is open,
// so the other workstation is never kept waiting on the user's answer.
TEST_F(XmlImportOnServer, NoRowIsLockedWhileAQuestionIsOpen)
{
    QByteArray file = PatientTwice(Export(xk2430));
    ASSERT_FALSE(file.isEmpty());
    file.replace("<pa_city>Köln</pa_city>", "<pa_city>Bonn</pa_city>");

    auto other = TestDb::RemoteConnection(FPath);
    other->Connect();
    gOtherWorkstation = other.get();
    gRowStateWhileAsked.clear();
    const TMsgBox2Proc saved = MsgBox2Proc;
    MsgBox2Proc = AnswerAfterLockTry;
    Answers() = {Update, Update};
    const bool stored = Import(file);
    MsgBox2Proc = saved;
    gOtherWorkstation = nullptr;

    EXPECT_TRUE(stored);
    EXPECT_EQ(gRowStateWhileAsked, QStringList({"free", "free"}));
    EXPECT_EQ(One("select city from patients where pa_id = 900").toString(), "Bonn");
    EXPECT_EQ(One("select count(*) from periods where device = '3'").toInt(), 3);
}

namespace {

TFBConnection *gCutter = nullptr;
int gImportAttachment = 0;

// Answers the question as scripted, while the server ends the import's attachment.
int AnswerWhileTheAttachmentIsCut(const QString &Text, const QString &Text2, const QString &Text3, unsigned Flags, QWidget *Owner)
{
    gCutter->ExecuteImmediate(QStringLiteral("delete from mon$attachments where mon$attachment_id = %1").arg(gImportAttachment));
    return RecordBox2(Text, Text2, Text3, Flags, Owner);
}

} // namespace

// The connection to the server is lost while the import command runs (in English and in
// German): its box says so in the program's words, that nothing was stored, and keeps the
// client's own text below; nothing is stored. When the connection breaks during the import's
// final commit, the box says that the import is possibly stored, never that nothing was.
TEST_F(XmlImportOnServer, ALostConnectionIsSaidInTheProgramsWords)
{
    const QString path = Folder + QStringLiteral("/lost.xml");
    const TXmlOpenProc savedOpen = XmlImportOpenProc;
    const TMsgBox2Proc savedBox2 = MsgBox2Proc;
    const auto restore = qScopeGuard([&] {
        XmlImportOpenProc = savedOpen;
        MsgBox2Proc = savedBox2;
        gCutter = nullptr;
    });
    XmlImportOpenProc = [&](QWidget *, const QString &, const QString &) { return path; };
    auto other = TestDb::RemoteConnection(FPath);
    other->Connect();
    gCutter = other.get();
    MsgBox2Proc = AnswerWhileTheAttachmentIsCut;
    // The gate of the final commit below (an attachment loads the database's triggers when it
    // attaches: the cuts that follow give the program attachments that have it).
    other->ExecuteImmediate(QStringLiteral("create table import_gate (id integer not null primary key, n integer)"));
    other->ExecuteImmediate(QStringLiteral("create table import_reached (id integer)"));
    other->ExecuteImmediate(QStringLiteral("insert into import_gate values (1, 0)"));
    other->ExecuteImmediate(QStringLiteral(
        "create trigger import_gate_on_commit on transaction commit as begin "
        "if (exists(select 1 from patients where city = 'Torstadt') and not exists(select 1 from import_reached)) then begin "
        "in autonomous transaction do insert into import_reached values (1); "
        "update import_gate set n = n + 1 where id = 1; end end"));

    // Lost while the import runs.
    TestEnv::PutFile(path, Export(xk2430));
    const struct
    {
        int Language;
        const char *Head;
    } languages[] = {
        {2, "The import was stopped, nothing was stored: the connection to the database server was lost."},
        {1, "Der Import wurde abgebrochen, es wurde nichts gespeichert: Die Verbindung zum Datenbank-Server ist unterbrochen."},
    };
    for (const auto &l : languages) {
        SCOPED_TRACE(l.Head);
        Dm->siLangDispatcher()->SetActiveLanguage(l.Language);
        const QList<int> before = Counts();
        gImportAttachment = One(QStringLiteral("select current_connection from rdb$database")).toInt();
        Boxes().clear();
        Answers() = {Update};
        EXPECT_FALSE(ActImportXMLExecute(nullptr, xk2430));
        ASSERT_EQ(Boxes().size(), 2); // the question, then the failure
        const QStringList lines = Lf(Boxes().last().Text).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0], QString::fromUtf8(l.Head));
        EXPECT_TRUE(lines[1].isEmpty());
        EXPECT_TRUE(lines.mid(2).join(' ').contains(QStringLiteral("connection shutdown"))) << lines.join('\n').toStdString();
        EXPECT_EQ(Counts(), before);
    }
    Dm->siLangDispatcher()->SetActiveLanguage(2);

    // Lost during the final commit: a commit trigger waits for a row the other connection holds
    // once the imported patient is in the import's transaction, and the server ends the
    // attachment while it waits.
    MsgBox2Proc = RecordBox2;
    TFBTransaction holder(*other, TFBIsolation::Snapshot);
    TFBStatement hold(holder, QStringLiteral("update import_gate set n = 5 where id = 1"));
    hold.Execute();
    QByteArray file = Export(xk2430);
    ASSERT_TRUE(file.contains("<pa_city>Köln</pa_city>"));
    file.replace("<pa_city>Köln</pa_city>", "<pa_city>Torstadt</pa_city>");
    TestEnv::PutFile(path, file);
    gImportAttachment = One(QStringLiteral("select current_connection from rdb$database")).toInt();
    // The server ends the import's attachment once its commit waits at the gate.
    std::atomic<bool> cut{false};
    std::thread watcher([&] {
        auto watch = TestDb::RemoteConnection(FPath);
        watch->Connect();
        for (int i = 0; i < 300 && !cut; ++i) {
            if (!TestDb::Rows(*watch, QStringLiteral("select id from import_reached")).isEmpty()) {
                watch->ExecuteImmediate(
                    QStringLiteral("delete from mon$attachments where mon$attachment_id = %1").arg(gImportAttachment));
                cut = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    Boxes().clear();
    Answers() = {Update};
    const bool stored = ActImportXMLExecute(nullptr, xk2430);
    watcher.join();
    holder.Rollback();
    EXPECT_FALSE(stored);
    EXPECT_TRUE(cut);
    ASSERT_FALSE(Boxes().isEmpty());
    const QStringList lines = Lf(Boxes().last().Text).split(QLatin1Char('\n'));
    EXPECT_EQ(lines[0], "The connection to the database server broke off while the import was being stored: it is possibly "
                        "stored. Please check the patient's data before you repeat the import.");
    EXPECT_FALSE(Boxes().last().Text.contains(QStringLiteral("nothing was stored")));
    EXPECT_TRUE(lines.mid(1).join(' ').contains(QStringLiteral("connection shutdown"))) << lines.join('\n').toStdString();
}
