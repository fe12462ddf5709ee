#pragma once

// The main data module of VitalogNX and the state of its unit.
//
// TDMMain owns the database connection, the default read-committed transaction and the
// queries every view of the program works on; its start-up (DataModuleCreate) decides whether
// the program may run at all: language, single instance, connection (local embedded engine or
// server with the login dialog), server version, on-disk structure and schema, with the offer
// to bring an older schema up to the current one.
//
// The unit is split by area, each a file pair of its own:
//   UntDMMain          the data module, the unit's state and texts, the database helpers
//   UntDMMainStartup   start-up and login: single instance, passwords, server login, checks
//   UntDMMainQueries   the shared queries of the views, patient numbers and search fields
//   UntDMMainSettings  rows of the settings table: limits, GDT export switch
//   UntDMMainValues    value and colour rules, ABI error texts, SQL literals, PDF folder
//   UntDMMainCharts    chart series and panel label helpers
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
#include "qvu/db/QvuFBDataSource.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/db/QvuFBWait.h"
#include "qvu/settings/QvuSettings.h"
#include "qvu/ui/QvuTranslation.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// ---- Names of the program's settings -------------------------------------------------------

// Key prefix of the per-user and machine stores.
extern const QString VitalogRegKey;      // "Software/Orvana/VitalogNX"
// The ini file of the server connection, in the program folder.
extern const QString VitalogIniFileName; // "vitalognx5.ini"
// The local database file, in <common data folder>/Orvana/VitalogNX/.
extern const QString VitalogDbFileName;  // "vitalog5.fdb"

// Seconds a write of the program waits for a row another workstation holds locked before it
// gives up with a message (the data module's connection gives it to every transaction).
constexpr int DbLockTimeout = 5;
// Seconds the server-mode attach waits for a server that does not answer.
constexpr int DbConnectTimeout = FBProgramConnectTimeout;
// A database call still waiting after DbAnswerCheck seconds makes the program check the server
// with a short attach of its own (at most DbAnswerProbe seconds); a server that does not
// answer that either is given up and said: within about 15 seconds, never for ever. The same
// bound as every program's (Dbkeeper, Konverter).
constexpr int DbAnswerCheck = FBProgramAnswerCheck;
constexpr int DbAnswerProbe = FBProgramAnswerProbe;
// The same while the program ends: it waits a few seconds at most for a server that does not
// answer.
constexpr int DbEndAnswerCheck = 1;
constexpr int DbEndAnswerProbe = 3;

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
// The self-measurement partial range as the profile pages' date pickers last set it: its first
// and last day (the series editor reads them on WM_TON_DATE_RANGE).
extern TDateTime PartialStart;
extern TDateTime PartialEnd;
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

// ---- The data module -----------------------------------------------------------------------

class TDMMain : public QObject
{
    Q_OBJECT
public:
    explicit TDMMain(QObject *parent = nullptr);
    ~TDMMain() override;

    // The start-up (UntDMMainStartup.cpp): language, single instance, connection, server,
    // on-disk structure and schema checks, the schema update offer. A refusal sets StartAborted. Errors it does not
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

    // The shared queries, on Connection and Transaction (set up in UntDMMainQueries.cpp).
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
    // The data source of each shared query (Src... for Qry...), whose data-change handler the
    // views install.
    TFBDataSource *SrcPatients;
    TFBDataSource *SrcMeasures;
    TFBDataSource *Src2430Periods;
    TFBDataSource *Src2430Measures;
    TFBDataSource *SrcTonaraPeriods;
    TFBDataSource *SrcTonaraMeasures;
    TFBDataSource *SrcTonMeasPartial;
    TFBDataSource *SrcTonWeights;
    TFBDataSource *SrcWeightsPartial;
    TFBDataSource *SrcSpO2Periods;
    TFBDataSource *SrcSpO2Events;
    TFBDataSource *SrcPWVRawDataR;
    TFBDataSource *SrcPWVRawDataL;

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
    // "Another workstation is working on this record": a row stayed locked past DbLockTimeout.
    QString RecordBusyText() const;
    // The server cannot be reached: what HandleFBException shows for a lost connection.
    QString ConnectionLostText() const;
    // The server took the call but did not answer: what HandleFBException shows then.
    QString NoAnswerText() const;
    // The connection broke during a command and is whole again; the command was not done.
    QString ConnectionRenewedText() const;
    // True from a lost connection until the program attached again (the connection does
    // that itself: the next database call attaches again first, see TFBConnection).
    bool ConnectionLost() const { return FConnection.Broken(); }
    // The lists whose rows could not be read for their master's row (they show none) read
    // again; a failure is said as any database error. The main window calls it at every page
    // change, so that a page left empty by a server that did not answer fills once it does.
    void ReadFailedListsAgain();
    // True while a list that follows Master (the readings of a period) could not read its rows
    // for Master's current row: what needs them (printing, deleting, changing the period) waits.
    bool FollowersReadFailed(const TFBDataset *Master) const;
    // The program ends: it asks nothing more of a server that does not answer. A lost
    // connection is not attached to again, and a loss said before is not said again; a server
    // that stops answering only now is given up within a few seconds (DbEndAnswerCheck, a busy
    // one still answers the check and is waited for) and said once.
    void BeginEnding();

private:
    void StartUp();
    void Refuse();
    void ConnectLocal();
    // False when the user cancelled the login dialog.
    bool ConnectServer();
    // Why a server attach failed when the server itself was not reached: it did not answer
    // within the connect timeout, or nothing answers at its address; empty for other failures
    // (a wrong login, a missing database). ElapsedMs: how long the attach took.
    QString ServerNotReachedText(const EFBError &E, qint64 ElapsedMs) const;
    bool CheckServer();
    void InitQuery(TFBDataset *Query, const QString &Name);
    // After a new attachment: the open lists read again (once no dialog is open).
    void ReadListsAgain();
    // The open lists Which picks read again, a master before the lists that follow it; the
    // first failure is said and ends the round.
    void RefreshLists(const std::function<bool(const TFBDataset &)> &Which);
    // A detail list that could not read its rows says so; its views and the lists below it
    // then show nothing.
    void ListReadFailed(TFBDataset &DataSet, const EDatabaseError &Error);

    // Errors of a lost connection within this time after its box are the same loss.
    static constexpr int LostRepeatQuietMs = 1000;

    TFBConnection FConnection;
    std::unique_ptr<TFBTransaction> FTransaction;
    QElapsedTimer FLostSaidAt;
    // A box said the present loss of the connection (until the program attached again).
    bool FLossSaid = false;
    bool FEnding = false;
    bool FListsToRead = false;
    // The lists whose last read failed (ListReadFailed), until one succeeds.
    QSet<const TFBDataset *> FFailedLists;
    TLangDispatcher *FsiLangDispatcher;
    TSiLang *FsiLang;
};

// The one data module of the program (null when none exists).
extern TDMMain *DMMain;
// The dispatcher the program's windows link their texts to: the data module's, else (without a
// data module) that of the program's translation module, which has the same languages.
TLangDispatcher *ProgramLangDispatcher();

// The data module; EQvuError when there is none (the unit's routines that work on it).
TDMMain &RequireDMMain();
