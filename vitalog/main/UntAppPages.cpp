#include "vitalog/main/UntAppPages.h"

#include "qvu/layout/QvuPrint.h"
#include "vitalog/main/UntAbiPages.h"

namespace {

TAppPagesFactory &Factory(TAppId Id)
{
    static TAppPagesFactory factories[AppCount];
    return factories[Id];
}

} // namespace

void RegisterAppPages(TAppId Id, TAppPagesFactory Factory_)
{
    Factory(Id) = std::move(Factory_);
}

bool AppPagesRegistered(TAppId Id)
{
    return bool(Factory(Id));
}

std::unique_ptr<TAppPages> NewAppPages(TAppId Id)
{
    return Factory(Id) ? Factory(Id)() : nullptr;
}

void RegisterProgramAppPages()
{
    // Each application's adapter registers itself here as it comes.
    RegisterAbiPages();
}

std::unique_ptr<TPrintout> TAppPages::NewReport(TAppReport Report, const TAppReportArgs &Args)
{
    (void)Report, (void)Args;
    return nullptr;
}
