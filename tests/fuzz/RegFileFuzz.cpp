// libFuzzer target of the .reg store's reader: any bytes may come in; what it writes back reads
// to the same keys.
#include "qvu/settings/QvuRegFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    TRegFile file;
    file.Parse(QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)));
    const QByteArray text = file.Text(QStringLiteral("HKEY_CURRENT_USER"));
    TRegFile again;
    again.Parse(text);
    if (again.Text(QStringLiteral("HKEY_CURRENT_USER")) != text) {
        std::fprintf(stderr, "a written file reads back differently\n");
        std::abort();
    }
    return 0;
}
