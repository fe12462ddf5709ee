/*
 * A label styled as a link that keeps a URL and emits Clicked, leaving the opening to the
 * receiver.
 */
#include "qvu/ui/QvuCmpShell.h"

#include <QMouseEvent>

TQxcHyperlinkLabel::TQxcHyperlinkLabel(QWidget *parent) : QLabel(parent)
{
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    setPalette(pal);
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
}

void TQxcHyperlinkLabel::SetURL(const QString &Value)
{
    if (Value == FUrl)
        return;
    // Compares with the old URL, so it must precede the assignment; a tool tip set to other text
    // stays.
    if (toolTip().isEmpty() || toolTip() == FUrl)
        setToolTip(Value);
    FUrl = Value;
}

void TQxcHyperlinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // A press released outside the label does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}
