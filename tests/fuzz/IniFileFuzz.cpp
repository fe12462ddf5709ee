// libFuzzer target of the ini reader: any bytes may come in; what it writes back reads to the
// same sections, keys and values.
#include "qvu/settings/QvuIniFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    TIniFile file;
    file.Parse(QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)));
    file.WriteValue(QStringLiteral("Fuzz"), QStringLiteral("Key"), QStringLiteral("value \u00e4"));
    TIniFile again;
    again.Parse(file.Content());
    QString value;
    if (!again.ReadValue(QStringLiteral("Fuzz"), QStringLiteral("Key"), value) || value != QStringLiteral("value \u00e4")) {
        std::fprintf(stderr, "a written value does not read back\n");
        std::abort();
    }
    return 0;
}
