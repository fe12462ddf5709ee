// Export of the patient XML exchange files.

#include "XmlExchangeFixture.h"

#include "vitalog/core/UntDMMainSettings.h"

#include <QLocale>

#include <csignal>
#include <sys/resource.h>

using namespace VitalogTest;

namespace {

const TXmlKind AllKinds[] = {xkAbi, xk2430, xkTonara, xkSpO2};

// The checked-in file a kind must give for the fixture patient.
QByteArray Golden(TXmlKind Kind)
{
    // The path comes from the same XmlFileName the export uses, with the fixture's patient number
    // 123. A change to the naming rule or to that number therefore also means renaming the
    // checked-in files.
    return TestEnv::GetFile(XmlFileName(TestEnv::SourceDir() + QStringLiteral("/tests/vitalog/main/xml"), Kind,
                                        QStringLiteral("123")));
}

} // namespace

// Switches both the program's format settings and Qt's default locale to German, so a number
// written through either one, such as the weight 80.5, would get a decimal comma and break the
// byte-for-byte comparison.
TEST_F(XmlExchangeTest, FilesAreWrittenAsTheGoldenOnesUnderGermanLocale)
{
    const TFormatSettings saved = FormatSettings();
    // A default-constructed QLocale copies the current default, so it has to be taken before
    // setDefault below.
    const QLocale savedLocale;
    SetFormatSettings(FormatSettingsForLanguage(QStringLiteral("de-DE")));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The files stay for the checks with outside tools (xmllint, head -c3).
    const QString artifacts = TestEnv::BinaryDir() + QStringLiteral("/artifacts/xml");
    QDir().mkpath(artifacts);
    for (TXmlKind kind : AllKinds) {
        SCOPED_TRACE(XmlRootName(kind).toStdString());
        const QByteArray file = Export(kind);
        EXPECT_EQ(file, Golden(kind));
        // Only the SpO2 file starts with the UTF-8 byte order mark.
        EXPECT_EQ(file.startsWith("\xEF\xBB\xBF"), kind == xkSpO2);
        // QFile::copy does not overwrite, so a file left by an earlier run would otherwise stay in
        // place.
        QFile::remove(XmlFileName(artifacts, kind, QStringLiteral("123")));
        QFile::copy(XmlFileName(Folder, kind, QStringLiteral("123")), XmlFileName(artifacts, kind, QStringLiteral("123")));
    }
    // Both settings hold for the whole process. The loop uses EXPECT rather than ASSERT, so a
    // mismatch still gets here and later tests don't run under German formats.
    SetFormatSettings(saved);
    QLocale::setDefault(savedLocale);
}

TEST_F(XmlExchangeTest, PatientBlockAndReadingTimes)
{
    // Birth dates: only from 1 January 1900 on.
    const struct
    {
        // Pasted into the SQL as it stands, hence the quotes inside the dates and the bare null.
        const char *Birthday;
        // A nullptr means that the element must be missing altogether, not merely empty.
        const char *Line;
    } birthdays[] = {{"null", nullptr}, {"'1899-12-31'", nullptr}, {"'1900-01-01'", "<pa_birthday>19000101</pa_birthday>"}};
    for (const auto &b : birthdays) {
        SCOPED_TRACE(b.Birthday);
        Exec(QStringLiteral("update patients set date_of_birth = %1").arg(QLatin1String(b.Birthday)));
        const QByteArray file = Export(xkAbi);
        EXPECT_EQ(file.contains("<pa_birthday>"), b.Line != nullptr);
        if (b.Line)
            EXPECT_TRUE(file.contains(b.Line));
    }

    // Readings to the minute: 08:15:42 is written as 0815.
    Exec("update single_measures set date_time = '2024-03-01 08:15:42' where me_id = 901");
    // The seconds are cut off, not rounded: 42 seconds would otherwise give 0816.
    EXPECT_TRUE(Export(xk2430).contains("          <date_time>202403010815</date_time>\r\n"));

    // A patient without measurements of the application: the skeleton alone.
    Exec("insert into patients (pa_id, pa_no, name, pa_size) values (901, 'a/../b', 'Leer', 175)");
    // Slashes in the number become underscores in the file name while the dots stay. With a slash
    // kept, fileName() would return only the part after the last one.
    EXPECT_EQ(QFileInfo(XmlFileName(Folder, xkSpO2, QStringLiteral("a/../b"))).fileName(), "spo2_a_.._b.xml");
    const QByteArray skeleton = Export(xkSpO2, 901);
    // Null columns differ by kind: texts give empty elements, the weight gives 0.00, and the birth
    // date leaves its element out. The number keeps its slashes here, unlike in the file name.
    EXPECT_EQ(skeleton, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                        "<orvana-SpO2>\r\n"
                        "    <patient id=\"901\">\r\n"
                        "      <pa_no>a/../b</pa_no>\r\n"
                        "      <pa_name>Leer</pa_name>\r\n"
                        "      <pa_prename></pa_prename>\r\n"
                        "      <pa_gender></pa_gender>\r\n"
                        "      <pa_insurance_no></pa_insurance_no>\r\n"
                        "      <pa_size>175.00</pa_size>\r\n"
                        "      <pa_weight>0.00</pa_weight>\r\n"
                        "      <pa_street></pa_street>\r\n"
                        "      <pa_zip></pa_zip>\r\n"
                        "      <pa_city></pa_city>\r\n"
                        "      <pa_remarks xml:space=\"preserve\"></pa_remarks>\r\n"
                        "    </patient>\r\n"
                        "</orvana-SpO2>\r\n");
}

TEST_F(XmlExchangeTest, CommandChecksTheFolderAndKeepsTheOlderFileOnFailure)
{
    // EXPFILE names a file, but only its folder counts for the XML export, so the message names
    // the folder without result.gdt.
    ASSERT_TRUE(Dm->InsertSetting(QStringLiteral("EXPFILE"), Folder + QStringLiteral("/missing/result.gdt")));
    EXPECT_TRUE(ActExportXMLExecute(nullptr, 900, xkSpO2).isEmpty());
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Flags, MB_ICONERROR);
    EXPECT_EQ(Lf(Boxes()[0].Text), "Invalid path for export file: \n\n\"" + Folder + "/missing\"\n\nSee settings -> Import/Export");

    Boxes().clear();
    ASSERT_TRUE(Dm->InsertSetting(QStringLiteral("EXPFILE"), Folder + QStringLiteral("/result.gdt")));
    const QString written = ActExportXMLExecute(nullptr, 900, xkSpO2);
    EXPECT_EQ(written, Folder + QStringLiteral("/spo2_123.xml"));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, written + " created successfully.");
    EXPECT_EQ(Boxes()[0].Flags, MB_ICONINFORMATION);

    // A write that breaks off (here: the file-size limit of the process) leaves the older file
    // as it was and is reported with its reason.
    const QByteArray older = TestEnv::GetFile(written);
    QByteArray many;
    // 20,000 samples of two bytes each. Even at ten bytes of XML per sample the file would reach
    // 200,000 bytes, twice the limit set below.
    for (int i = 0; i < 20000; ++i)
        many.append("\x60\x50", 2);
    Run("update periods set o2rawdata = ? where pe_id = 903", {many});
    One(QStringLiteral("select count(*) from periods")); // the engine's pages are read before the limit
    Boxes().clear();
    rlimit savedLimit;
    ::getrlimit(RLIMIT_FSIZE, &savedLimit);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write fails
    // with an error that the export can report.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = savedLimit;
    // Only the soft limit is lowered, since an unprivileged process could not raise a lowered hard
    // limit again.
    small.rlim_cur = 100000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const QString failed = ActExportXMLExecute(nullptr, 900, xkSpO2);
    ::setrlimit(RLIMIT_FSIZE, &savedLimit);
    // Restored after the limit, so the small limit is never in force together with the default
    // signal action.
    std::signal(SIGXFSZ, savedSignal);
    EXPECT_TRUE(failed.isEmpty());
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Flags, MB_ICONERROR);
    EXPECT_TRUE(Boxes()[0].Text.startsWith("The export file could not be written")) << Boxes()[0].Text.toStdString();
    EXPECT_EQ(TestEnv::GetFile(written), older);
    // Neither a partial file nor a temporary one may remain, and result.gdt itself is never
    // created.
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files), QStringList({"spo2_123.xml"}));
}
