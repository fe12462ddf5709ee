// Dbkeeper: the administration program for Firebird databases.

#include "dbkeeper/Bib.h"
#include "dbkeeper/Main.h"
#include "dbkeeper/UntDmLang.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/core/QvuTermSignal.h"
#include "qvu/db/QvuFBWait.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuFrmMsgBox.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuProgramEnd.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // SIGTERM closes the window as the close command does, asking nothing (blocked before any
    // thread exists, so the Firebird client's own handler never takes it).
    sigset_t term;
    BlockTermSignal(term);
    QApplication app(argc, argv);
    UseCNumericLocale();
    InstallDatabaseWaiter();
    QApplication::setApplicationName(QStringLiteral("Dbkeeper"));
    InitDbkeeperResources();
    InstallMsgBoxRoutines();
    InitAppSettings(DbkeeperRegKey);
    TFrmMain form;
    TDmLang lang;
    SetAppMainForm(&form);
    form.show();
    CloseOnTermSignal(term, &form, [&form] { form.close(); });
    const int result = app.exec();
    FreeAppSettings();
    return result;
}
