/*
 * Connects the self-measurement pages to the main window. The adapter passes data source, date
 * range and shared series requests on to the series editor, and hands statistics and print
 * requests to the statistics page and the profile frames. Its methods use the frame pointers
 * without a null test, so the frames have to exist before the window asks for anything. For a
 * print sheet, a frame or the editor supplies the arguments, and the period comes from the caller.
 */
#include "vitalog/main/UntTonaraPages.h"

#include "qvu/db/QvuFBClient.h"
#include "qvu/settings/QvuAppSettings.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/main/Main.h"
#include "vitalog/reports/BibListPrintouts.h"
#include "vitalog/reports/BibTonPrintouts.h"
#include "vitalog/selfmeasure/FraTonProfiles.h"
#include "vitalog/selfmeasure/FraTonStatistics.h"
#include "vitalog/selfmeasure/FraTonaraEdit.h"

#include <QComboBox>
#include <QLabel>

namespace {

class TTonaraPages : public TProfileAppPages<TFraTonaraEdit, TFraTonProfile, TFraTonProfileSysDia, TFraTonProfileMap,
                                             TFraTonProfilePP, TFraTonStatistics>
{
public:
    TTonaraPages() : TProfileAppPages(appTonara) {}

    void CreateFrames(TFrmMain &Main) override
    {
        TProfileAppPages::CreateFrames(Main.TshTonProfileSysDia, Main.TshTonProfileMap, Main.TshTonProfilePP, Main.TshTonStatistics,
                                       Main.TshTonMeasures);
    }
    void HookDataSources() override { FEdit->HookDataSources(); }
    void DetachDataSources() override { FEdit->DetachDataSources(); }
    QList<QAbstractSeries *> SharedSeries() const override { return FEdit->SharedSeries(); }
    void DateRange(bool &Partial, TDateTime &From, TDateTime &To) const override
    {
        Partial = FEdit->Partial();
        From = FEdit->DateFrom();
        To = FEdit->DateTo();
    }
    void SetDateRange(TDateTime From, TDateTime To) override { FEdit->SetDateRange(From, To); }

    void SetStatistics(int PeId, bool Partial, TDateTime From, TDateTime To) override
    {
        // FillStatisticsPage gets the editor's read failure and two callbacks: one fills the page
        // for the requested period, the other shows "not read" or empties the page with period 0.
        FillStatisticsPage(
            FEdit->ReadFailed(), [&] { FStatistics->SetStatistics(PeId, Partial, From, To); },
            [this](bool NotRead) { NotRead ? FStatistics->ShowNotRead() : FStatistics->SetStatistics(0); });
    }

    std::unique_ptr<TPrintout> NewReport(TAppReport Report, const TAppReportArgs &Args) override
    {
        if (Report == rpMeasTable) {
            TTonListArgs args = FEdit->ListArgs();
            args.PeId = Args.PeId;
            return std::make_unique<TTonMeasPrintout>(args);
        }
        // The weight sheet has no frame of its own and takes the arguments of FSysDia. The casts
        // give the branches of the conditional one common pointer type.
        TFraTonProfile *frame = Report == rpProfileSysDia ? static_cast<TFraTonProfile *>(FSysDia)
                                : Report == rpProfileMap  ? static_cast<TFraTonProfile *>(FMap)
                                : Report == rpProfilePP   ? static_cast<TFraTonProfile *>(FPP)
                                : Report == rpWeights     ? static_cast<TFraTonProfile *>(FSysDia)
                                                          : nullptr;
        // A report kind not listed above yields null, so the caller has to test the result.
        if (!frame)
            return nullptr;
        // The lower chart of the page last shown holds the shared series; the profile is the page's.
        QChart *lower = Args.PulseChart ? Args.PulseChart : frame->LowerChart();
        if (Report == rpWeights) {
            TTonWeightArgs args = frame->WeightArgs();
            args.PeId = Args.PeId;
            args.CrtBMIWeight = lower;
            return std::make_unique<TTonWeightPrintout>(args);
        }
        TTonProfileArgs args = frame->ProfileArgs();
        args.PeId = Args.PeId;
        args.CrtPuls = lower;
        return std::make_unique<TTonProfilePrintout>(args);
    }

    void StoreOptions() override
    {
        AppRegSettings()->WrString(QStringLiteral("Misc\rAdditionalSeries"), TonAddSeriesCode(FSysDia->AdditionalSeries()));
    }

};

} // namespace

void RegisterTonaraPages()
{
    // Registers a factory, not an object: an adapter is built when the factory is called.
    RegisterAppPages(appTonara, [] { return std::make_unique<TTonaraPages>(); });
}
