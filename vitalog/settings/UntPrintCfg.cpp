/*
 * Turns configured printouts into rows of the settings table and back. ReadPrintCfgs builds each
 * configuration with FromRow, WritePrintCfgs stores it under prefix and name with the text from
 * Content. Both use PrintCfgPrefix, which keeps the two sets apart in the one table.
 */
#include "vitalog/settings/UntPrintCfg.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBStatement.h"

namespace {

QString Flag(bool On)
{
    return On ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString TPrintCfg::Content() const
{
    // FromRow reads the flags by position, so a changed order here would give stored rows another
    // meaning.
    return QStringList{Flag(PatientData), Flag(SysDia), Flag(MAP), Flag(PP), Flag(MeasData), Flag(SpO2Events), Flag(SpO2Profiles)}
        .join(QLatin1Char('|'));
}

TPrintCfg TPrintCfg::FromRow(const QString &RowName, const QString &Content)
{
    const QString sep = QStringLiteral("|");
    // Fields count from 1: in "1|0|0|0|1|0|0" fields 1 and 5 switch on PatientData and MeasData.
    auto on = [&](int Field) { return GetField(Content, sep, Field).compare(QLatin1String("1"), Qt::CaseInsensitive) == 0; };
    TPrintCfg c;
    c.Name = GetField(RowName, sep, 2);
    c.PatientData = on(1);
    c.SysDia = on(2);
    c.MAP = on(3);
    c.PP = on(4);
    c.MeasData = on(5);
    c.SpO2Events = on(6);
    c.SpO2Profiles = on(7);
    return c;
}

bool TPrintCfg::AnyOn() const
{
    return PatientData || SysDia || MAP || PP || MeasData || SpO2Events || SpO2Profiles;
}

QString PrintCfgPrefix(bool SpO2)
{
    return SpO2 ? QStringLiteral("O2_PRN_CFG|") : QStringLiteral("PRN_CFG|");
}

QString CurrentCfgRow(bool SpO2)
{
    return SpO2 ? QStringLiteral("O2_CURRENT_CFG") : QStringLiteral("CURRENT_CFG");
}

TCfgList ReadPrintCfgs(TFBTransaction &Transaction, bool SpO2)
{
    TCfgList cfgs;
    // The match is at the start of the name, so "PRN_CFG|" does not pick up rows that begin with
    // "O2_PRN_CFG|".
    TFBStatement st(Transaction, QStringLiteral("select name, content from settings where name starting with :prefix order by name"));
    st.ParamByName(QStringLiteral("prefix")).SetAsString(PrintCfgPrefix(SpO2));
    st.Open();
    while (st.Next())
        cfgs.push_back(TPrintCfg::FromRow(st.Fields(0).AsString(), st.Fields(1).AsString()));
    return cfgs;
}

void WritePrintCfgs(TFBConnection &Connection, const QStringList &DeleteRows, const TCfgList &Cfgs, bool SpO2)
{
    if (DeleteRows.isEmpty() && Cfgs.empty())
        return;
    TFBTransaction tr(Connection, TFBIsolation::Snapshot);
    tr.StartTransaction();
    {
        TFBStatement del(tr, QStringLiteral("delete from settings where name = :name"));
        // Deleting comes before writing: a configuration that was deleted and then created again
        // under the same name is still there afterwards.
        for (const QString &row : DeleteRows) {
            del.ParamByName(QStringLiteral("name")).SetAsString(row);
            del.Execute();
        }
        TFBStatement put(tr, QStringLiteral("update or insert into settings (name, content) values (:name, :content)"));
        for (const TPrintCfg &c : Cfgs) {
            put.ParamByName(QStringLiteral("name")).SetAsString(PrintCfgPrefix(SpO2) + c.Name);
            put.ParamByName(QStringLiteral("content")).SetAsString(c.Content());
            put.Execute();
        }
    }
    tr.Commit(); // an error leaves it to the destructor, which rolls back
}
