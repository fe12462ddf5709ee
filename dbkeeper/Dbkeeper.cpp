// Dbkeeper: the administration program for Firebird databases.

#include "dbkeeper/Bib.h"
#include "dbkeeper/Main.h"
#include "dbkeeper/UntDmLang.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBWait.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuFrmMsgBox.h"
#include "qvu/ui/QvuMisc.h"

#include <QApplication>

int main(int argc, char **argv)
{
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
    const int result = app.exec();
    FreeAppSettings();
    return result;
}
