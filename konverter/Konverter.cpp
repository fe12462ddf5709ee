// Konverter: copies the patients and measurements of an older database of the product family
// (the ABI program's, the oldest generation's, NX 4, NX 5) into the current product database.

#include "konverter/UntDM.h"
#include "konverter/UntMain.h"
#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/core/QvuTermSignal.h"
#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBWait.h"
#include "qvu/io/QvuWinsock11.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuProgramEnd.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // SIGTERM closes the window as the close command does, asking nothing; a running migration
    // stops and keeps nothing (blocked before any thread exists, so the Firebird client's own
    // handler never takes it).
    sigset_t term;
    BlockTermSignal(term);
    QApplication app(argc, argv);
    UseCNumericLocale();
    InstallDatabaseWaiter();
    QCoreApplication::setApplicationName(QStringLiteral("Konverter"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KONVERTER_VERSION));
    DmLangQvu();
    LoadWinsock();
    int exitCode = 0;
    {
        TDM dm(AppFolder());
        dm.DataModuleCreate();
        TFrmMain form(dm);
        SetAppMainForm(&form);
        form.show();
        CloseOnTermSignal(term, &form, [&form] { form.close(); });
        exitCode = QApplication::exec();
        SetAppMainForm(nullptr);
    }
    FBShutdown();
    return exitCode;
}
