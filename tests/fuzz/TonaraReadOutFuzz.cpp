// libFuzzer target of the Tonara read-out: the first byte picks the monitor model of the
// trailer that ends the read-out, the second the size of the pieces the line brings, the rest
// is the records the monitor sends.
#include "FuzzDevice.h"
#include "vitalog/devices/BibTonara.h"

#include <cstdint>

namespace {
TDateTime FixedNow()
{
    return EncodeDateTime(2024, 3, 1, 12, 0, 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size < 2)
        return 0;
    static TFuzzDeviceHost host;
    static const QByteArray models[] = {"KT4410", "KT4420", "KT4430"};
    const QByteArray records = QByteArray(reinterpret_cast<const char *>(Data + 2), qsizetype(Size - 2))
                               + TonaraFrames::Trailer(models[Data[0] % 3]);
    TDevTonara dev;
    TTonaraTiming timing;
    timing.SilenceMs = 1000;
    timing.MaxReadMs = 5000;
    timing.NowProc = &FixedNow;
    dev.SetTiming(timing);
    dev.SetChannel(std::make_unique<TFuzzChannel>(records, 1 + Data[1] % 256))->Connect(QString());
    dev.ReadData();
    dev.PeriodMinDateTime();
    dev.PeriodMaxDateTime();
    return 0;
}
