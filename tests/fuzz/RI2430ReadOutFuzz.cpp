// libFuzzer target of the RI-2430 recorder's replies: the first byte picks the question (and
// whether the plan is read first), the second the size of the pieces the line brings, the rest
// is what the recorder answers.
#include "FuzzDevice.h"
#include "vitalog/devices/BibRI2430.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size < 2)
        return 0;
    static TFuzzDeviceHost host;
    const QByteArray replies(reinterpret_cast<const char *>(Data + 2), qsizetype(Size - 2));
    TDevRI2430 dev;
    T2430Timing timing;
    timing.ReplyMs = timing.HeadMs = timing.ReadDataMs = timing.ReadData2Ms = 1000;
    timing.ShortWaitMs = timing.ConditionWaitMs = timing.CountdownStepMs = 0;
    dev.SetTiming(timing);
    dev.SetChannel(std::make_unique<TFuzzChannel>(replies, 1 + Data[1] % 64))->Connect(QString());

    TCond2430 plan;
    if (Data[0] & 0x08)
        dev.GetCondition2(plan); // a sleep-button plan derives the sleep starts of the read-out
    switch (Data[0] % 8) {
    case 0: dev.GetCondition(plan); break;
    case 1: dev.GetCondition2(plan); break;
    case 2: dev.GetMaxInflation(); break;
    case 3: dev.GetTime(); break;
    case 4: case 5: dev.ReadData(); break;
    default: dev.ReadData2(); break;
    }
    // What the storing derives from the readings.
    const TDateTime day = EncodeTime(dev.Condition().StartTime1 % 24, 0, 0, 0);
    const TDateTime night = EncodeTime(dev.Condition().StartTime2 % 24, 0, 0, 0);
    for (const TMeas2430 &m : dev.Measures()) {
        IsNightReading(m.DateTime, day, night);
        MeanArterialPressure(m.Sys, m.Dia);
    }
    dev.PeriodMinDateTime();
    dev.PeriodMaxDateTime();
    return 0;
}
