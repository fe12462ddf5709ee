// The export menu's patient XML commands on the running main window: the export writes the
// active application's file of the selected patient beside the GDT result file, the import
// stores a file and leaves the patient list on the patient it stored.

#include "MainTestUtil.h"
#include "support/TestEnv.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/main/UntXmlImport.h"

#include <QAction>
#include <QScopeGuard>

using namespace VitalogTest;

namespace {

class MainXml : public MainStart
{
protected:
    // The patients given ("(pa_id, 'pa_no', 'name')"), one SpO2 night of patient PaID, the GDT
    // files (and so the XML files) in Folder, the SpO2 application: the started window.
    TFrmMain *StartWithNightOf(int PaID, const QStringList &Patients)
    {
        InstallShippedDb();
        Folder = TestEnv::NewTempDir(QStringLiteral("gdt"));
        Seed("delete from patients");
        for (const QString &p : Patients)
            Seed("insert into patients (pa_id, pa_no, name) values " + p);
        Seed(QStringLiteral("insert into periods (pe_id, pa_id, device, start_date, end_date, o2rawdata) values "
                            "(701, %1, 'O', '2024-05-02 22:00:00', '2024-05-02 22:00:01', x'5F465E47')")
                 .arg(PaID));
        Seed("update or insert into settings (name, content) values ('EXPFILE', '" + Folder + "/result.gdt') matching (name)");
        Seed("update or insert into settings (name, content) values ('IMPFILE', '" + Folder + "/request.gdt') matching (name)");
        for (int i = 0; i < AppCount; ++i)
            TStubPages::Register(TAppId(i));
        SetApps(1 << appSpO2);
        return Start();
    }

    QString Folder;
};

} // namespace

TEST_F(MainXml, ExportAndImportFromTheMenu)
{
    TFrmMain *f = StartWithNightOf(601, {"(601, '601', 'Meier')"});
    const QString &folder = Folder;
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(601));

    f->ActExportXML->trigger();
    const QString file = folder + QStringLiteral("/spo2_601.xml");
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(Boxes().last().Text, file + " created successfully.");

    const TXmlOpenProc saved = XmlImportOpenProc;
    const auto restore = qScopeGuard([&] { XmlImportOpenProc = saved; });
    QString asked;
    XmlImportOpenProc = [&](QWidget *, const QString &Dir, const QString &) {
        asked = Dir;
        return file;
    };
    Answers() = {-2}; // "New patient"
    f->ActImportXML->trigger();
    EXPECT_EQ(asked, folder);
    EXPECT_EQ(Boxes().last().Text, file + " imported successfully.");
    EXPECT_EQ(DMMain->QryPatients->RecordCount(), 2);
    EXPECT_EQ(DMMain->QryPatients->FieldByName(QStringLiteral("PA_NO")).AsString(), "602-B");
}

// An import while the search hides the file's patient ("Update": the stored patient) ends on
// that patient: the search is ended and the header names him, so the next command goes to him.
TEST_F(MainXml, ImportWhileTheSearchHidesThePatientEndsOnHim)
{
    TFrmMain *f = StartWithNightOf(4471, {"(4471, '4471', 'Brandt')", "(9012, '9012', 'Zielinski')"});
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(4471));
    f->ActExportXML->trigger();
    const QString file = Folder + QStringLiteral("/spo2_4471.xml");
    ASSERT_TRUE(QFileInfo::exists(file));

    f->EdtSearch1->setText(QStringLiteral("90"));
    QTest::keyClick(f->EdtSearch1, Qt::Key_Return); // by number
    ASSERT_EQ(DMMain->QryPatients->RecordCount(), 1);
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(9012));
    const TXmlOpenProc saved = XmlImportOpenProc;
    const auto restore = qScopeGuard([&] { XmlImportOpenProc = saved; });
    XmlImportOpenProc = [&](QWidget *, const QString &, const QString &) { return file; };
    Boxes().clear();
    Answers() = {-1}; // "Update"
    f->ActImportXML->trigger();
    ASSERT_EQ(Boxes().size(), 2) << SaidBoxes();
    EXPECT_EQ(Boxes().last().Text, file + " imported successfully.");
    EXPECT_EQ(Value(QStringLiteral("select count(*) from periods where pa_id = 4471")).toInt(), 2);
    ExpectOnPatientWithoutSearch(f, 4471);
}
