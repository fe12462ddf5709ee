#pragma once

// The Tonara and Kalemo home blood-pressure monitors: the read-out (one request, the user
// presses START/STOP, the monitor sends its records and a trailer), the rebuild of the
// missing year, storing as a new period or merging into an existing one; the stored codes of
// the Tonara application's choice lists; and the manually entered readings and weights of a
// period.
//
// The device object owns its channel (FTDI or serial port at 4800 baud, 8 data bits, no
// parity, 2 stop bits, made and connected by the caller). A silent monitor ends the
// read-out after the silence bound with no readings; nothing raises for a misbehaving one.
// The busy cursor and the "Transfer Data" window come from the device host (UntDeviceHost.h).

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuLinkList.h"
#include "qvu/io/QvuAbstract.h"
#include "qvu/io/QvuPortList.h"

#include <QByteArray>
#include <QList>
#include <QString>

class TFBConnection;
class TFBTransaction;

enum TDeviceType { dtTonara, dtKalemo, dtKalemoPC2, dtSystem };

// "C", "U", "L", "S".
QString DeviceLetter(TDeviceType DevType);
// "tonara PC", "kalemo PC3", "kalemo PC2", "system".
QString DeviceName(TDeviceType DevType);
// "KT4410", "KT4420", "KT4430", "---".
QByteArray DeviceModelCode(TDeviceType DevType);
// By the letter (exact); dtTonara for any other.
TDeviceType DevTypeFromLetter(const QString &Letter);
// By the model code, without regard to case; dtTonara for any other.
TDeviceType DevTypeFromModel(const QString &Code);

// One reading of a read-out.
struct TMeasTon
{
    int Sys = 0;
    int Dia = 0;
    int Puls = 0;
    int Err = 0; // 0 = valid
    int IHB = 0;
    TDateTime DateTime = 0;
    int CS = 0; // the record's check value as received
};
using TMeasuresTon = QList<TMeasTon>;

// Bounds of the read-out; tests shorten them and fix the present moment.
struct TTonaraTiming
{
    int SilenceMs = 6000; // no data since the request, or since the last data
    // A monitor that never sends its trailer must not fill the memory or hold the program:
    // the read-out stops after this time in any case, or once it holds this many bytes (2048
    // records; a monitor's memory holds far fewer), and the user is told.
    int MaxReadMs = 300000;
    int MaxReadBytes = 65536;
    // The present moment the years of the readings are rebuilt against.
    TDateTime (*NowProc)() = &Now;
};

// The Tonara record format, exposed for the tests and the monitor simulator.
namespace TonaraFrames {
// STX "CPC" ETX.
QByteArray Request();
// The exclusive-or of the character codes at positions 11 to 30 (0-based 10..29).
int RecordCheck(const QByteArray &Record);
constexpr int RecordLength = 32;
constexpr int TrailerLength = 10;
// The model code, two blanks and "21".
QByteArray Trailer(const QByteArray &ModelCode);
} // namespace TonaraFrames

// Rebuilds the years of readings that carry month, day, hour and minute only (in time order,
// oldest first) against the present moment Now: decoded in Now's year; a last reading after
// Now moves one year back; then each reading after its successor takes the successor's year
// and goes back a year at a time until it no longer lies after it. A 29 February moves to the
// latest earlier leap year. Parts: month, day, hour, minute per reading.
struct TTonaraStamp
{
    int Month, Day, Hour, Minute;
};
QList<TDateTime> RebuildTonaraYears(const QList<TTonaraStamp> &Stamps, TDateTime Now);

// Channel(): made by the caller (without a logger, SetChannel), owned by the device object.
class TDevTonara : public TChannelHolder<>
{
public:
    TDevTonara();
    ~TDevTonara();
    TDevTonara(const TDevTonara &) = delete;
    TDevTonara &operator=(const TDevTonara &) = delete;

    // The bounds of this object (the defaults above).
    const TTonaraTiming &Timing() const { return FTiming; }
    void SetTiming(const TTonaraTiming &Value) { FTiming = Value; }

    TChannelType ChannelType() const { return FChannelType; }
    void SetChannelType(TChannelType Value) { FChannelType = Value; }
    const QByteArray &SerNo() const { return FSerNo; }
    void SetSerNo(const QByteArray &Value) { FSerNo = Value; }
    TDeviceType DevType() const { return FDevType; }
    const TMeasuresTon &Measures() const { return FMeasures; }
    // Records of the last read-out left out: their check value did not match or their fields
    // form no date.
    int SkippedRecords() const { return FSkipped; }

    // Earliest and latest reading; 1 January 2990 and 1 January 1990 without readings.
    TDateTime PeriodMinDateTime() const;
    TDateTime PeriodMaxDateTime() const;

    // The read-out; false only when the channel is not connected or the user cancelled. The
    // channel is disconnected afterwards, also when an error of the channel raises out of it.
    // A read-out stopped at a bound of the timing has no readings and is reported.
    bool ReadData();
    // A new period of the data module's current patient with the readings, in one snapshot
    // transaction: its identifier; 0 without readings or when the store failed (rolled back and
    // reported, no period is left).
    int MeasuresToDB(TFBConnection &Connection);
    // Merges the readings into the period PE_ID in one snapshot transaction: a reading at the
    // time of one the period held before the merge renews that one's values (its exclusion and
    // remark stay), each held reading at most once, one with the same values first, then in
    // time order; every other reading is inserted. So readings that share a minute all stay,
    // and merging a read-out again stores nothing twice and moves no remark. Then the period runs from its first to its last reading. A failure rolls
    // the merge back and is reported; false then.
    bool UpdatePE(TFBConnection &Connection, int PE_ID);
    // Both on the host's connection (DeviceConnection, UntDeviceHost.h).
    int MeasuresToDB();
    bool UpdatePE(int PE_ID);

private:
    void Decode();

    TChannelType FChannelType = ctUSB;
    QByteArray FSerNo;
    QByteArray FBuf;
    TDeviceType FDevType = dtTonara;
    TMeasuresTon FMeasures;
    int FSkipped = 0;
    TTonaraTiming FTiming;
};

// ---- Choice lists ------------------------------------------------------------------------------

enum TAdditionalSeries { asPuls, asWeight, asBMI, asNone };

// The choice lists themselves: FillTonRangeList, FillTonAddSeriesList (UntDeviceLists.h).
// The position of a stored code ("AU".."YR", "PUL".."NON"), compared exactly; 0 for others.
int TonRangeFromCode(const QString &Code);
int TonAddSeriesFromCode(const QString &Code);
// The stored code of an additional series ("PUL" for a value out of range).
QString TonAddSeriesCode(TAdditionalSeries Value);

// ---- Weight statistics ---------------------------------------------------------------------------

// The weight and BMI statistics of a period: an EXECUTE BLOCK with the parameters :pe_id,
// :weight_limit and :bmi_limit (kg and kg/m²) that returns one row of 33 columns, for the
// sections _all, _day (night flag 0, the morning) and _night (1, the afternoon) in this order:
// count_<s> (integer), weight_min_<s>, bmi_min_<s>, weight_avg_<s>, bmi_avg_<s>, weight_max_<s>,
// bmi_max_<s>, weight_off_limit_<s>, weight_stddev_<s>, bmi_off_limit_<s>, bmi_stddev_<s>
// (numeric(15,6)). It counts the period's weights with exclude 0; the shares are percent of them
// strictly above the limit; the deviations come from the procedure weight_stddev. The BMI is the
// weight over the square of the height of the period's patient in metres. A section without
// weights reads 0 throughout; a patient without height (NULL or 0) reads 0 for every BMI figure
// and for both shares.
extern const QString WeightStatisticsSql;

// The HTML page a self-measurement or SpO2 statistics page shows without a period: a heading
// "[#TON_H1_TITLE#]", one paragraph "[#TON_P_NODATA#]" and the footer "Orvana Vitalog NX".
extern const QString NoDataPage;

// ---- Manual readings and weights ---------------------------------------------------------------

class TMeasTonManual : public TListNode
{
public:
    explicit TMeasTonManual(int MeID) : FMe_ID(MeID) {}

    int MeID() const { return FMe_ID; }
    TDateTime DT = 0;
    int Sys = 0;
    int Dia = 0;
    int Puls = 0;
    QString Rem;
    int MAP() const;
    int PP() const { return Sys - Dia; }

    // date_time, sys, dia and pulse of its row (not the remark), on the data module's default
    // transaction or the given one.
    void LoadFromDB();
    void LoadFromDB(TFBTransaction &TA);
    void SaveToDB() {} // the list stores its entries

private:
    friend class TMeasTonManList;
    int FMe_ID;
};

class TWeightTonManual : public TListNode
{
public:
    explicit TWeightTonManual(int WeID) : FWe_ID(WeID) {}

    int WeID() const { return FWe_ID; }
    TDateTime DT = 0;
    double Weight = 0;
    QString Rem;

    void LoadFromDB();
    void LoadFromDB(TFBTransaction &TA);

private:
    friend class TWeightTonManList;
    int FWe_ID;
};

// The manual, not excluded readings of one period. LoadFromDB runs on the data module's
// connection and default transaction; SaveToDB writes every entry and renews the period's start
// and end within the caller's transaction, which it neither commits nor rolls back. Errors
// propagate.
class TMeasTonManList : public TLinkList
{
public:
    explicit TMeasTonManList(int PeID) : FPeID(PeID) {}
    int PeID() const { return FPeID; }
    void LoadFromDB();
    void LoadFromDB(TFBTransaction &TA);
    void SaveToDB(TFBTransaction &TA);

private:
    int FPeID;
};

class TWeightTonManList : public TLinkList
{
public:
    explicit TWeightTonManList(int PeID) : FPeID(PeID) {}
    int PeID() const { return FPeID; }
    void LoadFromDB();
    void LoadFromDB(TFBTransaction &TA);
    void SaveToDB(TFBTransaction &TA);

private:
    int FPeID;
};
