// libFuzzer target of the command-line parser: any text, every kind of option and key case.
#include "qvu/io/QvuCliParser.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size < 1)
        return 0;
    const unsigned mode = Data[0];
    const QString line = QString::fromUtf8(reinterpret_cast<const char *>(Data + 1), qsizetype(Size - 1));
    TCliParser parser;
    parser.Parse(line, OptionTypesFromBits(mode & 15), TOptionCase((mode >> 4) % 3), (mode & 0x80) != 0);
    parser.HasOption(QStringLiteral("days"));
    parser.OptionParamAsInt(QStringLiteral("days"));
    return 0;
}
