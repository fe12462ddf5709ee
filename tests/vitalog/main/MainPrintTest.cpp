// The print commands of the main window: patient sheet, ABI chart page, configured and
// complete printouts, billing list. The application reports come from stub adapters as small
// real printouts; the print dialog, printer set-up and preview are answered through the hooks
// and printing goes to a PDF printer.

#include "MainTestUtil.h"
#include "support/TestEnv.h"
#include "vitalog/core/FrmCalcListSettings.h"
#include "vitalog/main/MainPrint.h"
#include "vitalog/reports/BibAbiPrintouts.h"
#include "vitalog/reports/BibListPrintouts.h"
#include "vitalog/reports/UntReportOutput.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

using namespace VitalogTest;

namespace {
// Compared with the whole text of the box, so a change of wording in the program has to be made
// here as well.
const QString NoPrinter = QStringLiteral("No printer is set up: the printout is not printed. Please set up a printer in the system.");
}

// The hooks set in SetUp write what the program asks for into Dialogs, Printed and PrintedPages,
// and the tests compare these lists in order. The lists grow until a test clears them, so a step
// that checks them has to know what the steps before it left there.
class MainPrint : public MainStart
{
protected:
    void SetUp() override
    {
        MainStart::SetUp();
        InstallShippedDb();
        // A fatal failure in SetUp keeps the test body from running, so a missing file ends the
        // test here and not somewhere in a printout.
        ASSERT_TRUE(QFile::copy(TestEnv::SourceDir() + "/vitalog/reports/vitalognx.qsf", FProgramFolder + "vitalognx.qsf"));
        Seed("delete from patients");
        // The slash in the number is on purpose: P/601 has to come out as P_601 in the file names.
        Seed("insert into patients (pa_id, pa_no, name, prename, sex) values (601, 'P/601', 'Meier', 'Hans', 'M')");
        Seed("insert into periods (pe_id, pa_id, device, start_date, end_date) values (701, 601, '3', '2024-03-05 08:00', '2024-03-06 08:00')");
        // This period has a weight and period 706 has none, which is how the complete printout
        // shows that the weight report depends on the data.
        Seed("insert into periods (pe_id, pa_id, device, start_date, end_date) values (702, 601, 'C', '2024-04-01 08:00', '2024-04-09 08:00')");
        Seed("insert into periods (pe_id, pa_id, device, start_date, end_date) values (706, 601, 'C', '2024-04-20 08:00', '2024-04-22 08:00')");
        Seed("insert into weights (we_id, pe_id, weight, exclude, date_time) values (711, 702, 81.5, 0, '2024-04-02 07:00')");
        Seed("insert into periods (pe_id, pa_id, device, start_date, end_date) values (703, 601, 'O', '2024-05-02 22:00', '2024-05-03 06:00')");
        // The odd time shows up again in the name of the complete ABI printout, as
        // 20240607_091011.
        Seed("insert into measures (me_id, pa_id, date_pre, sys_left_top, sys_right_top, sys_left_bottom, sys_right_bottom) "
             "values (704, 601, '2024-06-07 09:10:11', 140, 150, 120, 130)");
        // The printer's file lies in a folder of its own, so PdfFiles() lists only what the
        // program exported and never the output of the printer.
        FPdfDir = TestEnv::NewTempDir();
        FPrinterFile = TestEnv::NewTempDir() + "/printer.pdf";
        QPrinter &printer = CurrentPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(FPrinterFile);
        TPrintHooks &hooks = PrintHooks();
        // The answer is read when the hook is called, so a test can change DialogAnswer or
        // SetupAnswer between two commands without setting the hook again.
        hooks.PrintDialog = [this](TPrintout &P, QWidget *) {
            Dialogs << NameOf(P);
            return DialogAnswer;
        };
        // The prefix keeps a preview apart from a print dialog for the same report, as both go
        // into one list.
        hooks.Preview = [this](TPrintout &P, QWidget *) { Dialogs << "preview:" + NameOf(P); };
        hooks.PrinterSetup = [this](QWidget *) {
            Dialogs << "setup";
            return SetupAnswer;
        };
        hooks.Print = [this](TPrintout &P) {
            Printed << NameOf(P);
            // Without the removal, a print that writes nothing would be counted with the pages of
            // the print before it.
            QFile::remove(FPrinterFile);
            const bool printed = P.Print(); // onto the PDF printer
            PrintedPages << PdfPages(FPrinterFile);
            const QString kept = Artifacts() + "/printed-" + NameOf(P) + ".pdf"; // the last print of each kind
            QFile::remove(kept);
            // The printer writes to the same file each time, so the copy is what a test can still
            // read after the next report, for example the sheet after four more reports were
            // printed.
            QFile::copy(FPrinterFile, kept);
            return printed;
        };
    }
    void TearDown() override
    {
        // The hooks hold the address of this fixture, which is gone after the test. Left in place,
        // they would write into a destroyed object at the next printout.
        PrintHooks() = DefaultPrintHooks();
        MainStart::TearDown();
    }

    // Gives the short name the expected lists use. A stub report names itself, such as "sys" or
    // "pp"; the real printouts are told apart by type, and an unexpected type turns up as "other"
    // and fails the comparison.
    static QString NameOf(TPrintout &P)
    {
        if (auto *stub = dynamic_cast<TStubPrintout *>(&P))
            return stub->Name();
        if (dynamic_cast<TPatSheetPrintout *>(&P))
            return "sheet";
        if (dynamic_cast<TAbiChartPrintout *>(&P))
            return "abichart";
        if (dynamic_cast<TCalcListPrintout *>(&P))
            return "calclist";
        return "other";
    }

    // Starts the program with one application set up and patient 601 current. The stub pages of
    // every application are registered before Start(), since the tests change to other
    // applications later by ActDevExecute. Returns null if the start failed, so the caller has to
    // check.
    TFrmMain *StartIn(TAppId App)
    {
        for (int i = 0; i < AppCount; ++i)
            TStubPages::Register(TAppId(i));
        SetApps(1 << App);
        TFrmMain *f = Start();
        if (f) {
            // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile
            // in a function that returns one.
            EXPECT_TRUE(DMMain->QryPatients->LocateKey(601));
        }
        return f;
    }
    // A row of the settings table, committed (the program reads it at once); a null text: no row.
    static void Set(const QString &Name, const QString &Content)
    {
        // Works on the connection of DMMain, so the program has to be started first. Delete and
        // insert share one transaction: a name never has two rows, and no state without the row is
        // committed in between.
        TFBTransaction tr(DMMain->Connection(), TFBIsolation::Snapshot);
        TFBStatement del(tr, "delete from settings where name = :name");
        del.ParamByName("name").SetAsString(Name);
        del.Execute();
        // Null and empty differ here: QString() leaves no row, while "" writes a row with empty
        // content. The first two cases of the patient sheet test rely on this.
        if (!Content.isNull()) {
            TFBStatement ins(tr, "insert into settings (name, content) values (:name, :content)");
            ins.ParamByName("name").SetAsString(Name);
            ins.ParamByName("content").SetAsString(Content);
            ins.Execute();
        }
        tr.Commit();
    }
    // Answers the "created successfully" box of a written PDF.
    static void AcceptPdfBox()
    {
        // Has to be called before the command that writes the PDF, because the command waits in
        // the modal box. The check box ChkDsa identifies the box, so another dialog in its place
        // fails the test.
        AnswerModal([](QWidget *W) {
            ASSERT_TRUE(W && W->findChild<QCheckBox *>("ChkDsa"));
            static_cast<QDialog *>(W)->accept();
        });
    }
    // Sorted by name, so expected lists stand in alphabetical order and not in the order of
    // writing: pp comes before sys.
    QStringList PdfFiles() const { return QDir(FPdfDir).entryList(QDir::Files, QDir::Name); }
    void ClearPdfFiles() const
    {
        for (const QString &f : PdfFiles())
            QFile::remove(FPdfDir + "/" + f);
    }
    // The NewReport calls of an adapter, taken out of its calls.
    static QStringList TakeReports(TAppId Id)
    {
        // RefreshProfiles counts as a report because it is the call expected of the ABI adapter
        // for a complete printout, where the other adapters get NewReport.
        QStringList reports;
        for (const QString &c : TStubPages::Of(Id).Calls)
            if (c.startsWith("NewReport") || c == "RefreshProfiles")
                reports << c;
        // Drops the other calls too. Tests therefore call this once before a command to get rid of
        // what starting and moving around left behind, and once after it to read the result.
        TStubPages::Of(Id).Calls.clear();
        return reports;
    }
    static QString Artifacts()
    {
        const QString dir = TestEnv::BinaryDir() + "/artifacts/print";
        QDir().mkpath(dir);
        return dir;
    }
    static int PdfPages(const QString &File)
    {
        // Reads the count from the output of pdfinfo: "Pages: 3" gives 3. Without such a line, as
        // with a missing file or tool, the result is -1, which no expected count matches.
        QProcess p;
        p.start("pdfinfo", {File});
        p.waitForFinished();
        const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromUtf8(p.readAllStandardOutput()));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    static QString PdfText(const QString &File)
    {
        // The "-" sends the text to standard output instead of a file beside the PDF. If the tool
        // fails the text is empty, so a contains() check fails rather than passes.
        QProcess p;
        p.start("pdftotext", {File, "-"});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QString FPdfDir;
    QString FPrinterFile;
    // Print dialogs, previews and printer set-ups in the order they were asked for.
    QStringList Dialogs;
    QStringList Printed;
    QList<int> PrintedPages; // the pages that reached the PDF printer, per print
    // True accepts the dialog, false cancels it.
    bool DialogAnswer = true;
    bool SetupAnswer = true;
};

TEST_F(MainPrint, PatientSheetFollowsTheDestinations)
{
    TFrmMain *f = StartIn(appAbi);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->BtnPrintPatient->isVisibleTo(f->TshPatient));
    // Never created, so it stands for a folder that does not exist, both as PDFPATH and as the
    // user's own folder.
    const QString missing = FPdfDir + "/fehlt";
    const QString sheet = "vlNX_P_601.pdf"; // the number cleaned for a file name
    // Each case sets every setting it depends on, so the order of the cases does not matter. In
    // the three destinations QString() means no row and "" an empty row; the mixed spellings "no",
    // "NO", "yes" and "YES" check that case is ignored.
    const struct
    {
        const char *Label;
        QString Printer, Pdf, Preview;
        QString UserFolder; // Misc\CopyPDFPath
        bool FolderExists;
        bool DialogAnswer;
        QStringList Dialogs, Printed;
        bool Written;
        bool Warning;
    } cases[] = {
        {"no printer row prints", QString(), QString(), QString(), "", true, true, {"sheet"}, {"sheet"}, false, false},
        {"an empty row prints; the dialog cancelled", "", QString(), QString(), "", true, false, {"sheet"}, {}, false, false},
        {"NO suppresses printing", "no", "Yes", QString(), "", true, true, {}, {}, true, false},
        {"both off: the sheet and nothing else", "NO", "no", QString(), "", true, true, {}, {}, false, false},
        {"preview instead of the print dialog", "YES", QString(), "yes", "", true, true, {"preview:sheet"}, {}, false, false},
        {"a cancelled print dialog still writes the PDF", QString(), "YES", QString(), "", true, false, {"sheet"}, {}, true, false},
        {"a missing PDF folder stops everything", QString(), "YES", QString(), "", false, true, {}, {}, false, true},
        {"a missing per-user folder falls back", "NO", "YES", QString(), missing, true, true, {}, {}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Label);
        Set("DEST_PRINTER", c.Printer);
        Set("DEST_PDF", c.Pdf);
        Set("SHOW_PREVIEW", c.Preview);
        Set("PDFPATH", c.FolderExists ? FPdfDir : missing);
        AppRegSettings()->WrString("Misc\rCopyPDFPath", c.UserFolder);
        Dialogs.clear();
        Printed.clear();
        Boxes().clear();
        DialogAnswer = c.DialogAnswer;
        // The box comes up only when a PDF is written, so an answer is prepared only then.
        if (c.Written)
            AcceptPdfBox();
        f->ActPrintPatient->trigger();
        EXPECT_EQ(Dialogs, c.Dialogs);
        EXPECT_EQ(Printed, c.Printed);
        // Compares the whole folder, so a second file or one with another name fails as well.
        EXPECT_EQ(PdfFiles(), c.Written ? QStringList{sheet} : QStringList{});
        if (c.Warning) {
            ASSERT_EQ(Boxes().size(), 1);
            EXPECT_EQ(Boxes()[0].Text, "PDF Export");
            EXPECT_EQ(Boxes()[0].Text2, "The path for PDF files <" + missing + "> doesn't exist. Please correct in the <Settings> window.");
            EXPECT_EQ(Boxes()[0].Flags, unsigned(MB_ICONWARNING));
        } else {
            EXPECT_TRUE(Boxes().isEmpty()) << Boxes().value(0).Text.toStdString();
        }
        // The cases share the folder; a file left over would count as written in the next one.
        ClearPdfFiles();
    }
    // Without a printer: the warning instead of the print dialog, and the PDF with its message.
    Set("DEST_PRINTER", QString());
    Set("DEST_PDF", "YES");
    Set("PDFPATH", FPdfDir);
    AppRegSettings()->WrString("Misc\rCopyPDFPath", QString());
    // With no output file the PDF printer counts as no printer at all, which is how the tests take
    // the printer away.
    CurrentPrinter().setOutputFileName(QString());
    Dialogs.clear();
    Boxes().clear();
    AcceptPdfBox();
    f->ActPrintPatient->trigger();
    EXPECT_TRUE(Dialogs.isEmpty());
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, NoPrinter);
    EXPECT_EQ(PdfFiles(), QStringList{sheet});
    ClearPdfFiles();
    // The next step prints again and needs the printer back.
    CurrentPrinter().setOutputFileName(FPrinterFile);

    // An existing per-user folder wins over PDFPATH.
    const QString own = TestEnv::NewTempDir();
    // PDFPATH still names an existing folder here, so the file landing in the user's folder shows
    // which of the two is preferred.
    AppRegSettings()->WrString("Misc\rCopyPDFPath", own);
    AcceptPdfBox();
    f->ActPrintPatient->trigger();
    EXPECT_TRUE(QFile::exists(own + "/" + sheet));
    EXPECT_TRUE(PdfFiles().isEmpty());
}

TEST_F(MainPrint, ConfiguredPrintout)
{
    TFrmMain *f = StartIn(app2430);
    ASSERT_NE(f, nullptr);
    Set("PDFPATH", FPdfDir);
    // A row with four fields: sheet, Sys/Dia and PP on, the rest off. PDF only, no set-up.
    Set("CURRENT_CFG", "Kurz");
    // Fields in order: sheet, sys, map, pp, m. Here "1|1|0|1" turns map off, and m is off because
    // its field is missing.
    Set("PRN_CFG|Kurz", "1|1|0|1");
    Set("DEST_PRINTER", "NO");
    Set("DEST_PDF", "YES");
    // The expected chart name is "Chart_" and the name of this page, and the sys report gets it
    // too, not only pp.
    f->PgcMain->setCurrentWidget(f->Tsh2430ProfilePP); // the pulse chart of the page shown
    TakeReports(app2430);
    f->ActPrintCfg->trigger();
    EXPECT_EQ(TakeReports(app2430), QStringList({"NewReport(sys,701,Chart_Tsh2430ProfilePP)", "NewReport(pp,701,Chart_Tsh2430ProfilePP)"}));
    // Prefix of the application, cleaned patient number, start of period 701 and report name. The
    // sheet belongs to the patient and not to a period, so its name has no date.
    EXPECT_EQ(PdfFiles(), QStringList({"tm_P_601_20240305_080000_pp.pdf", "tm_P_601_20240305_080000_sys.pdf", "vlNX_P_601.pdf"}));
    EXPECT_TRUE(Dialogs.isEmpty());
    EXPECT_TRUE(Boxes().isEmpty()); // no message per file
    ClearPdfFiles();

    // Self-measurement, everything, printing only: the set-up first, then each report printed
    // once in order, every page of it, without dialog; another page than MAP or PP: the
    // Sys/Dia frame's chart.
    f->ActDevExecute(appTonara);
    // The patient has two periods of this kind, so the one to print has to be chosen.
    ASSERT_TRUE(DMMain->QryTonaraPeriods->LocateKey(702));
    Set("CURRENT_CFG", "Alles");
    Set("PRN_CFG|Alles", "1|1|1|1|1|0|0");
    Set("DEST_PRINTER", QString());
    Set("DEST_PDF", "no");
    // With one page per report, a print that stops after the first page would go unnoticed.
    TStubPages::Of(appTonara).ReportPages = 2;
    // Taken from the real sheet instead of a fixed number, so the test does not depend on its
    // layout.
    const int sheetPages = TPatSheetPrintout(601).Pages();
    ASSERT_GT(sheetPages, 0);
    f->PgcMain->setCurrentWidget(f->TshTonMeasures);
    TakeReports(appTonara);
    f->ActPrintCfg->trigger();
    EXPECT_EQ(Dialogs, QStringList{"setup"});
    // The order of printing is not the order of the fields: m is the fifth field but comes right
    // after the sheet.
    EXPECT_EQ(Printed, QStringList({"sheet", "m", "sys", "map", "pp"}));
    EXPECT_EQ(PrintedPages, QList<int>({sheetPages, 2, 2, 2, 2}));
    EXPECT_TRUE(PdfText(Artifacts() + "/printed-sheet.pdf").contains("Meier"));
    const QString chart = "702,Chart_TshTonProfileSysDia)";
    EXPECT_EQ(TakeReports(appTonara), QStringList({"NewReport(m," + chart, "NewReport(sys," + chart, "NewReport(map," + chart,
                                                   "NewReport(pp," + chart}));
    EXPECT_TRUE(PdfFiles().isEmpty());

    // A cancelled printer set-up builds nothing.
    Dialogs.clear();
    Printed.clear();
    // Stays false to the end of the test. The later steps have no printer or the printer row "no",
    // and neither opens the set-up.
    SetupAnswer = false;
    f->ActPrintCfg->trigger();
    EXPECT_EQ(Dialogs, QStringList{"setup"});
    EXPECT_TRUE(Printed.isEmpty());
    // The cancel has to come before the reports are built, not just before they are printed.
    EXPECT_TRUE(TakeReports(appTonara).isEmpty());

    // Without a printer: the warning instead of the set-up, nothing printed, the PDF files written.
    CurrentPrinter().setOutputFileName(QString());
    Set("DEST_PDF", "yes");
    // Only sheet and m are on, which gives exactly the two files expected below.
    Set("PRN_CFG|Alles", "1|0|0|0|1");
    Dialogs.clear();
    f->ActPrintCfg->trigger();
    EXPECT_TRUE(Dialogs.isEmpty());
    EXPECT_TRUE(Printed.isEmpty());
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, NoPrinter);
    EXPECT_EQ(PdfFiles(), QStringList({"tona_P_601_20240401_080000_m.pdf", "vlNX_P_601.pdf"}));
    ClearPdfFiles();
    Boxes().clear();
    CurrentPrinter().setOutputFileName(FPrinterFile);

    // SpO2: fields 1, 6 and 7 of its own set.
    f->ActDevExecute(appSpO2);
    Set("O2_CURRENT_CFG", "Komplett");
    // Field 6 is 0 and field 7 is 1, so pr is the only report. Fields 2 to 5 are on as well but
    // ask for nothing in this application.
    Set("O2_PRN_CFG|Komplett", "1|1|1|1|1|0|1");
    Set("DEST_PRINTER", "no");
    Set("DEST_PDF", "yes");
    TakeReports(appSpO2);
    f->ActPrintCfgExecute();
    EXPECT_EQ(TakeReports(appSpO2), QStringList{"NewReport(pr,703,-)"});
    EXPECT_EQ(PdfFiles(), QStringList({"spo2_P_601_20240502_220000_pr.pdf", "vlNX_P_601.pdf"}));
}

// The configured printout follows the current patient and his measure or period at once, in
// every application (the period lists are read again after the patient's change handler ran);
// without one it is off, and run anyway it prints nothing (no report of day 0, "30.12.1899").
TEST_F(MainPrint, ConfiguredPrintoutNeedsAPeriodOfTheCurrentPatient)
{
    // Has neither periods nor measures, so there is nothing to print for him in any of the four
    // applications.
    Seed("insert into patients (pa_id, pa_no, name) values (602, 'P/602', 'Ohne')");
    TFrmMain *f = StartIn(appSpO2);
    ASSERT_NE(f, nullptr);
    Set("PDFPATH", FPdfDir);
    Set("CURRENT_CFG", "Alles");
    Set("PRN_CFG|Alles", "1|1|1|1|1");
    Set("O2_CURRENT_CFG", "Alles");
    Set("O2_PRN_CFG|Alles", "1|0|0|0|0|1|1");
    // With the printer off and PDF on, a report made by mistake would show as a file in the
    // folder.
    Set("DEST_PRINTER", "NO");
    Set("DEST_PDF", "YES");
    for (const TAppId app : {appSpO2, app2430, appTonara, appAbi}) {
        SCOPED_TRACE(app);
        f->ActDevExecute(app);
        // Back and forth between the patient with recordings and the one without.
        for (const auto &[paId, enabled] : {std::pair{601, true}, {602, false}, {601, true}, {602, false}}) {
            ASSERT_TRUE(DMMain->QryPatients->LocateKey(paId));
            // Checked right after the move, with no events processed in between: the command has
            // to be up to date at once.
            EXPECT_EQ(f->ActPrintCfg->isEnabled(), enabled) << paId;
        }
        // The loop ends on patient 602; this drops the calls made while moving, so only those of
        // the command are left to check.
        TakeReports(app);
        // Called directly because trigger() does nothing on a disabled action, and the handler has
        // to hold back by itself.
        f->ActPrintCfgExecute();
        EXPECT_TRUE(TakeReports(app).isEmpty());
        EXPECT_TRUE(PdfFiles().isEmpty());
    }
    // A patient leaving the list (no patient selected) takes the command along.
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(601));
    EXPECT_TRUE(f->ActPrintCfg->isEnabled());
    // Going back from the first row leaves the list before its start, with no current patient.
    DMMain->QryPatients->First();
    DMMain->QryPatients->Prior();
    EXPECT_FALSE(f->ActPrintCfg->isEnabled());
}

TEST_F(MainPrint, CompletePrintoutBesideTheResultFile)
{
    TFrmMain *f = StartIn(appTonara);
    ASSERT_NE(f, nullptr);
    const QString expDir = TestEnv::NewTempDir();
    // The printout goes into the folder of this file, not into PDFPATH, which this test does not
    // set.
    Set("EXPFILE", expDir + "/result.gdt");
    Set("DEST_PDF", "no"); // written all the same
    // Printing is on, yet the complete printout has to leave the printer alone; the empty Printed
    // list below checks it.
    Set("DEST_PRINTER", "yes");
    TStubPages::Of(appTonara).ReportPages = 2;
    const int sheetPages = TPatSheetPrintout(601).Pages();
    // PeId selects the period for appTonara only, the application with two of them. Elsewhere it
    // just shows which period the reports belong to, and 0 stands for none.
    const struct
    {
        TAppId App;
        int PeId;
        const char *File;
        QStringList Reports;
    } cases[] = {
        {appTonara, 702, "tona_P_601_20240401_080000_cpl.pdf",
         {"NewReport(sys,702,Chart_TshTonProfileSysDia)", "NewReport(m,702,Chart_TshTonProfileSysDia)",
          "NewReport(weight,702,Chart_TshTonProfileSysDia)"}},
        {appTonara, 706, "tona_P_601_20240420_080000_cpl.pdf",
         {"NewReport(sys,706,Chart_TshTonProfileSysDia)", "NewReport(m,706,Chart_TshTonProfileSysDia)"}},
        {app2430, 701, "tm_P_601_20240305_080000_cpl.pdf",
         {"NewReport(sys,701,Chart_Tsh2430ProfileSysDia)", "NewReport(m,701,Chart_Tsh2430ProfileSysDia)"}},
        {appSpO2, 703, "spo2_P_601_20240502_220000_cpl.pdf", {"NewReport(ev,703,-)", "NewReport(pr,703,-)"}},
        {appAbi, 0, "abi_P_601_20240607_091011_cpl.pdf", {"RefreshProfiles"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        f->ActDevExecute(c.App);
        if (c.App == appTonara) {
            ASSERT_TRUE(DMMain->QryTonaraPeriods->LocateKey(c.PeId));
        }
        // No chart page is shown, so the reports are expected with the chart of the Sys/Dia page.
        f->PgcMain->setCurrentWidget(f->TshPatient);
        TakeReports(c.App);
        AcceptPdfBox();
        f->ActPrintCpl->trigger();
        EXPECT_EQ(TakeReports(c.App), c.Reports);
        const QString file = expDir + "/" + c.File;
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_TRUE(Printed.isEmpty()); // nothing printed
        if (c.App == appTonara) {
            // The sheet and two pages per report.
            EXPECT_EQ(PdfPages(file), sheetPages + 2 * (c.Reports.size()));
            EXPECT_TRUE(PdfText(file).contains("Meier"));
            QFile::copy(file, Artifacts() + "/" + c.File);
        }
        if (c.App == app2430) { // the shared series moved into the Sys/Dia frame's pulse chart
            EXPECT_EQ(TStubPages::Of(app2430).Series[0]->chart()->objectName(), "Chart_Tsh2430ProfileSysDia");
        }
        if (c.App == appAbi) {
            EXPECT_GE(PdfPages(file), sheetPages + 2);
        }
    }
    // The GDT writer passes its own name.
    const QString own = expDir + "/own.pdf";
    // The application is still ABI from the last case. The given path is used as it is and
    // returned, with no name built from patient and date.
    AcceptPdfBox();
    EXPECT_EQ(f->ActPrintCplExecute(own), own);
    EXPECT_TRUE(QFile::exists(own));
}

TEST_F(MainPrint, AbiChartPageAndBillingList)
{
    TFrmMain *f = StartIn(appAbi);
    ASSERT_NE(f, nullptr);
    Set("PDFPATH", FPdfDir);
    Set("DEST_PRINTER", "NO");
    Set("DEST_PDF", "YES");
    AcceptPdfBox();
    f->BtnPrintGraphClick();
    // This name carries no date, unlike the one of the complete ABI printout.
    EXPECT_EQ(PdfFiles(), QStringList{"abi_P_601_p.pdf"});
    ClearPdfFiles();
    // Without the folder: the warning, as the other commands give it, and no file at "/".
    Set("PDFPATH", FPdfDir + "/fehlt");
    f->BtnPrintGraphClick();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "PDF Export");
    // An empty folder in front of "/abi_P_601_p.pdf" would put the file into the root directory.
    EXPECT_FALSE(QFile::exists("/abi_P_601_p.pdf"));

    // The billing list exists in the ABI and the 24-hour applications only.
    const bool expected[AppCount] = {true, true, false, false};
    for (int i = 0; i < AppCount; ++i) {
        f->ActDevExecute(TAppId(i));
        EXPECT_EQ(f->ActCalcList->isEnabled(), expected[i]) << i;
    }
    EXPECT_TRUE(f->BtnCalcList->isVisibleTo(f->TshPatient));
    // The loop ends in an application where the command is off, and a disabled action would ignore
    // the triggers below.
    f->ActDevExecute(app2430);
    Set("PDFPATH", FPdfDir);
    Set("DEST_PRINTER", QString());
    // Cancelled dates: nothing.
    AnswerModal([](QWidget *W) {
        ASSERT_TRUE(qobject_cast<TFrmCalcListSettings *>(W));
        static_cast<QDialog *>(W)->reject();
    });
    f->ActCalcList->trigger();
    EXPECT_TRUE(Dialogs.isEmpty());
    AnswerModal([](QWidget *W) {
        auto *d = qobject_cast<TFrmCalcListSettings *>(W);
        ASSERT_TRUE(d);
        // Prepared before the click, because the PDF box comes up only after this dialog is
        // accepted, while trigger() is still running.
        AcceptPdfBox();
        d->BtnOK->click();
    });
    f->ActCalcList->trigger();
    EXPECT_EQ(Dialogs, QStringList{"calclist"});
    EXPECT_EQ(Printed, QStringList{"calclist"});
    EXPECT_EQ(PdfFiles(), QStringList{"vlnx_cl.pdf"});
}

TEST(MainPrintNames, CompletePrintoutNames)
{
    // Needs no started program, so it uses no fixture. The folder of the result file is kept and
    // its file name replaced; 8:00:00 becomes 080000 with leading zeros.
    EXPECT_EQ(CompletePrintoutFileName("/gdt/out/result.gdt", "tm", "P601", EncodeDateTime(2024, 3, 5, 8, 0, 0)),
              "/gdt/out/tm_P601_20240305_080000_cpl.pdf");
    // The slash in the number becomes an underscore while the dots stay, so "../x" gives ".._x"
    // and the file remains in /gdt.
    EXPECT_EQ(CompletePrintoutFileName("/gdt/result.gdt", "abi", "../x", EncodeDateTime(2024, 6, 7, 9, 10, 11)),
              "/gdt/abi_.._x_20240607_091011_cpl.pdf");
}
