// Writes the program's default layout file from the page table in code:
//     mkqsf [file]      (default: vitalog/reports/vitalognx.qsf below the current folder)
// The file in the tree is this tool's output; the layout contract test holds the two equal.
#include "qvu/core/QvuExceptions.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/layout/QvuFormQsf.h"
#include "vitalog/reports/UntReportLayout.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    UseCNumericLocale();
    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("vitalog/reports/vitalognx.qsf");
    try {
        TGrFile layout;
        BuildReportLayout(layout);
        layout.SaveToFile(file);
    } catch (const EQvuError &e) {
        std::fprintf(stderr, "mkqsf: %s\n", e.what());
        return 1;
    }
    std::printf("mkqsf: %s written\n", qPrintable(file));
    return 0;
}
