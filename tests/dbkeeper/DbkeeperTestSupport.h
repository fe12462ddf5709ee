#pragma once

// Helpers of Dbkeeper's window tests: acting on a modal window once it is open, scripted
// answers of the message boxes, and a second private Firebird server of the test's own.

#include "qvu/ui/QvuMisc.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace DbkeeperTest {

// Runs Act on the next modal window of type T as soon as it is the active modal widget
// (polled from the event loop; gives up after 20 s).
template <class T>
void WhenModal(std::function<void(T *)> Act)
{
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, Act] {
        T *w = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!w && clock->elapsed() < 20000)
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (w)
            Act(w);
    });
    timer->start(10);
}

// Answers the next file dialog with File. The dialog's file list fills in a thread of its own
// and may still change the name field after it opened, so the answer is given again on each
// tick until the dialog has closed (gives up after 20 s).
inline void AcceptFileDialog(const QString &File)
{
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    auto *seen = new bool(false);
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, seen, File] {
        auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (d) {
            *seen = true;
            if (auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(File);
            else
                d->selectFile(File);
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
            if (clock->elapsed() < 20000)
                return;
        } else if (!*seen && clock->elapsed() < 20000) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        delete clock;
        delete seen;
    });
    timer->start(10);
}

// Writes build/screenshots/<Name>.png, a window as the user sees it.
inline void Screenshot(QWidget *Widget, const QString &Name)
{
    const QString dir = TestEnv::BinaryDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    Widget->grab().toImage().save(dir + QLatin1Char('/') + Name + QStringLiteral(".png"));
}

// Scripted message boxes: every box is recorded; MsgBox returns IDOK, MsgBox2 the next of
// Answers2 (-2, "cancel", when they run out).
struct TBoxes
{
    static inline QStringList Shown;
    static inline QList<int> Answers2;

    TBoxes()
    {
        Shown.clear();
        Answers2.clear();
        FSaved = MsgBoxProc;
        FSaved2 = MsgBox2Proc;
        MsgBoxProc = [](const QString &Text, unsigned, QWidget *) {
            Shown << Text;
            return IDOK;
        };
        MsgBox2Proc = [](const QString &Text, const QString &Text2, const QString &, unsigned, QWidget *) {
            Shown << Text + QLatin1Char('|') + Text2;
            return Answers2.isEmpty() ? -2 : Answers2.takeFirst();
        };
    }
    ~TBoxes()
    {
        MsgBoxProc = FSaved;
        MsgBox2Proc = FSaved2;
    }

private:
    TMsgBoxProc FSaved;
    TMsgBox2Proc FSaved2;
};

// A private Firebird server of one test (tools/fbserver.sh with a folder and a free port of
// its own), stopped again when the object goes.
using TestDb::TOwnServer;

// A backup that fails after it began to write: a database at Path (created with the embedded
// engine, then closed) whose table T of a few thousand rows has one data page in its middle
// overwritten with zeros, as a disk fault would. gbak opens it, starts writing its file and
// stops at that page ("wrong page type"). False when the database could not be made so.
bool MakeDamagedDatabase(const QString &Path);

} // namespace DbkeeperTest
