#pragma once

// An in-memory model of a database's schema, read from the Firebird system tables through a
// TDbClass: tables and views with columns, keys, foreign keys, indices and triggers; domains,
// procedures, generators and the product's schema version. From it: the structure listing,
// the difference report between two models, the order in which tables can be created, a grant
// script, identifier strings of rows and record-merge scripts.

#include "qvu/core/QvuLinkList.h"
#include "qvu/dbadmin/QvuDb.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

enum TDataType {
    dtUnknown, dtVarChar, dtChar, dtIntUnsigned8, dtIntSigned8, dtIntUnsigned16, dtIntSigned16, dtIntUnsigned32,
    dtIntSigned32, dtIntUnsigned64, dtIntSigned64, dtBoolean, dtDoublePrecision, dtSinglePrecision, dtBCD,
    dtCurrency, dtNumeric, dtDecimal, dtDate, dtTime, dtDateTime, dtBlob, dtMemo,
};
QString DataTypeName(TDataType Type);
TFieldSuperType DataTypeSuperType(TDataType Type);
// The data type of a Firebird native type (rdb$field_type) and blob sub type.
TDataType FbNativeDataType(int NativeType, int SubType);

enum TTableType { ttTable, ttView, ttExternalTable, ttMonitoringTable, ttGttPreserve, ttGttDelete };
QString TableTypeName(TTableType Type);

enum TFkRule { fkrNone, fkrRestrict, fkrSetNull, fkrCascade };
QString FkRuleName(TFkRule Rule);
TFkRule ParseFkRule(const QString &Text);

enum TGrantRight { grSelect, grInsert, grUpdate, grDelete, grReference };
using TGrantRights = TSet<TGrantRight, 5>;
enum TGrantee { geeUser, geeRole, geeUnixGroup, geeProcedure, geeTrigger, geeView, geePublic };

class TTableNode;
class TDbStructure;

class TDomain : public TListNode
{
public:
    QString Name;
    int Length = 0;
    int NativeType = 0;
    TDataType DataType = dtUnknown;
    int SubType = 0;
    int Precision = 0;
    int Scale = 0;
    bool Required = false;
    QString Validation;
    QString ComputedBy;
    QString Default;
    QString Comment;

    TFieldSuperType SuperType() const { return DataTypeSuperType(DataType); }
    // The name in display form; with Len > 0 and a comment: the comment (cut near Len), a
    // blank and the display name in brackets.
    QString DisplayName(int Len = 0) const;
};

class TFieldNode : public TDomain
{
public:
    TDomain *Domain = nullptr; // the named domain the column is based on (not owned)
    int PkIndex = 0;           // 1-based position in the primary key, 0 outside it
    bool FkField = false;      // child column of a foreign key of its table
    TTableNode *Table = nullptr;

    // "(PF)", "(PK)", "(FK)" / "(FK*)" for a required foreign-key column, else empty.
    QString KeyMarker() const;
    bool DataTypeIsInteger() const;
};
using TFieldArray = QList<TFieldNode *>;

class TFieldList : public TLinkList
{
public:
    TFieldNode *FindField(const QString &Name) const;
    int PrimaryKeyFieldCount() const;
    TFieldArray PrimaryKeyFields() const;
    QList<int> PkColumns() const;
    QStringList PkColumNames() const;
    QString PrimaryKeyFieldNames(const QString &Separator) const;
    QString PrimaryKeyWithMarkers(const QString &Separator) const;
    TFieldArray BlobFields() const;
};

struct TFkFields
{
    TFieldNode *ParentField = nullptr;
    TFieldNode *ChildField = nullptr;
};
using TFkFieldArray = QList<TFkFields>;

class TFkNode : public TListNode
{
public:
    QString Name;
    QString ParentTable;
    TTableNode *ParentTableNode = nullptr;
    QString ChildTable;
    TTableNode *ChildTableNode = nullptr;
    QString ChildName;
    QString ConstraintName;
    QString IndexName;
    QString ParentFields; // "A,B"
    QString ChildFields;
    TFkRule UpdateRule = fkrNone;
    TFkRule DeleteRule = fkrNone;

    QString ComparisonString() const override { return Name; }
    QString Describe() const;
    void Dump(QStringList &Lines) const;
    TFkFieldArray GetFieldArray() const;
    TFieldArray GetParentFields() const;
    TFieldArray GetChildFields() const;
    bool MandatoryParent() const;
};

class TTrigger : public TListNode
{
public:
    QString Table;
    QString Name;
    int SequenceNr = 0;
    QString Description;
    bool IsActive = true;
    QString ComparisonString() const override { return Name; }
};

class TIndex : public TListNode
{
public:
    QString Table;
    QString Name;
    bool Active = true;
    bool Unique = false;
    bool Descending = false;
    QString Fields; // "A, B"
    QString Expression;
    QString ComparisonString() const override { return Name; }
};

class TGenerator : public TListNode
{
public:
    QString Name;
    QString Description;
    TDbStructure *Structure = nullptr;
    QString ComparisonString() const override { return Name; }
};

class TProcedure : public TListNode
{
public:
    QString Name;
    int Id = 0;
    int InputParams = 0;
    int OutputParams = 0;
    QStringList Description;
    QStringList Source;
    TDbStructure *Structure = nullptr;
    QString ComparisonString() const override { return Name; }
};

class TProcedureList : public TLinkList
{
public:
    TProcedure *Find(const QString &Name) const;
};

// One column of a row identifier: its node, its content (quotes removed) and whether it is NULL.
struct TIdField
{
    TFieldNode *Field = nullptr;
    QString Content;
    bool IsNull = false;
};
using TIdFieldArray = QList<TIdField>;

class TTableNode : public TListNode
{
public:
    explicit TTableNode(const QString &Name);
    ~TTableNode() override;

    QString Name;
    TFieldList Fields;
    QString Comment;
    int MaxNameLength = 0;
    TLinkList ChildFkList;          // the keys this table holds, by name
    QList<TFkNode *> ParentFkList;  // the keys that reference this table (not owned)
    TLinkList IndexList;
    TLinkList TriggerList;
    TTableType TableType = ttTable;
    TDbStructure *Structure = nullptr;

    QString ComparisonString() const override { return Name; }
    TFkNode *FindChildFk(const QString &Name) const;
    TIndex *FindIndex(const QString &Name) const;
    TTrigger *FindTrigger(const QString &Name) const;
    TFieldNode *NameField() const;
    TFieldNode *NrField() const;
    TFieldNode *IdentifierField() const;

    // Identifier strings: the key values of a row as SQL literals joined by ",".
    QString PkAsIdString(const TDbQuery &Dataset) const;
    QString FieldsAsIdString(const TDbQuery &Dataset, const TFieldArray &Fields) const;
    TIdFieldArray CrackIdString(const QString &IdString) const;
    TIdFieldArray CrackIdString(const QString &IdString, const TFieldArray &Fields) const;
    QVariantList IdStringAsVarArray(const QString &IdString) const;
    QString IdStringAsSqlExpr(const QString &IdString, const QString &TableAlias) const;
    QString IdFieldsAsSqlExpr(const TIdFieldArray &IdFields, const QString &TableAlias) const;
    static bool IdStringIsNull(const QString &IdString);

private:
    TDbClass Db() const;
};

// Tables by name, with a look-up table so that finding a table does not walk the list.
class TTableList : public TLinkList
{
public:
    TTableNode *Find(const QString &Name) const;
    // Frees every table (Clear sends no notices, so the look-up table is emptied here too).
    void ClearTables();
    // Each table's name, with its node kept in Objects (when given).
    void FillStrings(QStringList &Strings, QList<TTableNode *> *Objects = nullptr) const;

protected:
    void ListChanged(TListNode *Node, TListChange Change) override;

private:
    QHash<QString, TTableNode *> FByName;
};

class TDbStructure : public TListNode
{
public:
    explicit TDbStructure(TDbClass Db);
    ~TDbStructure() override;

    TDbClass Db() const { return FDb; }
    const TTableList &TableList() const { return FTableList; }
    const TLinkList &GeneratorList() const { return FGeneratorList; }
    const TProcedureList &ProcedureList() const { return FProcedureList; }
    const TLinkList &DomainList() const { return FDomainList; }
    int SchemaVersion() const { return FSchemaVersion; }

    void Clear();
    bool IsFilled() const;
    // Fills the model; false when the progress callback asked to stop. A null Trans: the
    // database layer's default transaction.
    virtual bool Read(const TProgressProc &Progress, bool IncludeSystemTables, const QString &IgnoreTablePrefixes,
                      TFBTransaction *Trans) = 0;

    TTableNode *FindTable(const QString &Name) const { return FTableList.Find(Name); }
    TGenerator *FindGenerator(const QString &Name) const;
    TDomain *FindDomain(const QString &Name) const;
    TTrigger *FindTrigger(const QString &Name) const;
    TIndex *FindIndex(const QString &Name) const;

    void Dump(QStringList &Lines) const;
    void DifferenceReport(QStringList &Lines, const TDbStructure &ToStructure) const;
    // All tables, each after the tables it references (a cycle of keys ends; see the .cpp).
    QList<TTableNode *> GetTableCreationOrder() const;

protected:
    TDbClass FDb;
    TTableList FTableList;
    TLinkList FGeneratorList;
    TProcedureList FProcedureList;
    TLinkList FDomainList;
    QHash<QString, TDomain *> FDomainByName;
    int FTableMaxLen = 0;
    int FTriggerMaxLen = 0;
    int FGenMaxLen = 0;
    int FIndexMaxLen = 0;
    int FDomainMaxLen = 0;
    int FSchemaVersion = 0;
};

enum TMergeTableAction { mtaUpdate, mtaMerge };

class TMergeTableNode : public TListNode
{
public:
    int IndentLevel = 0;
    TTableNode *Table = nullptr;
    TFkNode *Fk = nullptr;
    TFieldNode *IdField = nullptr;
    TMergeTableAction Action = mtaUpdate;
    bool TableLoop = false;
};

class TFbStructure : public TDbStructure
{
public:
    explicit TFbStructure(TDbClass Db) : TDbStructure(Db) {}

    bool Read(const TProgressProc &Progress, bool IncludeSystemTables, const QString &IgnoreTablePrefixes,
              TFBTransaction *Trans) override;
    void MakeGrantScript(QStringList &Script, TGrantRights Rights, bool GrantProcedureExecute, TGrantee Grantee,
                         const QString &GranteeName) const;
    void MakeMergeTableScript(TTableNode *RootTable, QStringList &Script, bool AddDeleteCommand) const;
    void GetMergeTableObjectCount(TTableNode *RootTable, QStringList &Script) const;
    // The merge plan of a root table and its status (0 usable, 1 no key, 2 compound key,
    // 3 non-integer key).
    int BuildMergeTableList(TTableNode *RootTable, TLinkList &List) const;
};
