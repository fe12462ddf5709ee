#pragma once

// The main data module of VitalogNX and the state of its unit.
//
// TDMMain owns the database connection, the default read-committed transaction and the
// queries every view of the program works on; its start-up (DataModuleCreate) decides whether
// the program may run at all: language, single instance, connection (local embedded engine or
// server with the login dialog), server version, on-disk structure and schema, with the offer
// to bring an older schema up to the current one.
//
// Order of use (the program start does exactly this; tests too):
//
//   InitDMMainUnit(programFolder);   // unit state, the three settings stores
//   TDMMain *dm = new TDMMain;       // DMMain from now on
//   dm->DataModuleCreate();          // may raise (e.g. the local database file is missing)
//   if (!StartAborted) ...           // the main window
//   delete dm;                       // after the main window
//   FinalizeDMMainUnit();            // frees the single-instance lock and the stores

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuFiles.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/settings/QvuSettings.h"
#include "qvu/ui/QvuTranslation.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QChart;
class QComboBox;
class QWidget;

// ---- Names of the program's settings -------------------------------------------------------

// Key prefix of the per-user and machine stores.
extern const QString VitalogRegKey;      // "Software/Orvana/VitalogNX"
// The ini file of the server connection, in the program folder.
extern const QString VitalogIniFileName; // "vitalognx5.ini"
// The local database file, in <common data folder>/Orvana/VitalogNX/.
extern const QString VitalogDbFileName;  // "vitalog5.fdb"

// ---- Unit-level state ----------------------------------------------------------------------

enum TGender { male, female };

// The patient of the last GDT or XML import.
struct TImportPatient
{
    QString PaNo;
    QString Name;
    QString PreName;
    TGender Gender = male;
    TDateTime Birthday = 0;
    QString InsuranceNo;
    double PaSize = 0; // cm
    double Weight = 0; // kg
    QString Street;
    QString City;
    int LastMEID = 0; // last ABI measure made for the patient
    int LastPEID = 0; // last period made for the patient
    QString Remarks;
};

// Set when start-up refuses; the program then creates no main window.
extern bool StartAborted;
// True when the database mode is local (embedded engine).
extern bool LocalMode;
// The single-instance lock (a file descriptor holding the lock), -1 when none is held.
extern int SingleInstanceMutex;
// The machine-wide settings (language, database mode), read-only. Null outside the unit's life.
extern TRegistrySettings *MachineSettings;
extern TImportPatient ImportPatient;
// ABI threshold of AbiValueColor (the settings row LIMIT_1, set by the main window).
extern double AbiLimit;
// Set by ReadPermanentGdtExport.
extern bool PermanentGdtExport;
// pa_id of the patient stored by the last GDT import.
extern int ImportPaID;
extern bool ShowOszFactors;
extern bool AbiRemoteStart;
extern qint64 AbiStopTicks;
// The RI-2430 edit frame, target of QryPatientsBeforeScroll: Fra2430EditHandle in
// vitalog/core/UntWindowMessages.h.

// The shared texts that UpdateStrings fills in the active language.
#define VITALOG_SHARED_TEXTS(X)                                                                    \
    X(strStr1) X(strStr2) X(strStr3) X(strStr4) X(strStr5) X(strStr6) X(strStr10) X(strStr11)      \
    X(strStr12) X(strStr13) X(strStr14) X(strStr15) X(strStr20) X(strStr21) X(strStr45)            \
    X(strStr30) X(strStr31) X(strStr32) X(strStr33) X(strStr34) X(strStr35) X(strStr36)            \
    X(strStr40) X(strStr41) X(strStr42) X(strStr43) X(strCWeightKg) X(strCBMI) X(strCMin)          \
    X(strCMax) X(strCSysmmHg) X(strCDiammHg) X(strCMapmmHg) X(strCPPmmHg) X(strCPuls1min)          \
    X(strCLimit) X(strCSys) X(strCDia) X(strCPuls) X(strCMap) X(strCPP) X(strCMBPS)                \
    X(strCSpO2Header) X(strCSpO2DurationTotal) X(strCSpO2Avg) X(strCSpO2Min) X(strCSpO2EvCount)    \
    X(strCSpO2ArtRate) X(strCSpO2MiddleEvDur) X(strCSpO2Dur88) X(strCSpO2Period)

#define VITALOG_DECLARE_SHARED_TEXT(Name) extern QString Name;
VITALOG_SHARED_TEXTS(VITALOG_DECLARE_SHARED_TEXT)
#undef VITALOG_DECLARE_SHARED_TEXT

// ---- Unit initialisation and finalisation --------------------------------------------------

// Resets the unit state, sets the application title "Orvana Vitalog NX" and creates the
// stores: the per-user store and the ini store on ProgramFolder + "vitalognx5.ini" (write-back
// off) through InitAppSettings, and MachineSettings (read-only, write-back off).
void InitDMMainUnit(const QString &ProgramFolder = AppFolder());
// Releases the single-instance lock (a new instance may start), frees MachineSettings, the
// shared texts, ImportPatient, the popup stack and the program-wide stores.
void FinalizeDMMainUnit();
// The program folder the unit was initialised with, with a trailing "/".
const QString &ProgramFolder();

// ---- Start-up helpers ----------------------------------------------------------------------

// Takes the single-instance lock, a lock file in $XDG_RUNTIME_DIR held while the program
// runs (the system frees it when the process ends, also when it dies); keeps it in
// SingleInstanceMutex. True when another instance holds it already.
bool CheckSingleInstance();
// The lock file of CheckSingleInstance.
QString SingleInstanceLockFile();

// The database of local mode: <common data folder>/Orvana/VitalogNX/vitalog5.fdb.
QString LocalDatabasePath();
// The password of local (embedded) connections with the user "Sysdba": machine store
// Database/LocalModePassword, default "Wulk" (kept like the ini password, see below).
QString LocalModePassword();
// The default password of the server's administrator: machine store
// Database/ServerAdminPassword, default "plovertin".
QString ServerAdminPassword();

// The server connection of the ini file, section Database.
struct TServerLogin
{
    QString Server;
    QString Path;
    QString UserName;
    QString Password;
};
// Server, Path (default "vitalog5.fdb"), UserName and Password. The password is read and
// written by ReadStoredPassword/WriteStoredPassword (qvu/settings/QvuStoredPassword.h) with
// VitalogPasswordKey: a protected text carries a mark, a value written in clear by an older
// version has none and is taken as it stands. The converter reads the same entries the same way.
TServerLogin ReadServerLogin(TSettings &Ini);
// Writes Server, Path, UserName (in clear) and Password (protected), in this order.
void WriteServerLogin(TSettings &Ini, const TServerLogin &Login);

// The on-disk structure of a connected database ("12.0"); start-up asks through this pointer,
// so that a test can make it report another structure.
using TOdsVersionProc = QString (*)(TFBConnection &Connection);
extern TOdsVersionProc OdsVersionProc;

// ---- The data module -----------------------------------------------------------------------

class TDMMain : public QObject
{
    Q_OBJECT
public:
    explicit TDMMain(QObject *parent = nullptr);
    ~TDMMain() override;

    // The start-up: language, single instance, connection, server, on-disk structure and
    // schema checks, the schema update offer. A refusal sets StartAborted. Errors it does not
    // catch (local connect failed, reconnect after the update failed, errors other than
    // database errors in the server login) pass to the caller, with StartAborted clear and the
    // connection closed.
    void DataModuleCreate();
    // Reads every shared text in the active language.
    void UpdateStrings();

    TFBConnection &Connection() { return FConnection; }
    TFBTransaction &Transaction() { return *FTransaction; }
    // The dispatcher every window of the program links its texts to (fifteen languages).
    TLangDispatcher *siLangDispatcher() const { return FsiLangDispatcher; }
    TSiLang *siLang() const { return FsiLang; }
    // A text of the module's table in the active language (English where it is empty).
    QString Text(const QString &Id) const;

    // The shared queries, on Connection and Transaction.
    TFBDataset *QryPatients;
    TFBDataset *QryMeasures;
    TFBDataset *Qry2430Periods;
    TFBDataset *Qry2430Measures;
    TFBDataset *QryTonaraPeriods;
    TFBDataset *QryTonaraMeasures;
    TFBDataset *QryTonMeasPartial;
    TFBDataset *QryTonWeights;
    TFBDataset *QryWeightsPartial;
    TFBDataset *QrySpO2Periods;
    TFBDataset *QrySpO2Events;
    TFBDataset *QryPWVRawDataR;
    TFBDataset *QryPWVRawDataL;

    // Statement, key, master link and grid settings of the queries.
    void SetPatientsQuery();
    void SetMeasuresQuery();
    void Set2430PeriodsQuery();
    void Set2430MeasuresQuery();
    void SetTonaraPeriodsQuery();
    void SetTonaraMeasuresQuery(); // also QryTonWeights
    void SetTonMeasPartialQuery(); // also QryWeightsPartial
    void SetPWVRawDataQuery();     // both transit-time queries
    void SetSpO2PeriodsQuery();
    void SetSpO2EventsQuery();
    // Sets up the queries, applies the user's saved grid layouts and opens the queries the
    // views show from the start.
    void OpenQueries();
    // Before the patient cursor moves: the RI-2430 edit frame forgets its reference period.
    void QryPatientsBeforeScroll(TFBDataset &DataSet);

    // The schema version (settings row SCHEMA_VERSION); 0 without that row.
    int GetSchemaVersion();
    // Writes a row of the settings table (insert or update) in a transaction of its own. A
    // database error is rolled back and reported through HandleFBException; false then.
    bool InsertSetting(const QString &Setting, const QString &Value);
    // The first column of the first row of a statement; 0, 0.0, day 0 or "" without a row or
    // for NULL. Errors reach the caller.
    int SelectOneInt(const QString &SQL);
    qint64 SelectOneInt64(const QString &SQL);
    TDateTime SelectOneDateTime(const QString &SQL);
    double SelectOneFloat(const QString &SQL);
    QString SelectOneString(const QString &SQL);
    double SelectOneFloatTA(TFBTransaction &Transaction, const QString &SQL);
    // Shows the translated message of a database-server error (by its Firebird error code).
    void HandleFBException(const EFBError &E);
    // The text HandleFBException shows.
    QString FBExceptionText(const EFBError &E) const;

private:
    void StartUp();
    void Refuse();
    void ConnectLocal();
    // False when the user cancelled the login dialog.
    bool ConnectServer();
    bool CheckServer();
    void InitQuery(TFBDataset *Query, const QString &Name);

    TFBConnection FConnection;
    std::unique_ptr<TFBTransaction> FTransaction;
    TLangDispatcher *FsiLangDispatcher;
    TSiLang *FsiLang;
};

// The one data module of the program (null when none exists).
extern TDMMain *DMMain;

// ---- Routines of the data module's unit ----------------------------------------------------

// The content of a settings row, its name compared in upper case and passed as a parameter;
// "" without a row or for NULL.
QString ReadDbSetting(const QString &Name);

// Limits of the whole period, of the day and of the night.
struct TBpLimits
{
    int Sys = 0;
    int Dia = 0;
    int Puls = 0;
    int Map = 0;
    int PP = 0;
};
// The rows 2430_LIMIT_{SYS,DIA,PULS,MAP,PP}_{TOTAL,DAY,NIGHT} (TON_LIMIT_... for the
// self-measurement) into the limits: a row whose content is no integer sets that limit's
// default (SYS 135, DIA 85, PULS 100, PP 50, MAP 100, by day 110); without a row the limit keeps
// the caller's value.
void Read2430Limits(TBpLimits &Total, TBpLimits &Day, TBpLimits &Night);
void ReadTonLimits(TBpLimits &Total, TBpLimits &Day, TBpLimits &Night);
// PermanentGdtExport := the settings row PERMANENT_GDT_EXPORT is "YES" (without case).
void ReadPermanentGdtExport();
// The number proposed for a new patient: one above the first patient number (in sort order)
// whose successor is free; "1" for an empty table; empty, with a message, when the numbers are
// used up.
void NextFreePatientNo(QWidget *Owner, QString &PaNo);
// Fills a list of search fields: the five search texts with the number of their column in
// QryPatients as item data (-1 while the query is not open).
void FillPatientSearchFields(QComboBox *List);

// The text of an ABI device error code.
QString AbiErrorText(int Code);
// Leg divided by the greater arm value; 0 when that is 0.
double CalcAbi(int ArmLeft, int ArmRight, int Leg);
// Body-mass index; 0 for a height of 0 or less.
double CalcBmi(double SizeCm, double WeightKg);

// Value colours of the ABI views.
extern const QColor clValueRed;   // red 255, green 0, blue 0
extern const QColor clValueGreen; // red 0, green 128, blue 0
extern const QColor clValueBlack;
QColor SysValueColor(int Value);
QColor DiaValueColor(int Value);
QColor PPValueColor(int Value);
QColor ArmDiffColor(int Value);
QColor AbiValueColor(double Value);
QColor ArrhythmiaColor(bool DatePreIsNull, int Count);

// The tag of a control or chart series: its "Tag" property (0 when none).
int ObjectTag(const QObject *Object);
void SetObjectTag(QObject *Object, int Tag);

// Every direct child label of the panel: shown when its tag is -1 and Visible is set, else
// hidden; other children stay as they are.
void SetPanelLabelsVisible(QWidget *Panel, bool Visible);
// Frees every series of the chart, from the last to the first.
void FreeAllSeries(QChart *Chart);
// Frees the series with tag -1 (respectively -2), from the last to the first.
void FreeSeriesTag1(QChart *Chart);
void FreeSeriesTag2(QChart *Chart);
// Empties every series of the chart; the series stay.
void ClearAllSeries(QChart *Chart);
// CopyPath when that folder exists, else PdfPath when that folder exists, else "".
QString ChoosePdfFolder(const QString &PdfPath, const QString &CopyPath);
// The text as an SQL string literal (single quotes, inner quotes doubled); NULL for an empty
// text when NullIfEmpty is set. For SQL scripts written out; statements of the program pass
// values as parameters.
QString SqlStrOrNull(const QString &Text, bool NullIfEmpty);
