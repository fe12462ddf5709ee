/*
 * Rules that turn measured values and codes into numbers, colours and texts for display or export.
 * The functions keep no state and take everything as arguments; the error texts alone also need
 * the data module, which must exist when they are asked for. Zero or negative input that would
 * spoil a quotient gives 0 instead of an error.
 */
#include "vitalog/core/UntDMMainValues.h"

#include "vitalog/core/UntDMMain.h"

#include <QDir>

#include <algorithm>

QString AbiErrorText(int Code)
{
    TDMMain &dm = RequireDMMain();
    switch (Code) {
    case 129:
    case 130: return dm.Text(QStringLiteral("IDS_9"));
    case 131: return dm.Text(QStringLiteral("IDS_24"));
    case 137: return dm.Text(QStringLiteral("IDS_25"));
    case 139: return dm.Text(QStringLiteral("IDS_26"));
    case 241: return dm.Text(QStringLiteral("IDS_27"));
    case 242: return dm.Text(QStringLiteral("IDS_110"));
    // The number and the closing bracket are appended here, so the table's text has to break off
    // where the number goes.
    default: return dm.Text(QStringLiteral("IDS_28")) + QString::number(Code) + QStringLiteral(")");
    }
}

double CalcAbi(int ArmLeft, int ArmRight, int Leg)
{
    // Arms 120 and 130 with leg 117 give 117 / 130 = 0.9.
    const int arm = qMax(ArmLeft, ArmRight);
    return arm == 0 ? 0.0 : double(Leg) / arm;
}

double CalcBmi(double SizeCm, double WeightKg)
{
    if (SizeCm <= 0)
        return 0.0;
    // Centimetres to metres: 180 cm and 81 kg give 81 / (1.8 * 1.8) = 25.
    const double m = SizeCm / 100.0;
    return WeightKg / (m * m);
}

double CfPwvFromBaPwv(double BaPwvLeft, double BaPwvRight)
{
    // 13 and 14 give 0.833 * 14 - 2.333 = 9.329.
    return std::max(0.0, 0.833 * std::max(BaPwvLeft, BaPwvRight) - 2.333);
}

const QColor clValueRed(255, 0, 0);
const QColor clValueGreen(0, 128, 0);
const QColor clValueBlack(0, 0, 0);

// The limit itself differs by rule: 140 here is still black, while a PP of 55 and a PWV of 10 are
// already red.
QColor SysValueColor(int Value) { return Value > 140 ? clValueRed : clValueBlack; }
QColor DiaValueColor(int Value) { return Value > 90 ? clValueRed : clValueBlack; }
QColor PPValueColor(int Value) { return Value < 55 ? clValueBlack : clValueRed; }
QColor ArmDiffColor(int Value) { return Value > 10 ? clValueRed : clValueBlack; }
QColor AbiValueColor(double Value) { return Value > AbiLimit ? clValueGreen : clValueRed; }
QColor ArrhythmiaColor(bool DatePreIsNull, int Count) { return DatePreIsNull || Count == 0 ? clValueBlack : clValueRed; }
QColor PwvValueColor(double Pwv) { return Pwv >= 10 ? clValueRed : clValueGreen; }

QString ChoosePdfFolder(const QString &PdfPath, const QString &CopyPath)
{
    // QDir takes an empty path for the working directory, which exists; hence the test for empty
    // first.
    auto exists = [](const QString &Path) { return !Path.isEmpty() && QDir(Path).exists(); };
    if (exists(CopyPath))
        return CopyPath;
    if (exists(PdfPath))
        return PdfPath;
    return QString();
}

QString SqlStrOrNull(const QString &Text, bool NullIfEmpty)
{
    if (NullIfEmpty && Text.isEmpty())
        return QStringLiteral("NULL");
    QString quoted = Text;
    // d'or becomes 'd''or'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
