#pragma once

// The ABI application's reports: one ABI/PWV measure (TABIMeasPrintout), the patient's master
// data (TPatSheetPrintout) and the patient's ABI and PWV trend charts (TAbiChartPrintout). Each
// reads its patient (and measure) when it is created and prints them as they were then.

#include "vitalog/reports/BibPrintout.h"

#include <QHash>
#include <QVariant>

class QChart;
class QImage;

struct TABIMeasArgs
{
    int PaId = 0;
    int MeId = 0;
    const QImage *Man = nullptr; // the figure of a human body
    QChart *CrtArmRight = nullptr;
    QChart *CrtArmLeft = nullptr;
    QChart *CrtLegRight = nullptr;
    QChart *CrtLegLeft = nullptr;
};

class TABIMeasPrintout : public TReportPrintout
{
public:
    explicit TABIMeasPrintout(const TABIMeasArgs &Args);
    void ReplaceText(int PageInd1, int ID, QString &Text) override;
    using TReportPrintout::ReplaceText;
    void ReplaceArea(int PageInd1, const QString &AreaName, QPainter &DC, int X1, int Y1, int X2, int Y2) override;

    // Ankle over the greater arm pressure of each side; 0 when not computable.
    double AbiR() const { return FAbiR; }
    double AbiL() const { return FAbiL; }

private:
    QVariant Me(const char *Column) const { return FMe.value(QLatin1String(Column)); }
    QString MeInt(const char *Column) const;
    int MeValue(const char *Column) const { return Me(Column).toInt(); }
    double MeDouble(const char *Column) const { return Me(Column).toDouble(); }
    void ColourNode(int ID, QColor Color);

    TABIMeasArgs FArgs;
    QHash<QString, QVariant> FMe; // the measure's columns, names in lower case
    double FAbiR = 0;
    double FAbiL = 0;
};

class TPatSheetPrintout : public TReportPrintout
{
public:
    explicit TPatSheetPrintout(int PaId);
    void ReplaceText(int PageInd1, int ID, QString &Text) override;
    using TReportPrintout::ReplaceText;
};

struct TAbiChartArgs
{
    int PaId = 0;
    QChart *CrtAbiRight = nullptr;
    QChart *CrtAbiLeft = nullptr;
    QChart *CrtPwvRight = nullptr;
    QChart *CrtPwvLeft = nullptr;
    bool PrintRemarks = false; // the warning that the PWV values rest on differing heights
};

class TAbiChartPrintout : public TReportPrintout
{
public:
    explicit TAbiChartPrintout(const TAbiChartArgs &Args);
    void ReplaceText(int PageInd1, int ID, QString &Text) override;
    using TReportPrintout::ReplaceText;
    void ReplaceArea(int PageInd1, const QString &AreaName, QPainter &DC, int X1, int Y1, int X2, int Y2) override;

private:
    TAbiChartArgs FArgs;
};
