#include "vitalog/devices/BibCMS50F.h"

#include "qvu/io/QvuUdp.h"
#include "support/CMS50FSimulator.h"
#include "support/UdpListener.h"
#include "support/UdpTraceOn.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace {

using TSample = TCMS50FSimulator::TSample;

QByteArray Hex(const char *Text)
{
    return QByteArray::fromHex(Text);
}

// Protocol waits as the program has them, with a shorter end-of-stream silence.
TCMS50FTiming TestTiming()
{
    TCMS50FTiming t;
    t.SilenceEnd = 200;
    return t;
}

class CMS50FDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Sim.Start();
        Dev.SetTiming(TestTiming());
        Dev.Channel()->Connect(Sim.SlavePath(), 115200, 8, paNone, sb1);
    }

    TCMS50FSimulator Sim;
    TDevCMS50F Dev;
};

} // namespace

// ---- Frame coding --------------------------------------------------------------------------

TEST(CMS50FFrames, CommandAndValueFramesCarryBit7InTheHighBitByte)
{
    EXPECT_EQ(CMS50FCommandFrame(cmdStorageDataLength), Hex("7D81A4808080808080"));
    EXPECT_EQ(CMS50FCommandFrame(cmdStopSendingData), Hex("7D81A7808080808080"));
    // Values at and above 0x80 set their bit in the high-bit byte (bit n for value n).
    const quint8 values[7] = {0xB2, 0x14, 0x80, 0x0C, 0xFF, 0x07, 0x00};
    EXPECT_EQ(CMS50FEncodeFrame(0x7D, values), Hex("7D95B294808C FF8780"));
}

TEST(CMS50FFrames, DecodingRestoresBit7FromTheHighBitByteOfItsOwnFrame)
{
    // Two frames: the second frame's high-bit byte (0x88: bit 3) belongs to position 14.
    const QByteArray reply = Hex("7D81A4808080808080") + Hex("7D 88 80 80 80 8A 80 80 80");
    EXPECT_EQ(CMS50FDecodeByte(reply, 2, true), 0xA4);
    EXPECT_EQ(CMS50FDecodeByte(reply, 2, false), 0x24);
    EXPECT_EQ(CMS50FDecodeByte(reply, 14, true), 0x8A);
    EXPECT_EQ(CMS50FDecodeByte(reply, 13, true), 0x00);
}

// Replies below are built byte by byte from the recorder family's published layout: the
// package type, the high-bit byte, then the data bytes (user, segment, ... for the length and
// the start time).
TEST(CMS50FFrames, LengthDecodesLittleEndianHalvedWithTheRecordersQuirk)
{
    struct Case {
        const char *Reply;
        int Length;
    } cases[] = {
        {"08 80 80 80 80 8A 80 80", 1280},            // bytes 4..7 = 80 8A 80 80: 0x0A00 / 2
        {"08 84 80 80 80 8A 80 80", 1472},            // byte 4 gets bit 7: 0x0A80 / 2 + 128
        {"08 90 80 80 80 8A 80 80", 0x400000 + 1280}, // bit 4: byte 6 is 0x80
        {"08 80 80 80 80 8A 80", 0},                  // shorter than 8 bytes
    };
    for (const Case &c : cases)
        EXPECT_EQ(CMS50FDecodeLength(Hex(c.Reply)), c.Length) << c.Reply;
}

TEST(CMS50FFrames, StartTimeNeedsAValidDateAndFifteenBytes)
{
    // The date package 0x07 (user, segment, century 20, year 19, month 3, day 2) and the time
    // package 0x12 (user, segment, hour 8, minute 5, second 9, filler): hour, minute and
    // second at positions 12, 13 and 14 of the reply.
    const QByteArray good = Hex("07 80 80 80 94 93 83 82") + Hex("12 80 80 80 88 85 89 80");
    EXPECT_EQ(CMS50FDecodeStartTime(good), EncodeDateTime(2019, 3, 2, 8, 5, 9));
    QByteArray month13 = good;
    month13[6] = char(0x8D);
    EXPECT_EQ(CMS50FDecodeStartTime(month13), 0.0);
    QByteArray hour24 = good;
    hour24[12] = char(0x98);
    EXPECT_EQ(CMS50FDecodeStartTime(hour24), 0.0);
    EXPECT_EQ(CMS50FDecodeStartTime(good.left(14)), 0.0);
}

TEST(CMS50FFrames, DeviceNameJoinsSixCharactersOfTheFirstPackageAndThreeOfTheSecond)
{
    // Two model packages 0x02: index 0, then index 0xFF (bit 7 in the high-bit byte).
    const QByteArray reply = Hex("02 80 80 C1C2C3C4C5C6") + Hex("02 81 FF C7C8C9A0A0A0");
    EXPECT_EQ(CMS50FDecodeDeviceName(reply), QStringLiteral("ABCDEFGHI"));
    // A short name in the first package and nothing in the second, blank- or NUL-filled.
    EXPECT_EQ(CMS50FDecodeDeviceName(Hex("02 80 80 D1D8B7B1A0A0") + Hex("02 81 FF A0A0A0A0A0A0")), QStringLiteral("QX71"));
    EXPECT_EQ(CMS50FDecodeDeviceName(Hex("02 80 80 D1D8B7B18080") + Hex("02 81 FF 808080808080")), QStringLiteral("QX71"));
    EXPECT_EQ(CMS50FDecodeDeviceName(reply.left(17)), QString(32, QLatin1Char(' ')));
}

TEST(CMS50FFrames, ManufacturerAndUserTexts)
{
    EXPECT_EQ(CMS50FDecodeManufacturer(Hex("03 80 CFD2D6C1CEC1A0")), QStringLiteral("ORVANA"));
    EXPECT_EQ(CMS50FDecodeManufacturer(Hex("03 80 CFD2D6C1CEC180")), QStringLiteral("ORVANA")); // NUL-terminated
    EXPECT_EQ(CMS50FDecodeManufacturer(Hex("03 80 CFD2D6C1CEC1")), QString(32, QLatin1Char(' ')));
    EXPECT_EQ(CMS50FDecodeUser(Hex("04 80 A0A0A0A0A0B4B2")), QStringLiteral("     42"));
    EXPECT_EQ(CMS50FDecodeUser(Hex("04 80 A0A0B1")), QStringLiteral("  1")); // what is there
    EXPECT_EQ(CMS50FDecodeUser(Hex("04")), QString());
}

TEST(CMS50FFrames, UserFrameLeftPadsToSevenCharacters)
{
    EXPECT_EQ(CMS50FUserFrame(QStringLiteral("42")), Hex("0480 A0A0A0A0A0 B4B2"));
    EXPECT_EQ(CMS50FUserFrame(QStringLiteral("123456789")), Hex("0480 B1B2B3B4B5B6B7")); // first seven
}

TEST(CMS50FFrames, StoragePacketsGiveThreeSamplesEach)
{
    // One packet: SpO2 96 / pulse 130 (bit 1), SpO2 127 (marker, kept) / pulse 255 (bit 3) -> 0,
    // SpO2 90 / pulse 60.
    const QByteArray packet = Hex("0F 8A E0 82 FF FF DA BC");
    TO2MeasArray m;
    const TDateTime start = EncodeDateTime(2019, 3, 2, 8, 5, 9);
    CMS50FDecodeStorage(packet, start, m);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].O2Val, 96);
    EXPECT_EQ(m[0].PulsVal, 130);
    EXPECT_EQ(m[1].O2Val, 127);
    EXPECT_EQ(m[1].PulsVal, 0);
    EXPECT_EQ(m[2].O2Val, 90);
    EXPECT_EQ(m[2].PulsVal, 60);
    EXPECT_EQ(DateTimeToQDateTime(m[2].DateTime), DateTimeToQDateTime(start).addSecs(2));

    // 1,000 bytes are 125 packets; three trailing bytes are dropped.
    QByteArray buf;
    for (int i = 0; i < 125; ++i)
        buf += packet;
    CMS50FDecodeStorage(buf + Hex("0F 80 E0"), start, m);
    ASSERT_EQ(m.size(), 375u);
    EXPECT_EQ(DateTimeToQDateTime(m[374].DateTime), DateTimeToQDateTime(start).addSecs(374));
}

// ---- The simulator speaks the published layout -----------------------------------------------

// Each request's reply, byte for byte as the recorder family's protocol description lays it
// out, read on a plain serial channel.
TEST(CMS50FSimulator, RepliesArePackagesOfThePublishedLayout)
{
    TCMS50FSimulator sim;
    sim.SetRecording(QDateTime(QDate(2019, 3, 2), QTime(8, 5, 9)), {{96, 60}, {95, 61}, {94, 62}, {93, 63}});
    sim.Start();
    TComPort port;
    port.Connect(sim.SlavePath(), 115200, 8, paNone, sb1);
    auto ask = [&](quint8 Code, int Length) {
        port.Send(CMS50FCommandFrame(Code));
        QByteArray reply;
        port.Recv(reply, Length, 2000);
        return reply;
    };
    const struct
    {
        quint8 Code;
        const char *Reply;
    } cases[] = {
        {0xA4, "08 80 80 80 88 80 80 80"},                           // length 8 = twice 4 samples
        {0xA5, "07 80 80 80 94 93 83 82  12 80 80 80 88 85 89 80"},  // date, then time
        {0xA8, "02 80 80 D1 D8 B7 B1 80 80  02 81 FF 80 80 80 80 80 80"}, // "QX71", NUL-filled
        {0xA9, "03 80 CF D2 D6 C1 CE C1 80"},                        // "ORVANA", NUL-terminated
        {0xAA, "04 80 80 80 80 80 80 80 80"},                        // no user yet
        {0xA2, "0C 80"},
        {0xA7, "0C 80"},
        {0xA3, "0A 80 80 80"},
        {0xAE, "0B 81 AE 80"}, // command feedback: done
        {0xC5, "0B 81 C5 85"}, // an unknown command: reason 5
    };
    for (const auto &c : cases) {
        const QByteArray expected = Hex(c.Reply);
        EXPECT_EQ(ask(c.Code, int(expected.size())).toHex(' '), expected.toHex(' ')) << std::hex << int(c.Code);
    }
    // The recording: 0x0F packets, the last one filled with 0, then silence.
    sim.SetRecording(QDateTime(QDate(2019, 3, 2), QTime(8, 5, 9)), {{96, 60}, {95, 61}, {94, 62}, {93, 63}});
    const QByteArray stream = Hex("0F 80 E0 BC DF BD DE BE  0F 80 DD BF 80 80 80 80");
    EXPECT_EQ(ask(0xA6, int(stream.size())).toHex(' '), stream.toHex(' '));
    EXPECT_TRUE(port.RecvWait(200).isEmpty());

    // Cut short, the replies lose the end of their packages.
    sim.SetShortReplies(12);
    EXPECT_EQ(ask(0xA5, 12).toHex(' '), Hex("07 80 80 80 94 93 83 82 12 80 80 80").toHex(' '));
    EXPECT_TRUE(port.RecvWait(200).isEmpty());
}

// ---- The device object against the simulator ---------------------------------------------------

TEST_F(CMS50FDeviceTest, IdentifiesTheFirmsRecorderAndNoOther)
{
    QString name;
    Dev.AskForDeviceCompany(name);
    EXPECT_EQ(name, QString::fromLatin1(CMS50FExpectedModel));
    Dev.AskForManufacturer(name);
    EXPECT_EQ(name, QString::fromLatin1(CMS50FExpectedMaker));
    EXPECT_TRUE(Dev.IsOrvanaDevice());

    Sim.SetIdentity("orvana", "qx71"); // compared without case
    EXPECT_TRUE(Dev.IsOrvanaDevice());
    Sim.SetBlankPadding(true); // texts filled with blanks instead of NULs
    EXPECT_TRUE(Dev.IsOrvanaDevice());
    Dev.AskForDeviceCompany(name);
    EXPECT_EQ(name, QStringLiteral("qx71"));
    Sim.SetIdentity("CONTEC", "QX71"); // the model alone is not enough
    EXPECT_FALSE(Dev.IsOrvanaDevice());
    Sim.SetBlankPadding(false);
    EXPECT_FALSE(Dev.IsOrvanaDevice());
    Sim.SetIdentity("CONTEC", "CMS50F");
    EXPECT_FALSE(Dev.IsOrvanaDevice());
}

TEST_F(CMS50FDeviceTest, ReadsLengthStartTimeUserAndTheRecording)
{
    QList<TSample> samples;
    for (int i = 0; i < 3600; ++i)
        samples.append({quint8(85 + i % 15), quint8(i % 3 == 0 ? 140 : 255)});
    const QDateTime start(QDate(2019, 3, 2), QTime(8, 5, 9));
    Sim.SetRecording(start, samples);
    Sim.SetUser("     42");

    EXPECT_EQ(Dev.AskForStorageDataLength(), 3600);
    EXPECT_EQ(Dev.DataLen(), 3600);
    EXPECT_EQ(Dev.AskForStartTime(), EncodeDateTime(2019, 3, 2, 8, 5, 9));
    QString user;
    Dev.GetUser(user);
    EXPECT_EQ(user.trimmed().toInt(), 42);

    int lastPos = -1, calls = 0;
    Dev.SetOnCurPosChange([&](int Pos, int Len) {
        EXPECT_EQ(Len, 3600);
        EXPECT_GE(Pos, lastPos);
        lastPos = Pos;
        ++calls;
    });
    Dev.AskForStorageData();
    EXPECT_EQ(Dev.Buf().size(), 1200 * 8);
    ASSERT_EQ(Dev.Measures().size(), 3600u);
    EXPECT_GT(calls, 0);
    EXPECT_EQ(lastPos, 3600);
    for (int i : {0, 1, 2, 1000, 3599}) {
        EXPECT_EQ(Dev.Measures()[i].O2Val, samples[i].O2) << i;
        EXPECT_EQ(Dev.Measures()[i].PulsVal, samples[i].Puls == 255 ? 0 : samples[i].Puls) << i;
    }
    EXPECT_EQ(DateTimeToQDateTime(Dev.GetPeriodMinDateTime()), start);
    EXPECT_EQ(DateTimeToQDateTime(Dev.GetPeriodMaxDateTime()), start.addSecs(3599));
}

TEST_F(CMS50FDeviceTest, StreamOfAThousandBytesGives375Samples)
{
    QByteArray raw;
    for (int i = 0; i < 125; ++i)
        raw += Hex("0F 8A E0 82 FF FF DA BC");
    Sim.SetRecording(QDateTime(QDate(2024, 1, 1), QTime(22, 0, 0)), {});
    Sim.SetRawStorage(raw);
    ASSERT_GT(Dev.AskForStartTime(), 10);
    Dev.AskForStorageData();
    ASSERT_EQ(Dev.Measures().size(), 375u);
    EXPECT_EQ(Dev.Measures()[0].PulsVal, 130);
    EXPECT_EQ(Dev.Measures()[1].PulsVal, 0); // 255 is no value
    EXPECT_EQ(DateTimeToQDateTime(Dev.Measures()[374].DateTime), QDateTime(QDate(2024, 1, 1), QTime(22, 6, 14)));
}

TEST_F(CMS50FDeviceTest, StartTimeOfMonth13IsZeroAndKeepsTheLastOne)
{
    Sim.SetRecording(QDateTime(QDate(2019, 3, 2), QTime(8, 5, 9)), {});
    const TDateTime good = Dev.AskForStartTime();
    ASSERT_EQ(good, EncodeDateTime(2019, 3, 2, 8, 5, 9));
    Sim.SetMonth13(true);
    EXPECT_EQ(Dev.AskForStartTime(), 0.0);
    EXPECT_EQ(Dev.StartTime(), good);
}

TEST_F(CMS50FDeviceTest, SetDateTimeSendsTheIsoWeekdayAndSetUserThePaddedName)
{
    // Sunday, 31 December 2023.
    Dev.SetDateTime(EncodeDateTime(2023, 12, 31, 23, 59, 58));
    ASSERT_TRUE(Sim.WaitForFrames(2));
    QList<TCMS50FSimulator::TFrame> frames = Sim.Frames();
    const quint8 date[7] = {0xB2, 20, 23, 12, 31, 7, 0};
    const quint8 time[7] = {0xB1, 23, 59, 58, 0, 0, 0};
    EXPECT_EQ(frames[0].Type, 0x7D);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(frames[0].Values), 7), QByteArray(reinterpret_cast<const char *>(date), 7));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(frames[1].Values), 7), QByteArray(reinterpret_cast<const char *>(time), 7));
    EXPECT_EQ(Sim.Clock(), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)));

    // A Monday gives 1.
    Dev.SetDateTime(EncodeDateTime(2024, 1, 1, 0, 0, 0));
    ASSERT_TRUE(Sim.WaitForFrames(4));
    EXPECT_EQ(Sim.Frames()[2].Values[5], 1);

    Sim.ClearReceived();
    Dev.SetUser(QStringLiteral("42"));
    ASSERT_TRUE(Sim.WaitForReceived(18));
    // The user frame, then the stop command.
    EXPECT_EQ(Sim.Received(), Hex("0480 A0A0A0A0A0 B4B2") + CMS50FCommandFrame(cmdStopSendingData));
    EXPECT_EQ(Sim.User(), QByteArray("     42"));
    QString user;
    Dev.GetUser(user);
    EXPECT_EQ(user, QStringLiteral("     42"));

    Dev.DeleteStorageData();
    ASSERT_TRUE(Sim.WaitForFrames(7));
    EXPECT_TRUE(Sim.Deleted());
}

TEST_F(CMS50FDeviceTest, ShortRepliesGiveBlanksZeroAndWhatIsThere)
{
    Sim.SetRecording(QDateTime(QDate(2019, 3, 2), QTime(8, 5, 9)), {{96, 60}});
    Sim.SetUser("1234567");
    Sim.SetShortReplies(8);
    QString text;
    Dev.AskForDeviceCompany(text);
    EXPECT_EQ(text, QString(32, QLatin1Char(' ')));
    Dev.AskForManufacturer(text);
    EXPECT_EQ(text, QString(32, QLatin1Char(' ')));
    EXPECT_FALSE(Dev.IsOrvanaDevice());
    Dev.GetUser(text);
    EXPECT_EQ(text, QStringLiteral("123456"));
    EXPECT_EQ(Dev.AskForStartTime(), 0.0);
    Sim.SetShortReplies(7);
    EXPECT_EQ(Dev.AskForStorageDataLength(), 0);
}

TEST_F(CMS50FDeviceTest, NoDataEndsAfterTheSilenceWithNoSamples)
{
    Sim.SetRecording(QDateTime(QDate(2019, 3, 2), QTime(8, 5, 9)), {{96, 60}, {95, 61}, {94, 62}});
    Dev.AskForStorageData();
    ASSERT_EQ(Dev.Measures().size(), 3u);
    Sim.SetNoData(true);
    QElapsedTimer clock;
    clock.start();
    Dev.AskForStorageData();
    EXPECT_TRUE(Dev.Measures().empty());
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST(CMS50FDevice, EndlessStreamStopsAtTheByteBoundAndAtTheTimeBound)
{
    for (bool byTime : {false, true}) {
        TCMS50FSimulator sim;
        sim.SetEndlessStream(true);
        TCMS50FTiming t = TestTiming();
        if (byTime) {
            sim.SetByteDelay(1); // slow: the time bound comes first
            t.MaxReadTime = 300;
        } else {
            t.MaxReadBytes = 8000;
        }
        sim.Start();
        TDevCMS50F dev;
        dev.SetTiming(t);
        dev.Channel()->Connect(sim.SlavePath(), 115200, 8, paNone, sb1);
        QElapsedTimer clock;
        clock.start();
        dev.AskForStorageData();
        if (byTime) {
            EXPECT_LT(clock.elapsed(), 2000);
            EXPECT_GT(dev.Buf().size(), 0);
            EXPECT_LT(dev.Buf().size(), 8000);
        } else {
            EXPECT_EQ(dev.Buf().size(), 8000);
            EXPECT_EQ(dev.Measures().size(), 3000u);
        }
    }
}

TEST(CMS50FDevice, SilentOrUnconnectedRecorderGivesEmptyResultsWithoutWaitingLong)
{
    TCMS50FTiming t;
    t.ReplyWait = 20;
    t.SilenceEnd = 50;

    // Unconnected: nothing is sent; the samples of an earlier read stay.
    TDevCMS50F dev;
    dev.SetTiming(t);
    QString text = QStringLiteral("x");
    dev.AskForDeviceCompany(text);
    EXPECT_EQ(text, QString(32, QLatin1Char(' ')));
    dev.GetUser(text);
    EXPECT_EQ(text, QString());
    EXPECT_EQ(dev.AskForStartTime(), 0.0);
    EXPECT_EQ(dev.AskForStorageDataLength(), 0);
    EXPECT_FALSE(dev.IsOrvanaDevice());
    dev.AskForStorageData();
    EXPECT_TRUE(dev.Measures().empty());
    dev.SetDateTime(Now());
    dev.SetUser(QStringLiteral("1"));
    dev.DeleteStorageData();

    // Connected to a pty nobody answers on.
    TPtySimulator silent;
    dev.Channel()->Connect(silent.SlavePath(), 115200, 8, paNone, sb1);
    QElapsedTimer clock;
    clock.start();
    dev.AskForManufacturer(text);
    EXPECT_EQ(text, QString(32, QLatin1Char(' ')));
    EXPECT_FALSE(dev.IsOrvanaDevice());
    EXPECT_EQ(dev.AskForStartTime(), 0.0);
    EXPECT_EQ(dev.AskForStorageDataLength(), 0);
    dev.GetUser(text);
    EXPECT_EQ(text, QString());
    dev.AskForStorageData();
    EXPECT_TRUE(dev.Measures().empty());
    EXPECT_LT(clock.elapsed(), 2000);
}

// The channel traces every frame, once the user set the trace entry: nothing goes out before.
TEST(CMS50FDevice, ChannelTracesEveryFrameToTheUdpLoggerWhenTheUserAsks)
{
    TUdpListener listener;
    SetUdpTracePortOverride(listener.Port());
    TCMS50FSimulator sim;
    sim.SetRecording(QDateTime(QDate(2019, 3, 2), QTime(8, 5, 9)), {});
    sim.Start();
    auto askStartTime = [&] {
        TDevCMS50F dev;
        dev.SetTiming(TestTiming());
        dev.Channel()->Connect(sim.SlavePath(), 115200, 8, paNone, sb1);
        EXPECT_NE(dev.AskForStartTime(), 0.0);
    };
    askStartTime();
    listener.Settle(200);
    EXPECT_TRUE(listener.Datagrams().isEmpty());

    TUdpTraceOn trace;
    askStartTime();
    listener.Settle(200);
    SetUdpTracePortOverride(0);

    QList<QByteArray> sent, received;
    for (const QByteArray &d : listener.Datagrams()) {
        if (d.startsWith("S: "))
            sent.append(d);
        if (d.startsWith("R: "))
            received.append(d);
    }
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.last().startsWith("S: 7D 81 A5 80 80 80 80 80 - 80")) << sent.last().constData();
    // The 16-byte reply (date and time packages) as one line.
    ASSERT_GE(received.size(), 1);
    EXPECT_TRUE(received.last().startsWith("R: 07 80 80 80 94 93 83 82 - 12 80 80 80 88 85 89 80"))
        << received.last().constData();
}

TEST(CMS50FPortSearch, FindsTheRecorderAmongSeveralPorts)
{
    TCMS50FTiming quick;
    quick.ReplyWait = 50;

    TPtySimulator silent;   // a port where nothing answers
    TCMS50FSimulator other; // another oximeter
    other.SetIdentity("CONTEC", "CMS50F");
    TCMS50FSimulator ours;
    silent.Start();
    other.Start();
    ours.Start();
    const QStringList ports = {QStringLiteral("/dev/no-such-port"), silent.SlavePath(), other.SlavePath(), ours.SlavePath()};
    EXPECT_EQ(CMS50FFindDevice(ports, quick), 3);
    EXPECT_EQ(CMS50FFindDevice(ports.mid(0, 3), quick), -1);
    // A device that opens but refuses the line settings is closed again and passed over.
    EXPECT_EQ(CMS50FFindDevice({QStringLiteral("/dev/null"), ours.SlavePath()}, quick), 1);

    // Over the machine's port list.
    const QByteArray saved = qgetenv("QVU_SERIAL_PORTS");
    qputenv("QVU_SERIAL_PORTS", ("/dev/null:" + silent.SlavePath() + QLatin1Char(':') + ours.SlavePath()).toLocal8Bit());
    EXPECT_EQ(CMS50FFindDevicePort(quick), ours.SlavePath());
    qputenv("QVU_SERIAL_PORTS", saved);
}
