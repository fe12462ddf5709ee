#pragma once

// Rows of the database's settings table read through the main data module's default
// transaction: single rows, the blood-pressure limits and the permanent GDT export switch.

#include <QString>

// The content of a settings row, its name compared in upper case and passed as a parameter;
// "" without a row or for NULL.
QString ReadDbSetting(const QString &Name);

// Limits of the whole period, of the day and of the night.
struct TBpLimits
{
    int Sys = 0;
    int Dia = 0;
    int Puls = 0;
    int Map = 0;
    int PP = 0;
};
// The rows 2430_LIMIT_{SYS,DIA,PULS,MAP,PP}_{TOTAL,DAY,NIGHT} (TON_LIMIT_... for the
// self-measurement) into the limits: a row whose content is no integer sets that limit's
// default (SYS 135, DIA 85, PULS 100, PP 50, MAP 100, by day 110); without a row the limit keeps
// the caller's value.
void Read2430Limits(TBpLimits &Total, TBpLimits &Day, TBpLimits &Night);
void ReadTonLimits(TBpLimits &Total, TBpLimits &Day, TBpLimits &Night);
// PermanentGdtExport := the settings row PERMANENT_GDT_EXPORT is "YES" (without case).
void ReadPermanentGdtExport();
