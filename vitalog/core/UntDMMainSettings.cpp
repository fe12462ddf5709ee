#include "vitalog/core/UntDMMainSettings.h"

#include "vitalog/core/UntDMMain.h"

namespace {

void ReadLimits(const QString &Prefix, TBpLimits &Total, TBpLimits &Day, TBpLimits &Night)
{
    struct TLimitRow
    {
        QString Name;
        int *Value;
        int Default;
    };
    const QList<TLimitRow> rows = {
        {Prefix + QStringLiteral("SYS_TOTAL"), &Total.Sys, 135}, {Prefix + QStringLiteral("DIA_TOTAL"), &Total.Dia, 85},
        {Prefix + QStringLiteral("PULS_TOTAL"), &Total.Puls, 100}, {Prefix + QStringLiteral("MAP_TOTAL"), &Total.Map, 100},
        {Prefix + QStringLiteral("PP_TOTAL"), &Total.PP, 50},      {Prefix + QStringLiteral("SYS_DAY"), &Day.Sys, 135},
        {Prefix + QStringLiteral("DIA_DAY"), &Day.Dia, 85},        {Prefix + QStringLiteral("PULS_DAY"), &Day.Puls, 100},
        {Prefix + QStringLiteral("MAP_DAY"), &Day.Map, 110},       {Prefix + QStringLiteral("PP_DAY"), &Day.PP, 50},
        {Prefix + QStringLiteral("SYS_NIGHT"), &Night.Sys, 135},   {Prefix + QStringLiteral("DIA_NIGHT"), &Night.Dia, 85},
        {Prefix + QStringLiteral("PULS_NIGHT"), &Night.Puls, 100}, {Prefix + QStringLiteral("MAP_NIGHT"), &Night.Map, 100},
        {Prefix + QStringLiteral("PP_NIGHT"), &Night.PP, 50},
    };
    TDMMain &dm = RequireDMMain();
    TFBStatement st(dm.Transaction(), QStringLiteral("select * from settings where name like '%1%'").arg(Prefix));
    st.Open();
    while (st.Next()) {
        const QString name = st.FieldByName(QStringLiteral("NAME")).AsString();
        for (const TLimitRow &r : rows) {
            if (name.compare(r.Name, Qt::CaseInsensitive) != 0)
                continue;
            bool ok = false;
            const int value = st.FieldByName(QStringLiteral("CONTENT")).AsString().trimmed().toInt(&ok);
            *r.Value = ok ? value : r.Default;
        }
    }
}

} // namespace

QString ReadDbSetting(const QString &Name)
{
    TDMMain &dm = RequireDMMain();
    TFBStatement st(dm.Transaction(), QStringLiteral("select content from settings where upper(name) = :name"));
    st.ParamByName(QStringLiteral("name")).SetAsString(Name.toUpper());
    st.Execute();
    return st.HasRow() ? st.Fields(0).AsString() : QString();
}

void Read2430Limits(TBpLimits &Total, TBpLimits &Day, TBpLimits &Night)
{
    ReadLimits(QStringLiteral("2430_LIMIT_"), Total, Day, Night);
}

void ReadTonLimits(TBpLimits &Total, TBpLimits &Day, TBpLimits &Night)
{
    ReadLimits(QStringLiteral("TON_LIMIT_"), Total, Day, Night);
}

void ReadPermanentGdtExport()
{
    PermanentGdtExport = ReadDbSetting(QStringLiteral("PERMANENT_GDT_EXPORT")).compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
}
