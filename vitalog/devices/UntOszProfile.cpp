/*
 * Turns the frames received for one cuff into a pressure profile with pulse transit times and
 * pulse-wave samples, draws the profile as bars, and stores or reloads it. Init comes before a
 * measurement, since it takes the patient's size and resets the collected values. The three Handle
 * methods then fill the lists, and data frames whose check does not match leave the profile
 * unchanged. SaveToDB writes only after a result or error frame has marked the profile finished.
 * SaveCfPwvToDb updates the row that SaveToDB creates. Velocities are not kept but computed on
 * request from the transit times and the size.
 */
#include "vitalog/devices/UntOszProfile.h"

#include "qvu/db/QvuFBStatement.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuTickCount.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/core/UntDMMainValues.h"
#include "vitalog/devices/UntDeviceHost.h"

#include <QChart>
#include <QDateTime>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <QtEndian>

#include <algorithm>
#include <functional>

namespace {

const QString RangeExtendEntry = QStringLiteral("ABI\rRangeExtend\r0");

// The measures columns of one cuff.
struct TCuffColumns
{
    const char *Code;  // stored position code
    const char *Side;  // column suffix
    const char *BaPwv; // baPWV column of an arm, null for a leg
};

// Indexed directly by TPosition, so the rows must keep the order of that enumeration. The side
// suffixes become part of column names in the SQL text.
const TCuffColumns CuffColumns[] = {
    {"AL", "left_top", "bapwv_l"},
    {"AR", "right_top", "bapwv_r"},
    {"BL", "left_bottom", nullptr},
    {"BR", "right_bottom", nullptr},
};

// The value of Len hex digits at the 1-based position Pos; -1 when missing or not hex.
int HexAt(const QByteArray &Data, int Pos, int Len)
{
    // Checked before any access, so a truncated frame gives -1 instead of a read past its end.
    // Callers test for a negative value, since 0 is a valid reading.
    if (Pos < 1 || Pos - 1 + Len > Data.size())
        return -1;
    int value = 0;
    for (int i = 0; i < Len; ++i) {
        const char c = Data.at(Pos - 1 + i);
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return -1;
        // Each digit shifts the earlier ones up by one hex place: "7D" gives 7, then 7 * 16 + 13 =
        // 125.
        value = value * 16 + d;
    }
    return value;
}

// Reserves Count consecutive values of the generator in one step (outside the storing
// transaction, through the connection's one home of generator values); returns the value
// before the first. No other writer can get any value of the block.
int ReserveIds(TFBTransaction &Transaction, const QString &Generator, int Count)
{
    // GenId returns the generator's value after the step. From 100 with Count 3 it returns 103,
    // the result is 100, and InsertRows, which increments before use, assigns 101, 102 and 103.
    return int(Transaction.Connection().GenId(Generator, Count)) - Count;
}

// One row per node of the list, in list order, with consecutive identifiers (parameter "id")
// of one reserved block; Set fills the node's own columns.
template <class TNode>
void InsertRows(TFBTransaction &Transaction, const TLinkList &List, const QString &Generator, const QString &Sql,
                int MeID, const QString &Pos, const std::function<void(TFBStatement &, const TNode &)> &Set)
{
    // An empty list returns before the reservation, so no identifiers are drawn for it.
    if (List.Count() == 0)
        return;
    int id = ReserveIds(Transaction, Generator, List.Count());
    TFBStatement ins(Transaction, Sql);
    // The measure and the position are set once and hold for all executions; inside the loop just
    // the identifier and the node's own columns change.
    ins.ParamByName(QStringLiteral("meid")).SetAsInteger(MeID);
    ins.ParamByName(QStringLiteral("pos")).SetAsString(Pos);
    TFBParam &idParam = ins.ParamByName(QStringLiteral("id"));
    TNode *n;
    List.StartScan(n);
    while (List.Scan(n)) {
        idParam.SetAsInteger(++id);
        Set(ins, *n);
        ins.Execute();
    }
}

quint32 Ticks()
{
    // Cut to 32 bits; differences are taken as quint32 as well and stay right across a wrap: from
    // 0xFFFFFF00 to 0x00000100 gives 512 ms.
    return quint32(TickCount());
}

} // namespace

QString PositionCode(TPosition Pos)
{
    return QLatin1String(CuffColumns[Pos].Code);
}

// ---- TOszBars ----------------------------------------------------------------------------

TOszBars::TOszBars(QChart *Chart, const QColor &Color, int Width)
{
    FSeries = new QLineSeries;
    QPen pen(Color);
    pen.setWidth(Width);
    pen.setCapStyle(Qt::FlatCap);
    FSeries->setPen(pen);
    FSeries->setPointsVisible(false);
    if (Chart)
        Chart->addSeries(FSeries);
}

void TOszBars::Add(double X, double Height)
{
    // A bar is three points: foot, top and foot again. The line so returns to the foot before it
    // runs on to the next bar, and Count, Bar and Fill rely on exactly this grouping.
    if (FSeries)
        FSeries->append({QPointF(X, BarFoot), QPointF(X, Height), QPointF(X, BarFoot)});
}

void TOszBars::Fill(const QList<QPointF> &Bars)
{
    if (!FSeries)
        return;
    QList<QPointF> points;
    points.reserve(Bars.size() * 3);
    for (const QPointF &b : Bars)
        points << QPointF(b.x(), BarFoot) << b << QPointF(b.x(), BarFoot);
    // Replaces the points in one call, so the chart is notified once instead of for every bar.
    FSeries->replace(points);
}

void TOszBars::Clear()
{
    if (FSeries)
        FSeries->clear();
}

int TOszBars::Count() const
{
    return FSeries ? int(FSeries->count() / 3) : 0;
}

QPointF TOszBars::Bar(int Index) const
{
    // The top is the middle point of each group of three: bar 2 has its top at point 7. Index must
    // lie between 0 and Count() - 1.
    return FSeries ? FSeries->at(3 * Index + 1) : QPointF();
}

QPointF TOszBars::XRange() const
{
    const int n = Count();
    if (n == 0)
        return {};
    double lo = Bar(0).x();
    double hi = lo;
    // Scans all bars instead of taking the first and the last, so the result does not depend on
    // their order.
    for (int i = 1; i < n; ++i) {
        lo = std::min(lo, Bar(i).x());
        hi = std::max(hi, Bar(i).x());
    }
    return {lo, hi};
}

// ---- Pulse-wave velocities ---------------------------------------------------------------

double PwvPathLength(double HeightM)
{
    // Difference of two lengths that both grow linearly with the height in metres. For 1.80 m it
    // is 1.5865 - 0.3744, about 1.212 m.
    return (0.8129 * HeightM + 0.12328) - (0.2195 * HeightM - 0.020734);
}

double CalcPwv20(const QList<double> &Times, double PathLength)
{
    // Mean of the times within the closed range Lo to Hi, 0 when none falls into it; the callers
    // below take 0 as no result.
    auto mean = [&](double Lo, double Hi) {
        double sum = 0;
        int n = 0;
        for (double t : Times)
            if (t >= Lo && t <= Hi) {
                sum += t;
                ++n;
            }
        return n ? sum / n : 0.0;
    };
    if (Times.isEmpty())
        return 0;
    // The first mean leaves out implausible times, the second keeps what lies within 20 % of the
    // first. Times 0.10, 0.11, 0.15 and 0.30 give 0.12, then the range 0.096 to 0.144 and the mean
    // 0.105; a path of 1.05 m yields 10 m/s.
    const double m1 = mean(0.04, 0.2);
    if (m1 <= 0)
        return 0;
    const double m2 = mean(0.8 * m1, 1.2 * m1);
    // The second range can be empty: times 0.05 and 0.19 average 0.12, but neither lies between
    // 0.096 and 0.144, so the result is 0.
    return m2 > 0 ? PathLength / m2 : 0;
}

double CalcAvgPwv(const QList<double> &Times, double PathLength)
{
    if (Times.isEmpty())
        return 0;
    // Averages the velocities, not the times: a path of 1.2 m with times 0.1 and 0.2 gives 12 and
    // 6, hence 9, whereas the mean time would give 8.
    double sum = 0;
    for (double t : Times)
        if (t > 0)
            sum += PathLength / t;
    return sum / Times.size();
}

double EstimateCfPwv(double A, double B)
{
    return CfPwvFromBaPwv(A, B);
}

QColor CfPwvColor(double Value)
{
    // The limit itself counts as raised: 10 is red, 9.9 is green.
    return Value >= 10 ? clValueRed : clValueGreen;
}

TPatientSizeProc PatientSizeProc = nullptr;

double SelectedPatientSize()
{
    // An installed procedure takes precedence and makes the data module unnecessary. Otherwise the
    // size comes from the current patient row, or is 0 when there is none; Init divides it by 100
    // to get metres.
    if (PatientSizeProc)
        return PatientSizeProc();
    if (!DMMain || !DMMain->QryPatients->Active() || !DMMain->QryPatients->HasRow())
        return 0;
    return DMMain->QryPatients->FieldByName(QStringLiteral("pa_size")).AsDouble();
}

// ---- TOszProfile -------------------------------------------------------------------------

TOszProfile::TOszProfile(TPosition APos, QChart *ACrt)
    : Pos(APos), FCrt(ACrt), FLogger(std::make_unique<TUdpLogger>())
{
    FLogger->SetEnabled(UdpTraceEnabled());
    FPWAData.fill(-1);
    Bars = std::make_unique<TOszBars>(ACrt, QColor(255, 0, 0), 1);
    if (ACrt) {
        FBottomAxis = new QValueAxis;
        FLeftAxis = new QValueAxis;
        // The chart takes ownership of the axes here. Both the series and the axes must belong to
        // the chart before attachAxis can connect them, and TOszBars has already added the series.
        ACrt->addAxis(FBottomAxis, Qt::AlignBottom);
        ACrt->addAxis(FLeftAxis, Qt::AlignLeft);
        Bars->Series()->attachAxis(FBottomAxis);
        Bars->Series()->attachAxis(FLeftAxis);
        ACrt->legend()->hide();
    }
}

TOszProfile::~TOszProfile()
{
    if (FCrt)
        FreeAllSeries(FCrt);
}

void TOszProfile::Init(bool IsStatic)
{
    FIsFirst40_0 = true;
    FIsFirst40_100 = true;
    FOszFactor = 1.0;
    FMode84 = false;
    FStartTicks = 0;
    FCurrentPressure = 0;
    FCurrentTime = 0;
    FFinished = false;
    FPWVFinished = false;
    FPulsLevel = FDia = FPuls = FMAD = FArr = 0;
    FTicks40_0 = FTicks40_100 = 0;
    FErrCode = 0;
    FPWVError = 0;
    FErrStr.clear();
    // The size is taken once, here. Selecting another patient later does not change this profile's
    // velocities until the next Init.
    FPaSize = SelectedPatientSize() / 100.0;
    // The extended range applies to leg cuffs only and is off unless the setting is stored;
    // StoredSystole depends on it.
    FRangeExtended = !IsArm(Pos) && AppRegSettings() && AppRegSettings()->RdBoolean(RangeExtendEntry);
    Pressures.Clear();
    PWRunTimes.Clear();
    FPWAData.fill(-1);
    FPWACount = 0;
    // A loaded profile starts scaled to its bars, a live one with the fixed time range until its
    // result arrives.
    SetChartMode(IsStatic ? 0 : 1);
}

void TOszProfile::Trace(const QByteArray &Data)
{
    FLogger->Log(QString::fromLatin1(Data), ltInfo);
}

void TOszProfile::HandleData(int Code, const QByteArray &Data)
{
    Trace(Data);
    switch (Code) {
    case 0x40:
    case 0x41: {
        const int p = HexAt(Data, 5, 2);
        // The pressure byte is sent twice and both copies must agree. Code 0x41 adds 256 to it, so
        // 0x2C there means 44 + 256 = 300.
        if (p < 0 || Data.mid(4, 2) != Data.mid(6, 2))
            return;
        FCurrentPressure = p + (Code == 0x41 ? 256 : 0);
        if (Code == 0x40)
            FHasBData = true;
        // After a 0x84 frame the factor was carried over; returning here keeps it from being
        // measured again.
        if (FMode84)
            return;
        if (FIsFirst40_0) {
            FIsFirst40_0 = false;
            FTicks40_0 = Ticks();
        }
        if (FIsFirst40_100 && FCurrentPressure > 100) {
            FIsFirst40_100 = false;
            FTicks40_100 = Ticks();
            // The factor follows from the seconds between the first valid pressure frame and the
            // first above 100: 10 s give 10 / 20 + 0.5 = 1.0, and 20 s give 1.5.
            FOszFactor = (double(quint32(FTicks40_100 - FTicks40_0)) / 1000.0) / 20.0 + 0.5;
        }
        return;
    }
    case 0x50:
    case 0x51: {
        const int p = HexAt(Data, 5, 2);
        const int amplitude = HexAt(Data, 7, 2);
        const int step = HexAt(Data, 9, 2);
        const int check = HexAt(Data, 11, 2);
        // The fourth byte is the XOR of the other three. An unreadable field is -1 and must be
        // ruled out before the values are used.
        if (p < 0 || amplitude < 0 || step < 0 || check < 0 || check != (p ^ amplitude ^ step))
            return;
        FCurrentPressure = p + (Code == 0x51 ? 256 : 0);
        // A frame without amplitude still updates the current pressure but adds neither a bar nor
        // a sample.
        if (amplitude == 0)
            return;
        // A step unit is 15.625 ms, so a step of 64 is exactly one second.
        double stepSeconds = step * 15.625 / 1000.0;
        // The first sample defines time zero, so its own step is ignored.
        if (Pressures.IsEmpty()) {
            FStartTicks = Ticks();
            stepSeconds = 0;
            FCurrentTime = 0;
        }
        FCurrentTime += stepSeconds;
        Bars->Add(FCurrentTime, amplitude * FOszFactor);
        if (FChartMode == 0)
            AutoScale();
        Pressures.Add(new TPressure(amplitude, stepSeconds, FCurrentPressure));
        return;
    }
    case 0x80: {
        int v[6];
        for (int i = 0; i < 6; ++i) {
            v[i] = HexAt(Data, 5 + 2 * i, 2);
            if (v[i] < 0)
                return;
        }
        // All six bytes are read and checked before a member is touched, so a damaged result frame
        // neither alters the values nor finishes the measurement.
        if (v[5] != (v[0] ^ v[1] ^ v[2] ^ v[3] ^ v[4]))
            return;
        FPulsLevel = v[0];
        FDia = v[1];
        FPuls = v[2];
        FMAD = v[3];
        FArr = v[4];
        FFinished = true;
        FErrCode = 0;
        SetChartMode(0);
        return;
    }
    case 0x81:
    case 0x82:
    case 0x83:
    case 0x89:
    case 0x8B:
    case 0xF1:
    case 0xF2:
        // An error also finishes the measurement, so SaveToDB stores it. Codes 0x81 and 0x82
        // additionally let CorrectiveSystole derive a systole from the samples.
        FErrCode = Code;
        FFinished = true;
        return;
    case 0x84: {
        // Init resets both the factor and the mode flag, so the factor is saved before the call
        // and the flag is set after it. The samples collected so far are discarded.
        const double factor = FOszFactor;
        Init(false);
        FOszFactor = factor;
        FMode84 = true;
        return;
    }
    default:
        return;
    }
}

void TOszProfile::HandlePWVData(int Code, const QByteArray &Data)
{
    switch (Code) {
    case 0x40: {
        Trace(Data);
        const int p = HexAt(Data, 5, 2);
        if (p >= 0 && Data.mid(4, 2) == Data.mid(6, 2))
            FCurrentPressure = p;
        return;
    }
    case 0x60: {
        Trace(Data);
        const int pa = HexAt(Data, 5, 2);
        const int pl = HexAt(Data, 7, 2);
        const int d9 = HexAt(Data, 9, 1);
        const int d1011 = HexAt(Data, 10, 2);
        // The time is three hex digits in milliseconds, while the check takes them as one digit
        // and one byte. With pa 50, pl 20 and the digits 07D the time is 0.125 s and the check is
        // 50 ^ 20 ^ 0 ^ 7D = 0D in hex.
        const int ms = HexAt(Data, 9, 3);
        const bool decoded = pa >= 0 && pl >= 0 && ms >= 0 && Data.size() >= 12;
        const int check = decoded ? (pa ^ pl ^ d9 ^ d1011) & 0xFF : 0;
        // This check is one raw byte, not hex digits, and is therefore read directly from the
        // twelfth position.
        const unsigned char received = Data.size() >= 12 ? static_cast<unsigned char>(Data.at(11)) : 0;
        FLogger->Separator();
        FLogger->Log(QStringLiteral("Checksum Software : %1\t - %2").arg(check).arg(QChar(check)), ltInfo);
        FLogger->Log(QStringLiteral("Checksum Device   : %1\t - %2").arg(received).arg(QChar(received)), ltInfo);
        FLogger->Separator();
        if (decoded && received == check) {
            FCurrentPWT = ms / 1000.0;
            PWRunTimes.Add(new TPWT(pa, pl, FCurrentPWT));
        }
        return;
    }
    case 0x69:
        Trace(Data);
        FPWVFinished = true;
        return;
    default:
        return;
    }
}

void TOszProfile::HandlePWAData(const QByteArray &Data)
{
    int samples[20];
    int check = 0;
    bool ok = true;
    // Twenty samples of three hex digits fill positions 2 to 61, followed by their XOR in the same
    // form at 62. They go to a local array first, so a bad frame leaves the stored wave as it was.
    for (int i = 0; i < 20 && ok; ++i) {
        samples[i] = HexAt(Data, 2 + 3 * i, 3);
        ok = samples[i] >= 0;
        check ^= samples[i];
    }
    if (!ok || HexAt(Data, 62, 3) != check) {
        DeviceHost().Beep();
        return;
    }
    const int room = PWADataSize - FPWACount;
    // The wave buffer has a fixed size: the last frame may fit in part, and later ones add
    // nothing.
    const int take = std::min(room, 20);
    std::copy(samples, samples + take, FPWAData.begin() + FPWACount);
    FPWACount += take;
    if (take < 20)
        FLogger->Log(QStringLiteral("Pulse-wave samples beyond %1 dropped: %2").arg(PWADataSize).arg(20 - take),
                     ltWarning);
}

QList<double> TOszProfile::TransitTimes() const
{
    QList<double> times;
    times.reserve(PWRunTimes.Count());
    TPWT *n;
    PWRunTimes.StartScan(n);
    while (PWRunTimes.Scan(n))
        times.append(n->PWT);
    return times;
}

double TOszProfile::PWV() const
{
    // Uses the latest transit time alone, unlike AvgPWV and PWV20, which work on the whole list.
    // Without a time the result is 0 instead of a division by zero.
    return FCurrentPWT > 0 ? PwvPathLength(FPaSize) / FCurrentPWT : 0;
}

double TOszProfile::AvgPWV() const
{
    return CalcAvgPwv(TransitTimes(), PwvPathLength(FPaSize));
}

double TOszProfile::PWV20() const
{
    return CalcPwv20(TransitTimes(), PwvPathLength(FPaSize));
}

int TOszProfile::CorrectiveSystole() const
{
    // An estimate is made only after error 0x81 or 0x82 and with at least two samples; 0 means
    // there is none.
    if ((FErrCode != 0x81 && FErrCode != 0x82) || Pressures.Count() <= 1)
        return 0;
    int maxPL = 0;
    TPressure *n;
    Pressures.StartScan(n);
    while (Pressures.Scan(n))
        maxPL = std::max(maxPL, n->PL);
    // The second scan finds the first sample, in order of arrival, with at least half the largest
    // amplitude. Amplitudes 10, 30 and 50 at pressures 210, 200 and 190 give 200, since 30 is the
    // first to reach 25.
    Pressures.StartScan(n);
    while (Pressures.Scan(n))
        if (double(n->PL) >= maxPL / 2.0)
            return n->PR;
    return 0;
}

int TOszProfile::StoredSystole() const
{
    // The estimate replaces the regular value for leg cuffs with the extended range only; an arm
    // keeps Systole() even after the same error.
    if (!IsArm(Pos) && FRangeExtended && (FErrCode == 0x81 || FErrCode == 0x82) && Pressures.Count() > 1)
        return CorrectiveSystole();
    return Systole();
}

void TOszProfile::SetChartMode(int Mode)
{
    // Stored even without a chart, as HandleData reads it to decide whether each new sample
    // rescales the axis.
    FChartMode = Mode;
    if (!FLeftAxis || !FBottomAxis)
        return;
    FLeftAxis->setRange(0, 80);
    FLeftAxis->setVisible(false);
    FLeftAxis->setGridLineVisible(false);
    FLeftAxis->setLabelsVisible(false);
    FBottomAxis->setLabelsVisible(false);
    FBottomAxis->setGridLineVisible(false);
    FBottomAxis->setTickCount(2);
    if (Mode == 1)
        FBottomAxis->setRange(-16, 0.5);
    else
        AutoScale();
}

void TOszProfile::AutoScale()
{
    if (!FBottomAxis)
        return;
    const QPointF r = Bars->XRange();
    // With no bar, or all at one time, a span of 1 avoids an empty axis range. Bars from 0 to 10
    // give the range -0.2 to 10.2.
    const double span = r.y() > r.x() ? r.y() - r.x() : 1;
    // A little room at both ends, so the first and the last bar stand clear of the frame.
    FBottomAxis->setRange(r.x() - span / 50, r.x() + span + span / 50);
}

void TOszProfile::SaveToDB(TFBTransaction &Transaction)
{
    // An unfinished measurement is skipped without an error, so the caller cannot tell from this
    // call whether anything was written.
    if (!FFinished)
        return;
    const TCuffColumns &c = CuffColumns[Pos];
    const QString side = QLatin1String(c.Side);
    // Legs have no arrhythmia or baPWV column. This flag steers the column list and the parameters
    // alike, and both must agree, since a parameter exists only if it was put into the statement.
    const bool arm = IsArm(Pos);

    // The measures row: the columns of this cuff, from the fixed table above.
    QStringList columns{QStringLiteral("me_id"), QStringLiteral("pa_id"), QStringLiteral("date_pre"),
                        QStringLiteral("sys_") + side, QStringLiteral("dia_") + side, QStringLiteral("puls_") + side};
    QStringList params{QStringLiteral(":me_id"), QStringLiteral(":pa_id"), QStringLiteral(":date_pre"),
                       QStringLiteral(":sys"), QStringLiteral(":dia"), QStringLiteral(":puls")};
    if (arm) {
        columns << QStringLiteral("arrhythm_") + side;
        params << QStringLiteral(":arr");
    }
    // Columns and parameters are matched by position, so each addition must be made to both lists
    // in the same order.
    columns << QStringLiteral("osz_factor_") + side << QStringLiteral("mad_") + side;
    params << QStringLiteral(":factor") << QStringLiteral(":mad");
    if (arm) {
        columns << QLatin1String(c.BaPwv);
        params << QStringLiteral(":bapwv");
    }
    columns << QStringLiteral("pwa_") + side << QStringLiteral("err_") + side;
    params << QStringLiteral(":pwa") << QStringLiteral(":err");

    // Matching on me_id lets several cuffs share one row: the first inserts it, and later ones
    // update only the columns listed for their side. Nothing is committed here, so the row and its
    // samples stand or fall with the caller's transaction.
    TFBStatement upsert(Transaction, QStringLiteral("update or insert into measures (%1) values (%2) matching (me_id)")
                                         .arg(columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))));
    upsert.ParamByName(QStringLiteral("me_id")).SetAsInteger(ME_ID);
    upsert.ParamByName(QStringLiteral("pa_id")).SetAsInteger(PA_ID);
    upsert.ParamByName(QStringLiteral("date_pre")).SetAsQDateTime(QDateTime::currentDateTime());
    upsert.ParamByName(QStringLiteral("sys")).SetAsInteger(StoredSystole());
    upsert.ParamByName(QStringLiteral("dia")).SetAsInteger(FDia);
    upsert.ParamByName(QStringLiteral("puls")).SetAsInteger(FPuls);
    if (arm) {
        upsert.ParamByName(QStringLiteral("arr")).SetAsInteger(FArr);
        upsert.ParamByName(QStringLiteral("bapwv")).SetAsDouble(PWV20());
    }
    upsert.ParamByName(QStringLiteral("factor")).SetAsDouble(FOszFactor);
    upsert.ParamByName(QStringLiteral("mad")).SetAsInteger(FMAD);
    if (FPWACount > 0) {
        // Each sample takes four bytes in little-endian order whatever the machine, so 20 samples
        // make a blob of 80 bytes.
        QByteArray blob(FPWACount * 4, '\0');
        for (int i = 0; i < FPWACount; ++i)
            qToLittleEndian<qint32>(FPWAData[size_t(i)], blob.data() + 4 * i);
        upsert.ParamByName(QStringLiteral("pwa")).SetAsBytes(blob);
    } else {
        upsert.ParamByName(QStringLiteral("pwa")).SetNull();
    }
    SetTextOrNull(upsert.ParamByName(QStringLiteral("err")), FErrStr);
    upsert.Execute();

    const QString pos = PositionCode(Pos);
    // Samples are inserted in list order with rising identifiers; LoadFromDB sorts by pr_id to get
    // that order back.
    InsertRows<TPressure>(Transaction, Pressures, QStringLiteral("gen_profile_id"),
                          QStringLiteral("insert into osz_profiles (pr_id, me_id, pos, pl, pt, pr) "
                                         "values (:id, :meid, :pos, :pl, :pt, :pr)"),
                          ME_ID, pos, [](TFBStatement &St, const TPressure &P) {
                              St.ParamByName(QStringLiteral("pl")).SetAsInteger(P.PL);
                              St.ParamByName(QStringLiteral("pt")).SetAsDouble(P.PT);
                              St.ParamByName(QStringLiteral("pr")).SetAsInteger(P.PR);
                          });
    InsertRows<TPWT>(Transaction, PWRunTimes, QStringLiteral("gen_pwt_id"),
                     QStringLiteral("insert into pwts (pwt_id, me_id, pos, pa, pl, pt) "
                                    "values (:id, :meid, :pos, :pa, :pl, :pt)"),
                     ME_ID, pos, [](TFBStatement &St, const TPWT &T) {
                         St.ParamByName(QStringLiteral("pa")).SetAsInteger(T.PA);
                         St.ParamByName(QStringLiteral("pl")).SetAsInteger(T.PL);
                         St.ParamByName(QStringLiteral("pt")).SetAsDouble(T.PWT);
                     });
}

void TOszProfile::SaveCfPwvToDb(TFBTransaction &Transaction, double nOtherPwv)
{
    // Only updates: without a row for ME_ID nothing is written, so the measure has to be saved
    // first.
    TFBStatement st(Transaction, QStringLiteral("update measures set cfpwv = :cfpwv, current_pa_size = :pasize "
                                                "where me_id = :meid"));
    st.ParamByName(QStringLiteral("cfpwv")).SetAsDouble(EstimateCfPwv(nOtherPwv, PWV20()));
    // Back from metres to the unit of pa_size, recording the size that the velocity was calculated
    // with.
    st.ParamByName(QStringLiteral("pasize")).SetAsDouble(FPaSize * 100);
    st.ParamByName(QStringLiteral("meid")).SetAsInteger(ME_ID);
    st.Execute();
}

void TOszProfile::LoadFromDB(int nMeID)
{
    TFBTransaction *tr = DeviceDefaultTransaction();
    if (!tr) {
        // The old profile is cleared before the error is raised, so no earlier measure stays
        // behind. Measure 0 means an empty profile and needs no connection.
        Init(true);
        if (nMeID != 0)
            throw EDatabaseError(QStringLiteral("No database connection"));
        return;
    }
    LoadFromDB(*tr, nMeID);
}

void TOszProfile::LoadFromDB(TFBTransaction &Transaction, int nMeID)
{
    Init(true);
    if (nMeID == 0)
        return;
    ME_ID = nMeID;
    const QString side = QLatin1String(CuffColumns[Pos].Side);
    // The left join returns the measure's row even when this cuff has no samples, so factor and
    // MAD are still read. An unknown measure returns no row and leaves the values from Init.
    TFBStatement st(Transaction, QStringLiteral("select m.osz_factor_%1, m.mad_%1, o.pl, o.pt, o.pr from measures m "
                                                "left join osz_profiles o on (o.me_id = m.me_id and o.pos = :pos) "
                                                "where m.me_id = :meid order by o.pr_id")
                                     .arg(side));
    st.ParamByName(QStringLiteral("pos")).SetAsString(PositionCode(Pos));
    st.ParamByName(QStringLiteral("meid")).SetAsInteger(nMeID);
    st.Open();
    QList<QPointF> bars;
    double t = 0;
    bool first = true;
    while (st.Next()) {
        // Factor and MAD repeat in every joined row; they are taken from the first, before the
        // factor scales any bar.
        if (first) {
            FOszFactor = st.Fields(0).AsDouble();
            FMAD = st.Fields(1).AsInteger();
            first = false;
        }
        if (st.Fields(2).IsNull())
            continue; // the measure without samples of this cuff
        const int pl = st.Fields(2).AsInteger();
        // The table holds the step from sample to sample, so the bar's time is the running sum:
        // steps 0, 1.0 and 1.5 put bars at 0, 1.0 and 2.5.
        t += st.Fields(3).AsDouble();
        bars.append(QPointF(t, pl * FOszFactor));
        Pressures.Add(new TPressure(pl, t, st.Fields(4).AsInteger()));
    }
    // Drawn in one go after the last row, and scaled afterwards because AutoScale reads its range
    // from the bars.
    Bars->Fill(bars);
    AutoScale();
}
