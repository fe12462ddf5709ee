/*
 * Accepts a drag only if it carries at least one local file, then filters the drop again and hands
 * the paths to the callback through a virtual method. Painting runs between two optional
 * callbacks.
 */
#include "qvu/ui/QvuCmpDropFilePanel.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

// Other URLs are left out: two files and a web link give two paths. Missing data gives an empty
// list.
QStringList LocalFiles(const QMimeData *data)
{
    QStringList files;
    if (data && data->hasUrls())
        for (const QUrl &url : data->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

} // namespace

TQxcDropFilePanel::TQxcDropFilePanel(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAcceptDrops(true);
}

void TQxcDropFilePanel::SetEnableDrop(bool Value)
{
    // The handlers test this flag too, so calling setAcceptDrops(true) alone does not enable
    // drops.
    FEnableDrop = Value;
    setAcceptDrops(Value);
}

void TQxcDropFilePanel::DoFilesDropped(const QStringList &Filenames)
{
    if (FOnFilesDropped)
        FOnFilesDropped(Filenames);
}

void TQxcDropFilePanel::dragEnterEvent(QDragEnterEvent *event)
{
    if (FEnableDrop && !LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TQxcDropFilePanel::dragMoveEvent(QDragMoveEvent *event)
{
    if (FEnableDrop && !LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TQxcDropFilePanel::dropEvent(QDropEvent *event)
{
    const QStringList files = LocalFiles(event->mimeData());
    if (!FEnableDrop || files.isEmpty())
        return;
    event->acceptProposedAction();
    DoFilesDropped(files);
}

void TQxcDropFilePanel::paintEvent(QPaintEvent *event)
{
    // Starts false, so the panel paints itself without a callback; once set, the after-paint
    // callback is skipped too.
    bool done = false;
    if (FOnBeforePaint)
        FOnBeforePaint(this, done);
    if (done)
        return;
    QFrame::paintEvent(event);
    if (FOnAfterPaint)
        FOnAfterPaint(this);
}
