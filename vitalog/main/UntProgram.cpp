#include "vitalog/main/UntProgram.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBWait.h"
#include "qvu/io/QvuWinsock11.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuFrmMsgBox.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuProgramEnd.h"
#include "vitalog/core/FrmSplash.h"
#include "vitalog/core/QvuDmLang_NX.h"
#include "vitalog/core/UntDMMain.h"
#include "qvu/io/QvuAbstract.h"
#include "vitalog/devices/UntDeviceObjects.h"
#include "vitalog/main/Main.h"
#include "vitalog/main/UntAppPages.h"

#include <QApplication>

#include <csignal>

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

// SIGTERM ends the program as a close of the main window would, asking nothing (a question
// still open, such as the converter offer while the window is shown, is declined first).
// Before the main window exists it ends the running dialog and the start (ProgramEnding()).
void EndOnTermSignal(const sigset_t &Set, QObject *Parent)
{
    CloseOnTermSignal(Set, Parent, [] {
        if (!FrmMain) {
            QCoreApplication::exit(0);
            return;
        }
        FrmMain->CloseWithoutQuestion();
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
    if (StartAborted || ProgramEnding())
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
    EndOnTermSignal(term, &app);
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
