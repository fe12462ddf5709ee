/*
 * Sets up the converter's connections, settings and language, and finds target rows by their
 * natural keys. The target lookups take their statement from DestStatement, which prepares each
 * SQL text once, and hand it to FirstInt, which runs it and turns a missing row into 0. They work
 * in TransDest, so they also see rows the current run wrote but has not committed. ReleaseRun must
 * drop the cached statements before the target is disconnected. ExecScrBlock computes velocities
 * for measures already written, again in TransDest.
 */
#include "konverter/UntDM.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/settings/QvuSettings.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/QvuDmLang_NX.h"
#include "vitalog/core/UntDMMain.h"

#include <QSet>

// The resources of the program's library are registered on request (outside any namespace).
void InitKonverterResources()
{
    // The local static runs the registration once per process, so the data module and the windows
    // can each call this in any order.
    static const bool done = [] {
        Q_INIT_RESOURCE(konverter);
        return true;
    }();
    Q_UNUSED(done);
}

const QString AbiRegKey = QStringLiteral("Software/Orvana/ABI");

TDM *DM = nullptr;

// Each transaction is bound to its connection in the initialiser list. The header declares the
// connections before the transactions, and members are built in that order, so each connection
// exists when its transaction refers to it.
TDM::TDM(const QString &ProgramFolder, QObject *parent)
    : QObject(parent), TransSrcABI(ConnSrcABI), TransSrcVl3(ConnSrcVl3), TransSrcVlNx4(ConnSrcVlNx4),
      TransSrcVlNx5(ConnSrcVlNx5), TransDest(ConnDest), FProgramFolder(ProgramFolder)
{
    InitKonverterResources();
    setObjectName(QStringLiteral("DM"));
    // The language list of the main program, in its order.
    FsiLangDispatcher = new TLangDispatcher(TDmLangQvu_NX::LanguageTags(), this);
    FsiLangDispatcher->setObjectName(QStringLiteral("siLangDispatcher"));
    FVitalogIni = std::make_unique<TIniSettings>(FProgramFolder + VitalogIniFileName, false);
    FVitalogMachine = std::make_unique<TRegistrySettings>(VitalogRegKey, hkLocalMachine);
    FAbiMachine = std::make_unique<TRegistrySettings>(AbiRegKey, hkLocalMachine);
    // A target row that another program holds is waited for as long as the main program
    // waits, not for ever; then the run ends (TConvertRun::ForEachPatient).
    ConnDest.SetDefaultLockTimeout(DbLockTimeout);
    TransDest.SetLockTimeout(DbLockTimeout);
    // The newest instance becomes the global one. That is why the destructor clears the pointer
    // just when it still points to itself.
    DM = this;
}

TDM::~TDM()
{
    if (DM == this)
        DM = nullptr;
    // The statements belong to the target transaction: they go before it.
    FDestStatements.clear();
}

// The number from the machine store is given to the dispatcher first, then the tag is read back
// from it. An empty tag is replaced by FallbackLangTag before the library and Qt get it.
void TDM::DataModuleCreate()
{
    const int language = FVitalogMachine->RdInteger(QStringLiteral("Misc\rActiveLanguage\r1"));
    FsiLangDispatcher->SetActiveLanguage(language);
    // Message boxes and the library's windows follow as far as their languages go.
    const QString tag = FsiLangDispatcher->LangTag().isEmpty() ? FallbackLangTag : FsiLangDispatcher->LangTag();
    DmLangQvu()->LangDisp()->SetLangTag(tag);
    // Formats on a bare system locale, and Qt's own dialogs.
    ApplyProgramLanguage(tag);
}

// ---- The target ------------------------------------------------------------------------------

TFBStatement &TDM::DestStatement(const QString &SQL)
{
    // The exact SQL text is the key, so two texts that differ in one blank are two statements. The
    // returned reference stays valid while others are added, because the map holds pointers;
    // ReleaseRun ends it.
    auto it = FDestStatements.find(SQL);
    if (it == FDestStatements.end()) {
        auto statement = std::make_unique<TFBStatement>(TransDest, SQL);
        // Prepared before it is stored: if Prepare throws, nothing is cached and the next call
        // starts afresh.
        statement->Prepare();
        it = FDestStatements.emplace(SQL, std::move(statement)).first;
    }
    return *it->second;
}

// Makes every reference handed out by DestStatement invalid. The next use of a text prepares it
// again.
void TDM::ReleaseRun()
{
    FDestStatements.clear();
}

// The caller sets all parameters first. A result of 0 means "not found", so it can't be told from
// a stored 0.
int TDM::FirstInt(TFBStatement &Statement)
{
    Statement.Execute();
    return Statement.HasRow() ? Statement.Fields(0).AsInteger() : 0;
}

// Matches the exact time, so a measure stored one second later is not found. The statement is
// shared between calls, hence both parameters are set each time.
int TDM::GetABIMeID(int PaID, const QDateTime &DatePre)
{
    TFBStatement &st = DestStatement(QStringLiteral("select me_id from measures where   (pa_id = :paid) and (date_pre = :dp)"));
    st.ParamByName(QStringLiteral("paid")).SetAsInteger(PaID);
    st.ParamByName(QStringLiteral("dp")).SetAsQDateTime(DatePre);
    return FirstInt(st);
}

// All four values must be equal. In SQL a comparison with NULL is not true, so a stored period
// without an end date is not found and gives 0.
int TDM::GetPeID(int PaID, const QString &Device, const QDateTime &StartDate, const QDateTime &EndDate)
{
    TFBStatement &st = DestStatement(QStringLiteral("select pe_id from periods where   (pa_id = :paid) and (device = :dev) "
                                                    "and (start_date = :sd) and (end_date = :ed)"));
    st.ParamByName(QStringLiteral("paid")).SetAsInteger(PaID);
    st.ParamByName(QStringLiteral("dev")).SetAsString(Device);
    st.ParamByName(QStringLiteral("sd")).SetAsQDateTime(StartDate);
    st.ParamByName(QStringLiteral("ed")).SetAsQDateTime(EndDate);
    return FirstInt(st);
}

// Searches single_measures, the readings of a period, while GetABIMeID searches measures. Both
// columns are called me_id, but the IDs belong to different tables and must not be mixed.
int TDM::GetMeID(int PeID, const QDateTime &DateTime)
{
    TFBStatement &st = DestStatement(QStringLiteral("select me_id from single_measures where   (pe_id = :peid) and (date_time = :dt)"));
    st.ParamByName(QStringLiteral("peid")).SetAsInteger(PeID);
    st.ParamByName(QStringLiteral("dt")).SetAsQDateTime(DateTime);
    return FirstInt(st);
}

// The prid_migrated condition keeps apart profiles that share measure and position.
int TDM::GetPrID(int MeID, const QString &Pos, int PrMigrated)
{
    TFBStatement &st = DestStatement(QStringLiteral("select pr_id from osz_profiles where   (me_id = :meid) and (pos = :pos) "
                                                    "and (prid_migrated = :prmig)"));
    st.ParamByName(QStringLiteral("meid")).SetAsInteger(MeID);
    st.ParamByName(QStringLiteral("pos")).SetAsString(Pos);
    st.ParamByName(QStringLiteral("prmig")).SetAsInteger(PrMigrated);
    return FirstInt(st);
}

int TDM::GetPwtID(int MeID, const QString &Pos, int PwtMigrated)
{
    TFBStatement &st = DestStatement(QStringLiteral("select pwt_id from pwts where   (me_id = :meid) and (pos = :pos) "
                                                    "and (pwtid_migrated = :pwtmig)"));
    st.ParamByName(QStringLiteral("meid")).SetAsInteger(MeID);
    st.ParamByName(QStringLiteral("pos")).SetAsString(Pos);
    st.ParamByName(QStringLiteral("pwtmig")).SetAsInteger(PwtMigrated);
    return FirstInt(st);
}

int TDM::GetWeID(int PeID, const QDateTime &DateTime)
{
    TFBStatement &st = DestStatement(QStringLiteral("select we_id from weights where   (pe_id = :peid) and (date_time = :dt)"));
    st.ParamByName(QStringLiteral("peid")).SetAsInteger(PeID);
    st.ParamByName(QStringLiteral("dt")).SetAsQDateTime(DateTime);
    return FirstInt(st);
}

// The start time alone identifies an event within its period; the end plays no part.
int TDM::GetEvID(int PeID, const QDateTime &StartTime)
{
    TFBStatement &st = DestStatement(QStringLiteral("select ev_id from o2events where   (pe_id = :peid) and (start_time = :dt)"));
    st.ParamByName(QStringLiteral("peid")).SetAsInteger(PeID);
    st.ParamByName(QStringLiteral("dt")).SetAsQDateTime(StartTime);
    return FirstInt(st);
}

int TDM::GetTplID(const QString &Name)
{
    TFBStatement &st = DestStatement(QStringLiteral("select te_id from rem_templates where   (upper(te_name) = upper(:name)) "));
    st.ParamByName(QStringLiteral("name")).SetAsString(Name);
    return FirstInt(st);
}

// The text is cached like the others, so values written into the SQL would add one prepared
// statement per value until ReleaseRun.
int TDM::SelectOneInt(const QString &SQL)
{
    return FirstInt(DestStatement(SQL));
}

int TDM::NextId(const QString &Generator)
{
    return int(ConnDest.GenId(Generator));
}

// Positions 9 and 10 hold "-B", so eight places stand before it and the text maximum is also the
// greatest number. "00000041-B" gives 41 and the result "42-B"; with no such patient max() is NULL
// and the result is "1-B". Nothing is reserved: a second call before the patient is inserted
// returns the same number.
QString TDM::GetMaxPaNo()
{
    TFBStatement &st = DestStatement(QStringLiteral("select max(pa_no_sort) from patients where substring (pa_no_sort from 9 for 2) = '-B'"));
    st.Execute();
    const qint64 n = st.HasRow() ? LeadingIntDef(st.Fields(0).AsString(), 0) : 0;
    if (n >= 99999999)
        return QString();
    return QString::number(n + 1) + QStringLiteral("-B");
}

// ---- Any connection --------------------------------------------------------------------------

QString TDM::SelectOneString(const QString &SQL, TFBTransaction &Transaction)
{
    // Not cached, since the transaction may belong to a source.
    TFBStatement st(Transaction, SQL);
    st.Execute();
    return st.HasRow() ? st.Fields(0).AsString() : QString();
}

int TDM::GetSchemaVersion(TFBTransaction &Transaction)
{
    TFBStatement st(Transaction, QStringLiteral("select content from settings where upper(name) = 'SCHEMA_VERSION'"));
    st.Execute();
    return st.HasRow() ? st.Fields(0).AsInteger() : 0;
}

// ---- Pulse-wave velocities -------------------------------------------------------------------

void TDM::ExecScrBlock(const QList<int> &MeasureIds)
{
    // Must run before the estimate, which reads the two velocities back from the row. The exists
    // conditions leave a measure untouched when the size is outside 10 to 300 or no transit time
    // is stored.
    TFBStatement &velocities = DestStatement(QStringLiteral(
        "update measures m set"
        "  bapwv_l = coalesce((select pwv_20 from pwv_20(m.me_id, 'AL', 0.04, 0.2)), 0),"
        "  bapwv_r = coalesce((select pwv_20 from pwv_20(m.me_id, 'AR', 0.04, 0.2)), 0),"
        "  current_pa_size = (select cast(p.pa_size as numeric(15,2)) from patients p where p.pa_id = m.pa_id)"
        " where (m.me_id = :meid)"
        "  and exists (select 1 from patients p where (p.pa_id = m.pa_id) and (p.pa_size between 10 and 300))"
        "  and exists (select 1 from pwts w where w.me_id = m.me_id)"));
    // With velocities 12 and 14 this gives 0.833 * 14 - 2.333 = 9.329. With 2 as the greater one
    // the result would be -0.667, so maxvalue makes it 0.
    TFBStatement &estimate = DestStatement(QStringLiteral(
        "update measures set cfpwv = maxvalue(0, 0.833 * maxvalue(bapwv_l, bapwv_r) - 2.333) where me_id = :meid"));
    // Looked up once, ahead of the loop; each pass just sets the ID and executes.
    TFBParam &velocitiesId = velocities.ParamByName(QStringLiteral("meid"));
    TFBParam &estimateId = estimate.ParamByName(QStringLiteral("meid"));
    QSet<int> done;
    for (int id : MeasureIds) {
        if (done.contains(id))
            continue;
        done.insert(id);
        velocitiesId.SetAsInteger(id);
        velocities.Execute();
        if (velocities.RowsAffected() == 0)
            continue; // conditions not met: the measure keeps its values
        estimateId.SetAsInteger(id);
        estimate.Execute();
    }
}
