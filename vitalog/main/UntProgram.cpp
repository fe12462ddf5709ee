#include "vitalog/main/UntProgram.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBWait.h"
#include "qvu/io/QvuWinsock11.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuFrmMsgBox.h"
#include "qvu/ui/QvuMisc.h"
#include "vitalog/core/FrmSplash.h"
#include "vitalog/core/QvuDmLang_NX.h"
#include "vitalog/core/UntDMMain.h"
#include "qvu/io/QvuAbstract.h"
#include "vitalog/devices/UntDeviceObjects.h"
#include "vitalog/main/Main.h"
#include "vitalog/main/UntAppPages.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

// SIGTERM ends the program as a close of the main window would. The signal is blocked in
// every thread from the start (threads inherit the mask, the database engine's too, so no
// blocking call anywhere is interrupted) and read from a signal descriptor in the event loop.
// Before the main window exists it ends the running dialog and the start.
void BlockTermSignal(sigset_t &Set)
{
    sigemptyset(&Set);
    sigaddset(&Set, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &Set, nullptr);
    // A child would inherit the mask across exec and could not be ended by SIGTERM: a forked
    // child (QProcess::startDetached, the desktop's opener) unblocks it before it runs.
    static const bool registered = [] {
        ::pthread_atfork(nullptr, nullptr, [] {
            sigset_t term;
            sigemptyset(&term);
            sigaddset(&term, SIGTERM);
            ::pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
        });
        return true;
    }();
    (void)registered;
}

namespace {

// The application of the program: an exception that no handler caught is only written to the
// main window's trace log (when the device watcher made one); it is never shown. A lost or
// silent database server is the exception: the user must learn it, so it is said (once) as
// every command says it.
class TVitalogApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *Receiver, QEvent *Event) override
    {
        try {
            return QApplication::notify(Receiver, Event);
        } catch (const EFBError &e) {
            LogApplicationException(QString::fromUtf8(e.what()));
            if (IsConnectionLost(e) && DMMain)
                DMMain->HandleFBException(e);
        } catch (const std::exception &e) {
            LogApplicationException(QString::fromUtf8(e.what()));
        } catch (...) {
            LogApplicationException(QStringLiteral("unknown exception"));
        }
        return false;
    }
};

// SIGTERM came before the main window existed: the start ends there.
bool TermBeforeMainWindow = false;

void WatchTermSignal(const sigset_t &Set, QObject *Parent)
{
    const int fd = ::signalfd(-1, &Set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0)
        return;
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, Parent);
    QObject::connect(notifier, &QSocketNotifier::activated, Parent, [fd] {
        signalfd_siginfo info;
        while (::read(fd, &info, sizeof(info)) == ssize_t(sizeof(info))) {
        }
        if (!FrmMain) {
            TermBeforeMainWindow = true;
            QCoreApplication::exit(0);
            return;
        }
        // A question still open (the converter offer while the window is shown) is declined
        // first; the window closes once the question has returned.
        while (QWidget *modal = QApplication::activeModalWidget()) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
            if (QApplication::activeModalWidget() == modal)
                break;
        }
        QTimer::singleShot(0, FrmMain, [] {
            if (FrmMain)
                FrmMain->CloseWithoutQuestion();
        });
    });
}

} // namespace

void LogApplicationException(const QString &Message)
{
    if (FrmMain && FrmMain->Logger())
        FrmMain->Logger()->Log(QStringLiteral("ApplicationException - Message: ") + Message, ltError);
}

TFrmMain *StartVitalogNX(const QStringList &Arguments, const QString &ProgramFolder)
{
    // Unit initialisation.
    DmLangQvu();
    ShowSplash(Arguments, ProgramFolder);
    TFrmMsgBox::SetLangDispatcher(DmLangQvu_NX()->LangDisp());
    LoadWinsock();
    InitDMMainUnit(ProgramFolder);

    // Program block.
    auto *dm = new TDMMain;
    try {
        dm->DataModuleCreate();
    } catch (const std::exception &e) {
        // The application's handler: the error's text; the start goes on without database.
        MsgBox(QString::fromUtf8(e.what()), MB_ICONERROR);
    }
    if (StartAborted || TermBeforeMainWindow)
        return nullptr;
    // The GDT exchange: the request import after start-up, pending results on closing.
    GdtImportRequestProc = [](TFrmMain &Main) { Main.ImportGdtRequest(); };
    GdtPendingResultsProc = [](TFrmMain &Main) { Main.GdtPendingResults(); };
    auto *form = new TFrmMain;
    SetAppMainForm(form);
    form->show();
    return form;
}

void EndVitalogNX()
{
    delete FrmMain;
    SetAppMainForm(nullptr);
    FreeDeviceObjects();
    delete DMMain;
    CloseSplash();
    FinalizeDMMainUnit();
}

int RunVitalogNX(int argc, char **argv)
{
    sigset_t term;
    BlockTermSignal(term);
    TVitalogApplication app(argc, argv);
    UseCNumericLocale();
    InstallDatabaseWaiter();
    QCoreApplication::setApplicationName(QStringLiteral("VitalogNX"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VITALOG_VERSION));
    WatchTermSignal(term, &app);
    int exitCode = 0;
    // The program's application adapters (tests that start the window register their own).
    RegisterProgramAppPages();
    if (StartVitalogNX(QCoreApplication::arguments()))
        exitCode = QApplication::exec();
    EndVitalogNX();
    FreeDmLangQvu_NX();
    FBShutdown();
    return exitCode;
}
