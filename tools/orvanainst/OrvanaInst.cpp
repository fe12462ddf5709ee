// OrvanaInst: started from the installation source, it starts the setups found beside it and
// installs the shipped database file into a folder the user picks.

#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuStrings.h"
#include "tools/orvanainst/UntMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    UseCNumericLocale();
    QApplication::setApplicationDisplayName(QStringLiteral("Orvana Vitalog NX Installation"));
    TFrmMain form(AppFolder());
    form.exec();
    return 0;
}
