/*
 * Runs SQL statements on a Firebird server and carries values between QVariant and the byte
 * messages of the client library. A statement is prepared on first need: named parameters become
 * markers, the server describes the places of input and output, and a buffer is laid out for each
 * side. Parameters write into the input buffer, Execute or Open sends it, and fields decode the
 * output buffer, so they show the row given last. Next takes rows singly or from a block fetched
 * ahead. After a lost attachment MarkStale drops the handles but keeps parameters and columns, and
 * Reprepare joins them to a new server statement of the same layout.
 */
#include "qvu/db/QvuFBStatement.h"

#include "qvu/db/QvuFBInternal.h"
#include "qvu/db/QvuFBSql.h"

#include <QLocale>

#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

using namespace Firebird;
using namespace FBInternal;

namespace {

// The character set of plain bytes: DecodePlace hands such columns out as QByteArray, neither
// decoded nor trimmed.
constexpr unsigned CharSetOctets = 1;

// A cursor's rows fetched ahead in one call when calls hand over to the layer's thread: the
// first block small (a loop that wants one row costs the server nothing more), each next one
// four times as many, at most this many rows and bytes.
constexpr unsigned FirstBlockRows = 32;
// With messages of 200 bytes the blocks hold 32, 128, 512 and then 1024 rows.
constexpr unsigned MaxBlockRows = 1024;
// 1048576 bytes: messages of 65536 bytes come 16 to a block, from the first block on.
constexpr size_t MaxBlockBytes = 1 << 20;

// Closes a cursor; one the server does not close is released. Either way it is gone; `st`
// holds what the close said.
void CloseCursor(IResultSet *&cursor, TStatus &st)
{
    cursor->close(st());
    if (st.Failed())
        cursor->release();
    cursor = nullptr;
}

// A mere count that orders nothing between threads, so relaxed access is enough.
std::atomic<qint64> PrepareCounter{0};
// Bytes moved in one call, reading and writing: a blob of 70000 bytes is written as 32000, 32000
// and 6000.
constexpr unsigned BlobSegment = 32000;

qint64 PowerOf10(int exponent)
{
    // Exact for exponents from 0 to 18; 10^19 does not fit a qint64.
    qint64 r = 1;
    for (int i = 0; i < exponent; ++i)
        r *= 10;
    return r;
}

[[noreturn]] void ConversionError(const QString &what, const QString &detail)
{
    // As this never returns, conversion functions can end a branch with it and need no value
    // there. The text in what names the parameter or column.
    throw EDatabaseError(QStringLiteral("FBStatement: %1: %2").arg(what, detail));
}

// "yyyy-MM-dd", "yyyy-MM-dd HH:mm[:ss[.zzz]]" or with "T"; a wall-clock value (UTC spec).
QDateTime ParseDateTimeText(const QString &text)
{
    const QString s = text.trimmed();
    const QDate date = QDate::fromString(s.left(10), Qt::ISODate);
    if (!date.isValid())
        return QDateTime();
    // A bare date stands for midnight. UTC has no daylight-saving gaps, so a wall-clock time such
    // as 02:30 is valid on any date.
    if (s.size() == 10)
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    // The date needed ten characters to be valid and the text is not ten long, so there is an
    // eleventh to look at.
    if (s[10] != QLatin1Char(' ') && s[10] != QLatin1Char('T'))
        return QDateTime();
    const QTime time = QTime::fromString(s.mid(11).trimmed(), Qt::ISODateWithMs);
    if (!time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

// A plain decimal number ("-12.345", no exponent) times 10^exp, rounded half away from zero.
// False when the text is no such number or the result does not fit.
bool DecimalToScaled(const QByteArray &text, int exp, qint64 *result)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // Built without the sign, which is applied at the very end; that makes rounding go away from
    // zero: -2.5 with exp 0 becomes 2, then 3, then -3.
    qint64 value = 0;
    int digits = 0;
    int decimals = -1; // decimals taken so far; -1 before the point
    bool roundUp = false;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        ++digits;
        // Enough decimals are taken, and only the first one dropped decides the rounding. 1.005
        // with exp 2 reaches 100, the 5 sets roundUp, and the result is 101. Later characters are
        // still checked to be digits.
        if (decimals >= exp) {
            if (decimals == exp)
                roundUp = c >= '5';
            ++decimals;
            continue;
        }
        // Overflow gives false and never a wrapped number.
        if (__builtin_mul_overflow(value, qint64(10), &value) || __builtin_add_overflow(value, qint64(c - '0'), &value))
            return false;
        if (decimals >= 0)
            ++decimals;
    }
    // An empty text, a lone sign or a lone point has no digit.
    if (digits == 0)
        return false;
    // Fills up missing decimals: 2.5 with exp 4 stands at 25 after one decimal, and three more
    // factors of ten give 25000. Without a point, decimals is still -1 and counts as 0.
    for (int d = qMax(decimals, 0); d < exp; ++d) {
        if (__builtin_mul_overflow(value, qint64(10), &value))
            return false;
    }
    if (roundUp && __builtin_add_overflow(value, qint64(1), &value))
        return false;
    *result = negative ? -value : value;
    return true;
}

QString TimeText(const QTime &t)
{
    // Milliseconds appear only when there are some: 14:05:00, but 14:05:00.250.
    return t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

} // namespace

// ---------------------------------------------------------------------------------------
// FBValue

namespace FBValue {

bool IsNull(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

static bool ParseNumber(const QString &text, qint64 *asInt, double *asDouble)
{
    // Whole numbers are tried first, because a double has only 53 bits: 9007199254740993 keeps its
    // last digit as an integer and would come back from a double as 9007199254740992. Texts such
    // as 2.5 or 1e3 take the second way, where an infinity or NaN counts as no number.
    const QString s = text.trimmed();
    bool ok = false;
    const qint64 i = s.toLongLong(&ok);
    if (ok) {
        *asInt = i;
        *asDouble = double(i);
        return true;
    }
    const double d = s.toDouble(&ok);
    if (ok && std::isfinite(d)) {
        *asDouble = d;
        *asInt = std::llround(d);
        return true;
    }
    return false;
}

// A text as a number: its integer (rounded) and its double value.
static std::pair<qint64, double> TextNumber(const QVariant &value, const QString &what)
{
    std::pair<qint64, double> number;
    if (!ParseNumber(value.toString(), &number.first, &number.second))
        ConversionError(what, QStringLiteral("\"%1\" is not a number").arg(value.toString()));
    return number;
}

qint64 ToInt64(const QVariant &value, const QString &what)
{
    // NULL reads as 0; a caller that must tell the two apart asks IsNull first.
    if (IsNull(value))
        return 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::Bool:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // The limit lies just under the largest qint64, about 9.22e18, since llround has no
        // defined result for a value that does not fit. Within it, halves are rounded away from
        // zero: 2.5 gives 3 and -2.5 gives -3.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            ConversionError(what, QStringLiteral("%1 is out of range for an integer").arg(d));
        return std::llround(d);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return TextNumber(value, what).first;
    default:
        ConversionError(what, QStringLiteral("a %1 cannot be read as a number").arg(QLatin1String(value.typeName())));
    }
}

int ToInteger(const QVariant &value, const QString &what)
{
    // Read with 64 bits first, so that 3000000000 raises an error here and does not wrap to a
    // negative number.
    const qint64 v = ToInt64(value, what);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        ConversionError(what, QStringLiteral("%1 is out of range for an integer").arg(v));
    return int(v);
}

double ToDouble(const QVariant &value, const QString &what)
{
    // NULL is 0.0, as in ToInt64, but fractions stay. Integers above 2^53 may lose their last
    // digits.
    if (IsNull(value))
        return 0.0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return TextNumber(value, what).second;
    default:
        ConversionError(what, QStringLiteral("a %1 cannot be read as a number").arg(QLatin1String(value.typeName())));
    }
}

bool ToBoolean(const QVariant &value, const QString &what)
{
    if (IsNull(value))
        return false;
    // A text may be true or false in any letter case; otherwise it must be a number. So "2" is
    // true, "0.0" is false and "yes" raises an error.
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        const QString s = value.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return ToDouble(value, what) != 0.0;
}

QString ToString(const QVariant &value)
{
    if (IsNull(value))
        return QString();
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen digits hide the rounding noise of a double: 0.1 + 0.2 reads 0.3 and not
        // 0.30000000000000004.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return TimeText(value.toTime());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Date and time are taken as the value shows them, without any conversion between zones.
        return dt.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + TimeText(dt.time());
    }
    default:
        return value.toString();
    }
}

QByteArray ToBytes(const QVariant &value)
{
    if (IsNull(value))
        return QByteArray();
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    // Anything but bytes takes its ToString form in UTF-8, so true becomes the one byte "1".
    return ToString(value).toUtf8();
}

QDate ToDate(const QVariant &value, const QString &what)
{
    if (IsNull(value))
        return QDate();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        return value.toDateTime().date();
    case QMetaType::QString: {
        // A text may have a time behind its date, but the time must be valid as well: "2024-05-01
        // 25:00" is refused as a whole.
        const QDateTime dt = ParseDateTimeText(value.toString());
        if (!dt.isValid())
            ConversionError(what, QStringLiteral("\"%1\" is not a date").arg(value.toString()));
        return dt.date();
    }
    default:
        ConversionError(what, QStringLiteral("a %1 cannot be read as a date").arg(QLatin1String(value.typeName())));
    }
}

QTime ToTime(const QVariant &value, const QString &what)
{
    if (IsNull(value))
        return QTime();
    switch (value.typeId()) {
    case QMetaType::QTime:
        return value.toTime();
    case QMetaType::QDateTime:
        return value.toDateTime().time();
    case QMetaType::QString: {
        QTime t = QTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
        // Not a time alone, so the text is read as a date with a time, and the time part is taken.
        if (!t.isValid())
            t = ParseDateTimeText(value.toString()).time();
        if (!t.isValid())
            ConversionError(what, QStringLiteral("\"%1\" is not a time").arg(value.toString()));
        return t;
    }
    default:
        ConversionError(what, QStringLiteral("a %1 cannot be read as a time").arg(QLatin1String(value.typeName())));
    }
}

QDateTime ToQDateTime(const QVariant &value, const QString &what)
{
    if (IsNull(value))
        return QDateTime();
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Relabelled, not converted: 08:30 local time stays 08:30.
        return QDateTime(dt.date(), dt.time(), Qt::UTC);
    }
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    case QMetaType::QString: {
        const QDateTime dt = ParseDateTimeText(value.toString());
        if (!dt.isValid())
            ConversionError(what, QStringLiteral("\"%1\" is not a date and time").arg(value.toString()));
        return dt;
    }
    default:
        ConversionError(what,
                        QStringLiteral("a %1 cannot be read as a date and time").arg(QLatin1String(value.typeName())));
    }
}

TDateTime ToDateTime(const QVariant &value, const QString &what)
{
    // NULL becomes 0.0, which is also a real point in time; a caller to whom that matters asks
    // IsNull first.
    if (IsNull(value))
        return 0.0;
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return QDateTimeToDateTime(value.toDateTime()); // its date() and time(): the wall clock
    case QMetaType::QDate:
        return QDateToDateTime(value.toDate());
    case QMetaType::QTime:
        // A bare time is the fraction of a day without a date part: noon gives 0.5.
        return double(value.toTime().msecsSinceStartOfDay()) / double(MSecsPerDay);
    case QMetaType::QString: {
        const QDateTime dt = ParseDateTimeText(value.toString());
        if (!dt.isValid())
            ConversionError(what, QStringLiteral("\"%1\" is not a date and time").arg(value.toString()));
        return QDateTimeToDateTime(dt);
    }
    default:
        ConversionError(what,
                        QStringLiteral("a %1 cannot be read as a date and time").arg(QLatin1String(value.typeName())));
    }
}

} // namespace FBValue

// ---------------------------------------------------------------------------------------
// Column info

int TFBColumnInfo::MetaType() const
{
    // A negative scale marks a decimal number kept in an integer: 123.45 in NUMERIC(9,2) is stored
    // as 12345 with scale -2. Such columns read as Double. The types named here must stay in line
    // with what DecodePlace returns.
    switch (SqlType) {
    case SQL_SHORT:
    case SQL_LONG:
        return Scale < 0 ? QMetaType::Double : QMetaType::Int;
    case SQL_INT64:
        return Scale < 0 ? QMetaType::Double : QMetaType::LongLong;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QMetaType::Double;
    case SQL_TEXT:
    case SQL_VARYING:
        return CharSet == CharSetOctets ? QMetaType::QByteArray : QMetaType::QString;
    case SQL_TYPE_DATE:
        return QMetaType::QDate;
    case SQL_TYPE_TIME:
        return QMetaType::QTime;
    case SQL_TIMESTAMP:
        return QMetaType::QDateTime;
    case SQL_BLOB:
        // Sub-type 1 is text; any other blob stays bytes.
        return SubType == 1 ? QMetaType::QString : QMetaType::QByteArray;
    case SQL_BOOLEAN:
        return QMetaType::Bool;
    default:
        return QMetaType::UnknownType;
    }
}

int FBFindColumn(const QList<TFBColumnInfo> &columns, const QHash<QString, int> &byUpperName, const QString &name)
{
    // The key loses its qualifier and quotes, and from then on letter case is ignored, even for a
    // name that was quoted.
    const QString key = FBColumnName(name);
    auto it = byUpperName.constFind(key.toUpper());
    // The name behind the hash entry is compared again, so an entry that does not fit the column
    // list is passed over. The scan below then takes the first match, and -1 means that there is
    // none.
    if (it != byUpperName.constEnd() && columns[*it].Name.compare(key, Qt::CaseInsensitive) == 0)
        return *it;
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].Name.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TFBColumnInfo::IsNumeric() const
{
    // Goes by the storage type: decimals kept in scaled integers count, SQL_BOOLEAN does not.
    switch (SqlType) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// Statement internals

namespace FBInternal {

// The server's description of one place, parameter or column, of a message. Offset leads to its
// data and NullOffset to a short that is 0 for a value and -1 for NULL; both count bytes from the
// start of the buffer.
struct TPlace
{
    unsigned Type = 0;
    int SubType = 0;
    int Scale = 0;
    // In bytes. For SQL_VARYING the two length bytes in front of the text are not included.
    unsigned Length = 0;
    unsigned CharSet = 0;
    unsigned Offset = 0;
    unsigned NullOffset = 0;
};

// A value on its way into an input place.
struct TInValue
{
    // Tells which fields count: Int and Bool use I, Dbl uses D, Text and Bytes share B, and Stamp
    // uses DateValue together with TimeValue.
    enum TKind { Null, Int, Dbl, Bool, Text, Bytes, Date, Time, Stamp } Kind = Null;
    qint64 I = 0;
    double D = 0;
    QByteArray B;
    QDate DateValue;
    QTime TimeValue;
};

// What a statement knows from the server: descriptions, the two message buffers and the rows
// fetched ahead. Reprepare fills a second one beside it to compare the two.
struct TStatementData
{
    TStatus Status;
    // Each of the two pointers owns one reference, given back by ReleaseMeta.
    IMessageMetadata *InMeta = nullptr;
    IMessageMetadata *OutMeta = nullptr;
    // Parameter values live here from the moment they are set; running the statement sends the
    // buffer as it stands.
    std::vector<unsigned char> InBuf;
    std::vector<unsigned char> OutBuf;
    std::vector<TPlace> In;
    std::vector<TPlace> Out;
    unsigned Type = 0;
    // False after Execute ran something other than a select, until RowsAffected has fetched the
    // number.
    bool AffectedKnown = true;
    // Rows of the open cursor fetched ahead in one call (see TFBStatement::FetchBlock): one
    // output message each, the next to give at BlockPos.
    std::vector<unsigned char> Block;
    unsigned BlockRows = 0;
    unsigned BlockPos = 0;
    // 0 makes the next block start with FirstBlockRows again.
    unsigned NextBlockRows = 0;
    bool BlockAtEnd = false;           // the cursor gave its last row and is closed
    std::exception_ptr BlockFailure;   // what the fetch after the block's rows raised

    // True while a block still has something to tell: rows, a noted end or a failure to raise. It
    // stays true after the last row was given, until Next or Close empties the block.
    bool BlockUsed() const { return BlockRows > 0 || BlockAtEnd || BlockFailure; }
    // Forgets the rows fetched ahead and how the cursor ended; the next block's size stays.
    void EmptyBlock()
    {
        BlockRows = BlockPos = 0;
        BlockAtEnd = false;
        BlockFailure = nullptr;
    }
    // The same, and the next cursor starts with a small block again.
    void ClearBlock()
    {
        EmptyBlock();
        NextBlockRows = 0;
    }

    void ReleaseMeta()
    {
        // Metadata, places and buffers go together: the offsets are good only for buffers laid out
        // from the same description.
        if (InMeta)
            InMeta->release();
        if (OutMeta)
            OutMeta->release();
        InMeta = OutMeta = nullptr;
        In.clear();
        Out.clear();
        InBuf.clear();
        OutBuf.clear();
    }

    ~TStatementData() { ReleaseMeta(); }

    static void Layout(TStatus &st, IMessageMetadata *meta, std::vector<TPlace> &places, std::vector<unsigned char> &buf)
    {
        // Copies the description of each place and sizes the buffer to fit. The buffer starts as
        // zeros, and a zero flag means "not NULL", so PrepareOnServer marks the input places as
        // NULL afterwards.
        const unsigned count = meta->getCount(st());
        st.Check();
        places.resize(count);
        for (unsigned i = 0; i < count; ++i) {
            TPlace &p = places[i];
            p.Type = meta->getType(st(), i);
            p.SubType = meta->getSubType(st(), i);
            p.Scale = meta->getScale(st(), i);
            p.Length = meta->getLength(st(), i);
            p.CharSet = meta->getCharSet(st(), i);
            p.Offset = meta->getOffset(st(), i);
            p.NullOffset = meta->getNullOffset(st(), i);
            st.Check();
        }
        buf.assign(meta->getMessageLength(st()), 0);
        st.Check();
    }
};

} // namespace FBInternal

using TPlace = FBInternal::TPlace;
using TImpl = FBInternal::TStatementData;
using TIn = FBInternal::TInValue;


// ---------------------------------------------------------------------------------------
// TFBStatement

qint64 FBPrepareCount()
{
    return PrepareCounter.load(std::memory_order_relaxed);
}

TFBStatement::TFBStatement(TFBTransaction &transaction, const QString &sql)
    : FTransaction(&transaction), FConnection(&transaction.Connection()), FSql(sql), FImpl(std::make_unique<TImpl>())
{
    // Both get a plain pointer to this object, so the destructor must take it out again.
    FConnection->RegisterStatement(this);
    FTransaction->RegisterStatement(this);
}

TFBStatement::~TFBStatement()
{
    // Handles go first, while connection and transaction are still at hand. Either pointer may be
    // null by then, hence the tests.
    ReleaseHandles();
    if (FTransaction)
        FTransaction->UnregisterStatement(this);
    if (FConnection)
        FConnection->UnregisterStatement(this);
}

void TFBStatement::SetTransaction(TFBTransaction &transaction)
{
    if (&transaction == FTransaction)
        return;
    // An open cursor belongs to the transaction it was opened in, so it ends before the change.
    // The prepared statement and its parameter values stay.
    Close();
    if (FTransaction)
        FTransaction->UnregisterStatement(this);
    FTransaction = &transaction;
    FTransaction->RegisterStatement(this);
}

void TFBStatement::SetSQL(const QString &sql)
{
    // The same text again keeps the prepared statement and its parameter values. Any other text
    // drops them, and the next use prepares anew.
    if (sql == FSql && Prepared())
        return;
    Unprepare();
    FSql = sql;
}

void TFBStatement::ReleaseHandles()
{
    // The cursor goes before the statement it came from. Errors are not reported: a handle that
    // cannot be closed or freed is released, so none is left behind and the destructor can call
    // this.
    if (FCursor) {
        TStatus st;
        CloseCursor(FCursor, st);
    }
    if (FStatement) {
        TStatus st;
        FStatement->free(st());
        if (st.Failed())
            FStatement->release();
        FStatement = nullptr;
    }
    FImpl->ReleaseMeta();
    FImpl->ClearBlock();
    FHasRow = false;
    FStale = false;
    FCursorLost = false;
}

void TFBStatement::MarkStale()
{
    // Only release is used, because close and free would ask a server that is no longer there.
    // Parameters, columns and buffers stay, and rows already fetched ahead are still given.
    // FCursorLost later makes Next raise an error, and FStale sends the next Prepare to Reprepare.
    if (FCursor) {
        FCursor->release();
        FCursor = nullptr;
        FCursorLost = true;
    }
    if (FStatement) {
        FStatement->release();
        FStatement = nullptr;
        FStale = true;
    }
}

void TFBStatement::Unprepare()
{
    // Clearing FParams deletes the TFBParam objects, so references taken from ParamByName or
    // Params are dead after this. The lookup tables hold plain pointers to them and must be
    // emptied with it.
    ReleaseHandles();
    FParams.clear();
    FParamByPlace.clear();
    FParamByName.clear();
    FColumns.clear();
    FColumnByName.clear();
    FServerSql.clear();
}

// Prepares FServerSql and fills impl with type, metadata and new buffers. The target is passed in
// so that Prepare can fill the statement's own data and Reprepare a separate set. The caller owns
// the handle returned; when a later step fails, it is freed here.
IStatement *TFBStatement::PrepareOnServer(TImpl &impl)
{
    const TFBTextCodec &codec = FConnection->TextCodec();
    const QByteArray text = codec.Encode(FServerSql);
    TStatus &st = impl.Status;
    st.SetSql(FSql); // every error of this statement names it
    PrepareCounter.fetch_add(1, std::memory_order_relaxed);
    ITransaction *transaction = FTransaction->Handle();
    IStatement *stmt = FConnection->Attachment()->prepare(st(), transaction, unsigned(text.size()), text.constData(), 3,
                                                          IStatement::PREPARE_PREFETCH_METADATA);
    st.Check();
    try {
        impl.Type = stmt->getType(st());
        st.Check();

        // Input: fixed CHAR places travel as VARCHAR so that values keep their exact length.
        IMessageMetadata *in = stmt->getInputMetadata(st());
        st.Check();
        const unsigned inCount = in->getCount(st());
        bool hasText = false;
        for (unsigned i = 0; i < inCount; ++i)
            hasText = hasText || in->getType(st(), i) == SQL_TEXT;
        if (hasText) {
            IMetadataBuilder *builder = in->getBuilder(st());
            st.Check();
            for (unsigned i = 0; i < inCount; ++i) {
                if (in->getType(st(), i) == SQL_TEXT)
                    builder->setType(st(), i, SQL_VARYING);
            }
            // The changed description has offsets and a message length of its own, as a VARCHAR
            // needs two more bytes. The layout must therefore come from it and not from the
            // server's description, and the same metadata goes along when the statement runs.
            IMessageMetadata *coerced = builder->getMetadata(st());
            builder->release();
            st.Check();
            in->release();
            in = coerced;
        }
        impl.InMeta = in;
        TImpl::Layout(st, in, impl.In, impl.InBuf);
        // Each parameter starts as NULL: one that is never set goes to the server as NULL and not
        // as a zero or an empty text.
        for (const TPlace &p : impl.In)
            *reinterpret_cast<short *>(impl.InBuf.data() + p.NullOffset) = -1;

        IMessageMetadata *out = stmt->getOutputMetadata(st());
        st.Check();
        impl.OutMeta = out;
        TImpl::Layout(st, out, impl.Out, impl.OutBuf);
    } catch (...) {
        // A status of its own, so that cleaning up does not overwrite the error on its way out.
        TStatus freeing;
        stmt->free(freeing());
        if (freeing.Failed())
            stmt->release();
        throw;
    }
    return stmt;
}

void TFBStatement::Prepare()
{
    // A live handle is all that is needed. A stale statement takes the way that keeps its
    // parameter values; anything else is built anew from FSql.
    if (FStatement)
        return;
    if (FStale) {
        Reprepare();
        return;
    }
    if (!FTransaction)
        throw EDatabaseError(QStringLiteral("FBStatement: the transaction is gone"));
    if (!FConnection)
        throw EDatabaseError(QStringLiteral("FBStatement: not connected"));
    if (FSql.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("FBStatement: no SQL text"));
    FConnection->Call(FTransaction, TFBConnection::kWork, [this] {
        if (!FConnection->Attachment())
            throw EDatabaseError(QStringLiteral("FBStatement: not connected"));
        // Starts from nothing each time, because this work may run a second time on a new
        // attachment.
        Unprepare();
        const TFBTranslatedSql translated = FBTranslateNamedParams(FSql);
        FServerSql = translated.Sql;
        FStatement = PrepareOnServer(*FImpl);
        try {
            TStatus &st = FImpl->Status;
            const TFBTextCodec &codec = FConnection->TextCodec();
            IMessageMetadata *out = FImpl->OutMeta;
            for (unsigned i = 0; i < FImpl->Out.size(); ++i) {
                TFBColumnInfo c;
                const TPlace &p = FImpl->Out[i];
                const char *alias = out->getAlias(st(), i);
                const char *field = out->getField(st(), i);
                const char *relation = out->getRelation(st(), i);
                c.Name = codec.Decode(alias, qsizetype(qstrlen(alias)));
                c.Field = codec.Decode(field, qsizetype(qstrlen(field)));
                c.Relation = codec.Decode(relation, qsizetype(qstrlen(relation)));
                c.Nullable = out->isNullable(st(), i);
                st.Check();
                // A column without an alias goes by the name of its field.
                if (c.Name.isEmpty())
                    c.Name = c.Field;
                c.SqlType = p.Type;
                c.SubType = p.SubType;
                c.Scale = p.Scale;
                c.Length = p.Length;
                c.CharSet = p.CharSet;
                FColumns.append(c);
                const QString key = c.Name.toUpper();
                // When two columns share a name, the name finds the first one; the second is
                // reached by index.
                if (!FColumnByName.contains(key))
                    FColumnByName.insert(key, int(i));
            }
        } catch (...) {
            Unprepare();
            throw;
        }

        // Names are joined to places by position alone, so the two counts must agree, or values
        // would land in the wrong places. DDL is left out, as its text was never searched for
        // names.
        if (translated.ParamNames.size() != int(FImpl->In.size()) && FBSqlTakesNamedParams(FSql)) {
            // Read before Unprepare empties the places.
            const int expected = int(FImpl->In.size());
            Unprepare();
            throw EDatabaseError(QStringLiteral("FBStatement: the server counts %1 parameters, the text %2")
                                     .arg(expected)
                                     .arg(translated.ParamNames.size()));
        }
        FParamByPlace.resize(FImpl->In.size());
        for (unsigned i = 0; i < FImpl->In.size(); ++i) {
            // One parameter for each name, however often it occurs: "a = :id or b = :ID" gives one
            // parameter ID with positions 0 and 1. A plain ? has an empty name and gets a
            // parameter of its own each time.
            const QString name = translated.ParamNames.value(int(i));
            TFBParam *param = name.isEmpty() ? nullptr : FParamByName.value(name);
            if (!param) {
                FParams.push_back(std::unique_ptr<TFBParam>(new TFBParam(this, name)));
                param = FParams.back().get();
                if (!name.isEmpty())
                    FParamByName.insert(name, param);
            }
            param->FPositions.append(i);
            // One blob place is enough: the buffer then holds just an id, and the value itself
            // must be at hand to write the blob again.
            param->FHasBlob = param->FHasBlob || FImpl->In[i].Type == SQL_BLOB;
            FParamByPlace[i] = param;
        }
    });
}

namespace {

bool SameLayout(const std::vector<TPlace> &a, const std::vector<TPlace> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const TPlace &x = a[i];
        const TPlace &y = b[i];
        // Offsets are compared as well, because the old buffers go on being used with the new
        // description.
        if (x.Type != y.Type || x.SubType != y.SubType || x.Scale != y.Scale || x.Length != y.Length ||
            x.CharSet != y.CharSet || x.Offset != y.Offset || x.NullOffset != y.NullOffset)
            return false;
    }
    return true;
}

} // namespace

void TFBStatement::Reprepare()
{
    if (!FTransaction)
        throw EDatabaseError(QStringLiteral("FBStatement: the transaction is gone"));
    if (!FConnection)
        throw EDatabaseError(QStringLiteral("FBStatement: not connected"));
    FConnection->Call(FTransaction, TFBConnection::kWork, [this] {
        if (!FConnection->Attachment())
            throw EDatabaseError(QStringLiteral("FBStatement: not connected"));
        // Filled on the side: the statement's own data stays untouched until type, sizes and
        // places have been compared.
        TImpl fresh;
        IStatement *stmt = PrepareOnServer(fresh);
        // The parameter buffer is only valid for the same places: else nothing runs with
        // values that were meant for another layout.
        if (fresh.Type != FImpl->Type || fresh.InBuf.size() != FImpl->InBuf.size() ||
            fresh.OutBuf.size() != FImpl->OutBuf.size() || !SameLayout(fresh.In, FImpl->In) ||
            !SameLayout(fresh.Out, FImpl->Out)) {
            TStatus st;
            stmt->free(st());
            if (st.Failed())
                stmt->release();
            // The old state goes too. The next use starts with a full Prepare, and the parameters
            // begin as NULL again.
            Unprepare();
            throw EDatabaseError(QStringLiteral("FBStatement: after a new attachment the server describes the statement "
                                                "differently; it was not run: %1")
                                     .arg(FSql));
        }
        // After the swap the old metadata belongs to fresh, whose destructor releases it. The
        // buffers are not swapped, which is how the values set before survive.
        std::swap(fresh.InMeta, FImpl->InMeta);
        std::swap(fresh.OutMeta, FImpl->OutMeta);
        FStatement = stmt;
        FStale = false;
        // A blob parameter holds the id of a blob of the old attachment: written anew.
        for (auto &p : FParams)
            if (p->FHasBlob && !p->IsNull())
                p->SetValue(p->FBlobValue);
    });
}

void TFBStatement::CheckPrepared()
{
    // Enough for callers that need only descriptions and buffers. A stale statement still has
    // both, so setting values or asking for columns costs no server call.
    if (!FStatement && !FStale)
        Prepare();
}

void TFBStatement::CheckServerStatement()
{
    // Stricter than CheckPrepared: the caller is about to use FStatement, so a stale statement is
    // prepared again here.
    if (!FStatement)
        Prepare();
}

TFBParam &TFBStatement::ParamByName(const QString &name)
{
    CheckPrepared();
    // Usually called in loops: look the name up without building a new string first.
    if (TFBParam *p = FParamByName.value(name))
        return *p;
    // The slow way, for a spelling not seen before: ":Id" and " id " both find ID.
    QStringView key = QStringView(name).trimmed();
    if (key.startsWith(QLatin1Char(':')))
        key = key.mid(1);
    for (const auto &p : FParams) {
        if (!p->Name().isEmpty() && key.compare(p->Name(), Qt::CaseInsensitive) == 0) {
            FParamByName.insert(name, p.get()); // the spelling of this caller, for the next time
            return *p;
        }
    }
    throw EDatabaseError(QStringLiteral("FBStatement: parameter \"%1\" not found").arg(name));
}

TFBParam &TFBStatement::Params(int index)
{
    CheckPrepared();
    // The index counts places, not names: with "a = :x or b = :x", 0 and 1 give the same
    // parameter.
    if (index < 0 || index >= int(FParamByPlace.size()))
        throw EDatabaseError(QStringLiteral("FBStatement: parameter index %1 out of range").arg(index));
    return *FParamByPlace[size_t(index)];
}

int TFBStatement::ParamCount()
{
    CheckPrepared();
    // A name used twice counts twice here, while ParamNames lists it once.
    return int(FParamByPlace.size());
}

bool TFBStatement::HasParam(const QString &name)
{
    CheckPrepared();
    QString key = name.trimmed().toUpper();
    if (key.startsWith(QLatin1Char(':')))
        key.remove(0, 1);
    return FParamByName.contains(key);
}

QStringList TFBStatement::ParamNames()
{
    CheckPrepared();
    QStringList names;
    for (const auto &p : FParams) {
        if (!p->Name().isEmpty())
            names.append(p->Name());
    }
    return names;
}

void TFBStatement::ClearParams()
{
    CheckPrepared();
    for (auto &p : FParams)
        p->SetNull();
}

unsigned TFBStatement::StatementType()
{
    CheckPrepared();
    return FImpl->Type;
}

TFBColumnInfo TFBStatement::ParamInfo(int index)
{
    CheckPrepared();
    if (index < 0 || index >= int(FImpl->In.size()))
        throw EDatabaseError(QStringLiteral("FBStatement: parameter index %1 out of range").arg(index));
    // Describes the place as it is sent, so a CHAR parameter shows up as SQL_VARYING.
    const TPlace &p = FImpl->In[size_t(index)];
    TFBColumnInfo info;
    info.Name = FParamByPlace[size_t(index)]->Name();
    info.SqlType = p.Type;
    info.SubType = p.SubType;
    info.Scale = p.Scale;
    info.Length = p.Length;
    info.CharSet = p.CharSet;
    return info;
}

bool TFBStatement::HasCursor()
{
    return FConnection->Call(FTransaction, TFBConnection::kWork, [this] {
        CheckServerStatement();
        TStatus st;
        const unsigned flags = FStatement->getFlags(st());
        st.Check();
        return (flags & IStatement::FLAG_HAS_CURSOR) != 0;
    });
}

QString TFBStatement::Plan()
{
    return FConnection->Call(FTransaction, TFBConnection::kWork, [this] {
        CheckServerStatement();
        TStatus st;
        const char *plan = FStatement->getPlan(st(), false);
        st.Check();
        // No plan gives an empty text. The text is copied while still inside the call.
        return plan ? QString::fromUtf8(plan).trimmed() : QString();
    });
}

qint64 TFBStatement::CountRows()
{
    CheckPrepared();
    QString body = FSql.trimmed();
    // A semicolon inside the brackets of a derived table would be a syntax error.
    while (body.endsWith(QLatin1Char(';')))
        body = body.left(body.size() - 1).trimmed();
    const int places = ParamCount();
    // Copied place by place, which serves names and plain markers alike. Both helper statements
    // contain the same text, so their places are in the same order.
    auto copyParams = [&](TFBStatement &target) {
        for (int i = 0; i < places; ++i)
            target.Params(i).SetValue(Params(i).Value());
    };
    std::unique_ptr<TFBStatement> count;
    try {
        // The line breaks keep a "--" comment at the end of the text from swallowing the closing
        // bracket. A statement of its own does the counting, so a cursor open on this one keeps
        // its position.
        count = std::make_unique<TFBStatement>(*FTransaction, QStringLiteral("select count(*) from (\n") + body +
                                                                  QStringLiteral("\n)"));
        // Only a failure to prepare leads to the second way; an error while counting reaches the
        // caller.
        count->Prepare();
    } catch (const EDatabaseError &) {
        // Statements that cannot stand in a derived table (a selectable EXECUTE BLOCK, ...):
        // count the rows of a cursor of their own.
        count.reset();
    }
    if (count) {
        copyParams(*count);
        count->Execute();
        return count->Fields(0).AsInt64();
    }
    TFBStatement rows(*FTransaction, FSql);
    copyParams(rows);
    rows.Open();
    qint64 n = 0;
    while (rows.Next())
        ++n;
    return n;
}

const TFBTextCodec &TFBStatement::TextCodec() const
{
    // Stands in when the connection is gone, so that callers get a codec in any case.
    static const TFBTextCodec utf8;
    return FConnection ? FConnection->TextCodec() : utf8;
}

namespace {
// Raised before the server is asked, so runs that fail are counted too.
std::atomic<qint64> StatementsRun{0};
} // namespace

qint64 FBStatementsRun()
{
    return StatementsRun.load(std::memory_order_relaxed);
}

void TFBStatement::Execute()
{
    if (!FTransaction)
        throw EDatabaseError(QStringLiteral("FBStatement: the transaction is gone"));
    if (!FConnection)
        throw EDatabaseError(QStringLiteral("FBStatement: not connected"));
    // One call: after a new attachment the whole statement runs once more.
    FConnection->Call(FTransaction, TFBConnection::kWork, [this] {
        CheckServerStatement();
        // A new run ends the cursor of an earlier one and drops rows fetched ahead.
        Close();
        const unsigned type = FImpl->Type;
        if (type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd) {
            // A select is run as a cursor that gives a single row, so Execute leaves at most one
            // row to read.
            Open(); // counted there
            const bool got = Next();
            Close();
            // The row is still in OutBuf, so its fields can be read although the cursor is closed.
            FHasRow = got;
            FRowsAffected = got ? 1 : 0;
            FImpl->AffectedKnown = true;
            return;
        }
        TStatus &st = FImpl->Status;
        // Statements that return values without a cursor, such as a procedure call, write them
        // straight into OutBuf.
        const bool hasOutput = !FImpl->Out.empty();
        StatementsRun.fetch_add(1, std::memory_order_relaxed);
        ITransaction *transaction = FTransaction->Handle();
        FStatement->execute(st(), transaction, FImpl->InMeta, FImpl->InBuf.data(), hasOutput ? FImpl->OutMeta : nullptr,
                            hasOutput ? FImpl->OutBuf.data() : nullptr);
        st.Check();
        // Reached only with a clean status: a failed run is not noted on the transaction.
        FTransaction->NoteWork();
        FHasRow = hasOutput;
        FImpl->AffectedKnown = false;
    });
}

qint64 TFBStatement::RowsAffected()
{
    if (!FImpl->AffectedKnown && FStatement) {
        // Asked only on demand: over the network this is one more round trip.
        FConnection->Call(FTransaction, TFBConnection::kRelease, [this] {
            TStatus &st = FImpl->Status;
            FRowsAffected = qint64(FStatement->getAffectedRecords(st()));
            st.Check();
        });
        FImpl->AffectedKnown = true;
    }
    // After Execute of a select this is 1 or 0, for whether a row came.
    return FRowsAffected;
}

void TFBStatement::Open()
{
    if (!FTransaction)
        throw EDatabaseError(QStringLiteral("FBStatement: the transaction is gone"));
    if (!FConnection)
        throw EDatabaseError(QStringLiteral("FBStatement: not connected"));
    FConnection->Call(FTransaction, TFBConnection::kWork, [this] {
        CheckServerStatement();
        Close();
        TStatus &st = FImpl->Status;
        StatementsRun.fetch_add(1, std::memory_order_relaxed);
        ITransaction *transaction = FTransaction->Handle();
        IResultSet *cursor = FStatement->openCursor(st(), transaction, FImpl->InMeta, FImpl->InBuf.data(), FImpl->OutMeta, 0);
        st.Check();
        FTransaction->NoteWork();
        FCursor = cursor;
        // Opening fetches nothing: until the first Next, fields read as NULL.
        FHasRow = false;
    });
}

bool TFBStatement::Next()
{
    TImpl &impl = *FImpl;
    // The order of the checks matters: rows of the block come first, then the end or failure noted
    // with that block, then a lost cursor, and only then is the server asked. A failure that came
    // after 10 good rows is thus raised at the eleventh call.
    if (impl.BlockPos < impl.BlockRows) {
        // A row fetched ahead: no call at all.
        const size_t length = impl.OutBuf.size();
        std::memcpy(impl.OutBuf.data(), impl.Block.data() + size_t(impl.BlockPos) * length, length);
        ++impl.BlockPos;
        FHasRow = true;
        return true;
    }
    if (impl.BlockUsed()) {
        // Both are copied before EmptyBlock clears them, so each is reported once. After the end
        // there is no cursor either, and further calls go on returning false.
        const bool atEnd = impl.BlockAtEnd;
        const std::exception_ptr failure = impl.BlockFailure;
        impl.EmptyBlock();
        if (failure) {
            FHasRow = false;
            std::rethrow_exception(failure);
        }
        if (atEnd) {
            FHasRow = false;
            FCursorLost = false;
            return false;
        }
    }
    if (!FCursor) {
        // A cursor that went with a lost attachment has no more rows to give: never pass
        // that off as the end of the result.
        if (FCursorLost) {
            EFBError e(QStringLiteral("FBStatement: the connection to the database was lost while reading"),
                       FBErrorCodes::LostDbConnection, -902, QStringLiteral("08006"), {FBErrorCodes::LostDbConnection});
            e.SetWorkLost(true);
            throw e;
        }
        return false;
    }
    // Blocks are worth it only when calls cross to another thread. A select for update is left
    // out: fetching ahead would move the server's cursor past the row that the caller sees.
    if (impl.Type == isc_info_sql_stmt_select && FConnection->CallsGoAway()) {
        FetchBlock();
        // Goes one level deep at most: FetchBlock either throws or leaves rows or a noted end, and
        // the checks at the top use these.
        return Next();
    }
    const int r = FConnection->Call(FTransaction, TFBConnection::kRelease, [this] {
        TStatus &st = FImpl->Status;
        const int got = FCursor->fetchNext(st(), FImpl->OutBuf.data());
        st.Check();
        return got;
    });
    if (r == IStatus::RESULT_OK) {
        FHasRow = true;
        return true;
    }
    // The end closes the cursor at once, without waiting for the caller to do it.
    Close();
    FHasRow = false;
    return false;
}

void TFBStatement::FetchBlock()
{
    // Each call handed to the layer's thread costs a hand-over: the rows the client holds (it
    // fetches from the server in batches) come in blocks, so that they never cross threads
    // one by one. A block ends at the cursor's end, which closes it in the same call.
    TImpl &impl = *FImpl;
    // At least 1, because the byte limit is divided by it.
    const size_t length = qMax<size_t>(impl.OutBuf.size(), 1);
    // The smallest of the wish, the byte limit and the row limit, but never under 1: for a message
    // larger than MaxBlockBytes the division gives 0, and rows still come one to a block.
    const unsigned want = qBound<unsigned>(1, unsigned(qMin<size_t>(impl.NextBlockRows ? impl.NextBlockRows : FirstBlockRows,
                                                                      MaxBlockBytes / length)),
                                           MaxBlockRows);
    // Grows from what was asked for this time: when the byte limit allows 16 rows, the next wish
    // is 64, and the limit brings it back to 16.
    impl.NextBlockRows = qMin(want * 4, MaxBlockRows);
    impl.Block.resize(size_t(want) * length);
    impl.BlockRows = 0;
    impl.BlockPos = 0;
    try {
        FConnection->Call(FTransaction, TFBConnection::kRelease, [&] {
            TStatus &st = impl.Status;
            while (impl.BlockRows < want) {
                const int got = FCursor->fetchNext(st(), impl.OutBuf.data());
                st.Check();
                if (got != IStatus::RESULT_OK) {
                    // Every row is here: a close the server does not confirm changes nothing.
                    impl.BlockAtEnd = true;
                    TStatus closing;
                    CloseCursor(FCursor, closing);
                    return;
                }
                // Each row lands in OutBuf and is copied to its slot, the slots being one message
                // apart. OutBuf holds a later row when the loop is done, which is why Next copies
                // the row it gives back into it.
                std::memcpy(impl.Block.data() + size_t(impl.BlockRows) * impl.OutBuf.size(), impl.OutBuf.data(),
                            impl.OutBuf.size());
                // Raised only after the copy, so when a fetch fails BlockRows counts complete rows
                // alone.
                ++impl.BlockRows;
            }
        });
    } catch (...) {
        // The rows before the failure are given first, then the failure (as fetching them one
        // by one would); without such rows it is the next row's failure.
        if (impl.BlockRows == 0 && !impl.BlockAtEnd)
            throw;
        impl.BlockFailure = std::current_exception();
    }
}

void TFBStatement::Close()
{
    // Cleared even without an open cursor, since a block read to the end has already closed it.
    // FHasRow and OutBuf are left alone, so the last row stays readable.
    FCursorLost = false;
    FImpl->ClearBlock();
    if (!FCursor)
        return;
    FConnection->Call(FTransaction, TFBConnection::kRelease, [this] {
        TStatus st;
        CloseCursor(FCursor, st);
        // CloseCursor has given the handle up by now: the error is reported, but nothing is left
        // to close.
        if (st.Failed())
            st.Raise();
    });
}

bool TFBStatement::Active() const
{
    // Stays true for a cursor that is closed already, as long as its block has rows or an end that
    // Next has not yet reported.
    return FCursor != nullptr || FImpl->BlockUsed();
}

int TFBStatement::FieldCount()
{
    CheckPrepared();
    return FColumns.size();
}

TFBField TFBStatement::Fields(int index)
{
    CheckPrepared();
    if (index < 0 || index >= FColumns.size())
        throw EDatabaseError(QStringLiteral("FBStatement: column index %1 out of range").arg(index));
    // Names the statement and the column; the field's methods read OutBuf when they are called, so
    // after Next the same field shows the next row.
    return TFBField(this, unsigned(index));
}

int TFBStatement::FieldIndex(const QString &name)
{
    CheckPrepared();
    // Gives -1 for an unknown name, where FieldByName raises an error.
    return FBFindColumn(FColumns, FColumnByName, name);
}

TFBField TFBStatement::FieldByName(const QString &name)
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("FBStatement: column \"%1\" not found").arg(name));
    return TFBField(this, unsigned(i));
}

const TFBColumnInfo &TFBStatement::ColumnInfo(int index)
{
    CheckPrepared();
    if (index < 0 || index >= FColumns.size())
        throw EDatabaseError(QStringLiteral("FBStatement: column index %1 out of range").arg(index));
    return FColumns[index];
}

QByteArray TFBStatement::ReadBlob(const unsigned char *blobId) const
{
    // A connection marked as broken is let through to Call; whether there is an attachment is
    // checked once more inside.
    if (!FTransaction || !FConnection || (!FConnection->Attachment() && !FConnection->Broken()))
        throw EDatabaseError(QStringLiteral("FBStatement: a blob needs its transaction and connection"));
    ISC_QUAD id;
    std::memcpy(&id, blobId, sizeof(id));
    // The blob of a row already read: it cannot be read anew from another attachment.
    return FConnection->Call(FTransaction, TFBConnection::kRelease, [&] {
        TStatus st;
        ITransaction *transaction = FTransaction->Handle();
        if (!FConnection->Attachment())
            throw EDatabaseError(QStringLiteral("FBStatement: not connected"));
        IBlob *blob = FConnection->Attachment()->openBlob(st(), transaction, &id, 0, nullptr);
        st.Check();
        QByteArray data;
        char chunk[BlobSegment];
        for (;;) {
            unsigned got = 0;
            const int r = blob->getSegment(st(), sizeof(chunk), chunk, &got);
            if (st.Failed()) {
                blob->release();
                st.Raise();
            }
            // RESULT_SEGMENT means that the segment was longer than the chunk and goes on with the
            // next call, so its bytes count as well. Any other result ends the blob.
            if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
                data.append(chunk, int(got));
            else
                break;
        }
        // A successful close gives up the interface itself; it is released by hand only after an
        // error.
        blob->close(st());
        if (st.Failed()) {
            blob->release();
            st.Raise();
        }
        return data;
    });
}

void TFBStatement::WriteBlob(unsigned place, const QByteArray &data)
{
    if (!FTransaction || !FConnection || (!FConnection->Attachment() && !FConnection->Broken()))
        throw EDatabaseError(QStringLiteral("FBStatement: a blob needs its transaction and connection"));
    ISC_QUAD id;
    FConnection->Call(FTransaction, TFBConnection::kWork, [&] {
        TStatus st;
        ITransaction *transaction = FTransaction->Handle();
        if (!FConnection->Attachment())
            throw EDatabaseError(QStringLiteral("FBStatement: not connected"));
        IBlob *blob = FConnection->Attachment()->createBlob(st(), transaction, &id, 0, nullptr);
        st.Check();
        // Without data the loop does not run: the result is an empty blob, which is not the same
        // as NULL.
        for (qsizetype pos = 0; pos < data.size(); pos += BlobSegment) {
            const unsigned len = unsigned(qMin<qsizetype>(BlobSegment, data.size() - pos));
            blob->putSegment(st(), len, data.constData() + pos);
            if (st.Failed()) {
                blob->release();
                st.Raise();
            }
        }
        blob->close(st());
        if (st.Failed()) {
            blob->release();
            st.Raise();
        }
    });
    const TPlace &p = FImpl->In[place];
    // The place holds the id only. It is written after the blob was closed without error, so a
    // failure leaves the old id there.
    std::memcpy(FImpl->InBuf.data() + p.Offset, &id, sizeof(id));
}

// Decodes one place of a message buffer. Blobs are read through `statement` when given.
static QVariant DecodePlace(const TPlace &p, const unsigned char *buf, const TFBTextCodec &codec,
                            const TFBStatement *statement,
                            QByteArray (TFBStatement::*readBlob)(const unsigned char *) const)
{
    // The flag is looked at first, because the data bytes of a NULL place may be those of an
    // earlier value.
    if (*reinterpret_cast<const short *>(buf + p.NullOffset) != 0)
        return QVariant();
    const unsigned char *d = buf + p.Offset;
    auto scaled = [&](qint64 raw) -> QVariant {
        // 12345 with scale -2 gives 123.45. As a double it is exact to about 15 digits.
        if (p.Scale < 0)
            return double(raw) / double(PowerOf10(-p.Scale));
        return QVariant();
    };
    switch (p.Type) {
    case SQL_SHORT: {
        const qint16 v = *reinterpret_cast<const qint16 *>(d);
        return p.Scale < 0 ? scaled(v) : QVariant(int(v));
    }
    case SQL_LONG: {
        const qint32 v = *reinterpret_cast<const qint32 *>(d);
        return p.Scale < 0 ? scaled(v) : QVariant(int(v));
    }
    case SQL_INT64: {
        const qint64 v = *reinterpret_cast<const qint64 *>(d);
        return p.Scale < 0 ? scaled(v) : QVariant(qlonglong(v));
    }
    case SQL_FLOAT:
        return double(*reinterpret_cast<const float *>(d));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return *reinterpret_cast<const double *>(d);
    case SQL_TEXT: {
        const char *s = reinterpret_cast<const char *>(d);
        // Bytes keep their full length: a 0x20 at the end may be data.
        if (p.CharSet == CharSetOctets)
            return QByteArray(s, int(p.Length));
        // CHAR comes filled up with blanks to its full length. They are cut off, and blanks that
        // were stored on purpose go with them.
        qsizetype len = p.Length;
        while (len > 0 && s[len - 1] == ' ')
            --len;
        return codec.Decode(s, len);
    }
    case SQL_VARYING: {
        // The length stands in the two bytes in front of the text, so blanks at the end are real
        // and stay.
        const quint16 len = *reinterpret_cast<const quint16 *>(d);
        const char *s = reinterpret_cast<const char *>(d + 2);
        if (p.CharSet == CharSetOctets)
            return QByteArray(s, len);
        return codec.Decode(s, len);
    }
    case SQL_TYPE_DATE:
        return DecodeDate(*reinterpret_cast<const ISC_DATE *>(d));
    case SQL_TYPE_TIME:
        return DecodeTime(*reinterpret_cast<const ISC_TIME *>(d));
    case SQL_TIMESTAMP: {
        const ISC_TIMESTAMP *ts = reinterpret_cast<const ISC_TIMESTAMP *>(d);
        // The label UTC keeps the wall clock as it is stored, without a shift between zones.
        return QDateTime(DecodeDate(ts->timestamp_date), DecodeTime(ts->timestamp_time), Qt::UTC);
    }
    case SQL_BOOLEAN:
        return bool(*d != 0);
    case SQL_BLOB: {
        // Without a statement the content cannot be read, as the buffer has only the blob's id.
        if (!statement)
            return QVariant();
        const QByteArray data = (statement->*readBlob)(d);
        if (p.SubType == 1)
            return codec.Decode(data);
        return data;
    }
    default:
        return QVariant();
    }
}

// Writes one value into an input place, converted to the place's type.
void TFBStatement::Put(unsigned place, const TIn &v, const QString &what)
{
    const TPlace &p = FImpl->In[place];
    unsigned char *buf = FImpl->InBuf.data();
    short &nullFlag = *reinterpret_cast<short *>(buf + p.NullOffset);
    // Only the flag is set; the bytes of the old value stay in the buffer and do not count.
    if (v.Kind == TIn::Null) {
        nullFlag = -1;
        return;
    }
    unsigned char *d = buf + p.Offset;

    // The value as text, for CHAR, VARCHAR and blob places. Dates and times look as in
    // FBValue::ToString, while doubles take the shortest form that reads back as the same number,
    // so 0.1 is sent as 0.1.
    auto textOf = [&]() -> QByteArray {
        switch (v.Kind) {
        case TIn::Text:
        case TIn::Bytes:
            return v.B;
        case TIn::Int:
            return QByteArray::number(v.I);
        case TIn::Dbl:
            return QByteArray::number(v.D, 'g', QLocale::FloatingPointShortest);
        case TIn::Bool:
            return v.I ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
        case TIn::Date:
            return v.DateValue.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
        case TIn::Time:
            return TimeText(v.TimeValue).toLatin1();
        case TIn::Stamp:
            return (v.DateValue.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + TimeText(v.TimeValue))
                .toLatin1();
        default:
            return QByteArray();
        }
    };
    auto stampOfText = [&]() -> QDateTime {
        // Accepts a date alone, which means midnight, so "2024-05-01" fits a TIMESTAMP as well as
        // a DATE.
        const QDateTime dt = FBValue::ToQDateTime(QString::fromUtf8(v.B), what);
        return dt;
    };

    switch (p.Type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const int exp = p.Scale < 0 ? -p.Scale : 0;
        // The place stores the value times this factor: scale -2 gives 100, and 12.5 is written as
        // 1250.
        const qint64 factor = PowerOf10(exp);
        qint64 raw = 0;
        double asDouble = 0;
        bool useDouble = false;
        switch (v.Kind) {
        case TIn::Int:
        case TIn::Bool:
            // Whole numbers are scaled without rounding, and an overflow raises an error.
            if (__builtin_mul_overflow(v.I, factor, &raw))
                ConversionError(what, QStringLiteral("%1 is out of range").arg(v.I));
            break;
        case TIn::Dbl:
            // Rounded on the value's shortest decimal form, as the program shows numbers:
            // 1.005 stored with two decimals is 1.01 although the double is a hair below.
            if (!DecimalToScaled(QByteArray::number(v.D, 'f', QLocale::FloatingPointShortest), exp, &raw))
                ConversionError(what, QStringLiteral("%1 is out of range").arg(v.D));
            break;
        case TIn::Text:
        case TIn::Bytes:
            if (!DecimalToScaled(v.B.trimmed(), exp, &raw)) {
                asDouble = FBValue::ToDouble(QString::fromUtf8(v.B), what); // exponent forms
                useDouble = true;
            }
            break;
        default:
            ConversionError(what, QStringLiteral("a date or time cannot be stored in a number"));
        }
        if (useDouble) {
            const double s = asDouble * double(factor);
            if (!std::isfinite(s) || std::fabs(s) > 9.2e18)
                ConversionError(what, QStringLiteral("%1 is out of range").arg(asDouble));
            raw = std::llround(s);
        }
        // The scaled number must fit, not the value as shown: 400 in a SMALLINT with scale -2 is
        // 40000, over the limit of 32767, and is refused.
        if (p.Type == SQL_SHORT) {
            if (raw < std::numeric_limits<qint16>::min() || raw > std::numeric_limits<qint16>::max())
                ConversionError(what, QStringLiteral("%1 is out of range for a SMALLINT").arg(raw));
            *reinterpret_cast<qint16 *>(d) = qint16(raw);
        } else if (p.Type == SQL_LONG) {
            if (raw < std::numeric_limits<qint32>::min() || raw > std::numeric_limits<qint32>::max())
                ConversionError(what, QStringLiteral("%1 is out of range for an INTEGER").arg(raw));
            *reinterpret_cast<qint32 *>(d) = qint32(raw);
        } else {
            *reinterpret_cast<qint64 *>(d) = raw;
        }
        break;
    }
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double value = 0;
        switch (v.Kind) {
        case TIn::Int:
        case TIn::Bool:
            value = double(v.I);
            break;
        case TIn::Dbl:
            value = v.D;
            break;
        case TIn::Text:
        case TIn::Bytes:
            value = FBValue::ToDouble(QString::fromUtf8(v.B), what);
            break;
        default:
            ConversionError(what, QStringLiteral("a date or time cannot be stored in a number"));
        }
        // A FLOAT place keeps about seven digits; the others are rounded away without an error.
        if (p.Type == SQL_FLOAT)
            *reinterpret_cast<float *>(d) = float(value);
        else
            *reinterpret_cast<double *>(d) = value;
        break;
    }
    case SQL_VARYING:
    case SQL_TEXT: {
        const QByteArray bytes = textOf();
        // Counted in bytes, not characters: ten letters of two bytes each need 20. A value that is
        // too long raises an error and is never cut.
        if (unsigned(bytes.size()) > p.Length)
            ConversionError(what, QStringLiteral("the value is too long (%1 bytes, %2 allowed)")
                                      .arg(bytes.size())
                                      .arg(p.Length));
        // The length goes into the first two bytes, where DecodePlace looks for it; the text
        // follows and needs no padding.
        if (p.Type == SQL_VARYING) {
            *reinterpret_cast<quint16 *>(d) = quint16(bytes.size());
            std::memcpy(d + 2, bytes.constData(), size_t(bytes.size()));
        } else {
            std::memcpy(d, bytes.constData(), size_t(bytes.size()));
            std::memset(d + bytes.size(), p.CharSet == CharSetOctets ? 0 : ' ', p.Length - unsigned(bytes.size()));
        }
        break;
    }
    case SQL_TYPE_DATE: {
        QDate date;
        // The time of day of the value is dropped, whether it comes as a stamp or as a text.
        if (v.Kind == TIn::Date || v.Kind == TIn::Stamp)
            date = v.DateValue;
        else if (v.Kind == TIn::Text)
            date = stampOfText().date();
        else
            ConversionError(what, QStringLiteral("a number cannot be stored in a DATE"));
        if (!date.isValid())
            ConversionError(what, QStringLiteral("invalid date"));
        *reinterpret_cast<ISC_DATE *>(d) = EncodeDate(date);
        break;
    }
    case SQL_TYPE_TIME: {
        QTime time;
        // A date alone has no time to give and is refused, while a stamp or a text with date and
        // time gives its time part.
        if (v.Kind == TIn::Time || v.Kind == TIn::Stamp)
            time = v.TimeValue;
        else if (v.Kind == TIn::Text)
            time = FBValue::ToTime(QString::fromUtf8(v.B), what);
        else
            ConversionError(what, QStringLiteral("this value cannot be stored in a TIME"));
        if (!time.isValid())
            ConversionError(what, QStringLiteral("invalid time"));
        *reinterpret_cast<ISC_TIME *>(d) = EncodeTime(time);
        break;
    }
    case SQL_TIMESTAMP: {
        QDate date;
        // Midnight unless the value brings a time: a date alone is stored as the start of that
        // day.
        QTime time(0, 0);
        if (v.Kind == TIn::Stamp) {
            date = v.DateValue;
            time = v.TimeValue;
        } else if (v.Kind == TIn::Date) {
            date = v.DateValue;
        } else if (v.Kind == TIn::Text) {
            const QDateTime dt = stampOfText();
            date = dt.date();
            time = dt.time();
        } else {
            ConversionError(what, QStringLiteral("this value cannot be stored in a TIMESTAMP"));
        }
        if (!date.isValid() || !time.isValid())
            ConversionError(what, QStringLiteral("invalid date or time"));
        ISC_TIMESTAMP *ts = reinterpret_cast<ISC_TIMESTAMP *>(d);
        ts->timestamp_date = EncodeDate(date);
        ts->timestamp_time = EncodeTime(time);
        break;
    }
    case SQL_BOOLEAN: {
        bool value = false;
        // Any number but 0 is true. A text follows ToBoolean, and bytes, dates and times are
        // refused.
        if (v.Kind == TIn::Int || v.Kind == TIn::Bool)
            value = v.I != 0;
        else if (v.Kind == TIn::Dbl)
            value = v.D != 0;
        else if (v.Kind == TIn::Text)
            value = FBValue::ToBoolean(QString::fromUtf8(v.B), what);
        else
            ConversionError(what, QStringLiteral("this value cannot be stored in a BOOLEAN"));
        *d = value ? 1 : 0;
        break;
    }
    case SQL_BLOB:
        // Creates a new blob with each value that is set. Numbers and dates are stored in it as
        // their text.
        WriteBlob(place, textOf());
        break;
    default:
        ConversionError(what, QStringLiteral("parameters of SQL type %1 are not supported").arg(p.Type));
    }
    // Cleared last: when a conversion throws, the flag stays as it was, and a place that was NULL
    // is still NULL.
    nullFlag = 0;
}

// ---------------------------------------------------------------------------------------
// TFBParam

namespace {
}

void TFBParam::SetNull()
{
    // A name may stand at several places, and the flag is set at each of them.
    for (unsigned pos : FPositions)
        *reinterpret_cast<short *>(FStatement->FImpl->InBuf.data() + FStatement->FImpl->In[pos].NullOffset) = -1;
    KeepBlobValue(QVariant());
}

bool TFBParam::IsNull() const
{
    if (FPositions.isEmpty())
        return true;
    const auto &impl = *FStatement->FImpl;
    // The first place speaks for the others, because setters write the same value to all places of
    // the parameter.
    return *reinterpret_cast<const short *>(impl.InBuf.data() + impl.In[FPositions[0]].NullOffset) != 0;
}

void TFBParam::Put(const TIn &v)
{
    static const QString anonymous = QStringLiteral("parameter");
    // Converted anew for each place, since one name may stand at places of different types: 5 goes
    // into an INTEGER as a number and into a VARCHAR as the text "5".
    for (unsigned pos : FPositions)
        FStatement->Put(pos, v, FName.isEmpty() ? anonymous : FName);
}

void TFBParam::SetAsInt64(qint64 value)
{
    // The common case first: integer places, written directly.
    auto &impl = *FStatement->FImpl;
    bool direct = true;
    // Tests all places before anything is written. A single one that is scaled, too small or of
    // another type sends the value through Put, which converts or raises the error.
    for (unsigned pos : FPositions) {
        const TPlace &p = impl.In[pos];
        if (p.Scale != 0 || !(p.Type == SQL_LONG || p.Type == SQL_INT64) ||
            (p.Type == SQL_LONG && (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max()))) {
            direct = false;
            break;
        }
    }
    if (direct) {
        unsigned char *buf = impl.InBuf.data();
        for (unsigned pos : FPositions) {
            const TPlace &p = impl.In[pos];
            if (p.Type == SQL_LONG)
                *reinterpret_cast<qint32 *>(buf + p.Offset) = qint32(value);
            else
                *reinterpret_cast<qint64 *>(buf + p.Offset) = value;
            *reinterpret_cast<short *>(buf + p.NullOffset) = 0;
        }
        // Nothing to keep for blobs: a direct write means that none of the places is one.
        return;
    }
    TIn v;
    v.Kind = TIn::Int;
    v.I = value;
    Put(v);
    KeepBlobValue(QVariant(qlonglong(value)));
}

void TFBParam::SetAsDouble(double value)
{
    // NaN and the infinities are refused here, before the type of a place is looked at.
    if (!std::isfinite(value))
        throw EDatabaseError(QStringLiteral("FBStatement: %1: not a finite number").arg(FName));
    TIn v;
    v.Kind = TIn::Dbl;
    v.D = value;
    Put(v);
    KeepBlobValue(QVariant(value));
}

void TFBParam::SetAsBoolean(bool value)
{
    TIn v;
    v.Kind = TIn::Bool;
    // Carried as 1 or 0, so that number places can take it as well.
    v.I = value ? 1 : 0;
    Put(v);
    KeepBlobValue(QVariant(value));
}

void TFBParam::SetEncoded(const QByteArray &bytes, bool isText)
{
    TIn v;
    // The kind decides what Put may do with the bytes: Text is also parsed for date, time and
    // boolean places, while Bytes are refused there.
    v.Kind = isText ? TIn::Text : TIn::Bytes;
    v.B = bytes;
    Put(v);
}

void TFBParam::SetAsString(const QString &value)
{
    // Encoded with the connection's codec first, so the length check in Put counts the bytes that
    // are sent.
    SetEncoded(FStatement->TextCodec().Encode(value), true);
    KeepBlobValue(QVariant(value));
}

void TFBParam::SetAsBytes(const QByteArray &value)
{
    SetEncoded(value, false);
    KeepBlobValue(QVariant(value));
}

void TFBParam::PutDateTime(int kind, const QDate &date, const QTime &time)
{
    TIn v;
    // kind is a value of TIn::TKind handed over as int. For a date alone the time comes in
    // invalid, and the other way round; Put reads only the part that the kind names.
    v.Kind = TIn::TKind(kind);
    v.DateValue = date;
    v.TimeValue = time;
    Put(v);
    if (kind == TIn::Date)
        KeepBlobValue(QVariant(date));
    else if (kind == TIn::Time)
        KeepBlobValue(QVariant(time));
    else
        KeepBlobValue(QVariant(QDateTime(date, time, Qt::UTC)));
}

void TFBParam::SetAsDate(const QDate &value)
{
    // An invalid date stands for NULL and raises no error; SetAsTime does the same.
    if (value.isValid())
        PutDateTime(TIn::Date, value, QTime());
    else
        SetNull();
}

void TFBParam::SetAsTime(const QTime &value)
{
    if (value.isValid())
        PutDateTime(TIn::Time, QDate(), value);
    else
        SetNull();
}

void TFBParam::SetAsQDateTime(const QDateTime &value)
{
    // Not isValid(): a local value in a daylight-saving gap is "invalid" but still has its
    // wall-clock date and time.
    if (value.date().isValid() && value.time().isValid())
        PutDateTime(TIn::Stamp, value.date(), value.time());
    else
        SetNull();
}

void TFBParam::SetAsDateTime(TDateTime value)
{
    // No number stands for NULL here: 0.0 is stored as a date and time like any other.
    PutDateTime(TIn::Stamp, DateTimeToQDate(value), DateTimeToQTime(value));
}

void TFBParam::SetValue(const QVariant &value)
{
    // Comes first, as a null variant may still have a type that one of the cases below would take.
    if (FBValue::IsNull(value)) {
        SetNull();
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        SetAsBoolean(value.toBool());
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::Long:
        SetAsInt64(value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        SetAsDouble(value.toDouble());
        break;
    case QMetaType::QByteArray:
        SetAsBytes(value.toByteArray());
        break;
    case QMetaType::QDate:
        SetAsDate(value.toDate());
        break;
    case QMetaType::QTime:
        SetAsTime(value.toTime());
        break;
    case QMetaType::QDateTime:
        SetAsQDateTime(value.toDateTime());
        break;
    default:
        // Types without a case of their own go in as text, and Put converts that to the type of
        // the place.
        SetAsString(value.toString());
        break;
    }
}

QVariant TFBParam::Value() const
{
    if (FPositions.isEmpty() || IsNull())
        return QVariant();
    const auto &impl = *FStatement->FImpl;
    const TPlace &p = impl.In[FPositions[0]];
    // The buffer holds only the id of a blob, so the value comes from the copy. Other places are
    // decoded from the buffer and show what will be sent: 1.005 set with two decimals reads back
    // as 1.01.
    if (p.Type == SQL_BLOB)
        return FBlobValue;
    return DecodePlace(p, impl.InBuf.data(), FStatement->TextCodec(), nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------
// TFBField

const QString &TFBField::Name() const
{
    return FStatement->FColumns[int(FIndex)].Name;
}

bool TFBField::IsNull() const
{
    const auto &impl = *FStatement->FImpl;
    // Without a current row, before the first Next or after the end, each column counts as NULL.
    if (!FStatement->FHasRow)
        return true;
    return *reinterpret_cast<const short *>(impl.OutBuf.data() + impl.Out[FIndex].NullOffset) != 0;
}

QVariant TFBField::Value() const
{
    if (!FStatement->FHasRow)
        return QVariant();
    const auto &impl = *FStatement->FImpl;
    // The member pointer gives DecodePlace a way to fetch a blob's content; this happens each time
    // the value is asked for.
    return DecodePlace(impl.Out[FIndex], impl.OutBuf.data(), FStatement->TextCodec(), FStatement, &TFBStatement::ReadBlob);
}

QByteArray TFBField::AsRawBytes() const
{
    if (IsNull())
        return QByteArray();
    const auto &impl = *FStatement->FImpl;
    const TPlace &p = impl.Out[FIndex];
    const unsigned char *d = impl.OutBuf.data() + p.Offset;
    // Text columns and text blobs are handled here because Value would decode them with the codec.
    // Other types go through Value and its byte form.
    switch (p.Type) {
    case SQL_TEXT: {
        const char *s = reinterpret_cast<const char *>(d);
        qsizetype len = p.Length;
        while (len > 0 && s[len - 1] == ' ')
            --len;
        return QByteArray(s, len);
    }
    case SQL_VARYING:
        // The first two bytes are the length, and the text starts behind them.
        return QByteArray(reinterpret_cast<const char *>(d + 2), *reinterpret_cast<const quint16 *>(d));
    case SQL_BLOB:
        // Other blobs leave Value as bytes already and need no way of their own.
        if (p.SubType == 1)
            return FStatement->ReadBlob(d);
        break;
    default:
        break;
    }
    return FBValue::ToBytes(Value());
}

qint64 TFBField::AsInt64() const
{
    const auto &impl = *FStatement->FImpl;
    const TPlace &p = impl.Out[FIndex];
    // Whole-number columns are read straight from the buffer, without a QVariant in between. A
    // scaled column takes the long way and is rounded: 12.50 gives 13.
    if (FStatement->FHasRow && p.Scale == 0 && (p.Type == SQL_LONG || p.Type == SQL_INT64 || p.Type == SQL_SHORT)) {
        const unsigned char *buf = impl.OutBuf.data();
        if (*reinterpret_cast<const short *>(buf + p.NullOffset) != 0)
            return 0;
        if (p.Type == SQL_LONG)
            return *reinterpret_cast<const qint32 *>(buf + p.Offset);
        if (p.Type == SQL_SHORT)
            return *reinterpret_cast<const qint16 *>(buf + p.Offset);
        return *reinterpret_cast<const qint64 *>(buf + p.Offset);
    }
    // Without a row the value is invalid, and ToInt64 makes 0 of it, the same as for NULL above.
    return FBValue::ToInt64(Value(), Name());
}
