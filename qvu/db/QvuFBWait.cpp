#include "qvu/db/QvuFBWait.h"

#include "qvu/db/QvuFBClient.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include <QtGui/qevent.h>

#include <functional>

namespace {

// How long a call may take before the windows are served meanwhile: most calls are over long
// before, and nothing is painted halfway through a command that did not wait.
constexpr int QuietMs = 250;
// How often the windows are served while a call waits.
constexpr int ServeEveryMs = 30;
// How often every window shows its picture again (one that was covered and uncovered meanwhile
// has asked for it in vain: the thread does not read the window system's news while it waits).
constexpr int ShowAgainEveryMs = 200;

// Serves the windows once without running anything else of the thread: what asked to be
// polished, laid out or painted is, and (showAgain) every window shows its picture again from
// what it has painted. The thread's event loop does not run: no timer fires, no work posted
// to it is delivered, no input is read, and no window is closed; all of that comes once the
// command is over and the thread is back in its loop.
void ServeWindowsOnce(bool showAgain)
{
    for (QEvent::Type type : {QEvent::PolishRequest, QEvent::LayoutRequest, QEvent::UpdateLater, QEvent::UpdateRequest})
        QCoreApplication::sendPostedEvents(nullptr, type);
    if (!showAgain)
        return;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || !window->isExposed())
            continue;
        // As the window system asks for it when a window is uncovered: the painted picture is
        // put on the screen again; what is out of date is painted first.
        QExposeEvent exposed(QRegion(QRect(QPoint(), window->size())));
        QCoreApplication::sendEvent(window, &exposed);
    }
}

void WaitServingWindows(const std::function<bool(int)> &finished)
{
    if (finished(QuietMs))
        return;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        finished(-1);
        return;
    }
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QElapsedTimer sinceShown;
    sinceShown.start();
    ServeWindowsOnce(true);
    while (!finished(ServeEveryMs)) {
        const bool showAgain = sinceShown.elapsed() >= ShowAgainEveryMs;
        if (showAgain)
            sinceShown.restart();
        ServeWindowsOnce(showAgain);
    }
    QGuiApplication::restoreOverrideCursor();
}

} // namespace

void InstallDatabaseWaiter()
{
    FBSetCallWaiter(WaitServingWindows);
    FBSetDefaultAnswerCheck(FBProgramAnswerCheck, FBProgramAnswerProbe, FBProgramConnectTimeout);
}
