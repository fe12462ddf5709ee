// The RI-2430 protocol against the recorder simulator: frames, replies, read-outs, port searches.

#include "vitalog/devices/BibRI2430.h"

#include "DeviceTestUtil.h"
#include "qvu/io/QvuComPort.h"
#include "qvu/io/QvuFtdiLib.h"
#include "qvu/io/QvuUdp.h"
#include "support/FakeFtdi.h"
#include "support/RI2430Simulator.h"
#include "support/UdpListener.h"
#include "support/UdpTraceOn.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace RI2430Frames;

namespace {

// Builds one stored reading for the simulator. When must have the form "2024-03-05 10:00"; other
// text gives an invalid date.
TSimReading2430 Reading(int Sys, int Dia, int Puls, const QString &When, int Err = 0, int Event = 0, int IHB = 0,
                        qint64 ID = 0)
{
    TSimReading2430 r;
    r.Sys = Sys;
    r.Dia = Dia;
    r.Puls = Puls;
    r.Err = Err;
    r.Event = Event;
    r.IHB = IHB;
    r.DateTime = QDateTime::fromString(When, QStringLiteral("yyyy-MM-dd HH:mm"));
    r.ID = ID;
    return r;
}

// Joins the device to the simulator over a real serial channel. The simulator answers on its own,
// so counts of what it received need a wait before they are compared.
class RI2430 : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The device's waits (between a command and its data, before the one Recv that
        // discards the recorder's answer) last until the simulator has answered: a fixed short
        // pause can end before a loaded machine ran the simulator, and the late answer then
        // spoils the next reply.
        host.OnPause = [this](int) { sim.WaitUntilIdle(); };
        // Shortened waits, so that tests of missing answers end quickly.
        dev.SetTiming(Quick2430Timing());
        // The simulator is started first, and the channel then opens its path. The device takes
        // ownership of the channel and hands it back for the Connect call.
        sim.Start();
        dev.SetChannel(std::make_unique<TComPort>())->Connect(sim.SlavePath(), 9600, 8, paNone, sb2);
    }
    void TearDown() override
    {
        // Dropping the channel first closes the line while the simulator's end still exists.
        dev.SetChannel(std::unique_ptr<TChannel>());
        sim.Stop();
        DeviceTest::TearDown();
    }

    TUdpTraceOn trace; // before the device: its logger reads the entry when it is made
    TRI2430Simulator sim;
    TDevRI2430 dev;
};

} // namespace

// The last character of a command is the low byte of the sum of the characters before it, without
// STX. For CPC10 the sum is 0x137, so the check is 0x37, the character 7.
TEST(RI2430Frames, CommandFramesAndCheckCharacters)
{
    // Counting on from 9 leads past the digits: CPC13 sums to 0x13A, which gives a colon, and
    // CPC19 to 0x140, which gives @.
    const QList<QPair<int, QByteArray>> cases = {
        {10, "CPC107"}, {11, "CPC118"}, {12, "CPC129"}, {13, "CPC13:"}, {16, "CPC16="}, {17, "CPC17>"},
        {19, "CPC19@"}, {30, "CPC309"}, {31, "CPC31:"}, {32, "CPC32;"}, {33, "CPC33<"}, {34, "CPC34="},
    };
    for (const auto &[number, frame] : cases)
        EXPECT_EQ(Command(number), QByteArray(1, STX) + frame) << number;
    // Both answers are equal except for their last byte, 0x06 for accepted and 0x0F for refused.
    EXPECT_EQ(Acceptance(), QByteArray("\x01" "PC30" "\x06"));
    EXPECT_EQ(Rejection(), QByteArray("\x01" "PC30" "\x0F"));
}

// A setting goes out in two steps: a command announces it, then a data frame carries the values
// with their length and check.
TEST_F(RI2430, SetTimeSendsTheClockFrameAndTracesIt)
{
    dev.SetTime(EncodeDateTime(2019, 4, 2, 14, 5, 0));
    ASSERT_EQ(sim.DataFrames().size(), 1);
    // After DPC come the length 000A, a 0 and ten hex digits: 77 is 119, the years since 1900,
    // then month 04, day 02, hour 0E for 14 and minute 05. Seconds are not sent.
    const QByteArray body = "DPC000A07704020E05";
    const QByteArray frame = QByteArray(1, STX) + body + char(CheckSum(body));
    EXPECT_EQ(sim.DataFrames().at(0), frame);
    EXPECT_EQ(sim.Commands(), QList<QByteArray>{QByteArray(1, STX) + "CPC31:"});
    EXPECT_EQ(sim.Clock(), QDateTime(QDate(2019, 4, 2), QTime(14, 5)));
    EXPECT_EQ(sim.BadFrames(), 0);

    // Tracing is asynchronous, so the three datagrams, a line between two separators, are awaited
    // before they are compared.
    ASSERT_TRUE(udp.WaitFor(3));
    const QByteArray sep(80, '=');
    // The check goes into the trace as upper-case hex, while the frame beside it contains it as a
    // raw byte.
    const QByteArray check = QByteArray::number(static_cast<unsigned char>(frame.back()), 16).toUpper();
    // The frame goes out as text in the program's ANSI code page.
    const QByteArray line = QString::fromLatin1("I: Command Set Time : " + frame + " - Int : $" + check).toUtf8();
    EXPECT_EQ(udp.Datagrams(), (QList<QByteArray>{sep, line, sep}));
}

// Without the user's trace entry neither programming frames nor read-outs (readings, patient
// identifiers) reach the trace port.
TEST_F(RI2430, TracesNothingWithoutTheUserEntry)
{
    // The simulator's line must be free before the second device opens it.
    dev.SetChannel(std::unique_ptr<TChannel>());
    // Written before the new device is made, because its logger reads the entry only on
    // construction.
    AppRegSettings()->WrBoolean(UdpTraceEnabledEntry, false);
    TDevRI2430 quiet;
    quiet.SetTiming(Quick2430Timing());
    quiet.SetChannel(std::make_unique<TComPort>())->Connect(sim.SlavePath(), 9600, 8, paNone, sb2);
    sim.SetReadings({Reading(150, 90, 80, "2024-03-05 22:00", 0, 0, 1, 1234567890)});
    sim.SetReadoutHead("50PC");
    quiet.SetTime(EncodeDateTime(2019, 4, 2, 14, 5, 0));
    quiet.ReadData2();
    // Shows that the frame was really sent and the reading decoded, so an empty trace is not just
    // the result of nothing happening.
    EXPECT_EQ(sim.DataFrames().size(), 1);
    ASSERT_EQ(quiet.Measures().size(), 1);
    // Gives late datagrams time to arrive; an immediate check for none would prove little.
    udp.Settle(100);
    EXPECT_TRUE(udp.Datagrams().isEmpty());
    quiet.SetChannel(std::unique_ptr<TChannel>());
}

// Pressures travel as hex: 200 is 00C8, behind the length 0004. Reading the value back also makes
// the device send one acceptance.
TEST_F(RI2430, InflationPressuresGoOutAsFourHexDigitsAndComeBack)
{
    dev.SetMaxInflation(200);
    dev.SetInitInflation(140);
    ASSERT_EQ(sim.DataFrames().size(), 2);
    // Starts at index 1 to skip STX, and stops before the check character.
    EXPECT_EQ(sim.DataFrames().at(0).mid(1, 12), QByteArray("DPC0004000C8"));
    EXPECT_EQ(sim.MaxInflation(), 200);
    EXPECT_EQ(sim.InitInflation(), 140);
    EXPECT_EQ(dev.GetMaxInflation(), 200);
    // The acceptance is sent after the value has been decoded, so the simulator may count it a
    // little later than GetMaxInflation returns.
    EXPECT_TRUE(Eventually([&] { return sim.Acceptances() == 1; }));
    ASSERT_TRUE(udp.WaitFor(3));
    // The literal is split after \x02 because D is a hex digit too: written together, the escape
    // would be read as \x02D.
    EXPECT_TRUE(udp.Datagrams().at(1).startsWith("I: Command Set Max Inflation : \x02" "DPC0004000C8"));
}

// Sends one plan with the new command set and then with the old one. They differ in the width of
// the identifier, ten digits against two, which makes the payload 42 or 34 characters long.
TEST_F(RI2430, PlansAreSentWithModeCodeAndZeroTail)
{
    TCond2430 c;
    c.Display = true;
    // 4711 is 0x1267, sent as 0000001267 in the new set.
    c.ID = 4711;
    c.Setting = seSleepButton2430;
    c.Sleep = 30;
    c.StartTime1 = 7;
    c.IntTime1 = 15;
    c.StartTime2 = 22;
    c.IntTime2 = 30;
    c.StartTime3 = 5;
    c.IntTime3 = 60; // not sent
    c.EndTime = 9;   // not sent
    dev.SetCondition2(c);
    ASSERT_EQ(sim.DataFrames().size(), 1);
    EXPECT_EQ(sim.DataFrames().at(0).mid(1, 8), QByteArray("DPC002A0"));
    // In order: display 01, the identifier, mode 02, sleep 1E for 30, then 7 and 15, 22 and 30 as
    // hex pairs, and the third start 05. The 16 zeros stand where the third interval, the further
    // times and the end time would be.
    EXPECT_EQ(sim.DataFrames().at(0).mid(9, 42), QByteArray("01" "0000001267" "02" "1E" "070F" "161E" "05")
                                                    + QByteArray(16, '0'));
    const TSimPlan2430 p = sim.Plan();
    EXPECT_EQ(p.ID, 4711);
    EXPECT_EQ(p.Mode, 2);

    // An identifier of 0 fits the two digits that the old command set has for it.
    c.ID = 0;
    c.Display = false;
    dev.SetCondition(c);
    ASSERT_EQ(sim.DataFrames().size(), 2);
    EXPECT_EQ(sim.DataFrames().at(1).mid(1, 8), QByteArray("DPC00220"));
    // Display 00, identifier 00, mode 02, sleep 1E and first start 07: the same order as before
    // with a shorter identifier.
    EXPECT_EQ(sim.DataFrames().at(1).mid(9, 10), QByteArray("0000021E07"));
    EXPECT_EQ(sim.BadFrames(), 0);
    ASSERT_TRUE(udp.WaitFor(3)); // only the new command set traces its plan
    EXPECT_TRUE(udp.Datagrams().at(1).startsWith("I: Command Set Condition : \x02" "DPC002A0"));
    // A short wait before counting again, so that a late trace of the old command would still be
    // noticed.
    udp.Settle(50);
    EXPECT_EQ(udp.Datagrams().size(), 3);
}

// The opposite direction: the simulator holds a plan and the device decodes it, once with each
// command set.
TEST_F(RI2430, PlanRepliesAreDecodedAndAccepted)
{
    TSimPlan2430 p;
    p.Display = 1;
    p.ID = 123456;
    p.Mode = 3;
    p.Sleep = 20;
    // Twelve different values in the order start, interval, start, interval. A shift by one place
    // would therefore show: 30 must land in IntTime2 and the last one, 8, in IntTime6.
    int times[12] = {6, 15, 23, 30, 1, 2, 3, 4, 5, 6, 7, 8};
    std::copy(std::begin(times), std::end(times), p.Times);
    p.EndTime = 24;
    sim.SetPlan(p);

    TCond2430 c;
    dev.GetCondition2(c);
    EXPECT_EQ(c.ID, 123456);
    EXPECT_TRUE(c.Display);
    EXPECT_EQ(c.Setting, seUserSettings2430);
    EXPECT_EQ(c.Sleep, 20);
    EXPECT_EQ(c.StartTime1, 6);
    EXPECT_EQ(c.IntTime2, 30);
    EXPECT_EQ(c.IntTime6, 8);
    EXPECT_EQ(c.EndTime, 24);
    // The device also keeps the plan it has read, which later evaluation of readings builds on.
    EXPECT_EQ(dev.Condition().ID, 123456);
    EXPECT_TRUE(Eventually([&] { return sim.Acceptances() == 1; }));

    // 0x40 still fits two hex digits; the 123456 from before, 0x1E240, would not.
    p.ID = 0x40; // the old set's identifier has two digits
    sim.SetPlan(p);
    dev.GetCondition(c);
    EXPECT_EQ(c.ID, 0x40);
    EXPECT_TRUE(Eventually([&] { return sim.Acceptances() == 2; }));
    EXPECT_EQ(sim.Commands().last(), QByteArray(1, STX) + "CPC118");
}

// Three queries run for each fault, and each must return its empty value in bounded time: -1 for a
// plan's identifier, 0 for the clock and for the pressure.
TEST_F(RI2430, WrongRepliesGiveEmptyResultsWithoutHanging)
{
    // Accepted and Rejected are the answers expected from the device. A bad check is refused,
    // whereas a reply of the wrong length or none at all is not answered.
    struct TCase
    {
        TRI2430Simulator::TFault Fault;
        int Accepted, Rejected;
    };
    const QList<TCase> cases = {
        {TRI2430Simulator::fShortReply, 0, 0}, // 49 characters: ignored, nothing sent back
        {TRI2430Simulator::fBadCheck, 0, 1},
        {TRI2430Simulator::fSilence, 0, 0},
        {TRI2430Simulator::fSlowHead, 0, 0},
    };
    // The simulator holds a plan with identifier 77, so -1 shows that nothing of the damaged reply
    // got through.
    sim.SetPlan(TSimPlan2430{1, 77});
    for (const TCase &c : cases) {
        sim.SetFault(c.Fault, 400);
        sim.ClearLog();
        // Removes what the previous fault may have left in the input, above all a reply that came
        // too late.
        dev.Channel()->FlushInQueue();
        QElapsedTimer t;
        t.start();
        TCond2430 cond;
        dev.GetCondition(cond);
        EXPECT_EQ(cond.ID, -1) << c.Fault;
        EXPECT_EQ(dev.Condition().ID, -1) << c.Fault;
        EXPECT_EQ(dev.GetTime(), 0.0) << c.Fault;
        EXPECT_EQ(dev.GetMaxInflation(), 0) << c.Fault;
        // Three queries of 300 ms each and 500 ms of slack make 1400 ms.
        EXPECT_LT(t.elapsed(), 3 * 300 + 500) << c.Fault;
        // Every answer counted and every slow reply written (dropped by the next case's flush).
        ASSERT_TRUE(sim.WaitUntilIdle()) << c.Fault;
        EXPECT_EQ(sim.Acceptances(), c.Accepted) << c.Fault;
        // Rejected counts per query, and three queries were made.
        EXPECT_EQ(sim.Rejections(), 3 * c.Rejected) << c.Fault;
        if (c.Fault == TRI2430Simulator::fShortReply)
            EXPECT_EQ(sim.Replies().at(0).size(), 49);
    }
}

// The reply is intact as a frame, so the device accepts it. Only the date inside is impossible,
// which leads to a warning and the time 0.
TEST_F(RI2430, ClockWithInvalidDateIsAcceptedWarnedAndZero)
{
    sim.SetClock(QDateTime(QDate(2021, 6, 30), QTime(9, 41)));
    EXPECT_NEAR(dev.GetTime(), EncodeDateTime(2021, 6, 30, 9, 41, 0), 1e-9);
    sim.SetFault(TRI2430Simulator::fInvalidDate);
    // 0.0 is the same value as for a missing reply; the warning box is what tells the two cases
    // apart.
    EXPECT_EQ(dev.GetTime(), 0.0);
    ASSERT_EQ(host.Boxes.size(), 1);
    EXPECT_EQ(host.Boxes.at(0).Text, QStringLiteral("Invalid argument to date encode"));
    // The flags also hold other bits, so only the icon part is compared.
    EXPECT_EQ(host.Boxes.at(0).Flags & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_TRUE(Eventually([&] { return sim.Acceptances() == 2; }));
}

// Reads the same three readings with both head forms that the old command set allows, so two
// acceptances are expected at the end.
TEST_F(RI2430, OldReadOutDecodesRecordsAndAcceptsBothHeads)
{
    sim.SetReadings({Reading(130, 80, 72, "2024-03-05 10:00", 0, 1, 0, 5), Reading(141, 92, 66, "2024-03-05 10:15", 3),
                     Reading(118, 75, 60, "2024-03-05 10:30")});
    for (const QByteArray head : {QByteArray("30PC"), QByteArray("30CP")}) {
        sim.SetReadoutHead(head);
        dev.ReadData();
        ASSERT_EQ(dev.Measures().size(), 3) << head.constData();
        // The length field is hex: 3 readings × 22 characters = 66 = 0x42.
        EXPECT_EQ(sim.Replies().last().mid(10, 4), QByteArray("0042")); // 66 characters of payload
    }
    const TMeas2430 &m = dev.Measures().at(0);
    EXPECT_EQ(m.Sys, 130);
    EXPECT_EQ(m.Dia, 80);
    EXPECT_EQ(m.Puls, 72);
    EXPECT_EQ(m.Event, 1);
    EXPECT_EQ(m.ID, 5);
    EXPECT_EQ(m.IHB, 0);
    EXPECT_NEAR(m.DateTime, EncodeDateTime(2024, 3, 5, 10, 0, 0), 1e-9);
    EXPECT_EQ(dev.Measures().at(1).Err, 3);
    EXPECT_TRUE(Eventually([&] { return sim.Acceptances() == 2; }));
    EXPECT_EQ(dev.ReadError(), QString());
}

// The new command set is stricter about the head and has room for long identifiers. First comes a
// refused read-out, then a valid one whose trace is compared in full.
TEST_F(RI2430, NewReadOutHeadsChecksAndTrace)
{
    sim.SetReadings({Reading(150, 90, 80, "2024-03-05 22:00", 0, 0, 1, 1234567890),
                     Reading(125, 70, 61, "2024-03-05 22:30")});
    sim.SetReadoutHead("30CP"); // the old command set's alternative head is refused here
    dev.ReadData2();
    EXPECT_TRUE(dev.Measures().isEmpty());
    EXPECT_TRUE(Eventually([&] { return sim.Rejections() == 1; }));

    // Waits for the trace of the refused read-out and discards it, so that the exact comparison
    // below starts with an empty list.
    udp.Settle(50);
    udp.Clear();
    sim.SetReadoutHead("50PC");
    dev.ReadData2();
    ASSERT_EQ(dev.Measures().size(), 2);
    EXPECT_EQ(dev.Measures().at(0).IHB, 1);
    // Needs more than the two hex digits of the old plan identifier; it must come through without
    // being cut.
    EXPECT_EQ(dev.Measures().at(0).ID, 1234567890);
    EXPECT_EQ(dev.Measures().at(0).Sys, 150);
    EXPECT_TRUE(Eventually([&] { return sim.Acceptances() == 1; }));

    ASSERT_TRUE(udp.WaitFor(5));
    const QByteArray reply = sim.Replies().last();
    // Here the check is traced in decimal, unlike the hex form used when a setting is sent.
    const QByteArray check = QByteArray::number(static_cast<unsigned char>(reply.back()));
    const QByteArray sep(80, '=');
    // The computed and the received check are equal for a valid reply, so both lines expect the
    // same number. The raw reply follows after the second separator.
    EXPECT_EQ(udp.Datagrams(), (QList<QByteArray>{sep, "I: Checksum Software : " + check,
                                                   "I: Checksum Device   : " + check, sep,
                                                   QString::fromLatin1("I: " + reply).toUtf8()}));
}

// Whatever the fault, a read-out must end with no readings, an error text and one rejection. Even
// silence is answered with a rejection here, unlike in the plan queries.
TEST_F(RI2430, BrokenReadOutsAreRefusedWithinTheirBounds)
{
    sim.SetReadings({Reading(130, 80, 72, "2024-03-05 10:00"), Reading(120, 80, 72, "2024-03-05 11:00")});
    const QList<TRI2430Simulator::TFault> faults = {TRI2430Simulator::fWrongHead, TRI2430Simulator::fBadCheck,
                                                    TRI2430Simulator::fShortReply, TRI2430Simulator::fSilence,
                                                    TRI2430Simulator::fSlowHead};
    // Changes only the bound for the data and keeps the other quick timings.
    T2430Timing timing = dev.Timing();
    timing.ReadDataMs = 400;
    dev.SetTiming(timing);
    // The slow head comes well after the head bound: at the bound itself it could still
    // arrive in time and the read-out would be valid.
    const int slowHeadMs = 2 * dev.Timing().HeadMs;
    for (TRI2430Simulator::TFault f : faults) {
        sim.SetFault(f, slowHeadMs);
        sim.ClearLog();
        QElapsedTimer t;
        t.start();
        dev.ReadData();
        EXPECT_TRUE(dev.Measures().isEmpty()) << f;
        // An empty list alone could also mean a recorder without readings, so the error text is
        // what marks a failure.
        EXPECT_FALSE(dev.ReadError().isEmpty()) << f; // no proof of an empty recorder
        // 0 means that no single reading can be blamed, because the frame as a whole was refused.
        EXPECT_EQ(dev.DamagedReading(), 0) << f;
        EXPECT_LT(t.elapsed(), 1000) << f;
        // The rejection counted and a slow reply written, then dropped before the next case.
        ASSERT_TRUE(sim.WaitUntilIdle()) << f;
        EXPECT_EQ(sim.Acceptances(), 0) << f;
        EXPECT_EQ(sim.Rejections(), 1) << f;
        // Without this, the late reply of a slow head would be taken for the answer to the next
        // case.
        dev.Channel()->FlushInQueue();
    }
}

// The frame is valid and gets accepted, but one impossible date discards the whole read-out,
// including the good second reading.
TEST_F(RI2430, ReadingWithInvalidDateEmptiesTheReadOutWithoutRaising)
{
    sim.SetReadings({Reading(130, 80, 72, "2024-03-05 10:00"), Reading(120, 80, 72, "2024-03-05 11:00")});
    sim.SetFault(TRI2430Simulator::fInvalidDate);
    EXPECT_NO_THROW(dev.ReadData2());
    EXPECT_TRUE(dev.Measures().isEmpty());
    EXPECT_FALSE(dev.ReadError().isEmpty());
    // Counted from 1: the first of the two readings is the damaged one.
    EXPECT_EQ(dev.DamagedReading(), 1);
    EXPECT_EQ(dev.ReadingsInReply(), 2);
    // The time is given as it was received, with month 13, so that it can be shown although no
    // date can be made of it.
    EXPECT_EQ(dev.DamagedTime(), "2024-13-05 10:00");
    EXPECT_TRUE(Eventually([&] { return sim.Acceptances() == 1; }));
}

// In sleep-button mode the night starts where the sleep bit, value 8 in Event, goes on, and the
// day where it goes off again.
TEST_F(RI2430, SleepButtonReadingsGiveDayAndNightStarts)
{
    TSimPlan2430 p;
    p.Mode = 2;
    p.ID = 9;
    sim.SetPlan(p);
    TCond2430 c;
    // The plan has to be read first, because it tells the device that the sleep button is in use.
    dev.GetCondition2(c);
    ASSERT_EQ(c.Setting, seSleepButton2430);
    sim.SetReadings({Reading(120, 80, 60, "2024-03-05 22:00", 0, 0), Reading(120, 80, 60, "2024-03-05 22:30", 0, 0),
                     Reading(120, 80, 60, "2024-03-05 23:00", 0, 8), Reading(120, 80, 60, "2024-03-05 23:30", 0, 8),
                     Reading(120, 80, 60, "2024-03-06 06:10", 0, 0)});
    dev.ReadData2();
    ASSERT_EQ(dev.Measures().size(), 5);
    // The bit appears at 23:00 and is gone at 06:10, so the night starts at 23:00 and the day at
    // 6:10. The readings around midnight also check the change of date.
    EXPECT_EQ(dev.Condition().StartTime2, 23);
    EXPECT_EQ(dev.Condition().Minutes2, 0);
    EXPECT_EQ(dev.Condition().StartTime1, 6);
    EXPECT_EQ(dev.Condition().Minutes1, 10);

    // Without a change of the sleep bit the held starts stay.
    sim.SetReadings({Reading(120, 80, 60, "2024-03-05 22:00", 0, 8), Reading(120, 80, 60, "2024-03-05 22:30", 0, 8)});
    // 7 and 21 differ from the 6 and 23 found above, so unchanged limits cannot be confused with
    // leftovers of the first read-out.
    TCond2430 limits;
    limits.StartTime1 = 7;
    limits.StartTime2 = 21;
    dev.SetTimeLimits(limits);
    dev.ReadData2();
    EXPECT_EQ(dev.Condition().StartTime1, 7);
    EXPECT_EQ(dev.Condition().StartTime2, 21);
}

// Clearing is a bare command without data. The second half shows that each call on a closed
// channel returns its empty value and sends nothing.
TEST_F(RI2430, ClearMemoryAndClosedChannel)
{
    sim.SetReadings({Reading(130, 80, 72, "2024-03-05 10:00")});
    dev.ClearMemory();
    // STX and the six characters CPC129 make 7 bytes. Waiting for them comes first, because a
    // simulator that has received nothing yet would also count as idle.
    EXPECT_TRUE(sim.WaitForReceived(7));
    ASSERT_TRUE(sim.WaitUntilIdle());
    EXPECT_TRUE(sim.MemoryCleared());
    EXPECT_EQ(sim.Commands(), QList<QByteArray>{QByteArray(1, STX) + "CPC129"});

    dev.Channel()->Disconnect();
    // Cleared after the disconnect, so that any byte found below must come from the calls on the
    // closed channel.
    sim.ClearLog();
    TCond2430 c;
    dev.GetCondition2(c);
    EXPECT_EQ(c.ID, -1);
    EXPECT_EQ(dev.GetTime(), 0.0);
    dev.SetTime(Now());
    dev.ReadData();
    EXPECT_TRUE(dev.Measures().isEmpty());
    ASSERT_TRUE(sim.WaitUntilIdle());
    EXPECT_TRUE(sim.Received().isEmpty());
}

// ---- Port searches -----------------------------------------------------------------------

TEST_F(DeviceTest, ComSearchFindsTheRecorderAmongSeveralPorts)
{
    TPtySimulator silent;
    TPtySimulator echo; // answers with its own bytes: a wrong length
    echo.SetEcho(true);
    TRI2430Simulator recorder;
    silent.Start();
    echo.Start();
    recorder.Start();
    // The recorder comes last: the search has to get past a port that does not exist, one that
    // stays silent and one that echoes.
    SetSerialPorts({QStringLiteral("/dev/nonexistent-port"), silent.SlavePath(), echo.SlavePath(),
                    recorder.SlavePath()});
    TDevRI2430 dev;
    dev.SetTiming(Quick2430Timing());
    EXPECT_EQ(dev.GetAutoCOMPortName(nullptr), recorder.SlavePath());
    EXPECT_EQ(dev.ChannelType(), ctRS232);
    // The search only reports the name. It leaves the channel closed, and the caller must connect
    // it.
    EXPECT_FALSE(dev.Channel()->Connected());
    EXPECT_TRUE(host.Boxes.isEmpty());
}

// A device that opens but is no serial line (/dev/null refuses the line settings) is closed
// again: the search goes on to the recorder and leaves the channel closed, also when it finds
// nothing.
TEST_F(DeviceTest, ComSearchGoesOnAfterAPortThatRefusesItsLineSettings)
{
    TRI2430Simulator recorder;
    recorder.Start();
    TDevRI2430 dev;
    dev.SetTiming(Quick2430Timing());
    SetSerialPorts({QStringLiteral("/dev/null"), recorder.SlavePath()});
    EXPECT_EQ(dev.GetAutoCOMPortName(nullptr), recorder.SlavePath());
    EXPECT_FALSE(dev.Channel()->Connected());
    // Now there is nothing else to find: the result is an empty name, and the refused port must
    // not stay open.
    SetSerialPorts({QStringLiteral("/dev/null")});
    EXPECT_EQ(dev.GetAutoCOMPortName(nullptr), QString());
    EXPECT_FALSE(dev.Channel()->Connected());
    EXPECT_TRUE(host.Boxes.isEmpty());
}

// With two recorders the search cannot choose. It warns, counts down while the system drops the
// unplugged device, and then searches once more.
TEST_F(DeviceTest, ComSearchWarnsForTwoRecordersAndSearchesAgain)
{
    TRI2430Simulator first, second;
    first.Start();
    second.Start();
    SetSerialPorts({first.SlavePath(), second.SlavePath()});
    // Runs while the warning is shown, so the second search finds only the first recorder.
    host.OnBox = [&] { second.Stop(); }; // the user unplugs one recorder
    TDevRI2430 dev;
    dev.SetTiming(Quick2430Timing());
    EXPECT_EQ(dev.GetAutoCOMPortName(nullptr), first.SlavePath());
    ASSERT_EQ(host.Boxes.size(), 1);
    EXPECT_EQ(host.Boxes.at(0).Text, QStringLiteral("Interface"));
    EXPECT_EQ(host.Boxes.at(0).Text2, QStringLiteral("Only one RI-2430 may be connected. Found 2. "
                                                     "Please disconnect all further devices an then click on <OK>."));
    EXPECT_EQ(host.Boxes.at(0).Flags & MB_ICONMASK, MB_ICONWARNING);
    const QString head = QStringLiteral("Please wait until device will be removed from system.\n");
    // The count-down from 5 to 0, one step a second, then the popup is closed.
    EXPECT_EQ(host.Popups, (QStringList{head + "5 Seconds", head + "4 Seconds", head + "3 Seconds",
                                        head + "2 Seconds", head + "1 Second", head + "0 Seconds"}));
    // Six texts from 5 to 0 have five pauses between them, one for each step.
    EXPECT_EQ(host.Pauses, QList<int>(5, dev.Timing().CountdownStepMs));
    EXPECT_EQ(host.OpenPopups, 0);
}

TEST_F(DeviceTest, UsbSearchFindsTheRecorderBehindTheDriver)
{
    // Stops here if the fake driver is not in place, since the later calls depend on it.
    ASSERT_TRUE(FakeFtdi::Available());
    TRI2430Simulator recorder;
    recorder.Start();
    // The fake driver keeps its devices and call log globally, so what earlier tests left is
    // removed first.
    FakeFtdi::Reset();
    // Listed before the recorder, so the search must reject a device that only returns its own
    // bytes and go on.
    FakeFtdi::AddDevice(QStringLiteral("FT0001"));                        // loopback: its own bytes
    FakeFtdi::AddDevice(QStringLiteral("FT2430"), recorder.SlavePath());  // the recorder
    LoadFtdiLib();
    TDevRI2430 dev;
    dev.SetTiming(Quick2430Timing());
    EXPECT_EQ(dev.GetAutoUSBPortName(nullptr), QStringLiteral("FT2430"));
    EXPECT_EQ(dev.ChannelType(), ctUSB);
    EXPECT_FALSE(dev.Channel()->Connected());
    // The device is opened by its serial number, and the baud rate is set directly after that.
    EXPECT_TRUE(FakeFtdi::CallLog().contains(QStringLiteral("FT_OpenEx(FT2430);FT_SetBaudRate(9600)")));

    // The recorder is still attached, so the empty name is due to the failed count alone.
    FakeFtdi::SetListStatus(4); // counting fails: the search ends at once
    EXPECT_EQ(dev.GetAutoUSBPortName(nullptr), QString());
    UnloadFtdiLib();
    // Drops boxes from the steps above, so that the check below covers only the search without the
    // library.
    windowBoxes.clear();

    // Without the driver library the search ends at once and nothing is shown.
    EXPECT_EQ(dev.GetAutoUSBPortName(nullptr), QString());
    EXPECT_TRUE(windowBoxes.isEmpty()) << windowBoxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(host.Boxes.isEmpty());
}
