#pragma once

// What every migration shares: the pre-scan with the list of patients that cannot be
// migrated, the matching, the mapping of source columns onto the target's "update or insert"
// statements, the patient row and the log.
//
// A mapping is data: one entry per target column with its parameter, the source column and
// the value rule, so each source schema's differences are its column lists. The target
// statements are prepared once per run (TDM::DestStatement); each row costs its lookup,
// perhaps a generator value, and the statement's execution.

#include "konverter/UntPatientMatch.h"
#include "konverter/UntSourceValues.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TConvertHost;
class TDM;
class TFBParam;
class TFBStatement;
class TFBTransaction;

// How a target column gets its value from the source row.
enum class TRule {
    Code,           // set by the migration's code (ids, parent ids, device codes, ...)
    Null,           // always NULL
    Integer,        // NULL written as 0
    Float,          // NULL written as 0
    IntegerOrNull,  // NULL kept
    FloatOrNull,    // NULL kept
    PositiveOrNull, // above 0.01, else NULL
    DateTime,       // NULL written as the zero date-time
    Date,           // the date part, NULL kept
    AsIs,           // the value with its type, NULL kept, blobs byte for byte
    Text,           // as delivered, NULL written as an empty text
    TextOrNull,     // as delivered, empty (or NULL) written as NULL
    TextKeepNull,   // as delivered, NULL kept
    TableText,      // through the code-page table (NONE sources), NULL as empty
    TableOrNull,    // through the table, empty (tested before the conversion) as NULL
    TableKeepNull,  // through the table, NULL kept
    UpperAscii,     // as delivered, letters a to z upper-cased
};

// One target column: its parameter, the source column it comes from and the rule.
struct TColumnMap
{
    QString Column;
    QString Param;
    QString Source;
    TRule Rule;
};
using TColumnMaps = QList<TColumnMap>;

// The four cuff positions of an ABI measure: column suffix and parameter suffix.
struct TCuff
{
    const char *Column; // "left_top"
    const char *Param;  // "lt"
};
extern const TCuff Cuffs[4];
// One column per cuff: Kind + position ("osz_factor_left_top"), parameter Param + position
// ("olt"), from the source column SourceKind + position.
TColumnMaps CuffColumns(const QString &Kind, const QString &Param, const QString &SourceKind, TRule Rule);
// The columns of an ABI measure every source has: id, patient, date, per cuff the systolic and
// diastolic pressure, pulse and arrhythmia value (as integers, from SourcePrefix + the name:
// "sys_pre_left_top" for SourcePrefix "pre_"), and the remarks.
TColumnMaps MeasureBaseMaps(const QString &SourcePrefix, TRule Remarks);

// "update or insert into <table> (<columns>) values (:<params>)" without MATCHING: the
// primary key (the first column) decides between update and insert.
QString UpsertSql(const QString &Table, const TColumnMaps &Maps);

// Binds a target statement to a source cursor through a mapping: the parameters and source
// columns are looked up once, each row sets every mapped parameter by its rule.
class TRowWriter
{
public:
    TRowWriter(TDM &Dm, const QString &Table, const TColumnMaps &Maps, TFBStatement &Source, const TSourceTexts &Texts);

    // A parameter the code sets (rule Code).
    TFBParam &Param(const QString &Name);
    // Sets every mapped parameter from the source's current row and executes the statement.
    void Write();

private:
    struct TBinding
    {
        TFBParam *Param;
        int SourceIndex;
        TRule Rule;
    };
    TFBStatement &FTarget;
    TFBStatement &FSource;
    TSourceTexts FTexts;
    std::vector<TBinding> FBindings;
};

// A source patient as the migrations log it, and the target patient it becomes (PaID 0: the
// patient is skipped with all its rows).
struct TSourcePatient
{
    QString Number;
    QString Name;
    QString PreName;
    TDestPatient Dest;
};

// The child rows of one parent row: the source cursor with its parameter (the parent's source
// id), the target writer with its id and parent-id parameters, and the generator of new ids.
struct TChildRows
{
    TFBStatement &Cursor;
    QString CursorParam;
    TRowWriter &Writer;
    QString IdParam;
    QString ParentParam;
    QString Generator;
};

class TConvertRun
{
public:
    // Source: the source's transaction; Texts: how its texts are read; OldestGeneration: the
    // source has the oldest generation's tables.
    TConvertRun(TDM &Dm, TConvertHost &Host, TFBTransaction &Source, const TSourceTexts &Texts, bool OldestGeneration);
    virtual ~TConvertRun();
    TConvertRun(const TConvertRun &) = delete;
    TConvertRun &operator=(const TConvertRun &) = delete;

protected:
    // The pre-scan and, when it lists patients, the list dialog. False when the user cancelled
    // there: nothing is written, the window shows no end message.
    bool CheckPatients();
    // A forward-only cursor on the source (freed with the run).
    TFBStatement &SourceCursor(const QString &SQL);
    // Opens the patient cursor and walks its patients: moves the progress, shows each patient,
    // asks the matching which target patient it becomes and calls Migrate for those it takes.
    void ForEachPatient(TFBStatement &Patients, const std::function<void(const TSourcePatient &Patient)> &Migrate);
    // The patient row of the ABI and NX sources (their patients tables have the same columns).
    void WritePatient(TFBStatement &Source, const TDestPatient &Patient);
    // "OK (Patient): " with the source number, name and first name (and Extra after a blank).
    void LogPatient(const TSourcePatient &Patient, const QString &Extra = QString());
    // The ABI measure on the cursor's row under the target patient: found again by its date,
    // else a new id. Returns the target measure id.
    int WriteMeasure(TFBStatement &Measures, TRowWriter &Writer, int PaID);
    // The child rows of the source parent under the target parent: each found again by Lookup
    // (on the cursor's row), else a new id from the generator. BeforeWrite sets what the code
    // sets for a row, AfterWrite logs it.
    void WriteChildren(const TChildRows &Rows, qint64 SourceParent, int TargetParent, const std::function<int()> &Lookup,
                       const std::function<void(int Id)> &BeforeWrite = {}, const std::function<void()> &AfterWrite = {});
    // The rows of an ABI measure's profile cursor (pr_id, pos, prid_migrated).
    void WriteProfiles(const TChildRows &Rows, qint64 SourceMeID, int MeID);
    void Log(const QString &Id, const QString &Rest);

    TDM &FDm;
    TConvertHost &FHost;
    TFBTransaction &FSource;
    TSourceTexts FTexts;
    TPatientMatch FMatch;

private:
    std::vector<std::unique_ptr<TFBStatement>> FCursors;
    std::unique_ptr<TRowWriter> FPatientWriter;
};
