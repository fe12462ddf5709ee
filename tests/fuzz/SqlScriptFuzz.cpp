// libFuzzer target of the SQL script splitter: any text; an unterminated string or comment is
// refused with its error.
#include "qvu/db/QvuFBScript.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    try {
        FBSplitScript(QString::fromUtf8(reinterpret_cast<const char *>(Data), qsizetype(Size)));
    } catch (const EQvuError &) {
    }
    return 0;
}
