/*
 * Holds the program-wide message targets and delivers numbered messages to widgets, queued or at
 * once.
 */
#include "vitalog/core/UntWindowMessages.h"

#include <QCoreApplication>

QPointer<QWidget> MainFormHandle;
QPointer<QWidget> Fra2430EditHandle;
QPointer<QWidget> FraTonaraEditHandle;
QPointer<QWidget> FraSpO2EditHandle;

void PostWindowMessage(QObject *Target, int Msg, qintptr WParam, qintptr LParam)
{
    // The event is created on the heap because postEvent takes ownership; sendEvent does not, so
    // SendWindowMessage keeps its event on the stack.
    if (Target)
        QCoreApplication::postEvent(Target, new TWindowMessage(Msg, WParam, LParam));
}

void SendWindowMessage(QObject *Target, int Msg, qintptr WParam, qintptr LParam)
{
    if (!Target)
        return;
    TWindowMessage message(Msg, WParam, LParam);
    QCoreApplication::sendEvent(Target, &message);
}

const TWindowMessage *WindowMessage(const QEvent *Event, int Msg)
{
    return Event && int(Event->type()) == Msg ? dynamic_cast<const TWindowMessage *>(Event) : nullptr;
}
