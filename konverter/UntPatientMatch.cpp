/*
 * Decides which target patient a source patient belongs to, comparing name, first name and birth
 * date. FindDestPatient works on the current row of an open source statement and ends in one of
 * three ways: the ids of an existing patient, a new id and number, or an empty result when the
 * match can't be decided or no number is left. CheckSourcePatients walks the whole source table
 * with the same name tests and lists the doubtful rows without raising an error. Nothing here
 * writes a patient row; target queries run through the data module, messages through the host.
 */
#include "konverter/UntPatientMatch.h"

#include "konverter/UntConvertHost.h"
#include "konverter/UntDM.h"

namespace {

const QString Tab = QStringLiteral("\t");

// A target patient of this name that lacks first name or birth date.
const QString IncompleteSql = QStringLiteral(
    "select * from patients where   (name_upper = upper(:name)) and ((coalesce(prename, '') = '') or (date_of_birth is null))");

} // namespace

// The oldest generation names its columns differently, so they are chosen once here and the
// accessors below work for both layouts.
TPatientMatch::TPatientMatch(TDM &Dm, TConvertHost &Host, const TSourceTexts &Texts, bool OldestGeneration)
    : FDm(Dm), FHost(Host), FTexts(Texts), FOldest(OldestGeneration),
      FColNumber(OldestGeneration ? QStringLiteral("patnr") : QStringLiteral("pa_no")),
      FColName(QStringLiteral("name")),
      FColPreName(OldestGeneration ? QStringLiteral("firstname") : QStringLiteral("prename")),
      FColBirth(OldestGeneration ? QStringLiteral("birth") : QStringLiteral("date_of_birth"))
{
}

QString TPatientMatch::Name(TFBStatement &Source) const
{
    return FTexts.ByTable(Source.FieldByName(FColName));
}

QString TPatientMatch::PreName(TFBStatement &Source) const
{
    return FTexts.ByTable(Source.FieldByName(FColPreName));
}

QString TPatientMatch::Number(TFBStatement &Source) const
{
    return FTexts.Delivered(Source.FieldByName(FColNumber));
}

double TPatientMatch::BirthValue(TFBStatement &Source) const
{
    const TFBField birth = Source.FieldByName(FColBirth);
    // Null becomes 0.0, which is below the limit of 1 both callers test, so a missing date needs
    // no check of its own.
    return birth.IsNull() ? 0.0 : birth.AsDateTime();
}

QString TPatientMatch::BirthText(TFBStatement &Source) const
{
    return DateTimeText(Source.FieldByName(FColBirth));
}

bool TPatientMatch::HasPreName(TFBStatement &Source) const
{
    return !TSourceTexts::IsEmptyText(Source.FieldByName(FColPreName));
}

bool TPatientMatch::NameExists(const QString &Name)
{
    // The name as a parameter, upper-cased by the server as its trigger fills name_upper.
    TFBStatement &st = FDm.DestStatement(QStringLiteral("select pa_id from patients where name_upper = upper(:name)"));
    st.ParamByName(QStringLiteral("name")).SetAsString(Name);
    st.Execute();
    // Only the first row is looked at; no row, or a pa_id below 1, counts as no such name.
    return st.HasRow() && st.Fields(0).AsInteger() >= 1;
}

// The result is the data module's statement standing on its first hit, or nullptr; the caller
// reads fields from it and must not delete it.
TFBStatement *TPatientMatch::IncompleteTargetPatient(const QString &Name)
{
    TFBStatement &st = FDm.DestStatement(IncompleteSql);
    st.ParamByName(QStringLiteral("name")).SetAsString(Name);
    st.Execute();
    return st.HasRow() ? &st : nullptr;
}

TDestPatient TPatientMatch::FindDestPatient(TFBStatement &Source)
{
    const QString name = Name(Source);
    if (!NameExists(name))
        return NewDestPatient(Source);

    // A patient of this name exists: only the same person may be updated.
    const QString preName = PreName(Source);
    // Without both values a namesake can't be told from the same person, so the row is logged and
    // left undecided.
    if (!HasPreName(Source) || BirthValue(Source) <= 1) {
        FHost.SetDecideError();
        FHost.Log(FHost.Text(QStringLiteral("IDS_47")) + Number(Source) + QLatin1Char(' ') + name + QLatin1Char(' ') +
                  preName + QLatin1Char(' ') + BirthText(Source));
        return {};
    }

    // Has to run before the search for incomplete namesakes, otherwise one of those would block a
    // patient who is clearly identified.
    TFBStatement &exact = FDm.DestStatement(QStringLiteral(
        "select pa_id, pa_no from patients where   (name_upper = upper(:name)) and (upper(prename) = upper(:pn)) "
        "and (date_of_birth = :dob)"));
    exact.ParamByName(QStringLiteral("name")).SetAsString(name);
    exact.ParamByName(QStringLiteral("pn")).SetAsString(preName);
    exact.ParamByName(QStringLiteral("dob")).SetAsDate(Source.FieldByName(FColBirth).AsDate());
    exact.Execute();
    if (exact.HasRow())
        return {exact.Fields(0).AsInteger(), exact.Fields(1).AsString()};

    if (TFBStatement *target = IncompleteTargetPatient(name)) {
        FHost.SetDecideError();
        FHost.Log(FHost.Text(QStringLiteral("IDS_46")) + target->FieldByName(QStringLiteral("pa_no")).AsString() +
                  QLatin1Char(' ') + target->FieldByName(QStringLiteral("name")).AsString() + QLatin1Char(' ') +
                  target->FieldByName(QStringLiteral("prename")).AsString() + QLatin1Char(' ') +
                  DateTimeText(target->FieldByName(QStringLiteral("date_of_birth"))));
        return {};
    }
    // The target patients of this name are other persons.
    return NewDestPatient(Source);
}

TDestPatient TPatientMatch::NewDestPatient(TFBStatement &Source)
{
    TDestPatient patient;
    const QString number = Number(Source);
    // The sort key the target's trigger makes of a number: left-padded to 10, never cut.
    TFBStatement &taken = FDm.DestStatement(QStringLiteral("select 1 from patients where pa_no_sort = :pns"));
    // Number 123 is looked up as 0000000123, so 0123 counts as taken too; a number of 12
    // characters stays as it is.
    taken.ParamByName(QStringLiteral("pns")).SetAsString(number.rightJustified(10, QLatin1Char('0')));
    taken.Execute();
    patient.PaNo = taken.HasRow() ? FDm.GetMaxPaNo() : number;
    if (!patient.PaNo.isEmpty()) {
        // The id is drawn only once a number is settled, so a failed attempt uses up no generator
        // value.
        patient.PaID = FDm.NextId(QStringLiteral("gen_patients_id"));
        return patient;
    }
    FHost.ShowWarning(FHost.Text(QStringLiteral("IDS_48")),
                      FHost.Text(QStringLiteral("IDS_49")) + QStringLiteral("\r\n") + FHost.Text(QStringLiteral("IDS_50")) +
                          FTexts.Delivered(Source.FieldByName(FColName)) + FHost.Text(QStringLiteral("IDS_51")));
    return {};
}

QStringList TPatientMatch::CheckSourcePatients(TFBTransaction &Source)
{
    QStringList list;
    const QString table = FOldest ? QStringLiteral("t_patients") : QStringLiteral("patients");
    {
        TFBStatement count(Source, QStringLiteral("select count(*) from ") + table);
        count.Execute();
        FHost.SetProgressMax(count.Fields(0).AsInteger());
    }
    TFBStatement cursor(Source, QStringLiteral("select * from %1 order by %2").arg(table, FColNumber));
    cursor.Open();
    int row = 0;
    while (cursor.Next()) {
        FHost.SetProgress(++row);
        const QString name = Name(cursor);
        if (!NameExists(name))
            continue;
        const double birth = BirthValue(cursor);
        // A complete source row is listed only if the target holds an incomplete namesake;
        // otherwise FindDestPatient can settle it by exact match or as a new patient.
        if (HasPreName(cursor) && birth >= 1) {
            if (!IncompleteTargetPatient(name))
                continue;
        }
        // Four fields parted by tabs; a missing birth date leaves the last one empty but keeps its
        // tab.
        list << Number(cursor) + Tab + name + Tab + PreName(cursor) + Tab + (birth >= 1 ? BirthText(cursor) : QString());
    }
    return list;
}
