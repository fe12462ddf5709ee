// libFuzzer target of the XML tree: any bytes may come in; a document that loads saves, and
// what it saved loads back.
#include "qvu/xml/QvuXmlBaum.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    TXmlBaum tree(QStringLiteral("root"), encUtf8);
    try {
        tree.LoadFromString(QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)));
    } catch (const EXmlBaumError &) {
        return 0;
    }
    const QByteArray first = tree.SaveToString(encUtf8);
    TXmlBaum again(QStringLiteral("root"), encUtf8);
    try {
        again.LoadFromString(first);
    } catch (const EXmlBaumError &e) {
        std::fprintf(stderr, "a saved tree cannot be read back: %s\n", e.what());
        std::abort();
    }
    again.SaveToString(encUtf8);
    return 0;
}
