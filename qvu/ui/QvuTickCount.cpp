/*
 * Gives the milliseconds of Qt's precise steady clock, or of the source set through SetTickSource.
 */
#include "qvu/ui/QvuTickCount.h"

#include <QDeadlineTimer>

namespace {

TTickSource Source = nullptr;

} // namespace

quint64 TickCount()
{
    if (Source)
        return Source();
    return quint64(QDeadlineTimer::current(Qt::PreciseTimer).deadline());
}

void SetTickSource(TTickSource ASource)
{
    Source = ASource;
}
