#pragma once

// The converter's data module: the five connections (four kinds of source and the target),
// their transactions, the settings of the main program's and the ABI program's installation,
// the program's language, and the lookups every migration asks the target.
//
// All target work of a run goes through ConnDest/TransDest: the lookups, the generator values
// and every write, committed once by the migration. The target statements are prepared at
// their first use in a run and kept until ReleaseRun(), so a statement is prepared once per
// run however many rows it serves.

#include "qvu/core/QvuDateTime.h"
#include "qvu/db/QvuFBStatement.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <unordered_map>

class TIniSettings;
class TLangDispatcher;
class TRegistrySettings;
class TSettings;

// Registers the text tables of the program's windows (done by TDM and the windows).
void InitKonverterResources();

// The machine key of the ABI program's installation.
extern const QString AbiRegKey; // "Software/Orvana/ABI"

class TDM : public QObject
{
    Q_OBJECT
public:
    // ProgramFolder (with a trailing "/"): where "vitalognx5.ini" is looked for.
    explicit TDM(const QString &ProgramFolder, QObject *parent = nullptr);
    ~TDM() override;

    // The language of the program's windows: the machine store's Misc/ActiveLanguage
    // (1 German, 2 English, ...); the library's windows follow.
    void DataModuleCreate();

    const QString &ProgramFolder() const { return FProgramFolder; }
    TLangDispatcher *siLangDispatcher() const { return FsiLangDispatcher; }

    // The main program's server-connection file, read only.
    TIniSettings &VitalogIni() const { return *FVitalogIni; }
    // The machine stores of the main program and of the ABI program, read only.
    TRegistrySettings &VitalogMachine() const { return *FVitalogMachine; }
    TRegistrySettings &AbiMachine() const { return *FAbiMachine; }

    TFBConnection ConnSrcABI;
    TFBConnection ConnSrcVl3;
    TFBConnection ConnSrcVlNx4;
    TFBConnection ConnSrcVlNx5;
    TFBConnection ConnDest;
    TFBTransaction TransSrcABI;
    TFBTransaction TransSrcVl3;
    TFBTransaction TransSrcVlNx4;
    TFBTransaction TransSrcVlNx5;
    TFBTransaction TransDest;

    // ---- The target, in TransDest ------------------------------------------------------------

    // The statement of this text on TransDest, prepared at its first use in the run.
    TFBStatement &DestStatement(const QString &SQL);
    // Frees the run's target statements (before the target is disconnected).
    void ReleaseRun();

    // Lookups by natural key: the first column of the first row, 0 when there is none.
    int GetABIMeID(int PaID, const QDateTime &DatePre);
    int GetPeID(int PaID, const QString &Device, const QDateTime &StartDate, const QDateTime &EndDate);
    int GetMeID(int PeID, const QDateTime &DateTime);
    int GetPrID(int MeID, const QString &Pos, int PrMigrated);
    int GetPwtID(int MeID, const QString &Pos, int PwtMigrated);
    int GetWeID(int PeID, const QDateTime &DateTime);
    int GetEvID(int PeID, const QDateTime &StartTime);
    int GetTplID(const QString &Name);
    // The first column of the first row of a statement without parameters on the target, as
    // an integer (0 without a row or for NULL).
    int SelectOneInt(const QString &SQL);
    // The next value of a table's generator on the target (the layer's generator routine:
    // generator values are never given back, whichever transaction draws them).
    int NextId(const QString &Generator);
    // The next free patient number of the form n + "-B", empty when none is left.
    QString GetMaxPaNo();

    // ---- Any connection ----------------------------------------------------------------------

    // The first column of the first row as text, on the given connection and transaction.
    static QString SelectOneString(const QString &SQL, TFBTransaction &Transaction);
    // The settings row SCHEMA_VERSION as an integer; 0 without the row or for NULL.
    static int GetSchemaVersion(TFBTransaction &Transaction);

    // ---- Pulse-wave velocities of schema-41 measures -----------------------------------------

    // For each of the measures whose patient's size lies within 10 to 300 cm and which has a
    // pulse-wave transit time: both baPWV values from the database procedure pwv_20 (NULL
    // giving 0), the patient's size as the measure's size, then cfPWV = max(0, 0.833 x the
    // greater baPWV - 2.333). In TransDest; other measures are not touched.
    void ExecScrBlock(const QList<int> &MeasureIds);

private:
    int FirstInt(TFBStatement &Statement);

    QString FProgramFolder;
    TLangDispatcher *FsiLangDispatcher;
    std::unique_ptr<TIniSettings> FVitalogIni;
    std::unique_ptr<TRegistrySettings> FVitalogMachine;
    std::unique_ptr<TRegistrySettings> FAbiMachine;
    std::unordered_map<QString, std::unique_ptr<TFBStatement>> FDestStatements;
};

// The one data module of the program (null when none exists).
extern TDM *DM;
