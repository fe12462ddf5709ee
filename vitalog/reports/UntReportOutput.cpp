/*
 * Sends one report to the preview, the printer or a PDF file and tells the user what went wrong on
 * the way. OutputNewReport runs the whole sequence: it reads the settings once into a plan, stops
 * when the PDF folder is missing, builds the printout and hands both to OutputReport, which serves
 * paper first and the PDF second. Dialogs, preview and printing go through the replaceable
 * functions of PrintHooks, while the PDF is written directly.
 */
#include "vitalog/reports/UntReportOutput.h"

#include "qvu/layout/QvuFrmPreview.h"
#include "qvu/layout/QvuPrint.h"
#include "qvu/layout/QvuPrintPdf.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuFrmMsgBox.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuShellOpen.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/core/UntDMMainValues.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <exception>
#include <memory>

// Q_INIT_RESOURCE has to be expanded outside any namespace, so this function stands before the
// anonymous one.
static void InitVitalogReportsResources()
{
    Q_INIT_RESOURCE(vitalog_reports);
}

namespace {

const QString CopyPdfPathEntry = QStringLiteral("Misc\rCopyPDFPath\r");

bool SettingIs(const QString &Name, const char *Value)
{
    return ReadDbSetting(Name).compare(QLatin1String(Value), Qt::CaseInsensitive) == 0;
}

// A text of the output's table in the program's language.
QString OutputText(const QString &Id)
{
    // The table's path lies in the compiled-in resources, so they are registered before it is
    // read.
    InitVitalogReportsResources();
    const TSiLang table(QStringLiteral(":/vitalog/reports/lang/ReportOutput.lang"),
                        DMMain ? DMMain->siLangDispatcher() : nullptr, nullptr);
    return table.GetTextOrDefault(Id);
}

// The destructor takes the popup away on every way out of the block, also when printing throws.
struct TPopupScope
{
    TPopupScope(const QString &Text, QWidget *Owner) { PushPopupMsg(Text, Owner); }
    ~TPopupScope() { PopPopupMsg(); }
};

} // namespace

TOutputPlan ReadOutputPlan()
{
    TOutputPlan plan;
    // Printing is the default and needs "NO" to stop it, while preview and PDF need an explicit
    // "YES": with all three values empty the report is printed through the print dialog and no PDF
    // is written.
    plan.Print = !SettingIs(QStringLiteral("DEST_PRINTER"), "NO");
    plan.Preview = SettingIs(QStringLiteral("SHOW_PREVIEW"), "YES");
    plan.Pdf = SettingIs(QStringLiteral("DEST_PDF"), "YES");
    plan.WantedFolder = ReadDbSetting(QStringLiteral("PDFPATH"));
    const QString copyPath = AppRegSettings() ? AppRegSettings()->RdString(CopyPdfPathEntry) : QString();
    plan.PdfFolder = ChoosePdfFolder(plan.WantedFolder, copyPath);
    return plan;
}

bool CheckPdfFolder(const TOutputPlan &Plan, QWidget *Owner)
{
    if (!Plan.Pdf || !Plan.PdfFolder.isEmpty())
        return true;
    // The warning names WantedFolder because PdfFolder is empty whenever this point is reached.
    MsgBox2(OutputText(QStringLiteral("IDS_0")),
            OutputText(QStringLiteral("IDS_1")) + Plan.WantedFolder + OutputText(QStringLiteral("IDS_2")), QString(),
            MB_ICONWARNING, Owner);
    return false;
}

// Replaces one character by one, so the length stays the same: "12/7" becomes "12_7".
QString CleanFileNamePart(const QString &Text)
{
    QString s = Text;
    for (QChar &c : s)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32 || c.unicode() == 127)
            c = QLatin1Char('_');
    return s;
}

// Only PaNo is cleaned; Prefix and Kind go in as they are. Prefix "tona", PaNo "12/7", a start at
// 08:30:00 and Kind "sys" give a name that begins with "tona_12_7_" and ends with
// "_083000_sys.pdf".
QString ReportPdfFileName(const QString &Folder, const QString &Prefix, const QString &PaNo, TDateTime Start,
                          const QString &Kind)
{
    return PdfFolderFile(Folder, Prefix + QLatin1Char('_') + CleanFileNamePart(PaNo) + QLatin1Char('_')
                                     + FormatDateTime(QStringLiteral("yyyymmdd_hhnnss"), Start) + QLatin1Char('_') + Kind
                                     + QStringLiteral(".pdf"));
}

QString PdfFolderFile(const QString &Folder, const QString &Name)
{
    QString folder = Folder;
    while (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    // Tests the folder as passed, not the shortened copy: "/" is shortened to nothing but still
    // gives "/a.pdf", and "out//" gives "out/a.pdf".
    if (Folder.isEmpty())
        return Name;
    return folder + QLatin1Char('/') + Name;
}

TPrintHooks DefaultPrintHooks()
{
    TPrintHooks hooks;
    hooks.PrintDialog = [](TPrintout &Printout, QWidget *Owner) { return Printout.ExecDlgPrint(Owner, 1, Printout.Pages()); };
    hooks.PrinterSetup = [](QWidget *Owner) {
        // The dialog works on the current printer itself, so accepted settings also hold for later
        // prints.
        QPrintDialog dialog(&CurrentPrinter(), Owner);
        dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
        return dialog.exec() == QDialog::Accepted;
    };
    hooks.Preview = [](TPrintout &Printout, QWidget *Owner) { TFrmPreview::Execute(&Printout, Owner); };
    hooks.Print = [](TPrintout &Printout) { return Printout.Print(); };
    return hooks;
}

// One set for the whole program, made at the first call. It is returned by reference, so a
// function assigned here serves every later output until it is replaced again.
TPrintHooks &PrintHooks()
{
    static TPrintHooks hooks = DefaultPrintHooks();
    return hooks;
}

bool PrinterReady(QWidget *Owner)
{
    if (PrinterIsSetUp())
        return true;
    MsgBox(OutputText(QStringLiteral("IDS_10")), MB_ICONWARNING, Owner);
    return false;
}

bool PrintReport(TPrintout &Printout, QWidget *Owner)
{
    // A printout whose range no print dialog chose prints all its pages.
    if (Printout.ToPage() < Printout.FromPage()) {
        // The range stays in the printout: a report of three pages gets 1 to 3, and a second call
        // finds that range set.
        Printout.SetFromPage(1);
        Printout.SetToPage(Printout.Pages());
    }
    // Collected inside the block and shown after it, so that the popup is gone before the message
    // box opens.
    QString failure;
    {
        const TPopupScope popup(OutputText(QStringLiteral("IDS_3")), Owner);
        try {
            if (!PrintHooks().Print(Printout))
                failure = OutputText(QStringLiteral("IDS_7"));
        } catch (const EQvuError &e) {
            failure = OutputText(QStringLiteral("IDS_7")) + QStringLiteral("\r\n\r\n") + e.Message();
        } catch (const std::exception &e) {
            failure = OutputText(QStringLiteral("IDS_7")) + QStringLiteral("\r\n\r\n") + QString::fromUtf8(e.what());
        }
    }
    if (failure.isEmpty())
        return true;
    MsgBox(failure, MB_ICONWARNING, Owner);
    return false;
}

// A printout without pages has a text of its own, so its handler comes before the general one.
// Exceptions of other types pass through to the caller.
bool WriteReportPdf(TPrintout &Printout, const QString &PdfFileName, QWidget *Owner)
{
    try {
        PrintToPdf(Printout, PdfFileName, TPdfInfo{});
        return true;
    } catch (const EPdfNoPagesError &) {
        MsgBox2(OutputText(QStringLiteral("IDS_8")), OutputText(QStringLiteral("IDS_9")), QString(), MB_ICONWARNING, Owner);
    } catch (const EQvuError &e) {
        MsgBox2(OutputText(QStringLiteral("IDS_8")), e.Message(), QString(), MB_ICONWARNING, Owner);
    }
    return false;
}

void AnnounceReportPdf(const QString &PdfFileName)
{
    bool show = false;
    MsgBoxDsa(OutputText(QStringLiteral("IDS_4")) + PdfFileName + OutputText(QStringLiteral("IDS_5")),
              OutputText(QStringLiteral("IDS_6")), show, MB_ICONINFORMATION, TMsgBoxOptions());
    if (show)
        ShellOpenFile(PdfFileName, nullptr);
}

// Paper and PDF are independent: a cancelled print dialog, a missing printer or a failed print
// still lets the PDF be written.
void OutputReport(TPrintout &Printout, const TOutputPlan &Plan, const QString &PdfFileName, QWidget *Owner)
{
    if (Plan.Print) {
        if (Plan.Preview) {
            PrintHooks().Preview(Printout, Owner);
        } else if (PrinterReady(Owner) && PrintHooks().PrintDialog(Printout, Owner)) {
            // Paints at once what the closed dialog had covered, since the event loop does not run
            // again before printing starts.
            if (Owner)
                Owner->repaint();
            PrintReport(Printout, Owner);
        }
    }
    if (Plan.Pdf && WriteReportPdf(Printout, PdfFileName, Owner))
        AnnounceReportPdf(PdfFileName);
}

void OutputNewReport(const std::function<std::unique_ptr<TPrintout>()> &Make,
                     const std::function<QString(const QString &Folder)> &PdfName, QWidget *Owner, bool Busy)
{
    const TOutputPlan plan = ReadOutputPlan();
    if (!CheckPdfFolder(plan, Owner))
        return;
    std::unique_ptr<TPrintout> printout;
    if (Busy)
        BeginBusy();
    // BeginBusy and EndBusy must stay paired, so the busy state is ended here too before the error
    // goes on to the caller.
    try {
        printout = Make();
    } catch (...) {
        if (Busy)
            EndBusy();
        throw;
    }
    // Ended before the output starts, so that the dialogs do not open under the busy cursor.
    if (Busy)
        EndBusy();
    // Make must return a printout, as the pointer is used here without a test.
    OutputReport(*printout, plan, plan.Pdf ? PdfName(plan.PdfFolder) : QString(), Owner);
}
