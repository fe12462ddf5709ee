#include "vitalog/main/UntTonaraPages.h"

#include "qvu/db/QvuFBClient.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/main/Main.h"
#include "vitalog/selfmeasure/FraTonStatistics.h"

namespace {

class TTonaraPages : public TAppPages
{
public:
    TTonaraPages() : TAppPages(appTonara) {}

    void CreateFrames(TFrmMain &Main) override
    {
        FStatistics = new TFraTonStatistics(Main.TshTonStatistics);
        DockFrame(Main.TshTonStatistics, FStatistics);
    }

    void SetStatistics(int PeId, bool Partial, TDateTime From, TDateTime To) override
    {
        try {
            FStatistics->SetStatistics(PeId, Partial, From, To);
        } catch (const EFBError &e) {
            // The pages keep what they showed.
            RequireDMMain().HandleFBException(e);
        }
    }

private:
    TFraTonStatistics *FStatistics = nullptr;
};

} // namespace

void RegisterTonaraPages()
{
    RegisterAppPages(appTonara, [] { return std::make_unique<TTonaraPages>(); });
}
