/*
 * Copies an ABI source row by row into the target database, driven by column maps that pair target
 * columns with source fields and conversion rules. The public methods only choose the schema
 * number; MeasureMaps and Convert hold the differences between schemas. Convert goes from patient
 * to measures to profiles, and each level selects its source rows by the old key and writes them
 * under the new one. Everything is written before the single commit at the end.
 */
#include "konverter/UntConvertABI.h"

#include "konverter/UntConvertHost.h"
#include "konverter/UntDM.h"

namespace {

// The measure row of a schema: schema 0 and 10 keep two measurements per row and give their
// first ("pre") values; 20 adds the oscillation factors, 21 the mean pressures.
TColumnMaps MeasureMaps(int Schema)
{
    // Schema 20 delivered its remarks in the system's code page; the others through the table.
    TColumnMaps maps = MeasureBaseMaps(Schema <= 10 ? QStringLiteral("pre_") : QString(),
                                       Schema == 20 ? TRule::TextKeepNull : TRule::TableKeepNull);
    // The two tests add up: 21 gets factors and mean pressures, 20 gets factors and empty
    // velocities, 10 only the empty velocities.
    if (Schema >= 20)
        maps << CuffColumns(QStringLiteral("osz_factor_"), QStringLiteral("o"), QStringLiteral("osz_factor_"), TRule::Float);
    if (Schema >= 21) {
        maps << CuffColumns(QStringLiteral("mad_"), QStringLiteral("m"), QStringLiteral("mad_"), TRule::IntegerOrNull);
    } else {
        // The pulse-wave velocities are not known: written empty (schema 21 leaves them as they are).
        maps << TColumnMap{"bapwv_r", "bapwvr", "", TRule::Null} << TColumnMap{"bapwv_l", "bapwvl", "", TRule::Null}
             << TColumnMap{"cfpwv", "cfpwv", "", TRule::Null};
    }
    return maps;
}

// Entries with the Code rule name no source field; their ids are supplied during the run. The
// source's own pr_id is kept in prid_migrated.
const TColumnMaps ProfileMaps = {
    {"pr_id", "prid", "", TRule::Code},      {"me_id", "meid", "", TRule::Code}, {"pos", "pos", "pos", TRule::Text},
    {"pl", "pl", "pl", TRule::Integer},      {"pt", "pt", "pt", TRule::Float},   {"pr", "pr", "pr", TRule::Integer},
    {"prid_migrated", "prmig", "pr_id", TRule::Integer},
};

// The id is again set by code, in ConvertTemplates; both texts go through the code-page table.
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
    // On false nothing has been opened or written here, and no commit follows.
    if (!CheckPatients())
        return;

    TFBStatement &patients = SourceCursor(QStringLiteral("select * from patients"));
    TFBStatement &measures = SourceCursor(QStringLiteral("select * from measures where pa_id = :paid"));
    TRowWriter measureWriter(FDm, QStringLiteral("measures"), MeasureMaps(Schema), measures, FTexts);
    // Stays null below schema 20, which also switches off the profile step in the loop.
    TFBStatement *profiles = nullptr;
    std::unique_ptr<TRowWriter> profileWriter;
    if (Schema >= 20) {
        profiles = &SourceCursor(QStringLiteral("select * from osz_profiles where me_id = :meid"));
        profileWriter = std::make_unique<TRowWriter>(FDm, QStringLiteral("osz_profiles"), ProfileMaps, *profiles, FTexts);
    }

    ForEachPatient(patients, [&](const TSourcePatient &Patient) {
        WritePatient(patients, Patient.Dest);
        LogPatient(Patient);
        // The source key selects the measures, while the rows written below get Patient.Dest.PaID.
        // The statement is opened again for each patient with the new value.
        measures.ParamByName(QStringLiteral("paid")).SetAsInt64(patients.FieldByName(QStringLiteral("pa_id")).AsInt64());
        measures.Open();
        while (measures.Next()) {
            const int meId = WriteMeasure(measures, measureWriter, Patient.Dest.PaID);
            // The old me_id finds the profiles and meId goes into the new rows: if source measure
            // 7 is written as 512, the profiles of 7 are stored under 512.
            if (profiles)
                WriteProfiles({*profiles, QStringLiteral("meid"), *profileWriter, QStringLiteral("prid"), QStringLiteral("meid"),
                               QStringLiteral("gen_profile_id")},
                              measures.FieldByName(QStringLiteral("me_id")).AsInt64(), meId);
        }
    });
    if (Schema == 21)
        ConvertTemplates();
    // An exception on the way skips this commit, so patients already copied are not committed on
    // their own.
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
        // 0 means that no template has this name, and a new id is drawn. Otherwise the existing id
        // is used, so a template of the same name does not get a second one.
        if (teId == 0)
            teId = FDm.NextId(QStringLiteral("gen_te_id"));
        writer.Param(QStringLiteral("teid")).SetAsInteger(teId);
        writer.Write();
    }
}
