/*
 * Turns one-sample-per-second SpO2 and pulse recordings into database periods with summary values
 * and drop events, and into chart series. Saving runs the samples through ComputeO2Statistics and
 * writes period, blob and events in one transaction. After the raw data has changed,
 * RecalcO2Events brings the stored events into line and returns the statistics that UpdateO2Period
 * then needs for the period row. The chart functions load the blob, cut it into gap-free curve
 * pieces and add the limit line and event bars. In the raw data each second is a byte pair, SpO2
 * first and pulse second, and 0 means no value.
 */
#include "vitalog/devices/BibSpO2.h"

#include "qvu/db/QvuFBStatement.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/devices/UntDeviceHost.h"

#include <QAbstractAxis>
#include <QComboBox>
#include <QChart>
#include <QCursor>
#include <QMultiHash>
#include <QLegend>
#include <QLineSeries>
#include <QPen>
#include <QVariant>

#include <cmath>

namespace {

// A TDateTime counts days, so a sample index times this value is its offset from the start of the
// recording.
constexpr double OneSecond = 1.0 / 86400.0;

// A value of the statistics: 0 and values above 100 are no value.
inline int O2Value(quint8 Raw)
{
    // 100 stays 100, while 101 and 255 both become 0 and are then handled like a missing sample.
    return Raw > 100 ? 0 : Raw;
}

template <typename T>
void SetOptional(TFBParam &Param, const std::optional<T> &Value)
{
    // An empty optional is written as NULL, so "no value" stays distinct from a real 0 in the
    // database.
    if (!Value)
        Param.SetNull();
    else if constexpr (std::is_same_v<T, int>)
        Param.SetAsInteger(*Value);
    else
        Param.SetAsDouble(*Value);
}

// Shared by the insert and the update of a period; the statement passed in must contain all five
// parameters named here.
void SetSummary(TFBStatement &St, const TO2Statistics &S)
{
    SetOptional(St.ParamByName(QStringLiteral("avg_o2")), S.AvgO2);
    St.ParamByName(QStringLiteral("art_rate")).SetAsDouble(S.ArtRate);
    SetOptional(St.ParamByName(QStringLiteral("count_88")), S.Count88);
    SetOptional(St.ParamByName(QStringLiteral("min_abs")), S.MinAbs);
    if (S.MinAbsTime)
        St.ParamByName(QStringLiteral("min_abs_time")).SetAsDateTime(*S.MinAbsTime);
    else
        St.ParamByName(QStringLiteral("min_abs_time")).SetNull();
}

// Inserts the events with identifiers drawn as one block from gen_ev_id (outside the
// transaction: generator values are never given back).
void InsertO2Events(TFBTransaction &Transaction, int PeID, const std::vector<TO2Event> &Events)
{
    // Leaves before the generator is touched, so a recording without events uses up no
    // identifiers.
    if (Events.empty())
        return;
    // GenId advances the generator by the number of events and gives back the last value of the
    // block.
    const qint64 last = Transaction.Connection().GenId(QStringLiteral("gen_ev_id"), qint64(Events.size()));
    // With 3 events and a returned value of 120 the rows get 118, 119 and 120, in the order of
    // Events.
    qint64 id = last - qint64(Events.size()) + 1;
    TFBStatement st(Transaction, QStringLiteral("insert into o2events (ev_id, pe_id, start_time, end_time, ev_avg, ev_min) "
                                                "values (:ev_id, :pe_id, :start_time, :end_time, :ev_avg, :ev_min)"));
    // Set once before the loop: the parameter keeps its value over the repeated Execute calls, and
    // only the other five change per event.
    st.ParamByName(QStringLiteral("pe_id")).SetAsInteger(PeID);
    for (const TO2Event &e : Events) {
        st.ParamByName(QStringLiteral("ev_id")).SetAsInt64(id++);
        st.ParamByName(QStringLiteral("start_time")).SetAsDateTime(e.StartTime);
        st.ParamByName(QStringLiteral("end_time")).SetAsDateTime(e.EndTime);
        st.ParamByName(QStringLiteral("ev_avg")).SetAsDouble(e.Avg);
        st.ParamByName(QStringLiteral("ev_min")).SetAsInteger(e.Min);
        st.Execute();
    }
}

// Event times and the period's end are computed from this date, so an unknown period raises an
// error instead of yielding a default date.
TDateTime PeriodStartDate(TFBTransaction &Transaction, int PeID)
{
    TFBStatement st(Transaction, QStringLiteral("select start_date from periods where pe_id = :pe_id"));
    st.ParamByName(QStringLiteral("pe_id")).SetAsInteger(PeID);
    st.Execute();
    if (!st.HasRow())
        throw EDatabaseError(QStringLiteral("SpO2: period %1 not found").arg(PeID));
    return st.Fields(0).AsDateTime();
}

// The data module's default transaction, for the readers without a transaction of their own.
TFBTransaction &DefaultTransaction()
{
    TFBTransaction *t = DeviceDefaultTransaction();
    if (!t)
        throw EDatabaseError(QStringLiteral("SpO2: no database connection"));
    return *t;
}

// The SpO2 column of the first Seconds seconds, one byte per second.
QByteArray O2Column(const TO2RawData &Raw, int Seconds)
{
    QByteArray o2(Seconds, '\0');
    const char *src = Raw.Bytes().constData();
    // Takes the even bytes, which hold SpO2. Seconds must not exceed the seconds held in Raw; the
    // result of LastPulsSecond() meets this.
    for (int i = 0; i < Seconds; ++i)
        o2[i] = src[2 * i];
    return o2;
}

} // namespace

// ---- Raw data ----------------------------------------------------------------------------------

TO2RawData::TO2RawData() : FBytes(O2RawDataSize, '\0') {}

// The delegated constructor first makes a zeroed buffer of full size. A shorter blob therefore
// leaves zeros behind it, a longer one is cut, and the other methods can index up to O2MaxSeconds
// whatever the blob's length.
TO2RawData::TO2RawData(const QByteArray &Blob) : TO2RawData()
{
    const qsizetype n = qMin<qsizetype>(Blob.size(), O2RawDataSize);
    if (n > 0)
        memcpy(FBytes.data(), Blob.constData(), size_t(n));
}

// Second counts from 0 here, unlike the results of FirstPulsSecond() and LastPulsSecond(), which
// count from 1. The caller keeps it inside the buffer, as the index is used unchecked.
void TO2RawData::Set(int Second, quint8 O2, quint8 Puls)
{
    char *p = FBytes.data() + 2 * Second;
    p[0] = char(O2);
    p[1] = char(Puls);
}

// Searches backwards for a pulse byte other than 0. Seconds count from 1, so second s has its
// pulse at byte 2 * s - 1 (second 3 at byte 5). The result doubles as the number of seconds in
// use, and 0 means that no pulse was recorded.
int TO2RawData::LastPulsSecond() const
{
    const char *p = FBytes.constData();
    for (int s = O2MaxSeconds; s > 0; --s)
        if (p[2 * s - 1] != 0)
            return s;
    return 0;
}

// Counts from 1 like LastPulsSecond(), which keeps 0 free for "no pulse at all".
int TO2RawData::FirstPulsSecond() const
{
    const char *p = FBytes.constData();
    for (int s = 1; s <= O2MaxSeconds; ++s)
        if (p[2 * s - 1] != 0)
            return s;
    return 0;
}

// ---- Statistics and events ---------------------------------------------------------------------

TO2Statistics ComputeO2Statistics(QByteArrayView O2, TDateTime Start)
{
    TO2Statistics s;
    const auto *v = reinterpret_cast<const quint8 *>(O2.data());
    const int n = int(O2.size());
    int first = 0;
    // Missing values before the first and after the last valid one are cut off, so time without a
    // sensor at either end does not raise the artefact rate.
    while (first < n && O2Value(v[first]) == 0)
        ++first;
    // Reached for an empty column as well as for one without a single valid value; the result then
    // keeps its defaults and has no events.
    if (first == n)
        return s;
    int last = n - 1;
    // Needs no lower bound, because the value at first is known to be valid and stops the loop
    // there at the latest.
    while (O2Value(v[last]) == 0)
        --last;
    s.FirstValid = first;
    s.LastValid = last;

    // minAbs is the lowest value of the whole recording, m only the lowest since the last event
    // closed. Both start at 100, so in a recording of nothing but 100 minAbsIndex stays -1 and the
    // minimum has no time.
    int minAbs = 100, minAbsIndex = -1, m = 100, count88 = 0, missing = 0;
    qint64 sum = 0, count = 0;
    double avg = 0;
    bool open = false;
    int evStart = 0;
    qint64 evSum = 0, evCount = 0;
    for (int i = first; i <= last; ++i) {
        const int x = O2Value(v[i]);
        if (x == 0) {
            ++missing;
            continue; // a missing value changes nothing below
        }
        if (x < minAbs) {
            minAbs = x;
            minAbsIndex = i;
        }
        if (x < m)
            m = x;
        if (x < O2Limit)
            ++count88;
        sum += x;
        ++count;
        // The mean runs over the valid values so far, the current one and those inside events
        // included. After 96, 96, 96, 90 it is 94.5, and since 94.5 - 90 is at least 4, an event
        // opens at the 90.
        avg = double(sum) / double(count);
        if (open) {
            evSum += x;
            ++evCount;
            // An event ends once the value climbs above the midpoint between its low and the
            // running mean. With a low of 90 and a mean of 94.2 that is 92.1, so 93 ends it. The
            // ending value already counts in the event's average.
            if (x > m + (avg - m) / 2) {
                // Shorter dips are dropped: opened at second 100, an event is kept when it ends at
                // 110 but not at 109. Missing seconds inside it count towards this length, though
                // not towards its average.
                if (i - evStart >= 10)
                    s.Events.push_back({evStart, i, Start + evStart * OneSecond, Start + i * OneSecond,
                                        double(evSum) / double(evCount), m});
                // Done for dropped dips too, so that the next event starts with a fresh low. An
                // event still open when the data ends is not reported.
                open = false;
                m = 100;
            }
        } else if (avg - x >= 4) {
            open = true;
            evStart = i;
            evSum = x;
            evCount = 1;
        }
    }
    // Percentage of missing seconds between the first and last valid value, both included: 10
    // missing from index 5 to 104 gives 10 of 100, or 10.0.
    s.ArtRate = 100.0 * missing / double(last - first + 1);
    s.AvgO2 = avg;
    s.Count88 = count88;
    s.MinAbs = minAbs;
    if (minAbsIndex >= 0)
        s.MinAbsTime = Start + minAbsIndex * OneSecond;
    return s;
}

// ---- The database --------------------------------------------------------------------------------

int O2SaveRecording(TFBConnection &Connection, int PaID, const TO2MeasArray &Measures, TO2Statistics *Statistics,
                    const TPosProc &Progress)
{
    const int n = int(Measures.size());
    // Also protects the front() and back() calls below, which need at least one sample.
    if (n == 0)
        throw EDatabaseError(QStringLiteral("SpO2: a read-out without samples is not stored"));
    if (Progress)
        Progress(0, n);

    // One pass builds the SpO2 column and the blob (values above 100 stored as 0).
    const int seconds = qMin(n, O2MaxSeconds);
    // The column covers all n samples, but the blob stops at O2MaxSeconds. The statistics and
    // events of a longer read-out therefore include seconds that are not in the stored blob.
    QByteArray o2(n, '\0');
    QByteArray blob(2 * seconds, '\0');
    for (int i = 0; i < n; ++i) {
        const TO2Meas &m = Measures[size_t(i)];
        // Copied unfiltered, since ComputeO2Statistics applies O2Value itself; the blob gets the
        // filtered value directly.
        o2[i] = char(m.O2Val);
        if (i < seconds) {
            blob[2 * i] = char(O2Value(m.O2Val));
            blob[2 * i + 1] = char(m.PulsVal);
        }
    }
    const TO2Statistics stats = ComputeO2Statistics(o2, Measures.front().DateTime);

    const int peId = int(Connection.GenId(QStringLiteral("gen_periods_id")));
    TFBTransaction tr(Connection, TFBIsolation::Snapshot);
    TFBStatement st(tr, QStringLiteral(
                            "insert into periods (pe_id, pa_id, start_date, end_date, device, daystart, nightstart, "
                            "o2rawdata, avg_o2, art_rate, count_88, min_abs, min_abs_time) values (:pe_id, :pa_id, "
                            ":start_date, :end_date, 'O', :daystart, :nightstart, :o2rawdata, :avg_o2, :art_rate, "
                            ":count_88, :min_abs, :min_abs_time)"));
    st.ParamByName(QStringLiteral("pe_id")).SetAsInteger(peId);
    st.ParamByName(QStringLiteral("pa_id")).SetAsInteger(PaID);
    st.ParamByName(QStringLiteral("start_date")).SetAsDateTime(Measures.front().DateTime);
    st.ParamByName(QStringLiteral("end_date")).SetAsDateTime(Measures.back().DateTime);
    // Every SpO2 period is created with the day starting at 08:00 and the night at 22:00.
    st.ParamByName(QStringLiteral("daystart")).SetAsDateTime(EncodeTime(8, 0, 0));
    st.ParamByName(QStringLiteral("nightstart")).SetAsDateTime(EncodeTime(22, 0, 0));
    st.ParamByName(QStringLiteral("o2rawdata")).SetAsBytes(blob);
    SetSummary(st, stats);
    st.Execute();
    InsertO2Events(tr, peId, stats.Events);
    // Period and events become visible together. The caller's Statistics and the final progress
    // call come after this point, so they are reached only when the commit went through.
    tr.Commit();

    if (Statistics)
        *Statistics = stats;
    if (Progress)
        Progress(n, n);
    return peId;
}

// Recognises a recording by patient, start time and blob length; the sample values are not
// compared. Of several matches the one with the highest pe_id is returned, and 0 means none.
int O2StoredRecording(TFBConnection &Connection, int PaID, const TO2MeasArray &Measures)
{
    if (Measures.empty())
        return 0;
    TFBTransaction tr(Connection, TFBIsolation::ReadCommitted);
    TFBStatement st(tr, QStringLiteral("select pe_id from periods where pa_id = :paid and device = 'O' and start_date = :start "
                                       "and octet_length(o2rawdata) = :bytes order by pe_id desc"));
    st.ParamByName(QStringLiteral("paid")).SetAsInteger(PaID);
    st.ParamByName(QStringLiteral("start")).SetAsDateTime(Measures.front().DateTime);
    // Must follow the blob size used in O2SaveRecording, two bytes per second up to the limit:
    // 3600 samples are looked up as 7200 bytes.
    st.ParamByName(QStringLiteral("bytes")).SetAsInteger(2 * qMin(int(Measures.size()), O2MaxSeconds));
    st.Execute();
    return st.HasRow() ? st.Fields(0).AsInteger() : 0;
}

// Works in the caller's transaction without committing it, and changes only o2events. The period
// row keeps its old summary until the returned statistics are passed to UpdateO2Period.
TO2Statistics RecalcO2Events(TFBTransaction &Transaction, int PeID, TO2RawData Raw)
{
    const TDateTime start = PeriodStartDate(Transaction, PeID);
    const QByteArray o2 = O2Column(Raw, Raw.LastPulsSecond());
    TO2Statistics stats = ComputeO2Statistics(o2, start);

    // The stored events by their start and end second.
    using TSpan = QPair<qint64, qint64>;
    // Times read from the database are rounded to whole seconds since the start, which makes them
    // comparable with StartIndex and EndIndex: 124.9999 seconds becomes 125. Comparing the
    // floating-point times directly could miss equal events.
    const auto second = [start](TDateTime T) { return qRound64((T - start) * 86400.0); };
    struct TStored
    {
        qint64 Id;
        double Avg;
        int Min;
        // Set when a computed event has claimed this row. Each row can be claimed once, so of two
        // stored rows with the same span a single computed event keeps one and the other is
        // deleted.
        bool Kept = false;
    };
    std::vector<TStored> stored;
    // Holds positions in stored rather than pointers, because the vector may move its elements
    // while it grows.
    QMultiHash<TSpan, size_t> bySpan;
    {
        TFBStatement st(Transaction, QStringLiteral("select ev_id, start_time, end_time, ev_avg, ev_min from o2events "
                                                    "where pe_id = :pe_id"));
        st.ParamByName(QStringLiteral("pe_id")).SetAsInteger(PeID);
        st.Open();
        while (st.Next()) {
            // Has to come before the push_back: stored.size() is at this moment the index the new
            // row is about to get.
            bySpan.insert({second(st.Fields(1).AsDateTime()), second(st.Fields(2).AsDateTime())}, stored.size());
            stored.push_back({st.Fields(0).AsInt64(), st.Fields(3).AsDouble(), st.Fields(4).AsInteger()});
        }
    }
    // An event found again with the same start and end keeps its row, its remark with it (a
    // cut takes only seconds after it, so its values stay too); the other stored events are
    // deleted and the new ones inserted.
    std::vector<TO2Event> fresh;
    // Created at the first row that really changes and reused afterwards, so a recalculation
    // without changes prepares no update. The delete statement below works the same way.
    std::optional<TFBStatement> update;
    for (const TO2Event &e : stats.Events) {
        TStored *same = nullptr;
        const auto [from, to] = bySpan.equal_range({e.StartIndex, e.EndIndex});
        for (auto it = from; it != to && !same; ++it)
            if (!stored[*it].Kept)
                same = &stored[*it];
        if (!same) {
            fresh.push_back(e);
            continue;
        }
        same->Kept = true;
        // The small tolerance absorbs floating-point differences in the average, so rows that are
        // in effect unchanged are not written again.
        if (std::abs(same->Avg - e.Avg) < 1e-6 && same->Min == e.Min)
            continue;
        if (!update)
            update.emplace(Transaction, QStringLiteral("update o2events set ev_avg = :ev_avg, ev_min = :ev_min where ev_id = :ev_id"));
        update->ParamByName(QStringLiteral("ev_avg")).SetAsDouble(e.Avg);
        update->ParamByName(QStringLiteral("ev_min")).SetAsInteger(e.Min);
        update->ParamByName(QStringLiteral("ev_id")).SetAsInt64(same->Id);
        update->Execute();
    }
    std::optional<TFBStatement> del;
    // Whatever no computed event claimed no longer exists in the data and goes, together with its
    // remark.
    for (const TStored &s : stored) {
        if (s.Kept)
            continue;
        if (!del)
            del.emplace(Transaction, QStringLiteral("delete from o2events where ev_id = :ev_id"));
        del->ParamByName(QStringLiteral("ev_id")).SetAsInt64(s.Id);
        del->Execute();
    }
    InsertO2Events(Transaction, PeID, fresh);
    return stats;
}

// Statistics must have been computed from this same Raw, as nothing is recalculated here; normally
// it is the result of RecalcO2Events.
void UpdateO2Period(int PeID, const TO2RawData &Raw, TFBTransaction &Transaction, const TO2Statistics &Statistics)
{
    const TDateTime start = PeriodStartDate(Transaction, PeID);
    const int n = Raw.LastPulsSecond();
    TFBStatement st(Transaction, QStringLiteral("update periods set end_date = :end_date, avg_o2 = :avg_o2, "
                                                "art_rate = :art_rate, count_88 = :count_88, min_abs = :min_abs, "
                                                "min_abs_time = :min_abs_time, o2rawdata = :o2rawdata "
                                                "where pe_id = :pe_id"));
    st.ParamByName(QStringLiteral("pe_id")).SetAsInteger(PeID);
    // The first sample lies at the start itself, so n seconds end n - 1 seconds later: 60 seconds
    // from 22:00:00 end at 22:00:59.
    st.ParamByName(QStringLiteral("end_date")).SetAsDateTime(start + (n - 1) * OneSecond);
    SetSummary(st, Statistics);
    st.ParamByName(QStringLiteral("o2rawdata")).SetAsBytes(Raw.Head(n));
    st.Execute();
}

void LoadO2RawData(int PeID, TO2RawData &Raw)
{
    LoadO2RawData(DefaultTransaction(), PeID, Raw);
}

void LoadO2RawData(TFBTransaction &Transaction, int PeID, TO2RawData &Raw)
{
    TFBStatement st(Transaction, QStringLiteral("select o2rawdata from periods where pe_id = :pe_id"));
    st.ParamByName(QStringLiteral("pe_id")).SetAsInteger(PeID);
    st.Execute();
    // A period that is not found gives the same result as an empty blob: a zeroed recording with
    // no pulse. No error is raised, unlike in PeriodStartDate.
    Raw = TO2RawData(st.HasRow() ? st.Fields(0).AsBytes() : QByteArray());
}

// Writes the blob alone; end date, summary values and events of the period stay as they are. For a
// change that affects them, use RecalcO2Events and UpdateO2Period.
void SaveO2RawData(int PeID, const TO2RawData &Raw, TFBTransaction &Transaction)
{
    TFBStatement st(Transaction, QStringLiteral("update periods set o2rawdata = :o2rawdata where pe_id = :pe_id"));
    st.ParamByName(QStringLiteral("pe_id")).SetAsInteger(PeID);
    st.ParamByName(QStringLiteral("o2rawdata")).SetAsBytes(Raw.Head(Raw.LastPulsSecond()));
    st.Execute();
}

void GetO2RawDataTimeRange(int PeID, TDateTime StartDate, TDateTime &First, TDateTime &Last)
{
    TO2RawData raw;
    LoadO2RawData(PeID, raw);
    GetO2RawDataTimeRange(raw, StartDate, First, Last);
}

void GetO2RawDataTimeRange(const TO2RawData &Raw, TDateTime StartDate, TDateTime &First, TDateTime &Last)
{
    // The pulse seconds count from 1, hence the - 1: a pulse in second 1 lies exactly at
    // StartDate.
    First = StartDate + (Raw.FirstPulsSecond() - 1) * OneSecond;
    Last = StartDate + (Raw.LastPulsSecond() - 1) * OneSecond;
}

QList<TO2EventBar> LoadO2EventBars(TFBTransaction &Transaction, int PeID)
{
    QList<TO2EventBar> bars;
    // The order is that of the identifiers, not of time: events inserted by a recalculation can
    // have higher numbers than later events that kept their row.
    TFBStatement st(Transaction, QStringLiteral("select start_time, end_time from o2events where pe_id = :peid order by ev_id"));
    st.ParamByName(QStringLiteral("peid")).SetAsInteger(PeID);
    st.Open();
    while (st.Next())
        bars.append({st.Fields(0).AsDateTime(), st.Fields(1).AsDateTime()});
    return bars;
}

// ---- Chart curves ----------------------------------------------------------------------------------

qsizetype TO2Curve::PointCount() const
{
    qsizetype n = 0;
    for (const QList<QPointF> &piece : Pieces)
        n += piece.size();
    return n;
}

// Chart X values are milliseconds since the epoch, the unit Qt's date-time axis works with.
qreal O2ChartX(TDateTime Value)
{
    return qreal(DateTimeToQDateTime(Value).toMSecsSinceEpoch());
}

TDateTime O2ChartDateTime(qreal X)
{
    return QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(qint64(X)));
}

// Only the base goes through the calendar conversion. Other times are placed by their distance
// from it, so 90 seconds later is always 90000 further right.
TO2TimeBase::TO2TimeBase(TDateTime Base) : FBase(Base), FBaseX(O2ChartX(Base)) {}

qreal TO2TimeBase::X(TDateTime Value) const
{
    // Rounding to whole milliseconds removes the floating-point noise of the day fraction.
    return FBaseX + qreal(qRound64((Value - FBase) * MSecsPerDay));
}

TDateTime TO2TimeBase::DateTime(qreal X) const
{
    return FBase + (X - FBaseX) / MSecsPerDay;
}

// Block counts from 1 and covers Factor seconds: block 2 with factor 5 averages the indexes 5 to
// 9. Zeros are left out of the mean, and only a block without any value gives 0. Block * Factor
// must not pass the end of the raw data.
int O2BlockMean(const TO2RawData &Raw, TO2Column Column, int Block, int Factor)
{
    const char *p = Raw.Bytes().constData() + int(Column);
    int sum = 0, count = 0;
    for (int s = (Block - 1) * Factor; s < Block * Factor; ++s) {
        const quint8 v = quint8(p[2 * s]);
        if (v > 0) {
            sum += v;
            ++count;
        }
    }
    if (count == 0)
        return 0;
    // Rounded to the nearest integer, halves to the even neighbour.
    int q = sum / count;
    // Doubling the remainder compares it with one half without floating point. 96 and 97 average
    // 96.5 and stay at the even 96, while 97 and 98 average 97.5 and go up to 98.
    const int twice = 2 * (sum % count);
    if (twice > count || (twice == count && (q & 1)))
        ++q;
    return q;
}

TO2Curve O2Curve(const TO2RawData &Raw, TO2Column Column, TDateTime Base, int Factor)
{
    TO2Curve curve;
    // Keeps the divisor at 1 or more, and no point averages over more than 10 seconds.
    Factor = qBound(1, Factor, 10);
    const qreal base = TO2TimeBase(Base).X(Base);
    const qreal step = 1000.0 * Factor;
    const int blocks = O2MaxSeconds / Factor;
    const char *p = Raw.Bytes().constData() + int(Column);
    // Points to the piece being filled, or is null inside a gap. It stays valid because Pieces
    // grows only when the pointer is set anew.
    QList<QPointF> *piece = nullptr;
    for (int j = 1; j <= blocks; ++j) {
        const int value = Factor == 1 ? quint8(p[2 * (j - 1)]) : O2BlockMean(Raw, Column, j, Factor);
        if (value == 0) {
            piece = nullptr; // a gap ends the piece
            continue;
        }
        if (!piece) {
            curve.Pieces.append(QList<QPointF>());
            piece = &curve.Pieces.last();
        }
        // A point sits at the end of its block: with factor 5 the first block is drawn 5000 ms
        // after the base.
        piece->append(QPointF(base + j * step, value));
    }
    return curve;
}

TO2Serie::TO2Serie(QObject *Owner) : FSerie(new QLineSeries(Owner)) {}

namespace {

// A line series on Chart: pen, no points, tag, not in the legend, on the given axes.
void PlaceSeries(QChart *Chart, QLineSeries *Series, const QColor &Color, int Width, int Tag,
                 const QList<QAbstractAxis *> &Axes)
{
    QPen pen(Color);
    pen.setWidth(Width);
    Series->setPen(pen);
    Series->setPointsVisible(false);
    Series->setProperty("Tag", Tag);
    // The series must belong to the chart before attachAxis, which Qt refuses for a series that is
    // not in one.
    Chart->addSeries(Series);
    for (QAbstractAxis *axis : Axes)
        Series->attachAxis(axis);
    HideFromLegend(Series);
}

// The chart's horizontal axes and its vertical axes on the left.
QList<QAbstractAxis *> LeftAxes(QChart *Chart)
{
    // Keeps the event bars off a vertical axis on the right, whose scale would put their fixed
    // height somewhere else.
    QList<QAbstractAxis *> axes = Chart->axes(Qt::Horizontal);
    for (QAbstractAxis *axis : Chart->axes(Qt::Vertical))
        if (axis->alignment() == Qt::AlignLeft)
            axes.append(axis);
    return axes;
}

TO2RawData LoadRaw(int PeID)
{
    TO2RawData raw;
    LoadO2RawData(PeID, raw);
    return raw;
}

void FillCharts(int Factor, TLinkList &O2SeriesList, TLinkList &PulsSeriesList, int PeID,
                const TO2EventClick &OnClick, QChart *CrtPuls, QChart *CrtSpO2, TDateTime StartDate)
{
    // 0 stands for "no period": the charts and lists are left untouched.
    if (PeID == 0)
        return;
    const TO2RawData raw = LoadRaw(PeID);
    AddO2Curve(O2SeriesList, CrtSpO2, O2Curve(raw, o2cO2, StartDate, Factor), clO2Curve);
    AddO2Curve(PulsSeriesList, CrtPuls, O2Curve(raw, o2cPuls, StartDate, Factor), clO2PulsCurve);
    // Comes after the SpO2 curve, because the line takes its width from the series already in the
    // chart.
    AddO2LimitLine(CrtSpO2);
    FillO2EventBars(PeID, CrtSpO2, StartDate, true, OnClick);
}

void AddSeries(int Factor, TLinkList &List, int PeID, QChart *Chart, int SeriesChoice,
               TDateTime StartDate, const TO2EventClick &OnClick, const QColor &Color, int Width, int Tag)
{
    if (PeID == 0)
        return;
    // With any other choice the series are still created, but hidden, so they can be shown later
    // without loading the data again.
    const bool active = SeriesChoice == 1;
    AddO2Curve(List, Chart, O2Curve(LoadRaw(PeID), o2cO2, StartDate, Factor), Color, Width, Tag, active);
    FillO2EventBars(PeID, Chart, StartDate, active, OnClick);
}

} // namespace

const QColor clO2Curve(0, 0, 255);
const QColor clO2PulsCurve(255, 0, 0);
const QColor clO2TaggedCurve(128, 0, 128);
const QColor clO2EventBar(255, 128, 0);

void AddO2Curve(TLinkList &List, QChart *Chart, const TO2Curve &Curve, const QColor &Color, int LineWidth, int Tag,
                bool Active)
{
    const QList<QAbstractAxis *> axes = Chart->axes();
    // One series per piece, since a single line series would draw a straight line across each gap.
    // The chart owns the series, and the node in List gives access to it.
    for (const QList<QPointF> &piece : Curve.Pieces) {
        auto *node = new TO2Serie(Chart);
        QLineSeries *series = node->Serie();
        series->replace(piece);
        PlaceSeries(Chart, series, Color, LineWidth, Tag, axes);
        SetSeriesVisible(series, Active);
        List.Add(node);
    }
}

void AddO2LimitLine(QChart *CrtSpO2)
{
    qreal minX = 0, maxX = 0;
    bool any = false;
    for (QAbstractSeries *s : CrtSpO2->series()) {
        const auto *xy = qobject_cast<QXYSeries *>(s);
        if (!xy || xy->count() == 0)
            continue;
        // The curve pieces are in time order: their first and last points bound them.
        for (qreal x : {xy->at(0).x(), xy->at(xy->count() - 1).x()}) {
            minX = any ? qMin(minX, x) : x;
            maxX = any ? qMax(maxX, x) : x;
            any = true;
        }
    }
    // Without points there is no time range to span, so an empty chart gets no limit line.
    if (!any)
        return;
    auto *line = new QLineSeries(CrtSpO2);
    line->setName(QStringLiteral("SpO2 Limit").leftJustified(16) + QLatin1Char(':') +
                  QString::number(O2Limit).rightJustified(4));
    line->replace({QPointF(minX, O2Limit), QPointF(maxX, O2Limit)});
    PlaceSeries(CrtSpO2, line, clO2Curve, 2, 0, CrtSpO2->axes());
}

void AddO2EventBars(QChart *Chart, const QList<TO2EventBar> &Bars, TDateTime Base, bool Active,
                    const TO2EventClick &OnClick)
{
    const QList<QAbstractAxis *> axes = LeftAxes(Chart);
    const TO2TimeBase time(Base);
    for (const TO2EventBar &bar : Bars) {
        auto *series = new QLineSeries(Chart);
        series->replace({QPointF(time.X(bar.Start), O2EventBarY), QPointF(time.X(bar.End), O2EventBarY)});
        PlaceSeries(Chart, series, clO2EventBar, 8, O2EventBarTag, axes);
        SetSeriesVisible(series, Active);
        // Chart is the context object of the connection, so the handler cannot run after the chart
        // is gone.
        QObject::connect(series, &QXYSeries::hovered, Chart, [Chart](const QPointF &, bool State) {
            if (State)
                Chart->setCursor(QCursor(Qt::PointingHandCursor));
            else
                Chart->unsetCursor();
        });
        // bar and OnClick are captured by value, because the list and the reference passed in may
        // be gone by the time of a click.
        if (OnClick)
            QObject::connect(series, &QXYSeries::clicked, Chart, [OnClick, bar](const QPointF &Point) { OnClick(bar, Point); });
    }
}

void FillO2EventBars(int PeID, QChart *Chart, TDateTime Base, bool Active, const TO2EventClick &OnClick)
{
    AddO2EventBars(Chart, LoadO2EventBars(DefaultTransaction(), PeID), Base, Active, OnClick);
}

void FillSpO2Charts(TLinkList &O2SeriesList, TLinkList &PulsSeriesList, int PeID,
                    const TO2EventClick &OnClick, QChart *CrtPuls, QChart *CrtSpO2, TDateTime StartDate)
{
    FillCharts(1, O2SeriesList, PulsSeriesList, PeID, OnClick, CrtPuls, CrtSpO2, StartDate);
}

void FillSpO2ChartsAveraged(int Factor, TLinkList &O2SeriesList, TLinkList &PulsSeriesList, int PeID,
                            const TO2EventClick &OnClick, QChart *CrtPuls, QChart *CrtSpO2, TDateTime StartDate)
{
    FillCharts(Factor, O2SeriesList, PulsSeriesList, PeID, OnClick, CrtPuls, CrtSpO2, StartDate);
}

void AddO2Series(TLinkList &List, int PeID, QChart *Chart, int SeriesChoice, TDateTime StartDate,
                 const TO2EventClick &OnClick)
{
    AddSeries(1, List, PeID, Chart, SeriesChoice, StartDate, OnClick, clO2Curve, 2, 0);
}

void AddO2SeriesAveraged(int Factor, TLinkList &List, int PeID, QChart *Chart, int SeriesChoice, TDateTime StartDate,
                         const TO2EventClick &OnClick)
{
    AddSeries(Factor, List, PeID, Chart, SeriesChoice, StartDate, OnClick, clO2Curve, 2, 0);
}

void AddO2SeriesTagged(TLinkList &List, int PeID, QChart *Chart, int SeriesChoice, TDateTime StartDate,
                       const TO2EventClick &OnClick)
{
    // The tag -1 sets these thinner curves apart from the ordinary ones, which carry 0.
    AddSeries(1, List, PeID, Chart, SeriesChoice, StartDate, OnClick, clO2TaggedCurve, 1, -1);
}

QString O2AddSeriesCode(TO2AdditionalSeries Value)
{
    switch (Value) {
    case TO2AdditionalSeries::asPuls:
        return QStringLiteral("PUL");
    case TO2AdditionalSeries::asO2:
        return QStringLiteral("O2");
    default:
        return QStringLiteral("NON");
    }
}

// Codes other than "O2" and "NON", an empty one included, select the pulse. In the other direction
// O2AddSeriesCode falls back to "NON".
TO2AdditionalSeries O2AddSeriesFromCode(const QString &Code)
{
    if (Code == QLatin1String("O2"))
        return TO2AdditionalSeries::asO2;
    if (Code == QLatin1String("NON"))
        return TO2AdditionalSeries::asNone;
    return TO2AdditionalSeries::asPuls;
}

void FillO2AddSeriesList(QComboBox *Strings)
{
    // The numbers 0 to 2 are stored as item data, so a selection can be identified without its
    // text, part of which comes from DeviceText.
    Strings->addItem(DeviceText("strStr40"), 0);
    Strings->addItem(QStringLiteral("SpO2"), 1);
    Strings->addItem(DeviceText("strStr43"), 2);
}
