/*
 * Loads a window's text table from the compiled-in resources, which are registered once before the
 * first lookup, and centres windows.
 */
#include "vitalog/abpm/Unt2430Texts.h"

#include "vitalog/core/UntDialogs.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// The resources of the recorder's tables (outside any namespace).
static void Init2430Resources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(vitalog_abpm_2430);
        return true;
    }();
    Q_UNUSED(done);
}

TSiLang *New2430Lang(const QString &Name, QObject *Owner)
{
    Init2430Resources();
    return NewProgramLang(QStringLiteral(":/vitalog/abpm/lang/") + Name + QStringLiteral(".lang"), Owner);
}

void CentreOn(QWidget *Window, QWidget *Owner)
{
    // Without an owner or a screen the rectangle stays invalid and the window is not moved.
    // Otherwise half its size is subtracted, since move() sets the top left corner.
    QRect area;
    if (Owner)
        area = Owner->window()->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        Window->move(area.center() - QPoint(Window->width() / 2, Window->height() / 2));
}
