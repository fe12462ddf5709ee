#pragma once

// SpO2 recordings in the database: a read-out of the oximeter becomes a period of device
// code 'O' whose blob `o2rawdata` holds the samples second by second (2 bytes: SpO2 %, pulse
// per minute; 0 = no value; at most 86,400 seconds), with summary values (mean SpO2,
// artefact rate, seconds below 88 %, lowest value and its time) and desaturation events in
// `o2events`. Here: the one-pass statistics and event search, storing a read-out,
// recomputing after an edit, reading and writing the blob, and the chart curves.
//
// SpO2 values above 100 (the recorder's 127 marker) count as missing everywhere, like 0.
// A summary value that no valid sample defines is stored as NULL.

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuLinkList.h"
#include "qvu/db/QvuFBClient.h"
#include "vitalog/devices/BibCMS50F.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QChart;
class QComboBox;
class QLineSeries;
class QObject;

inline constexpr int O2MaxSeconds = 86400;
inline constexpr int O2RawDataSize = 2 * O2MaxSeconds; // 172,800 bytes
inline constexpr int O2Limit = 88;                     // the desaturation limit line, %

// The raw data of a period: a zero-filled buffer of 172,800 bytes into which the blob is
// copied from its start, so second i is at bytes 2i (SpO2) and 2i + 1 (pulse). Copies share
// their bytes until one is changed.
class TO2RawData
{
public:
    TO2RawData();
    // At most 172,800 bytes of Blob are taken.
    explicit TO2RawData(const QByteArray &Blob);

    quint8 O2(int Second) const { return quint8(FBytes.at(2 * Second)); }
    quint8 Puls(int Second) const { return quint8(FBytes.at(2 * Second + 1)); }
    void Set(int Second, quint8 O2, quint8 Puls);
    // The number of seconds up to the last one with a pulse value (counting from 1), 0 when
    // no second has one; the first such second (counting from 1), 0 when none.
    int LastPulsSecond() const;
    int FirstPulsSecond() const;
    // The bytes of the first Seconds seconds (the stored blob).
    QByteArray Head(int Seconds) const { return FBytes.left(2 * Seconds); }
    const QByteArray &Bytes() const { return FBytes; }

private:
    QByteArray FBytes;
};

// One desaturation event: from the sample that opened it to the one that ended it.
struct TO2Event
{
    int StartIndex = 0;
    int EndIndex = 0;
    TDateTime StartTime = 0;
    TDateTime EndTime = 0;
    double Avg = 0; // mean of the event's values above 0, both ends included
    int Min = 0;    // lowest value since the previous event ended
};

// The summary of a recording and its events.
struct TO2Statistics
{
    int FirstValid = -1; // first and last sample with a value from 1 to 100; -1 without any
    int LastValid = -1;
    double ArtRate = 0;              // % of the samples from FirstValid to LastValid without a value
    std::optional<double> AvgO2;     // mean of the valid values
    std::optional<int> Count88;      // seconds with a value below 88
    std::optional<int> MinAbs;       // lowest value below 100; 100 when none is
    std::optional<TDateTime> MinAbsTime; // first second with MinAbs (none when MinAbs is 100)
    std::vector<TO2Event> Events;
};

// The statistics and events of a recording in one pass. O2 holds one SpO2 value per second
// (0 and values above 100: no value); sample i is at Start + i seconds. An event opens at a
// value at least 4 below the running mean and ends at the first value above the middle
// between its lowest value and the running mean; it is kept when it lasted 10 seconds or more.
TO2Statistics ComputeO2Statistics(QByteArrayView O2, TDateTime Start);

// ---- The database (product schema; every write on a transaction of its own or the caller's) ----

// Stores a read-out as a new period of patient PaID, with its blob (at most the first 86,400
// samples, SpO2 values above 100 stored as 0), summary values and events, in one snapshot
// transaction; period and event identifiers come from their generators. Returns the new
// pe_id and the statistics (over all samples). A failure leaves nothing stored.
// Progress, when given, hears (samples done, samples in all).
int O2SaveRecording(TFBConnection &Connection, int PaID, const TO2MeasArray &Measures,
                    TO2Statistics *Statistics = nullptr, const TPosProc &Progress = TPosProc());
// The newest SpO2 period of patient PaID that already holds this read-out as O2SaveRecording
// stores it: the same start and as many seconds. 0 when there is none or Measures is empty.
int O2StoredRecording(TFBConnection &Connection, int PaID, const TO2MeasArray &Measures);

// After an edit of the raw data: finds the period's events anew in Raw, up to its last second
// with a pulse value, from the period's start_date; returns the summary. A stored event found
// again with the same start and end keeps its row (ev_id and remark); the other stored events
// are deleted and the new ones inserted. The period row is left as it is (UpdateO2Period
// writes it).
TO2Statistics RecalcO2Events(TFBTransaction &Transaction, int PeID, TO2RawData Raw);
// Writes the summary, end_date (start_date + the last second with a pulse value - 1) and the
// blob cut after that second.
void UpdateO2Period(int PeID, const TO2RawData &Raw, TFBTransaction &Transaction, const TO2Statistics &Statistics);
// Reads the period's blob (an unknown period or NULL blob gives all zero); the first form on
// the data module's default transaction (UntDeviceHost.h).
void LoadO2RawData(int PeID, TO2RawData &Raw);
void LoadO2RawData(TFBTransaction &Transaction, int PeID, TO2RawData &Raw);
// Writes only the blob, cut after the last second with a pulse value; no commit.
void SaveO2RawData(int PeID, const TO2RawData &Raw, TFBTransaction &Transaction);
// The first and last second of Raw that have a pulse value, as date-times from StartDate
// (with no pulse value at all both are StartDate - 1 second). The first form loads the blob of
// the period PeID, whose start_date the caller passes (the current row of its period query).
void GetO2RawDataTimeRange(int PeID, TDateTime StartDate, TDateTime &First, TDateTime &Last);
void GetO2RawDataTimeRange(const TO2RawData &Raw, TDateTime StartDate, TDateTime &First, TDateTime &Last);

// The events of a period in the order of their identifiers: start and end.
struct TO2EventBar
{
    TDateTime Start = 0;
    TDateTime End = 0;
};
QList<TO2EventBar> LoadO2EventBars(TFBTransaction &Transaction, int PeID);

// ---- Chart curves ------------------------------------------------------------------------------

// Which column of the raw data a curve shows.
enum TO2Column { o2cO2 = 0, o2cPuls = 1 };

// A curve as the pieces between missing values: each piece a list of points that a line
// series takes at once (QXYSeries::replace). x is milliseconds since the epoch, as
// QDateTimeAxis counts (TO2TimeBase), y the value.
struct TO2Curve
{
    QList<QList<QPointF>> Pieces;
    qsizetype PointCount() const;
};
// x of a local date-time on the charts, and back (each a conversion of its own through the
// local time zone: for a single moment, not for the seconds of a recording).
qreal O2ChartX(TDateTime Value);
TDateTime O2ChartDateTime(qreal X);

// The one time base of a recording's curves, event bars and clicks: Base (the period's start)
// at its local time, every date-time after it by its distance from Base. The samples and the
// stored event times count seconds from Base, so a night in which the clocks change moves
// nothing against the curve.
class TO2TimeBase
{
public:
    explicit TO2TimeBase(TDateTime Base);
    qreal X(TDateTime Value) const;
    // The date-time of a chart x (a click), in the same seconds from Base.
    TDateTime DateTime(qreal X) const;

private:
    TDateTime FBase;
    qreal FBaseX;
};

// The curve of one column. Factor 1: the value of second k at Base + (k + 1) seconds.
// Factor n (2 to 10): 86400 div n blocks of n seconds; block j (from 1) is the mean of its
// values above 0, rounded half to even, at Base + j * n seconds (the seconds after the last
// whole block are not drawn). Every value above 0 is a point; a 0 ends a piece.
TO2Curve O2Curve(const TO2RawData &Raw, TO2Column Column, TDateTime Base, int Factor = 1);
// The mean of block j (from 1) of n seconds, as O2Curve draws it (0 when it has no value).
int O2BlockMean(const TO2RawData &Raw, TO2Column Column, int Block, int Factor);

// One piece of a curve on a chart. The node does not own its series: the chart does. Callers
// free the series of a chart and then clear their lists.
class TO2Serie : public TListNode
{
public:
    // A line series with Owner as its parent (null: none until a chart takes it).
    explicit TO2Serie(QObject *Owner);
    QLineSeries *Serie() const { return FSerie; }

private:
    QLineSeries *FSerie;
};

// Adds each piece of Curve to Chart as a line series (width LineWidth, colour Color, not in
// the legend, attached to the chart's axes, "Tag" property Tag, visible when Active) filled in
// one call, and a TO2Serie for it to List.
void AddO2Curve(TLinkList &List, QChart *Chart, const TO2Curve &Curve, const QColor &Color, int LineWidth = 2,
                int Tag = 0, bool Active = true);

// ---- Chart fillers -----------------------------------------------------------------------------
//
// Each filler loads the period's blob and events on the data module's default transaction
// (UntDeviceHost.h; EDatabaseError when there is none), adds its curve pieces as series to
// the chart(s) and a TO2Serie per piece to the caller's list(s), then the period's event bars.
// Nothing is drawn for a period id 0. Series carry their tag in the "Tag" property.

// A click on an event bar: the bar and the point of the chart clicked (x on the bars' time
// base: TO2TimeBase(Base).DateTime(Point.x()) is the clicked date-time).
using TO2EventClick = std::function<void(const TO2EventBar &Bar, const QPointF &Point)>;

// Colours of the curves.
extern const QColor clO2Curve;       // SpO2: blue
extern const QColor clO2PulsCurve;   // pulse: red
extern const QColor clO2TaggedCurve; // SpO2 of the second 24-hour chart: purple
extern const QColor clO2EventBar;
inline constexpr int O2EventBarY = 61;
inline constexpr int O2EventBarTag = -3;

// The limit line: from the smallest to the largest x of the chart's series at y = 88, width 2,
// blue, named "SpO2 Limit      :  88". Nothing when the chart has no points.
void AddO2LimitLine(QChart *CrtSpO2);
// One bar per event at y = 61 (a thick line from start to end on the time base of Base, the
// curve's base; tag -3, not in the legend, on the horizontal and the left axis, visible when
// Active); a click on it calls OnClick.
void AddO2EventBars(QChart *Chart, const QList<TO2EventBar> &Bars, TDateTime Base, bool Active,
                    const TO2EventClick &OnClick);
// The same for the events of a period.
void FillO2EventBars(int PeID, QChart *Chart, TDateTime Base, bool Active, const TO2EventClick &OnClick);

// The SpO2 view: SpO2 per second in CrtSpO2 (blue), pulse per second in CrtPuls (red), the
// limit line, the event bars in CrtSpO2; StartDate is the period's start. The averaged form
// draws block means of Factor seconds.
void FillSpO2Charts(TLinkList &O2SeriesList, TLinkList &PulsSeriesList, int PeID,
                    const TO2EventClick &OnClick, QChart *CrtPuls, QChart *CrtSpO2, TDateTime StartDate);
void FillSpO2ChartsAveraged(int Factor, TLinkList &O2SeriesList, TLinkList &PulsSeriesList, int PeID,
                            const TO2EventClick &OnClick, QChart *CrtPuls, QChart *CrtSpO2, TDateTime StartDate);
// The SpO2 curve on a chart of the 24-hour view (blue, width 2), visible with its event bars
// when SeriesChoice is 1 (SpO2); the tagged form for the second chart: purple, width 1, tag -1.
void AddO2Series(TLinkList &List, int PeID, QChart *Chart, int SeriesChoice,
                 TDateTime StartDate, const TO2EventClick &OnClick = TO2EventClick());
void AddO2SeriesAveraged(int Factor, TLinkList &List, int PeID, QChart *Chart, int SeriesChoice, TDateTime StartDate,
                         const TO2EventClick &OnClick = TO2EventClick());
void AddO2SeriesTagged(TLinkList &List, int PeID, QChart *Chart, int SeriesChoice,
                       TDateTime StartDate, const TO2EventClick &OnClick = TO2EventClick());

// The additional curve of the 24-hour blood-pressure charts, stored as "PUL", "O2", "NON"
// (a type of its own: the self-measurement's choice of additional series has other values).
enum class TO2AdditionalSeries { asPuls, asO2, asNone };
QString O2AddSeriesCode(TO2AdditionalSeries Value);
// The value of an exact (case-sensitive) code; asPuls for any other text.
TO2AdditionalSeries O2AddSeriesFromCode(const QString &Code);
// Adds "Pulse", "SpO2" and "Hidden" (in the active language) with the item data 0, 1, 2; the
// list is not cleared first.
void FillO2AddSeriesList(QComboBox *Strings);
