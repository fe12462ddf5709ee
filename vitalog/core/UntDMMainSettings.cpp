/*
 * Turns rows of the settings table into texts, decimals, blood-pressure limits and the GDT export
 * switch. Single rows go through ReadDbSetting, on which the decimal and switch readers build,
 * while the limit readers all end in ReadLimits, which fetches a whole group of rows with one
 * query. ReadPermanentGdtExport stores its result in the shared PermanentGdtExport, which
 * GdtExportAllowed later consults without going back to the table.
 */
#include "vitalog/core/UntDMMainSettings.h"

#include "qvu/core/QvuStrings.h"
#include "vitalog/core/UntDMMain.h"

#include <algorithm>

namespace {

// Whether the settings table can be read: the data module exists with its connection open. A
// start whose database could not be opened runs without one, and every row reads as missing.
bool SettingsReadable()
{
    return DMMain && DMMain->Connection().Connected();
}

// Matches each fetched row against the 15 names built from prefix, quantity and part; a row
// matching none is ignored. With the prefix "2430_LIMIT_", a row 2430_LIMIT_SYS_DAY holding "140"
// sets Limits.Day.Sys to 140.
void ReadLimits(const QString &Prefix, TBpLimitSet &Limits, const TBpLimitSet &Defaults)
{
    struct TPart
    {
        const char *Suffix;
        TBpLimits *Value;
        const TBpLimits *Default;
    };
    const TPart parts[] = {{"TOTAL", &Limits.Total, &Defaults.Total},
                           {"DAY", &Limits.Day, &Defaults.Day},
                           {"NIGHT", &Limits.Night, &Defaults.Night}};
    struct TQuantity
    {
        const char *Name;
        // A pointer to member, so that one table entry picks the same field in both the target and
        // the default limits.
        int TBpLimits::*Member;
    };
    const TQuantity quantities[] = {{"SYS", &TBpLimits::Sys}, {"DIA", &TBpLimits::Dia}, {"PULS", &TBpLimits::Puls},
                                    {"MAP", &TBpLimits::Map}, {"PP", &TBpLimits::PP}};
    if (!SettingsReadable())
        return;
    TDMMain &dm = *DMMain;
    TFBStatement st(dm.Transaction(), QStringLiteral("select name, content from settings where name starting with :prefix"));
    st.ParamByName(QStringLiteral("prefix")).SetAsString(Prefix);
    st.Open();
    while (st.Next()) {
        const QString name = st.FieldByName(QStringLiteral("NAME")).AsString();
        for (const TPart &p : parts)
            for (const TQuantity &q : quantities) {
                if (name.compare(Prefix + QLatin1String(q.Name) + QLatin1Char('_') + QLatin1String(p.Suffix),
                                 Qt::CaseInsensitive) != 0)
                    continue;
                bool ok = false;
                const int value = st.FieldByName(QStringLiteral("CONTENT")).AsString().trimmed().toInt(&ok);
                // Empty text and "12.5" fail the integer conversion too, so they replace the
                // caller's value with the default.
                p.Value->*q.Member = ok ? value : p.Default->*q.Member;
            }
    }
}

const QString Limits2430Prefix = QStringLiteral("2430_LIMIT_");
const QString LimitsTonPrefix = QStringLiteral("TON_LIMIT_");

} // namespace

QString ReadDbSetting(const QString &Name)
{
    if (!SettingsReadable())
        return QString();
    TDMMain &dm = *DMMain;
    TFBStatement st(dm.Transaction(), QStringLiteral("select content from settings where upper(name) = :name"));
    st.ParamByName(QStringLiteral("name")).SetAsString(Name.toUpper());
    st.Execute();
    return st.HasRow() ? st.Fields(0).AsString() : QString();
}

double ReadDbDecimal(const QString &Name, double Default)
{
    QString text = ReadDbSetting(Name).trimmed();
    // Written without thousands separators: one separator at most, a comma or a point.
    if (text.count(QLatin1Char(',')) + text.count(QLatin1Char('.')) > 1)
        return Default;
    // At most one separator is left here, so "0,8" becomes "0.8", while "1.234,5" has already
    // given Default.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return StrToFloatSepDef(text, QLatin1Char('.'), Default);
}

double ReadAbiLimit(int N)
{
    // The clamp only keeps the array index in range; the row name below still uses N as passed.
    const double fallback = AbiLimitDefaults[std::clamp(N, 1, 3) - 1];
    return ReadDbDecimal(QStringLiteral("LIMIT_%1").arg(N), fallback);
}

QString AbiLimitText(double Value)
{
    return FormatNumberMask(Value, QStringLiteral("0.00"));
}

const TBpLimitSet &BpStatisticsLimitDefaults()
{
    // The values are positional: parts as Total, Day, Night, and in each Sys, Dia, Puls, Map, PP.
    // Reordering the struct fields would silently reassign them.
    static const TBpLimitSet set{{135, 85, 100, 100, 50}, {135, 85, 100, 110, 50}, {135, 85, 100, 100, 50}};
    return set;
}

const TBpLimitSet &Bp2430ColourLimitDefaults()
{
    static const TBpLimitSet set{{135, 85, 110, 110, 110}, {135, 85, 110, 110, 110}, {120, 85, 100, 100, 100}};
    return set;
}

void Read2430Limits(TBpLimitSet &Limits, const TBpLimitSet &Defaults)
{
    ReadLimits(Limits2430Prefix, Limits, Defaults);
}

void ReadTonLimits(TBpLimitSet &Limits, const TBpLimitSet &Defaults)
{
    ReadLimits(LimitsTonPrefix, Limits, Defaults);
}

void Read2430Limits(TBpLimits &Total, TBpLimits &Day, TBpLimits &Night)
{
    // Starts from the caller's values, so a limit without a row comes back unchanged.
    TBpLimitSet set{Total, Day, Night};
    Read2430Limits(set);
    Total = set.Total, Day = set.Day, Night = set.Night;
}

void ReadTonLimits(TBpLimits &Total, TBpLimits &Day, TBpLimits &Night)
{
    TBpLimitSet set{Total, Day, Night};
    ReadTonLimits(set);
    Total = set.Total, Day = set.Day, Night = set.Night;
}

TBpLimitSet Read2430StatisticsLimits()
{
    TBpLimitSet set = BpStatisticsLimitDefaults();
    Read2430Limits(set);
    return set;
}

TBpLimitSet Read2430ColourLimits()
{
    TBpLimitSet set = Bp2430ColourLimitDefaults();
    // The defaults must be passed here: with the statistics set, an unreadable 2430_LIMIT_PULS_DAY
    // would turn 110 into 100.
    Read2430Limits(set, Bp2430ColourLimitDefaults());
    return set;
}

void ReadPermanentGdtExport()
{
    // A missing row reads as empty text and so switches the permanent export off.
    PermanentGdtExport = ReadDbSetting(QStringLiteral("PERMANENT_GDT_EXPORT")).compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
}

bool GdtExportAllowed(bool RowSelected)
{
    if (!RowSelected)
        return false;
    if (PermanentGdtExport)
        return true;
    // The order matters: the module and a current row must exist before PA_ID is read.
    return DMMain && DMMain->QryPatients->HasRow() &&
           DMMain->QryPatients->FieldByName(QStringLiteral("PA_ID")).AsInteger() == ImportPaID;
}
