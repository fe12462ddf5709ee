#include "qvu/ui/QvuProgramEnd.h"

#include "qvu/core/QvuTermSignal.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace {

bool Ending = false;

} // namespace

bool ProgramEnding()
{
    return Ending;
}

void SetProgramEnding(bool Value)
{
    Ending = Value;
}

void DeclineModalWindows()
{
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            break;
    }
}

void CloseOnTermSignal(const sigset_t &Set, QObject *Parent, const std::function<void()> &Close)
{
    WatchTermSignal(Set, Parent, [Parent, Close] {
        if (!Ending) {
            Ending = true;
            // A box or question that comes up while the program ends is declined too, as is a
            // window that waited for its work (a console program cancelled) before it closed.
            auto *decline = new QTimer(Parent);
            QObject::connect(decline, &QTimer::timeout, Parent, [] { DeclineModalWindows(); });
            decline->start(50);
        }
        DeclineModalWindows();
        QTimer::singleShot(0, Parent, Close);
    });
}
