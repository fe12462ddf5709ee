#pragma once

// Helpers of the charts and panels of the views: tags of controls and series, tagged labels,
// freeing and emptying chart series, and the time axis of the profile charts.

#include "qvu/core/QvuDateTime.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class QAbstractAxis;
class QAbstractSeries;
class QCategoryAxis;
class QChart;
class QObject;
class QWidget;

// The tag of a control or chart series: its "Tag" property (0 when none).
int ObjectTag(const QObject *Object);
void SetObjectTag(QObject *Object, int Tag);

// Every direct child label of the panel: shown when its tag is -1 and Visible is set, else
// hidden; other children stay as they are.
void SetPanelLabelsVisible(QWidget *Panel, bool Visible);
// Frees every series of the chart, from the last to the first.
void FreeAllSeries(QChart *Chart);
// Frees the series with tag -1 (respectively -2), from the last to the first.
void FreeSeriesTag1(QChart *Chart);
void FreeSeriesTag2(QChart *Chart);
// Empties every series of the chart; the series stay.
void ClearAllSeries(QChart *Chart);
// Moves a series into Chart (the series a view shares between the charts of several pages):
// it leaves its chart, which gives it up without freeing it, and joins Chart on Chart's axes of
// the same places (bottom, left, right, top) as its axes had, else Chart's first axes. A series
// already in Chart stays; a null series or chart changes nothing.
void MoveSeriesToChart(QAbstractSeries *Series, QChart *Chart);
// Keeps a series out of its chart's legend: its markers are hidden now and again whenever Qt
// shows them anew (SetSeriesVisible, MoveSeriesToChart).
void HideFromLegend(QAbstractSeries *Series);
// Shows or hides a series; a series kept out of the legend stays out of it.
void SetSeriesVisible(QAbstractSeries *Series, bool Visible);

// Sets the labels of a category axis at the given values; a category axis needs unique labels,
// so a repeated text gets zero-width spaces behind it.
void SetCategoryLabels(QCategoryAxis *Axis, const QList<QPair<QString, qreal>> &Labels);

// ---- The time axis of the profile charts ---------------------------------------------------
//
// x is the unit the SpO2 curves are drawn in (BibSpO2.h): milliseconds since the epoch of a local
// date-time, so readings and an SpO2 overlay line up, also across a change of the clocks. The
// axis is a category axis whose labels stand at the multiples of its increment in local time
// (every two hours: 00:00, 02:00, ...; whole days at midnight), written in the program's format
// and recomputed on every change of its range.

// x of a local date-time, and back.
qreal TimeAxisX(TDateTime Value);
TDateTime TimeAxisDateTime(qreal X);
// TimeAxisX of many moments (a drawing run): the local midnights are converted once each, and a
// moment of a day without a change of the clocks is its midnight's x plus its time of day; the
// moments of a day on which the clocks change are converted one by one. Gives TimeAxisX's x.
class TTimeAxisMapper
{
public:
    qreal X(TDateTime Value);

private:
    qint64 Midnight(qint64 JulianDay);
    QHash<qint64, qint64> FMidnights;
};
// A new time axis at the bottom of the chart (labels on their values, no grid), increment
// automatic, format the short time format. Its labels are laid out anew also when the chart's
// plotting area changes size: they never crowd (a fixed increment shows every second, third,
// ... multiple when the labels would not fit).
QCategoryAxis *AddTimeAxis(QChart *Chart);
// The chart's bottom time axis (null when it has none).
QCategoryAxis *ChartTimeAxis(const QChart *Chart);
// The increment in days; 0 chooses one from the range so that labels do not crowd (1 minute to
// 52 weeks). A fixed increment that would give more than 500 labels is treated as 0.
void SetTimeAxisIncrement(QCategoryAxis *Axis, double Days);
double TimeAxisIncrement(const QCategoryAxis *Axis);
// The labels' format (FormatDateTime letters); empty: the short time format, and the short date
// format for increments of a day or more.
void SetTimeAxisFormat(QCategoryAxis *Axis, const QString &Format);
// The range the chart is drawn with, its whole view (what a zoom returns to); the range is set
// only when it differs from the axis' own, so that charts that follow each other's range after
// drawing come to rest; true when it changed.
bool SetTimeAxisRange(QCategoryAxis *Axis, qreal Min, qreal Max);
// A range within the drawing, another chart's zoom or pan followed: the whole view stays. Set only
// when it differs; true when it changed.
bool FollowTimeAxisRange(QCategoryAxis *Axis, qreal Min, qreal Max);
// The whole view of SetTimeAxisRange; false while none was set.
bool TimeAxisWholeRange(const QCategoryAxis *Axis, qreal &Min, qreal &Max);

// Keeps the labels of the chart's value axes whole: where the labels of an axis would be cut
// for want of room, it shows fewer of them (every other step, down to its two ends) instead.
// FitAxisLabels lays the chart out at its present size and thins the axes' present steps;
// KeepAxisLabelsWhole does so whenever the chart's size changes, each time from the steps the
// axes had when it was called, so the labels come back when there is room again.
void FitAxisLabels(QChart *Chart);
void KeepAxisLabelsWhole(QChart *Chart);
