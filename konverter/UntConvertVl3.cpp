/*
 * Moves patients, seasons and readings into patients, periods and single_measures, nested under
 * ForEachPatient. Each level is written before the one below it, because the children need the
 * parent's target id. A season's start and end are first narrowed to its counted readings, and
 * these final values serve both to find the period again and to store it. Flags, measured values
 * and the birth date are converted in code, the rest by the column maps. A single commit follows
 * the last patient, and an exception leaves before reaching it.
 */
#include "konverter/UntConvertVl3.h"

#include "konverter/UntConvertHost.h"
#include "konverter/UntDM.h"

namespace {

// The source names differ from those in WritePatient (firstname, assnr, height_cm, weight_kg,
// memo), so this migration has its own patient writer. Sex and birth date are Code because Convert
// sets them itself.
const TColumnMaps PatientMaps = {
    {"pa_id", "paid", "", TRule::Code},
    {"pa_no", "pano", "", TRule::Code},
    {"name", "name", "name", TRule::TableText},
    {"prename", "prename", "firstname", TRule::TableText},
    {"sex", "sex", "", TRule::Code},
    {"date_of_birth", "dob", "", TRule::Code},
    {"insurance_no", "ino", "assnr", TRule::TextOrNull},
    {"pa_size", "pasize", "height_cm", TRule::PositiveOrNull},
    {"weight", "weight", "weight_kg", TRule::PositiveOrNull},
    {"street", "street", "street", TRule::TableOrNull},
    {"city", "city", "city", TRule::TableOrNull},
    {"remarks", "rem", "memo", TRule::TableOrNull},
};

// Start and end are Code since they normally come from the readings and not from the season's own
// columns.
const TColumnMaps PeriodMaps = {
    {"pe_id", "peid", "", TRule::Code},
    {"pa_id", "paid", "", TRule::Code},
    {"device", "dev", "", TRule::Code},
    {"start_date", "sd", "", TRule::Code},
    {"end_date", "ed", "", TRule::Code},
    {"daystart", "ds", "daystart", TRule::DateTime},
    {"nightstart", "ns", "nightstart", TRule::DateTime},
};

// The parameters sys, dia, pulse and map are named like their source columns; the loop in Convert
// uses one name for both sides and depends on that.
const TColumnMaps ReadingMaps = {
    {"me_id", "meid", "", TRule::Code},     {"pe_id", "peid", "", TRule::Code},
    {"sys", "sys", "", TRule::Code},        {"dia", "dia", "", TRule::Code},
    {"pulse", "pulse", "", TRule::Code},    {"map", "map", "", TRule::Code},
    {"exclude", "excl", "", TRule::Code},   {"remarks", "rem", "comment", TRule::TextOrNull},
    {"ismanually", "im", "", TRule::Code},  {"date_time", "dt", "date_time", TRule::DateTime},
    {"nightflag", "nf", "", TRule::Code},
};

// An invalid time counts as midnight, so the comparisons always have a number to work with.
int MSecsOfDay(const QDateTime &Value)
{
    return Value.time().isValid() ? Value.time().msecsSinceStartOfDay() : 0;
}

} // namespace

TConvertVl3::TConvertVl3(TDM &Dm, TConvertHost &Host, PCharArray Table)
    : TConvertRun(Dm, Host, Dm.TransSrcVl3, TSourceTexts(Table, false), true)
{
}

// For devices "2" and "3" the night runs from the night start to the day start, by time of day; a
// reading at the night start is night, one at the day start is day. Device is the code as read
// from the source, not the target code.
bool TConvertVl3::IsNightReading(const QString &Device, const QDateTime &DayStart, const QDateTime &NightStart,
                                 const QDateTime &ReadingTime)
{
    if (Device == QLatin1String("2") || Device == QLatin1String("3")) {
        // With the night start at 22:00, a reading at 21:59:59 becomes 22:00:00 and is night. The
        // sum is not wrapped: 23:59:59.500 gives 86400500, which is later than any start.
        const int t = MSecsOfDay(ReadingTime) + 1000; // may pass midnight: counts as late
        const int ds = MSecsOfDay(DayStart);
        const int ns = MSecsOfDay(NightStart);
        // The starts are compared with their dates, the reading by time of day only. Day 06:00 and
        // night 22:00 on one date give a night across midnight, so 23:00 and 05:00 both match;
        // otherwise, with night 01:00 and day 09:00, only the span between them does, so 03:00 is
        // night and 23:00 is not.
        if (NightStart > DayStart)
            return t < ds || t >= ns;
        return t >= ns && t < ds;
    }
    // The limit is 43200000 ms and is itself excluded: 12:00:00.000 gives false, 12:00:00.001
    // gives true.
    return MSecsOfDay(ReadingTime) > 12 * 3600 * 1000;
}

bool TConvertVl3::Convert()
{
    if (!CheckPatients())
        return false;

    TFBStatement &patients = SourceCursor(QStringLiteral("select * from t_patients order by patnr"));
    TFBStatement &seasons = SourceCursor(QStringLiteral("select * from t_seasons where patient_id = :paid"));
    TFBStatement &readings = SourceCursor(QStringLiteral("select * from t_measures where season_id = :seid"));
    // The period's stored start and end: its first and last reading that is not excluded.
    TFBStatement &bounds = SourceCursor(QStringLiteral(
        "select min(date_time), max(date_time) from t_measures where (season_id = :seid) and (coalesce(upper(exclude), '') <> 'Y')"));
    TRowWriter patientWriter(FDm, QStringLiteral("patients"), PatientMaps, patients, FTexts);
    TRowWriter periodWriter(FDm, QStringLiteral("periods"), PeriodMaps, seasons, FTexts);
    TRowWriter readingWriter(FDm, QStringLiteral("single_measures"), ReadingMaps, readings, FTexts);
    const QStringList values = {QStringLiteral("sys"), QStringLiteral("dia"), QStringLiteral("pulse"), QStringLiteral("map")};

    // Both fields are fetched once, before any row is read, and then used for every row. This
    // relies on a TFBField reading the cursor's current row instead of keeping a value.
    const TFBField birth = patients.FieldByName(QStringLiteral("birth"));
    const TFBField readingTime = readings.FieldByName(QStringLiteral("date_time"));
    ForEachPatient(patients, [&](const TSourcePatient &patient) {
        patientWriter.Param(QStringLiteral("paid")).SetAsInteger(patient.Dest.PaID);
        patientWriter.Param(QStringLiteral("pano")).SetAsString(patient.Dest.PaNo);
        patientWriter.Param(QStringLiteral("sex")).SetAsString(FTexts.Delivered(patients.FieldByName(QStringLiteral("sex"))).toUpper());
        // A date-time value of 1 or less is treated like a missing birth date and stored as NULL.
        if (!birth.IsNull() && birth.AsDateTime() > 1)
            patientWriter.Param(QStringLiteral("dob")).SetAsDate(birth.AsDate());
        else
            patientWriter.Param(QStringLiteral("dob")).SetNull();
        patientWriter.Write();
        LogPatient(patient, DateTimeText(birth));

        seasons.ParamByName(QStringLiteral("paid")).SetAsInt64(patients.FieldByName(QStringLiteral("patient_id")).AsInt64());
        seasons.Open();
        while (seasons.Next()) {
            const qint64 seasonId = seasons.FieldByName(QStringLiteral("season_id")).AsInt64();
            const QString deviceRead = FTexts.Delivered(seasons.FieldByName(QStringLiteral("device")));
            // Both forms are needed: the target code is stored and looked up, while the code as
            // read decides the night flag.
            const QString device = TargetDeviceCode(deviceRead);
            const TFBField seasonStart = seasons.FieldByName(QStringLiteral("start_date"));
            const TFBField seasonEnd = seasons.FieldByName(QStringLiteral("end_date"));
            QDateTime start = SourceDateTime(seasonStart);
            QDateTime end = SourceDateTime(seasonEnd);
            bounds.ParamByName(QStringLiteral("seid")).SetAsInt64(seasonId);
            bounds.Execute();
            // An aggregate without GROUP BY returns a row even when no reading matches, with NULL
            // in it. In that case the season's own start and end remain.
            if (bounds.HasRow() && !bounds.Fields(0).IsNull()) {
                start = bounds.Fields(0).AsQDateTime();
                end = bounds.Fields(1).AsQDateTime();
            }
            // Found again by what is stored: the device code as written, the final start and end.
            int peId = FDm.GetPeID(patient.Dest.PaID, device, start, end);
            if (peId == 0)
                peId = FDm.NextId(QStringLiteral("gen_periods_id"));
            periodWriter.Param(QStringLiteral("peid")).SetAsInteger(peId);
            periodWriter.Param(QStringLiteral("paid")).SetAsInteger(patient.Dest.PaID);
            periodWriter.Param(QStringLiteral("dev")).SetAsString(device);
            periodWriter.Param(QStringLiteral("sd")).SetAsQDateTime(start);
            periodWriter.Param(QStringLiteral("ed")).SetAsQDateTime(end);
            periodWriter.Write();
            // The log shows the season's own dates, which can differ from the start and end just
            // stored.
            Log(QStringLiteral("IDS_42"), DateTimeText(seasonStart) + QStringLiteral(" - ") + DateTimeText(seasonEnd));

            const QDateTime dayStart = SourceDateTime(seasons.FieldByName(QStringLiteral("daystart")));
            const QDateTime nightStart = SourceDateTime(seasons.FieldByName(QStringLiteral("nightstart")));
            // The lookup goes by the period's target id and the reading's time; the second
            // function fills the Code parameters that WriteChildren does not know.
            WriteChildren(
                {readings, QStringLiteral("seid"), readingWriter, QStringLiteral("meid"), QStringLiteral("peid"), QStringLiteral("gen_si_measures_id")},
                seasonId, peId, [&] { return FDm.GetMeID(peId, SourceDateTime(readingTime)); },
                [&](int) {
                    // The values pass as text; the flags are "Y" for yes.
                    for (const QString &v : values) {
                        // A NULL stays NULL here, whereas the Integer rule would turn it into 0
                        // and make a missing value look measured.
                        const TFBField f = readings.FieldByName(v);
                        if (f.IsNull())
                            readingWriter.Param(v).SetNull();
                        else
                            readingWriter.Param(v).SetAsString(FTexts.Delivered(f));
                    }
                    readingWriter.Param(QStringLiteral("excl")).SetAsInteger(IsYes(FTexts.Delivered(readings.FieldByName(QStringLiteral("exclude")))) ? 1 : 0);
                    readingWriter.Param(QStringLiteral("im")).SetAsInteger(IsYes(FTexts.Delivered(readings.FieldByName(QStringLiteral("ismanually")))) ? 1 : 0);
                    readingWriter.Param(QStringLiteral("nf")).SetAsInteger(IsNightReading(deviceRead, dayStart, nightStart, SourceDateTime(readingTime)) ? 1 : 0);
                },
                [&] { Log(QStringLiteral("IDS_43"), DateTimeText(readingTime)); });
        }
    });
    // Reached only after every patient has gone through, so an error in between leaves without
    // this commit.
    FDm.TransDest.Commit();
    return true;
}
