#include "vitalog/main/UntGdtRecord.h"

#include "qvu/core/QvuStrings.h"

#include <cmath>

namespace {

const QByteArray Bom("\xEF\xBB\xBF");
const QString LengthPlaceholder = QStringLiteral("[#FILELEN#]");

QString LengthPrefix(int Characters)
{
    return QString::number(Characters + 5).rightJustified(3, QLatin1Char('0'));
}

bool IsNameField(int Id)
{
    return Id == 3101 || Id == 3102 || Id == 3106 || Id == 3107;
}

// The lines of a file: split at LF, a CR before it dropped; nothing after the last line end.
QList<QByteArray> SplitLines(const QByteArray &Bytes)
{
    QList<QByteArray> lines = Bytes.split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

// A number in a piece of a line; 0 when it is none.
int NumberOr0(const QString &Text)
{
    bool ok = false;
    const int v = Text.toInt(&ok);
    return ok ? v : 0;
}

// A number with "." as decimal separator (no group separators, nothing infinite).
bool ReadDecimal(const QString &Text, double &Value)
{
    if (Text.contains(QLatin1Char(',')))
        return false;
    bool ok = false;
    Value = Text.toDouble(&ok);
    return ok && std::isfinite(Value);
}

// One line of a file: its text, and the bytes of the content when it is 8-bit.
struct TRawLine
{
    QString Text;
    QByteArray ContentBytes; // 8-bit form only
};

QList<TRawLine> DecodeLines(const QByteArray &File, bool Utf8, int AnsiCodePage)
{
    QList<TRawLine> out;
    QByteArray body = File;
    if (Utf8 && body.startsWith(Bom))
        body.remove(0, Bom.size());
    for (const QByteArray &l : SplitLines(body)) {
        TRawLine r;
        if (Utf8) {
            r.Text = QString::fromUtf8(l);
        } else {
            r.Text = DecodeCodePage(l, AnsiCodePage);
            r.ContentBytes = l.mid(7);
        }
        out << r;
    }
    return out;
}

// The length prefix against the line's characters (without CR LF) plus 2.
bool LengthMatches(const QString &Line)
{
    return NumberOr0(Line.left(3)) == Line.size() + 2;
}

} // namespace

// ---- Writing -------------------------------------------------------------------------------

void TGdtRecord::AddGdtLine(const QString &Text, bool Oem)
{
    FLines.append({LengthPrefix(int(Text.size())) + Text, Oem});
}

void TGdtRecord::AddLengthLine()
{
    FLines.append({QStringLiteral("0148100") + LengthPlaceholder, false});
}

QStringList TGdtRecord::Lines() const
{
    QStringList lines;
    for (const TLine &l : FLines)
        lines << l.Text;
    return lines;
}

QByteArray TGdtRecord::Encode(const TGdtWriteForm &Form) const
{
    QByteArray out;
    if (Form.Utf8 && Form.Bom)
        out += Bom;
    qsizetype lengthAt = -1;
    for (const TLine &l : FLines) {
        QString text = l.Text;
        if (text.endsWith(LengthPlaceholder)) {
            text.chop(LengthPlaceholder.size());
            lengthAt = out.size() + text.size(); // the prefix and identifier are ASCII
            text += QStringLiteral("00000");
        }
        text += QStringLiteral("\r\n");
        out += Form.Utf8 ? text.toUtf8() : EncodeCodePage(text, l.Oem ? Form.CodePages.Oem : Form.CodePages.Ansi);
    }
    if (lengthAt >= 0)
        out.replace(lengthAt, 5, QByteArray::number(out.size()).rightJustified(5, '0'));
    return out;
}

// ---- Reading -------------------------------------------------------------------------------

bool ReadGdtRecord(const QByteArray &Bytes, bool Utf8, const TGdtCodePages &CodePages, QList<TGdtField> &Fields, QString *Error)
{
    auto fail = [Error](const QString &Why) {
        if (Error)
            *Error = Why;
        return false;
    };
    Fields.clear();
    const bool utf8 = Utf8 || Bytes.startsWith(Bom);
    int lineNo = 0;
    for (const TRawLine &l : DecodeLines(Bytes, utf8, CodePages.Ansi)) {
        ++lineNo;
        if (!LengthMatches(l.Text))
            return fail(QStringLiteral("line %1: length %2").arg(lineNo).arg(l.Text.left(3)));
        TGdtField f;
        f.Id = NumberOr0(l.Text.mid(3, 4));
        f.Content = !utf8 && IsNameField(f.Id) ? DecodeCodePage(l.ContentBytes, CodePages.Oem) : l.Text.mid(7);
        if (f.Id == 8100 && f.Content.toLongLong() != Bytes.size())
            return fail(QStringLiteral("record length %1, file %2 bytes").arg(f.Content).arg(Bytes.size()));
        Fields << f;
    }
    return true;
}

bool ParseGdtRequest(const QByteArray &File, bool Utf8Setting, const TGdtCodePages &CodePages, TGdtRequest &Request)
{
    Request = TGdtRequest();
    if (File.size() > GdtMaxRecordSize)
        return false;
    const bool utf8 = Utf8Setting || File.startsWith(Bom);
    bool oem = !utf8;
    enum { mType = 1, mLength = 2, mVersion = 4, mPaNo = 8, mName = 16, mPreName = 32, mBirthday = 64, mAll = 127 };
    int marks = 0;
    for (const TRawLine &l : DecodeLines(File, utf8, CodePages.Ansi)) {
        if (!LengthMatches(l.Text))
            return false;
        const QString content = l.Text.mid(7);
        // The name fields, OEM-decoded while that is on.
        auto name = [&] { return oem ? DecodeCodePage(l.ContentBytes, CodePages.Oem) : content; };
        switch (NumberOr0(l.Text.mid(3, 4))) {
        case 3000:
            Request.PaNo = content;
            if (content.isEmpty())
                return false;
            marks |= mPaNo;
            break;
        case 3101:
            Request.Name = name();
            if (Request.Name.isEmpty())
                return false;
            marks |= mName;
            break;
        case 3102:
            Request.PreName = name();
            if (Request.PreName.isEmpty())
                return false;
            marks |= mPreName;
            break;
        case 3103: {
            const QDate d(NumberOr0(content.mid(4, 4)), NumberOr0(content.mid(2, 2)), NumberOr0(content.left(2)));
            if (!d.isValid() || d < QDate(1900, 1, 9))
                return false;
            Request.Birthday = d;
            marks |= mBirthday;
            break;
        }
        case 3105:
            Request.InsuranceNo = content;
            break;
        case 3106:
            Request.City = name();
            break;
        case 3107:
            Request.Street = name();
            break;
        case 3110:
            Request.Male = content.startsWith(QLatin1Char('1'));
            break;
        case 3622:
            if (!ReadDecimal(content, Request.PaSize))
                return false;
            break;
        case 3623:
            if (!ReadDecimal(content, Request.Weight))
                return false;
            break;
        case 8000: {
            const int type = NumberOr0(content.left(4));
            if (type != 6301 && type != 6302 && type != 6311)
                return false;
            marks |= mType;
            break;
        }
        case 8100:
            if (!utf8 && NumberOr0(content) != File.size())
                return false;
            marks |= mLength;
            break;
        case 8316:
            Request.HasSender = true;
            Request.SenderId = content;
            break;
        case 8410: {
            const int test = NumberOr0(content.mid(3, 2));
            if (test >= 0 && test <= 3)
                Request.App = test;
            break;
        }
        case 9206: {
            bool ok = false;
            const int set = content.left(1).toInt(&ok);
            // UTF-8 names are never OEM-decoded.
            oem = !utf8 && (ok ? set : 2) == 2;
            break;
        }
        case 9218: {
            double version = 0;
            if (!ReadDecimal(content, version))
                return false;
            marks |= mVersion;
            break;
        }
        default:
            break;
        }
    }
    return marks == mAll;
}

// ---- Forms of the result lines -------------------------------------------------------------

QString GdtFormatFloat(const char *Format, double Value, QChar Separator)
{
    QString s = QString::asprintf(Format, Value);
    return Separator == QLatin1Char('.') ? s : s.replace(QLatin1Char('.'), Separator);
}

QString GdtDecimal(double Value)
{
    if (Value == 0)
        return QString();
    QString s = QString::asprintf("%.2f", Value);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

QString GdtPadLeft(const QString &Text, int Width)
{
    return Text.rightJustified(Width, QLatin1Char(' '));
}

QString GdtValueLine(const QString &Label, const QString &Value, int LabelWidth, int ValueWidth)
{
    const QString value = Value.size() > ValueWidth ? Value.right(ValueWidth) : GdtPadLeft(Value, ValueWidth);
    return QStringLiteral("6228") + Label.leftJustified(LabelWidth, QLatin1Char(' '), true) + value;
}
