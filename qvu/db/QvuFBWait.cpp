#include "qvu/db/QvuFBWait.h"

#include "qvu/db/QvuFBClient.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimerEvent>

#include <functional>
#include <utility>
#include <vector>

namespace {

// How long a call may take before the windows are served meanwhile: most calls are over long
// before, and nothing is painted halfway through a command that did not wait.
constexpr int QuietMs = 250;
// How often the windows are served while a call waits.
constexpr int ServeEveryMs = 30;

bool RepaintsOnly(QEvent::Type type)
{
    switch (type) {
    case QEvent::Expose:
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::LayoutRequest:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::ChildPolished:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::ApplicationFontChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ApplicationStateChange:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::FocusAboutToChange:
    case QEvent::WindowStateChange:
    case QEvent::WindowTitleChange:
    case QEvent::WindowIconChange:
    case QEvent::ModifiedChange:
    case QEvent::ZOrderChange:
    case QEvent::PlatformSurface:
    case QEvent::ScreenChangeInternal:
    case QEvent::WinIdChange:
    case QEvent::CursorChange:
    case QEvent::DynamicPropertyChange:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::ContentsRectChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ParentChange:
    case QEvent::ParentAboutToChange:
    case QEvent::WindowChangeInternal:
    case QEvent::ToolTipChange:
    case QEvent::ReadOnlyChange:
    case QEvent::ThemeChange:
    case QEvent::StyleAnimationUpdate:
        return true;
    default:
        return false;
    }
}

void ServeWindows(const std::function<bool(int)> &finished)
{
    do {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
        // Inside the delivery of held posted work the loop above does not deliver posted events
        // again: the repaints are asked for by their kind.
        for (QEvent::Type type : {QEvent::PolishRequest, QEvent::LayoutRequest, QEvent::UpdateLater, QEvent::UpdateRequest})
            QCoreApplication::sendPostedEvents(nullptr, type);
    } while (!finished(ServeEveryMs));
}

// Sees every event of the thread while a call waits (the user's input, closing a window
// included, is left in the queue by the loop): repaints pass; timers are held and come again
// once the command is over; anything else (work posted before the call) is delivered only
// after the call is over, the windows served meanwhile.
class TWaitFilter : public QObject
{
public:
    explicit TWaitFilter(const std::function<bool(int)> &finished) : FFinished(finished) {}

    // A timer whose tick was swallowed would wait a whole interval more (a stopped one ignores
    // the tick posted here).
    void PostHeldTimers()
    {
        for (const auto &[receiver, id] : FHeldTimers)
            if (receiver)
                QCoreApplication::postEvent(receiver, new QTimerEvent(id));
    }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // Once the call is over nothing is held any more (what the delivered work starts, a
        // box with a timer for instance, works as usual).
        if (RepaintsOnly(type) || FFinished(0))
            return false;
        if (type == QEvent::Timer) {
            const int id = static_cast<QTimerEvent *>(event)->timerId();
            bool known = false;
            for (const auto &[held, heldId] : FHeldTimers)
                known = known || (held == receiver && heldId == id);
            if (!known)
                FHeldTimers.emplace_back(receiver, id);
            return true;
        }
        ServeWindows(FFinished);
        return false;
    }

private:
    const std::function<bool(int)> &FFinished;
    std::vector<std::pair<QPointer<QObject>, int>> FHeldTimers;
};

void WaitServingWindows(const std::function<bool(int)> &finished)
{
    if (finished(QuietMs))
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        finished(-1);
        return;
    }
    TWaitFilter filter(finished);
    app->installEventFilter(&filter);
    const bool gui = qobject_cast<QGuiApplication *>(app) != nullptr;
    if (gui)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ServeWindows(finished);
    if (gui)
        QGuiApplication::restoreOverrideCursor();
    app->removeEventFilter(&filter);
    filter.PostHeldTimers();
}

} // namespace

void InstallDatabaseWaiter()
{
    FBSetCallWaiter(WaitServingWindows);
}
