#include "qvu/ui/QvuShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

TShellOpener &Opener()
{
    static TShellOpener opener = [](const QString &Target) {
        const QUrl url = Target.contains(QLatin1String("://")) ? QUrl(Target) : QUrl::fromLocalFile(Target);
        return QDesktopServices::openUrl(url);
    };
    return opener;
}

} // namespace

bool ShellOpen(const QString &Target)
{
    return Opener() && Opener()(Target);
}

TShellOpener SetShellOpener(TShellOpener Opener)
{
    TShellOpener previous = std::move(::Opener());
    ::Opener() = std::move(Opener);
    return previous;
}
