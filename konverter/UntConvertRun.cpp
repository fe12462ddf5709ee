/*
 * Copies source rows into the target by turning column maps into upsert statements, and supplies
 * the steps that the migrations combine. A TRowWriter resolves parameters and source columns once
 * at construction; from then on each row means moving the cursor, setting the Code parameters
 * through Param and calling Write. TConvertRun owns the source cursors and the writers refer to
 * them, so a cursor has to outlive its writers. An id comes from a lookup in the target or, when
 * that yields 0, from a generator, so rows found again are updated instead of added. No commit is
 * issued here; the derived migration does that at its end.
 */
#include "konverter/UntConvertRun.h"

#include "konverter/UntConvertHost.h"
#include "konverter/UntDM.h"
#include "vitalog/core/UntRecordGuard.h"

// The extern declaration in the header gives this const array external linkage; without it each
// other file would fail to link against Cuffs.
const TCuff Cuffs[4] = {{"left_top", "lt"}, {"right_top", "rt"}, {"left_bottom", "lb"}, {"right_bottom", "rb"}};

// The position name is appended to both Kind and SourceKind, so source and target must name the
// positions alike. Kind "mad_" with Param "m" yields mad_left_top with :mlt up to mad_right_bottom
// with :mrb.
TColumnMaps CuffColumns(const QString &Kind, const QString &Param, const QString &SourceKind, TRule Rule)
{
    TColumnMaps maps;
    for (const TCuff &cuff : Cuffs)
        maps << TColumnMap{Kind + QLatin1String(cuff.Column), Param + QLatin1String(cuff.Param), SourceKind + QLatin1String(cuff.Column), Rule};
    return maps;
}

TColumnMaps MeasureBaseMaps(const QString &SourcePrefix, TRule Remarks)
{
    TColumnMaps maps = {{"me_id", "meid", "", TRule::Code}, {"pa_id", "paid", "", TRule::Code}, {"date_pre", "dp", "date_pre", TRule::DateTime}};
    for (const TCuff &cuff : Cuffs) {
        for (const char *kind : {"sys_", "dia_", "puls_", "arrhythm_"}) {
            // The parameter is the kind's first letter plus the cuff's short form: "sys_" and "lt"
            // give :slt, "arrhythm_" and "rb" give :arb. The four kinds start with different
            // letters, which keeps the 16 names distinct; a further kind must not reuse one of
            // them.
            const QString column = QLatin1String(kind) + QLatin1String(cuff.Column);
            maps << TColumnMap{column, QLatin1Char(kind[0]) + QLatin1String(cuff.Param),
                               QLatin1String(kind) + SourcePrefix + QLatin1String(cuff.Column), TRule::Integer};
        }
    }
    maps << TColumnMap{"remarks", "rem", "remarks", Remarks};
    return maps;
}

// Columns and parameters are collected in one pass, so the n-th value belongs to the n-th column.
// The entries pa_id/paid and sex/sex for patients give "update or insert into patients (pa_id,
// sex) values (:paid, :sex)".
QString UpsertSql(const QString &Table, const TColumnMaps &Maps)
{
    QStringList columns;
    QStringList params;
    for (const TColumnMap &m : Maps) {
        columns << m.Column;
        params << QLatin1Char(':') + m.Param;
    }
    return QStringLiteral("update or insert into %1 (%2) values (%3)")
        .arg(Table, columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
}

// ---- TRowWriter ------------------------------------------------------------------------------

TRowWriter::TRowWriter(TDM &Dm, const QString &Table, const TColumnMaps &Maps, TFBStatement &Source, const TSourceTexts &Texts)
    : FTarget(Dm.DestStatement(UpsertSql(Table, Maps))), FSource(Source), FTexts(Texts)
{
    for (const TColumnMap &m : Maps) {
        // Code columns get no binding, so Write never touches them: the caller has to set each of
        // them through Param for every row.
        if (m.Rule == TRule::Code)
            continue;
        int index = -1;
        // A Null rule keeps index -1 and is not looked up, so the source may lack that column
        // altogether. For the other rules a missing column stops the run here, before a row is
        // written through this writer.
        if (m.Rule != TRule::Null) {
            index = FSource.FieldIndex(m.Source);
            if (index < 0)
                throw EDatabaseError(QStringLiteral("Konverter: the source has no column %1 for %2.%3").arg(m.Source, Table, m.Column));
        }
        // The parameter's address is kept for the writer's lifetime, so the target statement must
        // not move or rebuild its parameters.
        FBindings.push_back({&FTarget.ParamByName(m.Param), index, m.Rule});
    }
}

TFBParam &TRowWriter::Param(const QString &Name)
{
    return FTarget.ParamByName(Name);
}

// Expects the source cursor to stand on a row and the Code parameters to be set already. Only the
// bound parameters are filled here, then the statement runs once.
void TRowWriter::Write()
{
    for (const TBinding &b : FBindings) {
        TFBParam &p = *b.Param;
        // Handled before the field access below, because the index of a Null binding is -1.
        if (b.Rule == TRule::Null) {
            p.SetNull();
            continue;
        }
        const TFBField f = FSource.Fields(b.SourceIndex);
        switch (b.Rule) {
        // Neither rule arrives here: Code is never bound and Null has already continued. They are
        // listed so that the switch names every rule and, having no default, lets a compiler warn
        // about a new one without a case.
        case TRule::Code:
        case TRule::Null:
            break;
        case TRule::Integer:
            SetInteger(p, f);
            break;
        case TRule::Float:
            SetFloat(p, f);
            break;
        case TRule::IntegerOrNull:
            SetIntegerOrNull(p, f);
            break;
        case TRule::FloatOrNull:
            SetFloatOrNull(p, f);
            break;
        case TRule::PositiveOrNull:
            SetPositiveOrNull(p, f);
            break;
        case TRule::DateTime:
            SetDateTime(p, f);
            break;
        case TRule::Date:
            SetDate(p, f);
            break;
        case TRule::AsIs:
            SetAsIs(p, f);
            break;
        case TRule::Text:
            p.SetAsString(FTexts.Delivered(f));
            break;
        case TRule::TextOrNull:
            SetTextOrNull(p, FTexts.Delivered(f));
            break;
        case TRule::TextKeepNull:
            if (f.IsNull())
                p.SetNull();
            else
                p.SetAsString(FTexts.Delivered(f));
            break;
        case TRule::TableText:
            p.SetAsString(FTexts.ByTable(f));
            break;
        case TRule::TableOrNull:
            if (TSourceTexts::IsEmptyText(f))
                p.SetNull();
            else
                p.SetAsString(FTexts.ByTable(f));
            break;
        case TRule::TableKeepNull:
            if (f.IsNull())
                p.SetNull();
            else
                p.SetAsString(FTexts.ByTable(f));
            break;
        case TRule::UpperAscii:
            p.SetAsString(::UpperAscii(FTexts.Delivered(f)));
            break;
        }
    }
    FTarget.Execute();
}

// ---- TConvertRun -----------------------------------------------------------------------------

TConvertRun::TConvertRun(TDM &Dm, TConvertHost &Host, TFBTransaction &Source, const TSourceTexts &Texts, bool OldestGeneration)
    : FDm(Dm), FHost(Host), FSource(Source), FTexts(Texts), FMatch(Dm, Host, Texts, OldestGeneration)
{
}

// Writers held by a derived class are already destroyed at this point, as derived members go
// before the base destructor runs.
TConvertRun::~TConvertRun()
{
    // Writers point into the cursors: they go first.
    FPatientWriter.reset();
    FCursors.clear();
}

// An empty list passes without a dialog, and only the answer 2 stops the run. Going on does not
// change the list's patients: FindDestPatient decides again for each one in ForEachPatient.
bool TConvertRun::CheckPatients()
{
    const QStringList list = FMatch.CheckSourcePatients(FSource);
    if (!list.isEmpty() && FHost.ExecutePatientList(list) == 2) {
        FHost.SetGlobalError();
        FHost.SetProgress(0);
        return false;
    }
    return true;
}

TFBStatement &TConvertRun::SourceCursor(const QString &SQL)
{
    // The vector holds pointers, so its growth moves those and not the statements; references
    // handed out earlier stay valid.
    FCursors.push_back(std::make_unique<TFBStatement>(FSource, SQL));
    // Prepared at once, because a TRowWriter looks up the cursor's columns before the first Open.
    FCursors.back()->Prepare();
    return *FCursors.back();
}

void TConvertRun::ForEachPatient(TFBStatement &Patients, const std::function<void(const TSourcePatient &Patient)> &Migrate)
{
    Patients.Open();
    int row = 0;
    while (Patients.Next()) {
        TSourcePatient patient;
        patient.Number = FMatch.Number(Patients);
        patient.Name = FMatch.Name(Patients);
        patient.PreName = FMatch.PreName(Patients);
        // Counted before the matching, so a skipped patient moves the progress too: if the third
        // of ten is skipped, the bar still shows 3.
        FHost.SetProgress(++row);
        const QString shown = patient.Number + QStringLiteral(" - ") + patient.Name;
        FHost.ShowCurrentPatient(shown);
        try {
            // The lookup is inside the try as well, so a lock conflict raised there is reported in
            // the same way as one raised by a write.
            patient.Dest = FMatch.FindDestPatient(Patients);
            if (patient.Dest.PaID > 0)
                Migrate(patient);
        } catch (const EFBError &e) {
            // Other database errors pass on unchanged. A lock conflict leaves as an EQvuError
            // naming the patient, and the patients after it are not visited.
            if (!IsLockConflict(e))
                throw;
            // Another program holds (or just changed) a row of this patient in the target:
            // the run ends with what the user can do about it; the server's words go to the log.
            const QString text = FHost.Text(QStringLiteral("StrPatientBusy")).replace(QStringLiteral("((1))"), shown);
            FHost.Log(text);
            FHost.Log(e.Message());
            throw EQvuError(text);
        }
    }
}

void TConvertRun::LogPatient(const TSourcePatient &Patient, const QString &Extra)
{
    // Tests isNull, not isEmpty: the default argument adds nothing, while an empty but non-null
    // Extra would still add the blank.
    Log(QStringLiteral("IDS_41"), Patient.Number + QLatin1Char(' ') + Patient.Name + QLatin1Char(' ') + Patient.PreName +
                                      (Extra.isNull() ? QString() : QLatin1Char(' ') + Extra));
}

// Writer's map must contain the parameters "meid" and "paid" as Code entries, as those of
// MeasureBaseMaps do. A found id makes the upsert overwrite that measure; the returned id is the
// parent for the child rows.
int TConvertRun::WriteMeasure(TFBStatement &Measures, TRowWriter &Writer, int PaID)
{
    int meId = FDm.GetABIMeID(PaID, SourceDateTime(Measures.FieldByName(QStringLiteral("date_pre"))));
    if (meId == 0)
        meId = FDm.NextId(QStringLiteral("gen_measures_id"));
    Writer.Param(QStringLiteral("meid")).SetAsInteger(meId);
    Writer.Param(QStringLiteral("paid")).SetAsInteger(PaID);
    Writer.Write();
    return meId;
}

// Opens the child cursor anew for each parent, so one prepared statement serves the whole run. The
// cursor is filtered by the parent's source id, while the written rows carry its target id.
void TConvertRun::WriteChildren(const TChildRows &Rows, qint64 SourceParent, int TargetParent, const std::function<int()> &Lookup,
                                const std::function<void(int Id)> &BeforeWrite, const std::function<void()> &AfterWrite)
{
    Rows.Cursor.ParamByName(Rows.CursorParam).SetAsInt64(SourceParent);
    Rows.Cursor.Open();
    while (Rows.Cursor.Next()) {
        // Called after Next because the lookups read the current child row; 0 means not found.
        int id = Lookup();
        if (id == 0)
            id = FDm.NextId(Rows.Generator);
        Rows.Writer.Param(Rows.IdParam).SetAsInteger(id);
        Rows.Writer.Param(Rows.ParentParam).SetAsInteger(TargetParent);
        // An empty std::function must be tested first, since calling it would throw
        // std::bad_function_call.
        if (BeforeWrite)
            BeforeWrite(id);
        Rows.Writer.Write();
        if (AfterWrite)
            AfterWrite();
    }
}

// A profile is identified by target measure, position and its source pr_id, so two profiles at one
// position stay apart.
void TConvertRun::WriteProfiles(const TChildRows &Rows, qint64 SourceMeID, int MeID)
{
    TFBStatement &profiles = Rows.Cursor;
    WriteChildren(Rows, SourceMeID, MeID, [&] {
        return FDm.GetPrID(MeID, FTexts.Delivered(profiles.FieldByName(QStringLiteral("pos"))),
                           profiles.FieldByName(QStringLiteral("pr_id")).AsInteger());
    });
}

void TConvertRun::WritePatient(TFBStatement &Source, const TDestPatient &Patient)
{
    // The writer is built on the first call and stays bound to that call's Source. Later calls do
    // not look at the argument, so the same cursor must be passed throughout the run.
    if (!FPatientWriter) {
        static const TColumnMaps maps = {
            {"pa_id", "paid", "", TRule::Code},
            {"pa_no", "pano", "", TRule::Code},
            {"name", "name", "name", TRule::TableText},
            {"prename", "prename", "prename", TRule::TableText},
            {"sex", "sex", "sex", TRule::UpperAscii},
            {"date_of_birth", "dob", "date_of_birth", TRule::Date},
            {"insurance_no", "ino", "insurance_no", TRule::TextOrNull},
            {"pa_size", "pasize", "pa_size", TRule::PositiveOrNull},
            {"weight", "weight", "weight", TRule::PositiveOrNull},
            {"street", "street", "street", TRule::TableOrNull},
            {"city", "city", "city", TRule::TableOrNull},
            {"remarks", "rem", "remarks", TRule::TableOrNull},
        };
        FPatientWriter = std::make_unique<TRowWriter>(FDm, QStringLiteral("patients"), maps, Source, FTexts);
    }
    FPatientWriter->Param(QStringLiteral("paid")).SetAsInteger(Patient.PaID);
    FPatientWriter->Param(QStringLiteral("pano")).SetAsString(Patient.PaNo);
    FPatientWriter->Write();
}

// Rest follows the text directly, so any separator has to be part of the text or of Rest.
void TConvertRun::Log(const QString &Id, const QString &Rest)
{
    FHost.Log(FHost.Text(Id) + Rest);
}
