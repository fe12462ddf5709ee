#pragma once

// Business objects: one object stands for one row of one table; it loads itself by a where
// condition, saves itself as an insert or an update (a new key generated when it has none) and
// deletes itself, with hooks around each step. A concrete class supplies the table, the
// database class, the key, the SQL texts and the mapping of its fields. The attribute-value
// operations give the attribute editor a typed view of one stored value without knowing the
// class.

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuLinkList.h"
#include "qvu/dbadmin/QvuDb.h"

#include <QBuffer>
#include <QString>

enum TAttrValType { avtString, avtMemo, avtFloat, avtInteger, avtDate, avtTime, avtDateTime, avtBoolean, avtBlob, avtNoData };

// What AttrValAccess reads or writes: the text, the blob stream and a size.
struct TAttrValData
{
    QString Text;
    QBuffer *Blob = nullptr;
    qint64 Size = 0;
};

class TBusoBaseObject : public TListNode
{
public:
    TBusoBaseObject();
    ~TBusoBaseObject() override;

    // The value accessor: code 0 stores Text as the value, 1 as memo text, 2 fetches the text,
    // 3 the blob size (Size), 4 the blob stream (Blob, owned by the object), 5 the value's size.
    virtual void AttrValAccess(quint8 Code, TAttrValData &Data) = 0;

    virtual void LoadFromDb(const QString &WhereExpr, bool SkipBlobs, TFBTransaction *Trans);
    virtual void SaveToDb(TFBTransaction *Trans);
    virtual void DeleteFromDb(TFBTransaction *Trans);

    // What a concrete class supplies (the base raises "Abstract error" for what is missing).
    virtual void LoadBlob(const QString &WhereExpr, const QString &FieldName, TFBTransaction *Trans);
    virtual TDbClass Db() const;
    virtual void CopyFrom(const TBusoBaseObject &Original, bool CopyPrimaryKey);
    virtual QString PrimaryKeyExpression() const;
    virtual bool IsPrimaryKeyEmpty() const;
    virtual int GetId() const;
    virtual void GenerateId(TFBTransaction *Trans);
    virtual void LoadFields(TDbQuery &Query, bool SkipBlobs);
    virtual void SaveFields(TFBStatement &Statement);
    virtual QString InsertSql() const;
    virtual QString UpdateSql() const;
    virtual QString InsertOrUpdateSql() const;
    virtual QBuffer *GetBlobField(const QString &FieldName);
    virtual void SetBlobLoaded(const QString &FieldName, bool Loaded);
    virtual void TruncStrings();
    virtual void TruncAllStrings();
    virtual QString TableName() const { return QString(); }

    virtual void BeforeLoad(TFBTransaction *Trans) { Q_UNUSED(Trans); }
    virtual void AfterLoad(TFBTransaction *Trans) { Q_UNUSED(Trans); }
    virtual void BeforeSave(TFBTransaction *Trans) { Q_UNUSED(Trans); }
    virtual void AfterSave(TFBTransaction *Trans) { Q_UNUSED(Trans); }
    virtual void BeforeDelete(TFBTransaction *Trans) { Q_UNUSED(Trans); }
    virtual void AfterDelete(TFBTransaction *Trans) { Q_UNUSED(Trans); }

    bool IsInDb() const { return FIsInDb; }
    const QString &Generator() const { return FGenerator; }

    // The attribute-value operations; all but AttrValClear, AttrValGetBlobSize and
    // AttrValBlobMemoryStream accept a null object (store nothing, give an empty value).
    void AttrValClear();
    static void AttrValSetString(TBusoBaseObject *Obj, const QString &Value, TAttrValType Type);
    static void AttrValSetFloat(TBusoBaseObject *Obj, double Value);
    static void AttrValSetInteger(TBusoBaseObject *Obj, qint64 Value);
    static void AttrValSetDateTime(TBusoBaseObject *Obj, TDateTime Value, TAttrValType Type);
    static void AttrValSetBoolean(TBusoBaseObject *Obj, bool Value);
    static QString AttrValGetString(TBusoBaseObject *Obj);
    static double AttrValGetFloat(TBusoBaseObject *Obj);
    static qint64 AttrValGetInteger(TBusoBaseObject *Obj);
    static TDateTime AttrValGetDateTime(TBusoBaseObject *Obj);
    static bool AttrValGetBoolean(TBusoBaseObject *Obj);
    qint64 AttrValGetBlobSize();
    QBuffer *AttrValBlobMemoryStream();
    static qint64 AttrValSize(TBusoBaseObject *Obj);
    static bool AttrValIsEmpty(TBusoBaseObject *Obj, TAttrValType Type);
    static QString AttrValDisplay(TBusoBaseObject *Obj, TAttrValType Type, int Decimals);
    static QString AttrValShort(TBusoBaseObject *Obj, TAttrValType Type, int Decimals);

protected:
    QString FGenerator;
    QString FBlobFields;
    bool FIsInDb = false;
};

// The registry of business-object classes by table name (the system registers none).
class TBusoTableNode : public TListNode
{
public:
    using TFactory = TBusoBaseObject *(*)();
    TBusoTableNode(const QString &ATableName, TFactory AClassType) : TableName(ATableName), ClassType(AClassType) {}
    QString TableName;
    TFactory ClassType;
};

class TBusoTableList : public TLinkList
{
public:
    // The node with exactly that (trimmed) name; null for an empty name or none.
    TBusoTableNode *FindTable(const QString &TableName) const;
};

TBusoTableList &BusoTableList();
