#pragma once

// Helpers of the charts and panels of the views: tags of controls and series, tagged labels,
// freeing and emptying chart series.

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
