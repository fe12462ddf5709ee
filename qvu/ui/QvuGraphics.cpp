/*
 * Draws bars, text and pictures with QPainter and measures and wraps text for it. Text layout
 * works in units of 0.1 mm: SetupPaperDC scales the painter to them, MakeTenthMmFont sizes fonts
 * in them, and the built-in measure works at 254 dpi, where a pixel is one unit. DrawTextRect
 * wraps or normalises the text, DrawPreparedText places the lines, and TextOutAt paints each one.
 * Widths and metrics come from one shared measure object, which SetMeasureContext can replace.
 * Logos pass from FindPrintLogo through LoadGraphicFile to DrawGraphicRect.
 */
#include "qvu/ui/QvuGraphics.h"

#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuStrings.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cmath>

// Red is in the lowest byte and blue in the third: 0xCC6600 gives red 0, green 102, blue 204.
QColor ColorFromBGR(quint32 Value)
{
    return QColor(int(Value & 0xFF), int((Value >> 8) & 0xFF), int((Value >> 16) & 0xFF));
}

void DrawPercentBar(QPainter &Canvas, const QRect &Rect, const QColor &BgColor, const QString &Text,
                    const QColor &TextColor, const QColor &FrameColor, const QColor &BarColor, double Percent)
{
    QRect inner = Rect;
    // An invalid frame colour means no frame, and the bar then takes the whole rectangle. QRect's
    // right() and bottom() are the last pixels inside it, so the four one-pixel strips stay within
    // Rect.
    if (FrameColor.isValid()) {
        Canvas.fillRect(Rect.left(), Rect.top(), Rect.width(), 1, FrameColor);
        Canvas.fillRect(Rect.left(), Rect.bottom(), Rect.width(), 1, FrameColor);
        Canvas.fillRect(Rect.left(), Rect.top(), 1, Rect.height(), FrameColor);
        Canvas.fillRect(Rect.right(), Rect.top(), 1, Rect.height(), FrameColor);
        inner = Rect.adjusted(1, 1, -1, -1);
    }
    const double percent = qBound(0.0, Percent, 100.0);
    // Both fills share the rounded width w, so they meet without gap or overlap. With an inner
    // width of 200 and 37.3 percent, 74.6 rounds to 75 for the bar and leaves 125 for the
    // background.
    const int w = int(std::lround(inner.width() * percent / 100.0));
    Canvas.fillRect(QRect(inner.left(), inner.top(), w, inner.height()), BarColor);
    Canvas.fillRect(QRect(inner.left() + w, inner.top(), inner.width() - w, inner.height()), BgColor);
    if (!Text.isEmpty() && TextColor.isValid()) {
        // For clDefault the text is drawn with the pen the painter already has.
        if (TextColor != clDefault)
            Canvas.setPen(TextColor);
        Canvas.drawText(Rect, Qt::AlignCenter | Qt::TextSingleLine, Text);
    }
}

// ---- Colours ------------------------------------------------------------------------------------

TColor ColorToRGB(TColor Color)
{
    if (Color < 0) {
        // The standard Windows scheme, by system colour index ($00BBGGRR).
        static const TColor sysColors[] = {
            0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
            0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0,
            0xA0A0A0, 0x6D6D6D, 0x000000, 0x544E43, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
            0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};
        // A negative value is a system colour whose index is the low byte: index 15 gives
        // 0xF0F0F0. An index past the end of the table gives black.
        const int index = Color & 0xFF;
        return index < int(std::size(sysColors)) ? sysColors[index] : 0;
    }
    return Color & 0xFFFFFF;
}

QColor QColorOf(TColor Color)
{
    // Tested before the conversion, because ColorToRGB turns every value into some colour. The
    // invalid QColor stands for "draw nothing", as DrawPercentBar also reads it.
    if (Color == clrNone)
        return QColor();
    return ColorFromBGR(quint32(ColorToRGB(Color)));
}

// ---- Paper set-up and fonts -----------------------------------------------------------------------

void SetupPaperDC(QPainter &DC, int Scale)
{
    const QPaintDevice *device = DC.device();
    // One unit is 0.1 mm, or 1/254 inch, and Scale is in percent. On a 96 dpi device a unit is
    // 96/254, about 0.378 pixels, at 100 and twice that at 200.
    const qreal factor = Scale / 100.0 / 254.0;
    // Starting from the identity keeps repeated calls from multiplying their scales.
    DC.resetTransform();
    if (device)
        DC.scale(device->logicalDpiX() * factor, device->logicalDpiY() * factor);
    // A pen of width 0 is cosmetic: it stays one device pixel wide whatever the scale.
    DC.setPen(QPen(Qt::black, 0));
    DC.setBrush(Qt::NoBrush);
    DC.setBackgroundMode(Qt::TransparentMode);
}

int PointsToTenthMm(double SizePt)
{
    // An inch has 72 points and 254 units, so 12 pt is 42.33 and becomes 42.
    const double v = SizePt * 254.0 / 72.0;
    // Converting a value beyond int's range would be undefined, so large ones are cut to plus or
    // minus 1000000000. NaN fails the v < 0 test and gives the positive limit.
    if (!std::isfinite(v) || std::fabs(v) > 1e9)
        return v < 0 ? -1000000000 : 1000000000;
    return int(std::nearbyint(v)); // the default rounding mode: halves to even
}

// The pixel size holds tenths of a millimetre, so with SetupPaperDC's scale the printed size does
// not depend on the device's dpi. A negative size counts by its magnitude, and 0 becomes 1 because
// Qt needs a pixel size above zero.
QFont MakeTenthMmFont(const QString &Name, double SizePt, bool Bold, bool Italic, bool Underline, bool StrikeOut)
{
    QFont font(Name);
    // A sane range: a font larger than 1 m only burdens the font engine.
    font.setPixelSize(qBound(1, std::abs(PointsToTenthMm(SizePt)), 10000));
    font.setBold(Bold);
    font.setItalic(Italic);
    font.setUnderline(Underline);
    font.setStrikeOut(StrikeOut);
    // Without hinting, glyph widths are not fitted to a pixel grid. Kerning has to be off too,
    // since TextWidth adds up single characters and cannot see pair adjustments.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

// ---- Measuring ------------------------------------------------------------------------------------

namespace {

// Text measured at 254 dpi, where one pixel is 0.1 mm. Metrics and advances are kept per font.
class TMeasure254 : public TTextMeasure
{
public:
    TMeasure254() : FDevice(1, 1, QImage::Format_RGB32)
    {
        // 10000 dots per metre are 10 per millimetre, which is 254 dpi. The one-pixel image serves
        // only as the device that carries this resolution.
        FDevice.setDotsPerMeterX(10000);
        FDevice.setDotsPerMeterY(10000);
    }
    ~TMeasure254() override { qDeleteAll(FFonts); }

    TTextMetric Metric(const QFont &Font) override { return Lookup(Font)->Metric; }

    // Char must hold exactly one code point, as one UTF-16 unit or a surrogate pair; the first
    // unit is read without a check for empty. The width is measured once per font and code point
    // and then taken from the cache.
    qreal Advance(const QFont &Font, QStringView Char) override
    {
        TEntry *e = Lookup(Font);
        const char32_t code = Char.size() == 2 ? QChar::surrogateToUcs4(Char[0], Char[1]) : Char[0].unicode();
        const auto it = e->Advances.constFind(code);
        if (it != e->Advances.constEnd())
            return *it;
        const qreal w = e->Metrics.horizontalAdvance(Char.toString());
        e->Advances.insert(code, w);
        return w;
    }

private:
    struct TEntry
    {
        TEntry(const QFont &Font, const QPaintDevice *Device) : Font(Font), Metrics(Font, Device)
        {
            Metric.Ascent = qRound(Metrics.ascent());
            Metric.Descent = qRound(Metrics.descent());
            // Height is the sum of the rounded parts, not a rounding of its own, so ascent and
            // descent fill a line exactly.
            Metric.Height = Metric.Ascent + Metric.Descent;
            Metric.ExternalLeading = qMax(0, qRound(Metrics.leading()));
        }
        QFont Font;
        QFontMetricsF Metrics;
        TTextMetric Metric;
        QHash<char32_t, qreal> Advances;
    };

    TEntry *Lookup(const QFont &Font)
    {
        // Text is measured character by character in one font, so this shortcut spares building
        // the key string each time. FLast stays valid because entries live on the heap until the
        // destructor; a growing hash moves only the pointers.
        if (FLast && FLast->Font == Font)
            return FLast;
        const QString key = Font.key();
        TEntry *&e = FFonts[key];
        if (!e)
            e = new TEntry(Font, &FDevice);
        FLast = e;
        return e;
    }

    QImage FDevice;
    QHash<QString, TEntry *> FFonts;
    TEntry *FLast = nullptr;
};

// Not owned: whoever installs a measure keeps it alive until it is replaced or reset with null.
TTextMeasure *InstalledMeasure = nullptr;

} // namespace

TTextMeasure &MeasureContext()
{
    // An installed measure goes first. The built-in one is created on first use and keeps its font
    // cache for the rest of the run.
    if (InstalledMeasure)
        return *InstalledMeasure;
    static TMeasure254 measure;
    return measure;
}

void SetMeasureContext(TTextMeasure *Measure)
{
    InstalledMeasure = Measure;
}

TTextMetric TextMetric(const QFont &Font)
{
    return MeasureContext().Metric(Font);
}

namespace {

// The length of the code point at Pos (2 for a surrogate pair).
inline qsizetype CharLen(QStringView Text, qsizetype Pos)
{
    // A surrogate without its partner counts as a single unit, so the loops over text still
    // advance.
    return Pos + 1 < Text.size() && Text[Pos].isHighSurrogate() && Text[Pos + 1].isLowSurrogate() ? 2 : 1;
}

} // namespace

// Adds the advances one code point at a time, just as TextFitCount does, so wrapping and alignment
// agree on the width of a line.
qreal TextWidth(const QFont &Font, QStringView Text)
{
    TTextMeasure &m = MeasureContext();
    qreal w = 0;
    for (qsizetype i = 0; i < Text.size();) {
        const qsizetype n = CharLen(Text, i);
        w += m.Advance(Font, Text.mid(i, n));
        i += n;
    }
    return w;
}

// Returns how many UTF-16 units from the start fit into MaxExtent, without splitting a surrogate
// pair. With five characters of width 10 and a limit of 35, the fourth brings the sum to 40, so
// the result is 3.
int TextFitCount(const QFont &Font, QStringView Text, int MaxExtent)
{
    TTextMeasure &m = MeasureContext();
    qreal w = 0;
    qsizetype fit = 0;
    for (qsizetype i = 0; i < Text.size();) {
        const qsizetype n = CharLen(Text, i);
        w += m.Advance(Font, Text.mid(i, n));
        if (w > MaxExtent)
            break;
        i += n;
        fit = i;
    }
    // If not even the first character fits, the whole length is returned. The result is thus 0
    // only for empty text, and WrapTextLines moves forward on every pass.
    return int(fit == 0 ? Text.size() : fit);
}

// Turns lone CR, lone LF and CR LF alike into CR LF. Later steps depend on this: DrawPreparedText
// splits at that pair, and DrawTextRect takes a CR as the sign of several lines.
QString AdjustLineBreaks(const QString &Text)
{
    if (!Text.contains(QLatin1Char('\r')) && !Text.contains(QLatin1Char('\n')))
        return Text;
    QString out;
    out.reserve(Text.size() + Text.size() / 16);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c == QLatin1Char('\r')) {
            out += QLatin1String("\r\n");
            // The LF of an existing pair is skipped, or it would count as a second line break.
            if (i + 1 < Text.size() && Text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// The break characters of WrapTextLines, by class (1, 2, 3); 0 for others.
int BreakClass(QChar c)
{
    static const TCharset class1 = TCharset{33, 34, 35, 36, 37, 38, 39, 41, 42, 43, 47, 58, 59, 61, 62, 63, 64, 92,
                                            93, 94, 95, 96, 124, 125, 126, 128, 145, 146, 147, 148, 149, 150, 151,
                                            152, 153, 155, 172, 173, 174, 175, 176, 180, 182, 215, 247}
                                   + TCharset::Range(130, 137) + TCharset::Range(161, 170)
                                   + TCharset::Range(187, 191);
    static const TCharset class2{40, 60, 91, 123, 139, 171, 177, 178, 179, 181, 185, 186};
    static const TCharset class3{44, 45, 46, 160, 183, 184};
    // The class number is also the preference: WrapTextLines looks for class 1 over the whole
    // search range before it tries 2 and then 3.
    if (class1.Contains(c))
        return 1;
    if (class2.Contains(c))
        return 2;
    if (class3.Contains(c))
        return 3;
    return 0;
}

// Trimmed of characters up to the blank at both ends.
QStringView TrimView(QStringView s)
{
    // Text of nothing but blanks ends with b equal to e and gives an empty view. The view points
    // into the caller's string, which must outlive it.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

} // namespace

// Breaks each line greedily: it takes what fits, then searches backwards for a place to break,
// blanks first and then the break classes. With characters 10 wide and Width 100, "alpha beta
// gamma" has fit 10. The search goes back to the blank at position 6 and outputs "alpha", and the
// remaining "beta gamma" fits exactly.
QString WrapTextLines(const QFont &Font, const QString &Text, int Width)
{
    QString result;
    const QStringList lines = SplitTextLines(AdjustLineBreaks(Text));
    for (const QString &line : lines) {
        if (line.isEmpty()) {
            result += QLatin1String("\r\n");
            continue;
        }
        QStringView rest(line);
        while (!rest.isEmpty()) {
            const int fit = TextFitCount(Font, rest, Width);
            if (fit >= rest.size()) {
                result += rest;
                result += QLatin1String("\r\n");
                break;
            }
            // Break places within the first fifth of the width are not considered, so an early
            // blank does not leave a very short line.
            const int min = TextFitCount(Font, rest, Width * 2 / 10);
            int p = 0;
            for (int cls = 0; cls <= 3 && p == 0; ++cls) {
                for (int q = fit; q >= min && q >= 1; --q) {
                    const QChar c = rest[q - 1];
                    if (cls == 0 ? c == QLatin1Char(' ') : BreakClass(c) == cls) {
                        p = q;
                        break;
                    }
                }
            }
            // With no break place in the range, the text is cut at the last character that fits,
            // even inside a word.
            if (p == 0)
                p = fit;
            // Trimming removes the blank at the break, while a break character such as a hyphen
            // stays at the end of its line.
            result += TrimView(rest.first(p));
            result += QLatin1String("\r\n");
            rest = rest.mid(p);
        }
    }
    // Removes the final line break along with blank lines at the end. Text that fits on one line
    // thus comes back without a CR, and DrawTextRect treats it as a single line.
    qsizetype e = result.size();
    while (e > 0 && result[e - 1].unicode() <= 32)
        --e;
    result.truncate(e);
    return result;
}

// ---- Text -----------------------------------------------------------------------------------------

namespace {

// These name the part of the text that lies on the reference point: with hrRight and vrBottom, the
// text ends at X and its lower edge is at Y.
enum THorzRef { hrLeft, hrCenter, hrRight };
enum TVertRef { vrTop, vrBottom, vrBaseline };

// One line of text at the reference point (X, Y), aligned to it as the flags say, turned by
// Angle around it, optionally clipped to Clip.
void TextOutAt(QPainter &DC, qreal X, qreal Y, const QString &Text, const QFont &Font, const TTextMetric &Tm,
               const QColor &Color, THorzRef Horz, TVertRef Vert, int Angle, const QRectF *Clip)
{
    if (Text.isEmpty())
        return;
    const qreal w = Horz == hrLeft ? 0 : TextWidth(Font, Text);
    DC.save();
    // The clip is set before translating and turning, because its rectangle is in the painter's
    // unturned coordinates.
    if (Clip)
        DC.setClipRect(*Clip, Qt::IntersectClip);
    DC.translate(X, Y);
    // Angle counts tenths of a degree counter-clockwise, while QPainter turns clockwise for
    // positive values. 900 becomes -90, and the text reads upwards.
    if (Angle != 0)
        DC.rotate(-Angle / 10.0);
    DC.setFont(Font);
    DC.setPen(Color);
    const qreal dx = Horz == hrLeft ? 0 : Horz == hrCenter ? -w / 2 : -w;
    // drawText expects the baseline. With ascent 38 and descent 10, a top reference moves it down
    // by 38 and a bottom reference up by 10.
    const qreal dy = Vert == vrTop ? Tm.Ascent : Vert == vrBottom ? -Tm.Descent : 0;
    DC.drawText(QPointF(dx, dy), Text);
    DC.restore();
}

QRectF RectOf(int X1, int Y1, int X2, int Y2)
{
    // Converting to qreal before subtracting avoids integer overflow with extreme coordinates.
    return QRectF(X1, Y1, qreal(X2) - X1, qreal(Y2) - Y1);
}

void DrawPreparedText(QPainter &DC, QRect R, const QString &Text, bool SingleLine, const QFont &Font, int Angle,
                      const QColor &Color, TCellHorzAlign HorzAlign, TCellVertAlign VertAlign, bool ClipText)
{
    // Expects CR LF as the only line break. Angles 900 and 1800 have their own layouts; any other
    // angle uses the unturned layout, and TextOutAt turns each line around its reference point.
    const TTextMetric tm = TextMetric(Font);
    int left = R.left(), top = R.top(), right = R.right(), bottom = R.bottom();
    if (Angle == 900) {
        // Text running upwards is drawn as one line, so line breaks become blanks.
        QString s = Text;
        s.replace(QLatin1String("\r\n"), QLatin1String(" "));
        const int h = tm.Height;
        int x = left;
        TVertRef vr = vrTop;
        switch (VertAlign) {
        case cvaTop: x = left; vr = vrTop; break;
        // The top of the letters faces left here, so vertical alignment works along x and
        // horizontal alignment along y. With left 100, right 200 and height 40, x is 130 and the
        // text covers 130 to 170.
        case cvaMiddle: x = (left + right) / 2 - h / 2; vr = vrTop; break;
        case cvaBottom: x = right; vr = vrBottom; break;
        case cvaBaseLineBottom:
            // With the bottom reference shifted by the descent, the baseline falls on the right
            // edge. The clip grows by descent and leading so that descenders are not cut off.
            x = right + tm.Descent;
            vr = vrBottom;
            right += tm.Descent + tm.ExternalLeading;
            break;
        }
        int y = bottom;
        THorzRef hr = hrLeft;
        switch (HorzAlign) {
        case chaLeft: y = bottom; hr = hrLeft; break;
        case chaCenter: y = (top + bottom) / 2; hr = hrCenter; break;
        case chaRight: y = top; hr = hrRight; break;
        }
        const QRectF clip = RectOf(left, top, right, bottom);
        TextOutAt(DC, x, y, s, Font, tm, Color, hr, vr, Angle, &clip);
        return;
    }
    const QStringList lines = Text.split(QLatin1String("\r\n"));
    if (Angle == 1800) {
        int y = bottom;
        TVertRef vr = vrTop;
        switch (VertAlign) {
        case cvaTop: y = bottom; vr = vrTop; break;
        case cvaMiddle: {
            const int h = int(lines.size()) * tm.Height;
            // Upside down, the first line starts at the lower edge. With top 0, bottom 99 and two
            // lines of height 30, the margin is (100 - 60) / 2 = 20 and y is 79.
            y = bottom - (bottom - top + 1 - h) / 2;
            vr = vrTop;
            break;
        }
        case cvaBottom: y = top; vr = vrBottom; break;
        case cvaBaseLineBottom:
            y = top;
            vr = vrBaseline;
            // The baseline lies on the top edge and descenders point upwards, so the clip is
            // extended above it.
            top -= tm.Descent + tm.ExternalLeading;
            break;
        }
        int x = right;
        THorzRef hr = hrLeft;
        switch (HorzAlign) {
        // Turned by 180 degrees, text starts at the right and runs left, so left alignment anchors
        // at the right edge.
        case chaLeft: x = right; hr = hrLeft; break;
        case chaCenter: x = (left + right) / 2; hr = hrCenter; break;
        case chaRight: x = left; hr = hrRight; break;
        }
        const QRectF clip = RectOf(left, top, right, bottom);
        for (const QString &line : lines) {
            TextOutAt(DC, x, y, line, Font, tm, Color, hr, vr, Angle, ClipText ? &clip : nullptr);
            // The next line of upside-down text lies higher on the paper.
            y -= tm.Height + tm.ExternalLeading;
        }
        return;
    }
    if (SingleLine) {
        int y = top;
        TVertRef vr = vrTop;
        switch (VertAlign) {
        case cvaTop: y = top; vr = vrTop; break;
        // The +1 counts the last row: with top 0, bottom 99 and height 40, y is 30.
        case cvaMiddle: y = top + (bottom - top + 1 - tm.Height) / 2; vr = vrTop; break;
        case cvaBottom: y = bottom; vr = vrBottom; break;
        case cvaBaseLineBottom:
            y = bottom;
            vr = vrBaseline;
            // The baseline sits on the bottom edge, so the clip reaches further down to leave room
            // for descenders.
            bottom += tm.Descent + tm.ExternalLeading;
            break;
        }
        int x = left;
        THorzRef hr = hrLeft;
        switch (HorzAlign) {
        case chaLeft: x = left; hr = hrLeft; break;
        case chaCenter: x = (left + right) / 2; hr = hrCenter; break;
        case chaRight: x = right; hr = hrRight; break;
        }
        const QRectF clip = RectOf(left, top, right, bottom);
        TextOutAt(DC, x, y, Text, Font, tm, Color, hr, vr, Angle, ClipText ? &clip : nullptr);
        return;
    }
    // Several lines, drawn from the top of the (adjusted) rectangle one font height apart.
    const int h = int(lines.size()) * tm.Height;
    switch (VertAlign) {
    case cvaTop: break;
    case cvaMiddle:
        // A block taller than the rectangle stays at the top for each alignment, so its first
        // lines remain visible. With top 0, bottom 100 and three lines of height 20, middle starts
        // at 20 and bottom at 40.
        if (bottom - top > h)
            top += (bottom - top - h) / 2;
        break;
    case cvaBottom:
        if (bottom - top > h)
            top = bottom - h;
        break;
    case cvaBaseLineBottom:
        if (bottom - top > h)
            top = bottom - h + tm.Descent;
        if (ClipText)
            bottom += tm.Descent + tm.ExternalLeading;
        break;
    }
    const QRectF clip = RectOf(left, top, right, bottom);
    int y = top;
    for (const QString &line : lines) {
        qreal x = left;
        // The left edge is worked out here and the line drawn with hrLeft, so TextOutAt need not
        // measure it again.
        if (HorzAlign != chaLeft) {
            const qreal w = TextWidth(Font, line);
            x = HorzAlign == chaCenter ? left + (qreal(right) - left - w) / 2 : right - w;
        }
        TextOutAt(DC, x, y, line, Font, tm, Color, hrLeft, vrTop, Angle, ClipText ? &clip : nullptr);
        y += tm.Height;
    }
}

} // namespace

void DrawTextRect(QPainter &DC, int X1, int Y1, int X2, int Y2, const QString &Text, const QFont &Font, int Angle,
                  TColor Color, TCellHorzAlign HorzAlign, TCellVertAlign VertAlign, bool ClipText, bool WordWrap)
{
    if (Text.isEmpty() || Color == clrNone)
        return;
    const QColor color = Color == clrDefault ? QColor(Qt::black) : QColorOf(Color);
    // Both branches leave CR LF as the only line break, so testing for CR below is enough to
    // recognise several lines.
    const QString s = WordWrap ? WrapTextLines(Font, Text, X2 - X1) : AdjustLineBreaks(Text);
    const bool singleLine = !s.contains(QLatin1Char('\r'));
    // QRect keeps right and bottom as given (QRect(QPoint, QPoint) is inclusive).
    const QRect r(QPoint(X1, Y1), QPoint(X2, Y2));
    // U+00AF takes up its own width, so drawn as one string it would stand beside the x. Two calls
    // align each character separately.
    if (s == QStringLiteral("x\u00AF")) {
        // The mean sign: the bar drawn over the x at the same reference point.
        DrawPreparedText(DC, r, QStringLiteral("x"), true, Font, Angle, color, HorzAlign, VertAlign, ClipText);
        DrawPreparedText(DC, r, QStringLiteral("\u00AF"), true, Font, Angle, color, HorzAlign, VertAlign, ClipText);
        return;
    }
    DrawPreparedText(DC, r, s, singleLine, Font, Angle, color, HorzAlign, VertAlign, ClipText);
}

void DrawRectPolygon(QPainter &DC, int X1, int Y1, int X2, int Y2)
{
    // Uses the painter's current pen and brush; straight after SetupPaperDC that is a thin black
    // outline without filling.
    const QPoint points[4] = {{X1, Y1}, {X2, Y1}, {X2, Y2}, {X1, Y2}};
    DC.drawPolygon(points, 4);
}

// ---- Pictures -------------------------------------------------------------------------------------

void FitGraphicSize(int Width, int Height, int MaxWidth, int MaxHeight, int &NewWidth, int &NewHeight)
{
    // The outputs start as the original size, which is what the early returns hand back. Leaving
    // on a zero side also prevents a division by zero below.
    NewWidth = Width;
    NewHeight = Height;
    if (Width == 0 || Height == 0)
        return;
    const double ratio = double(Width) / Height;
    // A maximum of 0 or less means no limit in that direction. With a single limit the picture is
    // only ever shrunk.
    if (MaxWidth <= 0 && MaxHeight <= 0)
        return;
    if (MaxWidth <= 0) {
        if (Height > MaxHeight) {
            NewWidth = int(std::trunc(MaxHeight * ratio));
            NewHeight = MaxHeight;
        }
        return;
    }
    if (MaxHeight <= 0) {
        if (Width > MaxWidth) {
            NewWidth = MaxWidth;
            NewHeight = int(std::trunc(MaxWidth / ratio));
        }
        return;
    }
    // With both limits the picture is fitted to the box, enlarged if need be. For 200 x 400 in 100
    // x 100 the width gives 100 x 200, which is too high, so the height decides and the result is
    // 50 x 100.
    NewWidth = MaxWidth;
    NewHeight = int(std::trunc(MaxWidth / ratio));
    if (NewHeight > MaxHeight) {
        NewHeight = MaxHeight;
        NewWidth = int(std::trunc(MaxHeight * ratio));
    }
}

void DrawGraphicRect(QPainter &DC, int X1, int Y1, int X2, int Y2, const QImage *Graphic, TBitmapHorzAlign HorzAlign,
                     TCellVertAlign VertAlign, bool AlwaysFit)
{
    if (!Graphic || Graphic->width() == 0 || Graphic->height() == 0)
        return;
    int w = Graphic->width(), h = Graphic->height();
    // Without AlwaysFit, a picture that fits is drawn at one pixel per unit and only a larger one
    // is scaled.
    if (AlwaysFit || w > X2 - X1 || h > Y2 - Y1)
        FitGraphicSize(Graphic->width(), Graphic->height(), X2 - X1 + 1, Y2 - Y1 + 1, w, h);
    // From here the corners describe the picture, not the space for it. Centring a width of 40
    // between 0 and 100 gives 30 to 70.
    switch (HorzAlign) {
    case bhaLeft: X2 = X1 + w; break;
    case bhaCenter: X1 = (X1 + X2) / 2 - w / 2; X2 = X1 + w; break;
    case bhaRight: X1 = X2 - w; break;
    }
    switch (VertAlign) {
    case cvaTop: Y2 = Y1 + h; break;
    case cvaMiddle: Y1 = (Y1 + Y2) / 2 - h / 2; Y2 = Y1 + h; break;
    case cvaBottom: Y1 = Y2 - h; break;
    case cvaBaseLineBottom: break;
    }
    try {
        DC.save();
        DC.setRenderHint(QPainter::SmoothPixmapTransform);
        DC.drawImage(RectOf(X1, Y1, X2, Y2), *Graphic);
        DC.restore();
    } catch (...) {
        // A picture that cannot be drawn leaves its place empty.
    }
}

// Callers have two outcomes to handle: null for a missing file or an extension not listed here,
// and EInvalidGraphic for a listed type that cannot be decoded.
std::unique_ptr<QImage> LoadGraphicFile(const QString &FileName)
{
    const QFileInfo info(FileName);
    if (!info.isFile())
        return nullptr;
    const QString ext = info.suffix().toLower();
    QByteArray format;
    if (ext == QLatin1String("bmp"))
        format = "bmp";
    else if (ext == QLatin1String("png"))
        format = "png";
    else if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        format = "jpeg";
    else if (ext == QLatin1String("tif") || ext == QLatin1String("tiff"))
        format = "tiff";
    else
        return nullptr;
    QImageReader reader(FileName, format);
    auto image = std::make_unique<QImage>();
    if (!reader.read(image.get()))
        throw EInvalidGraphic(QStringLiteral("%1: %2").arg(FileName, reader.errorString()));
    return image;
}

QString FindPrintLogo(const QString &Folder)
{
    QString folder = Folder.isEmpty() ? AppFolder() : Folder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    static const char *const exts[] = {"png", "bmp", "jpg"};
    for (const char *ext : exts) {
        const QString name = QStringLiteral("PrintLogo.") + QLatin1String(ext);
        if (QFileInfo(folder + name).isFile())
            return folder + name;
    }
    // Second pass for file systems that distinguish case, where "printlogo.PNG" is missed above.
    // The outer loop runs over the extensions, so png still wins over bmp and jpg whatever the
    // order of the listing.
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    for (const char *ext : exts) {
        const QString name = QStringLiteral("PrintLogo.") + QLatin1String(ext);
        for (const QString &entry : entries)
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return folder + entry;
    }
    return QString();
}

// Without a logo file nothing is drawn, but one that cannot be decoded lets LoadGraphicFile's
// exception through to the caller. The file is read again on each call.
void DrawPrintLogo(QPainter &DC, int X1, int Y1, int X2, int Y2, const QString &Folder, TBitmapHorzAlign HorzAlign,
                   TCellVertAlign VertAlign)
{
    const QString file = FindPrintLogo(Folder);
    if (file.isEmpty())
        return;
    const std::unique_ptr<QImage> logo = LoadGraphicFile(file);
    // The last argument is AlwaysFit, so a small logo is enlarged to fill the space.
    if (logo)
        DrawGraphicRect(DC, X1, Y1, X2, Y2, logo.get(), HorzAlign, VertAlign, true);
}
