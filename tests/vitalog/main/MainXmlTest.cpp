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

using MainXml = MainStart;

TEST_F(MainXml, ExportAndImportFromTheMenu)
{
    InstallShippedDb();
    const QString folder = TestEnv::NewTempDir(QStringLiteral("gdt"));
    Seed("delete from patients");
    Seed("insert into patients (pa_id, pa_no, name) values (601, '601', 'Meier')");
    Seed("insert into periods (pe_id, pa_id, device, start_date, end_date, o2rawdata) values "
         "(701, 601, 'O', '2024-05-02 22:00:00', '2024-05-02 22:00:01', x'5F465E47')");
    Seed("update or insert into settings (name, content) values ('EXPFILE', '" + folder + "/result.gdt') matching (name)");
    Seed("update or insert into settings (name, content) values ('IMPFILE', '" + folder + "/request.gdt') matching (name)");
    for (int i = 0; i < AppCount; ++i)
        TStubPages::Register(TAppId(i));
    SetApps(1 << appSpO2);
    TFrmMain *f = Start();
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
