/*
 * Opens a file through one shared function object that can be swapped.
 */
#include "qvu/export/QvuShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

TDocumentOpener &Opener()
{
    static TDocumentOpener opener = [](const QString &fileName) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
    };
    return opener;
}

} // namespace

bool ShellOpenFile(const QString &FileName)
{
    // An empty opener yields false instead of the exception std::function throws when called
    // empty.
    return Opener() && Opener()(FileName);
}

TDocumentOpener SetDocumentOpener(TDocumentOpener Opener)
{
    TDocumentOpener old = std::move(::Opener());
    ::Opener() = std::move(Opener);
    return old;
}
