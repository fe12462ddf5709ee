#include "qvu/core/QvuHtml.h"

namespace {

void AppendReference(QString &out, char32_t codePoint)
{
    out += QLatin1String("&#x");
    out += QString::number(uint(codePoint), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    out += QLatin1Char(';');
}

} // namespace

QString HtmlEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); continue;
        case '"': out += QLatin1String("&quot;"); continue;
        case '<': out += QLatin1String("&lt;"); continue;
        case '>': out += QLatin1String("&gt;"); continue;
        default: break;
        }
        if (c.unicode() <= 126) {
            out += c;
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            AppendReference(out, QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else if (c.isSurrogate()) {
            AppendReference(out, 0xFFFD); // a lone surrogate is no character
        } else {
            AppendReference(out, c.unicode());
        }
    }
    return out;
}
