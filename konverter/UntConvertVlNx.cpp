/*
 * Migrates databases of schema 40 and later, whose tables largely match the target's, so that most
 * of the work lies in column maps that grow with the schema. Convert opens the cursors and writers
 * the schema allows, then each patient is written before its measures and its periods, and those
 * before their own child rows. The cursors are members shared with ConvertMeasures and
 * ConvertPeriods, and a null pointer for pwts, weights or events means that the step is left out.
 * The whole run ends in one commit.
 */
#include "konverter/UntConvertVlNx.h"

#include "konverter/UntConvertHost.h"
#include "konverter/UntDM.h"

namespace {

// The ABI measure row: 32 columns, 40 at schema 53. Schema 40 and 41 hold no pulse-wave
// velocities (written empty), from 42 on they are copied. The measure's remarks never pass the
// code-page table.
TColumnMaps MeasureMaps(int Schema)
{
    // The base gives 20 columns (3 keys and date, 16 cuff values, remarks), the factors 8 and the
    // four velocity entries 4, together 32. The empty prefix means that source columns are named
    // like the target's.
    TColumnMaps maps = MeasureBaseMaps(QString(), TRule::TextKeepNull);
    maps << CuffColumns(QStringLiteral("osz_factor_"), QStringLiteral("o"), QStringLiteral("osz_factor_"), TRule::Float)
         << CuffColumns(QStringLiteral("mad_"), QStringLiteral("m"), QStringLiteral("mad_"), TRule::IntegerOrNull);
    // Below 42 the columns stay in the statement with NULL, so updating a measure found again also
    // clears values it held there. The rule covers current_pa_size as well.
    const TRule velocity = Schema >= 42 ? TRule::FloatOrNull : TRule::Null;
    maps << TColumnMap{"bapwv_l", "bapwvl", "bapwv_l", velocity} << TColumnMap{"bapwv_r", "bapwvr", "bapwv_r", velocity}
         << TColumnMap{"cfpwv", "cfpwv", "cfpwv", velocity} << TColumnMap{"current_pa_size", "cpa", "current_pa_size", velocity};
    // Below 53 these columns are missing from the statement, so an update leaves what the target
    // holds in them.
    if (Schema >= 53) {
        maps << CuffColumns(QStringLiteral("pwa_"), QStringLiteral("pwa"), QStringLiteral("pwa_"), TRule::AsIs)
             << CuffColumns(QStringLiteral("err_"), QStringLiteral("err"), QStringLiteral("err_"), TRule::AsIs);
    }
    return maps;
}

// The source's pr_id is kept in prid_migrated, while pr_id itself gets the target's id.
// WriteProfiles passes the same source value to its lookup, so the two must stay in step.
const TColumnMaps ProfileMaps = {
    {"pr_id", "prid", "", TRule::Code}, {"me_id", "meid", "", TRule::Code}, {"pos", "pos", "pos", TRule::Text},
    {"pl", "pl", "pl", TRule::Integer}, {"pt", "pt", "pt", TRule::Float},   {"pr", "pr", "pr", TRule::Integer},
    {"prid_migrated", "prmig", "pr_id", TRule::Integer},
};

// As with the profiles, the source id is kept beside the new one, and the lookup in
// ConvertMeasures uses it.
const TColumnMaps PwtMaps = {
    {"pwt_id", "pwtid", "", TRule::Code}, {"me_id", "meid", "", TRule::Code}, {"pos", "pos", "pos", TRule::Text},
    {"pa", "pa", "pa", TRule::Integer},   {"pl", "pl", "pl", TRule::Integer}, {"pt", "pt", "pt", TRule::Float},
    {"pwtid_migrated", "pwtmig", "pwt_id", TRule::Integer},
};

// The period row: 51 adds the remarks, 52 the oximetry values.
TColumnMaps PeriodMaps(int Schema)
{
    // These 7 columns exist in every schema; 51 makes 8 of them, 52 and later 14. Start and end
    // are mapped directly here, and only the device needs code.
    TColumnMaps maps = {
        {"pe_id", "peid", "", TRule::Code},
        {"pa_id", "paid", "", TRule::Code},
        {"start_date", "sd", "start_date", TRule::DateTime},
        {"end_date", "ed", "end_date", TRule::DateTime},
        {"device", "dev", "", TRule::Code},
        {"daystart", "ds", "daystart", TRule::DateTime},
        {"nightstart", "ns", "nightstart", TRule::DateTime},
    };
    // Exactly 51, not "from 51 on": the next block brings its own remarks entry, and a column
    // named twice would make the statement invalid. A NULL remark becomes an empty text at 51 but
    // stays NULL from 52 on.
    if (Schema == 51)
        maps << TColumnMap{"remarks", "rem", "remarks", TRule::Text};
    if (Schema >= 52) {
        maps << TColumnMap{"remarks", "rem", "remarks", TRule::AsIs} << TColumnMap{"o2rawdata", "o2raw", "o2rawdata", TRule::AsIs}
             << TColumnMap{"avg_o2", "avgo2", "avg_o2", TRule::AsIs} << TColumnMap{"art_rate", "artrate", "art_rate", TRule::AsIs}
             << TColumnMap{"count_88", "c88", "count_88", TRule::AsIs} << TColumnMap{"min_abs", "minabs", "min_abs", TRule::AsIs}
             << TColumnMap{"min_abs_time", "mat", "min_abs_time", TRule::AsIs};
    }
    return maps;
}

// The flags are copied as integers with NULL becoming 0, so nothing has to be set per row beyond
// the two ids.
const TColumnMaps ReadingMaps = {
    {"me_id", "meid", "", TRule::Code},
    {"pe_id", "peid", "", TRule::Code},
    {"sys", "sys", "sys", TRule::Integer},
    {"dia", "dia", "dia", TRule::Integer},
    {"pulse", "pulse", "pulse", TRule::Integer},
    {"map", "map", "map", TRule::Integer},
    {"ihb", "ihb", "ihb", TRule::Integer},
    {"exclude", "excl", "exclude", TRule::Integer},
    {"remarks", "rem", "remarks", TRule::TableOrNull},
    {"ismanually", "im", "ismanually", TRule::Integer},
    {"date_time", "dt", "date_time", TRule::DateTime},
    {"nightflag", "nf", "nightflag", TRule::Integer},
};

const TColumnMaps WeightMaps = {
    {"we_id", "weid", "", TRule::Code},
    {"pe_id", "peid", "", TRule::Code},
    {"weight", "we", "weight", TRule::Float},
    {"date_time", "dt", "date_time", TRule::DateTime},
    {"remarks", "rem", "remarks", TRule::TextOrNull},
    {"exclude", "excl", "exclude", TRule::Integer},
    {"ismanually", "im", "ismanually", TRule::Integer},
    {"nightflag", "nf", "nightflag", TRule::Integer},
};

// AsIs keeps a missing start_time as NULL, which the event lookup in ConvertPeriods has to allow
// for.
const TColumnMaps EventMaps = {
    {"ev_id", "evid", "", TRule::Code},
    {"pe_id", "peid", "", TRule::Code},
    {"start_time", "st", "start_time", TRule::AsIs},
    {"end_time", "et", "end_time", TRule::AsIs},
    {"ev_avg", "evavg", "ev_avg", TRule::AsIs},
    {"ev_min", "evmin", "ev_min", TRule::AsIs},
    {"remarks", "rem", "remarks", TRule::AsIs},
};

} // namespace

// The base is initialised before FSchema, so the choice of transaction and text reading has to use
// the parameter Schema. The dividing line is 50: 42 takes TransSrcVlNx4, 53 takes TransSrcVlNx5.
TConvertVlNx::TConvertVlNx(TDM &Dm, TConvertHost &Host, int Schema, PCharArray Table)
    : TConvertRun(Dm, Host, Schema >= 50 ? Dm.TransSrcVlNx5 : Dm.TransSrcVlNx4, TSourceTexts(Table, Schema >= 50), false),
      FSchema(Schema)
{
}

// A cancel at the list returns before a cursor is opened; the caller learns of it only through the
// host's SetGlobalError.
void TConvertVlNx::Convert()
{
    if (!CheckPatients())
        return;

    TFBStatement &patients = SourceCursor(QStringLiteral("select * from patients order by pa_no_sort"));
    // The child cursors are opened again for each parent, and their writers refer to them, so both
    // are set up once before the loop.
    FMeasures = &SourceCursor(QStringLiteral("select * from measures where pa_id = :paid"));
    FProfiles = &SourceCursor(QStringLiteral("select * from osz_profiles where me_id = :meid"));
    FPeriods = &SourceCursor(QStringLiteral("select * from periods where pa_id = :paid"));
    FReadings = &SourceCursor(QStringLiteral("select * from single_measures where pe_id = :peid"));
    FMeasureWriter = std::make_unique<TRowWriter>(FDm, QStringLiteral("measures"), MeasureMaps(FSchema), *FMeasures, FTexts);
    FProfileWriter = std::make_unique<TRowWriter>(FDm, QStringLiteral("osz_profiles"), ProfileMaps, *FProfiles, FTexts);
    FPeriodWriter = std::make_unique<TRowWriter>(FDm, QStringLiteral("periods"), PeriodMaps(FSchema), *FPeriods, FTexts);
    FReadingWriter = std::make_unique<TRowWriter>(FDm, QStringLiteral("single_measures"), ReadingMaps, *FReadings, FTexts);
    // SourceCursor prepares its statement immediately, so a table that the schema does not have
    // must not be asked for at all. The same holds for the weights and events below.
    if (FSchema >= 41) {
        FPwts = &SourceCursor(QStringLiteral("select * from pwts where me_id = :meid"));
        FPwtWriter = std::make_unique<TRowWriter>(FDm, QStringLiteral("pwts"), PwtMaps, *FPwts, FTexts);
    }
    if (FSchema >= 51) {
        FWeights = &SourceCursor(QStringLiteral("select * from weights where pe_id = :peid"));
        FWeightWriter = std::make_unique<TRowWriter>(FDm, QStringLiteral("weights"), WeightMaps, *FWeights, FTexts);
    }
    if (FSchema >= 52) {
        FEvents = &SourceCursor(QStringLiteral("select * from o2events where pe_id = :peid"));
        FEventWriter = std::make_unique<TRowWriter>(FDm, QStringLiteral("o2events"), EventMaps, *FEvents, FTexts);
    }

    ForEachPatient(patients, [&](const TSourcePatient &Patient) {
        WritePatient(patients, Patient.Dest);
        LogPatient(Patient);
        const qint64 sourcePaId = patients.FieldByName(QStringLiteral("pa_id")).AsInt64();
        ConvertMeasures(sourcePaId, Patient.Dest.PaID);
        ConvertPeriods(sourcePaId, Patient.Dest.PaID);
    });
    // Needs the complete list of target measure ids that ConvertMeasures gathered, so it follows
    // the loop, and it precedes the commit. The ids are collected for every schema but used only
    // for 41.
    if (FSchema == 41)
        FDm.ExecScrBlock(FWrittenMeasures);
    FDm.TransDest.Commit();
}

// Expects the patient row to be written already. SourcePaID selects the rows to read, PaID is what
// they are stored under.
void TConvertVlNx::ConvertMeasures(qint64 SourcePaID, int PaID)
{
    FMeasures->ParamByName(QStringLiteral("paid")).SetAsInt64(SourcePaID);
    FMeasures->Open();
    while (FMeasures->Next()) {
        const int meId = WriteMeasure(*FMeasures, *FMeasureWriter, PaID);
        FWrittenMeasures << meId;
        // Both ids are needed: with source measure 17 stored as 204, the child cursors are asked
        // for 17 and the rows written carry 204.
        const qint64 sourceMeId = FMeasures->FieldByName(QStringLiteral("me_id")).AsInt64();
        WriteProfiles({*FProfiles, QStringLiteral("meid"), *FProfileWriter, QStringLiteral("prid"), QStringLiteral("meid"),
                       QStringLiteral("gen_profile_id")},
                      sourceMeId, meId);
        // Without the pwts cursor, below schema 41, the measure is finished after its profiles.
        if (!FPwts)
            continue;
        // Found again by target measure, position and the source's pwt_id, the value that PwtMaps
        // stores in pwtid_migrated.
        WriteChildren({*FPwts, QStringLiteral("meid"), *FPwtWriter, QStringLiteral("pwtid"), QStringLiteral("meid"), QStringLiteral("gen_pwt_id")},
                      sourceMeId, meId, [&] {
                          return FDm.GetPwtID(meId, FTexts.Delivered(FPwts->FieldByName(QStringLiteral("pos"))),
                                              FPwts->FieldByName(QStringLiteral("pwt_id")).AsInteger());
                      });
    }
}

void TConvertVlNx::ConvertPeriods(qint64 SourcePaID, int PaID)
{
    // Schema 40 wrote its period line as a fixed text of the same wording.
    const QString periodLine = FSchema == 40 ? QStringLiteral("  OK (Period): ") : FHost.Text(QStringLiteral("IDS_42"));
    FPeriods->ParamByName(QStringLiteral("paid")).SetAsInt64(SourcePaID);
    FPeriods->Open();
    while (FPeriods->Next()) {
        // Translated before the lookup, because the target stores the translated code; searching
        // with the code as read could miss the period.
        const QString device = TargetDeviceCode(FTexts.Delivered(FPeriods->FieldByName(QStringLiteral("device"))));
        const TFBField start = FPeriods->FieldByName(QStringLiteral("start_date"));
        const TFBField end = FPeriods->FieldByName(QStringLiteral("end_date"));
        // The period's own dates are used for the lookup and, through the map, for the row. The
        // readings do not narrow them.
        int peId = FDm.GetPeID(PaID, device, SourceDateTime(start), SourceDateTime(end));
        if (peId == 0)
            peId = FDm.NextId(QStringLiteral("gen_periods_id"));
        FPeriodWriter->Param(QStringLiteral("peid")).SetAsInteger(peId);
        FPeriodWriter->Param(QStringLiteral("paid")).SetAsInteger(PaID);
        FPeriodWriter->Param(QStringLiteral("dev")).SetAsString(device);
        // Written before the readings, weights and events, whose rows refer to peId.
        FPeriodWriter->Write();
        FHost.Log(periodLine + DateTimeText(start) + QStringLiteral(" - ") + DateTimeText(end));
        const qint64 sourcePeId = FPeriods->FieldByName(QStringLiteral("pe_id")).AsInt64();

        // Readings, weights and events: each found again by its time within the period.
        auto rows = [&](TFBStatement &Cursor, TRowWriter &Writer, const char *IdParam, const char *Generator) {
            // The name "peid" stands here for two parameters: the first belongs to the source
            // cursor and takes the source id, the second to the target statement and takes the
            // target id.
            return TChildRows{Cursor, QStringLiteral("peid"), Writer, QLatin1String(IdParam), QStringLiteral("peid"), QLatin1String(Generator)};
        };
        const TFBField readingTime = FReadings->FieldByName(QStringLiteral("date_time"));
        // No function is needed before the write, as the map covers every column except the ids;
        // the log line follows each written reading.
        WriteChildren(
            rows(*FReadings, *FReadingWriter, "meid", "gen_si_measures_id"), sourcePeId, peId,
            [&] { return FDm.GetMeID(peId, SourceDateTime(readingTime)); }, {},
            [&] { Log(QStringLiteral("IDS_43"), DateTimeText(readingTime)); });
        if (FWeights) {
            const TFBField weightTime = FWeights->FieldByName(QStringLiteral("date_time"));
            WriteChildren(
                rows(*FWeights, *FWeightWriter, "weid", "gen_we_id"), sourcePeId, peId,
                [&] { return FDm.GetWeID(peId, SourceDateTime(weightTime)); }, {},
                [&] { Log(QStringLiteral("IDS_1929"), DateTimeText(weightTime)); });
        }
        if (FEvents) {
            // An event's start passes as it is: one without a start is never found again.
            const TFBField eventTime = FEvents->FieldByName(QStringLiteral("start_time"));
            // A missing start returns 0 without asking the target, so WriteChildren takes a new id
            // from the generator.
            WriteChildren(
                rows(*FEvents, *FEventWriter, "evid", "gen_ev_id"), sourcePeId, peId,
                [&] { return eventTime.IsNull() ? 0 : FDm.GetEvID(peId, eventTime.AsQDateTime()); }, {},
                [&] { FHost.Log(QStringLiteral("    OK (Events): ") + DateTimeText(eventTime)); });
        }
    }
}
