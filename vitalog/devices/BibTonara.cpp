/*
 * Brings the readings of a self-measurement blood-pressure monitor into the database and keeps the
 * manual entries of such periods. ReadData sends one request, collects the answer up to its
 * trailer and has Decode turn the fixed-length records into FMeasures; the stamps carry no year,
 * so RebuildTonaraYears supplies it from the order of the readings. FMeasures is then either
 * stored as a new period by MeasuresToDB or merged into an existing one by UpdatePE, so a read-out
 * has to come first. The manual lists of readings and weights save on the caller's transaction and
 * leave the commit to it.
 */
#include "vitalog/devices/BibTonara.h"

#include "qvu/db/QvuFBStatement.h"
#include "vitalog/devices/BibRI2430.h"
#include "vitalog/devices/UntDeviceHost.h"

#include <QHash>

#include <algorithm>
#include <array>

// ---- Device types ------------------------------------------------------------------------

namespace {
// One row per device type: the letter stored in periods.device, the display name, and the model
// code the monitor puts into its trailer.
struct TDeviceInfo
{
    const char *Letter;
    const char *Name;
    const char *Model;
};
// The position in this table is the numeric value of TDeviceType: the functions below index with
// the enum and cast the index back. A new type needs its row at the matching place, and the array
// size has to grow with it.
constexpr std::array<TDeviceInfo, 4> DeviceInfos{{
    {"C", "tonara PC", "KT4410"},
    {"U", "kalemo PC3", "KT4420"},
    {"L", "kalemo PC2", "KT4430"},
    {"S", "system", "---"},
}};
} // namespace

// A DevType outside the table makes at() throw std::out_of_range instead of reading past the end;
// the same holds for the name and the model code.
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

// The comparison is exact, so a lower-case "u" is not found. An unknown or empty letter falls back
// to dtTonara; the caller cannot tell that from a real match.
TDeviceType DevTypeFromLetter(const QString &Letter)
{
    for (std::size_t i = 0; i < DeviceInfos.size(); ++i)
        if (Letter == QLatin1String(DeviceInfos[i].Letter))
            return TDeviceType(i);
    return dtTonara;
}

// The reverse of DeviceModelCode, ignoring case: "kt4420" finds the second row. An unknown code
// gives dtTonara here too.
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

// XOR over the characters at positions 10 to 29 as they were sent, not over the numbers they
// spell. Twenty times '0' gives 0, as equal bytes cancel in pairs; with one of them a '1' the
// result is 0x30 ^ 0x31 = 1. The check digits at 30 and 31 lie outside the range. A shorter record
// is summed up to its end.
int TonaraFrames::RecordCheck(const QByteArray &Record)
{
    int x = 0;
    for (int i = 10; i < 30 && i < Record.size(); ++i)
        x ^= static_cast<unsigned char>(Record.at(i));
    return x;
}

// Brings the code to exactly six characters, cut or padded with blanks, and appends four more:
// "KT4410" becomes "KT4410  21". ReadData relies on the code being the first six characters when
// it takes the model from the trailer.
QByteArray TonaraFrames::Trailer(const QByteArray &ModelCode)
{
    return ModelCode.left(6).leftJustified(6, ' ') + "  21";
}

// ---- Year rebuild ------------------------------------------------------------------------

static bool IsLeap(int Year)
{
    // The length of February decides, so the century rule is whatever DaysOfMonth applies.
    return DaysOfMonth(2, Year) == 29;
}

// The stamp in Year; a 29 February in the latest leap year not after Year. False when the
// fields form no date or time.
static bool StampIn(const TTonaraStamp &S, int Year, TDateTime &Result)
{
    // Without this step a leap day could not be encoded in most years: for Year 2023 the loop goes
    // back to 2020.
    if (S.Month == 2 && S.Day == 29)
        while (!IsLeap(Year))
            --Year;
    TDateTime date, time;
    if (!TryEncodeDate(Year, S.Month, S.Day, date) || !TryEncodeTime(S.Hour, S.Minute, 0, 0, time))
        return false;
    // Result is written only here, after both parts were encoded; on failure the caller's value
    // stays as it was, which RebuildTonaraYears relies on.
    Result = date + time;
    return true;
}

static int YearOf(TDateTime Value)
{
    int y, m, d;
    DecodeDate(Value, y, m, d);
    return y;
}

// Gives each stamp the latest year that fits, working backwards from the newest reading. Stamps
// must run from oldest to newest. With Now on 10 January 2024, the stamps 30 December and 5
// January first both become 2024; 5 January stays, and 30 December, now later than its successor,
// goes to 2023. A gap of more than a year between neighbours leaves no trace in the stamps and is
// not recovered.
QList<TDateTime> RebuildTonaraYears(const QList<TTonaraStamp> &Stamps, TDateTime Now)
{
    QList<TDateTime> r(Stamps.size(), 0);
    const int year = YearOf(Now);
    // Every stamp starts in the current year; one that forms no date keeps the 0 the list was
    // filled with.
    for (int i = 0; i < Stamps.size(); ++i)
        StampIn(Stamps.at(i), year, r[i]);
    if (r.isEmpty())
        return r;
    // Only the last reading is compared with Now. The others are bounded by their successor, so
    // none ends up later than the last one.
    const int last = int(r.size()) - 1;
    if (r.at(last) > Now)
        StampIn(Stamps.at(last), year - 1, r[last]);
    // Has to run from the end to the start: each reading is measured against a successor whose
    // year is already settled.
    for (int i = last - 1; i >= 0; --i) {
        if (r.at(i) <= r.at(i + 1))
            continue;
        // Starts from the successor's year rather than the current one, because the successor may
        // already have moved back.
        if (!StampIn(Stamps.at(i), YearOf(r.at(i + 1)), r[i]))
            continue; // no date: left as it is (readings are checked before)
        // The next year is taken from the date reached so far, not from a counter. A 29 February
        // in 2024 is tried with 2023, which StampIn turns into 2020, so each turn really moves
        // back and the loop ends.
        while (r.at(i) > r.at(i + 1))
            StampIn(Stamps.at(i), YearOf(r.at(i)) - 1, r[i]);
    }
    return r;
}

// ---- Device ------------------------------------------------------------------------------

TDevTonara::TDevTonara() = default;
TDevTonara::~TDevTonara() = default;

// Without readings the far-off starting value 2990 comes back, so it is no usable date then;
// MeasuresToDB returns before asking when the list is empty.
TDateTime TDevTonara::PeriodMinDateTime() const
{
    TDateTime r = EncodeDate(2990, 1, 1);
    for (const TMeasTon &m : FMeasures)
        r = std::min(r, m.DateTime);
    return r;
}

// The counterpart with a starting value of 1990, which likewise comes back for an empty list.
TDateTime TDevTonara::PeriodMaxDateTime() const
{
    TDateTime r = EncodeDate(1990, 1, 1);
    for (const TMeasTon &m : FMeasures)
        r = std::max(r, m.DateTime);
    return r;
}

// Returns false without a channel, without a connection and after a cancel by the user. Every
// other end without an exception gives true, a silent monitor or a reached bound included, so true
// does not mean there are readings: FMeasures is filled only after a complete answer.
bool TDevTonara::ReadData()
{
    TChannel *channel = Channel();
    if (!channel)
        return false;
    channel->Log(QStringLiteral("Read Data: Before Connect"), ltInfo);
    if (!channel->Connected()) {
        channel->Log(QStringLiteral("Read Data: Not Connected"), ltInfo);
        return false;
    }
    // The answer counts as complete when the buffer ends in one of these three trailers; the
    // "system" row of the device table has none.
    static const QList<QByteArray> trailers = {TonaraFrames::Trailer("KT4420"), TonaraFrames::Trailer("KT4410"),
                                               TonaraFrames::Trailer("KT4430")};
    // Emptied before the conversation, so that an end without a full answer cannot leave the
    // readings of an earlier read-out behind.
    FMeasures.clear();
    FSkipped = 0;
    TDeviceHost &host = DeviceHost();
    TRecvEnd end;
    try {
        // busy and window live only inside the try block: they are gone before the channel is
        // closed and before the message box below appears, and also when an exception leaves the
        // block.
        TDeviceBusy busy;
        // What a conversation ended early left on the line is no answer to this request.
        channel->FlushInQueue();
        channel->Send(TonaraFrames::Request());
        TDeviceTransferWindow window;
        FBuf.clear();
        // Three limits from FTiming hold the receive: silence on the line, total time and number
        // of bytes. The last two end it even if the monitor never stops sending.
        TRecvBounds bounds;
        bounds.SilenceMs = unsigned(FTiming.SilenceMs);
        bounds.TotalMs = unsigned(FTiming.MaxReadMs);
        bounds.MaxBytes = FTiming.MaxReadBytes;
        bool flowing = false;
        end = RecvBounded(
            *channel, FBuf, bounds,
            [](const QByteArray &Buffer) { return trailers.contains(Buffer.right(TonaraFrames::TrailerLength)); },
            [&](const TRecvPass &Pass) {
                // Once a byte has arrived, flowing stays true, so a pause in the transfer does not
                // bring the countdown back. Until then the window counts down from 6 by whole
                // seconds of silence: 2500 ms show 4.
                flowing = flowing || Pass.Received;
                if (flowing)
                    host.ShowTransferReading();
                else
                    host.ShowTransferCountdown(6 - int(Pass.SilentMs / 1000));
                return !host.ConversationCancelled();
            });
    } catch (...) {
        // A channel error (an adapter pulled out) ends the read-out like any other end: no
        // readings, the window gone, the cursor back and the channel closed; the error goes on.
        try {
            // A second channel error from closing is swallowed here, so that the throw below
            // passes on the first one, which names the real cause.
            channel->Disconnect();
        } catch (const EChannelError &) {
        }
        throw;
    }
    // Only an answer with its trailer is decoded; a partial one is dropped as a whole. The type
    // has to be known before storing, as MeasuresToDB writes its letter.
    if (end == TRecvEnd::Done) {
        FDevType = DevTypeFromModel(QString::fromLatin1(FBuf.right(TonaraFrames::TrailerLength).left(6)));
        Decode();
        host.Beep();
    }
    // Reaching a bound is told to the user with a warning; a cancel is only logged, since the user
    // caused it.
    const bool bounded = end == TRecvEnd::Full || end == TRecvEnd::TotalTime;
    if (bounded)
        channel->Log(QStringLiteral("Read Data: stopped at its bound after %1 bytes").arg(FBuf.size()), ltWarning);
    else if (end == TRecvEnd::Stopped)
        channel->Log(QStringLiteral("Read Data: cancelled by the user after %1 bytes").arg(FBuf.size()), ltInfo);
    if (bounded || end == TRecvEnd::Stopped)
        channel->FlushInQueue(); // the monitor may go on sending: nothing of it is kept
    // Closed on every way out, and before the message box, so the port is not held while the user
    // reads it.
    channel->Disconnect();
    if (bounded)
        host.MsgBox(DeviceText("strTonaraReadBound"), MB_ICONWARNING);
    return end != TRecvEnd::Stopped;
}

// Fills FMeasures from FBuf and counts the records left out in FSkipped. Each record is text with
// two hexadecimal digits per field.
void TDevTonara::Decode()
{
    // Records whose check value does not match, or whose fields form no date, are left out
    // here, before the years are rebuilt: an empty date would pull its neighbours' years.
    const int count = int(FBuf.size() / TonaraFrames::RecordLength);
    QList<TTonaraStamp> stamps;
    TMeasuresTon readings;
    // Two characters that are no hexadecimal number count as 0. That alone does not reject a
    // record; the check value and the date probe decide.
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
        // The record holds the pulse pressure, not the systolic value: "28" is 40 and "50" is 80,
        // so SYS is 40 + 80 = 120.
        const int pp = hex(rec, 10);
        m.Dia = hex(rec, 12);
        m.Sys = pp + m.Dia;
        m.Puls = hex(rec, 14);
        m.Err = hex(rec, 16);
        m.IHB = hex(rec, 18);
        const TTonaraStamp s{hex(rec, 22), hex(rec, 24), hex(rec, 26), hex(rec, 28)};
        TDateTime probe;
        // The year of the probe does not matter, as StampIn finds a leap year for 29 February
        // itself; only the validity of the fields is asked and the date is thrown away.
        if (!StampIn(s, 2000, probe)) {
            ++FSkipped;
            continue;
        }
        // Both lists grow together, so index i means the same reading in each when the times are
        // assigned below.
        stamps.append(s);
        readings.append(m);
    }
    // The current time comes from the Timing() hook and not from the system clock directly, so the
    // rebuilt years depend on what that hook returns.
    const QList<TDateTime> times = RebuildTonaraYears(stamps, Timing().NowProc());
    for (int i = 0; i < readings.size(); ++i)
        readings[i].DateTime = times.at(i);
    FMeasures = readings;
}

// ---- Stored codes of the choice lists ---------------------------------------------------

int TonRangeFromCode(const QString &Code)
{
    static const QStringList codes = {QStringLiteral("AU"), QStringLiteral("DY"), QStringLiteral("WK"),
                                      QStringLiteral("MN"), QStringLiteral("QT"), QStringLiteral("YR")};
    // The list position is the value: "WK" gives 2. An unknown code has index -1, which max lifts
    // to 0, the same as "AU".
    return std::max<int>(0, int(codes.indexOf(Code)));
}

// Builds the statement once at program start from three equal sections, for all weights, those
// with night flag 0 and those with night flag 1. It returns a single row of 33 columns, eleven per
// section, even for a period without weights. The section "all" has no condition on the night
// flag, so a weight without one counts there and in no other section.
const QString WeightStatisticsSql = [] {
    struct TSection
    {
        const char *Suffix;
        const char *NightFlag; // null: every weight
    };
    const TSection sections[] = {{"all", nullptr}, {"day", "0"}, {"night", "1"}};
    QStringList columns;
    QString body;
    for (const TSection &s : sections) {
        const QString x = QLatin1String(s.Suffix);
        columns << QStringLiteral("count_%1 integer").arg(x);
        // These names must match the suffixed variables assigned in the body below, as the
        // returned columns are also the block's output variables.
        for (const char *c : {"weight_min", "bmi_min", "weight_avg", "bmi_avg", "weight_max", "bmi_max", "weight_off_limit",
                              "weight_stddev", "bmi_off_limit", "bmi_stddev"})
            columns << QStringLiteral("%1_%2 num15_6").arg(QLatin1String(c), x);
        const QString nf = s.NightFlag ? QLatin1String(s.NightFlag) : QStringLiteral("null");
        const QString cond = s.NightFlag ? QStringLiteral(" and (nightflag = %1)").arg(nf) : QString();
        // %1 is the suffix, %2 the night flag condition and %3 the flag handed to weight_stddev,
        // null for all weights. Sums and averages over no rows are null, hence the coalesce. nw
        // and nb count the weights strictly above each limit and become percentages: 1 of 4 gives
        // 25. q is the height squared: 1.80 m gives 3.24, so 81 kg is a BMI of 25. Without a
        // height q is 0; nullif prevents the division, and the else branch sets the shares and the
        // BMI figures to 0, while count, minimum, average, maximum and deviation of the weight
        // stay.
        body += QStringLiteral(
                    "  select count(*), coalesce(min(weight), 0), coalesce(avg(cast(weight as double precision)), 0), "
                    "coalesce(max(weight), 0), coalesce(sum(iif(weight > :wl, 1, 0)), 0), "
                    "coalesce(sum(iif(cast(weight as double precision) / nullif(:q, 0) > :bmil, 1, 0)), 0) "
                    "from weights where (pe_id = :peid) and (exclude = 0)%2 "
                    "into :count_%1, :weight_min_%1, :weight_avg_%1, :weight_max_%1, :nw, :nb;\n"
                    "  select coalesce(we_stddev, 0), coalesce(bm_stddev, 0) from weight_stddev(:peid, %3) "
                    "into :weight_stddev_%1, :bmi_stddev_%1;\n"
                    "  if (count_%1 > 0 and q > 0) then\n"
                    "  begin\n"
                    "    weight_off_limit_%1 = nw * 100e0 / count_%1;\n"
                    "    bmi_off_limit_%1 = nb * 100e0 / count_%1;\n"
                    "    bmi_min_%1 = weight_min_%1 / q;\n"
                    "    bmi_avg_%1 = weight_avg_%1 / q;\n"
                    "    bmi_max_%1 = weight_max_%1 / q;\n"
                    "  end\n"
                    "  else\n"
                    "  begin\n"
                    "    weight_off_limit_%1 = 0;\n"
                    "    bmi_off_limit_%1 = 0;\n"
                    "    bmi_min_%1 = 0;\n"
                    "    bmi_avg_%1 = 0;\n"
                    "    bmi_max_%1 = 0;\n"
                    "    bmi_stddev_%1 = 0;\n"
                    "  end\n")
                    .arg(x, cond, nf);
    }
    // The cast in the line for q makes the product a double precision one instead of an exact
    // numeric. Both texts go into one arg call, so nothing inside the inserted body is taken for a
    // place marker.
    return QStringLiteral("execute block (peid integer = :pe_id, wl num15_6 = :weight_limit, bmil num15_6 = :bmi_limit)\n"
                          "returns (%1)\n"
                          "as\n"
                          "declare variable pasize numeric(15,2);\n"
                          "declare variable q double precision;\n"
                          "declare variable nw integer;\n"
                          "declare variable nb integer;\n"
                          "begin\n"
                          "  /* The height in metres; none for a height of 0. */\n"
                          "  select nullif(pa.pa_size, 0) / 100e0 from periods pe left join patients pa on (pa.pa_id = pe.pa_id) "
                          "where pe.pe_id = :peid into :pasize;\n"
                          "  q = coalesce(cast(pasize as double precision) * pasize, 0);\n"
                          "%2"
                          "  suspend;\n"
                          "end")
        .arg(columns.join(QStringLiteral(", ")), body);
}();

// Complete in itself, with the style inline, so it needs no other resource. The two [#...#] marks
// are not replaced here.
const QString NoDataPage = QStringLiteral(
    "<html>\n"
    "<head>\n"
    "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\n"
    "<title>Orvana Vitalog NX</title>\n"
    "<style type=\"text/css\">\n"
    "body { color: black; background-color: white; font-size: 70.01%; font-family: tahoma; margin: 0; padding: 1em; "
    "min-width: 41em; }\n"
    "h1 { font-size: 1.5em; margin: 0 0 0.7em; padding: 0.3em; text-align: center; background-color: #FDFCEA; "
    "border: 1px solid silver; }\n"
    "div#Inhalt { margin: 0 3em 1em 3em; text-align: center; padding: 0 1em; border: 1px solid silver; }\n"
    "p#Fusszeile { clear: both; margin: 0; padding: 0.1em; text-align: center; background-color: #FDFCEA; "
    "border: 1px solid silver; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<h1>[#TON_H1_TITLE#]</h1>\n"
    "<div id=\"Inhalt\">\n<p>[#TON_P_NODATA#]</p>\n</div>\n"
    "<p id=\"Fusszeile\">Orvana Vitalog NX</p>\n"
    "</body>\n"
    "</html>\n");

// One list for both directions, so reading and writing a code cannot drift apart. The order has to
// follow TAdditionalSeries.
static const QStringList &TonAddSeriesCodes()
{
    static const QStringList codes = {QStringLiteral("PUL"), QStringLiteral("WEI"), QStringLiteral("BMI"),
                                      QStringLiteral("NON")};
    return codes;
}

int TonAddSeriesFromCode(const QString &Code)
{
    return std::max<int>(0, int(TonAddSeriesCodes().indexOf(Code)));
}

// A value outside the list is written as "PUL", the same entry an unknown code is read as.
QString TonAddSeriesCode(TAdditionalSeries Value)
{
    return TonAddSeriesCodes().value(int(Value), TonAddSeriesCodes().first());
}

// ---- Manual entries ----------------------------------------------------------------------

int TMeasTonManual::MAP() const
{
    // Uses the same function as SetReading, so a typed reading and one from the monitor get the
    // same MAP for the same pressures.
    return MeanArterialPressure(Sys, Dia);
}

// ---- Storing -----------------------------------------------------------------------------

namespace {

// Shared by MeasuresToDB and UpdatePE. It leaves ismanually out; the manual lists select on
// ismanually = 1.
const QString InsertReadingSql = QStringLiteral(
    "insert into single_measures   (me_id, pe_id, sys, dia, pulse, map, ihb, exclude, remarks, date_time, "
    "nightflag)values   (:meid, :peid, :sys, :dia, :pulse, :map, :ihb, :excl, :rem, :dt, :nf)");

// The readings' values of an insert; Arrhythmia marks the irregular heartbeat in the remark.
void SetReading(TFBStatement &St, const TMeasTon &M, bool Night, bool Arrhythmia)
{
    St.ParamByName(QStringLiteral("sys")).SetAsInteger(M.Sys);
    St.ParamByName(QStringLiteral("dia")).SetAsInteger(M.Dia);
    St.ParamByName(QStringLiteral("pulse")).SetAsInteger(M.Puls);
    St.ParamByName(QStringLiteral("map")).SetAsInteger(MeanArterialPressure(M.Sys, M.Dia));
    St.ParamByName(QStringLiteral("ihb")).SetAsInteger(M.IHB);
    St.ParamByName(QStringLiteral("dt")).SetAsDateTime(M.DateTime);
    St.ParamByName(QStringLiteral("nf")).SetAsInteger(Night ? 1 : 0);
    // The update has no excl and rem parameters, so a merged reading keeps its stored exclusion
    // and remark. On an insert a device error excludes the reading and takes precedence in the
    // remark: error 3 gives "Error 3" even with an irregular heartbeat.
    if (St.HasParam(QStringLiteral("excl"))) {
        St.ParamByName(QStringLiteral("excl")).SetAsInteger(M.Err != 0 ? 1 : 0);
        QString remark;
        if (M.Err != 0)
            remark = QStringLiteral("Error ") + QString::number(M.Err);
        else if (Arrhythmia && M.IHB >= 1)
            remark = QStringLiteral("Arrhythmie");
        SetTextOrNull(St.ParamByName(QStringLiteral("rem")), remark);
    }
}

// A new Tonara period splits at noon: a reading later than 12:00:00 is an afternoon reading.
bool IsAfternoon(TDateTime DateTime)
{
    // Rounded to whole seconds first, so that the binary fraction of 12:00 cannot fall just above
    // noon: 12:00 is 43200 and not later, 12:01 is 43260 and is. The remainder turns a time
    // rounded up to 24:00 into 0, a morning reading.
    return qint64(std::llround(TimeOf(DateTime) * 86400.0)) % 86400 > 12 * 3600;
}

// Date-times of the database as whole seconds, the key of the merge.
qint64 SecondKey(TDateTime DateTime)
{
    // Two doubles for the same second may differ in their last digits; as rounded integers they
    // compare equal.
    return std::llround(DateTime * 86400.0);
}

} // namespace

// Returns the id of the new period, or 0 when there was nothing to store or the database reported
// an error, which has then been shown through ReportDeviceDbError. Other exceptions reach the
// caller.
int TDevTonara::MeasuresToDB(TFBConnection &Connection)
{
    if (FMeasures.isEmpty())
        return 0;
    try {
        const int peId = int(Connection.GenId(QStringLiteral("gen_periods_id")));
        // The period and all its readings share this transaction, committed only after the last
        // insert, so a failure midway leaves no half-filled period committed.
        TFBTransaction tr(Connection, TFBIsolation::Snapshot);
        TFBStatement period(tr, QStringLiteral("insert into periods   (pe_id, pa_id, start_date, end_date, device, "
                                               "daystart, nightstart)values   (:peid, :paid, :sd, :ed, :dev, :ds, :ns)"));
        period.ParamByName(QStringLiteral("peid")).SetAsInteger(peId);
        period.ParamByName(QStringLiteral("paid")).SetAsInteger(DeviceCurrentPatient());
        period.ParamByName(QStringLiteral("sd")).SetAsDateTime(PeriodMinDateTime());
        period.ParamByName(QStringLiteral("ed")).SetAsDateTime(PeriodMaxDateTime());
        period.ParamByName(QStringLiteral("dev")).SetAsString(DeviceLetter(FDevType));
        // Day start 00:00 and night start 12:00 make the "night" of such a period its afternoon,
        // in line with IsAfternoon below.
        period.ParamByName(QStringLiteral("ds")).SetAsDateTime(EncodeTime(0, 0, 0));
        period.ParamByName(QStringLiteral("ns")).SetAsDateTime(EncodeTime(12, 0, 0));
        period.Execute();
        TFBStatement reading(tr, InsertReadingSql);
        reading.ParamByName(QStringLiteral("peid")).SetAsInteger(peId);
        for (const TMeasTon &m : FMeasures) {
            const int meId = int(Connection.GenId(QStringLiteral("gen_si_measures_id")));
            reading.ParamByName(QStringLiteral("meid")).SetAsInteger(meId);
            SetReading(reading, m, IsAfternoon(m.DateTime), true);
            reading.Execute();
        }
        tr.Commit();
        // Announced after the commit, when other transactions can see the new period.
        DevicePeriodStored(DmQryTonaraPeriods);
        return peId;
    } catch (const EFBError &E) {
        ReportDeviceDbError(E);
        return 0;
    }
}

// Merges the read-out into period PE_ID, all or nothing. An empty read-out is a success without
// any access to the database; false means a database error that was already reported.
bool TDevTonara::UpdatePE(TFBConnection &Connection, int PE_ID)
{
    if (FMeasures.isEmpty())
        return true;
    try {
        TFBTransaction tr(Connection, TFBIsolation::Snapshot);
        TFBStatement starts(tr, QStringLiteral("select daystart, nightstart from periods where (pe_id = :peid)"));
        starts.ParamByName(QStringLiteral("peid")).SetAsInteger(PE_ID);
        starts.Execute();
        // The stored starts decide the night flag here, not the fixed noon of a new period. If the
        // period row is missing, both are 0.
        const TDateTime dayStart = starts.HasRow() ? starts.Fields(0).AsDateTime() : 0;
        const TDateTime nightStart = starts.HasRow() ? starts.Fields(1).AsDateTime() : 0;

        // The readings the period held before this merge, by time, from one query. Each takes
        // the values of at most one reading of the read-out (the monitor stamps to the minute,
        // so two readings may share one time): first a reading with the same values, then the
        // others in time order. The rest are inserted.
        struct THeld
        {
            int MeId, Sys, Dia, Puls;
        };
        // Filled completely before the first write, so a reading inserted by this merge cannot
        // become a candidate for another one.
        QHash<qint64, QList<THeld>> held;
        TFBStatement stored(tr, QStringLiteral("select me_id, date_time, sys, dia, pulse from single_measures where "
                                               "(pe_id = :peid) order by date_time, me_id"));
        stored.ParamByName(QStringLiteral("peid")).SetAsInteger(PE_ID);
        stored.Open();
        while (stored.Next())
            held[SecondKey(stored.Fields(1).AsDateTime())].append({stored.Fields(0).AsInteger(), stored.Fields(2).AsInteger(),
                                                                   stored.Fields(3).AsInteger(), stored.Fields(4).AsInteger()});
        TMeasuresTon readings = FMeasures;
        // A stable sort keeps readings of the same minute in the order the monitor sent them; the
        // second pass pairs them in that order with the stored ones, which come by me_id.
        std::stable_sort(readings.begin(), readings.end(),
                         [](const TMeasTon &A, const TMeasTon &B) { return A.DateTime < B.DateTime; });
        QList<int> target(readings.size(), 0); // the me_id a reading renews; 0: inserted
        // Exact matches must all be made before the loose ones. Stored at 08:05 are 120/80/60 and
        // 130/85/70; read are 121/80/60 and 130/85/70. The first pass pairs the two equal
        // readings, the second gives 120/80/60 to 121/80/60. With one pass by time alone, a
        // changed reading could take the row of an unchanged one.
        for (const bool sameValues : {true, false})
            for (qsizetype i = 0; i < readings.size(); ++i) {
                const TMeasTon &m = readings.at(i);
                // A time not yet in the hash gets an empty list, which simply yields no hit. The
                // pointer is fetched anew for each reading because such an insertion may move the
                // entries.
                QList<THeld> *candidates = target.at(i) == 0 ? &held[SecondKey(m.DateTime)] : nullptr;
                if (!candidates)
                    continue;
                const auto hit = std::find_if(candidates->begin(), candidates->end(), [&](const THeld &H) {
                    return !sameValues || (H.Sys == m.Sys && H.Dia == m.Dia && H.Puls == m.Puls);
                });
                if (hit != candidates->end()) {
                    target[i] = hit->MeId;
                    // Taken out so that no second reading can renew the same row.
                    candidates->erase(hit);
                }
            }

        // exclude and remarks are missing on purpose of the merge: what was set on a stored
        // reading outlives a repeated read-out.
        TFBStatement update(tr, QStringLiteral("update single_measures set sys = :sys, dia = :dia, pulse = :pulse, "
                                               "map = :map, ihb = :ihb, nightflag = :nf, date_time = :dt where "
                                               "(me_id = :meid)"));
        TFBStatement insert(tr, InsertReadingSql);
        insert.ParamByName(QStringLiteral("peid")).SetAsInteger(PE_ID);
        for (qsizetype i = 0; i < readings.size(); ++i) {
            const TMeasTon &m = readings.at(i);
            const bool night = IsNightReading(m.DateTime, dayStart, nightStart);
            TFBStatement &write = target.at(i) != 0 ? update : insert;
            // Only an inserted reading draws a new id from the generator.
            const int meId = target.at(i) != 0 ? target.at(i) : int(Connection.GenId(QStringLiteral("gen_si_measures_id")));
            write.ParamByName(QStringLiteral("meid")).SetAsInteger(meId);
            // With Arrhythmia false an inserted reading gets no arrhythmia remark here; the
            // heartbeat flag itself is still stored in ihb.
            SetReading(write, m, night, false);
            write.Execute();
        }
        // Runs after the writes and in their transaction, so it sees the merged readings. It
        // covers excluded readings too, but no weights, unlike RenewManualPeriod.
        TFBStatement renew(tr, QStringLiteral("update periods set start_date = (select min(date_time) from "
                                              "single_measures where (pe_id = :peid)), end_date = (select "
                                              "max(date_time) from single_measures where (pe_id = :peid)) where "
                                              "(pe_id = :peid)"));
        renew.ParamByName(QStringLiteral("peid")).SetAsInteger(PE_ID);
        renew.Execute();
        tr.Commit();
        return true;
    } catch (const EFBError &E) {
        ReportDeviceDbError(E);
        return false;
    }
}

int TDevTonara::MeasuresToDB()
{
    return MeasuresToDB(DeviceConnection());
}

bool TDevTonara::UpdatePE(int PE_ID)
{
    return UpdatePE(DeviceConnection(), PE_ID);
}

// ---- Manual entries: loading and saving --------------------------------------------------

static TFBTransaction &DefaultTransaction()
{
    TFBTransaction *t = DeviceDefaultTransaction();
    // Turns a missing default transaction into an exception, so the callers can use the reference
    // without a check.
    if (!t)
        throw EDatabaseError(QStringLiteral("No database connection"));
    return *t;
}

void TMeasTonManual::LoadFromDB()
{
    LoadFromDB(DefaultTransaction());
}

// Reads the row of FMe_ID. If there is none, the fields keep their values and the caller gets no
// notice.
void TMeasTonManual::LoadFromDB(TFBTransaction &TA)
{
    TFBStatement q(TA, QStringLiteral("select * from single_measures where (me_id = :meid)"));
    q.ParamByName(QStringLiteral("meid")).SetAsInteger(FMe_ID);
    q.Execute();
    if (!q.HasRow())
        return;
    DT = q.FieldByName(QStringLiteral("date_time")).AsDateTime();
    Sys = q.FieldByName(QStringLiteral("sys")).AsInteger();
    Dia = q.FieldByName(QStringLiteral("dia")).AsInteger();
    Puls = q.FieldByName(QStringLiteral("pulse")).AsInteger();
}

void TWeightTonManual::LoadFromDB()
{
    LoadFromDB(DefaultTransaction());
}

void TWeightTonManual::LoadFromDB(TFBTransaction &TA)
{
    TFBStatement q(TA, QStringLiteral("select * from weights where (we_id = :weid)"));
    q.ParamByName(QStringLiteral("weid")).SetAsInteger(FWe_ID);
    q.Execute();
    if (!q.HasRow())
        return;
    DT = q.FieldByName(QStringLiteral("date_time")).AsDateTime();
    Weight = q.FieldByName(QStringLiteral("weight")).AsDouble();
}

void TMeasTonManList::LoadFromDB()
{
    LoadFromDB(DefaultTransaction());
}

// Adds the manual, not excluded readings of the period in time order. The list is not emptied
// first, so loading twice would hold each entry twice.
void TMeasTonManList::LoadFromDB(TFBTransaction &TA)
{
    TFBStatement q(TA, QStringLiteral("select sm.*, sm.sys-sm.dia as pp from single_measures sm where (sm.pe_id = "
                                      ":peid) and (sm.ismanually = 1) and (sm.exclude = 0) order by sm.date_time"));
    q.ParamByName(QStringLiteral("peid")).SetAsInteger(FPeID);
    q.Open();
    while (q.Next()) {
        auto *e = new TMeasTonManual(q.FieldByName(QStringLiteral("me_id")).AsInteger());
        e->DT = q.FieldByName(QStringLiteral("date_time")).AsDateTime();
        e->Sys = q.FieldByName(QStringLiteral("sys")).AsInteger();
        e->Dia = q.FieldByName(QStringLiteral("dia")).AsInteger();
        e->Puls = q.FieldByName(QStringLiteral("pulse")).AsInteger();
        e->Rem = q.FieldByName(QStringLiteral("remarks")).AsString();
        Add(e);
    }
}

void TWeightTonManList::LoadFromDB()
{
    LoadFromDB(DefaultTransaction());
}

// Works like the list of readings, on the table weights, and adds to what is there as well.
void TWeightTonManList::LoadFromDB(TFBTransaction &TA)
{
    TFBStatement q(TA, QStringLiteral("select we.* from weights we where (we.pe_id = :peid) and (we.ismanually = 1) "
                                      "and (we.exclude = 0) order by we.date_time"));
    q.ParamByName(QStringLiteral("peid")).SetAsInteger(FPeID);
    q.Open();
    while (q.Next()) {
        auto *e = new TWeightTonManual(q.FieldByName(QStringLiteral("we_id")).AsInteger());
        e->DT = q.FieldByName(QStringLiteral("date_time")).AsDateTime();
        e->Weight = q.FieldByName(QStringLiteral("weight")).AsDouble();
        e->Rem = q.FieldByName(QStringLiteral("remarks")).AsString();
        Add(e);
    }
}

namespace {

// The period's day start and night start, read within TA.
void ReadPeriodStarts(TFBTransaction &TA, int PeID, TDateTime &DayStart, TDateTime &NightStart)
{
    TFBStatement q(TA, QStringLiteral("select daystart, nightstart from periods where (pe_id = :peid)"));
    q.ParamByName(QStringLiteral("peid")).SetAsInteger(PeID);
    q.Execute();
    DayStart = q.HasRow() ? q.Fields(0).AsDateTime() : 0;
    NightStart = q.HasRow() ? q.Fields(1).AsDateTime() : 0;
}

// The period runs from the first to the last of its readings and weights not excluded.
void RenewManualPeriod(TFBTransaction &TA, int PeID)
{
    // Both tables count, as a period may hold weights only. The aggregate gives one row even
    // without any match, with NULL in both columns.
    TFBStatement range(TA, QStringLiteral("select min(date_time), max(date_time) from ( select date_time from "
                                          "single_measures where (exclude = 0) and (pe_id = :peid) union all select "
                                          "date_time from weights where (exclude = 0) and (pe_id = :peid) )"));
    range.ParamByName(QStringLiteral("peid")).SetAsInteger(PeID);
    range.Execute();
    TFBStatement update(TA, QStringLiteral("update periods set start_date = :sd, end_date = :ed where pe_id = :peid"));
    update.ParamByName(QStringLiteral("peid")).SetAsInteger(PeID);
    for (int i = 0; i < 2; ++i) {
        TFBParam &p = update.ParamByName(i == 0 ? QStringLiteral("sd") : QStringLiteral("ed"));
        // If nothing is left that counts, start and end become NULL rather than a date of 0.
        if (!range.HasRow() || range.Fields(i).IsNull())
            p.SetNull();
        else
            p.SetAsQDateTime(range.Fields(i).AsQDateTime());
    }
    update.Execute();
}

} // namespace

// Writes every entry of the list and then renews the period's dates, without a commit. Rows whose
// entry is no longer in the list are not deleted here.
void TMeasTonManList::SaveToDB(TFBTransaction &TA)
{
    TDateTime dayStart, nightStart;
    ReadPeriodStarts(TA, FPeID, dayStart, nightStart);
    // Without a matching clause Firebird finds the existing row by the primary key. exclude is not
    // among the columns, so an update leaves it alone.
    TFBStatement write(TA, QStringLiteral("update or insert into single_measures   (me_id, pe_id, sys, dia, pulse, map, "
                                          "remarks, ismanually, date_time, nightflag) values   (:meid, :peid, :sys, "
                                          ":dia, :pulse, :map, :rem, :im, :dt, :nf)"));
    // Set once before the loop; these two values are the same for each entry.
    write.ParamByName(QStringLiteral("peid")).SetAsInteger(FPeID);
    write.ParamByName(QStringLiteral("im")).SetAsInteger(1);
    TMeasTonManual *e;
    StartScan(e);
    while (Scan(e)) {
        // 0 marks an entry not stored yet. The new id is kept in the entry, so a later save renews
        // the same row instead of adding another.
        if (e->FMe_ID == 0)
            e->FMe_ID = int(TA.Connection().GenId(QStringLiteral("gen_si_measures_id")));
        write.ParamByName(QStringLiteral("meid")).SetAsInteger(e->FMe_ID);
        write.ParamByName(QStringLiteral("sys")).SetAsInteger(e->Sys);
        write.ParamByName(QStringLiteral("dia")).SetAsInteger(e->Dia);
        write.ParamByName(QStringLiteral("pulse")).SetAsInteger(e->Puls);
        write.ParamByName(QStringLiteral("map")).SetAsInteger(e->MAP());
        write.ParamByName(QStringLiteral("rem")).SetAsString(e->Rem);
        write.ParamByName(QStringLiteral("dt")).SetAsDateTime(e->DT);
        write.ParamByName(QStringLiteral("nf")).SetAsInteger(IsNightReading(e->DT, dayStart, nightStart) ? 1 : 0);
        write.Execute();
    }
    // Has to follow the loop: the new and moved times must be in the table before minimum and
    // maximum are taken.
    RenewManualPeriod(TA, FPeID);
}

// The same course as for readings, with ids from gen_we_id. Only the weight is stored; the BMI is
// formed in WeightStatisticsSql from the patient's height.
void TWeightTonManList::SaveToDB(TFBTransaction &TA)
{
    TDateTime dayStart, nightStart;
    ReadPeriodStarts(TA, FPeID, dayStart, nightStart);
    TFBStatement write(TA, QStringLiteral("update or insert into weights   (we_id, pe_id, weight, remarks, ismanually, "
                                          "date_time, nightflag) values   (:weid, :peid, :weight, :rem, :im, :dt, :nf)"));
    write.ParamByName(QStringLiteral("peid")).SetAsInteger(FPeID);
    write.ParamByName(QStringLiteral("im")).SetAsInteger(1);
    TWeightTonManual *e;
    StartScan(e);
    while (Scan(e)) {
        if (e->FWe_ID == 0)
            e->FWe_ID = int(TA.Connection().GenId(QStringLiteral("gen_we_id")));
        write.ParamByName(QStringLiteral("weid")).SetAsInteger(e->FWe_ID);
        write.ParamByName(QStringLiteral("weight")).SetAsDouble(e->Weight);
        write.ParamByName(QStringLiteral("rem")).SetAsString(e->Rem);
        write.ParamByName(QStringLiteral("dt")).SetAsDateTime(e->DT);
        // The flag is computed anew on each save, so an entry whose time was changed moves to the
        // right part of the period.
        write.ParamByName(QStringLiteral("nf")).SetAsInteger(IsNightReading(e->DT, dayStart, nightStart) ? 1 : 0);
        write.Execute();
    }
    RenewManualPeriod(TA, FPeID);
}
