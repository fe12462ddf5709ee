#include "vitalog/devices/BibTonara.h"

#include "qvu/ui/QvuMisc.h"
#include "vitalog/devices/BibRI2430.h"
#include "vitalog/devices/FrmPressStartKey.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QThread>

#include <array>

// ---- Device types ------------------------------------------------------------------------

namespace {
struct TDeviceInfo
{
    const char *Letter;
    const char *Name;
    const char *Model;
};
constexpr std::array<TDeviceInfo, 4> DeviceInfos{{
    {"C", "tonara PC", "KT4410"},
    {"U", "kalemo PC3", "KT4420"},
    {"L", "kalemo PC2", "KT4430"},
    {"S", "system", "---"},
}};
} // namespace

QString DeviceLetter(TDeviceType DevType)
{
    return QLatin1String(DeviceInfos.at(DevType).Letter);
}

QString DeviceName(TDeviceType DevType)
{
    return QLatin1String(DeviceInfos.at(DevType).Name);
}

QByteArray DeviceModelCode(TDeviceType DevType)
{
    return QByteArray(DeviceInfos.at(DevType).Model);
}

TDeviceType DevTypeFromLetter(const QString &Letter)
{
    for (std::size_t i = 0; i < DeviceInfos.size(); ++i)
        if (Letter == QLatin1String(DeviceInfos[i].Letter))
            return TDeviceType(i);
    return dtTonara;
}

TDeviceType DevTypeFromModel(const QString &Code)
{
    for (std::size_t i = 0; i < DeviceInfos.size(); ++i)
        if (Code.compare(QLatin1String(DeviceInfos[i].Model), Qt::CaseInsensitive) == 0)
            return TDeviceType(i);
    return dtTonara;
}

// ---- Frames ------------------------------------------------------------------------------

QByteArray TonaraFrames::Request()
{
    return QByteArray("\x02" "CPC" "\x03");
}

int TonaraFrames::RecordCheck(const QByteArray &Record)
{
    int x = 0;
    for (int i = 10; i < 30 && i < Record.size(); ++i)
        x ^= static_cast<unsigned char>(Record.at(i));
    return x;
}

QByteArray TonaraFrames::Trailer(const QByteArray &ModelCode)
{
    return ModelCode.left(6).leftJustified(6, ' ') + "  21";
}

TTonaraTiming &TDevTonara::Timing()
{
    static TTonaraTiming timing;
    return timing;
}

// ---- Year rebuild ------------------------------------------------------------------------

static bool IsLeap(int Year)
{
    return DaysOfMonth(2, Year) == 29;
}

// The stamp in Year; a 29 February in the latest leap year not after Year. False when the
// fields form no date or time.
static bool StampIn(const TTonaraStamp &S, int Year, TDateTime &Result)
{
    if (S.Month == 2 && S.Day == 29)
        while (!IsLeap(Year))
            --Year;
    TDateTime date, time;
    if (!TryEncodeDate(Year, S.Month, S.Day, date) || !TryEncodeTime(S.Hour, S.Minute, 0, 0, time))
        return false;
    Result = date + time;
    return true;
}

static int YearOf(TDateTime Value)
{
    int y, m, d;
    DecodeDate(Value, y, m, d);
    return y;
}

QList<TDateTime> RebuildTonaraYears(const QList<TTonaraStamp> &Stamps, TDateTime Now)
{
    QList<TDateTime> r(Stamps.size(), 0);
    const int year = YearOf(Now);
    for (int i = 0; i < Stamps.size(); ++i)
        StampIn(Stamps.at(i), year, r[i]);
    if (r.isEmpty())
        return r;
    const int last = int(r.size()) - 1;
    if (r.at(last) > Now)
        StampIn(Stamps.at(last), year - 1, r[last]);
    for (int i = last - 1; i >= 0; --i) {
        if (r.at(i) <= r.at(i + 1))
            continue;
        if (!StampIn(Stamps.at(i), YearOf(r.at(i + 1)), r[i]))
            continue; // no date: left as it is (readings are checked before)
        while (r.at(i) > r.at(i + 1))
            StampIn(Stamps.at(i), YearOf(r.at(i)) - 1, r[i]);
    }
    return r;
}

// ---- Device ------------------------------------------------------------------------------

TDevTonara::~TDevTonara()
{
    delete Channel;
}

void TDevTonara::SetChannel(TChannel *AChannel)
{
    if (AChannel == Channel)
        return;
    delete Channel;
    Channel = AChannel;
}

TDateTime TDevTonara::PeriodMinDateTime() const
{
    TDateTime r = EncodeDate(2990, 1, 1);
    for (const TMeasTon &m : FMeasures)
        r = std::min(r, m.DateTime);
    return r;
}

TDateTime TDevTonara::PeriodMaxDateTime() const
{
    TDateTime r = EncodeDate(1990, 1, 1);
    for (const TMeasTon &m : FMeasures)
        r = std::max(r, m.DateTime);
    return r;
}

bool TDevTonara::ReadData()
{
    if (!Channel)
        return false;
    Channel->Log(QStringLiteral("Read Data: Before Connect"), ltInfo);
    if (!Channel->Connected()) {
        Channel->Log(QStringLiteral("Read Data: Not Connected"), ltInfo);
        return false;
    }
    static const QList<QByteArray> trailers = {TonaraFrames::Trailer("KT4420"), TonaraFrames::Trailer("KT4410"),
                                               TonaraFrames::Trailer("KT4430")};
    FMeasures.clear();
    FSkipped = 0;
    BeginBusy();
    bool timedOut = false;
    bool cancelled = false;
    {
        Channel->Send(TonaraFrames::Request());
        TFrmPressStartKey window;
        FWindow = &window;
        window.show();
        FBuf.clear();
        QElapsedTimer sinceLast;
        sinceLast.start();
        bool flowing = false;
        QByteArray chunk;
        for (;;) {
            chunk.clear();
            Channel->Recv(chunk);
            if (!chunk.isEmpty()) {
                sinceLast.restart();
                flowing = true;
                FBuf += chunk;
            }
            if (sinceLast.elapsed() > Timing().SilenceMs) {
                timedOut = true;
                break;
            }
            if (flowing)
                window.ShowReading();
            else
                window.ShowCountdown(6 - int(sinceLast.elapsed() / 1000));
            QApplication::processEvents();
            if (trailers.contains(FBuf.right(TonaraFrames::TrailerLength)))
                break;
            if (window.PressedCancel) {
                cancelled = true;
                break;
            }
            if (chunk.isEmpty())
                QThread::msleep(1);
        }
        FWindow = nullptr;
    }
    EndBusy();
    if (!timedOut && !cancelled) {
        FDevType = DevTypeFromModel(QString::fromLatin1(FBuf.right(TonaraFrames::TrailerLength).left(6)));
        Decode();
        QApplication::beep();
    }
    Channel->Disconnect();
    return !cancelled;
}

void TDevTonara::Decode()
{
    // Records whose check value does not match, or whose fields form no date, are left out
    // here, before the years are rebuilt: an empty date would pull its neighbours' years.
    const int count = int(FBuf.size() / TonaraFrames::RecordLength);
    QList<TTonaraStamp> stamps;
    TMeasuresTon readings;
    auto hex = [](const QByteArray &r, int pos) {
        bool ok = false;
        const int v = r.mid(pos, 2).toInt(&ok, 16);
        return ok ? v : 0;
    };
    for (int i = 0; i < count; ++i) {
        const QByteArray rec = FBuf.mid(i * TonaraFrames::RecordLength, TonaraFrames::RecordLength);
        TMeasTon m;
        m.CS = hex(rec, 30);
        if (m.CS != TonaraFrames::RecordCheck(rec)) {
            ++FSkipped;
            continue;
        }
        const int pp = hex(rec, 10);
        m.Dia = hex(rec, 12);
        m.Sys = pp + m.Dia;
        m.Puls = hex(rec, 14);
        m.Err = hex(rec, 16);
        m.IHB = hex(rec, 18);
        const TTonaraStamp s{hex(rec, 22), hex(rec, 24), hex(rec, 26), hex(rec, 28)};
        TDateTime probe;
        if (!StampIn(s, 2000, probe)) {
            ++FSkipped;
            continue;
        }
        stamps.append(s);
        readings.append(m);
    }
    const QList<TDateTime> times = RebuildTonaraYears(stamps, Timing().NowProc());
    for (int i = 0; i < readings.size(); ++i)
        readings[i].DateTime = times.at(i);
    FMeasures = readings;
}

// ---- Choice lists ------------------------------------------------------------------------

int TonRangeFromCode(const QString &Code)
{
    static const QStringList codes = {QStringLiteral("AU"), QStringLiteral("DY"), QStringLiteral("WK"),
                                      QStringLiteral("MN"), QStringLiteral("QT"), QStringLiteral("YR")};
    return std::max<int>(0, int(codes.indexOf(Code)));
}

int TonAddSeriesFromCode(const QString &Code)
{
    static const QStringList codes = {QStringLiteral("PUL"), QStringLiteral("WEI"), QStringLiteral("BMI"),
                                      QStringLiteral("NON")};
    return std::max<int>(0, int(codes.indexOf(Code)));
}

// ---- Manual entries ----------------------------------------------------------------------

int TMeasTonManual::MAP() const
{
    return MeanArterialPressure(Sys, Dia);
}
