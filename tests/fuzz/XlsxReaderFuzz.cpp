// libFuzzer target of the workbook reader: any bytes as an .xlsx file.
#include "qvu/export/QvuExcelModel.h"
#include "qvu/export/QvuExcelReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("fuzz.xlsx"));
    {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(reinterpret_cast<const char *>(Data), qint64(Size));
    }
    try {
        ReadXlsxWorkbook(name);
    } catch (const EQvuError &) {
    }
    return 0;
}
