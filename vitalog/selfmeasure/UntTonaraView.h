#pragma once

// The drawing of the self-measurement profile pages: the six charts of the three Tonara
// profile frames (upper chart and lower chart of TFraTonProfileSysDia, TFraTonProfileMap and
// TFraTonProfilePP) filled from the database for one period, or, in the partial view, for a
// date range over all the patient's self-measurement periods (device C, U, L or S).
//
// The series editor (TFraTonaraEdit) owns one TTonaraView and runs it on every change of what
// it shows: Clear, then Draw. The series belong to their charts; the view only points at the
// lower-chart series the main window and the print commands move between the pages' lower
// charts (SharedSeries). Excluded readings and weights are never drawn.
//
// The additional series (pulse, weight, BMI, none) and the time scope are the choices of the
// Sys/Dia frame's CmbAdditional and CmbTimeScope.

#include "qvu/core/QvuDateTime.h"
#include "vitalog/devices/BibTonara.h"

#include <QLineSeries>
#include <QList>
#include <QPointer>
#include <QScatterSeries>

#include <optional>
#include <utility>

class QAbstractSeries;
class QChart;
class QWidget;
class TFraTonProfile;
class TFraTonProfileMap;
class TFraTonProfilePP;
class TFraTonProfileSysDia;

// What one drawing run shows.
struct TTonaraDrawArgs
{
    int PeId = 0;               // the selected period (the editor draws nothing without one)
    TDateTime PeriodStart = 0;  // its start_date and end_date (date and time)
    TDateTime PeriodEnd = 0;
    int PaId = 0;               // the current patient
    double PaSize = 0;          // the patient's height in cm; BMI is 0 when it is 0 or less
    bool Partial = false;       // partial view: the patient's C/U/L/S periods from From to To
    TDateTime From = 0;         // first day of the partial range
    TDateTime To = 0;           // last day of the partial range (drawn up to the next midnight)
    int Filter = 0;             // 0 all readings, 1 morning (night flag 0), 2 afternoon (1)
    bool DrawCover = true;      // curves instead of points
    bool DrawLimits = true;     // the flat limit lines
    QWidget *Sender = nullptr;  // the profile frame whose request started the run (or none):
                                // the lower-chart series are put into its lower chart
};

class TTonaraView
{
public:
    TTonaraView(TFraTonProfileSysDia *SysDia, TFraTonProfileMap *Map, TFraTonProfilePP *PP);

    // Deletes every series and connector item of the six charts; the series fields are cleared.
    void Clear();
    // Reads the readings and weights Args names and draws them: the series of the six charts,
    // the time axes, the limit lines, the value axes. Database errors are thrown (EFBError)
    // after the cursors are freed.
    void Draw(const TTonaraDrawArgs &Args);

    // The title and range of the left axis of the three lower charts for the additional series.
    void SetPulseAxis(TAdditionalSeries Series);
    // The bottom axes of the six charts: the partial range, or the period by the time scope (the
    // whole period also covers the moments Draw drew last).
    void SetTimeAxes(const TTonaraDrawArgs &Args);
    // Deletes the limit lines (tag -2) and, with DrawLimits, draws them anew from the settings
    // rows TON_LIMIT_<quantity>_<TOTAL|DAY|NIGHT> by the filter.
    void DrawLimitLines(const TTonaraDrawArgs &Args);
    // The left axes: 0 to 1.05 times the largest value shown; a chart without a value above 0
    // keeps its design range.
    void SetValueAxes();
    // Makes the lower-chart series of the chosen kind active and the others inactive
    // (asNone changes nothing), then SetPulseAxis.
    void SetAdditionalSeries(TAdditionalSeries Series);
    // The bottom axes of the six charts take Chart's bottom-axis range.
    void AlignTimeAxes(QChart *Chart);
    // Moves the lower-chart series (SharedSeries) into Chart.
    void MoveLowerSeries(QChart *Chart);

    // The lower-chart series, in the order the main window moves them: SerPuls, SerWeight,
    // SerBMI, SerPtPuls, SerLmtPuls, SerPtWeight, SerPtBMI (those that exist).
    QList<QAbstractSeries *> SharedSeries() const;
    QLineSeries *SerPuls() const { return FSerPuls; }
    QLineSeries *SerWeight() const { return FSerWeight; }
    QLineSeries *SerBMI() const { return FSerBMI; }
    QScatterSeries *SerPtPuls() const { return FSerPtPuls; }
    QScatterSeries *SerPtWeight() const { return FSerPtWeight; }
    QScatterSeries *SerPtBMI() const { return FSerPtBMI; }
    QLineSeries *SerLmtPuls() const { return FSerLmtPuls; }

    QList<TFraTonProfile *> Frames() const;
    // The six charts: upper and lower chart of Sys/Dia, MAP and PP, in this order.
    QList<QChart *> Charts() const;

private:
    QPointer<TFraTonProfileSysDia> FSysDia;
    QPointer<TFraTonProfileMap> FMap;
    QPointer<TFraTonProfilePP> FPP;

    QPointer<QLineSeries> FSerPuls, FSerWeight, FSerBMI, FSerLmtPuls;
    QPointer<QScatterSeries> FSerPtPuls, FSerPtWeight, FSerPtBMI;
    // The first and last moment of the readings and weights Draw drew last (x).
    std::optional<std::pair<qreal, qreal>> FDrawnSpan;
};
