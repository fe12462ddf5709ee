// libFuzzer target of the layout-file reader: any bytes may come in; when they give a document,
// saving it, reading that back and saving again must give the same bytes.
#include "qvu/layout/QvuFormQsf.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    TGrFile file;
    if (!file.LoadFromBytes(QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size))))
        return 0;
    const QByteArray first = file.SaveToBytes();
    TGrFile again;
    if (!again.LoadFromBytes(first)) {
        std::fprintf(stderr, "a saved layout file cannot be read back\n");
        std::abort();
    }
    if (again.SaveToBytes() != first) {
        std::fprintf(stderr, "a layout file saved twice gives different bytes\n");
        std::abort();
    }
    return 0;
}
