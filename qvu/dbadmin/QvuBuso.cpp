/*
 * Loads, saves and deletes the table row behind an object, and converts attribute values to and
 * from text. The row methods are fixed sequences that call before and after hooks and the SQL, key
 * and field methods of a derived class; the base versions of the latter throw. FIsInDb links the
 * calls: a load or save sets it, a delete clears it, and the next save uses it to choose update or
 * insert. The typed AttrVal setters and getters share one text form passed through AttrValAccess,
 * whose number selects the operation. A program-wide table list is searched by name.
 */
#include "qvu/dbadmin/QvuBuso.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBStatement.h"

#include <memory>

namespace {

// Throwing at run time instead of using pure virtual methods lets a derived class override only
// what it uses. The noreturn mark is what allows the value-returning stubs below to have no return
// statement.
[[noreturn]] void Abstract(const char *What)
{
    throw EQvuError(QStringLiteral("Abstract error: TBusoBaseObject.%1").arg(QLatin1String(What)));
}

QString Digits2(int Value)
{
    return QString::number(Value).rightJustified(2, QLatin1Char('0'));
}

} // namespace

TBusoBaseObject::TBusoBaseObject() = default;
TBusoBaseObject::~TBusoBaseObject() = default;

void TBusoBaseObject::LoadBlob(const QString &, const QString &, TFBTransaction *) { Abstract("LoadBlob"); }
TDbClass TBusoBaseObject::Db() const { Abstract("Db"); }
void TBusoBaseObject::CopyFrom(const TBusoBaseObject &, bool) { Abstract("CopyFrom"); }
QString TBusoBaseObject::PrimaryKeyExpression() const { Abstract("PrimaryKeyExpression"); }
bool TBusoBaseObject::IsPrimaryKeyEmpty() const { Abstract("IsPrimaryKeyEmpty"); }
int TBusoBaseObject::GetId() const { Abstract("GetId"); }
void TBusoBaseObject::GenerateId(TFBTransaction *) { Abstract("GenerateId"); }
void TBusoBaseObject::LoadFields(TDbQuery &, bool) { Abstract("LoadFields"); }
void TBusoBaseObject::SaveFields(TFBStatement &) { Abstract("SaveFields"); }
QString TBusoBaseObject::InsertSql() const { Abstract("InsertSql"); }
QString TBusoBaseObject::UpdateSql() const { Abstract("UpdateSql"); }
QString TBusoBaseObject::InsertOrUpdateSql() const { Abstract("InsertOrUpdateSql"); }
QBuffer *TBusoBaseObject::GetBlobField(const QString &) { Abstract("GetBlobField"); }
void TBusoBaseObject::SetBlobLoaded(const QString &, bool) { Abstract("SetBlobLoaded"); }
void TBusoBaseObject::TruncStrings() { Abstract("TruncStrings"); }
void TBusoBaseObject::TruncAllStrings() { Abstract("TruncAllStrings"); }

// WhereExpr goes into the SQL unchanged and must be a complete condition. Only the first matching
// row is read. Without a match the fields and FIsInDb keep their former values, and AfterLoad
// still runs.
void TBusoBaseObject::LoadFromDb(const QString &WhereExpr, bool SkipBlobs, TFBTransaction *Trans)
{
    BeforeLoad(Trans);
    TDbClass db = Db();
    TQueryOptions options{qcoReadOnly, qcoUnidirectional, qcoFastRead};
    if (SkipBlobs)
        options.Include(qcoSkipBlobs);
    // The deleter hands the query back to the db object that created it, also when Open or
    // LoadFields throws.
    std::unique_ptr<TDbQuery, std::function<void(TDbQuery *)>> query(db->CreateQuery(Trans, options),
                                                                      [db](TDbQuery *q) { db->QueryFree(q); });
    db->QuerySQL(query.get()) = QStringList{QStringLiteral("select * from ") + TableName() + QStringLiteral(" where ") + WhereExpr};
    query->Open();
    if (!query->Eof()) {
        LoadFields(*query, SkipBlobs);
        FIsInDb = true;
    }
    // Released early so that AfterLoad runs without this query still open.
    query.reset();
    AfterLoad(Trans);
}

// An exception at any step leaves the method before AfterSave. A key generated by then stays in
// the object, so a repeated save goes on with that key.
void TBusoBaseObject::SaveToDb(TFBTransaction *Trans)
{
    BeforeSave(Trans);
    TDbClass db = Db();
    std::unique_ptr<TFBStatement> statement(db->CreateDynSql(Trans));
    if (IsPrimaryKeyEmpty()) {
        GenerateId(Trans);
        // GenerateId reports nothing back, so the key is tested again before any SQL is built.
        if (IsPrimaryKeyEmpty())
            throw EQvuError(QStringLiteral("Unable to generate Primary Key for ") + TableName());
        FIsInDb = false; // a new key means a new row
    }
    // The flag decides, not the key: an object whose key was filled in by hand but which was not
    // loaded or saved is inserted.
    db->DynSqlSetSQL(statement.get(), FIsInDb ? UpdateSql() : InsertSql());
    SaveFields(*statement);
    db->DynSqlExecute(statement.get());
    statement.reset();
    // Set once the statement has run, not on commit.
    FIsInDb = true;
    AfterSave(Trans);
}

void TBusoBaseObject::DeleteFromDb(TFBTransaction *Trans)
{
    BeforeDelete(Trans);
    // With an empty key no SQL is sent, yet the flag is cleared and both hooks run. The key itself
    // is kept, so a later save inserts the row under the same key.
    if (!IsPrimaryKeyEmpty())
        Db()->ExecuteSql(QStringLiteral("delete from ") + TableName() + QStringLiteral(" where ") + PrimaryKeyExpression(), Trans);
    FIsInDb = false;
    AfterDelete(Trans);
}

// ---- Attribute values -------------------------------------------------------------------------

void TBusoBaseObject::AttrValClear()
{
    // Operation 1 writes memo text, 0 writes plain text and 4 fetches the blob buffer. The data is
    // renewed before each call because AttrValAccess can write into it.
    TAttrValData d;
    AttrValAccess(1, d);
    d = TAttrValData();
    AttrValAccess(0, d);
    d = TAttrValData();
    AttrValAccess(4, d);
    if (d.Blob) {
        // QBuffer ignores setData while it is open, so it has to be closed first.
        d.Blob->close();
        d.Blob->setData(QByteArray());
    }
}

void TBusoBaseObject::AttrValSetString(TBusoBaseObject *Obj, const QString &Value, TAttrValType Type)
{
    if (!Obj)
        return;
    TAttrValData d;
    d.Text = Value;
    // Counts UTF-16 units, not bytes.
    d.Size = Value.size();
    Obj->AttrValAccess(Type == avtMemo ? 1 : 0, d);
}

void TBusoBaseObject::AttrValSetFloat(TBusoBaseObject *Obj, double Value)
{
    // Stored with a point and no thousands separator whatever the program's settings, because
    // AttrValGetFloat reads it back with a point.
    AttrValSetString(Obj, FloatToStrTrim(Value, 8, QLatin1Char('.'), QChar(), true), avtFloat);
}

void TBusoBaseObject::AttrValSetInteger(TBusoBaseObject *Obj, qint64 Value)
{
    AttrValSetString(Obj, QString::number(Value), avtInteger);
}

// Milliseconds are decoded but not stored. A zero value becomes empty text for dates and
// timestamps, while for avtTime it is midnight and gives "00:00:00".
void TBusoBaseObject::AttrValSetDateTime(TBusoBaseObject *Obj, TDateTime Value, TAttrValType Type)
{
    int h, mi, s, ms;
    DecodeTime(Value, h, mi, s, ms);
    const QString time = Digits2(h) + QLatin1Char(':') + Digits2(mi) + QLatin1Char(':') + Digits2(s);
    QString text;
    if (Type == avtTime)
        text = time;
    else if (Value != 0)
        text = Type == avtDate ? DateDigits(Value) : DateDigits(Value) + QLatin1Char(' ') + time;
    AttrValSetString(Obj, text, Type);
}

void TBusoBaseObject::AttrValSetBoolean(TBusoBaseObject *Obj, bool Value)
{
    AttrValSetString(Obj, Value ? QStringLiteral("1") : QStringLiteral("0"), avtBoolean);
}

QString TBusoBaseObject::AttrValGetString(TBusoBaseObject *Obj)
{
    if (!Obj)
        return QString();
    TAttrValData d;
    Obj->AttrValAccess(2, d);
    return d.Text;
}

double TBusoBaseObject::AttrValGetFloat(TBusoBaseObject *Obj)
{
    return StrToFloatSepDef(AttrValGetString(Obj).trimmed(), QLatin1Char('.'), 0);
}

qint64 TBusoBaseObject::AttrValGetInteger(TBusoBaseObject *Obj)
{
    bool ok = false;
    const qint64 v = AttrValGetString(Obj).trimmed().toLongLong(&ok);
    // Text that is not a whole number, such as "12.5" or an empty one, gives 0, so callers who
    // must tell empty from zero need AttrValIsEmpty.
    return ok ? v : 0;
}

TDateTime TBusoBaseObject::AttrValGetDateTime(TBusoBaseObject *Obj)
{
    const QString t = AttrValGetString(Obj);
    auto time = [](const QString &s) {
        TDateTime v = 0;
        return TryEncodeTime(s.mid(0, 2).toInt(), s.mid(3, 2).toInt(), s.mid(6, 2).toInt(), 0, v) ? v : 0.0;
    };
    auto date = [](const QString &s) {
        TDateTime v = 0;
        return TryEncodeDate(s.mid(0, 4).toInt(), s.mid(5, 2).toInt(), s.mid(8, 2).toInt(), v) ? v : 0.0;
    };
    // The length alone selects the form: 8 is a time, 10 a date, 19 both. In "2024-03-05 14:07:09"
    // the time starts at position 11. Separators are skipped unchecked, and a part that cannot be
    // encoded adds 0.
    switch (t.size()) {
    case 8: return time(t);
    case 10: return date(t);
    case 19: return date(t) + time(t.mid(11));
    default: return 0;
    }
}

bool TBusoBaseObject::AttrValGetBoolean(TBusoBaseObject *Obj)
{
    return AttrValGetString(Obj) == QLatin1String("1");
}

qint64 TBusoBaseObject::AttrValGetBlobSize()
{
    TAttrValData d;
    AttrValAccess(3, d);
    return d.Size;
}

// Hands out the object's buffer itself, not a copy: AttrValClear empties the attribute through
// this same pointer. It may be null.
QBuffer *TBusoBaseObject::AttrValBlobMemoryStream()
{
    TAttrValData d;
    AttrValAccess(4, d);
    return d.Blob;
}

qint64 TBusoBaseObject::AttrValSize(TBusoBaseObject *Obj)
{
    if (!Obj)
        return 0;
    TAttrValData d;
    Obj->AttrValAccess(5, d);
    return d.Size;
}

bool TBusoBaseObject::AttrValIsEmpty(TBusoBaseObject *Obj, TAttrValType Type)
{
    if (!Obj)
        return true;
    switch (Type) {
    case avtString: case avtMemo: case avtFloat: case avtInteger: case avtDate: case avtTime: case avtDateTime:
    case avtBoolean:
        // A stored "0" is text, so a false boolean or a zero number does not count as empty.
        return AttrValGetString(Obj).isEmpty();
    case avtBlob:
        return Obj->AttrValGetBlobSize() == 0;
    case avtNoData:
        return false;
    }
    throw EQvuError(QStringLiteral("TBusoBaseObject.AttrValHasData: unknown AttrValType"));
}

// A null Obj is accepted for every type, since the getters return empty text or zero for it and
// the blob case tests it directly.
QString TBusoBaseObject::AttrValDisplay(TBusoBaseObject *Obj, TAttrValType Type, int Decimals)
{
    const TFormatSettings &fs = FormatSettings();
    switch (Type) {
    case avtFloat:
        return FloatToStrTrim(AttrValGetFloat(Obj), Decimals, fs.DecimalSeparator, fs.ThousandSeparator, true);
    case avtInteger:
        // The empty test keeps a missing number from showing as 0.
        return AttrValGetString(Obj).isEmpty() ? QString() : QString::number(AttrValGetInteger(Obj));
    case avtDate:
        return FormatDateTimeDef(fs.ShortDateFormat, QString(), AttrValGetDateTime(Obj));
    case avtTime:
        return FormatDateTime(fs.ShortTimeFormat, AttrValGetDateTime(Obj));
    case avtDateTime:
        return FormatDateTimeDef(fs.ShortDateFormat + QStringLiteral(", ") + fs.ShortTimeFormat, QString(), AttrValGetDateTime(Obj));
    case avtBoolean:
        return AttrValGetBoolean(Obj) ? QStringLiteral("\u2714") : QStringLiteral("\u2013");
    case avtBlob:
        return Obj ? QLatin1Char('(') + ByteSizeStr(Obj->AttrValGetBlobSize(), 1) + QLatin1Char(')') : QString();
    default:
        return AttrValGetString(Obj);
    }
}

QString TBusoBaseObject::AttrValShort(TBusoBaseObject *Obj, TAttrValType Type, int Decimals)
{
    const QString text = AttrValDisplay(Obj, Type, Decimals);
    if (text.size() <= 20)
        return text;
    // Each line break (CR LF, or a lone LF or CR) becomes one blank.
    QString head = text.left(20);
    // CR LF is replaced first, or a pair would leave two blanks. The cut comes before that, so a
    // pair split at character 20 leaves a lone CR, which the last step handles. A text of 25
    // characters without breaks ends up with 23.
    head.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return head + QStringLiteral("...");
}

// The match is exact and case-sensitive; only the name asked for is trimmed, not the stored ones.
// The node returned still belongs to the list.
TBusoTableNode *TBusoTableList::FindTable(const QString &TableName) const
{
    const QString name = TableName.trimmed();
    if (name.isEmpty())
        return nullptr;
    TBusoTableNode *n;
    StartScan(n);
    while (Scan(n)) {
        if (n->TableName == name)
            return n;
    }
    return nullptr;
}

TBusoTableList &BusoTableList()
{
    // Built on the first call, so code running during static initialisation can already use the
    // list.
    static TBusoTableList list;
    return list;
}
