#include "vitalog/main/UntGdtRecord.h"

#include "qvu/core/QvuStrings.h"

#include <QStringDecoder>

#include <cmath>

namespace {

const QByteArray Bom("\xEF\xBB\xBF");
const QString LengthPlaceholder = QStringLiteral("[#FILELEN#]");

// The file's bytes after a UTF-8 byte order mark (which also makes the file UTF-8).
QByteArray WithoutBom(const QByteArray &File)
{
    return File.startsWith(Bom) ? File.mid(Bom.size()) : File;
}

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

// A line as text, decoded once its field is known: field 9206 switches the OEM decoding (Oem)
// for the lines after it in either form. In the 8-bit form a name field is read in the OEM
// code page while that is on, every other line in the ANSI one. In the UTF-8 form a line that
// is no UTF-8 is an 8-bit line: read in the OEM code page while that is on (an IBM request
// read with the UTF-8 setting), else its bad bytes become U+FFFD, which no kept field accepts.
QString DecodeGdtLine(const QByteArray &Line, bool Utf8, bool Oem, const TGdtCodePages &CodePages)
{
    if (!Utf8)
        return DecodeCodePage(Line, Oem && IsNameField(NumberOr0(QString::fromLatin1(Line.mid(3, 4)))) ? CodePages.Oem
                                                                                                    : CodePages.Ansi);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(Line);
    return utf8.hasError() && Oem ? DecodeCodePage(Line, CodePages.Oem) : text;
}

// A text of a request that is kept: none holds a character no form could read.
bool Readable(const QString &Text)
{
    return !Text.contains(QChar::ReplacementCharacter);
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
    for (const QByteArray &bytes : SplitLines(WithoutBom(Bytes))) {
        ++lineNo;
        // A result has no 9206 line: its names are OEM in the 8-bit form.
        const QString text = DecodeGdtLine(bytes, utf8, !utf8, CodePages);
        if (!LengthMatches(text))
            return fail(QStringLiteral("line %1: length %2").arg(lineNo).arg(text.left(3)));
        TGdtField f;
        f.Id = NumberOr0(text.mid(3, 4));
        f.Content = text.mid(7);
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
    for (const QByteArray &bytes : SplitLines(WithoutBom(File))) {
        const QString text = DecodeGdtLine(bytes, utf8, oem, CodePages);
        if (!LengthMatches(text))
            return false;
        const QString content = text.mid(7);
        // A text that is kept: never one with a character no form could read.
        auto kept = [&content](QString &Field) {
            Field = content;
            return Readable(content);
        };
        switch (NumberOr0(text.mid(3, 4))) {
        case 3000:
            if (!kept(Request.PaNo) || content.isEmpty())
                return false;
            marks |= mPaNo;
            break;
        case 3101:
            if (!kept(Request.Name) || content.isEmpty())
                return false;
            marks |= mName;
            break;
        case 3102:
            if (!kept(Request.PreName) || content.isEmpty())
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
            if (!kept(Request.InsuranceNo))
                return false;
            break;
        case 3106:
            if (!kept(Request.City))
                return false;
            break;
        case 3107:
            if (!kept(Request.Street))
                return false;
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
            if (!Readable(content))
                return false;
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
            // From the next line on, in either form.
            oem = (ok ? set : 2) == 2;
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
