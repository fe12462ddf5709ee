/*
 * Prints the reports of the selected patient or writes them as PDF files. A command first tests
 * that the rows it needs are there, then works inside RunPrintCommand, which turns an exception
 * into a message box. Single reports go through OutputOneReport, which reads the output plan,
 * tests the PDF folder and only then builds the report. The configured and the complete printout
 * instead ask the adapter in FAppPages for their reports, keyed by the current period; the first
 * outputs each report on its own, the second gathers them into one PDF. The charts come from the
 * window's frames, so the shared series must be in the right chart before a report is built.
 */
#include "vitalog/main/MainPrint.h"

#include "qvu/core/QvuDateTime.h"
#include "qvu/layout/QvuPrint.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/FrmCalcListSettings.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/main/Main.h"
#include "vitalog/main/UntPageControl.h"
#include "vitalog/reports/BibAbiPrintouts.h"
#include "vitalog/reports/BibListPrintouts.h"
#include "vitalog/reports/UntReportOutput.h"

#include <QAction>
#include <QFileInfo>
#include <QPushButton>

#include <exception>
#include <memory>

namespace {

// The configured printout named by the current-configuration row of the set.
TPrintCfg ReadCurrentPrintCfg(bool SpO2)
{
    // Two reads are needed: the current-configuration row holds only the tail of the name of the
    // row with the fields. If CURRENT_CFG holds "A", the fields come from "PRN_CFG|A".
    const QString row = PrintCfgPrefix(SpO2) + ReadDbSetting(CurrentCfgRow(SpO2));
    return TPrintCfg::FromRow(row, ReadDbSetting(row));
}

} // namespace

TPrintCfg ReadPrintConfig()
{
    TPrintCfg cfg = ReadCurrentPrintCfg(false);
    // Cleared whatever the row holds. PatientData stays as read, because the patient sheet belongs
    // to both kinds of configuration.
    cfg.SpO2Events = cfg.SpO2Profiles = false;
    return cfg;
}

TPrintCfg ReadSpO2PrintConfig()
{
    TPrintCfg cfg = ReadCurrentPrintCfg(true);
    // The counterpart of ReadPrintConfig: the blood-pressure parts go off and PatientData again
    // stays as read.
    cfg.SysDia = cfg.MAP = cfg.PP = cfg.MeasData = false;
    return cfg;
}

bool OnRow(const TFBDataset *Query)
{
    // The order matters: a null query stops at the first test, and a closed one is not asked for a
    // row.
    return Query && Query->Active() && Query->HasRow();
}

int CurrentKey(const TFBDataset *Query, const char *Column)
{
    // The 0 is an ordinary return value, so a caller that needs a real row has to test OnRow
    // itself, as ActPrintCplExecute does.
    return OnRow(Query) ? Query->FieldByName(QLatin1String(Column)).AsInteger() : 0;
}

QString CompletePrintoutFileName(const QString &ExpFile, const QString &Prefix, const QString &PaNo, TDateTime Start)
{
    // path() drops the file name, so "/gdt/out.gdt" gives the folder "/gdt". With no result file
    // set, an empty folder is passed on.
    return ReportPdfFileName(ExpFile.isEmpty() ? QString() : QFileInfo(ExpFile).path(), Prefix, PaNo, Start, QStringLiteral("cpl"));
}

namespace {

// The current patient as the print commands name it.
struct TPrintPatient
{
    int PaId = 0;
    QString PaNo; // cleaned for a file name
};

TPrintPatient CurrentPrintPatient()
{
    // Reads the row without testing it, so PatientSelected has to be asked first; the commands
    // that use this do so on entry.
    const TFBDataset &q = *DMMain->QryPatients;
    return {q.FieldByName(QStringLiteral("PA_ID")).AsInteger(), CleanFileNamePart(q.FieldByName(QStringLiteral("PA_NO")).AsString())};
}

// A date of a query's current row; 0 without a row.
TDateTime CurrentDate(const TFBDataset *Query, const char *Column)
{
    return OnRow(Query) ? Query->FieldByName(QLatin1String(Column)).AsDateTime() : TDateTime(0);
}

// Runs a print command; what fails is shown, translated by its layer.
template <class F>
void RunPrintCommand(QWidget *Owner, F &&Command)
{
    try {
        // EQvuError carries its own Message(), while the text of other standard exceptions is read
        // as UTF-8. Since nothing derived from these types gets out, code after RunPrintCommand
        // runs even when the command failed.
        Command();
    } catch (const EQvuError &e) {
        MsgBox(e.Message(), MB_ICONWARNING, Owner);
    } catch (const std::exception &e) {
        MsgBox(QString::fromUtf8(e.what()), MB_ICONWARNING, Owner);
    }
}

// One report by the output rule: the plan, the PDF folder tested, the report built, output
// under FileName in the PDF folder.
template <class F>
void OutputOneReport(QWidget *Owner, const QString &FileName, F &&Build)
{
    RunPrintCommand(Owner, [&] {
        // The plan is read anew for each command, so changed output settings take effect at once.
        // Returning here leaves only the lambda.
        const TOutputPlan plan = ReadOutputPlan();
        if (!CheckPdfFolder(plan, Owner))
            return;
        // Built after the folder test, so a refused folder costs no report. Build runs inside
        // RunPrintCommand, and what it throws is shown too.
        const auto printout = Build();
        OutputReport(*printout, plan, PdfFolderFile(plan.PdfFolder, FileName), Owner);
    });
}

// The ABI chart page of the patient with the profile page's charts.
TAbiChartArgs AbiChartArgs(TAppPages *Abi, int PaId)
{
    TAbiChartArgs args;
    args.PaId = PaId;
    // Without an adapter the chart fields keep their initial values and only the patient key is
    // set.
    if (Abi) {
        const TAbiFrameCharts charts = Abi->AbiCharts();
        args.CrtAbiRight = charts.AbiRight;
        args.CrtAbiLeft = charts.AbiLeft;
        args.CrtPwvRight = charts.PwvRight;
        args.CrtPwvLeft = charts.PwvLeft;
        // The remarks are printed only if the profile page reports differing PWV heights.
        args.PrintRemarks = Abi->PwvHeightsDiffer();
    }
    return args;
}

} // namespace

void TFrmMain::CreatePrintCommands()
{
    ActPrintCpl = NewAction("ActPrintCpl", nullptr);
    connect(ActPrintPatient, &QAction::triggered, this, &TFrmMain::ActPrintPatientExecute);
    connect(ActPrintCfg, &QAction::triggered, this, &TFrmMain::ActPrintCfgExecute);
    // Called without a file name, so the method derives one from the GDT result file; the name it
    // returns is not needed here.
    connect(ActPrintCpl, &QAction::triggered, this, [this] { ActPrintCplExecute(); });
    connect(ActCalcList, &QAction::triggered, this, &TFrmMain::ActCalcListExecute);
    ActPrintCfg->setProperty("Connected", true);
    BtnPrintPatient->show();
}

void TFrmMain::ActPrintPatientExecute()
{
    if (!PatientSelected())
        return;
    const TPrintPatient patient = CurrentPrintPatient();
    // A cleaned patient number of 17 gives "vlNX_17.pdf". The name holds no date, so a patient has
    // one such name in the folder.
    OutputOneReport(this, QStringLiteral("vlNX_") + patient.PaNo + QStringLiteral(".pdf"),
                    [&] { return std::make_unique<TPatSheetPrintout>(patient.PaId); });
}

void TFrmMain::BtnPrintGraphClick()
{
    if (!PatientSelected() || !OnRow(DMMain->QryMeasures))
        return;
    // The folder is tested as by the other commands: without one the file would land at "/".
    const TPrintPatient patient = CurrentPrintPatient();
    // The charts are taken as they stand, without RefreshProfiles: the button for this command
    // sits on the profile page itself.
    OutputOneReport(this, QStringLiteral("abi_") + patient.PaNo + QStringLiteral("_p.pdf"),
                    [&] { return std::make_unique<TAbiChartPrintout>(AbiChartArgs(FAppPages[appAbi].get(), patient.PaId)); });
}

void TFrmMain::ActPrintCfgExecute()
{
    // Its reports are those of a measure or period: without one nothing is printed.
    if (!PatientSelected() || !ActivePeriodShown())
        return;
    RunPrintCommand(this, [this] {
        // A changeable copy, because Print may be switched off for this run. If PrinterSetup
        // returns false the whole command ends, PDF files included.
        TOutputPlan plan = ReadOutputPlan();
        // Without a printer the reports are not printed (after a warning); PDF files still are.
        if (plan.Print && !PrinterReady(this))
            plan.Print = false;
        else if (plan.Print && !PrintHooks().PrinterSetup(this))
            return;
        if (!CheckPdfFolder(plan, this))
            return;
        const TPrintPatient patient = CurrentPrintPatient();
        TBusy busy;
        // Every application other than SpO2 takes the blood-pressure configuration.
        const TPrintCfg cfg = FIsAppSpO2 ? ReadSpO2PrintConfig() : ReadPrintConfig();
        // A report can go both ways, first to its PDF file and then to the printer. Adapters
        // return null for a report they do not have, and that is passed over.
        auto output = [&](std::unique_ptr<TPrintout> Printout, const QString &FileName) {
            if (!Printout)
                return;
            if (plan.Pdf)
                WriteReportPdf(*Printout, FileName, this);
            if (plan.Print)
                PrintReport(*Printout, this);
        };
        // The patient sheet needs no adapter or period, so it is output before either is looked
        // up.
        if (cfg.PatientData)
            output(std::make_unique<TPatSheetPrintout>(patient.PaId),
                   PdfFolderFile(plan.PdfFolder, QStringLiteral("vlNX_") + patient.PaNo + QStringLiteral(".pdf")));

        // Ties a configuration flag to its report and to the kind used in its file name. The order
        // in the list is the order of output.
        struct TPart
        {
            bool On;
            TAppReport Report;
            const char *Kind;
        };
        QList<TPart> parts;
        TAppPages *pages = nullptr;
        TFBDataset *periods = nullptr;
        QString prefix;
        TAppReportArgs args;
        if (FIsApp2430 || FIsAppTonara) {
            const TAppId id = FIsApp2430 ? app2430 : appTonara;
            pages = FAppPages[id].get();
            periods = FIsApp2430 ? DMMain->Qry2430Periods : DMMain->QryTonaraPeriods;
            prefix = FIsApp2430 ? QStringLiteral("tm") : QStringLiteral("tona");
            parts = {{cfg.MeasData, rpMeasTable, "m"}, {cfg.SysDia, rpProfileSysDia, "sys"}, {cfg.MAP, rpProfileMap, "map"}, {cfg.PP, rpProfilePP, "pp"}};
            // The shared pulse series live in the lower chart of the profile page last shown.
            const QList<QWidget *> sheets = AppSheets(id); // measures, Sys/Dia, MAP, PP, statistics
            // Only the MAP and PP pages have to be recognised. With MAP in front its own sheet
            // (index 2) is taken; with the measures or statistics page in front it is Sys/Dia
            // (index 1).
            QWidget *shown = PgcMain->currentWidget();
            QWidget *profile = shown == sheets[2] || shown == sheets[3] ? shown : sheets[1];
            TProfileFrameInfo info;
            // If the frame gives no information, PulseChart keeps its initial value; on a null
            // chart the 24-hour adapter takes the lower chart of the report's own frame.
            if (pages && pages->ProfileFrame(profile, info))
                args.PulseChart = info.PulseChart;
        } else if (FIsAppSpO2) {
            pages = FAppPages[appSpO2].get();
            periods = DMMain->QrySpO2Periods;
            prefix = QStringLiteral("spo2");
            parts = {{cfg.SpO2Events, rpSpO2Events, "ev"}, {cfg.SpO2Profiles, rpSpO2Profile, "pr"}};
        }
        // Null when the adapter does not exist or none of the three applications is active; the
        // patient sheet may already have been output by then.
        if (!pages)
            return;
        args.PeId = CurrentKey(periods, "PE_ID");
        const TDateTime start = CurrentDate(periods, "START_DATE");
        // A report is built only if its part is on, and is freed before the next one is built.
        for (const TPart &part : parts)
            if (part.On)
                output(pages->NewReport(part.Report, args),
                       ReportPdfFileName(plan.PdfFolder, prefix, patient.PaNo, start, QLatin1String(part.Kind)));
    });
}

QString TFrmMain::ActPrintCplExecute(const QString &PdfFileName)
{
    // An empty result tells the caller that no file was written.
    if (!PatientSelected() || !OnRow(ActivePeriods()))
        return QString();
    // Set only after the PDF has been written, so a failure or an exception on the way leaves it
    // empty.
    QString written;
    RunPrintCommand(this, [&] {
        const TPrintPatient patient = CurrentPrintPatient();
        TMultiPrintout multi;
        multi.AddPrintout(new TPatSheetPrintout(patient.PaId));
        // release() gives up the pointer, so multi is responsible for the report from here on.
        // Null reports are left out.
        auto add = [&multi](std::unique_ptr<TPrintout> Printout) {
            if (Printout)
                multi.AddPrintout(Printout.release());
        };
        QString prefix;
        TDateTime start = 0;
        if (FIsAppAbi) {
            TAppPages *abi = FAppPages[appAbi].get();
            // The profile page may not have been entered for this patient yet, so its charts are
            // refreshed before AbiCharts hands them out.
            if (abi)
                abi->RefreshProfiles();
            const TAbiFrameCharts charts = abi ? abi->AbiCharts() : TAbiFrameCharts();
            TABIMeasArgs meas;
            meas.PaId = patient.PaId;
            // The measurement report is about the current measure, while the chart page after it
            // is built from the patient key.
            meas.MeId = CurrentKey(DMMain->QryMeasures, "ME_ID");
            meas.Man = charts.Man;
            meas.CrtArmRight = charts.ArmRight;
            meas.CrtArmLeft = charts.ArmLeft;
            meas.CrtLegRight = charts.LegRight;
            meas.CrtLegLeft = charts.LegLeft;
            add(std::make_unique<TABIMeasPrintout>(meas));
            add(std::make_unique<TAbiChartPrintout>(AbiChartArgs(abi, patient.PaId)));
            prefix = QStringLiteral("abi");
            start = CurrentDate(DMMain->QryMeasures, "DATE_PRE");
        } else if (FIsAppTonara || FIsApp2430) {
            const TAppId id = FIsAppTonara ? appTonara : app2430;
            TFBDataset *periods = FIsAppTonara ? DMMain->QryTonaraPeriods : DMMain->Qry2430Periods;
            // The complete printout uses the Sys/Dia page whatever page is in front, unlike the
            // configured one, which follows the page shown.
            QWidget *sysDia = FIsAppTonara ? TshTonProfileSysDia : Tsh2430ProfileSysDia;
            TAppReportArgs args;
            args.PeId = CurrentKey(periods, "PE_ID");
            if (TAppPages *pages = FAppPages[id].get()) {
                // The shared series (and the limit lines) into the Sys/Dia frame's pulse chart.
                MoveSharedSeries(*pages, sysDia);
                // Asked for after the move, so that the pulse chart passed to the report already
                // holds the shared series.
                TProfileFrameInfo info;
                if (pages->ProfileFrame(sysDia, info))
                    args.PulseChart = info.PulseChart;
                add(pages->NewReport(rpProfileSysDia, args));
                add(pages->NewReport(rpMeasTable, args));
                if (FIsAppTonara) {
                    // The weights report is added only if the period has at least one weight. A
                    // count(*) yields one row even when nothing matches, so the field can be read
                    // without testing for a row.
                    TFBStatement st(DMMain->Transaction(), QStringLiteral("select count(*) from weights where pe_id = :peid"));
                    st.ParamByName(QStringLiteral("peid")).SetAsInteger(args.PeId);
                    st.Execute();
                    if (st.Fields(0).AsInteger() > 0)
                        add(pages->NewReport(rpWeights, args));
                }
            }
            prefix = FIsAppTonara ? QStringLiteral("tona") : QStringLiteral("tm");
            start = CurrentDate(periods, "START_DATE");
        } else if (FIsAppSpO2) {
            TAppReportArgs args;
            args.PeId = CurrentKey(DMMain->QrySpO2Periods, "PE_ID");
            if (TAppPages *pages = FAppPages[appSpO2].get()) {
                add(pages->NewReport(rpSpO2Events, args));
                add(pages->NewReport(rpSpO2Profile, args));
            }
            prefix = QStringLiteral("spo2");
            start = CurrentDate(DMMain->QrySpO2Periods, "START_DATE");
        }
        // A name given by the caller wins; otherwise the file goes to the folder of the EXPFILE
        // setting, named after the application, patient and start.
        const QString fileName = !PdfFileName.isEmpty()
                                     ? PdfFileName
                                     : CompletePrintoutFileName(ReadDbSetting(QStringLiteral("EXPFILE")), prefix, patient.PaNo, start);
        if (!WriteReportPdf(multi, fileName, this))
            return;
        written = fileName;
        // Announced only once the file has been written.
        AnnounceReportPdf(fileName);
    });
    return written;
}

void TFrmMain::ActCalcListExecute()
{
    // The list exists for the ABI and the 24-hour application; IsAppABI below tells the report
    // which of the two it is for.
    if (!FIsAppAbi && !FIsApp2430)
        return;
    TDateTime start = 0;
    TDateTime end = 0;
    if (TFrmCalcListSettings::Execute(this, start, end) != IDOK)
        return;
    // The dates are captured by reference, which holds because OutputOneReport runs the lambda
    // before it returns.
    OutputOneReport(this, QStringLiteral("vlnx_cl.pdf"), [&] {
        TBusy busy;
        TCalcListArgs args;
        args.IsAppABI = FIsAppAbi;
        args.Start = start;
        args.End = end;
        return std::make_unique<TCalcListPrintout>(args);
    });
}
