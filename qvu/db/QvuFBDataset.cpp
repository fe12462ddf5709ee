/*
 * Keeps the whole result of one SQL query in memory and moves a current row over it, with master
 * links, ordering, filtering, editing and column layout on top. The settings are composed into the
 * SQL text; Fetch reads through a prepared statement, and Requery swaps the result and announces
 * it. Scroll hooks run around moves of the current row, and the Scrolled signal that closes a move
 * makes detail datasets compare their linked values and read again. An edit changes the held row
 * first and reaches the server in Post, which depends on the table and key columns UpdateTable has
 * worked out.
 */
#include "qvu/db/QvuFBDataset.h"

#include "qvu/db/QvuFBSql.h"

namespace {

// Names of the parameters the dataset adds itself, numbered from 1 in link order: the first master
// link binds :QVU_MASTER_1, the second key link :QVU_KEY_2.
const QString MasterParam = QStringLiteral("QVU_MASTER_%1");
const QString KeyParam = QStringLiteral("QVU_KEY_%1");

// The prefixes must stay the same as in MasterParam and KeyParam. Parameters recognised here are
// bound by the dataset before each use, so their values are not carried from one statement to the
// next.
bool IsLayerParam(const QString &name)
{
    return name.startsWith(QLatin1String("QVU_MASTER_")) || name.startsWith(QLatin1String("QVU_KEY_"));
}

// Bool counts as a number, so true equals 1 in SameValue. Text holding digits does not; it takes
// the mixed branch further down there.
bool IsNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Equality of column values as a user means it: 5 equals 5.0, timestamps by their wall
// clock, texts exactly.
bool SameValue(const QVariant &a, const QVariant &b)
{
    const bool nullA = FBValue::IsNull(a), nullB = FBValue::IsNull(b);
    // Two nulls are equal here, unlike in SQL, so a key with a null part can still be found among
    // the held rows.
    if (nullA || nullB)
        return nullA && nullB;
    if (IsNumber(a) && IsNumber(b)) {
        // Whole numbers are compared as 64-bit integers because a double is exact only up to 2^53:
        // 9007199254740993 and 9007199254740992 would come out equal as doubles.
        if (a.typeId() != QMetaType::Double && a.typeId() != QMetaType::Float && b.typeId() != QMetaType::Double &&
            b.typeId() != QMetaType::Float)
            return a.toLongLong() == b.toLongLong();
        return a.toDouble() == b.toDouble();
    }
    if (a.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDateTime) {
        // A value that cannot be converted makes the pair unequal; the error must not break off a
        // search that is walking over many rows.
        try {
            return FBValue::ToDateTime(a, QString()) == FBValue::ToDateTime(b, QString()) &&
                   FBValue::ToQDateTime(a, QString()) == FBValue::ToQDateTime(b, QString());
        } catch (const EDatabaseError &) {
            return false;
        }
    }
    if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
        return FBValue::ToBytes(a) == FBValue::ToBytes(b);
    if (IsNumber(a) || IsNumber(b)) {
        try {
            return FBValue::ToDouble(a, QString()) == FBValue::ToDouble(b, QString());
        } catch (const EDatabaseError &) {
            return false;
        }
    }
    return FBValue::ToString(a) == FBValue::ToString(b);
}

// "NAME=value" entries of a list (the value may contain further "=").
QString LinkLeft(const QString &entry)
{
    // "A=B=C" gives "A"; an entry without "=" is returned whole.
    return entry.section(QLatin1Char('='), 0, 0).trimmed();
}

QString LinkRight(const QString &entry)
{
    // Takes everything after the first "=", so "A=B=C" gives "B=C"; an entry without "=" gives an
    // empty text.
    return entry.section(QLatin1Char('='), 1).trimmed();
}

} // namespace

// ---------------------------------------------------------------------------------------
// TFBDatasetField

QString TFBDatasetField::Name() const
{
    return FDataset->FieldName(FColumn);
}

QVariant TFBDatasetField::Value() const
{
    // The row is looked up at each call, so a field object that is kept follows the current row;
    // off the rows it gives an invalid QVariant.
    return FDataset->Value(FDataset->RowIndex(), FColumn);
}

// ---------------------------------------------------------------------------------------
// TFBDataset: set-up

TFBDataset::TFBDataset(QObject *parent) : QObject(parent) {}

TFBDataset::TFBDataset(TFBTransaction &transaction, QObject *parent) : QObject(parent), FTransaction(&transaction) {}

TFBDataset::~TFBDataset()
{
    // Statements go before the transaction they may still reference.
    FKeyStatement.reset();
    FStatement.reset();
}

// Leaves the dataset closed. The statements are tied to the transaction they were created with, so
// both are dropped and built again on next use; the user's parameter values wait in FKeptParams
// until PrepareStatement puts them back.
void TFBDataset::SetTransaction(TFBTransaction *transaction)
{
    if (transaction == FTransaction)
        return;
    Close();
    if (FStatement) {
        for (const QString &name : FStatement->Prepared() ? FStatement->ParamNames() : QStringList()) {
            if (!IsLayerParam(name))
                FKeptParams.insert(name, FStatement->ParamByName(name).Value());
        }
    }
    FKeyStatement.reset();
    FStatement.reset();
    FTransaction = transaction;
}

// Setting the same text again leaves an open dataset open. A new text closes it but is prepared
// only by the next Statement call, where parameters of the same name keep their values.
void TFBDataset::SetSQL(const QString &sql)
{
    if (sql == FSql)
        return;
    Close();
    FSql = sql;
}

// Each link is used in two ways: as written in the condition of the single-row query, and through
// FBColumnName to find its column in the result.
void TFBDataset::SetKeyLinks(const QStringList &keyLinks)
{
    FKeyLinks = keyLinks;
}

// Does not read by itself. DataReset of the master only marks the detail as stale, and the
// Scrolled that follows does the reading. The old connections must go first, or the former master
// would still drive this dataset.
void TFBDataset::SetMasterSource(TFBDataset *master)
{
    if (master == FMaster)
        return;
    if (master == this)
        throw EDatabaseError(QStringLiteral("FBDataset: a dataset cannot be its own master"));
    if (FMaster) {
        disconnect(FMasterScrolledConn);
        disconnect(FMasterResetConn);
    }
    FMaster = master;
    if (FMaster) {
        FMasterScrolledConn = connect(FMaster, &TFBDataset::Scrolled, this, &TFBDataset::MasterScrolled);
        FMasterResetConn = connect(FMaster, &TFBDataset::DataReset, this, &TFBDataset::MasterReset);
    }
}

// An entry reads "DETAIL=MASTER": with "ORDER_ID=ID" the query gets ORDER_ID = :QVU_MASTER_1,
// bound to the ID of the master's current row. Used from the next composed statement on.
void TFBDataset::SetMasterLinks(const QStringList &links)
{
    FMasterLinks = links;
}

void TFBDataset::SetOrderingItems(const QStringList &items)
{
    FOrderingItems = items;
}

void TFBDataset::SetOrderingLinks(const QStringList &links)
{
    FOrderingLinks = links;
}

// The number counts from 1, its sign gives the direction and 0 keeps the order of the SQL text.
// With three items, -2 means the second one descending, while 4 is out of range and becomes 0. An
// open dataset is read again on the same key.
void TFBDataset::SetOrderingItemNo(int itemNo)
{
    if (qAbs(itemNo) > FOrderingItems.size())
        itemNo = 0;
    if (itemNo == FOrderingItemNo)
        return;
    FOrderingItemNo = itemNo;
    if (FActive)
        Requery(true);
}

// Links read "COLUMN=number". A column without a link and a link without a valid number both give
// 0, meaning no ordering item.
int TFBDataset::OrderingItemOfColumn(const QString &column) const
{
    const QString name = FBColumnName(column);
    for (const QString &link : FOrderingLinks) {
        if (FBColumnName(LinkLeft(link)) == name)
            return LinkRight(link).toInt();
    }
    return 0;
}

// Like SetFiltered, this only stores the setting; rows already held stay as they are until the
// next read, for example by Refresh.
void TFBDataset::SetSqlFilter(const QString &filter)
{
    FSqlFilter = filter;
}

void TFBDataset::SetFiltered(bool filtered)
{
    FFiltered = filtered;
}

// ---------------------------------------------------------------------------------------
// Statement

QString TFBDataset::ComposeSQL(bool forKey) const
{
    // The parameter numbers follow the link order, which Fetch and RefreshCurrentRow rely on when
    // they bind values by position.
    QStringList conditions;
    for (int i = 0; i < FMasterLinks.size(); ++i)
        conditions.append(LinkLeft(FMasterLinks[i]) + QStringLiteral(" = :") + MasterParam.arg(i + 1));
    // The parentheses hold an "or" in the filter together: without them "A = 1 or B = 2" joined by
    // "and" to a master condition would let in rows of other masters.
    if (FFiltered && !FSqlFilter.trimmed().isEmpty())
        conditions.append(QLatin1Char('(') + FSqlFilter + QLatin1Char(')'));
    if (forKey) {
        for (int i = 0; i < FKeyLinks.size(); ++i)
            conditions.append(FKeyLinks[i].trimmed() + QStringLiteral(" = :") + KeyParam.arg(i + 1));
    }
    QString sql = FBAddSqlCondition(FSql, conditions.join(QStringLiteral(" and ")));
    // The single-row query needs no order, so the ordering item is left out there.
    if (!forKey && FOrderingItemNo != 0) {
        // An item reads "caption=ascending;descending", the second part being optional. For item
        // -1, "Name=NAME" gives "NAME DESC", and "Name=NAME;NAME desc, ID" gives "NAME desc, ID".
        // An order of several columns needs its own second part, because DESC appended to "A, B"
        // applies to B alone.
        const QStringList parts = LinkRight(FOrderingItems.value(qAbs(FOrderingItemNo) - 1)).split(QLatin1Char(';'));
        QString order = parts.value(0).trimmed();
        if (FOrderingItemNo < 0)
            order = parts.size() > 1 ? parts[1].trimmed() : order + QStringLiteral(" DESC");
        sql = FBReplaceSqlOrderBy(sql, order);
    }
    return sql;
}

QString TFBDataset::ComposedSQL() const
{
    return ComposeSQL(false);
}

// Prepares only when the text differs or nothing is prepared yet. The user's parameter values pass
// through FKeptParams, so one whose name is absent from this text comes back with a later text
// that has it. Master and key parameters are left for the caller to bind.
void TFBDataset::PrepareStatement(TFBStatement &statement, const QString &sql)
{
    if (statement.SQL() == sql && statement.Prepared())
        return;
    // The old values have to be read before SetSQL and Prepare bring in the parameters of the new
    // text.
    if (statement.Prepared()) {
        for (const QString &name : statement.ParamNames()) {
            if (!IsLayerParam(name))
                FKeptParams.insert(name, statement.ParamByName(name).Value());
        }
    }
    statement.SetSQL(sql);
    statement.Prepare();
    for (const QString &name : statement.ParamNames()) {
        if (!IsLayerParam(name) && FKeptParams.contains(name))
            statement.ParamByName(name).SetValue(FKeptParams.value(name));
    }
}

// Composes the text anew at each call, so a changed filter, link or ordering is picked up here
// without any setter having to touch the statement.
TFBStatement &TFBDataset::Statement()
{
    if (!FTransaction)
        throw EDatabaseError(QStringLiteral("FBDataset: no transaction"));
    if (FSql.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("FBDataset: no SQL text"));
    if (!FStatement)
        FStatement = std::make_unique<TFBStatement>(*FTransaction);
    PrepareStatement(*FStatement, ComposeSQL(false));
    return *FStatement;
}

// Needs a transaction and an SQL text, since the parameters are known only after preparing. A
// value set here counts for the next read.
TFBParam &TFBDataset::ParamByName(const QString &name)
{
    return Statement().ParamByName(name);
}

// Gives one value per master link, in link order. A missing, closed or row-less master yields
// nulls and no error; a linked column that the master's result lacks is an error.
QVariantList TFBDataset::MasterValues() const
{
    QVariantList values;
    for (const QString &link : FMasterLinks) {
        const QString column = FBColumnName(LinkRight(link));
        if (!FMaster || !FMaster->Active() || !FMaster->HasRow()) {
            values.append(QVariant());
            continue;
        }
        const int index = FMaster->FieldIndex(column);
        if (index < 0)
            throw EDatabaseError(QStringLiteral("FBDataset: the master has no column \"%1\"").arg(column));
        values.append(FMaster->Value(FMaster->RowIndex(), index));
    }
    return values;
}

QStringList TFBDataset::KeyColumnNames() const
{
    QStringList names;
    for (const QString &key : FKeyLinks)
        names.append(FBColumnName(key));
    return names;
}

// The positions follow the order of the key links, and callers pair them with key values by index.
// A missing column therefore raises an error, since skipping it would shift the pairs.
QList<int> TFBDataset::KeyColumns() const
{
    QList<int> columns;
    for (const QString &name : KeyColumnNames()) {
        const int index = FieldIndex(name);
        if (index < 0)
            throw EDatabaseError(QStringLiteral("FBDataset: key column \"%1\" is not in the result").arg(name));
        columns.append(index);
    }
    return columns;
}

// ---------------------------------------------------------------------------------------
// Fetching

namespace {

// What one read of a dataset's query gives.
struct TFetched
{
    // Each row holds one value per entry of Columns, in the same order.
    QList<TFBColumnInfo> Columns;
    QList<QList<QVariant>> Rows;
};

// Reads the statement's columns and, with `rows`, its rows. It touches nothing but the
// statement: windows may paint the dataset while this waits for the server.
TFetched ReadAll(TFBStatement &st, bool rows)
{
    TFetched fetched;
    for (int c = 0; c < st.FieldCount(); ++c)
        fetched.Columns.append(st.ColumnInfo(c));
    // The columns are returned even when no rows are wanted, so a detail without a master row
    // still has its layout.
    if (!rows)
        return fetched;
    const int columns = fetched.Columns.size();
    st.Open();
    while (st.Next()) {
        QList<QVariant> row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(st.Fields(c).Value());
        fetched.Rows.append(std::move(row));
    }
    return fetched;
}

} // namespace

// Reads into a local result and assigns the members only after the read has succeeded; an error on
// the way leaves the held rows alone. An edit that was not posted is lost once the read succeeds.
void TFBDataset::Fetch()
{
    TFBStatement &st = Statement();
    const QVariantList master = MasterValues();
    bool masterMissing = false;
    for (int i = 0; i < master.size(); ++i) {
        st.ParamByName(MasterParam.arg(i + 1)).SetValue(master[i]);
        // One null among several links is enough, as "column = null" is never true in SQL and the
        // conditions are joined by "and".
        masterMissing = masterMissing || FBValue::IsNull(master[i]);
    }
    // Without a master row nothing can match: no need to ask the server for rows. One call of
    // the connection: after a new attachment the whole read runs once more.
    TFetched fetched = FTransaction
        ? FTransaction->Connection().Call(FTransaction, TFBConnection::kWork, [&] { return ReadAll(st, !masterMissing); })
        : ReadAll(st, !masterMissing);
    // Remembers which master values these rows belong to: MasterScrolled compares against them,
    // and RefreshCurrentRow binds them again.
    FMasterValuesUsed = master;
    FMasterStale = false;
    FColumns = std::move(fetched.Columns);
    FColumnIndex.clear();
    for (int c = 0; c < FColumns.size(); ++c) {
        // Of columns with the same name the first one wins: for ID, NAME, id the key ID stays at
        // 0.
        const QString key = FColumns[c].Name.toUpper();
        if (!FColumnIndex.contains(key))
            FColumnIndex.insert(key, c);
    }
    // The update table was derived from the previous columns, so UpdateTable has to work it out
    // again.
    FUpdateTableKnown = false;
    FEditState = esBrowse;
    FChangedColumns.clear();
    FVisibleValid = false;
    FRows = std::move(fetched.Rows);
}

// Reads the query again and picks the current row: the first one, or with keepKey the row with the
// old key. Listeners get AboutToReset, then DataReset, then Scrolled, and the rows change only
// between the first two.
void TFBDataset::Requery(bool keepKey)
{
    // The key must be taken before Fetch replaces the rows. Without key links or a current row it
    // stays invalid, and only the old position can be kept.
    QVariant key;
    if (keepKey && FActive && HasRow() && !FKeyLinks.isEmpty())
        key = KeyValue();
    const int oldRow = FRow;
    if (FActive)
        FireBefore();
    emit AboutToReset();
    // A query that fails (a lost connection, a refused filter) keeps the rows it showed: an
    // error never empties a list. A detail whose master moved on is the exception: the rows
    // it showed belong to another master row, so it shows none and reads again next time.
    const auto rows = FRows;
    // Qt containers share their data until one side changes, so these copies for the error path
    // are cheap.
    const auto columns = FColumns;
    const auto columnIndex = FColumnIndex;
    const auto masterUsed = FMasterValuesUsed;
    const bool masterStale = FMasterStale;
    const bool wasActive = FActive;
    try {
        Fetch();
    } catch (...) {
        FColumns = columns;
        FColumnIndex = columnIndex;
        // The cached visible columns are positions in FColumns, so they are dropped along with the
        // columns that were put back.
        FVisibleValid = false;
        FActive = wasActive;
        bool otherMaster = false;
        try {
            otherMaster = FMaster && wasActive && MasterValues() != masterUsed;
        } catch (const EQvuError &) {
            // If the master's values cannot even be read, nothing shows that the old rows still
            // belong to its current row, so they are dropped.
            otherMaster = true;
        }
        if (otherMaster) {
            FRows.clear();
            FRow = -1;
            FMasterValuesUsed.clear();
            // FActive is still set here, and the stale mark makes the next Scrolled of the master
            // read again even if its linked values have not changed.
            FMasterStale = true;
            FReadFailed = true;
        } else {
            FRows = rows;
            FMasterValuesUsed = masterUsed;
            FMasterStale = masterStale;
            FRow = wasActive ? oldRow : -1;
        }
        // AboutToReset has already gone out, so listeners need the closing DataReset on failure
        // too. Scrolled is not emitted on this path.
        emit DataReset();
        throw;
    }
    FActive = true;
    FReadFailed = false;
    FRow = FRows.isEmpty() ? -1 : 0;
    if (keepKey && !FRows.isEmpty()) {
        bool found = false;
        if (key.isValid()) {
            const QList<int> keyColumns = KeyColumns();
            // A single-column key is the bare value and a longer one a list, the form KeyValue
            // returns.
            const QVariantList wanted = keyColumns.size() == 1 ? QVariantList{key} : key.toList();
            for (int r = 0; r < FRows.size() && !found; ++r) {
                bool same = true;
                for (int k = 0; k < keyColumns.size() && same; ++k)
                    same = SameValue(FRows[r][keyColumns[k]], wanted.value(k));
                if (same) {
                    FRow = r;
                    found = true;
                }
            }
        }
        // The row has gone or there was no key: stay at the same position within the new rows. Old
        // row 7 with five rows left gives 4, and old row -1 gives 0.
        if (!found)
            FRow = qBound(0, oldRow, int(FRows.size()) - 1);
    }
    emit DataReset();
    FireAfter();
}

void TFBDataset::Open()
{
    if (FActive)
        return;
    Requery(false);
}

// The columns and the statement are kept, so column names can still be looked up. FActive is
// cleared before the signals, so open details see a closed master, get null link values and become
// empty.
void TFBDataset::Close()
{
    if (!FActive)
        return;
    FireBefore();
    emit AboutToReset();
    FRows.clear();
    FRow = -1;
    FActive = false;
    FReadFailed = false;
    if (FStatement)
        FStatement->Close();
    emit DataReset();
    FireAfter();
}

void TFBDataset::Refresh()
{
    if (!FActive) {
        Open();
        return;
    }
    Requery(true);
}

// Reads the current row alone, by its key. Returns false when there is no current row, and also
// when the query no longer yields it, whether it was deleted or has left the filter; in that case
// it is removed from the held rows too.
bool TFBDataset::RefreshCurrentRow()
{
    if (!HasRow())
        return false;
    if (FKeyLinks.isEmpty())
        throw EDatabaseError(QStringLiteral("FBDataset: re-reading a row needs key links"));
    const QList<int> keyColumns = KeyColumns();
    if (!FKeyStatement)
        FKeyStatement = std::make_unique<TFBStatement>(*FTransaction);
    TFBStatement &st = *FKeyStatement;
    TFBStatement &main = Statement();
    PrepareStatement(st, ComposeSQL(true));
    // The user's parameters as the main statement holds them, the master's and the key.
    for (const QString &name : st.ParamNames()) {
        if (!IsLayerParam(name) && main.HasParam(name))
            st.ParamByName(name).SetValue(main.ParamByName(name).Value());
    }
    // Binds the values the held rows were read with, not the master's present ones, since the row
    // belongs to those.
    for (int i = 0; i < FMasterValuesUsed.size(); ++i)
        st.ParamByName(MasterParam.arg(i + 1)).SetValue(FMasterValuesUsed[i]);
    for (int k = 0; k < keyColumns.size(); ++k)
        st.ParamByName(KeyParam.arg(k + 1)).SetValue(FRows[FRow][keyColumns[k]]);
    st.Execute();
    if (st.HasRow()) {
        QList<QVariant> row;
        for (int c = 0; c < FColumns.size() && c < st.FieldCount(); ++c)
            row.append(st.Fields(c).Value());
        FRows[FRow] = row;
        emit RowUpdated(FRow);
        // The position has not moved, but a linked column may have changed, and details learn of
        // that through Scrolled.
        FireAfter();
        return true;
    }
    RemoveCurrentRow();
    return false;
}

// ---------------------------------------------------------------------------------------
// Editing

QString TFBDataset::UpdateTable()
{
    // Returns the one table the result can be written back to, or an empty text when it is
    // read-only. The answer, a negative one included, is kept until the next successful Fetch.
    // FUpdateKeyColumns is filled only together with a table name.
    if (FUpdateTableKnown || !FActive)
        return FUpdateTable;
    FUpdateTableKnown = true;
    FUpdateTable.clear();
    FUpdateKeyColumns.clear();
    QString relation;
    for (const TFBColumnInfo &c : FColumns) {
        // A computed column has no table or field behind it. One such column, or a second table,
        // makes the whole result read-only; Post relies on this when it names every column in its
        // RETURNING list.
        if (c.Relation.isEmpty() || c.Field.isEmpty() || (!relation.isEmpty() && c.Relation != relation))
            return QString();
        relation = c.Relation;
    }
    if (relation.isEmpty())
        return QString();
    // Asks the system tables for the fields of the primary key. Names are stored there padded with
    // blanks, hence the trim.
    TFBStatement st(*FTransaction, QStringLiteral("select trim(s.rdb$field_name) from rdb$relation_constraints rc "
                                                  "join rdb$index_segments s on s.rdb$index_name = rc.rdb$index_name "
                                                  "where rc.rdb$relation_name = :r and rc.rdb$constraint_type = 'PRIMARY KEY'"));
    st.ParamByName(QStringLiteral("r")).SetAsString(relation);
    st.Open();
    QList<int> keys;
    while (st.Next()) {
        const QString field = st.Fields(0).AsString();
        int found = -1;
        for (int c = 0; c < FColumns.size() && found < 0; ++c) {
            // Compares the table's field and not the result name, so a key selected as "ID as NR"
            // is still found.
            if (FColumns[c].Field == field)
                found = c;
        }
        if (found < 0)
            return QString(); // a key column is missing from the result
        keys.append(found);
    }
    if (keys.isEmpty())
        return QString();
    // All columns may name the one table and still come from a join of it with itself: the
    // main plan (the last one; sub-queries come first) reads a single stream only.
    const QString plan = Statement().Plan().toUpper();
    // If the text has no "PLAN", lastIndexOf gives -1 and the whole text is searched.
    const QString main = plan.mid(qMax(qsizetype(0), plan.lastIndexOf(QLatin1String("PLAN"))));
    for (const char *multi : {"JOIN", "MERGE", "HASH"}) {
        if (main.contains(QLatin1String(multi)))
            return QString();
    }
    FUpdateKeyColumns = keys;
    FUpdateTable = relation;
    return FUpdateTable;
}

void TFBDataset::CheckModifiable()
{
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("FBDataset: the result cannot be changed"));
}

// Does nothing while an edit or insert is already under way, so SetFieldValue can call it for
// every value without losing the first snapshot.
void TFBDataset::Edit()
{
    CheckModifiable();
    if (FEditState != esBrowse)
        return;
    if (!HasRow())
        throw EDatabaseError(QStringLiteral("FBDataset: no current row"));
    // Cancel puts this copy back, and Post takes the key from it, because the key itself may be
    // edited.
    FOriginalRow = FRows[FRow];
    FChangedColumns.clear();
    FEditState = esEdit;
}

// Posts a pending edit first, then adds an empty row behind the current one: with row 2 current
// the new row is 3, and in an empty result it is 0. Nothing is sent to the server before Post.
void TFBDataset::Insert()
{
    CheckModifiable();
    if (FEditState != esBrowse)
        Post();
    FireBefore();
    const int row = FRows.isEmpty() ? 0 : FRow + 1;
    QList<QVariant> empty;
    for (int c = 0; c < FColumns.size(); ++c)
        empty.append(QVariant());
    // Must come before the list grows, and RowInserted after it, so that listeners see the old row
    // count first and the new one second.
    emit AboutToInsertRow(row);
    FRows.insert(row, empty);
    FRow = row;
    FOriginalRow = empty;
    FChangedColumns.clear();
    FEditState = esInsert;
    emit RowInserted(row);
    FireAfter();
}

// Starts the edit itself if needed. The value is held as given; conversion to the column's type
// shows only after Post.
void TFBDataset::SetFieldValue(int column, const QVariant &value)
{
    if (column < 0 || column >= FColumns.size())
        throw EDatabaseError(QStringLiteral("FBDataset: column %1 out of range").arg(column));
    Edit();
    FRows[FRow][column] = value;
    // Only columns noted here are written, so an insert leaves the others to the table's defaults
    // and an update does not touch them.
    FChangedColumns.insert(column);
    emit RowUpdated(FRow);
}

// Writes the pending edit or insert. If the server refuses it, the error leaves before the edit
// state is reset, so the typed values stay and the caller can correct them, post again or cancel.
void TFBDataset::Post()
{
    if (FEditState == esBrowse)
        return;
    if (FEditState == esInsert && FChangedColumns.isEmpty()) {
        Cancel(); // an inserted row left empty is dropped, not written
        return;
    }
    if (!FChangedColumns.isEmpty()) {
        QList<int> changed(FChangedColumns.begin(), FChangedColumns.end());
        // Puts the columns into result order, so the statement text does not depend on the order
        // in which they were changed.
        std::sort(changed.begin(), changed.end());
        QString sql;
        if (FEditState == esInsert) {
            QStringList names, places;
            for (int c : changed) {
                names << FBQuoteIdentifier(FColumns[c].Field);
                places << QStringLiteral(":V%1").arg(c);
            }
            sql = QStringLiteral("insert into ") + FBQuoteIdentifier(FUpdateTable) + QStringLiteral(" (") +
                  names.join(QStringLiteral(", ")) + QStringLiteral(") values (") + places.join(QStringLiteral(", ")) +
                  QLatin1Char(')');
        } else {
            // New values are bound as :V and old keys as :K, each with the column position. A
            // changed key in column 0 thus gives "set ID = :V0 where ID = :K0", with both values
            // side by side.
            QStringList sets, keys;
            for (int c : changed)
                sets << FBQuoteIdentifier(FColumns[c].Field) + QStringLiteral(" = :V%1").arg(c);
            for (int k : FUpdateKeyColumns)
                keys << FBQuoteIdentifier(FColumns[k].Field) + QStringLiteral(" = :K%1").arg(k);
            sql = QStringLiteral("update ") + FBQuoteIdentifier(FUpdateTable) + QStringLiteral(" set ") +
                  sets.join(QStringLiteral(", ")) + QStringLiteral(" where ") + keys.join(QStringLiteral(" and "));
        }
        // The row as stored (types converted, values of triggers and defaults) comes back
        // through RETURNING and replaces what was typed.
        QStringList returning;
        for (const TFBColumnInfo &c : FColumns)
            returning << FBQuoteIdentifier(c.Field);
        sql += QStringLiteral(" returning ") + returning.join(QStringLiteral(", "));
        TFBStatement st(*FTransaction, sql);
        for (int c : changed)
            st.ParamByName(QStringLiteral("V%1").arg(c)).SetValue(FRows[FRow][c]);
        if (FEditState == esEdit) {
            // The stored row still has its old key, so the search uses the snapshot and not the
            // edited row.
            for (int k : FUpdateKeyColumns)
                st.ParamByName(QStringLiteral("K%1").arg(k)).SetValue(FOriginalRow[k]);
        }
        st.Execute();
        // The key is unique, so any count other than 1 means the row was not there under its old
        // key.
        if (FEditState == esEdit && st.RowsAffected() != 1)
            throw EDatabaseError(QStringLiteral("FBDataset: the row was changed or deleted meanwhile"));
        // RETURNING lists the columns in the order of FColumns, so field c belongs to column c.
        for (int c = 0; c < FColumns.size(); ++c)
            FRows[FRow][c] = st.Fields(c).Value();
    }
    // An edit without changed values also ends here, with no statement sent.
    FEditState = esBrowse;
    FChangedColumns.clear();
    emit RowUpdated(FRow);
}

// Drops the current row from the rows held (not from the table), moving to the row after it or
// the last, with the scroll hooks around it.
void TFBDataset::RemoveCurrentRow()
{
    FireBefore();
    const int removed = FRow;
    emit AboutToRemoveRow(removed);
    FRows.removeAt(removed);
    // The next row slides into the freed position, so the index changes only at the end: removing
    // row 4 of five gives 3, and removing the only row gives -1.
    if (FRow >= FRows.size())
        FRow = FRows.size() - 1;
    emit RowRemoved(removed);
    FireAfter();
}

void TFBDataset::Cancel()
{
    if (FEditState == esBrowse)
        return;
    if (FEditState == esInsert) {
        // The state is reset first because RemoveCurrentRow runs hooks and signals, whose
        // receivers must not find an insert still open.
        FEditState = esBrowse;
        RemoveCurrentRow();
    } else {
        FRows[FRow] = FOriginalRow;
        FEditState = esBrowse;
        emit RowUpdated(FRow);
    }
    FChangedColumns.clear();
}

// An inserted row is not yet in the table, so dropping it is enough. Otherwise the row leaves the
// held rows only after the statement has run; an error keeps it visible.
void TFBDataset::Delete()
{
    CheckModifiable();
    if (FEditState == esInsert) {
        Cancel();
        return;
    }
    // Drops a pending edit first, so the key bound below is the stored one and not a typed one.
    Cancel();
    if (!HasRow())
        return;
    QStringList keys;
    for (int k : FUpdateKeyColumns)
        keys << FBQuoteIdentifier(FColumns[k].Field) + QStringLiteral(" = :K%1").arg(k);
    TFBStatement st(*FTransaction, QStringLiteral("delete from ") + FBQuoteIdentifier(FUpdateTable) +
                                       QStringLiteral(" where ") + keys.join(QStringLiteral(" and ")));
    for (int k : FUpdateKeyColumns)
        st.ParamByName(QStringLiteral("K%1").arg(k)).SetValue(FRows[FRow][k]);
    st.Execute();
    RemoveCurrentRow();
}

// A closed detail stays closed. An open one reads again only if it is stale or its linked values
// differ, so moving between master rows with the same linked value costs no query.
void TFBDataset::MasterScrolled()
{
    if (!FActive)
        return;
    if (!FMasterStale && MasterValues() == FMasterValuesUsed)
        return;
    try {
        Requery(false);
    } catch (const EDatabaseError &e) {
        // Without a handler the error passes up through the master's move; with one it ends here,
        // and the other listeners of the master still get their Scrolled.
        if (!FOnReadError)
            throw;
        FOnReadError(*this, e);
    }
}

void TFBDataset::MasterReset()
{
    // The master's rows were read again: the detail reads its rows again too (after the
    // master has settled on its current row, when it emits Scrolled).
    FMasterStale = true;
}

// ---------------------------------------------------------------------------------------
// Navigation

void TFBDataset::FireBefore()
{
    if (FOnBeforeScroll)
        FOnBeforeScroll(*this);
}

void TFBDataset::FireAfter()
{
    // The hook runs before the signal, so details driven by Scrolled have not yet read for the new
    // row when it is called.
    if (FOnAfterScroll)
        FOnAfterScroll(*this);
    emit Scrolled();
}

// Allows two positions without a row: -1 before the first and FRows.size() after the last. With
// five rows, 9 becomes 5. Staying on the same row runs no hooks and emits nothing.
void TFBDataset::MoveTo(int row)
{
    row = qBound(-1, row, int(FRows.size()));
    if (row == FRow || !FActive)
        return;
    FireBefore();
    FRow = row;
    FireAfter();
}

void TFBDataset::First()
{
    MoveTo(FRows.isEmpty() ? -1 : 0);
}

void TFBDataset::Last()
{
    MoveTo(FRows.isEmpty() ? -1 : int(FRows.size()) - 1);
}

void TFBDataset::Next()
{
    // From the last row this steps to the position behind it, which lets a loop over the rows end;
    // further calls do nothing.
    if (FRow < FRows.size())
        MoveTo(FRow + 1);
}

void TFBDataset::Prior()
{
    // From row 0 this steps to -1, the position before the first row, and stops there.
    if (FRow >= 0)
        MoveTo(FRow - 1);
}

void TFBDataset::SetRowIndex(int row)
{
    MoveTo(row);
}

// Searches the held rows from the top without asking the server and stops at the first match. If
// nothing matches, the current row stays where it is.
bool TFBDataset::Locate(const QString &column, const QVariant &value)
{
    const int c = FieldIndex(column);
    if (c < 0)
        throw EDatabaseError(QStringLiteral("FBDataset: column \"%1\" not found").arg(column));
    for (int r = 0; r < FRows.size(); ++r) {
        if (SameValue(FRows[r][c], value)) {
            MoveTo(r);
            return true;
        }
    }
    return false;
}

// With one key link the key is the bare value, with several a list in link order, such as 7 and
// "A" for two links. A part missing from the list counts as null and matches only a null column.
bool TFBDataset::LocateKey(const QVariant &key)
{
    const QList<int> keyColumns = KeyColumns();
    if (keyColumns.isEmpty())
        throw EDatabaseError(QStringLiteral("FBDataset: locating by key needs key links"));
    const QVariantList wanted = keyColumns.size() == 1 ? QVariantList{key} : key.toList();
    for (int r = 0; r < FRows.size(); ++r) {
        bool same = true;
        for (int k = 0; k < keyColumns.size() && same; ++k)
            same = SameValue(FRows[r][keyColumns[k]], wanted.value(k));
        if (same) {
            MoveTo(r);
            return true;
        }
    }
    return false;
}

// The result can be handed back to LocateKey later. It is invalid without a current row or without
// key links.
QVariant TFBDataset::KeyValue() const
{
    if (!HasRow() || FKeyLinks.isEmpty())
        return QVariant();
    const QList<int> keyColumns = KeyColumns();
    if (keyColumns.size() == 1)
        return FRows[FRow][keyColumns[0]];
    QVariantList values;
    for (int c : keyColumns)
        values.append(FRows[FRow][c]);
    return values;
}

// ---------------------------------------------------------------------------------------
// Fields

int TFBDataset::FieldIndex(const QString &name) const
{
    return FBFindColumn(FColumns, FColumnIndex, name);
}

TFBDatasetField TFBDataset::FieldByName(const QString &name) const
{
    const int c = FieldIndex(name);
    if (c < 0)
        throw EDatabaseError(QStringLiteral("FBDataset: column \"%1\" not found").arg(name));
    return TFBDatasetField(this, c);
}

// Out-of-range positions give an invalid QVariant, which lets fields be read before the first row
// and after the last one.
QVariant TFBDataset::Value(int row, int column) const
{
    if (row < 0 || row >= FRows.size() || column < 0 || column >= FColumns.size())
        return QVariant();
    return FRows[row].value(column);
}

// ---------------------------------------------------------------------------------------
// Column attributes

TFBDataset::TColumnSettings *TFBDataset::Settings(const QString &column)
{
    // Creates a missing entry with default values, so this is for setters; the getters use
    // FindSettings, which adds nothing. Entries go by column name, so they outlast a new read and
    // can be set before the first one.
    return &FSettings[FBColumnName(column)];
}

const TFBDataset::TColumnSettings *TFBDataset::FindSettings(const QString &column) const
{
    auto it = FSettings.constFind(FBColumnName(column));
    return it == FSettings.constEnd() ? nullptr : &*it;
}

void TFBDataset::InvalidateLayout()
{
    // The cache must be dropped before the signal, because a listener may ask for VisibleColumns
    // at once.
    FVisibleValid = false;
    emit ColumnsChanged();
}

void TFBDataset::ClearColumnSettings()
{
    FSettings.clear();
    FFieldsIndex.clear();
    InvalidateLayout();
}

void TFBDataset::SetColumnTitle(const QString &column, const QString &title)
{
    Settings(column)->Title = title;
    InvalidateLayout();
}

QString TFBDataset::ColumnTitle(const QString &column) const
{
    const TColumnSettings *s = FindSettings(column);
    // Only a null title falls back to the column's name; one set to an empty text stays empty.
    if (s && !s->Title.isNull())
        return s->Title;
    const int c = FieldIndex(column);
    return c >= 0 ? FColumns[c].Name : FBColumnName(column);
}

void TFBDataset::SetColumnDisplayFormat(const QString &column, const QString &format)
{
    Settings(column)->Format = format;
    InvalidateLayout();
}

QString TFBDataset::ColumnDisplayFormat(const QString &column) const
{
    const TColumnSettings *s = FindSettings(column);
    return s ? s->Format : QString();
}

void TFBDataset::SetColumnAlignment(const QString &column, Qt::Alignment alignment)
{
    Settings(column)->Alignment = alignment;
    InvalidateLayout();
}

Qt::Alignment TFBDataset::ColumnAlignment(const QString &column) const
{
    const TColumnSettings *s = FindSettings(column);
    // An alignment set explicitly comes first, then centring for check boxes, then right for
    // numeric columns; everything else is left.
    if (s && s->Alignment)
        return *s->Alignment;
    if (s && s->CheckBox)
        return Qt::AlignHCenter;
    const int c = FieldIndex(column);
    if (c >= 0 && FColumns[c].IsNumeric())
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

void TFBDataset::SetColumnWidth(const QString &column, int width)
{
    // Negative widths become 0, which stands for "no width set" and is left out of
    // FieldsDisplayWidth.
    Settings(column)->Width = qMax(0, width);
    InvalidateLayout();
}

int TFBDataset::ColumnWidth(const QString &column) const
{
    const TColumnSettings *s = FindSettings(column);
    return s ? s->Width : 0;
}

void TFBDataset::SetColumnVisible(const QString &column, bool visible)
{
    Settings(column)->Visible = visible;
    InvalidateLayout();
}

bool TFBDataset::ColumnVisible(const QString &column) const
{
    const TColumnSettings *s = FindSettings(column);
    return !s || s->Visible;
}

// Replaces the check box settings as a whole: columns not listed lose theirs, while titles, widths
// and the other settings stay.
void TFBDataset::SetColumnAttributes(const QStringList &attributes)
{
    for (TColumnSettings &s : FSettings) {
        s.CheckBox = false;
        s.Checked.clear();
        s.Unchecked.clear();
    }
    for (const QString &entry : attributes) {
        // NAME=BOOLEAN=checked,unchecked
        const QString column = LinkLeft(entry);
        const QString attribute = LinkRight(entry);
        if (column.isEmpty() || !attribute.section(QLatin1Char('='), 0, 0).trimmed().startsWith(QLatin1String("BOOLEAN"),
                                                                                             Qt::CaseInsensitive))
            continue;
        // "DONE=BOOLEAN=Y,N" gives "Y" for checked and "N" for unchecked; plain "DONE=BOOLEAN"
        // leaves both empty, and they become "1" and "0" below.
        const QString values = attribute.section(QLatin1Char('='), 1);
        TColumnSettings *s = Settings(column);
        s->CheckBox = true;
        s->Checked = values.section(QLatin1Char(','), 0, 0).trimmed();
        s->Unchecked = values.section(QLatin1Char(','), 1, 1).trimmed();
        if (s->Checked.isEmpty())
            s->Checked = QStringLiteral("1");
        if (s->Unchecked.isEmpty())
            s->Unchecked = QStringLiteral("0");
    }
    InvalidateLayout();
}

// Gives the entries in the form SetColumnAttributes takes, sorted so that equal settings give
// equal lists.
QStringList TFBDataset::ColumnAttributes() const
{
    QStringList list;
    for (auto it = FSettings.constBegin(); it != FSettings.constEnd(); ++it) {
        if (it->CheckBox)
            list.append(QStringLiteral("%1=BOOLEAN=%2,%3").arg(it.key(), it->Checked, it->Unchecked));
    }
    list.sort();
    return list;
}

// Either output pointer may be null. When the column is no check box, both targets are left
// untouched.
bool TFBDataset::ColumnCheckBox(const QString &column, QString *checkedValue, QString *uncheckedValue) const
{
    const TColumnSettings *s = FindSettings(column);
    if (!s || !s->CheckBox)
        return false;
    if (checkedValue)
        *checkedValue = s->Checked;
    if (uncheckedValue)
        *uncheckedValue = s->Unchecked;
    return true;
}

QStringList TFBDataset::FieldsDisplayWidth() const
{
    QStringList list;
    QStringList seen;
    // Columns of the result in their order first, then widths of columns not (yet) read.
    for (const TFBColumnInfo &c : FColumns) {
        const QString key = c.Name.toUpper();
        const TColumnSettings *s = FindSettings(key);
        // The check of seen keeps a result with two columns of the same name from listing their
        // shared width twice.
        if (s && s->Width > 0 && !seen.contains(key)) {
            list.append(QStringLiteral("%1=%2").arg(key).arg(s->Width));
            seen.append(key);
        }
    }
    QStringList rest;
    for (auto it = FSettings.constBegin(); it != FSettings.constEnd(); ++it) {
        if (it->Width > 0 && !seen.contains(it.key()))
            rest.append(QStringLiteral("%1=%2").arg(it.key()).arg(it->Width));
    }
    rest.sort();
    return list + rest;
}

// Replaces all widths: columns not listed go back to 0. An entry whose width is not a number is
// skipped, and "NAME=-5" sets 0.
void TFBDataset::SetFieldsDisplayWidth(const QStringList &widths)
{
    for (TColumnSettings &s : FSettings)
        s.Width = 0;
    for (const QString &entry : widths) {
        const QString column = LinkLeft(entry);
        bool ok = false;
        const int width = LinkRight(entry).toInt(&ok);
        if (!column.isEmpty() && ok)
            Settings(column)->Width = qMax(0, width);
    }
    InvalidateLayout();
}

// Names are not checked against the result, so an order can be set before the first read;
// VisibleColumns passes over those it cannot find.
void TFBDataset::SetFieldsIndex(const QStringList &order)
{
    FFieldsIndex.clear();
    for (const QString &entry : order) {
        // Entries may carry a value behind "=" (stored grid layouts); the name counts.
        const QString name = LinkLeft(entry);
        if (!name.isEmpty())
            FFieldsIndex.append(FBColumnName(name));
    }
    InvalidateLayout();
}

// Columns named in FFieldsIndex come first, then the rest in result order, and hidden ones are
// dropped last. For A, B, C, D with the order C, A and B hidden, the order is 2, 0, 1, 3 and the
// result 2, 0, 3. The list is cached until the columns or the layout change.
QList<int> TFBDataset::VisibleColumns() const
{
    if (FVisibleValid)
        return FVisibleCache;
    QList<int> order;
    for (const QString &name : FFieldsIndex) {
        const int c = FieldIndex(name);
        if (c >= 0 && !order.contains(c))
            order.append(c);
    }
    for (int c = 0; c < FColumns.size(); ++c) {
        if (!order.contains(c))
            order.append(c);
    }
    FVisibleCache.clear();
    for (int c : order) {
        if (ColumnVisible(FColumns[c].Name))
            FVisibleCache.append(c);
    }
    FVisibleValid = true;
    return FVisibleCache;
}
