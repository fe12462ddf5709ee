#pragma once

// The family of the program's report printouts: each loads the layout file vitalognx.qsf from
// the program folder, chooses one of its pages and fills it while it is drawn. TReportContext
// is a printout's one door to the program (connection, texts, settings, patients, current
// periods, program folder); TReportPrintout holds what all reports share: the constructor
// pattern, the doctor, page and patient placeholders, the logo and table areas, and charts
// drawn into areas.

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuExceptions.h"
#include "qvu/layout/QvuPrintFormQsf.h"
#include "vitalog/core/UntDMMainSettings.h"

#include <QHash>
#include <QSizeF>
#include <QString>

#include <functional>

class QChart;
class QPainter;
class TRepTable;
class TDMMain;
class TFBConnection;
class TFBTransaction;

// Which readings of a self-measurement period a list shows.
enum TRange { rgTotal, rgMorning, rgEvening };

// A layout file that lacks a page or an area a printout needs.
QVU_DECLARE_ERROR(EReportLayoutError, EQvuError);

// The patient data the printouts show.
struct TPatientRecord
{
    bool Found = false;
    int PaId = 0;
    QString PaNo;
    QString Name;
    QString PreName;
    bool HasDateOfBirth = false;
    TDateTime DateOfBirth = 0;
    QString InsuranceNo;
    double PaSize = 0; // cm
    double Weight = 0; // kg
    QString Sex;
    QString Remarks;
};

class TReportContext
{
public:
    // The data module of the program (EQvuError when there is none).
    TReportContext();
    explicit TReportContext(TDMMain &DM);

    TFBConnection &Connection() const;
    TFBTransaction &Transaction() const;
    // A text of the data module's table in the active language.
    QString Text(const QString &Id) const;
    // A row of the settings table; "" without one.
    QString Setting(const QString &Name) const;
    // The blood-pressure limits; a limit without a row keeps the value it comes with.
    void Read2430Limits(TBpLimits &Total, TBpLimits &Day, TBpLimits &Night) const;
    void ReadTonLimits(TBpLimits &Total, TBpLimits &Day, TBpLimits &Night) const;
    // The patient of that key (Found false when there is none).
    TPatientRecord Patient(int PaId) const;
    // The keys of the current patient and of each application's current period; 0 for none.
    int CurrentPatientId() const;
    int Current2430PeriodId() const;
    int CurrentTonaraPeriodId() const;
    int CurrentSpO2PeriodId() const;
    // The program folder, with a trailing "/".
    QString ProgramFolder() const;
    const TFormatSettings &Format() const;
    // A date in the short date format, a time in the short time format.
    QString ShortDate(TDateTime Value) const;
    QString ShortTime(TDateTime Value) const;
    // A number by a picture mask with the program's separators ("##0.0").
    QString Number(double Value, const QString &Mask) const;

private:
    TDMMain &FDM;
};

// Which patient placeholders a printout fills besides 102 to 104: the ABI set (105 insurance
// number, 106 height, 107 weight, 108 sex) or the set of the other applications (341 to 344).
enum TPatientSet { psNone, psAbi, psOther };

class TReportPrintout : public TPrintoutQsf
{
public:
    // Loads the layout file of the program folder and chooses the page; a missing or unreadable
    // file raises the loader's error, a missing page EReportLayoutError naming it. An empty
    // job name keeps the application title.
    TReportPrintout(const QString &PageName, const QString &JobName);

    TReportContext &Context() { return FContext; }
    const TReportContext &Context() const { return FContext; }

    void DrawPage(int PageInd1, QPainter &DC) override;
    // The shared placeholders: doctor (209 to 213, from the settings table, read once per drawn
    // page), page number (216), patient (102 to 104 and the patient set). Other ids keep the
    // layout's text.
    void ReplaceText(int PageInd1, int ID, QString &Text) override;
    using TPrintoutQsf::ReplaceText;
    // LOGO: the print logo of the program folder; TABELLE: PaintTable; others nothing.
    void ReplaceArea(int PageInd1, const QString &AreaName, QPainter &DC, int X1, int Y1, int X2, int Y2) override;

protected:
    // The area node of the page; EReportLayoutError naming it and the page when there is none.
    TGrNode *RequireArea(const QString &AreaName) const;
    void SetPatient(const TPatientRecord &Patient, TPatientSet Set);
    const TPatientRecord &Patient() const { return FPatient; }
    // A settings row, read once per drawn page.
    QString PageSetting(const QString &Name);
    // Paints the table (or chain) page of the printout page into the TABELLE area.
    virtual void PaintTable(QPainter &DC, int PageInd1, int X1, int Y1, int X2, int Y2) {}
    // A height or weight with "##0.0" and its unit text; empty unless the value is above 1.
    QString Measure(double Value, const QString &UnitId) const;
    QString SexText(const QString &Sex) const;

    QString FLayoutFile;

private:
    TReportContext FContext;
    TPatientRecord FPatient;
    TPatientSet FPatientSet = psNone;
    QHash<QString, QString> FPageSettings;
};

// Draws a chart into a layout area: the chart is laid out at (X2 - X1) × 10 / 26 by
// (Y2 - Y1) × 10 / 26 pixels (the area in screen pixels at 96 per inch), with Arial axis
// labels, no legend and a white background, its round value axes keeping the range they show on
// the screen at the finest round step that size allows (TRoundAxesHold), a value axis whose
// labels would be cut at that size showing fewer of them (FitAxisLabels), its time axis labelled
// whole for that width, its plotting edges those of the charts it shares them with on the screen
// (laid out alike at the same size), and stretched onto the area; afterwards its fonts, ticks,
// ranges, legend, colour, margins and size are as before, also when drawing fails. Returns the
// size the chart was laid out at (empty for no chart).
QSizeF DrawChartToArea(QPainter &DC, int X1, int Y1, int X2, int Y2, QChart *Chart);

// Readings in time order, one table per calendar day: Day gives the table of a reading's day,
// handing the table of the day before to AddDay with that day's date when the day changes and
// starting a new one with NewTable; Finish hands over the last one. A table not handed over is
// freed with this object.
class TDayTables
{
public:
    TDayTables(std::function<TRepTable *()> NewTable, std::function<void(TRepTable *, TDateTime)> AddDay);
    ~TDayTables();
    TDayTables(const TDayTables &) = delete;
    TDayTables &operator=(const TDayTables &) = delete;
    TRepTable *Day(TDateTime When);
    void Finish();

private:
    std::function<TRepTable *()> FNewTable;
    std::function<void(TRepTable *, TDateTime)> FAddDay;
    TRepTable *FTable = nullptr;
    double FDate = -1;
};
