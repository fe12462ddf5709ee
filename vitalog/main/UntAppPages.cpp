/*
 * Keeps a table with one adapter factory per application: registering stores a factory, and asking
 * for an adapter runs it and hands over a new object. The helpers put frames into their sheets and
 * pass database errors raised while drawing to the data module. Ids index the table directly, so
 * they must lie between 0 and AppCount - 1.
 */
#include "vitalog/main/UntAppPages.h"

#include "qvu/db/QvuFBClient.h"
#include "qvu/layout/QvuPrint.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/main/Unt2430Pages.h"
#include "vitalog/main/UntAbiPages.h"
#include "vitalog/main/UntTonaraPages.h"
#include "vitalog/main/UntSpO2Pages.h"

#include <QVBoxLayout>

namespace {

TAppPagesFactory &Factory(TAppId Id)
{
    // Built on first use, so even a registration that runs before main finds the table ready.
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
    // Calling an empty std::function would throw, hence the test first.
    return Factory(Id) ? Factory(Id)() : nullptr;
}

void DockFrame(QWidget *Sheet, QWidget *Frame)
{
    auto *l = new QVBoxLayout(Sheet);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(Frame);
}

void RunSayingDbError(const std::function<void()> &Redraw)
{
    try {
        Redraw();
    } catch (const EFBError &e) {
        RequireDMMain().HandleFBException(e);
    }
}

void FillStatisticsPage(bool NotRead, const std::function<void()> &Fill, const std::function<void(bool NotRead)> &Empty)
{
    if (NotRead) {
        Empty(true);
        return;
    }
    try {
        Fill();
    } catch (const EFBError &e) {
        // Emptied before the error is reported, so no half-built page is left behind it.
        Empty(IsConnectionLost(e));
        RequireDMMain().HandleFBException(e);
    }
}

void RegisterProgramAppPages()
{
    // Each application's adapter registers itself here as it comes.
    RegisterAbiPages();
    Register2430Pages();
    RegisterTonaraPages();
    RegisterSpO2Pages();
}

std::unique_ptr<TPrintout> TAppPages::NewReport(TAppReport Report, const TAppReportArgs &Args)
{
    (void)Report, (void)Args;
    return nullptr;
}
