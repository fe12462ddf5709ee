#pragma once

// Helpers of the charts and panels of the views: tags of controls and series, tagged labels,
// freeing and emptying chart series, and the time axis of the profile charts.

#include "qvu/core/QvuDateTime.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <memory>

class QAbstractAxis;
class QAbstractSeries;
class QCategoryAxis;
class QChart;
class QObject;
class QValueAxis;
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
// automatic, default format. Its labels are laid out anew whenever the range, the labels' font or
// the chart's plotting area changes: every label stands whole, measured in its font against the
// share of the axis the chart gives it, and none reaches over the chart's edge; labels that would
// not fit thin out (a fixed increment shows every second, third, ... multiple, so the labels keep
// their times from day to day), and where not even one label a year fits there are none.
QCategoryAxis *AddTimeAxis(QChart *Chart);
// The chart's bottom time axis (null when it has none).
QCategoryAxis *ChartTimeAxis(const QChart *Chart);
// The increment in days; 0 chooses one from the range so that labels do not crowd (1 minute to
// 52 weeks). A fixed increment that would give more than 500 labels is treated as 0.
void SetTimeAxisIncrement(QCategoryAxis *Axis, double Days);
double TimeAxisIncrement(const QCategoryAxis *Axis);
// The labels' format (FormatDateTime letters). Empty, the default: the short date format for steps
// of a day or more; the short time format for shorter steps within one day; over several days the
// short time format with the short date before it on the first label of each day, so that every
// day shown is named. Where the labels name days (the default, or a date format) and the first day
// shown has no label of its own (the range starts after the day's last multiple of the step, say
// in the morning of day steps), its date stands at the start of the range, without the year where
// the full date leaves the next label no room; a part of a day too short for even that stays
// unnamed.
void SetTimeAxisFormat(QCategoryAxis *Axis, const QString &Format);
// The narrowest range a chart is drawn with, in x units (milliseconds): one hour.
constexpr qreal MinTimeAxisSpan = 3600.0 * 1000;
// The range the chart is drawn with, its whole view (what a zoom returns to); a range narrower
// than MinTimeAxisSpan is widened to it around its middle. The range is set only when it differs
// from the axis' own, so that charts that follow each other's range after drawing come to rest;
// true when it changed (or an axis emptied by ClearTimeAxis was labelled again).
bool SetTimeAxisRange(QCategoryAxis *Axis, qreal Min, qreal Max);
// A range within the drawing, another chart's zoom or pan followed: the whole view stays. Set only
// when it differs; true when it changed.
bool FollowTimeAxisRange(QCategoryAxis *Axis, qreal Min, qreal Max);
// The whole view of SetTimeAxisRange; false while none was set.
bool TimeAxisWholeRange(const QCategoryAxis *Axis, qreal &Min, qreal &Max);
// The axis of a chart with nothing to show: no labels and no whole view, until the next
// SetTimeAxisRange (a range followed meanwhile brings no labels either).
void ClearTimeAxis(QCategoryAxis *Axis);

// ---- Value axes at round numbers ---------------------------------------------------------
//
// A value axis of the profile charts ticks at the multiples of a round step (1, 2 or 5 × 10^n,
// whole numbers) and its range runs from tick to tick, covering what it is asked to show.

// The most intervals a round axis is divided into.
constexpr int MaxRoundAxisIntervals = 12;
// The smallest round step, not below MinStep, that divides Min..Max (each rounded outwards to a
// multiple of the step) into at most MaxIntervals intervals.
double RoundAxisStep(double Min, double Max, int MaxIntervals, double MinStep = 1);
// The round step above Step (5 -> 10, 10 -> 20, 20 -> 50); a step that is not round is doubled.
double NextRoundStep(double Step);
// Lets the chart's axis choose its round step anew whenever the chart's plotting area changes:
// the smallest that leaves every label its room at the present length of the axis.
void MakeRoundAxis(QChart *Chart, QValueAxis *Axis);
// The axis covers Min..Max at round ticks: the range is Min rounded down and Max rounded up to
// the step, a tick at every multiple of the step. The step is the one MakeRoundAxis chooses, or
// for another axis the smallest giving at most MaxRoundAxisIntervals intervals.
void SetRoundAxisRange(QValueAxis *Axis, qreal Min, qreal Max);
// While it lives the chart's round axes keep the ranges they have now (a printout lays the chart
// out at the size of its page and shows the range of the screen): each takes the finest round step
// whose labels have their room at its length there (the chart gives every label the same share of
// the axis, as MakeRoundAxis counts it; at most MaxRoundAxisIntervals + 1 labels), ticking at the
// multiples of the step within the range; afterwards they cover their values at their length
// again.
class TRoundAxesHold
{
public:
    explicit TRoundAxesHold(QChart *Chart);
    ~TRoundAxesHold();
    TRoundAxesHold(const TRoundAxesHold &) = delete;
    TRoundAxesHold &operator=(const TRoundAxesHold &) = delete;

private:
    QList<QPointer<QValueAxis>> FAxes;
};

// ---- Charts one above the other ------------------------------------------------------------
//
// Charts that share a time axis stand one above the other with the same plotting edges, so that a
// moment stands at the same x in each: the chart whose left axis takes less room gets a wider
// margin. The margins follow every change of a shown chart's plotting area.

void SharePlotEdges(const QList<QChart *> &Charts);
// The charts Chart shares its edges with, itself left out.
QList<QChart *> PlotEdgePartners(const QChart *Chart);
// The room left and right of the plotting area that the chart takes by itself (without what
// the sharing adds), as laid out now.
QPair<qreal, qreal> OwnPlotInsets(const QChart *Chart);
// Widens the chart's left and right margins so that its plotting area stands Left and Right
// from its edges (never narrower than its own room).
void SetPlotInsets(QChart *Chart, qreal Left, qreal Right);
// While it lives the charts sharing Chart's edges are not aligned (a printout lays them out at the
// size of its page); then they are aligned again.
class TPlotEdgesHold
{
public:
    explicit TPlotEdgesHold(QChart *Chart);
    ~TPlotEdgesHold();
    TPlotEdgesHold(const TPlotEdgesHold &) = delete;
    TPlotEdgesHold &operator=(const TPlotEdgesHold &) = delete;

private:
    std::shared_ptr<struct TPlotEdgeGroup> FGroup;
};

// Lays the chart out now, again as long as that changes its plotting area or its labels (a time
// axis relabels itself on the new area), so that what is drawn next is laid out.
void LayOutChart(QChart *Chart);

// Keeps the labels of the chart's value axes whole: where the labels of an axis would be cut
// for want of room, it shows fewer of them (every other step, or the next round step of a round
// axis, down to its two ends) instead.
// FitAxisLabels lays the chart out at its present size and thins the axes' present steps;
// KeepAxisLabelsWhole does so whenever the chart's size changes, each time from the steps the
// axes had when it was called, so the labels come back when there is room again.
void FitAxisLabels(QChart *Chart);
void KeepAxisLabelsWhole(QChart *Chart);
