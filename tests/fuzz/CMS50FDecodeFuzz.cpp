// libFuzzer target of the oximeter's reply decoders: any bytes as the recorder's reply to each
// question, and as a storage stream whose samples are then analysed as a stored read-out is.
#include "vitalog/devices/BibCMS50F.h"
#include "vitalog/devices/BibSpO2.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray reply(reinterpret_cast<const char *>(Data), qsizetype(Size));
    CMS50FDecodeLength(reply);
    const TDateTime start = CMS50FDecodeStartTime(reply);
    CMS50FDecodeDeviceName(reply);
    CMS50FDecodeManufacturer(reply);
    CMS50FDecodeUser(reply);
    for (int pos = 0; pos < reply.size() && pos < 64; ++pos)
        CMS50FDecodeByte(reply, pos, true);

    TO2MeasArray measures;
    CMS50FDecodeStorage(reply, start, measures);
    if (measures.size() != size_t(reply.size() / CMS50FPacketSize * 3)) {
        std::fprintf(stderr, "a storage stream gave another number of samples than its whole packets hold\n");
        std::abort();
    }
    QByteArray o2;
    for (const TO2Meas &m : measures)
        o2 += char(m.O2Val);
    const TO2Statistics stats = ComputeO2Statistics(o2, start);
    for (const TO2Event &e : stats.Events)
        if (e.StartIndex < 0 || e.EndIndex >= o2.size() || e.StartIndex > e.EndIndex) {
            std::fprintf(stderr, "a desaturation event lies outside its recording\n");
            std::abort();
        }
    return 0;
}
