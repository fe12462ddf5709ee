// Shows a sizeable window on a real X display the way the library's forms do (placement
// restored in showEvent, saved on hiding), once, and prints the placement it stored. Run by
// the placement test under Xvfb and a window manager: form-placement-probe INI-FILE.
#include "qvu/settings/QvuSettings.h"
#include "qvu/ui/QvuMiscForms.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <cstdio>

namespace {

class TFrmProbe : public QWidget
{
public:
    explicit TFrmProbe(TSettings &Store) : FStore(Store)
    {
        setObjectName(QStringLiteral("FrmProbe"));
        resize(420, 280);
    }

protected:
    void showEvent(QShowEvent *Event) override
    {
        RestoreFormPlacement(this, &FStore);
        QWidget::showEvent(Event);
    }

private:
    TSettings &FStore;
};

// Lets the window manager frame and place the window (its frame stays put for a while).
void Settle(QWidget &Form)
{
    QElapsedTimer t;
    t.start();
    QRect last;
    qint64 stableSince = 0;
    while (t.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
        const QRect now = Form.frameGeometry();
        if (now != last) {
            last = now;
            stableSince = t.elapsed();
        } else if (Form.isVisible() && Form.frameGeometry() != Form.geometry() && t.elapsed() - stableSince > 500) {
            return;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    TIniSettings store(QString::fromLocal8Bit(argv[1]), false);
    TFrmProbe form(store);
    form.show();
    Settle(form);
    SaveFormPlacement(&form, &store);
    const QRect f = form.frameGeometry(), g = form.geometry();
    std::printf("%s|frame %d,%d %dx%d|client %d,%d %dx%d\n",
                qPrintable(store.RdString(QStringLiteral("Forms\rFrmProbe"))), f.x(), f.y(), f.width(), f.height(), g.x(),
                g.y(), g.width(), g.height());
    return 0;
}
