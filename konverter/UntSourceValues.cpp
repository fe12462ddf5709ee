/*
 * Turns single column values of a source row into text or into parameters of the target statement.
 * Whether the source delivers Unicode decides how a text is read: as it comes, or from its raw
 * bytes through the chosen table or the 8-bit code page. The setters keep no state and differ
 * mainly in what becomes of a NULL.
 */
#include "konverter/UntSourceValues.h"

QString TSourceTexts::ByTable(const TFBField &Field) const
{
    if (FUnicode)
        return Field.AsString();
    return RawToWide(Field.AsRawBytes(), FTable);
}

QString TSourceTexts::Delivered(const TFBField &Field) const
{
    if (FUnicode)
        return Field.AsString();
    const QByteArray raw = Field.AsRawBytes();
    return raw.isEmpty() ? QString() : DecodeCodePage(raw, EightBitTextCodePage());
}

bool TSourceTexts::IsEmptyText(const TFBField &Field)
{
    // Looks at the raw bytes, so the answer needs neither table nor code page and the method can
    // be static.
    return Field.AsRawBytes().isEmpty();
}

// ---- Value rules -----------------------------------------------------------------------------

void SetInteger(TFBParam &Param, const TFBField &Field)
{
    Param.SetAsInt64(Field.AsInt64());
}

void SetFloat(TFBParam &Param, const TFBField &Field)
{
    Param.SetAsDouble(Field.AsDouble());
}

void SetIntegerOrNull(TFBParam &Param, const TFBField &Field)
{
    if (Field.IsNull())
        Param.SetNull();
    else
        Param.SetAsInt64(Field.AsInt64());
}

void SetFloatOrNull(TFBParam &Param, const TFBField &Field)
{
    if (Field.IsNull())
        Param.SetNull();
    else
        Param.SetAsDouble(Field.AsDouble());
}

void SetPositiveOrNull(TFBParam &Param, const TFBField &Field)
{
    // NULL needs no test of its own: it reads as 0 and fails the comparison, as do negative values
    // and 0.01 itself.
    const double value = Field.AsDouble();
    if (value > 0.01)
        Param.SetAsDouble(value);
    else
        Param.SetNull();
}

QDateTime SourceDateTime(const TFBField &Field)
{
    if (Field.IsNull())
        return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return Field.AsQDateTime();
}

void SetDateTime(TFBParam &Param, const TFBField &Field)
{
    Param.SetAsQDateTime(SourceDateTime(Field));
}

void SetDate(TFBParam &Param, const TFBField &Field)
{
    if (Field.IsNull())
        Param.SetNull();
    else
        Param.SetAsDate(Field.AsDate());
}

void SetTextOrNull(TFBParam &Param, const QString &Text)
{
    if (Text.isEmpty())
        Param.SetNull();
    else
        Param.SetAsString(Text);
}

void SetAsIs(TFBParam &Param, const TFBField &Field)
{
    Param.SetValue(Field.Value());
}

QString TargetDeviceCode(const QString &Device)
{
    qsizetype first = 0;
    qsizetype last = Device.size();
    while (first < last && Device.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && Device.at(last - 1).unicode() <= 0x20)
        --last;
    // " W " leaves "W"; a text of blanks alone ends with first == last and gives an empty code.
    // The comparison minds letter case, so "w" stays as it is.
    const QString code = Device.mid(first, last - first);
    return code == QLatin1String("W") ? QStringLiteral("C") : code;
}

QString UpperAscii(const QString &Text)
{
    QString result = Text;
    for (QChar &c : result) {
        // The length never changes here, whereas QString::toUpper would turn "ß" into "SS".
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 0x20);
    }
    return result;
}

bool IsYes(const QString &Text)
{
    QStringView text(Text);
    // Only blanks at the end are dropped, so " Y" is not a yes.
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
}

QString DateTimeText(const TFBField &Field)
{
    return Field.IsNull() ? QString() : FormatDateTime(QStringLiteral("C"), Field.AsDateTime());
}
