#pragma once

// Helpers of the charts and panels of the views: tags of controls and series, tagged labels,
// freeing and emptying chart series.

class QAbstractSeries;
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
