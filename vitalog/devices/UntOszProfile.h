#pragma once

// One cuff of an ABI measure with the four-cuff device (TOszProfile): it decodes the cuff's
// messages, keeps the live cuff pressure, the oscillation samples, the result, the error, the
// oscillation factor, the pulse-wave transit times and samples, draws the oscillation bars into
// the cuff's chart, computes systole and pulse-wave velocities, and saves the cuff to
// measures, osz_profiles and pwts or loads it back. The live view and the results frame each
// own four, one per cuff.
//
// Message blocks are the cuff's 16 characters of an input report (positions 1-based): 1-2 the
// position tag, 3-4 the status code in hex, 5-16 its payload. Tick counts come from TickCount()
// (qvu/ui/QvuTickCount.h), which tests replace.

#include "qvu/core/QvuLinkList.h"
#include "qvu/io/QvuUdp.h"

#include <QByteArray>
#include <QChart>
#include <QColor>
#include <QLineSeries>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>

class QValueAxis;
class TFBTransaction;

// The cuffs; "Top" is an arm, "Bottom" a leg.
enum TPosition { poTopLeft, poTopRight, poBottomLeft, poBottomRight };
// The stored position code: "AL", "AR", "BL", "BR".
QString PositionCode(TPosition Pos);
inline bool IsArm(TPosition Pos) { return Pos == poTopLeft || Pos == poTopRight; }

// One oscillation sample: amplitude as sent, time in seconds (the step since the previous
// sample while measuring, the time since the first after loading), cuff pressure in mmHg.
class TPressure : public TListNode
{
public:
    TPressure(int aPL, double aPT, int aPR) : PL(aPL), PT(aPT), PR(aPR) {}
    int PL;
    double PT;
    int PR;
};

// One pulse-wave transit time with the two byte values the device sends with it.
class TPWT : public TListNode
{
public:
    TPWT(int aPA, int aPL, double aPWT) : PA(aPA), PL(aPL), PWT(aPWT) {}
    int PA;
    int PL;
    double PWT; // seconds
};

// The oscillation bars of a cuff chart: one line series drawn as thin vertical strokes from the
// bottom to each bar's height (never a series per bar), appended while measuring and filled in
// one go when loading. Between two bars the line runs far below zero (BarFoot), outside every
// range the charts show, where the chart clips it: only the bars are seen. The series belongs
// to the chart.
class TOszBars
{
public:
    TOszBars(QChart *Chart, const QColor &Color, int Width);
    static constexpr double BarFoot = -1e6;
    void Add(double X, double Height);
    // Replaces every bar (x, height).
    void Fill(const QList<QPointF> &Bars);
    void Clear();
    int Count() const;
    // x and height of a bar.
    QPointF Bar(int Index) const;
    QLineSeries *Series() const { return FSeries; }
    // The smallest and largest x of the bars (0, 0 without bars).
    QPointF XRange() const;

private:
    QPointer<QLineSeries> FSeries;
};

// The path length of the pulse wave for a height in metres: heart to ankle less heart to
// upper arm, (0.8129 h + 0.12328) - (0.2195 h - 0.020734) m.
double PwvPathLength(double HeightM);
// The brachial-ankle PWV of transit times (s): m1 = mean of the times within 0.04 .. 0.2 s,
// m2 = mean of the times within 0.8 .. 1.2 x m1, L / m2; 0 when a mean has no time or m2 <= 0.
double CalcPwv20(const QList<double> &Times, double PathLength);
// The mean of L / t over the positive times, divided by the number of all times; 0 for none.
double CalcAvgPwv(const QList<double> &Times, double PathLength);
// cfPWV estimated from the two arms' baPWV: max(a, b) x 0.833 - 2.333, not below 0.
double EstimateCfPwv(double A, double B);
// Red from 10 m/s upward, green below.
QColor CfPwvColor(double Value);

// The selected patient's height in cm (pa_size of the data module's patient query; 0 without a
// data module or patient). Tests install their own.
using TPatientSizeProc = double (*)();
extern TPatientSizeProc PatientSizeProc;
double SelectedPatientSize();

class TOszProfile : public TListNode
{
public:
    static constexpr int PWADataSize = 8192;
    using TPWAData = std::array<int, PWADataSize>;

    TOszProfile(TPosition APos, QChart *ACrt);
    ~TOszProfile() override;

    // Resets the profile for a new measurement; static: the chart in result mode, else live.
    void Init(bool IsStatic);
    // Decodes one block of the cuff (Data = its 16 characters); a failing check changes
    // nothing. Every block is traced.
    void HandleData(int Code, const QByteArray &Data);
    // The same during the PWV phase (0x40, 0x60, 0x69).
    void HandlePWVData(int Code, const QByteArray &Data);
    // Stores one pulse-wave record (the 64 characters) behind the samples so far; a failing
    // check beeps and stores nothing; samples beyond PWADataSize are dropped (traced).
    void HandlePWAData(const QByteArray &Data);

    // Writes the cuff into measures (update or insert on ME_ID), osz_profiles and pwts, in the
    // caller's transaction, committing nothing. Nothing for an unfinished cuff. Identifiers are
    // drawn from the generators outside the transaction, one block per table.
    void SaveToDB(TFBTransaction &Transaction);
    // cfpwv (estimated with the other arm's PWV20) and current_pa_size of the measure, in the
    // caller's transaction, committing nothing.
    void SaveCfPwvToDb(TFBTransaction &Transaction, double nOtherPwv);
    // Init(true), then the cuff of the measure (nothing more for 0): factor, mean pressure and
    // samples in one query, the bars in one fill. On the data module's default transaction
    // unless one is given.
    void LoadFromDB(int nMeID);
    void LoadFromDB(TFBTransaction &Transaction, int nMeID);

    // Mode 0 (result): the bottom axis follows the bars; mode 1 (live): -16 .. 0.5 s. The left
    // axis 0 .. 80, hidden; the bottom axis without ticks and labels.
    void SetChartMode(int Mode);
    QChart *Chart() const { return FCrt; }
    QValueAxis *BottomAxis() const { return FBottomAxis; }
    QValueAxis *LeftAxis() const { return FLeftAxis; }

    double OszFactor() const { return FOszFactor; }
    quint32 StartTicks() const { return FStartTicks; }
    void SetStartTicks(quint32 Value) { FStartTicks = Value; }
    quint32 StartBTicks() const { return FStartBTicks; }
    void SetStartBTicks(quint32 Value) { FStartBTicks = Value; }
    bool HasBData() const { return FHasBData; }
    void SetHasBData(bool Value) { FHasBData = Value; }
    int CurrentPressure() const { return FCurrentPressure; }
    double CurrentTime() const { return FCurrentTime; }
    void SetCurrentTime(double Value) { FCurrentTime = Value; }
    bool Finished() const { return FFinished; }
    int Systole() const { return FDia + FPulsLevel; }
    int Dia() const { return FDia; }
    int PP() const { return FPulsLevel; }
    int Puls() const { return FPuls; }
    int MAD() const { return FMAD; }
    int Arr() const { return FArr; }
    double PWV() const;
    double AvgPWV() const;
    double PWV20() const;
    bool PWVFinished() const { return FPWVFinished; }
    TUdpLogger *Logger() const { return FLogger.get(); }
    int ErrCode() const { return FErrCode; }
    int PWVError() const { return FPWVError; }
    void SetPWVError(int Value) { FPWVError = Value; }
    const QString &ErrStr() const { return FErrStr; }
    void SetErrStr(const QString &Value) { FErrStr = Value; }
    // For a cuff ended with 0x81 or 0x82 and more than one sample: the pressure of the first
    // sample whose amplitude is at least half of the largest; else 0.
    int CorrectiveSystole() const;
    bool RangeExtended() const { return FRangeExtended; }
    // Patient height in metres, taken at Init.
    double PaSize() const { return FPaSize; }
    // The pulse-wave samples (-1 = empty) and how many are filled.
    const TPWAData &PWAData() const { return FPWAData; }
    int PWACount() const { return FPWACount; }

    TPosition Pos;
    int ME_ID = 0;
    int PA_ID = 0;
    TLinkList Pressures;  // of TPressure, in arrival order
    TLinkList PWRunTimes; // of TPWT, in arrival order
    std::unique_ptr<TOszBars> Bars;

private:
    QList<double> TransitTimes() const;
    // The systolic value stored for the cuff (the corrective systole for an extended leg).
    int StoredSystole() const;
    void AutoScale();
    void Trace(const QByteArray &Data);

    QPointer<QChart> FCrt;
    QValueAxis *FBottomAxis = nullptr;
    QValueAxis *FLeftAxis = nullptr;
    int FChartMode = 0;
    quint32 FStartTicks = 0;
    quint32 FStartBTicks = 0;
    bool FHasBData = false;
    int FCurrentPressure = 0;
    double FCurrentTime = 0;
    bool FFinished = false;
    int FPulsLevel = 0;
    int FDia = 0;
    int FPuls = 0;
    int FMAD = 0;
    int FArr = 0;
    int FErrCode = 0;
    bool FIsFirst40_0 = true;
    bool FIsFirst40_100 = true;
    quint32 FTicks40_0 = 0;
    quint32 FTicks40_100 = 0;
    double FOszFactor = 1.0;
    bool FMode84 = false;
    double FCurrentPWT = 0;
    double FPaSize = 0;
    bool FPWVFinished = false;
    std::unique_ptr<TUdpLogger> FLogger;
    int FPWVError = 0;
    TPWAData FPWAData;
    int FPWACount = 0;
    QString FErrStr;
    bool FRangeExtended = false;
};
