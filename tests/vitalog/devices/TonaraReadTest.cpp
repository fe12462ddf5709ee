// The Tonara read-out against the monitor simulator, and the rebuild of the readings' years.

#include "vitalog/devices/BibTonara.h"

#include "DeviceTestUtil.h"
#include "qvu/io/QvuComPort.h"
#include "qvu/io/QvuFtdiLib.h"
#include "support/FakeFtdi.h"
#include "support/TonaraSimulator.h"
#include "vitalog/devices/UntDeviceLists.h"

#include <QComboBox>
#include <QElapsedTimer>

namespace {

// Builds a reading as the monitor stores it, without a year; the read-out has to work the year out
// from the present. The pulse is always 64.
TSimReadingTon Ton(int Sys, int Dia, int Month, int Day, int Hour, int Minute, int Err = 0, int IHB = 0)
{
    TSimReadingTon r;
    r.Sys = Sys;
    r.Dia = Dia;
    r.Puls = 64;
    r.Err = Err;
    r.IHB = IHB;
    r.Month = Month;
    r.Day = Day;
    r.Hour = Hour;
    r.Minute = Minute;
    return r;
}

// The clock of the read-out. TheFixedNow reads it at each call, so a test can still move the date
// after SetUp.
TDateTime FixedNow = 0;
TDateTime TheFixedNow()
{
    return FixedNow;
}

class Tonara : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        FixedNow = EncodeDateTime(2024, 5, 10, 12, 0, 0);
        TTonaraTiming timing = QuickTonaraTiming();
        timing.NowProc = &TheFixedNow;
        dev.SetTiming(timing);
        // The simulator has to run before Connect, which opens the port under the path the
        // simulator provides.
        sim.Start();
        dev.SetChannel(std::make_unique<TComPort>());
        Connect();
    }
    void TearDown() override
    {
        sim.Stop();
        DeviceTest::TearDown();
    }
    // 4800 baud, 8 data bits, no parity, 2 stop bits. The cast holds only while the channel is a
    // TComPort. ReadData closes the port, so a test that reads twice calls this again.
    void Connect() { static_cast<TComPort *>(dev.Channel())->Connect(sim.SlavePath(), 4800, 8, paNone, sb2); }

    TTonaraSimulator sim;
    TDevTonara dev;
};

} // namespace

TEST_F(Tonara, ReadsRecordsUntilTheTrailer)
{
    sim.SetModel("KT4430");
    sim.SetReadings({Ton(131, 80, 5, 1, 7, 30), Ton(150, 95, 5, 1, 19, 5, 0, 1), Ton(0, 0, 5, 2, 8, 0, 3)});
    sim.SetButtonDelay(100); // the user takes a moment to press START/STOP
    EXPECT_TRUE(dev.ReadData());
    EXPECT_EQ(sim.Received(), TonaraFrames::Request());
    EXPECT_EQ(dev.DevType(), dtKalemoPC2);
    EXPECT_EQ(DeviceLetter(dev.DevType()), QStringLiteral("L"));
    ASSERT_EQ(dev.Measures().size(), 3);
    // The second record is the one with an irregular heartbeat, so it shows that flag reaching its
    // own reading.
    const TMeasTon &m = dev.Measures().at(1);
    EXPECT_EQ(m.Sys, 150);
    EXPECT_EQ(m.Dia, 95);
    EXPECT_EQ(m.Puls, 64);
    EXPECT_EQ(m.IHB, 1);
    // The record carries only 1 May 19:05; 2024 comes from the fixed present of 10 May 2024.
    EXPECT_NEAR(m.DateTime, EncodeDateTime(2024, 5, 1, 19, 5, 0), 1e-9);
    EXPECT_EQ(dev.Measures().at(2).Err, 3);
    EXPECT_NEAR(dev.PeriodMinDateTime(), EncodeDateTime(2024, 5, 1, 7, 30, 0), 1e-9);
    // The last record has error 3 and no pressures, yet it is kept as a reading and its time still
    // ends the period.
    EXPECT_NEAR(dev.PeriodMaxDateTime(), EncodeDateTime(2024, 5, 2, 8, 0, 0), 1e-9);
    EXPECT_FALSE(dev.Channel()->Connected());
    // The user saw the busy cursor, the transfer window counting down from 6 until the data
    // flowed, then "Reading data...", and heard the beep; everything is closed again.
    EXPECT_EQ(host.MaxBusy, 1);
    EXPECT_EQ(host.Busy, 0);
    EXPECT_EQ(host.TransferWindows, 1);
    EXPECT_FALSE(host.TransferOpen);
    ASSERT_FALSE(host.Countdowns.isEmpty());
    EXPECT_EQ(host.Countdowns.first(), 6);
    EXPECT_TRUE(host.TransferReading);
    EXPECT_EQ(host.Beeps, 1);
}

TEST_F(Tonara, RecordsFailingTheirCheckAreLeftOutBeforeTheYearsAreBuilt)
{
    FixedNow = EncodeDateTime(2024, 1, 5, 12, 0, 0);
    sim.SetReadings({Ton(120, 80, 12, 30, 8, 0), Ton(125, 81, 12, 31, 8, 0), Ton(130, 82, 1, 2, 8, 0)});
    // Positions count from 0, so the reading of 31 December is spoiled. The two left over still
    // lie on either side of the new year and must get 2023 and 2024.
    sim.SetBadChecks({1});
    EXPECT_TRUE(dev.ReadData());
    ASSERT_EQ(dev.Measures().size(), 2);
    EXPECT_EQ(dev.SkippedRecords(), 1);
    EXPECT_NEAR(dev.Measures().at(0).DateTime, EncodeDateTime(2023, 12, 30, 8, 0, 0), 1e-9);
    EXPECT_NEAR(dev.Measures().at(1).DateTime, EncodeDateTime(2024, 1, 2, 8, 0, 0), 1e-9);
    EXPECT_EQ(dev.Measures().at(1).Sys, 130);
}

TEST_F(Tonara, SilenceAndMissingTrailerEndWithoutReadings)
{
    sim.SetReadings({Ton(120, 80, 5, 1, 8, 0)});
    for (int fault = 0; fault < 2; ++fault) {
        sim.SetSilent(fault == 0);
        sim.SetMissingTrailer(fault == 1);
        // The first pass ended with the port closed, so the second fault needs a new connection.
        if (!dev.Channel()->Connected())
            Connect();
        QElapsedTimer t;
        t.start();
        // True does not mean that readings came: silence and a missing trailer both end with true
        // and an empty list. False is what a cancelled read-out or a port that is not connected
        // gives.
        EXPECT_TRUE(dev.ReadData()) << fault;
        EXPECT_TRUE(dev.Measures().isEmpty()) << fault;
        // The read-out has to wait before it gives up, but not for long; the bounds leave room for
        // slow machines.
        EXPECT_GE(t.elapsed(), 300) << fault;
        EXPECT_LT(t.elapsed(), 1500) << fault;
        EXPECT_FALSE(dev.Channel()->Connected());
    }
    EXPECT_EQ(host.Beeps, 0);
    EXPECT_FALSE(host.TransferOpen);
    EXPECT_FALSE(dev.ReadData()); // not connected
}

// A monitor that streams without its trailer: the read-out stops at its size bound or, for a
// slow stream, at its time bound; no readings, the user is told, the port is closed.
TEST_F(Tonara, EndlessStreamStopsAtTheByteBoundAndAtTheTimeBound)
{
    for (bool byTime : {false, true}) {
        SCOPED_TRACE(byTime ? "time bound" : "byte bound");
        TTonaraSimulator endless;
        endless.SetReadings({Ton(120, 80, 5, 1, 8, 0)});
        endless.SetEndlessStream(true);
        // This still takes the timing of the fixture's device, fixed clock included; the local dev
        // that hides it is declared further down.
        TTonaraTiming timing = dev.Timing();
        if (byTime) {
            endless.SetRecordDelay(20); // a record now and then: never silent, slow to fill
            // With a record about every 20 ms the line never falls silent, so only the limit on
            // the total time can end this read-out.
            timing.MaxReadMs = 400;
        } else {
            // Without a record delay the stream reaches 2000 bytes quickly, so the size limit is
            // what stops it.
            timing.MaxReadBytes = 2000;
        }
        endless.Start();
        TDevTonara dev;
        dev.SetTiming(timing);
        dev.SetChannel(std::make_unique<TComPort>())->Connect(endless.SlavePath(), 4800, 8, paNone, sb2);
        // The host is shared by both passes; without clearing, the second would also count the
        // message of the first.
        host.Boxes.clear();
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(dev.ReadData());
        EXPECT_LT(t.elapsed(), 3000);
        if (byTime)
            EXPECT_GE(t.elapsed(), 400);
        EXPECT_TRUE(dev.Measures().isEmpty());
        EXPECT_FALSE(dev.Channel()->Connected());
        EXPECT_FALSE(host.TransferOpen);
        EXPECT_EQ(host.Busy, 0);
        ASSERT_EQ(host.Boxes.size(), 1);
        EXPECT_EQ(host.Boxes.at(0).Text, QStringLiteral("The measuring device kept sending without end. The "
                                                        "transfer was stopped; no readings were taken."));
        EXPECT_EQ(host.Boxes.at(0).Flags & MB_ICONMASK, MB_ICONWARNING);
        EXPECT_EQ(host.Beeps, 0);
    }
}

TEST_F(Tonara, CancelWhileDataFlowsGivesNoReadings)
{
    QList<TSimReadingTon> many;
    // Twenty records at 40 ms each keep the transfer going for about 800 ms, so the cancel arrives
    // while records are still to come.
    for (int i = 0; i < 20; ++i)
        many << Ton(120 + i, 80, 5, 1, 8, i);
    sim.SetReadings(many);
    sim.SetRecordDelay(40);
    host.CancelTransfer = [&] { return host.TransferReading; }; // Cancel once data flows
    EXPECT_FALSE(dev.ReadData());
    EXPECT_TRUE(dev.Measures().isEmpty());
    EXPECT_FALSE(dev.Channel()->Connected());
    EXPECT_FALSE(host.TransferOpen);
    EXPECT_EQ(host.Busy, 0);
}

// A serial adapter pulled out while the monitor sends: the read after the first data raises.
class TVanishingPort : public TComPort
{
public:
    using TComPort::Recv;
    // Overriding this overload would hide the others of TComPort, hence the using declaration
    // above. Empty reads pass through unchanged, so the port fails only after some data has
    // arrived.
    void Recv(QByteArray &Buffer) override
    {
        if (FGone)
            RaiseError<EComPortError>(QStringLiteral("ComPort: Unable to read data: Input/output error"));
        TComPort::Recv(Buffer);
        // A first piece of the first record gets through, however much has arrived by then.
        if (!Buffer.isEmpty()) {
            // Cutting the data to 10 bytes makes the failure fall in the middle of a record, even
            // if several had already arrived together.
            Buffer.truncate(10);
            FGone = true;
        }
    }

private:
    bool FGone = false;
};

TEST_F(Tonara, AChannelErrorEndsTheReadOutWithTheCursorBackAndThePortClosed)
{
    // Replaces the channel that SetUp connected. The device owns the new port; the plain pointer
    // serves to connect it and to check it after the error.
    TVanishingPort *port = dev.SetChannel(std::make_unique<TVanishingPort>());
    port->Connect(sim.SlavePath(), 4800, 8, paNone, sb2);
    sim.SetReadings({Ton(120, 80, 5, 1, 8, 0), Ton(121, 81, 5, 1, 9, 0)});
    sim.SetRecordDelay(40);
    // The error reaches the caller, but only after the read-out has cleaned up: cursor, transfer
    // window and port are checked below.
    EXPECT_THROW(dev.ReadData(), EComPortError);
    EXPECT_EQ(host.MaxBusy, 1);
    EXPECT_EQ(host.Busy, 0);
    EXPECT_FALSE(port->Connected());
    EXPECT_EQ(host.TransferWindows, 1);
    EXPECT_FALSE(host.TransferOpen);
    EXPECT_TRUE(dev.Measures().isEmpty());
}

TEST_F(Tonara, ReadsThroughTheFtdiDriver)
{
    ASSERT_TRUE(FakeFtdi::Available());
    FakeFtdi::Reset();
    // Ties a serial number to the simulator's path, so that opening this fake USB device reaches
    // the same simulated monitor. It must be registered before the first serial number is asked
    // for.
    FakeFtdi::AddDevice(QStringLiteral("FTTON1"), sim.SlavePath());
    LoadFtdiLib();
    QByteArray serial;
    GetFirstFtdiSerialNo(serial);
    TFTDIPort *usb = dev.SetChannel(std::make_unique<TFTDIPort>());
    dev.SetChannelType(ctUSB);
    // The same line settings as in Connect, in the numbers of the FTDI driver: 0 is no parity and
    // 2 is two stop bits.
    usb->Connect(serial, 4800, 8, 0, 2);
    sim.SetReadings({Ton(140, 90, 4, 30, 21, 15)});
    EXPECT_TRUE(dev.ReadData());
    ASSERT_EQ(dev.Measures().size(), 1);
    EXPECT_EQ(dev.DevType(), dtKalemo);
    EXPECT_TRUE(FakeFtdi::CallLog().contains(QStringLiteral("FT_SetBaudRate(4800)")));
    UnloadFtdiLib();
}

TEST(TonaraYears, RebuildAgainstThePresent)
{
    struct TCase
    {
        const char *Name;
        QList<TTonaraStamp> Stamps;
        TDateTime Now;
        QList<TDateTime> Expected;
    };
    // Stamps are month, day, hour, minute, oldest first. The last one gets the latest year that is
    // not in the future, and each earlier one the latest year that does not put it after its
    // successor. So 1 May, 1 April, 1 March read on 5 March 2024 become 2022, 2023, 2024. A 29
    // February falls back to a leap year.
    const QList<TCase> cases = {
        {"29 February read in a leap year", {{2, 29, 8, 0}}, EncodeDateTime(2020, 3, 10, 9, 0, 0),
         {EncodeDateTime(2020, 2, 29, 8, 0, 0)}},
        {"29 February read a year later", {{2, 29, 8, 0}}, EncodeDateTime(2021, 3, 10, 9, 0, 0),
         {EncodeDateTime(2020, 2, 29, 8, 0, 0)}},
        {"across the new year", {{12, 30, 8, 0}, {1, 2, 8, 0}}, EncodeDateTime(2024, 1, 5, 9, 0, 0),
         {EncodeDateTime(2023, 12, 30, 8, 0, 0), EncodeDateTime(2024, 1, 2, 8, 0, 0)}},
        {"last reading in the future", {{6, 18, 7, 0}, {6, 20, 7, 0}}, EncodeDateTime(2024, 6, 10, 9, 0, 0),
         {EncodeDateTime(2023, 6, 18, 7, 0, 0), EncodeDateTime(2023, 6, 20, 7, 0, 0)}},
        {"29 February before a reading of March a year on", {{2, 29, 8, 0}, {3, 1, 8, 0}},
         EncodeDateTime(2023, 3, 5, 9, 0, 0),
         {EncodeDateTime(2020, 2, 29, 8, 0, 0), EncodeDateTime(2023, 3, 1, 8, 0, 0)}},
        {"more than a year back", {{5, 1, 8, 0}, {4, 1, 8, 0}, {3, 1, 8, 0}}, EncodeDateTime(2024, 3, 5, 9, 0, 0),
         {EncodeDateTime(2022, 5, 1, 8, 0, 0), EncodeDateTime(2023, 4, 1, 8, 0, 0),
          EncodeDateTime(2024, 3, 1, 8, 0, 0)}},
    };
    for (const TCase &c : cases) {
        const QList<TDateTime> r = RebuildTonaraYears(c.Stamps, c.Now);
        // Stops at a wrong size, since the loop below reads both lists by the same index.
        ASSERT_EQ(r.size(), c.Expected.size()) << c.Name;
        for (int i = 0; i < r.size(); ++i)
            EXPECT_NEAR(r.at(i), c.Expected.at(i), 1e-9) << c.Name << " #" << i;
    }
}

TEST_F(DeviceTest, TonaraTypesChoiceListsAndCodes)
{
    // Model names and device letters are matched without regard to case, and the model XX0000 ends
    // up as the general dtTonara.
    EXPECT_EQ(DevTypeFromModel(QStringLiteral("kt4420")), dtKalemo);
    EXPECT_EQ(DevTypeFromModel(QStringLiteral("KT4430")), dtKalemoPC2);
    EXPECT_EQ(DevTypeFromModel(QStringLiteral("XX0000")), dtTonara);
    EXPECT_EQ(DevTypeFromLetter(QStringLiteral("S")), dtSystem);
    EXPECT_EQ(DevTypeFromLetter(QStringLiteral("u")), dtTonara);
    EXPECT_EQ(TonRangeFromCode(QStringLiteral("QT")), 4);
    EXPECT_EQ(TonRangeFromCode(QStringLiteral("wk")), 0);
    EXPECT_EQ(TonAddSeriesFromCode(QStringLiteral("NON")), 3);
    EXPECT_EQ(TonAddSeriesFromCode(QStringLiteral("O2")), 0);
    EXPECT_EQ(DeviceName(dtKalemo), QStringLiteral("kalemo PC3"));

    QComboBox list;
    list.addItem(QStringLiteral("kept")); // the lists are added to, not cleared
    FillTonRangeList(&list);
    ASSERT_EQ(list.count(), 7);
    EXPECT_EQ(list.itemText(5), QStringLiteral("Quarter"));
    // The entry added beforehand shifts the positions by one: Quarter is at index 5 but carries 4,
    // the number that the code QT gives above.
    EXPECT_EQ(list.itemData(5).toInt(), 4);
    list.clear();
    FillTonAddSeriesList(&list);
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.itemText(3), QStringLiteral("Hidden"));
    // The list was cleared first, so position and number agree here: 3, as for the code NON.
    EXPECT_EQ(list.itemData(3).toInt(), 3);
}
