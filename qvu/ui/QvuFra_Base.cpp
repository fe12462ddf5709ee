/*
 * Gives derived frames a common start: a frame without border.
 */
#include "qvu/ui/QvuFra_Base.h"

TFra_Base::TFra_Base(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Fra_Base"));
    setFrameShape(QFrame::NoFrame);
}
