#pragma once

// Rows of the database's settings table read through the main data module's default
// transaction: single rows, the blood-pressure limits and the permanent GDT export switch.

#include <QString>

// The content of a settings row, its name compared in upper case and passed as a parameter;
// "" without a row or for NULL. Without an open connection of the data module (a start without
// its database) every row reads as missing, so each reader below gives its default.
QString ReadDbSetting(const QString &Name);

// A decimal settings row, whichever language wrote it: "0,8" and "0.8" both read 0.8;
// Default without a row or when it holds no number.
double ReadDbDecimal(const QString &Name, double Default);

// The ABI classification limits, rows LIMIT_1 to LIMIT_3 (above them: no, mild, moderate
// PAOD; below LIMIT_3: severe) and their defaults.
constexpr double AbiLimitDefaults[3] = {0.90, 0.75, 0.50};
// Limit N (1 to 3) from its row.
double ReadAbiLimit(int N);
// A limit as the screen and the printouts show it: two decimals, the program's separator.
QString AbiLimitText(double Value);

// Limits of the whole period, of the day and of the night.
struct TBpLimits
{
    int Sys = 0;
    int Dia = 0;
    int Puls = 0;
    int Map = 0;
    int PP = 0;
};
// The limits of the three parts of a period.
struct TBpLimitSet
{
    TBpLimits Total;
    TBpLimits Day;
    TBpLimits Night;
};
// The two default sets of the blood-pressure limits, the one home of their values:
// - the statistics set (statistics pages, profile sheets, the settings dialog's fields):
//   SYS 135, DIA 85, PULS 100, MAP 100 (110 by day), PP 50 in every part;
// - the colouring set of the 24-hour readings (the grid, the readings table, the limit lines),
//   day / night: SYS 135 / 120, DIA 85 / 85, PULS 110 / 100, MAP 110 / 100, PP 110 / 100; its
//   Total is the day's.
const TBpLimitSet &BpStatisticsLimitDefaults();
const TBpLimitSet &Bp2430ColourLimitDefaults();
// The rows 2430_LIMIT_{SYS,DIA,PULS,MAP,PP}_{TOTAL,DAY,NIGHT} (TON_LIMIT_... for the
// self-measurement) into the limits: a row whose content is no integer sets that limit's
// default of Defaults; without a row the limit keeps the caller's value.
void Read2430Limits(TBpLimitSet &Limits, const TBpLimitSet &Defaults = BpStatisticsLimitDefaults());
void ReadTonLimits(TBpLimitSet &Limits, const TBpLimitSet &Defaults = BpStatisticsLimitDefaults());
// The same into three separate parts, with the statistics set as defaults.
void Read2430Limits(TBpLimits &Total, TBpLimits &Day, TBpLimits &Night);
void ReadTonLimits(TBpLimits &Total, TBpLimits &Day, TBpLimits &Night);
// The limits as the statistics and the colouring use them: the default set, overwritten by the
// rows there are.
TBpLimitSet Read2430StatisticsLimits();
TBpLimitSet Read2430ColourLimits();
// PermanentGdtExport := the settings row PERMANENT_GDT_EXPORT is "YES" (without case).
void ReadPermanentGdtExport();
// Whether a frame's GDT export command is on: a row is current and either every patient may be
// exported (PermanentGdtExport) or the current patient is the one a GDT request asked for.
bool GdtExportAllowed(bool RowSelected);
