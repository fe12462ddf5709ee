/*
 * Builds an in-memory model of a Firebird schema from the rdb$ system tables and turns it into
 * listings, difference reports, and grant and merge scripts. TFbStructure::Read fills the model in
 * stages, because later stages look up domains and tables by name. A foreign key is kept in its
 * child table's ChildFkList, and once linked it is also referenced from the parent's ParentFkList,
 * which the merge code follows downwards. Single records travel as id strings: FieldsAsIdString
 * writes them, CrackIdString takes them apart, and the other id methods turn the pieces into
 * values or SQL conditions.
 */
#include "qvu/dbadmin/QvuDbStructure.h"

#include "qvu/core/QvuDynStringTable.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBSql.h"

#include <QScopeGuard>
#include <QSet>

#include <memory>

// ---------------------------------------------------------------------------------------------
// Tables of names

QString DataTypeName(TDataType Type)
{
    // The names are indexed by the enum value, so their order must match TDataType from dtUnknown
    // to dtMemo. A value outside that range is shown as "Unknown" instead of reading past the
    // array.
    static const char *const names[] = {
        "Unknown", "VarChar", "Char", "IntUnsigned8", "IntSigned8", "IntUnsigned16", "IntSigned16", "IntUnsigned32",
        "IntSigned32", "IntUnsigned64", "IntSigned64", "Boolean", "DoublePrecision", "SinglePrecision", "BCD",
        "Currency", "Numeric", "Decimal", "Date", "Time", "DateTime", "Blob", "Memo",
    };
    return QString::fromLatin1(names[Type >= dtUnknown && Type <= dtMemo ? Type : dtUnknown]);
}

// Groups the detailed types into the few kinds that the id string and merge code switch on. A new
// TDataType needs a case here, otherwise it falls through to fstUnknown and those switches take
// their default branch.
TFieldSuperType DataTypeSuperType(TDataType Type)
{
    switch (Type) {
    case dtUnknown: return fstUnknown;
    case dtVarChar:
    case dtChar: return fstString;
    case dtIntUnsigned8: case dtIntSigned8: case dtIntUnsigned16: case dtIntSigned16: case dtIntUnsigned32:
    case dtIntSigned32: case dtIntUnsigned64: case dtIntSigned64: return fstInteger;
    case dtBoolean: return fstBoolean;
    case dtDoublePrecision: case dtSinglePrecision: case dtBCD: case dtCurrency: case dtNumeric:
    case dtDecimal: return fstFloat;
    case dtDate: return fstDate;
    case dtTime: return fstTime;
    case dtDateTime: return fstDateTime;
    case dtBlob: return fstBlob;
    case dtMemo: return fstMemo;
    }
    return fstUnknown;
}

// Maps the rdb$field_type codes of the system tables to TDataType. The subtype counts only for
// blobs, where subtype 1 is text and becomes a memo. A NUMERIC that Firebird stores as an integer
// therefore arrives as an integer type, and its decimals are visible only in Scale.
TDataType FbNativeDataType(int NativeType, int SubType)
{
    switch (NativeType) {
    case 7: return dtIntSigned16;
    case 8: return dtIntSigned32;
    case 9: return dtIntSigned64;
    case 10: return dtSinglePrecision;
    case 12: return dtDate;
    case 13: return dtTime;
    case 14: return dtChar;
    case 16: return dtDecimal;
    case 27: return dtDoublePrecision;
    case 35: return dtDateTime;
    case 37:
    case 40: return dtVarChar;
    case 45: return dtIntUnsigned32;
    case 261: return SubType == 1 ? dtMemo : dtBlob;
    default: return dtUnknown;
    }
}

// The array order must match TTableType from ttTable to ttGttDelete. Values outside the range are
// shown as "Table".
QString TableTypeName(TTableType Type)
{
    static const char *const names[] = {"Table", "View", "External Table", "Monitoring Table", "GTT preserve rows",
                                        "GTT delete rows"};
    return QString::fromLatin1(names[Type >= ttTable && Type <= ttGttDelete ? Type : ttTable]);
}

// The array order must match TFkRule from fkrNone to fkrCascade, and anything outside it is shown
// as "(none)". DifferenceReport and Dump print these texts, so they serve for display and are not
// the words that ParseFkRule reads back for fkrNone.
QString FkRuleName(TFkRule Rule)
{
    static const char *const names[] = {"(none)", "RESTRICT", "SET NULL", "CASCADE"};
    return QString::fromLatin1(names[Rule >= fkrNone && Rule <= fkrCascade ? Rule : fkrNone]);
}

// Reads the rule text of rdb$ref_constraints, ignoring case and surrounding blanks. Every other
// text, an empty one or "NO ACTION" included, gives fkrNone.
TFkRule ParseFkRule(const QString &Text)
{
    const QString t = Text.trimmed();
    if (t.compare(QLatin1String("RESTRICT"), Qt::CaseInsensitive) == 0)
        return fkrRestrict;
    if (t.compare(QLatin1String("SET NULL"), Qt::CaseInsensitive) == 0)
        return fkrSetNull;
    if (t.compare(QLatin1String("CASCADE"), Qt::CaseInsensitive) == 0)
        return fkrCascade;
    return fkrNone;
}

// ---------------------------------------------------------------------------------------------
// Domains and columns

namespace {

// Letters are A to Z in both cases and the Latin-1 characters from 192 to 255, which covers
// umlauts and accented letters. Digits, blanks, underscores and punctuation count as the end of a
// word for DisplayName.
bool IsNameLetter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= 192 && u <= 255);
}

} // namespace

// Gives "comment (Name)", or just the name when there is no comment or Len is not positive. Len is
// a soft limit for the comment, since the cut waits for the end of the word it falls into.
QString TDomain::DisplayName(int Len) const
{
    const QString display = CamelCaseIdent(Name);
    if (Len <= 0 || Comment.isEmpty())
        return display;
    QString comment = Comment;
    if (comment.size() > Len) {
        // The search starts at the last character within the limit and goes right to the first
        // non-letter, which is kept. With Len 5, "Kunden Nummer" is tested from index 4, finds the
        // blank at index 6 and becomes "Kunden " plus an ellipsis. If no non-letter follows, the
        // comment stays whole.
        for (qsizetype i = Len - 1; i < comment.size(); ++i) {
            if (!IsNameLetter(comment[i])) {
                // The ellipsis is added only if text is really dropped. When the first non-letter
                // is the last character, such as a closing full stop, the comment stays as it is.
                const bool cut = i + 1 < comment.size();
                comment = comment.left(i + 1) + (cut ? QStringLiteral("\u2026") : QString());
                break;
            }
        }
    }
    return comment + QStringLiteral(" (") + display + QLatin1Char(')');
}

// Membership in the primary key wins over the foreign key: a column in both is "(PF)", one in the
// primary key alone "(PK)". The star in "(FK*)" marks a foreign key column that may not be null.
// Columns in no key give an empty string.
QString TFieldNode::KeyMarker() const
{
    if (PkIndex > 0)
        return FkField ? QStringLiteral("(PF)") : QStringLiteral("(PK)");
    if (FkField)
        return Required ? QStringLiteral("(FK*)") : QStringLiteral("(FK)");
    return QString();
}

// Numeric and decimal columns count as integers when they have no decimals. BuildMergeTableList
// uses this test to decide whether a table's key is acceptable.
bool TFieldNode::DataTypeIsInteger() const
{
    return SuperType() == fstInteger || ((DataType == dtNumeric || DataType == dtDecimal) && Scale == 0);
}

// Linear search with an exact, case-sensitive comparison, so callers must pass the name as the
// system tables store it. Returns null when the column is not there, which many callers use as a
// plain existence test.
TFieldNode *TFieldList::FindField(const QString &Name) const
{
    TFieldNode *f;
    StartScan(f);
    while (Scan(f)) {
        if (f->Name == Name)
            return f;
    }
    return nullptr;
}

// PkIndex is 0 for columns outside the primary key and counts from 1 inside it, so a test for
// greater than 0 is enough here and in the methods below.
int TFieldList::PrimaryKeyFieldCount() const
{
    int n = 0;
    TFieldNode *f;
    StartScan(f);
    while (Scan(f))
        n += f->PkIndex > 0 ? 1 : 0;
    return n;
}

// Returns the key columns in key order, which may differ from the column order of the table. With
// columns A (PkIndex 2) and B (PkIndex 1) the result is B, A. Id strings depend on this order,
// because their parts carry no names.
TFieldArray TFieldList::PrimaryKeyFields() const
{
    TFieldArray result;
    TFieldNode *f;
    StartScan(f);
    while (Scan(f)) {
        if (f->PkIndex > 0)
            result.append(f);
    }
    std::stable_sort(result.begin(), result.end(), [](TFieldNode *a, TFieldNode *b) { return a->PkIndex < b->PkIndex; });
    return result;
}

// Same order as PrimaryKeyFields, but gives the positions that Scan reports instead of the nodes.
// The pairs compare by PkIndex first, so sorting them whole puts the positions into key order.
QList<int> TFieldList::PkColumns() const
{
    QList<QPair<int, int>> keyed; // (PkIndex, position)
    TFieldNode *f;
    int pos = 0;
    StartScan(f);
    while (Scan(f, pos)) {
        if (f->PkIndex > 0)
            keyed.append({f->PkIndex, pos});
    }
    std::stable_sort(keyed.begin(), keyed.end());
    QList<int> result;
    for (const auto &k : keyed)
        result.append(k.second);
    return result;
}

QStringList TFieldList::PkColumNames() const
{
    QStringList names;
    for (TFieldNode *f : PrimaryKeyFields())
        names.append(f->Name);
    return names;
}

QString TFieldList::PrimaryKeyFieldNames(const QString &Separator) const
{
    return PkColumNames().join(Separator);
}

QString TFieldList::PrimaryKeyWithMarkers(const QString &Separator) const
{
    QStringList parts;
    for (TFieldNode *f : PrimaryKeyFields())
        parts.append(f->Name + QLatin1Char(' ') + f->KeyMarker());
    return parts.join(Separator);
}

// Only dtBlob columns are returned. Text blobs are read as dtMemo and do not appear here.
TFieldArray TFieldList::BlobFields() const
{
    TFieldArray result;
    TFieldNode *f;
    StartScan(f);
    while (Scan(f)) {
        if (f->DataType == dtBlob)
            result.append(f);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Foreign keys

QString TFkNode::Describe() const
{
    // One-line form for the difference report, for example "FK_A: CUSTOMER (ID) -> ORDERS
    // (CUSTOMER_ID) on delete CASCADE". The child columns are left out when they are named like
    // the parent's, and a rule is left out when it is fkrNone.
    QString s = Name + QStringLiteral(": ") + ParentTable + QStringLiteral(" (") + ParentFields + QStringLiteral(") -> ") +
                ChildTable;
    if (ChildFields != ParentFields)
        s += QStringLiteral(" (") + ChildFields + QLatin1Char(')');
    if (UpdateRule != fkrNone)
        s += QStringLiteral(" on update ") + FkRuleName(UpdateRule);
    if (DeleteRule != fkrNone)
        s += QStringLiteral(" on delete ") + FkRuleName(DeleteRule);
    return s;
}

void TFkNode::Dump(QStringList &Lines) const
{
    Lines << QStringLiteral("    -- ") + Name
          << QStringLiteral("       Parent Table: ") + ParentTable + QStringLiteral(" (") + ParentFields + QLatin1Char(')')
          << QStringLiteral("       Child Table : ") + ChildTable + QStringLiteral(" (") + ChildFields + QLatin1Char(')')
          << QStringLiteral("       Update Rule : ON UPDATE ") + FkRuleName(UpdateRule)
          << QStringLiteral("       Delete Rule : ON DELETE ") + FkRuleName(DeleteRule);
}

namespace {

// The column lists of a key, checked for equal counts.
void KeyColumns(const TFkNode &Fk, const char *What, QStringList &Parent, QStringList &Child)
{
    // The lists are split at bare commas and the names are not trimmed, so ParentFields and
    // ChildFields must be joined with "," and no blank, as readIndex in TFbStructure::Read does. A
    // name with a leading blank would not be found by FindField.
    Parent = Fk.ParentFields.split(QLatin1Char(','), Qt::SkipEmptyParts);
    Child = Fk.ChildFields.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Parent and child columns belong together by position, so lists of different length cannot be
    // paired. This also strikes when the parent's columns could not be read and ParentFields is
    // still empty.
    if (Parent.size() != Child.size())
        throw EQvuError(QStringLiteral("TFkNode.%1: Field Count mismatch").arg(QLatin1String(What)));
}

// Tolerates a missing table, because the parent node of a key stays unlinked when the referenced
// table was not read. Callers then get null entries in their arrays.
TFieldNode *FieldOf(TTableNode *Table, const QString &Name)
{
    return Table ? Table->Fields.FindField(Name) : nullptr;
}

} // namespace

// Pairs the columns by position, so entry i holds the i-th parent column and the child column that
// points to it. Either side may be null if its table is not linked or has no such column, and
// callers have to check before using it.
TFkFieldArray TFkNode::GetFieldArray() const
{
    QStringList parent, child;
    KeyColumns(*this, "GetFieldArray", parent, child);
    TFkFieldArray result;
    for (int i = 0; i < parent.size(); ++i)
        result.append(TFkFields{FieldOf(ParentTableNode, parent[i]), FieldOf(ChildTableNode, child[i])});
    return result;
}

// Keeps the position of every column: a name that cannot be resolved gives a null entry and is not
// dropped.
TFieldArray TFkNode::GetParentFields() const
{
    QStringList parent, child;
    KeyColumns(*this, "GetParentFields", parent, child);
    TFieldArray result;
    for (const QString &name : parent)
        result.append(FieldOf(ParentTableNode, name));
    return result;
}

TFieldArray TFkNode::GetChildFields() const
{
    QStringList parent, child;
    KeyColumns(*this, "GetChildFields", parent, child);
    TFieldArray result;
    for (const QString &name : child)
        result.append(FieldOf(ChildTableNode, name));
    return result;
}

// A single NOT NULL column among the child columns is enough, because the key can then not be left
// empty as a whole. Works on the child side alone, so it gives the same answer whether or not the
// parent is linked.
bool TFkNode::MandatoryParent() const
{
    for (const QString &name : ChildFields.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (TFieldNode *f = FieldOf(ChildTableNode, name); f && f->Required)
            return true;
    }
    return false;
}

// Exact, case-sensitive search that returns null if there is no such procedure. DifferenceReport
// uses it in both directions to tell dropped procedures from new ones.
TProcedure *TProcedureList::Find(const QString &Name) const
{
    TProcedure *p;
    StartScan(p);
    while (Scan(p)) {
        if (p->Name == Name)
            return p;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Tables

TTableNode::TTableNode(const QString &Name_) : Name(Name_.trimmed()) {}

TTableNode::~TTableNode() = default;

namespace {

// Common linear search for the node lists that have no name index. T must be the node type that
// the list really holds, since nothing here checks it, and must have a Name member. The first
// match wins.
template <class T>
T *FindByName(const TLinkList &List, const QString &Name)
{
    T *n;
    List.StartScan(n);
    while (List.Scan(n)) {
        if (n->Name == Name)
            return n;
    }
    return nullptr;
}

// Matches Word as the whole name or as its first or last part between underscores, ignoring case.
// For "NAME" this accepts NAME, LAST_NAME and NAME_SHORT, but neither FILENAME nor LAST_NAME_OLD.
bool NameIs(const QString &Name, const char *Word)
{
    const QString w = QString::fromLatin1(Word);
    return Name.compare(w, Qt::CaseInsensitive) == 0 ||
           Name.endsWith(QLatin1Char('_') + w, Qt::CaseInsensitive) ||
           Name.startsWith(w + QLatin1Char('_'), Qt::CaseInsensitive);
}

} // namespace

TFkNode *TTableNode::FindChildFk(const QString &Name_) const
{
    return FindByName<TFkNode>(ChildFkList, Name_);
}

TIndex *TTableNode::FindIndex(const QString &Name_) const
{
    return FindByName<TIndex>(IndexList, Name_);
}

TTrigger *TTableNode::FindTrigger(const QString &Name_) const
{
    return FindByName<TTrigger>(TriggerList, Name_);
}

// Looks for the column that best names a record, in three passes of falling quality. Each pass
// runs over all columns before the next begins, so a good match far down the table beats a weak
// one at the top. Returns null only if nothing matches and there is no string column.
TFieldNode *TTableNode::NameField() const
{
    TFieldNode *f;
    Fields.StartScan(f);
    while (Fields.Scan(f)) {
        if (NameIs(f->Name, "NAME"))
            return f;
    }
    // Second pass: NAME as any part of the column name, which adds the middle position that NameIs
    // leaves out, as in LAST_NAME_OLD.
    Fields.StartScan(f);
    while (Fields.Scan(f)) {
        if (f->Name.toUpper().split(QLatin1Char('_')).contains(QLatin1String("NAME")))
            return f;
    }
    // Last resort is the first string column in table order, whatever it is called.
    Fields.StartScan(f);
    while (Fields.Scan(f)) {
        if (f->SuperType() == fstString)
            return f;
    }
    return nullptr;
}

// The type is tested as well as the name, so a date or blob column with NR in its name is passed
// over. There is no fallback here, and the result is null when no column fits.
TFieldNode *TTableNode::NrField() const
{
    TFieldNode *f;
    Fields.StartScan(f);
    while (Fields.Scan(f)) {
        const TFieldSuperType t = f->SuperType();
        if ((t == fstString || t == fstInteger || t == fstFloat) && NameIs(f->Name, "NR"))
            return f;
    }
    return nullptr;
}

TFieldNode *TTableNode::IdentifierField() const
{
    return Fields.FindField(QStringLiteral("IDENTIFIER"));
}

// The id string methods need the database object for quoting. A table node built without a
// structure throws here, so Structure must be set before those methods are used.
TDbClass TTableNode::Db() const
{
    if (!Structure)
        throw EQvuError(QStringLiteral("TTableNode: the table belongs to no structure"));
    return Structure->Db();
}

// ---- Identifier strings ----------------------------------------------------------------------

namespace {

// Turns milliseconds into four decimal places of a second by padding to three digits and appending
// a zero: 7 becomes "007" and then "0070". Without the padding, 7 ms would read as seven tenths.
QString Digits4OfMs(int Ms)
{
    return QString::number(Ms).rightJustified(3, QLatin1Char('0')) + QLatin1Char('0');
}

// Writes the time at fixed positions, two digits each for hour, minute and second, then four
// decimals, as in "09:05:03.0070". ReadIdDateTime relies on these positions.
QString IdTime(TDateTime Value)
{
    int h, m, s, ms;
    DecodeTime(Value, h, m, s, ms);
    return QStringLiteral("%1:%2:%3.")
               .arg(h, 2, 10, QLatin1Char('0'))
               .arg(m, 2, 10, QLatin1Char('0'))
               .arg(s, 2, 10, QLatin1Char('0')) +
           Digits4OfMs(ms);
}

// "YYYY-MM-DD", "HH:NN:SS[.ZZZZ]" or both, as written by the identifier strings; 0 when unreadable.
TDateTime ReadIdDateTime(const QString &Text, bool Date, bool Time)
{
    // Reads by fixed positions, not by separators. The date takes the first 10 characters and the
    // time starts at 11, after one separator character of any kind.
    const QString t = Text.trimmed();
    TDateTime result = 0;
    qsizetype pos = 0;
    if (Date) {
        const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            return 0;
        result = QDateToDateTime(d);
        pos = 11;
    }
    if (Time) {
        const QString tt = t.mid(pos);
        const int h = tt.mid(0, 2).toInt(), m = tt.mid(3, 2).toInt(), s = tt.mid(6, 2).toInt();
        // Only three decimals are read, so the fourth digit from IdTime is dropped. Short
        // fractions are filled on the right: ".5" gives "500", which is 500 ms, and "0070" gives
        // "007", which is 7 ms. Without a fraction the result is 0.
        const int ms = tt.size() > 9 ? tt.mid(9, 3).leftJustified(3, QLatin1Char('0')).toInt() : 0;
        TDateTime time = 0;
        // If the time is out of range, a combined value keeps its date at midnight, while a pure
        // time gives 0.
        if (!TryEncodeTime(h, m, s, ms, time))
            return Date ? result : 0;
        result += time;
    }
    return result;
}

bool IsDecimalNumber(const QString &Text)
{
    bool ok = false;
    Text.trimmed().toDouble(&ok);
    return ok && !Text.trimmed().isEmpty();
}

} // namespace

QString TTableNode::PkAsIdString(const TDbQuery &Dataset) const
{
    return FieldsAsIdString(Dataset, Fields.PrimaryKeyFields());
}

// Writes the given columns of the current record as one comma-separated string in the order of
// IdFields, for example "5,'DE',NULL". CrackIdString must be called with the same columns in the
// same order, as the string holds no names. The table must belong to a structure, since quoting
// goes through its database.
QString TTableNode::FieldsAsIdString(const TDbQuery &Dataset, const TFieldArray &IdFields) const
{
    const TDb &db = *Db();
    QStringList parts;
    for (TFieldNode *f : IdFields) {
        const int col = Dataset.FieldIndex(f->Name);
        // A column that the dataset does not contain is treated like a null value and not as an
        // error.
        const QVariant v = col < 0 ? QVariant() : Dataset.Value(col);
        if (FBValue::IsNull(v)) {
            // Types that have no id string form are refused even when the value is null. Otherwise
            // such a column would be accepted or refused depending on the record.
            if (f->DataType == dtUnknown || f->DataType == dtBlob || f->DataType == dtMemo)
                throw EQvuError(QStringLiteral("TTableNode.PkAsIdString: Unknown Data Type ") + DataTypeName(f->DataType));
            parts.append(QStringLiteral("NULL"));
            continue;
        }
        // Strings, dates and times go into quotes, numbers stand bare. CrackIdString tells the two
        // apart by the first character of each part.
        switch (f->DataType) {
        case dtVarChar:
        case dtChar:
            parts.append(db.SqlStr(FBValue::ToString(v), false));
            break;
        case dtIntUnsigned8: case dtIntSigned8: case dtIntUnsigned16: case dtIntSigned16: case dtIntUnsigned32:
        case dtIntSigned32: case dtIntUnsigned64: case dtIntSigned64:
            // A NUMERIC stored as an integer keeps its decimals.
            if (f->Scale > 0)
                parts.append(FloatToStrTrim(FBValue::ToDouble(v, f->Name), 10, QLatin1Char('.')));
            else
                parts.append(db.SqlStr(FBValue::ToInt64(v, f->Name), false));
            break;
        case dtBoolean:
            parts.append(db.SqlStrBool(FBValue::ToBoolean(v, f->Name), false));
            break;
        case dtDoublePrecision: case dtSinglePrecision: case dtBCD: case dtCurrency: case dtNumeric: case dtDecimal:
            // The decimal point is fixed to "." whatever the locale is, because a decimal comma
            // would be taken for the separator between two parts.
            parts.append(FloatToStrTrim(FBValue::ToDouble(v, f->Name), 10, QLatin1Char('.')));
            break;
        case dtDate:
            parts.append(QLatin1Char('\'') + DateDigits(FBValue::ToDateTime(v, f->Name)) + QLatin1Char('\''));
            break;
        case dtTime:
            parts.append(QLatin1Char('\'') + IdTime(FBValue::ToDateTime(v, f->Name)) + QLatin1Char('\''));
            break;
        case dtDateTime: {
            const TDateTime dt = FBValue::ToDateTime(v, f->Name);
            // Date and time are joined by exactly one blank, which puts the time at position 11,
            // where ReadIdDateTime expects it.
            parts.append(QLatin1Char('\'') + DateDigits(dt) + QLatin1Char(' ') + IdTime(dt) + QLatin1Char('\''));
            break;
        }
        default:
            throw EQvuError(QStringLiteral("TTableNode.PkAsIdString: Unknown Data Type ") + DataTypeName(f->DataType));
        }
    }
    return parts.join(QLatin1Char(','));
}

TIdFieldArray TTableNode::CrackIdString(const QString &IdString) const
{
    return CrackIdString(IdString, Fields.PrimaryKeyFields());
}

// Splits an id string into one entry for each column of IdFields, in that order. The result has
// that length from the start; the loop ends when the text runs out and leaves the entries behind
// that untouched. Text beyond the last column is ignored.
TIdFieldArray TTableNode::CrackIdString(const QString &IdString, const TFieldArray &IdFields) const
{
    TIdFieldArray result(IdFields.size());
    QString rest = IdString;
    bool more = true;
    for (int i = 0; i < IdFields.size() && more; ++i) {
        TIdField &entry = result[i];
        entry.Field = IdFields[i];
        // A quoted part is read character by character, since commas inside it belong to the
        // value. For "'O''Brien',5" the doubled quote gives one quote, the content becomes
        // O'Brien, and the rest after the comma is "5".
        if (rest.startsWith(QLatin1Char('\''))) {
            QString content;
            qsizetype j = 1;
            while (j < rest.size()) {
                if (rest[j] == QLatin1Char('\'')) {
                    // Two quotes in a row stand for one in the value, and both are skipped. A
                    // single quote ends the part.
                    if (j + 1 < rest.size() && rest[j + 1] == QLatin1Char('\'')) {
                        content += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                content += rest[j++];
            }
            entry.Content = content;
            // A quoted part is a value even if it reads 'NULL'. Only the bare word means null,
            // which keeps the text "NULL" apart from a missing value.
            entry.IsNull = false;
            // Here j stands on the closing quote, so the comma is at j + 1 and the next part
            // begins at j + 2. With no comma there, this was the last part.
            if (j + 1 < rest.size() && rest[j + 1] == QLatin1Char(','))
                rest = rest.mid(j + 2);
            else
                more = false;
            continue;
        }
        // Unquoted parts, which are numbers, booleans and NULL, reach up to the next comma or to
        // the end of the string.
        const qsizetype comma = rest.indexOf(QLatin1Char(','));
        if (comma >= 0) {
            entry.Content = rest.left(comma);
            rest = rest.mid(comma + 1);
        } else {
            entry.Content = rest;
            more = false;
        }
        entry.IsNull = entry.Content.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0;
    }
    return result;
}

// Gives the primary key values in key order, one list entry per key column. Nulls and columns
// without a value become an invalid QVariant, so the positions still match PrimaryKeyFields.
QVariantList TTableNode::IdStringAsVarArray(const QString &IdString) const
{
    QVariantList result;
    for (const TIdField &id : CrackIdString(IdString)) {
        if (id.IsNull || !id.Field) {
            result.append(QVariant());
            continue;
        }
        switch (id.Field->SuperType()) {
        case fstString:
        case fstMemo:
            result.append(id.Content);
            break;
        case fstInteger:
            // 64-bit keys are passed on as qlonglong, because toInt would give 0 for a value
            // beyond the 32-bit range. The other integer types are passed on as int.
            if (id.Field->DataType == dtIntSigned64 || id.Field->DataType == dtIntUnsigned64)
                result.append(QVariant(qlonglong(id.Content.trimmed().toLongLong())));
            else
                result.append(QVariant(id.Content.trimmed().toInt()));
            break;
        case fstBoolean:
            result.append(QVariant(LeadingIntDef(id.Content.trimmed(), 0) != 0));
            break;
        case fstFloat:
            result.append(QVariant(StrToFloatSepDef(id.Content.trimmed(), QLatin1Char('.'), 0)));
            break;
        case fstDate:
            result.append(QVariant(ReadIdDateTime(id.Content, true, false)));
            break;
        case fstTime:
            result.append(QVariant(ReadIdDateTime(id.Content, false, true)));
            break;
        case fstDateTime:
            result.append(QVariant(ReadIdDateTime(id.Content, true, true)));
            break;
        default:
            result.append(QVariant());
            break;
        }
    }
    return result;
}

QString TTableNode::IdStringAsSqlExpr(const QString &IdString, const QString &TableAlias) const
{
    return IdFieldsAsSqlExpr(CrackIdString(IdString), TableAlias);
}

// Builds a condition that selects the record, for example ID = 5 and LANG is null for the parts
// "5" and "NULL", apart from any quoting of the identifiers. TableAlias is placed in front of each
// column as it is given, and left out together with its dot when empty. Entries without a field
// are skipped.
QString TTableNode::IdFieldsAsSqlExpr(const TIdFieldArray &IdFields, const QString &TableAlias) const
{
    const TDb &db = *Db();
    QStringList parts;
    for (const TIdField &id : IdFields) {
        if (!id.Field)
            continue;
        const QString ref = (TableAlias.isEmpty() ? QString() : TableAlias + QLatin1Char('.')) + FBQuoteIdentifier(id.Field->Name);
        if (id.IsNull) {
            // Null needs its own form, since a comparison with "= null" is never true in SQL and
            // would find no record.
            parts.append(ref + QStringLiteral(" is null"));
            continue;
        }
        switch (id.Field->SuperType()) {
        case fstString:
        case fstMemo:
            parts.append(ref + QStringLiteral(" = ") + db.SqlStr(id.Content, false));
            break;
        case fstInteger:
        case fstFloat:
            // The content goes into the condition as it stands: only a number may.
            if (!IsDecimalNumber(id.Content))
                throw EQvuError(QStringLiteral("TTableNode.IdFieldsAsSqlExpr: \"%1\" is no number for %2")
                                    .arg(id.Content, id.Field->Name));
            // The text itself is used instead of a converted number, so no digits are lost on a
            // long or fractional value.
            parts.append(ref + QStringLiteral(" = ") + id.Content.trimmed());
            break;
        case fstBoolean:
            parts.append(ref + QStringLiteral(" = ") +
                         (LeadingIntDef(id.Content.trimmed(), 0) != 0 ? QStringLiteral("true") : QStringLiteral("false")));
            break;
        case fstDate:
            // Dates and times are read back into a value first and then written by the database
            // object, so the SQL notation does not depend on how the id string was written.
            parts.append(ref + QStringLiteral(" = ") + db.SqlStrDate(ReadIdDateTime(id.Content, true, false), false));
            break;
        case fstTime:
            parts.append(ref + QStringLiteral(" = ") + db.SqlStrTime(ReadIdDateTime(id.Content, false, true), true, false));
            break;
        case fstDateTime:
            parts.append(ref + QStringLiteral(" = ") + db.SqlStrDateTime(ReadIdDateTime(id.Content, true, true), true));
            break;
        default:
            break;
        }
    }
    return parts.join(QStringLiteral(" and "));
}

// True for an empty string and when every part is the bare word NULL: "NULL,NULL" is null,
// "NULL,5" is not. The split takes no notice of quotes, but a quoted value always leaves a piece
// that starts with a quote and so makes the result false.
bool TTableNode::IdStringIsNull(const QString &IdString)
{
    if (IdString.isEmpty())
        return true;
    for (const QString &part : IdString.split(QLatin1Char(','))) {
        if (part.compare(QLatin1String("NULL"), Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Table list

void TTableList::ClearTables()
{
    // The name index holds plain pointers to the nodes of the list, so it has to be emptied along
    // with the list.
    Clear();
    FByName.clear();
}

// Uses the name index instead of scanning, with an exact, case-sensitive name. Gives null for an
// unknown name.
TTableNode *TTableList::Find(const QString &Name) const
{
    return FByName.value(Name);
}

// Appends to both lists without clearing them. Names and nodes are added in step, so they match by
// index if the lists had equal length before.
void TTableList::FillStrings(QStringList &Strings, QList<TTableNode *> *Objects) const
{
    TTableNode *t;
    StartScan(t);
    while (Scan(t)) {
        Strings.append(t->Name);
        if (Objects)
            Objects->append(t);
    }
}

// Keeps the name index in step with the list. The index uses the name a node has at the time of
// insertion, so Name must be set before the node is added and not changed while it is in the list.
void TTableList::ListChanged(TListNode *Node, TListChange Change)
{
    switch (Change) {
    case lcInserted: {
        auto *t = static_cast<TTableNode *>(Node);
        // With duplicate names the node that came first stays in the index, and later ones can be
        // reached only by scanning.
        if (!FByName.contains(t->Name))
            FByName.insert(t->Name, t);
        break;
    }
    case lcExtracted:
    case lcDeleted: {
        auto *t = static_cast<TTableNode *>(Node);
        // The entry is removed only if it points to this very node. Taking out a duplicate that
        // never got into the index must not remove the entry of the other table.
        if (FByName.value(t->Name) == t)
            FByName.remove(t->Name);
        break;
    }
    // When a whole list is taken over there is no single node to handle, so the index is built
    // again from all nodes.
    case lcListInserted:
        FByName.clear();
        for (TListNode *n = First(); n; n = n->Next())
            FByName.insert(static_cast<TTableNode *>(n)->Name, static_cast<TTableNode *>(n));
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Structure

TDbStructure::TDbStructure(TDbClass Db) : FDb(Db) {}

TDbStructure::~TDbStructure() = default;

// Brings the structure back to its empty state, which Read relies on before filling it again.
// Tables, whose fields point at domains, go before the domains. Pointers to nodes that were
// fetched earlier must not be used afterwards.
void TDbStructure::Clear()
{
    FTableList.ClearTables();
    FGeneratorList.Clear();
    FProcedureList.Clear();
    FDomainList.Clear();
    FDomainByName.clear();
    FTableMaxLen = FTriggerMaxLen = FGenMaxLen = FIndexMaxLen = FDomainMaxLen = 0;
    FSchemaVersion = 0;
}

bool TDbStructure::IsFilled() const
{
    // One non-empty list is enough, so a database that has only generators or domains also counts
    // as filled.
    return FTableList.IsFilled() || FGeneratorList.IsFilled() || FProcedureList.IsFilled() || FDomainList.IsFilled();
}

TGenerator *TDbStructure::FindGenerator(const QString &Name) const
{
    return FindByName<TGenerator>(FGeneratorList, Name);
}

// Uses the index that Read fills beside the list, and gives null for an unknown name. Read depends
// on this to connect columns to their domains.
TDomain *TDbStructure::FindDomain(const QString &Name) const
{
    return FDomainByName.value(Name);
}

// Triggers are stored with their tables, so this searches table by table and returns the first
// match. The cost grows with the number of tables.
TTrigger *TDbStructure::FindTrigger(const QString &Name) const
{
    TTableNode *t;
    FTableList.StartScan(t);
    while (FTableList.Scan(t)) {
        if (TTrigger *tr = t->FindTrigger(Name))
            return tr;
    }
    return nullptr;
}

TIndex *TDbStructure::FindIndex(const QString &Name) const
{
    TTableNode *t;
    FTableList.StartScan(t);
    while (FTableList.Scan(t)) {
        if (TIndex *i = t->FindIndex(Name))
            return i;
    }
    return nullptr;
}

// ---- Listing ---------------------------------------------------------------------------------

namespace {

// Underlines for the headings of the listing, "=" for sections and "-" for the single tables.
const QString Rule49Eq(49, QLatin1Char('='));
const QString Rule49Dash(49, QLatin1Char('-'));

QString SizeCell(const TDomain &d)
{
    // Shown as "[precision:scale]", for example "[9:2]". Types that have neither leave the cell
    // empty, which keeps the later columns of the row in place.
    if (d.Precision > 0 || d.Scale > 0)
        return QStringLiteral("[%1:%2]").arg(d.Precision).arg(d.Scale);
    return QString();
}

// Writes the collected rows and empties the table, so that one table object can serve for each
// block of the listing. Widths are thus worked out per block and not over the whole output.
void FlushTable(TDynStringTable &Table, QStringList &Lines)
{
    Table.FillTableStrings(Lines, QStringLiteral(" "), true, 0, QLatin1Char(' '));
    Table.Clear();
}

void AddCells(TDynStringTable &Table, const QStringList &Cells)
{
    for (const QString &c : Cells)
        Table.AddCell(c);
    Table.NewLine();
}

} // namespace

// Appends a readable listing of the whole structure: first each table with its columns, keys,
// indexes and triggers, then the domains, triggers, procedures, generators and indexes across all
// tables. Rows are gathered in one TDynStringTable, which must be flushed before plain lines are
// added, or the rows would come out below them.
void TDbStructure::Dump(QStringList &Lines) const
{
    TDynStringTable table;
    Lines << QStringLiteral("Tables") << Rule49Eq << QString();
    TTableNode *t;
    FTableList.StartScan(t);
    while (FTableList.Scan(t)) {
        Lines << t->Name + QStringLiteral("  (") + t->Fields.PrimaryKeyFieldNames(QStringLiteral(", ")) + QLatin1Char(')') +
                     (t->TableType != ttTable ? QStringLiteral("    ") + TableTypeName(t->TableType) : QString());
        if (!t->Comment.isEmpty())
            Lines << t->Comment;
        Lines << Rule49Dash;
        TFieldNode *f;
        t->Fields.StartScan(f);
        while (t->Fields.Scan(f)) {
            // The number and order of the cells is fixed, and empty strings stand for missing
            // values. Leaving a cell out would shift all later ones into the wrong column.
            AddCells(table, {QStringLiteral("  ") + f->Name, DataTypeName(f->DataType),
                             f->Domain ? QStringLiteral(" {") + f->Domain->Name + QLatin1Char('}') : QString(),
                             QString::number(f->Length), SizeCell(*f), f->Required ? QStringLiteral("NOTNULL") : QString(),
                             f->PkIndex > 0 ? QStringLiteral("PK-") + QString::number(f->PkIndex) : QString(),
                             f->FkField ? QStringLiteral("FK") : QString(), f->Comment,
                             JoinStrings({f->Validation, f->Default}, QStringLiteral(" ")), f->ComputedBy});
        }
        // Columns count from 0, so 3 is the length, after name, type and domain.
        table.SetColHorzAlign(3, shaRight);
        FlushTable(table, Lines);
        Lines << QStringLiteral("  Primary Key: ") + t->Fields.PrimaryKeyFieldNames(QStringLiteral(", "));

        auto keyRow = [&table](const TFkNode *k) {
            AddCells(table, {QStringLiteral("    - ") + k->Name,
                             QStringLiteral("Parent ") + k->ParentTable + QStringLiteral(" (") + k->ParentFields + QLatin1Char(')'),
                             QStringLiteral("Child ") + k->ChildTable + QStringLiteral(" (") + k->ChildFields + QLatin1Char(')'),
                             k->UpdateRule == fkrRestrict ? QString() : QStringLiteral("ON UPDATE ") + FkRuleName(k->UpdateRule),
                             QStringLiteral("ON DELETE ") + FkRuleName(k->DeleteRule)});
        };
        if (!t->ParentFkList.isEmpty()) {
            AddCells(table, {QStringLiteral("  Parent Foreign Keys:")});
            // ParentFkList holds the keys of other tables that reference this one, and ChildFkList
            // below holds the keys this table has itself. Both go into the same block, so their
            // columns line up.
            for (const TFkNode *k : t->ParentFkList)
                keyRow(k);
        }
        if (t->ChildFkList.IsFilled()) {
            AddCells(table, {QStringLiteral("  Child Foreign Keys:")});
            TFkNode *k;
            t->ChildFkList.StartScan(k);
            while (t->ChildFkList.Scan(k))
                keyRow(k);
        }
        FlushTable(table, Lines);
        if (t->IndexList.IsFilled()) {
            Lines << QStringLiteral("  Indexes:");
            TIndex *i;
            t->IndexList.StartScan(i);
            while (t->IndexList.Scan(i))
                AddCells(table, {QStringLiteral("    - ") + i->Name, JoinStrings({i->Fields, i->Expression}, QStringLiteral(", ")),
                                 i->Unique ? QStringLiteral("UNIQUE") : QString(), i->Descending ? QStringLiteral("DESC") : QString()});
            FlushTable(table, Lines);
        }
        if (t->TriggerList.IsFilled()) {
            Lines << QStringLiteral("  Triggers:");
            TTrigger *tr;
            t->TriggerList.StartScan(tr);
            while (t->TriggerList.Scan(tr))
                AddCells(table, {QStringLiteral("    -"), tr->Name, tr->IsActive ? QStringLiteral("active") : QStringLiteral("inactive"),
                                 tr->Description});
            FlushTable(table, Lines);
        }
        Lines << QString() << QString();
    }

    Lines << QString() << QString() << QStringLiteral("Domains") << Rule49Eq;
    TDomain *d;
    FDomainList.StartScan(d);
    while (FDomainList.Scan(d))
        AddCells(table, {QStringLiteral("-"), d->Name, DataTypeName(d->DataType), QString::number(d->Length), SizeCell(*d),
                         d->Required ? QStringLiteral("NOTNULL") : QString(), d->Validation, d->ComputedBy, d->Default,
                         d->Comment});
    table.SetColHorzAlign(3, shaRight);
    // Column 1 is the name, as column 0 holds only the dash. The triggers and procedures below are
    // sorted by the same column.
    table.SortByCol(1, false, true);
    FlushTable(table, Lines);

    Lines << QString() << QString() << QStringLiteral("Triggers") << Rule49Eq;
    FTableList.StartScan(t);
    while (FTableList.Scan(t)) {
        TTrigger *tr;
        t->TriggerList.StartScan(tr);
        while (t->TriggerList.Scan(tr))
            AddCells(table, {QStringLiteral("-"), tr->Name, QStringLiteral("on ") + t->Name,
                             tr->IsActive ? QStringLiteral("active") : QStringLiteral("inactive"), tr->Description});
    }
    table.SortByCol(1, false, true);
    FlushTable(table, Lines);

    Lines << QString() << QString() << QStringLiteral("Procedures") << Rule49Eq;
    TProcedure *p;
    FProcedureList.StartScan(p);
    // Only the first line of the description is shown. value(0) gives an empty string when there
    // is none, where an index access would fail.
    while (FProcedureList.Scan(p))
        AddCells(table, {QStringLiteral("-"), p->Name, p->Description.value(0)});
    table.SortByCol(1, false, true);
    FlushTable(table, Lines);

    Lines << QString() << QString() << QStringLiteral("Generators") << Rule49Eq;
    TGenerator *g;
    FGeneratorList.StartScan(g);
    // Written as plain lines, with the names padded to FGenMaxLen, the longest generator name that
    // Read has found.
    while (FGeneratorList.Scan(g))
        Lines << QStringLiteral("- ") + PadRight(g->Name, FGenMaxLen) + QStringLiteral("  ") + g->Description;

    Lines << QString() << QString() << QStringLiteral("Indexes") << Rule49Eq;
    FTableList.StartScan(t);
    while (FTableList.Scan(t)) {
        TIndex *i;
        t->IndexList.StartScan(i);
        while (t->IndexList.Scan(i))
            AddCells(table, {QStringLiteral("-"), i->Name, QStringLiteral("on ") + t->Name,
                             JoinStrings({i->Fields, i->Expression}, QStringLiteral(", ")),
                             i->Unique ? QStringLiteral(" UNIQUE") : QString(), i->Descending ? QStringLiteral(" DESC") : QString()});
    }
    FlushTable(table, Lines);
}

// ---- Difference report -------------------------------------------------------------------------

void TDbStructure::DifferenceReport(QStringList &Lines, const TDbStructure &ToStructure) const
{
    // This structure is the old state and ToStructure the new one. Lines begin with "-" for
    // something only the old one has, "+" for something only the new one has and "*" for a change.
    // Objects are matched by name, so a renamed one shows up as removed and added. The lambda
    // writes nothing if both texts are equal.
    auto change = [&Lines](const QString &What, const QString &TC, const QString &Old, const QString &New) {
        if (Old != New)
            Lines << QStringLiteral("* ") + What + QLatin1Char(' ') + TC + QStringLiteral(": ") + Old + QStringLiteral(" -> ") + New;
    };
    TTableNode *t;
    FTableList.StartScan(t);
    while (FTableList.Scan(t)) {
        const TTableNode *to = ToStructure.FindTable(t->Name);
        if (!to) {
            // A missing table is reported with one line. Its columns, keys and triggers are not
            // listed, since there is nothing to compare them with.
            Lines << QStringLiteral("- Table ") + t->Name;
            continue;
        }
        TFieldNode *f;
        t->Fields.StartScan(f);
        while (t->Fields.Scan(f)) {
            const QString tc = t->Name + QLatin1Char('.') + f->Name;
            const TFieldNode *g = to->Fields.FindField(f->Name);
            if (!g) {
                Lines << QStringLiteral("- Field ") + tc;
                continue;
            }
            // The length is not compared for text blobs, going by the type in the old structure.
            if (f->DataType != dtMemo)
                change(QStringLiteral("Field Length"), tc, QString::number(f->Length), QString::number(g->Length));
            change(QStringLiteral("Field Type"), tc, DataTypeName(f->DataType), DataTypeName(g->DataType));
            change(QStringLiteral("Field SubType"), tc, QString::number(f->SubType), QString::number(g->SubType));
            change(QStringLiteral("Field Precision"), tc, QString::number(f->Precision), QString::number(g->Precision));
            change(QStringLiteral("Field Scale"), tc, QString::number(f->Scale), QString::number(g->Scale));
            auto nullText = [](bool Required) { return Required ? QStringLiteral("not null") : QStringLiteral("nullable"); };
            change(QStringLiteral("Field Required (not null)"), tc, nullText(f->Required), nullText(g->Required));
            // Domains are compared only if both columns have one and neither is called BOOLEAN. A
            // column that gains or loses its domain is therefore not reported here, only through
            // the changes in its type values.
            if (f->Domain && g->Domain && f->Domain->Name.compare(QLatin1String("BOOLEAN"), Qt::CaseInsensitive) != 0 &&
                g->Domain->Name.compare(QLatin1String("BOOLEAN"), Qt::CaseInsensitive) != 0)
                change(QStringLiteral("Field Domain"), tc, f->Domain->Name, g->Domain->Name);
        }
        TFieldNode *g;
        to->Fields.StartScan(g);
        while (to->Fields.Scan(g)) {
            if (!t->Fields.FindField(g->Name))
                Lines << QStringLiteral("+ Field ") + g->Name + QLatin1Char(' ') + DataTypeName(g->DataType) + QLatin1Char(' ') +
                             g->Comment;
        }
        TFkNode *k;
        t->ChildFkList.StartScan(k);
        while (t->ChildFkList.Scan(k)) {
            const TFkNode *other = to->FindChildFk(k->Name);
            if (!other)
                Lines << QStringLiteral("- FK ") + t->Name + QLatin1Char('.') + k->Describe();
            else if (other->ParentFields != k->ParentFields || other->ChildFields != k->ChildFields ||
                     other->UpdateRule != k->UpdateRule || other->DeleteRule != k->DeleteRule)
                Lines << QStringLiteral("* FK ") + t->Name + QLatin1Char('.') + k->Describe() + QStringLiteral(" -> ") +
                             other->Describe();
        }
        TTrigger *tr;
        t->TriggerList.StartScan(tr);
        while (t->TriggerList.Scan(tr)) {
            if (!to->FindTrigger(tr->Name))
                Lines << QStringLiteral("- Trigger ") + tr->Name;
        }
        to->TriggerList.StartScan(tr);
        while (to->TriggerList.Scan(tr)) {
            if (!FindTrigger(tr->Name))
                Lines << QStringLiteral("+ Trigger ") + tr->Name + QStringLiteral(" on ") + to->Name;
        }
    }
    ToStructure.FTableList.StartScan(t);
    while (ToStructure.FTableList.Scan(t)) {
        // Tables found on both sides were handled in the first loop. Only new ones pass, and these
        // are listed with their columns and foreign keys.
        if (FindTable(t->Name))
            continue;
        Lines << QStringLiteral("+ Table ") + t->Name;
        TFieldNode *f;
        t->Fields.StartScan(f);
        while (t->Fields.Scan(f))
            Lines << QStringLiteral("  Field ") + f->Name + QLatin1Char(' ') + DataTypeName(f->DataType) + QLatin1Char(' ') + f->Comment;
        TFkNode *k;
        t->ChildFkList.StartScan(k);
        while (t->ChildFkList.Scan(k))
            Lines << QStringLiteral("  FK ") + k->Describe();
    }
    TGenerator *gen;
    FGeneratorList.StartScan(gen);
    while (FGeneratorList.Scan(gen)) {
        if (!ToStructure.FindGenerator(gen->Name))
            Lines << QStringLiteral("- Generator ") + gen->Name;
    }
    ToStructure.FGeneratorList.StartScan(gen);
    while (ToStructure.FGeneratorList.Scan(gen)) {
        if (!FindGenerator(gen->Name))
            Lines << QStringLiteral("+ Generator ") + gen->Name;
    }
    TProcedure *p;
    FProcedureList.StartScan(p);
    while (FProcedureList.Scan(p)) {
        const TProcedure *q = ToStructure.FProcedureList.Find(p->Name);
        if (!q) {
            Lines << QStringLiteral("- Procedure ") + p->Name;
            continue;
        }
        // Only the numbers of parameters are compared here. A changed parameter name or type does
        // not show in this line.
        if (p->InputParams != q->InputParams || p->OutputParams != q->OutputParams)
            Lines << QStringLiteral("* Procedure %1 Input Params %2->%3  Output Params %4->%5")
                         .arg(p->Name)
                         .arg(p->InputParams)
                         .arg(q->InputParams)
                         .arg(p->OutputParams)
                         .arg(q->OutputParams);
        // Descriptions and sources are kept as lists of lines and are joined for the comparison.
        // The report only says that they differ and does not print the texts.
        if (p->Description.join(QLatin1Char('\n')) != q->Description.join(QLatin1Char('\n')))
            Lines << QStringLiteral("* Procedure ") + p->Name + QStringLiteral(": Description changed");
        if (p->Source.join(QLatin1Char('\n')) != q->Source.join(QLatin1Char('\n')))
            Lines << QStringLiteral("* Procedure ") + p->Name + QStringLiteral(": Source body changed");
    }
    ToStructure.FProcedureList.StartScan(p);
    while (ToStructure.FProcedureList.Scan(p)) {
        if (!FProcedureList.Find(p->Name))
            Lines << QStringLiteral("+ Procedure ") + p->Name;
    }
}

// ---- Creation order ----------------------------------------------------------------------------

QList<TTableNode *> TDbStructure::GetTableCreationOrder() const
{
    // Starts from the order of the table list and works on a copy of pointers, so the structure
    // itself is not changed.
    QList<TTableNode *> order;
    TTableNode *t;
    FTableList.StartScan(t);
    while (FTableList.Scan(t))
        order.append(t);
    // A parent is moved in front of its child at most once per key: in a cycle of keys the
    // moves would go on for ever, and the order of the cycle's tables stays as far as it got.
    QSet<const TFkNode *> moved;
    // The walk goes from the end to the front. A parent that is moved lands directly before the
    // current table, so the walk comes to it next and looks at its own keys too.
    qsizetype i = order.size() - 1;
    while (i >= 0) {
        TTableNode *child = order[i];
        TFkNode *k;
        child->ChildFkList.StartScan(k);
        while (child->ChildFkList.Scan(k)) {
            // Stays at -1 when the referenced table is not in the structure. Such a key fails the
            // test below and moves nothing, and so does a key of a table to itself, where p equals
            // i.
            qsizetype p = -1;
            for (qsizetype j = 0; j < order.size(); ++j) {
                if (order[j]->Name == k->ParentTable) {
                    p = j;
                    break;
                }
            }
            if (p > i && !moved.contains(k)) {
                moved.insert(k);
                // As p is greater than i, taking the parent out does not shift the child.
                // Inserting at i does, so i is raised to stay on the child. With A, B, C and a key
                // from A to C, i is 0 and p is 2; the list becomes C, A, B and i becomes 1.
                TTableNode *parent = order.takeAt(p);
                order.insert(i, parent);
                ++i;
            }
        }
        --i;
    }
    return order;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// A read query of the structure reader: prepared once, opened again for each table or index.
class TReader
{
public:
    // The SQL is fixed for the life of the reader, and only parameters change between runs. The
    // query is read-only and unidirectional, so rows can be passed just once, from first to last,
    // after each Open.
    TReader(TDbClass Db, TFBTransaction *Trans, const QStringList &Lines) : FDb(Db)
    {
        FQuery = Db->CreateQuery(Trans, TQueryOptions{qcoReadOnly, qcoUnidirectional, qcoFastRead});
        FDb->QuerySQL(FQuery) = Lines;
    }
    ~TReader() { FDb->QueryFree(FQuery); }
    // Copying is ruled out because the destructor frees the query, and two readers with the same
    // pointer would free it twice.
    TReader(const TReader &) = delete;
    TReader &operator=(const TReader &) = delete;

    void Set(const QString &Name, const QString &Value) { FDb->QuerySetParam(FQuery, Name, Value); }
    void Open()
    {
        // Closing first lets the same query run again with new parameters. The usual order is Set,
        // then Open, then the loop over Eof and Next.
        FQuery->Close();
        FQuery->Open();
        // The column names are taken once, after the first opening, since the statement stays the
        // same. They are kept in upper case, and Value converts its argument too, so the case of
        // the name does not matter.
        if (FColumns.isEmpty()) {
            for (int i = 0; i < FQuery->FieldCount(); ++i)
                FColumns.append(FQuery->FieldName(i).toUpper());
        }
    }
    bool Eof() const { return FQuery->Eof(); }
    void Next() { FQuery->Next(); }
    QVariant Value(const char *Column) const
    {
        const int i = FColumns.indexOf(QString::fromLatin1(Column).toUpper());
        // An unknown column is an error in the calling code or its SQL and is reported at once, so
        // it cannot pass for a null value.
        if (i < 0)
            throw EQvuError(QStringLiteral("Structure reader: no column %1").arg(QLatin1String(Column)));
        return FQuery->Value(i);
    }
    QVariant ValueAt(int Index) const { return FQuery->Value(Index); }
    // Trims, because the names in the system tables can come padded with blanks. Memo below keeps
    // the text unchanged, as blanks in a description or source belong to it.
    QString Text(const char *Column) const { return FBValue::ToString(Value(Column)).trimmed(); }
    QString Memo(const char *Column) const { return FBValue::ToString(Value(Column)); }
    int Int(const char *Column) const { return int(VarAsInt64(Value(Column))); }
    bool IsNull(const char *Column) const { return FBValue::IsNull(Value(Column)); }

private:
    TDbClass FDb;
    TDbQuery *FQuery = nullptr;
    QStringList FColumns;
};

// The type columns of a domain or column row.
void ReadType(const TReader &R, TDomain &D)
{
    // Fills a domain or a table column alike. The query behind R must deliver all columns named
    // here, as Value throws for one that is missing.
    D.NativeType = R.Int("RDB$FIELD_TYPE");
    D.SubType = R.Int("RDB$FIELD_SUB_TYPE");
    D.DataType = FbNativeDataType(D.NativeType, D.SubType);
    const int bytes = R.Int("RDB$BYTES_PER_CHARACTER");
    D.Length = R.Int("RDB$FIELD_LENGTH");
    // rdb$field_length counts bytes, but Length is meant in characters. A VARCHAR(50) in UTF8 has
    // 200 bytes at 4 bytes per character, so 200 / 4 gives 50. Columns without a character set
    // stay as they are.
    if (bytes > 1)
        D.Length /= bytes;
    D.Precision = R.Int("RDB$FIELD_PRECISION");
    // Firebird stores the scale as a negative number, so a NUMERIC(9,2) has -2 there and becomes 2
    // here. Code that tests Scale > 0 depends on this.
    D.Scale = qAbs(R.Int("RDB$FIELD_SCALE"));
    D.Validation = R.Memo("RDB$VALIDATION_SOURCE");
    D.ComputedBy = R.Memo("RDB$COMPUTED_SOURCE");
    D.Default = R.Memo("RDB$DEFAULT_SOURCE");
}

// Reads the version from the first column of the first row. No row, or text that is not an
// integer, gives 0 with Failed left false. Failed means that the query itself threw, for example
// because the table or column does not exist, and tells the caller to try another query.
int SchemaVersionFrom(TDbClass Db, TFBTransaction *Trans, const QString &Sql, bool &Failed)
{
    Failed = false;
    try {
        TReader r(Db, Trans, {Sql});
        r.Open();
        if (r.Eof())
            return 0;
        const QString text = FBValue::ToString(r.ValueAt(0)).trimmed();
        bool ok = false;
        const int v = text.toInt(&ok);
        return ok ? v : 0;
    } catch (const std::exception &) {
        Failed = true;
        return 0;
    }
}

} // namespace

// Fills the structure from the database in the given transaction. Returns false if the progress
// callback asks to stop: at the first step the old content is still there, at any later one the
// structure is left partly filled. Database errors pass to the caller, except those from the
// schema version queries.
bool TFbStructure::Read(const TProgressProc &Progress, bool IncludeSystemTables, const QString &IgnoreTablePrefixes,
                        TFBTransaction *Trans)
{
    bool cancel = false;
    // Reports a stage and tells whether to go on. The callback can set cancel, and without a
    // callback the reading never stops early.
    auto step = [&](const QString &Text) {
        if (Progress)
            Progress(Text, -1, cancel);
        return !cancel;
    };
    if (!step(QStringLiteral("Struktur auslesen")))
        return false;
    Clear();

    // Schema version of the product database.
    bool failed = false;
    FSchemaVersion = SchemaVersionFrom(FDb, Trans, QStringLiteral("select textvalue from settings where name = 'DB\\SCHEMA_VERSION'"), failed);
    // The settings table exists in two forms that differ in the column and in the name of the
    // entry. The second is tried only if the first query failed, not if it merely found nothing.
    if (failed) {
        FSchemaVersion = -1;
        FSchemaVersion = SchemaVersionFrom(FDb, Trans, QStringLiteral("select content from settings where name = 'SCHEMA_VERSION'"), failed);
    }

    // The domains must be there before the tables, because each column looks up its domain by
    // name. Those starting with RDB$ are left out, which are the ones Firebird creates itself for
    // columns declared without a domain.
    if (!step(QStringLiteral("Domains einlesen")))
        return false;
    FDomainMaxLen = 0;
    {
        TReader r(FDb, Trans,
                  {QStringLiteral("select f.rdb$field_name, f.rdb$validation_source, f.rdb$computed_source, f.rdb$default_source,"),
                   QStringLiteral("  f.rdb$field_length, f.rdb$field_scale, f.rdb$field_type, f.rdb$field_sub_type,"),
                   QStringLiteral("  f.rdb$description, f.rdb$null_flag, f.rdb$character_length, cs.rdb$bytes_per_character,"),
                   QStringLiteral("  f.rdb$collation_id, f.rdb$character_set_id, f.rdb$field_precision"),
                   QStringLiteral("from rdb$fields f"),
                   QStringLiteral("  left join rdb$character_sets cs on (cs.rdb$character_set_id = f.rdb$character_set_id)"),
                   QStringLiteral("where"), QStringLiteral("  f.rdb$system_flag = 0"),
                   QStringLiteral("  and f.rdb$field_name not like 'RDB$%'")});
        for (r.Open(); !r.Eof(); r.Next()) {
            auto *d = new TDomain;
            d->Name = r.Text("RDB$FIELD_NAME");
            ReadType(r, *d);
            d->Required = r.Int("RDB$NULL_FLAG") != 0;
            d->Comment = r.Memo("RDB$DESCRIPTION");
            // The list keeps the domain and the index only points to it. On a repeated name the
            // first domain stays in the index.
            FDomainList.Add(d);
            if (!FDomainByName.contains(d->Name))
                FDomainByName.insert(d->Name, d);
            FDomainMaxLen = qMax(FDomainMaxLen, int(d->Name.size()));
        }
    }

    if (!step(QStringLiteral("Tabellen einlesen")))
        return false;
    QStringList tableSql{QStringLiteral("select rdb$relation_name, rdb$description, rdb$relation_type"),
                         QStringLiteral("from rdb$relations")};
    QStringList conditions;
    if (!IncludeSystemTables)
        conditions << QStringLiteral("rdb$system_flag = 0");
    // Each prefix adds one condition, compared in upper case on both sides. "TMP_, X" gives two
    // conditions, since blanks around a prefix are trimmed and empty parts are skipped.
    for (const QString &prefix : IgnoreTablePrefixes.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!prefix.trimmed().isEmpty())
            conditions << QStringLiteral("upper (rdb$relation_name) not starting with upper (") +
                              FDb->SqlStr(prefix.trimmed(), false) + QLatin1Char(')');
    }
    // The first condition opens the where clause and the others follow with "and". With system
    // tables included and no prefixes there is no where clause at all.
    for (int i = 0; i < conditions.size(); ++i) {
        if (i == 0)
            tableSql << QStringLiteral("where") << QStringLiteral("  (") + conditions[i] + QLatin1Char(')');
        else
            tableSql << QStringLiteral("  and (") + conditions[i] + QLatin1Char(')');
    }
    tableSql << QStringLiteral("order by 1");

    // This reader and the next three are created once, before the loop over the tables, and opened
    // again with a new name each time. That saves preparing the same statements for every table.
    TReader columns(FDb, Trans,
                    {QStringLiteral("select"),
                     QStringLiteral("  rf.rdb$field_name, rf.rdb$field_source, rf.rdb$null_flag, rf.rdb$description,"),
                     QStringLiteral("  f.rdb$field_length, f.rdb$field_precision, f.rdb$field_scale,"),
                     QStringLiteral("  f.rdb$field_type, f.rdb$field_sub_type, f.rdb$field_precision,"),
                     QStringLiteral("  f.rdb$validation_source, f.rdb$computed_source, f.rdb$default_source,"),
                     QStringLiteral("  cs.rdb$bytes_per_character"),
                     QStringLiteral("from rdb$relation_fields rf"),
                     QStringLiteral("  left join rdb$fields f on (f.rdb$field_name = rf.rdb$field_source)"),
                     QStringLiteral("  left join rdb$character_sets cs on (cs.rdb$character_set_id = f.rdb$character_set_id)"),
                     QStringLiteral("where rf.rdb$relation_name = :TABLE_NAME"),
                     QStringLiteral("order by rf.rdb$field_position")});
    TReader primaryKey(FDb, Trans,
                       {QStringLiteral("select"), QStringLiteral("  rc.rdb$index_name,"),
                        QStringLiteral("  ixs.rdb$field_name, ixs.rdb$field_position"), QStringLiteral("from"),
                        QStringLiteral("  rdb$relation_constraints rc"),
                        QStringLiteral("  left join rdb$index_segments ixs on (ixs.rdb$index_name = rc.rdb$index_name)"),
                        QStringLiteral("where"), QStringLiteral("  rc.rdb$relation_name = :TABLE_NAME"),
                        QStringLiteral("  and rc.rdb$constraint_type = 'PRIMARY KEY'"),
                        QStringLiteral("order by rc.rdb$index_name, ixs.rdb$field_position")});
    TReader foreignKeys(FDb, Trans,
                        {QStringLiteral("select"), QStringLiteral("  rc.rdb$constraint_name, rc.rdb$index_name,"),
                         QStringLiteral("  refc.rdb$update_rule, refc.rdb$delete_rule"), QStringLiteral("from"),
                         QStringLiteral("  rdb$relation_constraints rc"),
                         QStringLiteral("  left join rdb$ref_constraints refc on (refc.rdb$constraint_name = rc.rdb$constraint_name)"),
                         QStringLiteral("where"), QStringLiteral("  rc.rdb$relation_name = :TABLE_NAME"),
                         QStringLiteral("  and rc.rdb$constraint_type = 'FOREIGN KEY'")});
    TReader index(FDb, Trans,
                  {QStringLiteral("select"), QStringLiteral("  idx.rdb$relation_name, idx.rdb$foreign_key, idxseg.rdb$field_name"),
                   QStringLiteral("from"), QStringLiteral("  rdb$indices idx"),
                   QStringLiteral("  left join rdb$index_segments idxseg on (idxseg.rdb$index_name = :INDEX_NAME)"),
                   QStringLiteral("where idx.rdb$index_name = :INDEX_NAME"), QStringLiteral("order by idxseg.rdb$field_position")});
    // The table of an index, the index it references and its columns joined by ",".
    auto readIndex = [&index](const QString &Name, QString &Table, QString &Foreign, QString &Fields) {
        // Table and Foreign are set only if a row is found, so an unknown index leaves the
        // caller's strings as they were and gives empty Fields. The join is a left join, so an
        // index without column segments still delivers a row, with a null column name that must be
        // skipped.
        index.Set(QStringLiteral("INDEX_NAME"), Name);
        QStringList fields;
        for (index.Open(); !index.Eof(); index.Next()) {
            Table = index.Text("RDB$RELATION_NAME");
            Foreign = index.Text("RDB$FOREIGN_KEY");
            if (!index.IsNull("RDB$FIELD_NAME"))
                fields << index.Text("RDB$FIELD_NAME");
        }
        // Joined without blanks, because KeyColumns and others split this string again at the bare
        // comma.
        Fields = fields.join(QLatin1Char(','));
    };

    struct TTableRow
    {
        QString Name, Description;
        int Type;
    };
    // The table list is read to the end before any details are fetched, so its query is already
    // closed while the readers above run.
    QList<TTableRow> tableRows;
    {
        TReader r(FDb, Trans, tableSql);
        for (r.Open(); !r.Eof(); r.Next())
            tableRows.append({r.Text("RDB$RELATION_NAME"), r.Memo("RDB$DESCRIPTION"),
                              r.IsNull("RDB$RELATION_TYPE") ? 0 : r.Int("RDB$RELATION_TYPE")});
    }
    FTableMaxLen = 0;
    for (const TTableRow &row : tableRows) {
        if (!step(row.Name))
            return false;
        auto *t = new TTableNode(row.Name);
        t->Comment = row.Description;
        t->Structure = this;
        // The number is used directly as TTableType, so the order of that enum must follow
        // rdb$relation_type from 0 to 5. Other values count as ordinary tables.
        t->TableType = row.Type >= 0 && row.Type <= 5 ? TTableType(row.Type) : ttTable;
        // The list indexes the node by its name at this moment. That works because the constructor
        // has already set the name, while columns and keys may follow later.
        FTableList.Ensort(t);

        columns.Set(QStringLiteral("TABLE_NAME"), row.Name);
        for (columns.Open(); !columns.Eof(); columns.Next()) {
            auto *f = new TFieldNode;
            f->Table = t;
            f->Name = columns.Text("RDB$FIELD_NAME");
            t->MaxNameLength = qMax(t->MaxNameLength, int(f->Name.size()));
            f->Required = columns.Int("RDB$NULL_FLAG") != 0;
            f->Comment = columns.Memo("RDB$DESCRIPTION");
            const QString source = columns.Text("RDB$FIELD_SOURCE");
            // Domains with RDB$ in the name were not read, so those columns get no domain. Their
            // type still arrives through ReadType, since the query joins rdb$fields.
            f->Domain = source.contains(QLatin1String("RDB$")) ? nullptr : FindDomain(source);
            ReadType(columns, *f);
            t->Fields.Add(f);
        }
        primaryKey.Set(QStringLiteral("TABLE_NAME"), row.Name);
        for (primaryKey.Open(); !primaryKey.Eof(); primaryKey.Next()) {
            // rdb$field_position starts at 0. Adding 1 keeps PkIndex 0 free for "not in the
            // primary key".
            if (TFieldNode *f = t->Fields.FindField(primaryKey.Text("RDB$FIELD_NAME")))
                f->PkIndex = primaryKey.Int("RDB$FIELD_POSITION") + 1;
        }
        struct TKeyRow
        {
            QString Name, Index, Update, Delete;
        };
        QList<TKeyRow> keyRows;
        foreignKeys.Set(QStringLiteral("TABLE_NAME"), row.Name);
        for (foreignKeys.Open(); !foreignKeys.Eof(); foreignKeys.Next())
            keyRows.append({foreignKeys.Text("RDB$CONSTRAINT_NAME"), foreignKeys.Text("RDB$INDEX_NAME"),
                            foreignKeys.Text("RDB$UPDATE_RULE"), foreignKeys.Text("RDB$DELETE_RULE")});
        for (const TKeyRow &kr : keyRows) {
            auto *k = new TFkNode;
            k->Name = kr.Name;
            k->IndexName = kr.Index;
            k->ChildTable = t->Name;
            k->ChildTableNode = t;
            k->UpdateRule = ParseFkRule(kr.Update);
            k->DeleteRule = ParseFkRule(kr.Delete);
            // The child table's list takes the key. The parent gets only a pointer to it later, in
            // the linking step.
            t->ChildFkList.Ensort(k);
            QString table, foreign;
            readIndex(k->IndexName, table, foreign, k->ChildFields);
            // The key's own index delivers the child columns and the name of the index it
            // references. That second index then delivers the parent table and its columns, in
            // matching order.
            if (!foreign.isEmpty()) {
                QString unused;
                readIndex(foreign, k->ParentTable, unused, k->ParentFields);
            }
        }
        TFkNode *k;
        t->ChildFkList.StartScan(k);
        while (t->ChildFkList.Scan(k)) {
            for (const QString &name : k->ChildFields.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                // Marks the columns once all keys of the table are read. KeyMarker uses the flag
                // to write "(FK)" or "(PF)".
                if (TFieldNode *f = t->Fields.FindField(name))
                    f->FkField = true;
            }
        }
        FTableMaxLen = qMax(FTableMaxLen, int(t->Name.size()));
    }

    // Linking: each key to the table it references.
    TTableNode *t;
    // Has to wait until every table is read, because a key may point to a table that comes later
    // in the order. If the parent was left out, for example through an ignored prefix,
    // ParentTableNode is not set and the key appears in no ParentFkList.
    FTableList.StartScan(t);
    while (FTableList.Scan(t)) {
        TFkNode *k;
        t->ChildFkList.StartScan(k);
        while (t->ChildFkList.Scan(k)) {
            if (TTableNode *parent = FindTable(k->ParentTable)) {
                k->ParentTableNode = parent;
                k->ChildName = k->ChildTable;
                parent->ParentFkList.append(k);
            }
        }
    }

    if (!step(QStringLiteral("Namensdubletten entfernen")))
        return false;
    // ChildName starts as the child table's name, so two keys from one table to the same parent
    // would clash. Both then get their columns appended: ORDERS with BILL_ID and SHIP_ID becomes
    // ORDERS_BILL_ID and ORDERS_SHIP_ID. A third key keeps the plain name, as it no longer equals
    // the two renamed ones.
    FTableList.StartScan(t);
    while (FTableList.Scan(t)) {
        const QList<TFkNode *> &keys = t->ParentFkList;
        for (qsizetype a = 0; a < keys.size(); ++a) {
            for (qsizetype b = a + 1; b < keys.size(); ++b) {
                if (keys[a]->ChildName == keys[b]->ChildName) {
                    for (TFkNode *k : {keys[a], keys[b]})
                        k->ChildName = k->ChildTable + QLatin1Char('_') + QString(k->ChildFields).replace(QLatin1Char(','), QLatin1Char('_'));
                }
            }
        }
    }

    if (!step(QStringLiteral("Trigger einlesen")))
        return false;
    FTriggerMaxLen = 0;
    {
        TReader r(FDb, Trans,
                  {QStringLiteral("select rdb$trigger_name, rdb$relation_name, rdb$trigger_sequence, rdb$description, rdb$trigger_inactive"),
                   QStringLiteral("from rdb$triggers"), QStringLiteral("where rdb$system_flag = 0"),
                   QStringLiteral("order by rdb$trigger_name")});
        for (r.Open(); !r.Eof(); r.Next()) {
            TTableNode *table = FindTable(r.Text("RDB$RELATION_NAME"));
            // Triggers without a table in the structure are passed over. This concerns those of
            // ignored tables and database triggers, which have no relation name.
            if (!table)
                continue;
            auto *tr = new TTrigger;
            tr->Name = r.Text("RDB$TRIGGER_NAME");
            tr->Table = table->Name;
            tr->SequenceNr = r.Int("RDB$TRIGGER_SEQUENCE");
            tr->Description = r.Memo("RDB$DESCRIPTION");
            tr->IsActive = r.Int("RDB$TRIGGER_INACTIVE") == 0;
            table->TriggerList.Ensort(tr);
            FTriggerMaxLen = qMax(FTriggerMaxLen, int(tr->Name.size()));
        }
    }

    if (!step(QStringLiteral("Prozeduren einlesen")))
        return false;
    {
        TReader r(FDb, Trans,
                  {QStringLiteral("select rdb$procedure_name, rdb$procedure_id, rdb$procedure_inputs, rdb$procedure_outputs,"),
                   QStringLiteral("  rdb$description, rdb$procedure_source"), QStringLiteral("from rdb$procedures"),
                   QStringLiteral("where rdb$system_flag = 0"), QStringLiteral("order by rdb$procedure_name")});
        for (r.Open(); !r.Eof(); r.Next()) {
            auto *p = new TProcedure;
            p->Name = r.Text("RDB$PROCEDURE_NAME");
            p->Id = r.Int("RDB$PROCEDURE_ID");
            p->InputParams = r.Int("RDB$PROCEDURE_INPUTS");
            p->OutputParams = r.Int("RDB$PROCEDURE_OUTPUTS");
            // Description and source are kept line by line. Dump takes the first line of the
            // description, and DifferenceReport joins the lines again to compare them.
            p->Description = SplitTextLines(r.Memo("RDB$DESCRIPTION"));
            p->Source = SplitTextLines(r.Memo("RDB$PROCEDURE_SOURCE"));
            p->Structure = this;
            FProcedureList.Ensort(p);
        }
    }

    if (!step(QStringLiteral("Sequenzen einlesen")))
        return false;
    FGenMaxLen = 0;
    {
        TReader r(FDb, Trans,
                  {QStringLiteral("select rdb$generator_name, rdb$description"), QStringLiteral("from rdb$generators"),
                   QStringLiteral("where rdb$system_flag = 0"), QStringLiteral("order by rdb$generator_name")});
        for (r.Open(); !r.Eof(); r.Next()) {
            auto *g = new TGenerator;
            g->Name = r.Text("RDB$GENERATOR_NAME");
            g->Description = r.Memo("RDB$DESCRIPTION");
            g->Structure = this;
            FGeneratorList.Ensort(g);
            // Dump pads the generator names to this width, so it has to be the longest of all.
            FGenMaxLen = qMax(FGenMaxLen, int(g->Name.size()));
        }
    }

    if (!step(QStringLiteral("Index einlesen")))
        return false;
    FIndexMaxLen = 0;
    {
        TReader r(FDb, Trans,
                  {QStringLiteral("select i.rdb$index_name, i.rdb$relation_name, i.rdb$unique_flag, i.rdb$index_inactive, i.rdb$index_type, i.rdb$expression_source,"),
                   QStringLiteral("  s.rdb$field_name, s.rdb$field_position"), QStringLiteral("from rdb$indices i"),
                   QStringLiteral("  left join rdb$index_segments s on (s.rdb$index_name = i.rdb$index_name)"),
                   QStringLiteral("where"), QStringLiteral("  i.rdb$system_flag = 0"),
                   QStringLiteral("order by i.rdb$index_name, s.rdb$field_position")});
        // The query gives one row for each column of an index, sorted by index name and position.
        // Rows of the same index therefore follow each other, and this pointer remembers the one
        // being collected.
        TIndex *last = nullptr;
        for (r.Open(); !r.Eof(); r.Next()) {
            const QString name = r.Text("RDB$INDEX_NAME");
            const QString field = r.Text("RDB$FIELD_NAME");
            if (last && last->Name == name) {
                // Further rows of the same index only add their column. Here the separator is ", "
                // with a blank, unlike in the key columns, so this string is not fit for a split
                // at the bare comma without trimming.
                last->Fields = JoinStrings({last->Fields, field}, QStringLiteral(", "));
                continue;
            }
            // Reset before the table is looked up. If the table is unknown, the remaining rows of
            // this index must not be added to the index before it, and each of them is skipped in
            // the same way.
            last = nullptr;
            TTableNode *table = FindTable(r.Text("RDB$RELATION_NAME"));
            if (!table)
                continue;
            auto *i = new TIndex;
            i->Table = table->Name;
            i->Name = name;
            i->Active = r.Int("RDB$INDEX_INACTIVE") == 0;
            i->Unique = r.Int("RDB$UNIQUE_FLAG") != 0;
            i->Descending = r.Int("RDB$INDEX_TYPE") == 1;
            i->Fields = field;
            i->Expression = r.Memo("RDB$EXPRESSION_SOURCE");
            table->IndexList.Ensort(i);
            last = i;
            FIndexMaxLen = qMax(FIndexMaxLen, int(name.size()));
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Grant script

void TFbStructure::MakeGrantScript(QStringList &Script, TGrantRights Rights, bool GrantProcedureExecute, TGrantee Grantee,
                                   const QString &GranteeName) const
{
    // Both arrays are indexed by the enum values, so their order must match TGrantRight and
    // TGrantee. The grantee is not checked against a range, so the caller has to pass a valid one.
    static const char *const rightNames[] = {"select", "insert", "update", "delete", "references"};
    static const char *const granteeNames[] = {"user", "role", "group", "procedure", "trigger", "view", "public"};
    QStringList rights;
    for (int r = grSelect; r <= grReference; ++r) {
        if (Rights.Contains(TGrantRight(r)))
            rights << QString::fromLatin1(rightNames[r]);
    }
    const QString rightsText = rights.join(QStringLiteral(", "));
    const QString grantee = JoinStrings({QString::fromLatin1(granteeNames[Grantee]), GranteeName}, QStringLiteral(" "));
    // Without any right there would be nothing between "grant" and "on", so the table statements
    // are left out. The execute grants below do not depend on this. With select and insert for the
    // role CLERK, each table gets "grant select, insert on table ... to role CLERK;".
    if (!rightsText.isEmpty()) {
        TTableNode *t;
        FTableList.StartScan(t);
        // The table list also holds views, and these get the same statement as tables.
        while (FTableList.Scan(t))
            Script << QStringLiteral("grant ") + rightsText + QStringLiteral(" on table ") + FBQuoteIdentifier(t->Name) +
                          QStringLiteral(" to ") + grantee + QLatin1Char(';');
    }
    if (GrantProcedureExecute) {
        TProcedure *p;
        FProcedureList.StartScan(p);
        while (FProcedureList.Scan(p))
            Script << QStringLiteral("grant execute on procedure ") + FBQuoteIdentifier(p->Name) + QStringLiteral(" to ") +
                          grantee + QLatin1Char(';');
    }
}

// ---------------------------------------------------------------------------------------------
// Merge scripts

namespace {

// Adds a node for Table and then, by recursion, one for each foreign key that leads to the merged
// id. IdField is the column of Table that holds this id. A node comes before those of its child
// tables, and this is the order in which the script handles them.
void AddMergeNode(TLinkList &List, TTableNode *Table, int Depth, TFkNode *Fk, const QStringList &Path, TFieldNode *IdField)
{
    auto *node = new TMergeTableNode;
    node->IndentLevel = Depth;
    node->Table = Table;
    node->Fk = Fk;
    node->IdField = IdField;
    // If the id is part of the primary key, changing it could hit an existing row, so the rows
    // have to be merged. Otherwise the column can simply be updated to the new id.
    node->Action = IdField && IdField->PkIndex > 0 ? mtaMerge : mtaUpdate;
    List.Add(node);
    // Path holds the tables from the root to this one. A table that is already on it still gets
    // its node, so its rows are handled, but the descent ends there. This stops the recursion for
    // a table that references itself and for cycles of keys.
    if (Path.contains(Table->Name)) {
        node->TableLoop = true;
        return;
    }
    // Each branch works on its own copy of the path. A table that is reached by two separate ways
    // thus gets two nodes and is not mistaken for a loop.
    const QStringList path = QStringList(Path) << Table->Name;
    for (TFkNode *k : Table->ParentFkList) {
        for (const TFkFields &pair : k->GetFieldArray()) {
            // Only keys that reference the id column itself matter, and in a compound key only the
            // pair with that column. The null checks skip columns that could not be resolved. The
            // break allows one node per key.
            if (pair.ParentField == IdField && pair.ChildField && k->ChildTableNode) {
                AddMergeNode(List, k->ChildTableNode, Depth + 1, k, path, pair.ChildField);
                break;
            }
        }
    }
}

QString Q(const QString &Name)
{
    return FBQuoteIdentifier(Name);
}

} // namespace

// Fills List with the plan for merging two records of RootTable. Returns 0 on success, 1 without a
// primary key, 2 for a compound key and 3 for a key that is not an integer. The list is cleared
// first, so it is empty after an error. RootTable must not be null.
int TFbStructure::BuildMergeTableList(TTableNode *RootTable, TLinkList &List) const
{
    List.Clear();
    const TFieldArray key = RootTable->Fields.PrimaryKeyFields();
    if (key.isEmpty())
        return 1;
    if (key.size() > 1)
        return 2;
    if (!key[0]->DataTypeIsInteger())
        return 3;
    AddMergeNode(List, RootTable, 0, nullptr, {}, key[0]);
    return 0;
}

// Appends an "execute block" that moves everything from the record source_id to the record
// target_id. If the table does not qualify, a single line with the reason is appended instead, and
// the caller has to tell the two apart. The script raises e_error, an exception that must exist in
// the target database.
void TFbStructure::MakeMergeTableScript(TTableNode *RootTable, QStringList &Script, bool AddDeleteCommand) const
{
    TLinkList plan;
    switch (BuildMergeTableList(RootTable, plan)) {
    case 1: Script << QStringLiteral("Table has no Primary Key"); return;
    case 2: Script << QStringLiteral("Table has compound Primary Key"); return;
    case 3: Script << QStringLiteral("Table has non-integer Primary Key"); return;
    default: break;
    }
    const QString R = Q(RootTable->Name);
    const QString I = Q(RootTable->Fields.PrimaryKeyFields().first()->Name);
    const TDb &db = *FDb;
    const QString rule40(40, QLatin1Char('-'));
    // The parameters take their type from the key column through "type of column", so the script
    // fits any integer type. The checks that follow stop the block before the first change if an
    // id is null or not found.
    Script << QStringLiteral("execute block (source_id type of column ") + R + QLatin1Char('.') + I + QStringLiteral(" = :source_id,")
           << QStringLiteral("               target_id type of column ") + R + QLatin1Char('.') + I + QStringLiteral(" = :target_id)")
           << QStringLiteral("as") << QStringLiteral("begin")
           << QStringLiteral("  --------------------------------------------------")
           << QStringLiteral("  -- MERGE for table ") + RootTable->Name
           << QStringLiteral("  -- ID field: ") + RootTable->Fields.PrimaryKeyFieldNames(QStringLiteral(", "))
           << QStringLiteral("  --------------------------------------------------") << QString()
           << QStringLiteral("  if (source_id is null) then")
           << QStringLiteral("    exception e_error ") + db.SqlStr(QStringLiteral("SOURCE_ID is null"), false) + QLatin1Char(';')
           << QStringLiteral("  if (target_id is null) then")
           << QStringLiteral("    exception e_error ") + db.SqlStr(QStringLiteral("TARGET_ID is null"), false) + QLatin1Char(';')
           << QStringLiteral("  if (not exists (select 1 from ") + R + QStringLiteral(" where ") + I + QStringLiteral(" = :source_id)) then")
           << QStringLiteral("    exception e_error ") + db.SqlStr(QStringLiteral("No record found with SOURCE_ID = "), false) +
                  QStringLiteral(" || source_id;")
           << QStringLiteral("  if (not exists (select 1 from ") + R + QStringLiteral(" where ") + I + QStringLiteral(" = :target_id)) then")
           << QStringLiteral("    exception e_error ") + db.SqlStr(QStringLiteral("No record found with TARGET_ID = "), false) +
                  QStringLiteral(" || target_id;")
           << QString();

    TMergeTableNode *node;
    plan.StartScan(node);
    // One section for each node of the plan, indented by two blanks per level, so that the script
    // shows which table hangs below which.
    while (plan.Scan(node)) {
        const QString indent = QStringLiteral("  ") + QString(2 * node->IndentLevel, QLatin1Char(' '));
        TTableNode *table = node->Table;
        const QString T = Q(table->Name);
        const QString c = Q(node->IdField->Name);
        Script << indent + rule40 << indent + QStringLiteral("-- Table ") + table->Name << indent + rule40
               << indent + QStringLiteral("-- Primary Key   : ") + table->Fields.PrimaryKeyWithMarkers(QStringLiteral(", "))
               << indent + QStringLiteral("-- ID field      : ") + node->IdField->Name +
                      EncloseNonEmpty(node->IdField->KeyMarker(), QStringLiteral(" "), QString());
        if (node->Fk)
            Script << indent + QStringLiteral("-- Parent Table  : ") + node->Fk->ParentTable;
        Script << indent + rule40;
        // Simple case: the column is only a reference. For a table ORDERS with CUSTOMER_ID, all
        // rows with the source id are set to the target id, and nothing else in them changes.
        if (node->Action == mtaUpdate) {
            Script << indent + QStringLiteral("update ") + T << indent + QStringLiteral("  set   ") + c + QStringLiteral(" = :TARGET_ID")
                   << indent + QStringLiteral("  where ") + c + QStringLiteral(" = :SOURCE_ID;");
        } else {
            QStringList lines;
            lines << QStringLiteral("merge into ") + T + QStringLiteral(" as target")
                  << QStringLiteral("  using (select * from ") + T + QStringLiteral(" where ") + c +
                         QStringLiteral(" = :source_id) as source");
            const TFieldArray key = table->Fields.PrimaryKeyFields();
            for (int k = 0; k < key.size(); ++k) {
                const QString col = Q(key[k]->Name);
                // The id column is compared with target_id and the other key columns with the
                // source row. For the key (ORDER_ID, POS) with ORDER_ID as the id, the condition
                // reads target.ORDER_ID = :target_id and target.POS = source.POS.
                QString line = (k == 0 ? QStringLiteral("    on (") : QString(8, QLatin1Char(' '))) + QStringLiteral("target.") + col +
                               (key[k] == node->IdField ? QStringLiteral(" = :target_id") : QStringLiteral(" = source.") + col);
                line += k + 1 < key.size() ? QStringLiteral(" and") : QStringLiteral(")");
                lines << line;
            }
            // The widest quoted column name sets the padding, so that the assignments line up in
            // the script.
            int longest = 0;
            TFieldNode *f;
            table->Fields.StartScan(f);
            while (table->Fields.Scan(f))
                longest = qMax(longest, int(Q(f->Name).size()));
            QStringList updates;
            table->Fields.StartScan(f);
            while (table->Fields.Scan(f)) {
                // Key columns are left alone, because they are what the two rows were matched by.
                if (f->PkIndex > 0)
                    continue;
                const QString col = Q(f->Name);
                const QString left = QStringLiteral("    target.") + PadRight(col, longest);
                switch (f->SuperType()) {
                case fstString:
                    // The target keeps its own value, and the source fills only the gaps. For
                    // strings a gap is null or an empty string: with null the comparison is not
                    // true, so the else branch takes the source here too.
                    updates << left + QStringLiteral(" = case when target.") + col + QStringLiteral(" <> '' then target.") + col +
                                   QStringLiteral(" else source.") + col + QStringLiteral(" end,");
                    break;
                case fstBlob:
                case fstMemo:
                    // For blobs a gap is null or a length of 0. The length is tested instead of
                    // the content, and for null the comparison again leads to the else branch.
                    updates << left + QStringLiteral(" = case when octet_length (target.") + col + QStringLiteral(") > 0 then target.") +
                                   col + QStringLiteral(" else source.") + col + QStringLiteral(" end,");
                    break;
                default:
                    updates << left + QStringLiteral(" = case when target.") + col + QStringLiteral(" is not null then target.") + col +
                                   QStringLiteral(" else source.") + col + QStringLiteral(" end,");
                    break;
                }
            }
            if (!updates.isEmpty()) {
                // Each assignment ends with a comma, and the last one has to lose it before the
                // clause is complete.
                updates.last().chop(1);
                lines << QStringLiteral("  when matched then update set") << updates;
            }
            // The root table needs no insert, as the block has already checked that the target row
            // exists. In the other tables the target may lack a row with the same remaining key,
            // which is then created from the source row.
            if (table != RootTable) {
                QStringList names, values;
                table->Fields.StartScan(f);
                while (table->Fields.Scan(f)) {
                    names << Q(f->Name);
                    // The new row is a copy of the source row in which only the id column gets the
                    // target id. Names and values are collected in one loop so that they match by
                    // position.
                    values << (f == node->IdField ? QStringLiteral(":target_id") : QStringLiteral("source.") + Q(f->Name));
                }
                lines << QStringLiteral("  when not matched then insert (") + names.join(QStringLiteral(", ")) + QLatin1Char(')')
                      << QStringLiteral("    values (") + values.join(QStringLiteral(", ")) + QLatin1Char(')');
            }
            // The statement may end with the on, update or insert part, so the semicolon is added
            // only when all lines are there.
            lines.last() += QLatin1Char(';');
            for (const QString &line : lines)
                Script << indent + line;
        }
        if (node->Next())
            Script << QString();
    }
    // The delete stands at the end of the block, since the merge for the root table still reads
    // the source row. It is optional, and without it the source record remains.
    if (AddDeleteCommand)
        Script << QString() << QStringLiteral("delete from ") + R + QStringLiteral(" where ") + I + QStringLiteral(" = :SOURCE_ID;")
               << QString();
    Script << QStringLiteral("end");
}

// Writes a query that counts the rows that hold a given id, over all nodes of the merge plan
// including the root table itself. Unlike MakeMergeTableScript it clears Script first and leaves
// it empty when there is no table or its key does not qualify.
void TFbStructure::GetMergeTableObjectCount(TTableNode *RootTable, QStringList &Script) const
{
    Script.clear();
    if (!RootTable)
        return;
    TLinkList plan;
    if (BuildMergeTableList(RootTable, plan) != 0)
        return;
    Script << QStringLiteral("select");
    TMergeTableNode *node;
    plan.StartScan(node);
    // Each node adds one subquery with the same parameter :ID, and a plus sign follows all but the
    // last. A table with two nodes is counted once per node, each time by that node's column.
    while (plan.Scan(node))
        Script << QStringLiteral("  (select count (*) from ") + Q(node->Table->Name) + QStringLiteral(" where ") +
                      Q(node->IdField->Name) + QStringLiteral(" = :ID)") + (node->Next() ? QStringLiteral(" +") : QString());
    // rdb$database has exactly one row, so the sum comes out as a single row named cnt.
    Script << QStringLiteral("  as cnt") << QStringLiteral("from rdb$database");
}
