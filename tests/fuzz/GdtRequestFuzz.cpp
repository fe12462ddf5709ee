// libFuzzer target of the GDT request parser and the record reader: any bytes, in the 8-bit
// form and with the UTF-8 setting (the first byte chooses).
#include "vitalog/main/UntGdtRecord.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size < 1)
        return 0;
    const bool utf8 = (Data[0] & 1) != 0;
    const QByteArray file(reinterpret_cast<const char *>(Data + 1), qsizetype(Size - 1));
    TGdtRequest request;
    ParseGdtRequest(file, utf8, TGdtCodePages(), request);
    QList<TGdtField> fields;
    ReadGdtRecord(file, utf8, TGdtCodePages(), fields);
    return 0;
}
