// One cuff of an ABI measure: decoding, oscillation factor, pulse-wave velocities, corrective
// systole and pulse-wave samples; saving and loading in a copy of the product database.

#include "qvu/db/QvuFBStatement.h"
#include "qvu/io/QvuUdp.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuTickCount.h"
#include "RecordingDeviceHost.h"
#include "support/FakeAbiDevice.h"
#include "support/ProductDb.h"
#include "support/TestEnv.h"
#include "vitalog/devices/UntOszProfile.h"

#include <gtest/gtest.h>

#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QLineSeries>
#include <QValueAxis>
#include <QtEndian>

using F = TFakeAbiDevice;

namespace {

// Fake clock in milliseconds, read by the tick source set in SetUp. Time stands still until a test
// adds to it, so inflation times come out exact, for example += 5000 for 5 seconds.
quint64 FakeTicks = 0;
// Height in centimetres, returned by PatientSizeProc. 170 here corresponds to PwvPathLength(1.70),
// which takes metres.
double PatientSize = 170;

// Replaces the two outside inputs of a cuff, the clock and the patient's height, and offers the
// two ways to pass a block in: Feed for the pressure measure and FeedPwv for the pulse-wave
// velocity phase.
class OszProfile : public ::testing::Test
{
protected:
    // The values are reset before each test because they are globals and would otherwise carry
    // over. The hooks read them at call time, so a test can change them without installing the
    // hooks again.
    void SetUp() override
    {
        FakeTicks = 1000;
        PatientSize = 170;
        SetTickSource([] { return FakeTicks; });
        PatientSizeProc = [] { return PatientSize; };
    }
    // The hooks are process-wide. Clearing them keeps later tests in the same program from running
    // on the fake clock.
    void TearDown() override
    {
        SetTickSource(nullptr);
        PatientSizeProc = nullptr;
    }
    // The status code of a block as the program reads it.
    static int CodeOf(const QByteArray &Block) { return Block.mid(2, 2).toInt(nullptr, 16); }
    // The handler gets the code and also the whole block, so it can verify the check values
    // itself.
    static void Feed(TOszProfile &P, const QByteArray &Block) { P.HandleData(CodeOf(Block), Block); }
    static void FeedPwv(TOszProfile &P, const QByteArray &Block) { P.HandlePWVData(CodeOf(Block), Block); }
};

} // namespace

// The table runs each case on a fresh cuff and looks at three outcomes: the shown pressure, the
// number of stored samples and the finished flag. A refused block must leave all three as they
// were.
TEST_F(OszProfile, MessagePayloadsAndTheirChecks)
{
    // Pressure, Samples and Finished are the state after the last block of the case, not after
    // each one.
    struct TCase
    {
        const char *Name;
        QList<QByteArray> Blocks;
        int Pressure;
        int Samples;
        bool Finished;
    };
    // Carries 120 mmHg with a wrong check value. Fed after a valid 50, it would show as 120 if the
    // check were skipped.
    const QByteArray bad50 = F::Sample(F::LeftArm, 120, 30, 8, true);
    // Code 0x41 adds 256 to the byte: 0x2C is 44, and 44 + 256 = 300. Code 0x40 takes the byte as
    // it is, so 7a is 122. Two-block cases send a valid pressure first, so that a refused second
    // block can be told from a pressure of 0.
    const QList<TCase> cases = {
        {"0x41 2C is 300 mmHg", {F::Block(F::LeftArm, 0x41, "2C2C")}, 300, 0, false},
        {"0x40 in lower case", {F::Block(F::LeftArm, 0x40, "7a7a")}, 122, 0, false},
        {"0x40 halves differ", {F::Pressure(F::LeftArm, 50), F::Pressure(F::LeftArm, 60, true)}, 50, 0, false},
        {"0x51 check over the sent bytes", {F::Sample(F::LeftArm, 300, 50, 8)}, 300, 1, false},
        {"0x50 bad check", {F::Pressure(F::LeftArm, 50), bad50}, 50, 0, false},
        {"0x50 amplitude 0 adds no sample", {F::Sample(F::LeftArm, 140, 0, 8)}, 140, 0, false},
        {"0x50 not hex", {F::Block(F::LeftArm, 0x50, "7G141E7A")}, 0, 0, false},
        {"0x80 result", {F::Result(F::LeftArm, 40, 80, 70, 93, 1)}, 0, 0, true},
        {"0x80 bad check", {F::Result(F::LeftArm, 40, 80, 70, 93, 0, true)}, 0, 0, false},
        {"unlisted code", {F::Block(F::LeftArm, 0x00, "5050")}, 0, 0, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TOszProfile p(poTopLeft, nullptr);
        p.Init(false);
        // Order matters: the first block sets the value that the second one must not change.
        for (const QByteArray &b : c.Blocks)
            Feed(p, b);
        EXPECT_EQ(p.CurrentPressure(), c.Pressure);
        EXPECT_EQ(p.Pressures.Count(), c.Samples);
        EXPECT_EQ(p.Finished(), c.Finished);
    }

    TOszProfile p(poTopRight, nullptr);
    p.Init(false);
    // The result carries pulse pressure and diastole, not the systole. The systole is their sum:
    // 80 + 40 = 120.
    Feed(p, F::Result(F::RightArm, 40, 80, 70, 93, 2));
    EXPECT_EQ(p.Systole(), 120);
    EXPECT_EQ(p.Dia(), 80);
    EXPECT_EQ(p.PP(), 40);
    EXPECT_EQ(p.Puls(), 70);
    EXPECT_EQ(p.MAD(), 93);
    EXPECT_EQ(p.Arr(), 2);
    EXPECT_EQ(p.ErrCode(), 0);
    // An error code arriving after a result sets ErrCode and leaves the cuff finished.
    Feed(p, F::Code(F::RightArm, 0x83));
    EXPECT_EQ(p.ErrCode(), 0x83);
    EXPECT_TRUE(p.Finished());
}

// The chart of a cuff shows the bars only: nothing red joins them along the bottom.
TEST_F(OszProfile, TheChartShowsBarsOnly)
{
    // The chart is declared before the profile and the scene, so it is destroyed after both of
    // them.
    QChart chart;
    chart.legend()->hide();
    TOszProfile p(poTopLeft, &chart);
    p.Init(true);
    // Bars at 1, 2 and 3 on an axis from 0 to 4 leave gaps around 1.5 and 2.5, where the bottom
    // edge is probed.
    p.Bars->Fill({{1, 40}, {2, 60}, {3, 20}});
    p.BottomAxis()->setRange(0, 4);
    QGraphicsScene scene;
    scene.addItem(&chart);
    chart.resize(400, 200);
    // No event loop runs here, so the layout has to be activated by hand. Otherwise plotArea and
    // the positions taken from it could be stale.
    chart.layout()->activate();
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read. Source and target
        // rectangles are equal, so a chart position is also a pixel position.
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, 400, 200), QRectF(0, 0, 400, 200));
    }
    // A scene deletes the items it still holds when it is destroyed. The chart lives on the stack,
    // so it must be taken out first.
    scene.removeItem(&chart);
    const QRectF plot = chart.plotArea();
    // Thresholds instead of an exact colour let slightly blended edge pixels count as red.
    const auto red = [&](double X, double Y) {
        const QColor c = image.pixelColor(int(X), int(Y));
        return c.red() > 200 && c.green() < 80 && c.blue() < 80;
    };
    // Converts a value on the time axis to a pixel column; only x is used, so the 0 for y has no
    // influence.
    const auto xOf = [&](double Value) { return chart.mapToPosition(QPointF(Value, 0), p.Bars->Series()).x(); };
    // A bar is drawn from the bottom up...
    EXPECT_TRUE(red(xOf(2), plot.bottom() - 5));
    // ...and between the bars the bottom edge stays free.
    for (double between : {1.5, 2.5})
        for (double dy : {-1.0, 0.0, 1.0})
            EXPECT_FALSE(red(xOf(between), plot.bottom() + dy)) << between << " " << dy;
}

// Follows three samples into bars. The height is the amplitude times the oscillation factor. The
// position is the sum of the steps in units of 15.625 ms, leaving out the step of the first
// sample, which therefore sits at 0.
TEST_F(OszProfile, SamplesBecomeBarsOfAmplitudeTimesFactorOverTheSummedSteps)
{
    QChart chart;
    TOszProfile p(poBottomRight, &chart);
    p.Init(false);
    EXPECT_EQ(p.BottomAxis()->min(), -16);
    EXPECT_EQ(p.BottomAxis()->max(), 0.5);
    EXPECT_EQ(p.LeftAxis()->max(), 80);
    // Starts the inflation time at tick 1000. The first pressure above 100 follows 5 seconds
    // later, which gives the factor 0.75 used for the bars below.
    Feed(p, F::Pressure(F::RightLeg, 40));
    FakeTicks += 5000;
    Feed(p, F::Pressure(F::RightLeg, 120)); // factor 0.75
    // First bar: 20 × 0.75 = 15 at time 0. Its own step of 64, a full second, is not counted.
    Feed(p, F::Sample(F::RightLeg, 180, 20, 64));
    // The clock moves by one second, but the next bar lies at 32 × 15.625 ms = 0.5 s: positions
    // come from the sent steps, not from the clock.
    FakeTicks += 1000;
    Feed(p, F::Sample(F::RightLeg, 170, 40, 32));
    Feed(p, F::Sample(F::RightLeg, 160, 8, 16));
    // The start stays at the tick of the first sample, 1000 + 5000, although the clock has since
    // reached 7000.
    EXPECT_EQ(p.StartTicks(), 6000u);
    ASSERT_EQ(p.Bars->Count(), 3);
    EXPECT_EQ(p.Bars->Bar(0), QPointF(0, 15));
    EXPECT_EQ(p.Bars->Bar(1), QPointF(0.5, 30));
    // The steps add up to 32 + 16 = 48, and 48 × 15.625 ms = 0.75 s. The height is 8 × 0.75 = 6.
    EXPECT_EQ(p.Bars->Bar(2), QPointF(0.75, 6));
    EXPECT_DOUBLE_EQ(p.CurrentTime(), 0.75);
    EXPECT_EQ(chart.series().size(), 1); // one item, never a series per bar
    // The stored sample keeps the amplitude as sent, 40, while its bar shows 30. The factor is
    // applied to the drawing and not to the data.
    auto *s = static_cast<TPressure *>(p.Pressures.At(1));
    EXPECT_EQ(s->PL, 40);
    EXPECT_DOUBLE_EQ(s->PT, 0.5);
    EXPECT_EQ(s->PR, 170);

    Feed(p, F::Result(F::RightLeg, 50, 80, 70, 97)); // result mode: the axis follows the bars
    // The axis now spans the bars with a margin of 2 percent on both sides: 0.02 × 0.75 = 0.015.
    EXPECT_DOUBLE_EQ(p.BottomAxis()->min(), -0.015);
    EXPECT_DOUBLE_EQ(p.BottomAxis()->max(), 0.765);
    // Init drops the samples and returns the axis to its live range, so the same object can serve
    // the next measure.
    p.Init(false);
    EXPECT_EQ(p.Pressures.Count(), 0);
    EXPECT_EQ(p.BottomAxis()->min(), -16);
}

// The factor depends on the time from the first pressure to the first one above 100: 10 seconds
// give 1.0 and 5 seconds give 0.75. Once found, it outlives a restart of the cuff.
TEST_F(OszProfile, OscillationFactorFromTheInflationTimeKeptAfterARestart)
{
    // The clock is not set back between the rounds. Only the difference counts, so the second
    // round may start at a later tick.
    for (auto [seconds, factor] : {std::pair{10, 1.0}, std::pair{5, 0.75}}) {
        SCOPED_TRACE(seconds);
        TOszProfile p(poTopLeft, nullptr);
        p.Init(false);
        Feed(p, F::Pressure(F::LeftArm, 20));
        FakeTicks += 2000;
        Feed(p, F::Pressure(F::LeftArm, 100)); // not above 100
        EXPECT_DOUBLE_EQ(p.OszFactor(), 1.0);
        // Brings the sum to the wanted time: for 5 seconds, 2000 ms have passed and 3000 ms are
        // added.
        FakeTicks += seconds * 1000 - 2000;
        Feed(p, F::Pressure(F::LeftArm, 101));
        EXPECT_DOUBLE_EQ(p.OszFactor(), factor);
    }

    TOszProfile p(poTopLeft, nullptr);
    p.Init(false);
    Feed(p, F::Pressure(F::LeftArm, 20));
    FakeTicks += 5000;
    Feed(p, F::Pressure(F::LeftArm, 150));
    ASSERT_DOUBLE_EQ(p.OszFactor(), 0.75);
    Feed(p, F::Sample(F::LeftArm, 140, 30, 8));
    // Code 0x84 restarts the cuff. It clears the samples but must not clear the factor.
    Feed(p, F::Code(F::LeftArm, 0x84));
    EXPECT_DOUBLE_EQ(p.OszFactor(), 0.75);
    EXPECT_EQ(p.Pressures.Count(), 0); // the cuff starts anew
    Feed(p, F::Pressure(F::LeftArm, 20));
    // An inflation of 10 seconds would give 1.0 on a new cuff. Staying at 0.75 shows that the
    // factor is not worked out a second time.
    FakeTicks += 10000;
    Feed(p, F::Pressure(F::LeftArm, 150));
    EXPECT_DOUBLE_EQ(p.OszFactor(), 0.75);
    EXPECT_EQ(p.CurrentPressure(), 150);
}

// Checks the formulas directly first and then the same numbers through messages. Times are in
// seconds and the path length is in metres.
TEST_F(OszProfile, PulseWaveVelocities)
{
    const double L = PwvPathLength(1.70);
    EXPECT_NEAR(L, 1.152794, 1e-9);
    // The outlier 0.300 is left out and the remaining times are averaged before dividing: 1.152794
    // / 0.105 = 10.979. Averaging the two speeds instead would give 11.004.
    EXPECT_NEAR(CalcPwv20({0.100, 0.110, 0.300}, L), 10.979, 0.0005);
    // None of these times is accepted, and the result is 0 instead of a division by nothing.
    EXPECT_EQ(CalcPwv20({0.030, 0.210, 0.5}, L), 0);
    EXPECT_EQ(CalcPwv20({}, L), 0);
    // This one averages speeds, and a time of 0 adds speed 0 but still counts in the divisor:
    // (11.528 + 0) / 2 = 5.764.
    EXPECT_DOUBLE_EQ(CalcAvgPwv({0.1, 0.0}, L), L / 0.1 / 2);
    EXPECT_EQ(CalcAvgPwv({}, L), 0);
    EXPECT_NEAR(EstimateCfPwv(12.0, 10.0), 7.663, 1e-9);
    EXPECT_EQ(EstimateCfPwv(2.0, 2.5), 0);
    // The limit belongs to the red side: 10 is already red, 9.99 still green.
    EXPECT_EQ(CfPwvColor(10), QColor(255, 0, 0));
    EXPECT_EQ(CfPwvColor(9.99), QColor(0, 128, 0));

    // Through the messages: transit times with their checks, the height of the patient.
    TOszProfile p(poTopRight, nullptr);
    p.Init(false);
    EXPECT_EQ(p.PWV20(), 0);
    FeedPwv(p, F::TransitTime(F::RightArm, 0x12, 0x34, 100));
    FeedPwv(p, F::TransitTime(F::RightArm, 0x12, 0x35, 110));
    FeedPwv(p, F::TransitTime(F::RightArm, 0x12, 0x36, 300));
    FeedPwv(p, F::TransitTime(F::RightArm, 0x12, 0x36, 120, true)); // bad check: dropped
    // The 300 ms time is stored although PWV20 leaves it out. A failed check, in contrast, keeps a
    // time from being stored at all.
    ASSERT_EQ(p.PWRunTimes.Count(), 3);
    auto *t = static_cast<TPWT *>(p.PWRunTimes.First());
    EXPECT_EQ(t->PA, 0x12);
    EXPECT_EQ(t->PL, 0x34);
    // The message carries milliseconds and the record holds seconds: 100 becomes 0.1.
    EXPECT_DOUBLE_EQ(t->PWT, 0.1);
    EXPECT_NEAR(p.PWV20(), 10.979, 0.0005);
    // PWV follows the latest accepted time, 0.3 s, without dropping it as an outlier: 1.152794 /
    // 0.3 = 3.843.
    EXPECT_NEAR(p.PWV(), L / 0.3, 1e-9);
    EXPECT_FALSE(p.PWVFinished());
    // Code 0x69 ends the velocity phase; transit times alone do not.
    FeedPwv(p, F::Code(F::RightArm, 0x69));
    EXPECT_TRUE(p.PWVFinished());
    FeedPwv(p, F::Pressure(F::RightArm, 77));
    EXPECT_EQ(p.CurrentPressure(), 77);
    FeedPwv(p, F::Pressure(F::RightArm, 300)); // 0x41 is not read in this phase
    EXPECT_EQ(p.CurrentPressure(), 77);
}

// Rebuilds a systole from the stored samples when the leg gave an error instead of a result.
TEST_F(OszProfile, CorrectiveSystoleOfALegThatEndedWithAnError)
{
    TOszProfile p(poBottomLeft, nullptr);
    p.Init(false);
    // Amplitudes pair with the falling pressures below. The expected 180 mmHg belongs to amplitude
    // 40, half of the largest one, 80.
    const int amplitudes[] = {10, 40, 80, 60};
    const int pressures[] = {200, 180, 160, 140};
    for (int i = 0; i < 4; ++i)
        Feed(p, F::Sample(F::LeftLeg, pressures[i], amplitudes[i], 8));
    EXPECT_EQ(p.CorrectiveSystole(), 0); // no error yet
    Feed(p, F::Code(F::LeftLeg, 0x81));
    EXPECT_EQ(p.CorrectiveSystole(), 180);
    // The later code replaces the earlier one, so the value disappears although the samples are
    // still there.
    Feed(p, F::Code(F::LeftLeg, 0x83));
    EXPECT_EQ(p.CorrectiveSystole(), 0); // only after 0x81 and 0x82
}

TEST_F(OszProfile, PulseWaveRecordsAreAppendedUpTo8192Samples)
{
    // Made before any record is handled, so that the beep for the damaged record is counted here.
    TRecordingDeviceHost host;
    TOszProfile p(poTopLeft, nullptr);
    p.Init(false);
    // Makes a record of 20 consecutive numbers. The modulo keeps the values below 4096, so
    // numbering can go on past that point.
    auto record = [](int First) {
        QList<int> s;
        for (int i = 0; i < 20; ++i)
            s << (First + i) % 4096;
        return F::PwaRecord(F::LeftArm, s);
    };
    p.HandlePWAData(record(0));
    p.HandlePWAData(F::PwaRecord(F::LeftArm, QList<int>(20, 7), true)); // bad check: nothing
    p.HandlePWAData(record(20));
    EXPECT_EQ(host.Beeps, 1); // the bad record, through the device host
    // Two good records of 20 each. The values run on from 19 to 20, so the damaged record left
    // neither data nor a gap.
    EXPECT_EQ(p.PWACount(), 40);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(p.PWAData()[size_t(i)], i);
    // Unused places hold -1, which none of the sample values sent here can be.
    EXPECT_EQ(p.PWAData()[40], -1);

    // Offers 40 + 418 × 20 = 8400 samples for 8192 places. The record that starts at 8180 fits
    // only with its first 12 samples; the rest and the later records are dropped.
    for (int r = 2; r < 420; ++r)
        p.HandlePWAData(record(20 * r));
    EXPECT_EQ(p.PWACount(), TOszProfile::PWADataSize);
    EXPECT_EQ(p.PWAData()[8191], 8191 % 4096);
    p.Init(false);
    EXPECT_EQ(p.PWACount(), 0);
    EXPECT_EQ(p.PWAData()[0], -1);
}

// ---- saving and loading ------------------------------------------------------------------

namespace {

// Adds settings, a database copy and four cuffs, indexed by TPosition, to the plain fixture.
// Measure fills the cuffs, SaveAll writes them, and One and Count read back what was committed.
class OszProfileStore : public OszProfile
{
protected:
    // The settings must exist before the cuffs are made, because a cuff's logger takes its trace
    // entry from them on construction.
    void SetUp() override
    {
        OszProfile::SetUp();
        FDir = TestEnv::NewTempDir(QStringLiteral("osz"));
        InitAppSettings(QStringLiteral("Software/Orvana/OszTest"), false, FDir + QStringLiteral("/app.ini"));
        db.SetDatabase(ProductDb::CopyShipped(QStringLiteral("osz")));
        db.SetUserName(QStringLiteral("SYSDBA"));
        db.Connect();
        // The patient whose number Measure sets as PA_ID in each cuff.
        db.ExecuteImmediate(QStringLiteral("insert into patients (pa_id, pa_no, name, pa_size) values (500, '500', 'Muster', 170)"));
        for (TPosition pos : {poTopLeft, poTopRight, poBottomLeft, poBottomRight}) {
            charts[pos] = std::make_unique<QChart>();
            cuffs[pos] = std::make_unique<TOszProfile>(pos, charts[pos].get());
        }
    }
    // Taken down in reverse: the cuffs first, while their charts, the connection and the settings
    // still exist.
    void TearDown() override
    {
        for (auto &c : cuffs)
            c.reset();
        db.Disconnect();
        FreeAppSettings();
        OszProfile::TearDown();
    }

    // Returns the first field of the first row, or an invalid QVariant if there is no row, which
    // Count turns into 0. It runs in a transaction of its own, so it does not see uncommitted rows
    // of another one.
    QVariant One(const QString &Sql)
    {
        TFBTransaction tr(db);
        TFBStatement st(tr, Sql);
        st.Execute();
        return st.HasRow() ? st.Fields(0).Value() : QVariant();
    }
    int Count(const QString &Sql) { return One(Sql).toInt(); }

    // A finished measure: arms with results, transit times and pulse-wave samples; the right
    // leg with a result; the left leg ended with 0x81 (a corrective systole with RangeExtend).
    void Measure(int MeID)
    {
        AppRegSettings()->WrBoolean(QStringLiteral("ABI\rRangeExtend\r0"), true);
        for (auto &c : cuffs) {
            c->Init(false);
            c->ME_ID = MeID;
            c->PA_ID = 500;
        }
        // The order must follow the numeric values of TPosition, because the loop uses one index
        // for both the cuff and its wire address.
        const F::TCuff wire[] = {F::LeftArm, F::RightArm, F::LeftLeg, F::RightLeg};
        for (int pos = 0; pos < 4; ++pos) {
            TOszProfile &p = *cuffs[pos];
            const int amplitudes[] = {10, 40, 80, 60};
            const int pressures[] = {200, 180, 160, 140};
            // Steps of 16, 32, 48 and 64 differ on purpose: a wrong sum of times after loading
            // cannot pass by chance.
            for (int i = 0; i < 4; ++i)
                Feed(p, F::Sample(wire[pos], pressures[i], amplitudes[i], 16 * (i + 1)));
        }
        // Systoles to expect in the database: 80 + 40 = 120, 85 + 45 = 130 and 90 + 50 = 140.
        Feed(*cuffs[poTopLeft], F::Result(F::LeftArm, 40, 80, 70, 93, 1));
        Feed(*cuffs[poTopRight], F::Result(F::RightArm, 45, 85, 72, 95));
        Feed(*cuffs[poBottomRight], F::Result(F::RightLeg, 50, 90, 71, 99));
        Feed(*cuffs[poBottomLeft], F::Code(F::LeftLeg, 0x81));
        cuffs[poBottomLeft]->SetErrStr(QStringLiteral("Cuff error"));
        // Both arms get the same times, so both have a PWV20 of 10.979, and the 300 ms time is
        // stored but not averaged.
        for (TPosition arm : {poTopLeft, poTopRight})
            for (int ms : {100, 110, 300})
                FeedPwv(*cuffs[arm], F::TransitTime(arm == poTopLeft ? F::LeftArm : F::RightArm, 1, 2, ms));
        QList<int> samples;
        for (int i = 0; i < 20; ++i)
            samples << 1000 + i;
        cuffs[poTopLeft]->HandlePWAData(F::PwaRecord(F::LeftArm, samples));
    }

    // Writes everything in the caller's transaction and leaves commit or rollback to the caller.
    // The arms come first, which the failure test relies on when it counts rows.
    void SaveAll(TFBTransaction &Tr)
    {
        for (TPosition pos : {poTopLeft, poTopRight, poBottomLeft, poBottomRight})
            cuffs[pos]->SaveToDB(Tr);
        // The combined value needs the speeds of both arms, so it is written after the cuffs
        // themselves, from the left arm with the right arm's speed passed in.
        cuffs[poTopLeft]->SaveCfPwvToDb(Tr, cuffs[poTopRight]->PWV20());
    }

    QString FDir;
    TFBConnection db;
    std::unique_ptr<QChart> charts[4];
    // Declared after the charts and so destroyed before them, since each cuff holds a plain
    // pointer to its chart.
    std::unique_ptr<TOszProfile> cuffs[4];
};

} // namespace

// A cuff's trace (its reports and check values) goes out only when the user set the trace entry.
TEST_F(OszProfileStore, TracesOnlyWithTheUserEntry)
{
    // The cuffs from SetUp were made before the entry existed. Setting it needs a new profile to
    // show an effect, because the logger reads it on construction.
    EXPECT_FALSE(cuffs[poTopLeft]->Logger()->Enabled());
    AppRegSettings()->WrBoolean(UdpTraceEnabledEntry, true);
    TOszProfile traced(poTopLeft, nullptr);
    EXPECT_TRUE(traced.Logger()->Enabled());
}

TEST_F(OszProfileStore, AMeasureOfFourCuffsIsOneMeasuresRowWithItsSamplesAndTransitTimes)
{
    Measure(700);
    TFBTransaction tr(db, TFBIsolation::Snapshot);
    SaveAll(tr);
    tr.Commit();

    // Four cuffs save themselves, yet they share one row found by the measure number.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from measures")), 1);
    EXPECT_EQ(One(QStringLiteral("select pa_id from measures where me_id = 700")).toInt(), 500);
    // Joining with || gives NULL as soon as one part is NULL, so this one comparison also shows
    // that the five columns are filled.
    EXPECT_EQ(One(QStringLiteral("select sys_left_top || '/' || dia_left_top || '/' || puls_left_top || '/' || "
                                 "arrhythm_left_top || '/' || mad_left_top from measures")).toString(),
              QStringLiteral("120/80/70/1/93"));
    EXPECT_EQ(One(QStringLiteral("select sys_right_top from measures")).toInt(), 130);
    EXPECT_EQ(One(QStringLiteral("select sys_right_bottom from measures")).toInt(), 140);
    EXPECT_EQ(One(QStringLiteral("select sys_left_bottom from measures")).toInt(), 180); // corrective systole
    EXPECT_EQ(One(QStringLiteral("select err_left_bottom from measures")).toString(), QStringLiteral("Cuff error"));
    EXPECT_TRUE(One(QStringLiteral("select err_left_top from measures")).isNull()); // empty as NULL
    EXPECT_NEAR(One(QStringLiteral("select bapwv_l from measures")).toDouble(), 10.979, 0.0005);
    EXPECT_NEAR(One(QStringLiteral("select cfpwv from measures")).toDouble(), EstimateCfPwv(10.979, 10.979), 0.001);
    EXPECT_EQ(One(QStringLiteral("select current_pa_size from measures")).toDouble(), 170.0);
    // No inflation pressures were fed, so the factor keeps its default of 1.
    EXPECT_EQ(One(QStringLiteral("select osz_factor_left_top from measures")).toDouble(), 1.0);
    EXPECT_TRUE(One(QStringLiteral("select date_pre from measures")).isValid());

    for (const char *pos : {"AL", "AR", "BL", "BR"})
        EXPECT_EQ(Count(QStringLiteral("select count(*) from osz_profiles where me_id = 700 and pos = '%1'")
                            .arg(QLatin1String(pos))), 4) << pos;
    EXPECT_EQ(Count(QStringLiteral("select count(*) from pwts where pos = 'AL'")), 3);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from pwts where pos = 'AR'")), 3);
    // 4 cuffs × 4 samples = 16 different keys: the numbers must not restart with each cuff.
    EXPECT_EQ(Count(QStringLiteral("select count(distinct pr_id) from osz_profiles")), 16);
    // The inner query sorts by key before list joins the values, so this checks that the keys rise
    // in the order of recording.
    EXPECT_EQ(One(QStringLiteral("select list(pl, ',') from (select pl from osz_profiles where pos = 'BL' "
                                 "order by pr_id)")).toString(), QStringLiteral("10,40,80,60"));

    const QByteArray blob = One(QStringLiteral("select pwa_left_top from measures")).toByteArray();
    // 20 samples × 4 bytes = 80. Only the filled part of the buffer is stored, not all 8192
    // places.
    ASSERT_EQ(blob.size(), 80);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(qFromLittleEndian<qint32>(blob.constData() + 4 * i), 1000 + i);
    EXPECT_TRUE(One(QStringLiteral("select pwa_right_top from measures")).isNull());

    // Loaded back: factor, mean pressure, the samples with their times, one fill per chart.
    QChart chart;
    TOszProfile loaded(poBottomLeft, &chart);
    TFBTransaction rd(db);
    loaded.LoadFromDB(rd, 700);
    ASSERT_EQ(loaded.Pressures.Count(), 4);
    auto *last = static_cast<TPressure *>(loaded.Pressures.Last());
    // (32 + 48 + 64) × 15.625 ms = 2.25 s. The first step, 16, is left out just as in a live
    // measure.
    EXPECT_DOUBLE_EQ(last->PT, (32 + 48 + 64) * 15.625 / 1000); // times since the first sample
    EXPECT_EQ(last->PR, 140);
    EXPECT_EQ(loaded.Bars->Count(), 4);
    EXPECT_EQ(loaded.Bars->Bar(2), QPointF((32 + 48) * 15.625 / 1000, 80));
    TOszProfile arm(poTopRight, nullptr);
    arm.LoadFromDB(rd, 700);
    EXPECT_EQ(arm.MAD(), 95);
    // Measure number 0 loads nothing and also removes what an earlier load left behind.
    loaded.LoadFromDB(rd, 0);
    EXPECT_EQ(loaded.Pressures.Count(), 0);
}

// Covers two ways to leave the tables empty: a cuff with neither result nor error is skipped, and
// a failure midway is undone by the caller's rollback.
TEST_F(OszProfileStore, AnUnfinishedCuffWritesNothingAndAFailureLeavesNothingAfterRollback)
{
    Measure(701);
    TOszProfile unfinished(poTopLeft, nullptr);
    unfinished.Init(false);
    unfinished.ME_ID = 702;
    unfinished.PA_ID = 500;
    // One sample but no result or error code, so the cuff is not finished.
    Feed(unfinished, F::Sample(F::LeftArm, 150, 30, 8));
    {
        TFBTransaction tr(db);
        unfinished.SaveToDB(tr);
        EXPECT_FALSE(tr.InTransaction()); // not a statement run
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from measures")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from osz_profiles")), 0);

    // The third cuff cannot be stored (an error text longer than its column).
    cuffs[poBottomLeft]->SetErrStr(QString(101, QLatin1Char('x')));
    TFBTransaction tr(db, TFBIsolation::Snapshot);
    // The arms go through, the left leg raises, and the right leg is not reached.
    EXPECT_THROW(SaveAll(tr), EDatabaseError);
    {
        // Runs in the failing transaction itself, which sees its own uncommitted rows: 2 arms × 4
        // samples = 8. This proves that the rollback has something to undo.
        TFBStatement inside(tr, QStringLiteral("select count(*) from osz_profiles"));
        inside.Execute();
        EXPECT_EQ(inside.Fields(0).AsInteger(), 8); // the two arms were written before the failure
    }
    tr.Rollback();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from measures")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from osz_profiles")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from pwts")), 0);
}
