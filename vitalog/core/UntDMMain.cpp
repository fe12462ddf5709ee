#include "vitalog/core/UntDMMain.h"

#include "qvu/ui/QvuMisc.h"
#include "vitalog/core/QvuDmLang_NX.h"
#include "vitalog/core/UntDMMainStartup.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <limits>

// The resources of the static library are registered on request (outside any namespace).
void InitVitalogCoreResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(vitalog_core);
        return true;
    }();
    Q_UNUSED(done);
}

const QString VitalogRegKey = QStringLiteral("Software/Orvana/VitalogNX");
const QString VitalogIniFileName = QStringLiteral("vitalognx5.ini");
const QString VitalogDbFileName = QStringLiteral("vitalog5.fdb");

bool StartAborted = false;
bool LocalMode = false;
int SingleInstanceMutex = -1;
TRegistrySettings *MachineSettings = nullptr;
TImportPatient ImportPatient;
double AbiLimit = 0.0;
bool PermanentGdtExport = false;
int ImportPaID = 0;
bool ShowOszFactors = false;
bool AbiRemoteStart = false;
qint64 AbiStopTicks = 0;
TDateTime PartialStart = 0;
TDateTime PartialEnd = 0;
TDMMain *DMMain = nullptr;

#define VITALOG_DEFINE_SHARED_TEXT(Name) QString Name;
VITALOG_SHARED_TEXTS(VITALOG_DEFINE_SHARED_TEXT)
#undef VITALOG_DEFINE_SHARED_TEXT

namespace {

struct TSharedText
{
    const char *Id;
    QString *Text;
};

const TSharedText SharedTexts[] = {
#define VITALOG_SHARED_TEXT_ENTRY(Name) {#Name, &Name},
    VITALOG_SHARED_TEXTS(VITALOG_SHARED_TEXT_ENTRY)
#undef VITALOG_SHARED_TEXT_ENTRY
};

const QString CrLf = QStringLiteral("\r\n");

QString gProgramFolder;

void ResetUnitState()
{
    ReleaseSingleInstance();
    StartAborted = false;
    LocalMode = false;
    ImportPatient = TImportPatient();
    AbiLimit = 0.0;
    PermanentGdtExport = false;
    ImportPaID = 0;
    ShowOszFactors = false;
    AbiRemoteStart = false;
    AbiStopTicks = 0;
    PartialStart = 0;
    PartialEnd = 0;
}

} // namespace

TDMMain &RequireDMMain()
{
    if (!DMMain)
        throw EQvuError(QStringLiteral("DMMain: the data module does not exist"));
    return *DMMain;
}

// ---- Unit initialisation and finalisation --------------------------------------------------

void InitDMMainUnit(const QString &ProgramFolder)
{
    ResetUnitState();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Orvana Vitalog NX"));
    gProgramFolder = ProgramFolder;
    if (!gProgramFolder.endsWith(QLatin1Char('/')))
        gProgramFolder += QLatin1Char('/');
    InitAppSettings(VitalogRegKey, false, gProgramFolder + VitalogIniFileName, rr6432);
    delete MachineSettings;
    MachineSettings = new TRegistrySettings(VitalogRegKey, hkLocalMachine, rr6432);
    MachineSettings->SetWriteBack(false);
}

void FinalizeDMMainUnit()
{
    ReleaseSingleInstance();
    delete MachineSettings;
    MachineSettings = nullptr;
    for (const TSharedText &t : SharedTexts)
        t.Text->clear();
    ImportPatient = TImportPatient();
    ClearPopupMsgs();
    FreeAppSettings();
}

const QString &ProgramFolder()
{
    if (gProgramFolder.isEmpty())
        gProgramFolder = AppFolder();
    return gProgramFolder;
}

// ---- The data module -----------------------------------------------------------------------

TDMMain::TDMMain(QObject *parent) : QObject(parent)
{
    InitVitalogCoreResources();
    setObjectName(QStringLiteral("DMMain"));
    FConnection.SetCharSet(QStringLiteral("UTF8"));
    FConnection.SetPageSize(8192);
    FConnection.SetDefaultLockTimeout(DbLockTimeout);
    FConnection.SetConnectTimeout(DbConnectTimeout);
    // A server that stops, freezes or comes back: every call of the program waits at most
    // about 15 seconds for it, and a lost attachment is replaced by the next call itself.
    FConnection.SetAnswerCheck(DbAnswerCheck, DbAnswerProbe);
    FConnection.SetAutoReattach(true);
    FConnection.SetReattachPause(LostRepeatQuietMs);
    FConnection.SetOnReattached([this] {
        FLossSaid = false;
        if (!FListsToRead) {
            FListsToRead = true;
            QTimer::singleShot(0, this, &TDMMain::ReadListsAgain);
        }
    });
    // The lists read in a read-only read-committed transaction: it sees what others commit and
    // holds back neither the oldest active transaction nor garbage collection while the
    // program stands idle. Writes run in short transactions of their own.
    FTransaction = std::make_unique<TFBTransaction>(FConnection, TFBIsolation::ReadCommitted);
    FTransaction->SetReadOnly(true);

    FsiLangDispatcher = new TLangDispatcher(TDmLangQvu_NX::LanguageTags(), this);
    FsiLangDispatcher->setObjectName(QStringLiteral("siLangDispatcher"));
    FsiLang = new TSiLang(QStringLiteral(":/vitalog/core/lang/DMMain.lang"), FsiLangDispatcher, this);
    FsiLang->setObjectName(QStringLiteral("siLang"));
    connect(FsiLang, &TSiLang::LanguageChanged, this, &TDMMain::UpdateStrings);

    TFBDataset **queries[] = {&QryPatients,        &QryMeasures,     &Qry2430Periods, &Qry2430Measures, &QryTonaraPeriods,
                              &QryTonaraMeasures,  &QryTonMeasPartial, &QryTonWeights, &QryWeightsPartial,
                              &QrySpO2Periods,     &QrySpO2Events,   &QryPWVRawDataR, &QryPWVRawDataL};
    const char *names[] = {"QryPatients",       "QryMeasures",       "Qry2430Periods", "Qry2430Measures",   "QryTonaraPeriods",
                           "QryTonaraMeasures", "QryTonMeasPartial", "QryTonWeights",  "QryWeightsPartial", "QrySpO2Periods",
                           "QrySpO2Events",     "QryPWVRawDataR",    "QryPWVRawDataL"};
    TFBDataSource **sources[] = {&SrcPatients,       &SrcMeasures,       &Src2430Periods, &Src2430Measures,
                                 &SrcTonaraPeriods,  &SrcTonaraMeasures, &SrcTonMeasPartial, &SrcTonWeights,
                                 &SrcWeightsPartial, &SrcSpO2Periods,    &SrcSpO2Events,  &SrcPWVRawDataR,
                                 &SrcPWVRawDataL};
    static_assert(std::size(sources) == std::size(queries));
    for (size_t i = 0; i < std::size(queries); ++i) {
        *queries[i] = new TFBDataset(*FTransaction, this);
        (*queries[i])->setObjectName(QLatin1String(names[i]));
        *sources[i] = new TFBDataSource(*queries[i], this);
        (*sources[i])->setObjectName(QStringLiteral("Src") + QLatin1String(names[i] + 3));
        (*queries[i])->SetOnReadError([this](TFBDataset &DataSet, const EDatabaseError &Error) { ListReadFailed(DataSet, Error); });
        // A list that was read (or moved onto a row) no longer waits for a read.
        TFBDataset *query = *queries[i];
        connect(query, &TFBDataset::Scrolled, this, [this, query] { FFailedLists.remove(query); });
    }
    QryPatients->SetOnBeforeScroll([this](TFBDataset &DataSet) { QryPatientsBeforeScroll(DataSet); });
    DMMain = this;
}

TDMMain::~TDMMain()
{
    if (DMMain == this)
        DMMain = nullptr;
    // The queries' statements belong to the transaction: they go first.
    qDeleteAll(findChildren<TFBDataSource *>(QString(), Qt::FindDirectChildrenOnly));
    const QList<TFBDataset *> queries = findChildren<TFBDataset *>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(queries);
}

TLangDispatcher *ProgramLangDispatcher()
{
    return DMMain ? DMMain->siLangDispatcher() : DmLangQvu_NX()->LangDisp();
}

QString TDMMain::Text(const QString &Id) const
{
    return FsiLang->GetTextOrDefault(Id);
}

void TDMMain::UpdateStrings()
{
    for (const TSharedText &t : SharedTexts)
        *t.Text = Text(QLatin1String(t.Id));
}

// ---- SQL helpers ---------------------------------------------------------------------------

int TDMMain::GetSchemaVersion()
{
    return SelectOneInt(QStringLiteral("select content from settings where upper(name) = 'SCHEMA_VERSION'"));
}

bool TDMMain::InsertSetting(const QString &Setting, const QString &Value)
{
    try {
        TFBTransaction tr(FConnection, TFBIsolation::Snapshot);
        TFBStatement st(tr, QStringLiteral("update or insert into settings   (name, content) values   (:name, :content)"));
        st.ParamByName(QStringLiteral("name")).SetAsString(Setting);
        st.ParamByName(QStringLiteral("content")).SetAsString(Value);
        st.Execute();
        tr.Commit();
        return true;
    } catch (const EFBError &e) {
        // The transaction has been rolled back by now; the row keeps its old content.
        HandleFBException(e);
        return false;
    }
}

namespace {

// The first column of the first row of a statement, NULL or no row as an invalid field.
template <typename T, typename Get>
T SelectOne(TFBTransaction &Transaction, const QString &Sql, T Empty, Get get)
{
    TFBStatement st(Transaction, Sql);
    st.Execute();
    if (!st.HasRow() || st.Fields(0).IsNull())
        return Empty;
    return get(st.Fields(0));
}

} // namespace

int TDMMain::SelectOneInt(const QString &SQL)
{
    return SelectOne<int>(*FTransaction, SQL, 0, [](const TFBField &f) { return f.AsInteger(); });
}

qint64 TDMMain::SelectOneInt64(const QString &SQL)
{
    return SelectOne<qint64>(*FTransaction, SQL, 0, [](const TFBField &f) { return f.AsInt64(); });
}

TDateTime TDMMain::SelectOneDateTime(const QString &SQL)
{
    return SelectOne<TDateTime>(*FTransaction, SQL, TDateTime(0), [](const TFBField &f) { return f.AsDateTime(); });
}

double TDMMain::SelectOneFloat(const QString &SQL)
{
    return SelectOneFloatTA(*FTransaction, SQL);
}

QString TDMMain::SelectOneString(const QString &SQL)
{
    return SelectOne<QString>(*FTransaction, SQL, QString(), [](const TFBField &f) { return f.AsString(); });
}

double TDMMain::SelectOneFloatTA(TFBTransaction &Transaction, const QString &SQL)
{
    return SelectOne<double>(Transaction, SQL, 0.0, [](const TFBField &f) { return f.AsDouble(); });
}

QString TDMMain::FBExceptionText(const EFBError &E) const
{
    auto T = [this](const char *Id) { return Text(QLatin1String(Id)); };
    // A row another workstation held longer than the lock timeout.
    if (E.HasGdsCode(FBErrorCodes::LockTimeout))
        return RecordBusyText();
    switch (E.GdsCode()) {
    case FBErrorCodes::Deadlock:
        return CrLf + T("IDS_0") + CrLf + T("IDS_4") + CrLf + T("IDS_5");
    case FBErrorCodes::IoError:
        return CrLf + T("IDS_6") + CrLf + E.Message();
    case FBErrorCodes::LockConflict:
        return CrLf + T("IDS_0") + CrLf + T("IDS_1") + T("IDS_2");
    case FBErrorCodes::NoDup:
        return T("IDS_7") + CrLf + T("IDS_8") + CrLf + QStringLiteral("(Duplicate value in unique index)");
    case FBErrorCodes::NoPriv:
        return T("IDS_10") + T("IDS_11");
    case FBErrorCodes::BadOdsVersion:
        return E.Message();
    case FBErrorCodes::ForeignKey:
        return T("IDS_16") + T("IDS_17") + T("IDS_18");
    case FBErrorCodes::LoginFailed:
        return T("IDS_12") + CrLf + T("IDS_13");
    case FBErrorCodes::TooManyExecutions:
        return CrLf + T("IDS_14") + CrLf + T("IDS_15");
    case FBErrorCodes::UniqueKeyViolation:
        return CrLf + T("IDS_14") + CrLf + T("IDS_23");
    case FBErrorCodes::PasswordTooLong:
        return T("IDS_19") + CrLf + T("IDS_20");
    default:
        return CrLf + T("IDS_21") + CrLf + T("IDS_22") + E.Message();
    }
}

QString TDMMain::RecordBusyText() const
{
    return CrLf + Text(QStringLiteral("IDS_0")) + CrLf + Text(QStringLiteral("strRecordBusy"));
}

QString TDMMain::ConnectionLostText() const
{
    return CrLf + Text(QStringLiteral("strConnectionLost"));
}

QString TDMMain::NoAnswerText() const
{
    return CrLf + Text(QStringLiteral("strServerNotAnswering"));
}

QString TDMMain::ConnectionRenewedText() const
{
    return CrLf + Text(QStringLiteral("strConnectionRenewed"));
}

void TDMMain::HandleFBException(const EFBError &E)
{
    if (!IsConnectionLost(E)) {
        MsgBox(FBExceptionText(E), MB_ICONWARNING);
        return;
    }
    // One lost connection fails every query that follows on it: the errors that come right
    // after the box was closed belong to the same loss and are not said again, nor any while
    // the program ends.
    if ((FLostSaidAt.isValid() && FLostSaidAt.elapsed() < LostRepeatQuietMs) || (FEnding && FLossSaid))
        return;
    QString text;
    if (E.CommitUnknown()) {
        // Never "repeat it": the work may be stored already, and twice is as wrong as never.
        text = CrLf + Text(QStringLiteral("strCommitUnknown"));
    } else if (E.NoAnswer()) {
        text = NoAnswerText();
    } else if (FConnection.Connected() && !FConnection.Broken()) {
        // The attachment was replaced meanwhile: only this command's work was lost.
        text = ConnectionRenewedText();
    } else {
        // A call that could not run once more (its transaction had done work): when the
        // server is back, only this command was lost.
        try {
            FConnection.Reattach();
            text = ConnectionRenewedText();
        } catch (const EFBError &again) {
            text = again.NoAnswer() ? NoAnswerText() : ConnectionLostText();
        }
    }
    MsgBox(text, MB_ICONWARNING);
    FLostSaidAt.start();
    FLossSaid = !FConnection.Connected() || FConnection.Broken();
    // The calls still pending from the same command fail at once instead of trying again.
    FConnection.HoldOffReattach(LostRepeatQuietMs);
}

void TDMMain::BeginEnding()
{
    FEnding = true;
    FConnection.HoldOffReattach(std::numeric_limits<int>::max());
    if (FConnection.AnswerCheck() > 0)
        FConnection.SetAnswerCheck(std::min(FConnection.AnswerCheck(), DbEndAnswerCheck), DbEndAnswerProbe);
}

void TDMMain::ListReadFailed(TFBDataset &DataSet, const EDatabaseError &Error)
{
    if (const auto *fb = dynamic_cast<const EFBError *>(&Error))
        HandleFBException(*fb);
    else
        MsgBox(Error.Message(), MB_ICONWARNING);
    // The list holds no rows now, but it has not said so: its views would go on showing the
    // values of the row its master left. It says so as after any read of its rows, so that its
    // views, the commands that follow it and the lists below it (which read again without a
    // master row, asking nothing of the server) show it empty. Then it waits for a read.
    emit DataSet.Scrolled();
    FFailedLists.insert(&DataSet);
}

bool TDMMain::FollowersReadFailed(const TFBDataset *Master) const
{
    if (!Master)
        return false;
    const QList<TFBDataset *> queries = findChildren<TFBDataset *>(QString(), Qt::FindDirectChildrenOnly);
    return std::any_of(queries.begin(), queries.end(),
                       [Master](const TFBDataset *Q) { return Q->MasterSource() == Master && Q->Active() && Q->ReadFailed(); });
}

void TDMMain::ReadFailedListsAgain()
{
    RefreshLists([this](const TFBDataset &Q) { return FFailedLists.contains(&Q); });
}

void TDMMain::RefreshLists(const std::function<bool(const TFBDataset &)> &Which)
{
    // In creation order, a master before the lists that follow it.
    const QList<TFBDataset *> queries = findChildren<TFBDataset *>(QString(), Qt::FindDirectChildrenOnly);
    for (TFBDataset *q : queries) {
        if (!q->Active() || !Which(*q))
            continue;
        try {
            q->Refresh();
        } catch (const EFBError &e) {
            HandleFBException(e);
            return;
        } catch (const EDatabaseError &e) {
            MsgBox(e.Message(), MB_ICONWARNING);
            return;
        }
    }
}

void TDMMain::ReadListsAgain()
{
    // A dialog that is open may work on a list's current row: the lists wait until it is closed.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(200, this, &TDMMain::ReadListsAgain);
        return;
    }
    FListsToRead = false;
    // The lists without a master read again; their details follow them.
    RefreshLists([](const TFBDataset &Q) { return !(Q.MasterSource() && Q.MasterSource()->Active()); });
}
