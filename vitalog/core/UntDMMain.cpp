#include "vitalog/core/UntDMMain.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuIboFirebird.h"
#include "qvu/settings/QvuStoredPassword.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuMisc.h"
#include "vitalog/core/FrmABILogin.h"
#include "vitalog/core/QvuDmLang_NX.h"
#include "vitalog/core/UntSchemaUpdate.h"
#include "vitalog/core/UntWindowMessages.h"

#include <QAbstractBarSeries>
#include <QBoxPlotSeries>
#include <QChart>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPieSeries>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QXYSeries>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
TDMMain *DMMain = nullptr;

#define VITALOG_DEFINE_SHARED_TEXT(Name) QString Name;
VITALOG_SHARED_TEXTS(VITALOG_DEFINE_SHARED_TEXT)
#undef VITALOG_DEFINE_SHARED_TEXT

TOdsVersionProc OdsVersionProc = GetOdsVersion;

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

const QString LocalModePasswordEntry = QStringLiteral("Database\rLocalModePassword\rWulk");
const QString ServerAdminPasswordEntry = QStringLiteral("Database\rServerAdminPassword\rplovertin");

void ReleaseSingleInstance()
{
    if (SingleInstanceMutex >= 0) {
        ::close(SingleInstanceMutex); // also releases the lock
        SingleInstanceMutex = -1;
    }
}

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
}

TDMMain &DataModule()
{
    if (!DMMain)
        throw EQvuError(QStringLiteral("DMMain: the data module does not exist"));
    return *DMMain;
}

// Lines of a stored list (the text of a string list), empty lines dropped.
QStringList StoredLines(const QString &Text)
{
    return Text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
}

// A width by screen resolution: 96 dpi, 120 dpi, any other.
int ByDpi(int W96, int W120, int WOther)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInch()) : 96;
    return dpi == 96 ? W96 : dpi == 120 ? W120 : WOther;
}

// One visible column of a grid: title, display format, alignment ('L', 'R', 'C' or 0) and width.
struct TColumn
{
    QString Name;
    QString Title;
    QString Format;
    char Align = 0;
    int Width = 0;
};

// Clears the statement and every list of a query (the "Set...Query" start).
void ClearQuery(TFBDataset *Q)
{
    Q->Close();
    Q->SetSQL(QString());
    Q->SetKeyLinks({});
    Q->SetMasterLinks({});
    Q->SetMasterSource(nullptr);
    Q->SetOrderingItems({});
    Q->SetOrderingLinks({});
    Q->SetOrderingItemNo(0);
    Q->ClearColumnSettings();
    Q->SetFieldsIndex({});
    Q->SetColumnAttributes({});
}

// The statement, key, master, visible columns in their order and hidden columns of a query.
void SetupQuery(TFBDataset *Q, const QString &Sql, const QString &Key, TFBDataset *Master, const QString &MasterLink,
                const QList<TColumn> &Visible, const QStringList &Hidden)
{
    ClearQuery(Q);
    Q->SetSQL(Sql);
    Q->SetKeyLinks({Key});
    if (Master) {
        Q->SetMasterSource(Master);
        Q->SetMasterLinks({MasterLink});
    }
    QStringList order;
    for (const TColumn &c : Visible) {
        order << c.Name;
        if (!c.Title.isNull())
            Q->SetColumnTitle(c.Name, c.Title);
        if (!c.Format.isEmpty())
            Q->SetColumnDisplayFormat(c.Name, c.Format);
        if (c.Align)
            Q->SetColumnAlignment(c.Name, (c.Align == 'L'   ? Qt::AlignLeft
                                           : c.Align == 'R' ? Qt::AlignRight
                                                            : Qt::AlignHCenter) |
                                              Qt::AlignVCenter);
        if (c.Width > 0)
            Q->SetColumnWidth(c.Name, c.Width);
    }
    Q->SetFieldsIndex(order);
    for (const QString &h : Hidden)
        Q->SetColumnVisible(h, false);
}

QString ShortDate() { return FormatSettings().ShortDateFormat; }
QString ShortTime() { return FormatSettings().ShortTimeFormat; }
// "ddd, " + short date + " - " + short time: the reading grids' date column.
QString ReadingDateFormat() { return QStringLiteral("ddd, ") + ShortDate() + QStringLiteral(" - ") + ShortTime(); }

const QString ExcludeAttribute = QStringLiteral("EXCLUDE=BOOLEAN=1,0");

// The leading decimal number of a text (0 when it does not start with a digit).
qint64 LeadingNumber(const QString &Text)
{
    qint64 n = 0;
    for (QChar c : Text) {
        if (!c.isDigit() || c.unicode() > '9')
            break;
        n = qMin<qint64>(n * 10 + (c.unicode() - '0'), Q_INT64_C(1000000000000));
    }
    return n;
}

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
    TDMMain &dm = DataModule();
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

void FreeSeriesWhere(QChart *Chart, const std::function<bool(QAbstractSeries *)> &Match)
{
    if (!Chart)
        return;
    const QList<QAbstractSeries *> series = Chart->series();
    for (qsizetype i = series.size() - 1; i >= 0; --i) {
        if (Match(series[i])) {
            Chart->removeSeries(series[i]);
            delete series[i];
        }
    }
}

} // namespace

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

// ---- Start-up helpers ----------------------------------------------------------------------

QString SingleInstanceLockFile()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dir + QStringLiteral("/VitalogNX-VL4.lock");
}

bool CheckSingleInstance()
{
    if (SingleInstanceMutex >= 0)
        return false;
    const int fd = ::open(QFile::encodeName(SingleInstanceLockFile()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false; // no lock to be had: nothing tells of another instance
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }
    SingleInstanceMutex = fd;
    return false;
}

QString LocalDatabasePath()
{
    return CommonAppDataFolder() + QStringLiteral("Orvana/VitalogNX/") + VitalogDbFileName;
}

QString LocalModePassword()
{
    return MachineSettings ? ReadStoredPassword(*MachineSettings, LocalModePasswordEntry, VitalogPasswordKey) : QStringLiteral("Wulk");
}

QString ServerAdminPassword()
{
    return MachineSettings ? ReadStoredPassword(*MachineSettings, ServerAdminPasswordEntry, VitalogPasswordKey) : QStringLiteral("plovertin");
}

TServerLogin ReadServerLogin(TSettings &Ini)
{
    TServerLogin login;
    login.Server = Ini.RdString(QStringLiteral("Database\rServer\r"));
    login.UserName = Ini.RdString(QStringLiteral("Database\rUserName\r"));
    login.Path = Ini.RdString(QStringLiteral("Database\rPath\r") + VitalogDbFileName);
    login.Password = ReadStoredPassword(Ini, QStringLiteral("Database\rPassword\r"), VitalogPasswordKey);
    return login;
}

void WriteServerLogin(TSettings &Ini, const TServerLogin &Login)
{
    Ini.WrString(QStringLiteral("Database\rServer"), Login.Server);
    Ini.WrString(QStringLiteral("Database\rPath"), Login.Path);
    Ini.WrString(QStringLiteral("Database\rUserName"), Login.UserName);
    WriteStoredPassword(Ini, QStringLiteral("Database\rPassword"), VitalogPasswordKey, Login.Password);
}

// ---- The data module -----------------------------------------------------------------------

TDMMain::TDMMain(QObject *parent) : QObject(parent)
{
    InitVitalogCoreResources();
    setObjectName(QStringLiteral("DMMain"));
    FConnection.SetCharSet(QStringLiteral("UTF8"));
    FConnection.SetPageSize(8192);
    FTransaction = std::make_unique<TFBTransaction>(FConnection, TFBIsolation::ReadCommitted);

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
    for (size_t i = 0; i < std::size(queries); ++i) {
        *queries[i] = new TFBDataset(*FTransaction, this);
        (*queries[i])->setObjectName(QLatin1String(names[i]));
    }
    QryPatients->SetOnBeforeScroll([this](TFBDataset &DataSet) { QryPatientsBeforeScroll(DataSet); });
    DMMain = this;
}

TDMMain::~TDMMain()
{
    if (DMMain == this)
        DMMain = nullptr;
    // The queries' statements belong to the transaction: they go first.
    const QList<TFBDataset *> queries = findChildren<TFBDataset *>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(queries);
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

void TDMMain::Refuse()
{
    StartAborted = true;
}

void TDMMain::DataModuleCreate()
{
    try {
        StartUp();
    } catch (...) {
        // Whatever broke the start off: the program runs without database rather than on one
        // that was not checked.
        try {
            FConnection.Disconnect();
        } catch (const EQvuError &) {
        }
        throw;
    }
}

void TDMMain::StartUp()
{
    UpdateStrings();
    StartAborted = false;
    if (!MachineSettings)
        throw EQvuError(QStringLiteral("DMMain: the unit is not initialised"));

    // The language of the program's windows and of the message boxes.
    const int language = MachineSettings->RdInteger(QStringLiteral("Misc\rActiveLanguage\r1"));
    FsiLangDispatcher->SetActiveLanguage(language);
    DmLangQvu_NX()->SetAppLangDisp(FsiLangDispatcher);
    const TLanguageTable &languages = TDmLangQvu_NX::Languages();
    const QString tag = language >= 1 && language <= languages.size() ? languages[language - 1].RfcCode : FallbackLangTag;
    DmLangQvu_NX()->LangDisp()->SetLangTag(tag);
    // The library's own windows follow as far as their languages go (else English).
    DmLangQvu()->LangDisp()->SetLangTag(tag);

    LocalMode = MachineSettings->RdString(QStringLiteral("Database\rMode\rLOC")) == QLatin1String("LOC");

    if (CheckSingleInstance()) {
        MsgBox(Text(QStringLiteral("IDS_29")), MB_ICONWARNING);
        Refuse();
        return;
    }

    FConnection.SetCharSet(QStringLiteral("UTF8"));
    if (LocalMode) {
        ConnectLocal();
    } else if (!ConnectServer()) {
        Refuse();
        return;
    }

    if (!CheckServer()) {
        Refuse();
        return;
    }

    const int version = GetSchemaVersion();
    if (version < SchemaVersionOldest) {
        MsgBox2(QStringLiteral("Ungültiges Datenbank-Schema"),
                QStringLiteral("Diese Version unterstützt nur Schemata >= 50. ") + CrLf +
                    QStringLiteral("Vorgefunden wurde Version ") + QString::number(version) + QStringLiteral(". ") + CrLf +
                    CrLf + Text(QStringLiteral("IDS_35")),
                QString(), MB_ICONERROR);
        Refuse();
        return;
    }

    if (version < SchemaVersionCurrent) {
        const QString question = Text(QStringLiteral("IDS_33")) + FConnection.Database() + QStringLiteral(">") + CrLf +
                                 Text(QStringLiteral("IDS_47")) + QString::number(version) + QStringLiteral(".") + CrLf +
                                 CrLf + Text(QStringLiteral("IDS_38")) + Text(QStringLiteral("IDS_39")) + CrLf + CrLf +
                                 Text(QStringLiteral("IDS_40")) + CrLf + CrLf + Text(QStringLiteral("IDS_41"));
        if (MsgBox(question, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES) {
            Refuse();
            return;
        }
        FConnection.Disconnect();
        try {
            TBusy busy;
            UpdateSchema(FConnection, version);
        } catch (const EFBError &e) {
            HandleFBException(e);
            Refuse();
            return;
        }
        FConnection.Connect();
    }
}

void TDMMain::ConnectLocal()
{
    FConnection.SetServer(QString());
    FConnection.SetDatabase(LocalDatabasePath());
    FConnection.SetUserName(QStringLiteral("Sysdba"));
    FConnection.SetPassword(LocalModePassword());
    FConnection.Connect();
}

bool TDMMain::ConnectServer()
{
    TSettings &ini = *AppIniSettings();
    TServerLogin login = ReadServerLogin(ini);
    // Server mode always speaks TCP: without a server name the client's loopback host is
    // meant, never the embedded engine.
    auto apply = [this, &login] {
        const QString server = login.Server.trimmed();
        FConnection.SetServer(server.isEmpty() ? QStringLiteral("localhost") : login.Server);
        FConnection.SetDatabase(login.Path);
        FConnection.SetUserName(login.UserName);
        FConnection.SetPassword(login.Password);
    };
    auto askLogin = [&login](const QString &ErrMsg) {
        return TFrmABILogin::Execute(nullptr, login.Server, ErrMsg, login.Password, login.UserName, login.Path);
    };
    apply();
    int result = IDOK;
    try {
        FConnection.Connect();
    } catch (const EQvuError &e) {
        result = askLogin(e.Message());
        if (result == IDOK)
            apply();
    }
    while (!FConnection.Connected() && result == IDOK) {
        try {
            FConnection.Connect();
        } catch (const EFBError &e) {
            HandleFBException(e);
            result = askLogin(e.Message());
            if (result == IDOK)
                apply();
        }
    }
    if (!FConnection.Connected())
        return false;
    try {
        WriteServerLogin(ini, login);
    } catch (const ESettingsError &e) {
        // A program folder that cannot be written must not keep the program from working.
        MsgBox(e.Message(), MB_ICONWARNING);
    }
    return true;
}

bool TDMMain::CheckServer()
{
    const TServerVersion server = IboServerVersion(&FConnection);
    if (server < svFirebird25) {
        MsgBox(Text(QStringLiteral("IDS_44")) + CrLf + Text(QStringLiteral("IDS_45")) + ServerVersionName(server) +
                   QStringLiteral(".") + CrLf + CrLf + Text(QStringLiteral("IDS_35")),
               MB_ICONERROR);
        return false;
    }
    // The on-disk structure must be the engine's own: what it writes and opens without
    // conversion.
    const QString required = EngineOdsVersion(FConnection.ServerVersion());
    const QString found = OdsVersionProc(FConnection);
    if (found.isEmpty() || found.compare(required, Qt::CaseInsensitive) != 0) {
        MsgBox(Text(QStringLiteral("IDS_122")).replace(QStringLiteral("((1))"), required) + CrLf +
                   Text(QStringLiteral("IDS_45")) + found + QStringLiteral(".") + CrLf + Text(QStringLiteral("IDS_124")) +
                   CrLf + CrLf + Text(QStringLiteral("IDS_35")),
               MB_ICONERROR);
        return false;
    }
    return true;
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

void TDMMain::HandleFBException(const EFBError &E)
{
    MsgBox(FBExceptionText(E), MB_ICONWARNING);
}

// ---- The shared queries --------------------------------------------------------------------

void TDMMain::SetPatientsQuery()
{
    SetupQuery(QryPatients,
               QStringLiteral("select   patients.*,   (name || coalesce(', ' || prename, '')) as fullname,   remarks as rmk "
                              "from   patients order by pa_no_sort"),
               QStringLiteral("PA_ID"), nullptr, QString(),
               {{QStringLiteral("PA_NO"), Text(QStringLiteral("IDS_49")), QString(), 'R', 100},
                {QStringLiteral("NAME"), Text(QStringLiteral("IDS_51")), QString(), 0, 100},
                {QStringLiteral("PRENAME"), Text(QStringLiteral("IDS_53")), QString(), 0, 100},
                {QStringLiteral("DATE_OF_BIRTH"), Text(QStringLiteral("IDS_55")), ShortDate(), 0, 100},
                {QStringLiteral("CITY"), Text(QStringLiteral("IDS_59")), QString(), 0, 120},
                {QStringLiteral("RMK"), Text(QStringLiteral("IDS_74")), QString(), 0, 0}},
               {QStringLiteral("PA_ID"), QStringLiteral("SEX"), QStringLiteral("STREET"), QStringLiteral("PLZ"),
                QStringLiteral("REMARKS"), QStringLiteral("INSURANCE_NO"), QStringLiteral("PA_SIZE"),
                QStringLiteral("FULLNAME"), QStringLiteral("WEIGHT"), QStringLiteral("NAME_UPPER"),
                QStringLiteral("PA_NO_SORT")});
    QryPatients->SetColumnDisplayFormat(QStringLiteral("PA_SIZE"), QStringLiteral("#,##0.0 cm"));
    QryPatients->SetColumnAlignment(QStringLiteral("PA_SIZE"), Qt::AlignLeft | Qt::AlignVCenter);
    QryPatients->SetColumnTitle(QStringLiteral("WEIGHT"), Text(QStringLiteral("IDS_57")));
    QryPatients->SetColumnWidth(QStringLiteral("WEIGHT"), 90);
    QryPatients->SetOrderingItems({QStringLiteral("PatNr=PA_NO_SORT;PA_NO_SORT DESC"), QStringLiteral("PatName=NAME;NAME DESC"),
                                   QStringLiteral("PatPreName=PRENAME;PRENAME DESC"),
                                   QStringLiteral("Birthday=DATE_OF_BIRTH;DATE_OF_BIRTH DESC"),
                                   QStringLiteral("Weight=WEIGHT;WEIGHT DESC"), QStringLiteral("City=CITY;CITY DESC")});
    QryPatients->SetOrderingLinks({QStringLiteral("PA_NO_SORT=1"), QStringLiteral("NAME=2"), QStringLiteral("PRENAME=3"),
                                   QStringLiteral("DATE_OF_BIRTH=4"), QStringLiteral("WEIGHT=5"), QStringLiteral("CITY=6")});
}

void TDMMain::SetMeasuresQuery()
{
    const int oldWidth = QryMeasures->ColumnWidth(QStringLiteral("ME.DATE_PRE"));
    QStringList hidden = {QStringLiteral("ME_ID"),   QStringLiteral("PA_ID"),  QStringLiteral("REMARKS"),
                          QStringLiteral("BAPWV_L"), QStringLiteral("BAPWV_R"), QStringLiteral("CFPWV"),
                          QStringLiteral("CURRENT_PA_SIZE")};
    for (const char *cuff : {"_LEFT_TOP", "_RIGHT_TOP", "_LEFT_BOTTOM", "_RIGHT_BOTTOM"})
        for (const char *value : {"SYS", "DIA", "PULS", "ARRHYTHM", "OSZ_FACTOR", "MAD", "PWA", "ERR"})
            hidden << QLatin1String(value) + QLatin1String(cuff);
    SetupQuery(QryMeasures,
               QStringLiteral("select me.*,   case when me.remarks is not null then 'B'  else '' end as remarks_empty "
                              "from   measures me order by date_pre desc"),
               QStringLiteral("ME.ME_ID"), QryPatients, QStringLiteral("ME.PA_ID=PATIENTS.PA_ID"),
               {{QStringLiteral("ME.DATE_PRE"), Text(QStringLiteral("IDS_131")), ShortDate() + QStringLiteral("-") + ShortTime(), 0,
                 oldWidth > 0 ? oldWidth : 104},
                {QStringLiteral("REMARKS_EMPTY"), QStringLiteral("-"), QString(), 0, 20}},
               hidden);
}

void TDMMain::Set2430PeriodsQuery()
{
    SetupQuery(Qry2430Periods,
               QStringLiteral("select pe.pe_id, pe.pa_id, pe.start_date, pe.end_date, pe.device, pe.daystart, pe.nightstart,   "
                              "case when pe.remarks is not null then 'B'  else '' end as remarks_empty from   periods pe "
                              "where   (device = '3') or (device = '2') order by pe.start_date desc"),
               QStringLiteral("PE.PE_ID"), QryPatients, QStringLiteral("PE.PA_ID=PATIENTS.PA_ID"),
               {{QStringLiteral("PE.START_DATE"), Text(QStringLiteral("IDS_274")), ShortDate() + QStringLiteral(" -"), 0, ByDpi(70, 91, 114)},
                {QStringLiteral("PE.END_DATE"), QStringLiteral(" "), ShortDate(), 0, ByDpi(65, 86, 104)},
                {QStringLiteral("PE.DEVICE"), Text(QStringLiteral("IDS_279")), QString(), 0, ByDpi(62, 68, 85)},
                {QStringLiteral("REMARKS_EMPTY"), QStringLiteral("-"), QString(), 0, ByDpi(23, 28, 28)}},
               {QStringLiteral("PE.PE_ID"), QStringLiteral("PE.PA_ID"), QStringLiteral("PE.DAYSTART"), QStringLiteral("PE.NIGHTSTART")});
}

namespace {

// The readings of the ambulatory and self-measurement grids (Qry2430Measures,
// QryTonaraMeasures): the statement and the titles in column order.
const QString ReadingsSql = QStringLiteral(
    "select   sm.me_id, sm.pe_id, sm.sys, sm.dia, sm.map, sm.ihb, sm.pulse, sm.exclude, sm.date_time,   sm.sys-sm.dia as pp, "
    "sm.nightflag,   sm.remarks as rem from   single_measures sm order by sm.date_time");

} // namespace

void TDMMain::Set2430MeasuresQuery()
{
    const bool dpi96 = ByDpi(1, 0, 0) == 1;
    auto w = [dpi96](int W96, int WOther) { return dpi96 ? W96 : WOther; };
    SetupQuery(Qry2430Measures, ReadingsSql, QStringLiteral("SM.ME_ID"), Qry2430Periods, QStringLiteral("SM.PE_ID=PERIODS.PE_ID"),
               {{QStringLiteral("SM.DATE_TIME"), Text(QStringLiteral("IDS_217")), ReadingDateFormat(), 0, w(200, 288)},
                {QStringLiteral("SM.SYS"), Text(QStringLiteral("IDS_220")), QString(), 'R', w(40, 65)},
                {QStringLiteral("SM.DIA"), Text(QStringLiteral("IDS_222")), QString(), 'R', w(40, 65)},
                {QStringLiteral("SM.PULSE"), Text(QStringLiteral("IDS_228")), QString(), 0, w(40, 55)},
                {QStringLiteral("SM.MAP"), Text(QStringLiteral("IDS_224")), QString(), 'R', w(40, 65)},
                {QStringLiteral("SM.PP"), Text(QStringLiteral("IDS_226")), QString(), 'R', w(40, 55)},
                {QStringLiteral("SM.IHB"), Text(QStringLiteral("IDS_232")), QString(), 'C', 35},
                {QStringLiteral("SM.EXCLUDE"), Text(QStringLiteral("IDS_230")), QString(), 'C', w(65, 75)},
                {QStringLiteral("SM.NIGHTFLAG"), QStringLiteral("S"), QString(), 'C', w(25, 50)},
                {QStringLiteral("SM.REM"), Text(QStringLiteral("IDS_235")), QString(), 0, 0}},
               {QStringLiteral("SM.ME_ID"), QStringLiteral("SM.PE_ID"), QStringLiteral("SM.ISMANUALLY"), QStringLiteral("SM.IHB")});
    Qry2430Measures->SetColumnAttributes({ExcludeAttribute});
}

void TDMMain::SetTonaraPeriodsQuery()
{
    SetupQuery(QryTonaraPeriods,
               QStringLiteral("select   pe.pe_id, pe.pa_id, pe.start_date, pe.end_date, pe.device, pe.daystart, pe.nightstart, "
                              "pe.remarks from   periods pe where   (pe.device = 'C') or   (pe.device = 'U') or   "
                              "(pe.device = 'L') or   (pe.device = 'S') order by pe.start_date desc"),
               QStringLiteral("PE.PE_ID"), QryPatients, QStringLiteral("PE.PA_ID=PATIENTS.PA_ID"),
               {{QStringLiteral("PE.START_DATE"), Text(QStringLiteral("IDS_274")), ShortDate() + QStringLiteral(" - "), 0, ByDpi(69, 89, 110)},
                {QStringLiteral("PE.END_DATE"), QStringLiteral(" "), ShortDate(), 0, ByDpi(66, 86, 101)},
                {QStringLiteral("PE.DEVICE"), Text(QStringLiteral("IDS_279")), QString(), 0, ByDpi(55, 70, 120)}},
               {QStringLiteral("PE.PE_ID"), QStringLiteral("PE.PA_ID"), QStringLiteral("PE.DAYSTART"), QStringLiteral("PE.NIGHTSTART"),
                QStringLiteral("PE.REMARKS")});
}

namespace {

// The columns of the self-measurement readings (QryTonaraMeasures, QryTonMeasPartial) with
// the widths of date, SYS, DIA, pulse, MAP, PP, arrhythmia and exclude.
QList<TColumn> TonaraReadingColumns(TDMMain &Dm, const int (&Widths)[8])
{
    return {{QStringLiteral("SM.DATE_TIME"), Dm.Text(QStringLiteral("IDS_217")), ReadingDateFormat(), 0, Widths[0]},
            {QStringLiteral("SM.SYS"), Dm.Text(QStringLiteral("IDS_220")), QString(), 'R', Widths[1]},
            {QStringLiteral("SM.DIA"), Dm.Text(QStringLiteral("IDS_222")), QString(), 'R', Widths[2]},
            {QStringLiteral("SM.PULSE"), Dm.Text(QStringLiteral("IDS_228")), QString(), 0, Widths[3]},
            {QStringLiteral("SM.MAP"), Dm.Text(QStringLiteral("IDS_224")), QString(), 'R', Widths[4]},
            {QStringLiteral("SM.PP"), Dm.Text(QStringLiteral("IDS_226")), QString(), 'R', Widths[5]},
            {QStringLiteral("SM.IHB"), Dm.Text(QStringLiteral("IDS_232")), QString(), 'C', Widths[6]},
            {QStringLiteral("SM.EXCLUDE"), Dm.Text(QStringLiteral("IDS_230")), QString(), 'C', Widths[7]},
            {QStringLiteral("SM.REM"), Dm.Text(QStringLiteral("IDS_235")), QString(), 0, 0}};
}

QList<TColumn> WeightColumns(TDMMain &Dm)
{
    return {{QStringLiteral("WE.DATE_TIME"), Dm.Text(QStringLiteral("IDS_217")), ReadingDateFormat(), 0, 200},
            {QStringLiteral("WE.WEIGHT"), Dm.Text(QStringLiteral("IDS_57")), QStringLiteral("##0.0"), 0, 50},
            {QStringLiteral("WE.EXCLUDE"), Dm.Text(QStringLiteral("IDS_230")), QString(), 0, 65},
            {QStringLiteral("WE.REM"), Dm.Text(QStringLiteral("IDS_235")), QString(), 0, 0}};
}

} // namespace

void TDMMain::SetTonaraMeasuresQuery()
{
    static const int w96[8] = {200, 40, 40, 40, 40, 40, 35, 65};
    static const int w120[8] = {235, 52, 52, 52, 52, 52, 42, 65};
    static const int wOther[8] = {266, 60, 60, 60, 60, 60, 50, 75};
    const int variant = ByDpi(0, 1, 2);
    SetupQuery(QryTonaraMeasures, ReadingsSql, QStringLiteral("SM.ME_ID"), QryTonaraPeriods, QStringLiteral("SM.PE_ID=PERIODS.PE_ID"),
               TonaraReadingColumns(*this, variant == 0 ? w96 : variant == 1 ? w120 : wOther),
               {QStringLiteral("SM.ME_ID"), QStringLiteral("SM.PE_ID"), QStringLiteral("SM.NIGHTFLAG"), QStringLiteral("SM.ISMANUALLY")});
    QryTonaraMeasures->SetColumnAttributes({ExcludeAttribute});

    SetupQuery(QryTonWeights,
               QStringLiteral("select   we.we_id, we.pe_id, we.weight, we.exclude, we.date_time,   we.remarks as rem from   "
                              "weights we order by we.date_time"),
               QStringLiteral("WE.WE_ID"), QryTonaraPeriods, QStringLiteral("WE.PE_ID=PERIODS.PE_ID"), WeightColumns(*this),
               {QStringLiteral("WE.WE_ID"), QStringLiteral("WE.PE_ID")});
    QryTonWeights->SetColumnAttributes({ExcludeAttribute});
}

void TDMMain::SetTonMeasPartialQuery()
{
    static const int w96[8] = {200, 40, 40, 40, 40, 40, 35, 65};
    SetupQuery(QryTonMeasPartial,
               QStringLiteral("select pa.pa_id,   sm.me_id, sm.pe_id, sm.sys, sm.dia, sm.map, sm.ihb, sm.pulse, sm.exclude, "
                              "sm.date_time,   sm.sys-sm.dia as pp, sm.nightflag,   sm.remarks as rem from   patients pa   "
                              "left join periods pe on (pa.pa_id = pe.pa_id)   left join single_measures sm on (pe.pe_id = "
                              "sm.pe_id) where   ((pe.device = 'C') or (pe.device = 'U') or (pe.device = 'L') or "
                              "(pe.device = 'S')) and   (sm.date_time between :ds and :de) order by sm.date_time"),
               QStringLiteral("SM.ME_ID"), QryPatients, QStringLiteral("PA.PA_ID=PATIENTS.PA_ID"), TonaraReadingColumns(*this, w96),
               {QStringLiteral("PA.PA_ID"), QStringLiteral("SM.ME_ID"), QStringLiteral("SM.PE_ID"), QStringLiteral("SM.NIGHTFLAG"),
                QStringLiteral("SM.ISMANUALLY")});
    QryTonMeasPartial->SetColumnAttributes({ExcludeAttribute});

    SetupQuery(QryWeightsPartial,
               QStringLiteral("select pa.pa_id,   we.we_id, we.pe_id, we.weight, we.exclude, we.date_time,   we.remarks as rem "
                              "from   patients pa   left join periods pe on (pa.pa_id = pe.pa_id)   left join weights we on "
                              "(pe.pe_id = we.pe_id) where   ((pe.device = 'C') or (pe.device = 'U') or (pe.device = 'L') "
                              "or (pe.device = 'S')) and   (we.date_time between :ds and :de) order by we.date_time"),
               QStringLiteral("WE.WE_ID"), QryPatients, QStringLiteral("PA.PA_ID=PATIENTS.PA_ID"), WeightColumns(*this),
               {QStringLiteral("PA.PA_ID"), QStringLiteral("WE.WE_ID"), QStringLiteral("WE.PE_ID")});
    QryWeightsPartial->SetColumnAttributes({ExcludeAttribute});
}

void TDMMain::SetPWVRawDataQuery()
{
    for (TFBDataset *q : {QryPWVRawDataR, QryPWVRawDataL}) {
        SetupQuery(q, QStringLiteral("select * from   pwts where (me_id = :meid) and (pos = :pos) order by pwt_id"),
                   QStringLiteral("PWT_ID"), nullptr, QString(), {},
                   {QStringLiteral("PWT_ID"), QStringLiteral("ME_ID"), QStringLiteral("POS"), QStringLiteral("PWTID_MIGRATED")});
        q->SetColumnTitle(QStringLiteral("PA"), Text(QStringLiteral("IDS_198")));
        q->SetColumnTitle(QStringLiteral("PL"), Text(QStringLiteral("IDS_200")));
        q->SetColumnTitle(QStringLiteral("PT"), Text(QStringLiteral("IDS_202")));
        q->SetColumnDisplayFormat(QStringLiteral("PT"), QStringLiteral("##,##0.000 s"));
    }
}

void TDMMain::SetSpO2PeriodsQuery()
{
    SetupQuery(QrySpO2Periods,
               QStringLiteral("select pe.pe_id, pe.pa_id, pe.start_date, pe.end_date, pe.device, pe.daystart, pe.nightstart,   "
                              "case when pe.remarks is not null then 'B'  else '' end as remarks_empty,   avg_o2, art_rate, "
                              "count_88, min_abs from   periods pe where   (device = 'O') order by pe.start_date desc"),
               QStringLiteral("PE.PE_ID"), QryPatients, QStringLiteral("PE.PA_ID=PATIENTS.PA_ID"),
               {{QStringLiteral("PE.START_DATE"), Text(QStringLiteral("IDS_274")), ShortDate() + QStringLiteral(" -"), 0, ByDpi(67, 90, 112)},
                {QStringLiteral("PE.END_DATE"), QStringLiteral(" "), ShortDate(), 0, ByDpi(65, 80, 104)},
                {QStringLiteral("PE.DEVICE"), Text(QStringLiteral("IDS_279")), QString(), 0, ByDpi(43, 52, 64)},
                {QStringLiteral("REMARKS_EMPTY"), QStringLiteral("-"), QString(), 0, ByDpi(40, 52, 14)}},
               {QStringLiteral("PE.PE_ID"), QStringLiteral("PE.PA_ID"), QStringLiteral("PE.DAYSTART"), QStringLiteral("PE.NIGHTSTART"),
                QStringLiteral("PE.AVG_O2"), QStringLiteral("PE.ART_RATE"), QStringLiteral("PE.COUNT_88"), QStringLiteral("PE.MIN_ABS")});
}

void TDMMain::SetSpO2EventsQuery()
{
    const QChar sep = FormatSettings().TimeSeparator;
    const QString time = QStringLiteral("hh") + sep + QStringLiteral("mm") + sep + QStringLiteral("ss");
    SetupQuery(QrySpO2Events,
               QStringLiteral("select   ev.ev_id, ev.pe_id, ev.start_time, ev.end_time, ev.ev_avg, ev.ev_min,   "
                              "datediff(second, start_time, end_time) as duration,   ev.remarks as rem from   o2events ev "
                              "order by ev.start_time"),
               QStringLiteral("EV.EV_ID"), QrySpO2Periods, QStringLiteral("EV.PE_ID=PERIODS.PE_ID"),
               {{QStringLiteral("EV.START_TIME"), QStringLiteral("Start"), time, 0, ByDpi(100, 130, 130)},
                {QStringLiteral("EV.END_TIME"), Text(QStringLiteral("IDS_286")), time, 0, ByDpi(100, 130, 130)},
                {QStringLiteral("EV.DURATION"), Text(QStringLiteral("IDS_292")), QString(), 0, ByDpi(70, 91, 115)},
                {QStringLiteral("EV.EV_AVG"), Text(QStringLiteral("IDS_288")), QStringLiteral("#0.0"), 0, ByDpi(60, 78, 98)},
                {QStringLiteral("EV.EV_MIN"), QStringLiteral("Min. [%]"), QString(), 0, ByDpi(60, 78, 89)},
                {QStringLiteral("EV.REM"), Text(QStringLiteral("IDS_74")), QString(), 0, 200}},
               {QStringLiteral("EV.EV_ID"), QStringLiteral("EV.PE_ID")});
}

void TDMMain::OpenQueries()
{
    SetPatientsQuery();
    SetMeasuresQuery();
    Set2430PeriodsQuery();
    Set2430MeasuresQuery();
    SetTonaraPeriodsQuery();
    SetTonaraMeasuresQuery();
    SetTonMeasPartialQuery();
    SetPWVRawDataQuery();
    SetSpO2PeriodsQuery();
    SetSpO2EventsQuery();

    TSettings &user = *AppRegSettings();
    const QString patientWidths = user.RdString(QStringLiteral("Grid\rPatientsFieldsWidths\r"));
    if (!patientWidths.trimmed().isEmpty())
        QryPatients->SetFieldsDisplayWidth(StoredLines(patientWidths));
    QryPatients->SetFieldsIndex(StoredLines(user.RdString(QStringLiteral("Grid\rPatientsFieldsIndex\r"))));
    QryPatients->SetOrderingItemNo(user.RdInteger(QStringLiteral("Grid\rPatientsOrderItemNo\r")));
    QryPatients->Open();
    QryMeasures->Open();

    const struct
    {
        TFBDataset *Query;
        const char *Entry;
    } grids[] = {
        {Qry2430Periods, "2430PeriodsFieldsWidths"}, {Qry2430Measures, "2430FieldsWidths"},
        {QryTonaraPeriods, "TonPeriodsFieldsWidths"}, {QryTonaraMeasures, "TonaraFieldsWidths"},
        {QryTonWeights, "WeightsFieldsWidths"},       {QrySpO2Periods, "SpO2PeriodsFieldsWidths"},
        {QrySpO2Events, "EventsFieldsWidths"},
    };
    for (const auto &g : grids) {
        const QString widths = user.RdString(QStringLiteral("Grid\r") + QLatin1String(g.Entry) + QStringLiteral("\r"));
        if (!widths.trimmed().isEmpty())
            g.Query->SetFieldsDisplayWidth(StoredLines(widths));
        g.Query->Open();
    }
}

void TDMMain::QryPatientsBeforeScroll(TFBDataset &DataSet)
{
    Q_UNUSED(DataSet);
    SendWindowMessage(Fra2430EditHandle, WM_CLEAR_REFERENCE_PERIOD);
}

// ---- Routines of the unit ------------------------------------------------------------------

QString ReadDbSetting(const QString &Name)
{
    TDMMain &dm = DataModule();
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

void NextFreePatientNo(QWidget *Owner, QString &PaNo)
{
    PaNo.clear();
    TDMMain &dm = DataModule();
    // One query gives the numbers in order and every sort key in use.
    QStringList numbers;
    QSet<QString> keys;
    {
        TFBStatement st(dm.Transaction(), QStringLiteral("select pa_no, pa_no_sort from patients order by pa_no_sort"));
        st.Open();
        while (st.Next()) {
            numbers << st.Fields(0).AsString();
            keys.insert(st.Fields(1).AsString());
        }
    }
    if (numbers.isEmpty()) {
        PaNo = QStringLiteral("1");
        return;
    }
    for (const QString &number : numbers) {
        const qint64 n = LeadingNumber(number);
        const QString key = QString::number(n + 1).rightJustified(8, QLatin1Char('0')) + QStringLiteral("-B");
        if (keys.contains(key))
            continue;
        if (n < 99999999)
            PaNo = QString::number(n + 1);
        else
            MsgBox2(QStringLiteral("Patient"),
                    QStringLiteral("Keine weitere Patientennummer verfügbar.") + CrLf +
                        QStringLiteral("Bitte geben Sie manuell eine Patientennummer ein."),
                    QString(), MB_ICONWARNING, Owner);
        return;
    }
}

void FillPatientSearchFields(QComboBox *List)
{
    TDMMain &dm = DataModule();
    auto field = [&dm](const char *Name) {
        return dm.QryPatients->Active() ? dm.QryPatients->FieldIndex(QLatin1String(Name)) : -1;
    };
    List->clear();
    List->addItem(strStr30, field("PA_NO"));
    List->addItem(strStr31, field("NAME"));
    List->addItem(strStr32, field("PRENAME"));
    List->addItem(strStr33, field("CITY"));
    List->addItem(strStr34, field("DATE_OF_BIRTH"));
}

QString AbiErrorText(int Code)
{
    TDMMain &dm = DataModule();
    switch (Code) {
    case 129:
    case 130: return dm.Text(QStringLiteral("IDS_9"));
    case 131: return dm.Text(QStringLiteral("IDS_24"));
    case 137: return dm.Text(QStringLiteral("IDS_25"));
    case 139: return dm.Text(QStringLiteral("IDS_26"));
    case 241: return dm.Text(QStringLiteral("IDS_27"));
    case 242: return dm.Text(QStringLiteral("IDS_110"));
    default: return dm.Text(QStringLiteral("IDS_28")) + QString::number(Code) + QStringLiteral(")");
    }
}

double CalcAbi(int ArmLeft, int ArmRight, int Leg)
{
    const int arm = qMax(ArmLeft, ArmRight);
    return arm == 0 ? 0.0 : double(Leg) / arm;
}

double CalcBmi(double SizeCm, double WeightKg)
{
    if (SizeCm <= 0)
        return 0.0;
    const double m = SizeCm / 100.0;
    return WeightKg / (m * m);
}

const QColor clValueRed(255, 0, 0);
const QColor clValueGreen(0, 128, 0);
const QColor clValueBlack(0, 0, 0);

QColor SysValueColor(int Value) { return Value > 140 ? clValueRed : clValueBlack; }
QColor DiaValueColor(int Value) { return Value > 90 ? clValueRed : clValueBlack; }
QColor PPValueColor(int Value) { return Value < 55 ? clValueBlack : clValueRed; }
QColor ArmDiffColor(int Value) { return Value > 10 ? clValueRed : clValueBlack; }
QColor AbiValueColor(double Value) { return Value > AbiLimit ? clValueGreen : clValueRed; }
QColor ArrhythmiaColor(bool DatePreIsNull, int Count) { return DatePreIsNull || Count == 0 ? clValueBlack : clValueRed; }

int ObjectTag(const QObject *Object)
{
    return Object ? Object->property("Tag").toInt() : 0;
}

void SetObjectTag(QObject *Object, int Tag)
{
    if (Object)
        Object->setProperty("Tag", Tag);
}

void SetPanelLabelsVisible(QWidget *Panel, bool Visible)
{
    if (!Panel)
        return;
    for (QLabel *label : Panel->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        label->setVisible(ObjectTag(label) == -1 && Visible);
}

void FreeAllSeries(QChart *Chart)
{
    FreeSeriesWhere(Chart, [](QAbstractSeries *) { return true; });
}

void FreeSeriesTag1(QChart *Chart)
{
    FreeSeriesWhere(Chart, [](QAbstractSeries *s) { return ObjectTag(s) == -1; });
}

void FreeSeriesTag2(QChart *Chart)
{
    FreeSeriesWhere(Chart, [](QAbstractSeries *s) { return ObjectTag(s) == -2; });
}

void ClearAllSeries(QChart *Chart)
{
    if (!Chart)
        return;
    for (QAbstractSeries *s : Chart->series()) {
        if (auto *xy = qobject_cast<QXYSeries *>(s))
            xy->clear();
        else if (auto *bars = qobject_cast<QAbstractBarSeries *>(s))
            bars->clear();
        else if (auto *pie = qobject_cast<QPieSeries *>(s))
            pie->clear();
        else if (auto *box = qobject_cast<QBoxPlotSeries *>(s))
            box->clear();
    }
}

QString ChoosePdfFolder(const QString &PdfPath, const QString &CopyPath)
{
    auto exists = [](const QString &Path) { return !Path.isEmpty() && QDir(Path).exists(); };
    if (exists(CopyPath))
        return CopyPath;
    if (exists(PdfPath))
        return PdfPath;
    return QString();
}

QString SqlStrOrNull(const QString &Text, bool NullIfEmpty)
{
    if (NullIfEmpty && Text.isEmpty())
        return QStringLiteral("NULL");
    QString quoted = Text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
