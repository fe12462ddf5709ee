#include "konverter/UntConvertABI.h"

#include "konverter/UntConvertHost.h"
#include "konverter/UntDM.h"

namespace {

// The four cuffs: column suffix and parameter suffix.
const struct
{
    const char *Column;
    const char *Param;
} Cuffs[] = {{"left_top", "lt"}, {"right_top", "rt"}, {"left_bottom", "lb"}, {"right_bottom", "rb"}};

// The measure row of a schema: schema 0 and 10 keep two measurements per row and give their
// first ("pre") values; 20 adds the oscillation factors, 21 the mean pressures.
TColumnMaps MeasureMaps(int Schema)
{
    TColumnMaps maps = {{"me_id", "meid", "", TRule::Code}, {"pa_id", "paid", "", TRule::Code}, {"date_pre", "dp", "date_pre", TRule::DateTime}};
    const QString pre = Schema <= 10 ? QStringLiteral("pre_") : QString();
    for (const auto &cuff : Cuffs) {
        const QString c = QLatin1String(cuff.Column);
        const QString p = QLatin1String(cuff.Param);
        maps << TColumnMap{"sys_" + c, "s" + p, "sys_" + pre + c, TRule::Integer}
             << TColumnMap{"dia_" + c, "d" + p, "dia_" + pre + c, TRule::Integer}
             << TColumnMap{"puls_" + c, "p" + p, "puls_" + pre + c, TRule::Integer}
             << TColumnMap{"arrhythm_" + c, "a" + p, "arrhythm_" + pre + c, TRule::Integer};
    }
    // Schema 20 delivered its remarks in the system's code page; the others through the table.
    maps << TColumnMap{"remarks", "rem", "remarks", Schema == 20 ? TRule::TextKeepNull : TRule::TableKeepNull};
    if (Schema >= 20) {
        for (const auto &cuff : Cuffs)
            maps << TColumnMap{"osz_factor_" + QLatin1String(cuff.Column), "o" + QLatin1String(cuff.Param),
                               "osz_factor_" + QLatin1String(cuff.Column), TRule::Float};
    }
    if (Schema >= 21) {
        for (const auto &cuff : Cuffs)
            maps << TColumnMap{"mad_" + QLatin1String(cuff.Column), "m" + QLatin1String(cuff.Param),
                               "mad_" + QLatin1String(cuff.Column), TRule::IntegerOrNull};
    } else {
        // The pulse-wave velocities are not known: written empty (schema 21 leaves them as they are).
        maps << TColumnMap{"bapwv_r", "bapwvr", "", TRule::Null} << TColumnMap{"bapwv_l", "bapwvl", "", TRule::Null}
             << TColumnMap{"cfpwv", "cfpwv", "", TRule::Null};
    }
    return maps;
}

const TColumnMaps ProfileMaps = {
    {"pr_id", "prid", "", TRule::Code},      {"me_id", "meid", "", TRule::Code}, {"pos", "pos", "pos", TRule::Text},
    {"pl", "pl", "pl", TRule::Integer},      {"pt", "pt", "pt", TRule::Float},   {"pr", "pr", "pr", TRule::Integer},
    {"prid_migrated", "prmig", "pr_id", TRule::Integer},
};

const TColumnMaps TemplateMaps = {
    {"te_id", "teid", "", TRule::Code},
    {"te_name", "name", "te_name", TRule::TableText},
    {"te_content", "content", "te_content", TRule::TableText},
};

} // namespace

TConvertABI::TConvertABI(TDM &Dm, TConvertHost &Host, PCharArray Table)
    : TConvertRun(Dm, Host, Dm.TransSrcABI, TSourceTexts(Table, false), false)
{
}

void TConvertABI::ConvertABI0()
{
    // Schema 0 holds what schema 10 holds.
    ConvertABI10();
}

void TConvertABI::ConvertABI10()
{
    Convert(10);
}

void TConvertABI::ConvertABI20()
{
    Convert(20);
}

void TConvertABI::ConvertABI21()
{
    Convert(21);
}

void TConvertABI::Convert(int Schema)
{
    if (!CheckPatients())
        return;

    TFBStatement &patients = SourceCursor(QStringLiteral("select * from patients"));
    TFBStatement &measures = SourceCursor(QStringLiteral("select * from measures where pa_id = :paid"));
    TRowWriter measureWriter(FDm, QStringLiteral("measures"), MeasureMaps(Schema), measures, FTexts);
    TFBStatement *profiles = nullptr;
    std::unique_ptr<TRowWriter> profileWriter;
    if (Schema >= 20) {
        profiles = &SourceCursor(QStringLiteral("select * from osz_profiles where me_id = :meid"));
        profileWriter = std::make_unique<TRowWriter>(FDm, QStringLiteral("osz_profiles"), ProfileMaps, *profiles, FTexts);
    }

    patients.Open();
    int row = 0;
    while (patients.Next()) {
        const TSourcePatient patient = NextPatient(patients, ++row);
        if (patient.Dest.PaID <= 0)
            continue;
        WritePatient(patients, patient.Dest);
        LogPatient(patient);

        measures.ParamByName(QStringLiteral("paid")).SetAsInt64(patients.FieldByName(QStringLiteral("pa_id")).AsInt64());
        measures.Open();
        while (measures.Next()) {
            const int meId = WriteMeasure(measures, measureWriter, patient.Dest.PaID);
            if (profiles)
                WriteProfiles({*profiles, QStringLiteral("meid"), *profileWriter, QStringLiteral("prid"), QStringLiteral("meid"),
                               QStringLiteral("gen_profile_id")},
                              measures.FieldByName(QStringLiteral("me_id")).AsInt64(), meId);
        }
    }
    if (Schema == 21)
        ConvertTemplates();
    FDm.TransDest.Commit();
}

void TConvertABI::ConvertTemplates()
{
    TFBStatement &templates = SourceCursor(QStringLiteral("select * from rem_templates"));
    TRowWriter writer(FDm, QStringLiteral("rem_templates"), TemplateMaps, templates, FTexts);
    templates.Open();
    while (templates.Next()) {
        // Found again by the name as it is written (through the table).
        int teId = FDm.GetTplID(FTexts.ByTable(templates.FieldByName(QStringLiteral("te_name"))));
        if (teId == 0)
            teId = FDm.NextId(QStringLiteral("gen_te_id"));
        writer.Param(QStringLiteral("teid")).SetAsInteger(teId);
        writer.Write();
    }
}
