/*
 * Form layouts are loaded, edited, painted and saved here: a file holds pages, a page is a list of
 * nodes, and a group node holds a further list. LoadFromBytes chooses between the byte-coded
 * reader and the XML reader by the first two bytes. Both build nodes that point to pens, brushes
 * and fonts shared through the file's caches, so nodes must go before the caches, and a copy for
 * another file takes its resources from that file. Painting and saving walk the same lists in
 * order; outside the designer, callbacks of the file supply texts and areas.
 */
#include "qvu/layout/QvuFormQsf.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/layout/QvuXmlParser.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>

#include <cmath>
#include <memory>
#include <optional>

namespace {

// Groups nest at most this deep, in both file forms.
constexpr int MaxGroupDepth = 32;
// Coordinates read from a file are kept within ±100 m, so that no sum of two overflows.
constexpr int MaxCoord = 1000000;

// ---- Writer helpers -------------------------------------------------------------------------------

void WriteUtf8Text(QByteArray &S, const QString &Text)
{
    S += Text.toUtf8();
}

// Lines end in CR LF on every platform, as the text is built as bytes and no text-mode conversion
// follows.
void WriteXmlLine(QByteArray &S, const QString &Line)
{
    WriteUtf8Text(S, Line);
    S += "\r\n";
}

QString XmlIndent(int Level)
{
    return QString(Level * 2, QLatin1Char(' '));
}

// An escaped attribute value: tabs and line breaks as character references, which the
// parser keeps (a literal one would read back as a blank).
QString XmlAttr(const QString &Value)
{
    // Escaping comes first; done afterwards, it would also escape the ampersands of the character
    // references put in below.
    QString s = XmlEscape(Value);
    if (s.contains(QLatin1Char('\t')) || s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'))) {
        s.replace(QLatin1Char('\t'), QLatin1String("&#9;"));
        s.replace(QLatin1Char('\r'), QLatin1String("&#13;"));
        s.replace(QLatin1Char('\n'), QLatin1String("&#10;"));
    }
    return s;
}

bool IsXmlBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Whether the reader's white-space normalisation would change the text: then it is written
// with xml:space="preserve" (a leading or trailing blank, a run of blanks, a tab or a line break).
bool NeedsPreserve(const QString &Text)
{
    // "a b" passes. In "a  b" the second blank meets prevBlank and gives true, "a " is caught by
    // the return at the end, and an empty text gives false.
    bool prevBlank = true; // a blank at the start counts
    for (QChar c : Text) {
        if (IsXmlBlank(c)) {
            if (prevBlank || c != QLatin1Char(' '))
                return true;
            prevBlank = true;
        } else {
            prevBlank = false;
        }
    }
    return !Text.isEmpty() && prevBlank;
}

// "<Name Attrs>escaped value</Name>", with xml:space="preserve" when the value needs it.
QString ContentElement(const QString &Name, const QString &Value, const QString &Attrs = QString())
{
    const QString escaped = XmlEscape(Value);
    QString s = QLatin1Char('<') + Name + Attrs;
    // The escaped text is tested, not the value: a control character dropped between two blanks
    // brings them together, and only the escaped form shows that run.
    if (NeedsPreserve(escaped))
        s += QLatin1String(" xml:space=\"preserve\"");
    return s + QLatin1Char('>') + escaped + QLatin1String("</") + Name + QLatin1Char('>');
}

// Whether a value is written at all: not when nothing of it is left once escaped (control
// characters are dropped), as an empty element reads back as no value.
bool HasXmlText(const QString &Value)
{
    return !XmlEscape(Value).isEmpty();
}

QString Quoted(const QString &Value)
{
    return QLatin1Char('"') + Value + QLatin1Char('"');
}

QString BoolToXml(bool Value)
{
    return Value ? QStringLiteral("yes") : QStringLiteral("no");
}

// A font size with at most one decimal and "." ("10", "10.5").
QString FontSizeToXml(double Size)
{
    const QString s = FloatToStrTrim(Size, 1, QLatin1Char('.'));
    // A text that reads as zero, such as a negative zero, becomes plain "0". The default of 1
    // keeps an unreadable text from counting as zero.
    return StrToFloatSepDef(s, QLatin1Char('.'), 1) == 0 ? QStringLiteral("0") : s;
}

// ---- Reader helpers -------------------------------------------------------------------------------

int XmlToInt(const QString &Text, int Default)
{
    const QString s = Text.trimmed();
    if (!IsIntegerStr(s))
        return Default;
    bool ok = false;
    // The form was checked above, but digits can still be too large for an int: "99999999999"
    // clears ok and gives Default.
    const int v = s.toInt(&ok);
    return ok ? v : Default;
}

int XmlToCoord(const QString &Text)
{
    // A missing or unreadable coordinate becomes 0, and 3000000 is cut to 1000000. Byte-coded
    // coordinates do not pass here; as 16-bit words they are small enough.
    return qBound(-MaxCoord, XmlToInt(Text, 0), MaxCoord);
}

QString AttrOf(const QXmlStreamAttributes &Attr, const QString &Name)
{
    // Compares the name with its prefix as written in the file, so "xml:lang" is found without
    // name-space handling. A missing attribute gives an empty string, which callers treat like an
    // empty value.
    for (const QXmlStreamAttribute &a : Attr)
        if (a.qualifiedName() == Name)
            return a.value().toString();
    return QString();
}


// In this and the next tables the position of a name is its enum value. The reader casts the index
// to the enum and the writer uses the enum as the index, so the order must follow the enum
// declarations.
const char *const PenStyleNames[] = {"Solid", "Dash", "Dot", "DashDot", "DashDotDot",
                                     "Clear", "InsideFrame", "UserStyle", "Alternate"};
const char *const FontStyleNames[] = {"Bold", "Italic", "Underline", "StrikeOut"};
const char *const HorzAlignNames[] = {"Left", "Center", "Right"};
const char *const VertAlignNames[] = {"Top", "Middle", "Bottom", "BaseLineBottom"};
const char *const BorderNames[] = {"top", "right", "bottom", "left"};
const char *const LineDirNames[] = {"/", "\\"};
const char *const OrientationNames[] = {"Portrait", "Landscape"};

// Ignores letter case and surrounding blanks. An unknown or empty name gives 0, so the first entry
// of a table is also its default: "Solid" for a pen, "Left" for an alignment.
template <std::size_t N>
int IndexByName(const char *const (&Names)[N], const QString &Name)
{
    const QString s = Name.trimmed();
    for (std::size_t i = 0; i < N; ++i)
        if (s.compare(QLatin1String(Names[i]), Qt::CaseInsensitive) == 0)
            return int(i);
    return 0;
}

// ---- Designer drawing objects ---------------------------------------------------------------------

const QBrush &PlaceholderBrush()
{
    static const QBrush b(QColorOf(16761538));
    return b;
}

const QBrush &ModuleBrush()
{
    static const QBrush b(QColorOf(10405374));
    return b;
}

const QPen &AreaPen()
{
    // Width 0 makes a cosmetic pen: the outline stays one pixel wide at any zoom of the designer.
    static const QPen p(QBrush(QColorOf(clrRed)), 0, Qt::DashDotDotLine);
    return p;
}

const QFont &AreaFont()
{
    // Made on first use because a QFont needs the application object, which does not exist yet
    // while globals are initialised.
    static const QFont f = [] {
        QFont font = MakeTenthMmFont(QStringLiteral("Arial"), 10);
        // Replaces the size given above by 35 units; coordinates are tenths of a millimetre, so
        // that is 3.5 mm.
        font.setPixelSize(35);
        return font;
    }();
    return f;
}
constexpr TColor AreaFontColor = 220;

} // namespace

// ---- Name tables and values -------------------------------------------------------------------------

QString ColorToXml(TColor Color)
{
    // No colour gives an empty text, which XmlToColor turns back into clrNone.
    if (Color == clrNone)
        return QString();
    // Red lies in the lowest byte of a TColor but comes first in the text: 0x0000FF is written as
    // "#FF0000".
    const TColor rgb = ColorToRGB(Color);
    return QStringLiteral("#%1%2%3")
        .arg(rgb & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((rgb >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((rgb >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

TColor XmlToColor(const QString &Text)
{
    if (Text.size() != 7 || Text[0] != QLatin1Char('#'))
        return clrNone;
    // The digits are checked one by one because the conversion below does not report errors. A
    // character outside Latin-1 becomes 0 here and is refused as well.
    for (int i = 1; i < 7; ++i)
        if (!isxdigit(uchar(Text[i].toLatin1())))
            return clrNone;
    const uint rgb = Text.mid(1).toUInt(nullptr, 16);
    // Swaps the outer bytes: "#FF8000" is read as 0xFF8000 and becomes 0x0080FF.
    return TColor(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

TPenStyle PenStyleByName(const QString &Name)
{
    return TPenStyle(IndexByName(PenStyleNames, Name));
}

TFontStyle FontStyleByName(const QString &Name)
{
    return TFontStyle(IndexByName(FontStyleNames, Name));
}

TCellHorzAlign HorzAlignByName(const QString &Name)
{
    return TCellHorzAlign(IndexByName(HorzAlignNames, Name));
}

TCellVertAlign VertAlignByName(const QString &Name)
{
    return TCellVertAlign(IndexByName(VertAlignNames, Name));
}

TLineDir LineDirByName(const QString &Name)
{
    return TLineDir(IndexByName(LineDirNames, Name));
}

TPageOrientation OrientationByName(const QString &Name)
{
    return TPageOrientation(IndexByName(OrientationNames, Name));
}

// "yes", "true" and every integer other than 0 are true; all other texts, the empty one included,
// are false.
bool XmlToBool(const QString &Text)
{
    const QString s = Text.trimmed();
    if (s.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    return XmlToInt(s, 0) != 0;
}

// ---- Geometry helpers -------------------------------------------------------------------------------

void NormalizeBounds(int &X1, int &Y1, int &X2, int &Y2)
{
    if (X2 < X1)
        std::swap(X1, X2);
    if (Y2 < Y1)
        std::swap(Y1, Y2);
}

// All four edges belong to the rectangle. The corners must be in order: with X2 below X1 no point
// is inside.
bool PointInBounds(const QPoint &P, int X1, int Y1, int X2, int Y2)
{
    return X1 <= P.x() && P.x() <= X2 && Y1 <= P.y() && P.y() <= Y2;
}

namespace {

// Maps a coordinate from [From1, From2] to [To1, To2], halves rounded to even; moves it with the
// range when the source range has no extent.
int MapCoord(int V, int From1, int From2, int To1, int To2)
{
    if (From2 == From1)
        return V + (To1 - From1);
    // 15 in [10, 20] mapped to [100, 200] gives 5 / (10 / 100) + 100 = 150. A target without
    // extent makes the divisor infinite, the quotient 0 and the result To1.
    const double r = double(V - From1) / (double(From2 - From1) / double(To2 - To1)) + To1;
    if (!std::isfinite(r))
        return To1;
    return int(std::nearbyint(r));
}

} // namespace

// Maps one point in place. The rectangles are read by right() and bottom(), so they must be built
// from two corner points, as MinRect does; one built from a width would have its right edge one
// unit further left.
void MapPointToRect(QRect R1, QRect R2, int &X, int &Y)
{
    int l1 = R1.left(), t1 = R1.top(), r1 = R1.right(), b1 = R1.bottom();
    int l2 = R2.left(), t2 = R2.top(), r2 = R2.right(), b2 = R2.bottom();
    NormalizeBounds(l1, t1, r1, b1);
    NormalizeBounds(l2, t2, r2, b2);
    X = MapCoord(X, l1, r1, l2, r2);
    Y = MapCoord(Y, t1, b1, t2, b2);
}

// ---- Resource caches ----------------------------------------------------------------------------

const QPen &TPenRes::Handle()
{
    // The pen is built on first use and kept, so style, colour and width have to stay as they were
    // when the entry was filed in the cache.
    if (!FMade) {
        FMade = true;
        const QColor color = QColorOf(FColor);
        if (FStyle == psClear || !color.isValid()) {
            FHandle = QPen(Qt::NoPen);
        } else {
            Qt::PenStyle style = Qt::SolidLine;
            switch (FStyle) {
            case psDash: style = Qt::DashLine; break;
            case psDot:
            case psAlternate: style = Qt::DotLine; break;
            case psDashDot: style = Qt::DashDotLine; break;
            case psDashDotDot: style = Qt::DashDotDotLine; break;
            // The remaining styles, psInsideFrame and psUserStyle among them, are drawn solid.
            default: break;
            }
            // The width comes from a file unchecked, so it is limited here; 0 gives a hairline.
            FHandle = QPen(QBrush(color), qBound(0, FWidth, 10000), style, Qt::RoundCap, Qt::RoundJoin);
        }
    }
    return FHandle;
}

const QBrush &TBrushRes::Handle()
{
    if (!FMade) {
        FMade = true;
        const QColor color = QColorOf(FColor);
        FHandle = color.isValid() ? QBrush(color) : QBrush(Qt::NoBrush);
    }
    return FHandle;
}

const QFont &TFontRes::Handle()
{
    if (!FMade) {
        FMade = true;
        FHandle = MakeTenthMmFont(FName, FSize, FStyle.Contains(fsBold), FStyle.Contains(fsItalic),
                                  FStyle.Contains(fsUnderline), FStyle.Contains(fsStrikeOut));
    }
    return FHandle;
}

// Equal values give the same object, so nodes share pens. res refers to the slot of the index:
// assigning it files the new entry, while the list keeps the object itself.
TPenRes *TPenResList::Pen(TPenStyle Style, TColor Color, int Width)
{
    const QString key = QStringLiteral("%1|%2|%3").arg(int(Style)).arg(Color).arg(Width);
    TPenRes *&res = FIndex[key];
    if (!res)
        res = static_cast<TPenRes *>(Add(new TPenRes(Style, Color, Width)));
    return res;
}

void TPenResList::Clear()
{
    // The index holds bare pointers to the entries of the list and has to be emptied with it, or
    // the next look-up would return a deleted pen.
    FIndex.clear();
    TLinkList::Clear();
}

TBrushRes *TBrushResList::Brush(TColor Color)
{
    TBrushRes *&res = FIndex[Color];
    if (!res)
        res = static_cast<TBrushRes *>(Add(new TBrushRes(Color)));
    return res;
}

void TBrushResList::Clear()
{
    FIndex.clear();
    TLinkList::Clear();
}

TFontRes *TFontResList::Font(double SizePt, const QString &Name, TFontStyles Style, int Angle)
{
    // Packs the style set into a number for the key: bold (1) and underline (4) give 5.
    int bits = 0;
    for (int s = fsBold; s <= fsStrikeOut; ++s)
        if (Style.Contains(TFontStyle(s)))
            bits |= 1 << s;
    // 17 significant digits keep two different sizes from sharing a key. The name stands last
    // because it may itself contain the separator.
    const QString key = QStringLiteral("%1|%2|%3|").arg(SizePt, 0, 'g', 17).arg(bits).arg(Angle) + Name;
    TFontRes *&res = FIndex[key];
    if (!res)
        res = static_cast<TFontRes *>(Add(new TFontRes(SizePt, Name, Style, Angle)));
    return res;
}

void TFontResList::Clear()
{
    FIndex.clear();
    TLinkList::Clear();
}

// ---- Languages ----------------------------------------------------------------------------------

TGrLanguage *TLangList::FindCode(const QString &Code) const
{
    // Searches in three passes, from exact to loose. For "de-AT" an entry "de-AT" wins, then "de",
    // then the first entry with the same language part, such as "de-CH". An empty code finds the
    // neutral language in the first pass.
    TGrLanguage *l;
    StartScan(l);
    while (Scan(l))
        if (AnsiSameText(l->LangCode(), Code))
            return l;
    const QString part = GetSplitPart(Code, QStringLiteral("-"), 1);
    StartScan(l);
    while (Scan(l))
        if (AnsiSameText(l->LangCode(), part))
            return l;
    StartScan(l);
    while (Scan(l))
        if (AnsiSameText(GetSplitPart(l->LangCode(), QStringLiteral("-"), 1), part))
            return l;
    return nullptr;
}

// Joins the codes in list order and leaves out SkipCode. A skip code that is in no entry leaves
// the list complete.
QString TLangList::CodeList(const QString &Sep, const QString &SkipCode) const
{
    QString acc;
    TGrLanguage *l;
    StartScan(l);
    while (Scan(l))
        if (!AnsiSameText(l->LangCode(), SkipCode))
            acc = AddWithSep(acc, Sep, l->LangCode());
    return acc;
}

namespace {

void FillLanguageBox(const TLangList &List, QComboBox *Strings, bool SelfNames)
{
    if (!Strings)
        return;
    // Keeps clearing and refilling the box from firing its selection handlers with a half-filled
    // list.
    const QSignalBlocker block(Strings);
    Strings->clear();
    TGrLanguage *l;
    List.StartScan(l);
    // Each item carries the language pointer as its data, so the box must be refilled once a
    // language is deleted from the list.
    while (List.Scan(l))
        Strings->addItem(SelfNames ? l->SelfName() : l->Name(), QVariant::fromValue(static_cast<void *>(l)));
}

} // namespace

void TLangList::FillStrings(QComboBox *Strings) const
{
    FillLanguageBox(*this, Strings, false);
}

void TLangList::FillStringsSelfName(QComboBox *Strings) const
{
    FillLanguageBox(*this, Strings, true);
}

// Expects the parser on the start tag and consumes everything up to the end tag, so the caller
// continues behind the element. Unknown elements are passed over.
void TGrLanguage::LoadFromXml(TXmlParser &XP)
{
    while (XP.Scan()) {
        if (XP.CurPartType() == ptContent) {
            if (XP.CurName() == QLatin1String("langcode"))
                FLangCode = XP.CurContent();
            else if (XP.CurName() == QLatin1String("langname"))
                FLangName = XP.CurContent();
            else if (XP.CurName() == QLatin1String("selfname"))
                FSelfName = XP.CurContent();
        } else if (XP.CurPartType() == ptEndTag && XP.CurName() == QLatin1String("language")) {
            return;
        }
    }
}

void TGrLanguage::SaveToXml(QByteArray &S, int IndentLevel) const
{
    const QString ind = XmlIndent(IndentLevel + 1);
    WriteXmlLine(S, XmlIndent(IndentLevel) + QStringLiteral("<language>"));
    // The code is written even when empty, since the neutral language has an empty one; the two
    // names are left out when they hold no text.
    WriteXmlLine(S, ind + ContentElement(QStringLiteral("langcode"), FLangCode));
    if (HasXmlText(FLangName))
        WriteXmlLine(S, ind + ContentElement(QStringLiteral("langname"), FLangName));
    if (HasXmlText(FSelfName))
        WriteXmlLine(S, ind + ContentElement(QStringLiteral("selfname"), FSelfName));
    WriteXmlLine(S, XmlIndent(IndentLevel) + QStringLiteral("</language>"));
}

void TLangList::LoadFromXml(TXmlParser &XP)
{
    while (XP.Scan()) {
        const bool isLanguage = XP.CurName() == QLatin1String("language");
        if (XP.CurPartType() == ptStartTag && isLanguage) {
            auto *l = new TGrLanguage;
            // Added before it is read, so the list already owns the language whatever the parser
            // meets.
            Add(l);
            l->LoadFromXml(XP);
        } else if (XP.CurPartType() == ptEmptyTag && isLanguage) {
            // An empty element has no end tag to read up to, so it becomes a language with default
            // values without a call of its loader.
            Add(new TGrLanguage);
        } else if (XP.CurPartType() == ptEndTag && XP.CurName() == QLatin1String("languages")) {
            return;
        }
    }
}

void TLangList::SaveToXml(QByteArray &S, int IndentLevel) const
{
    WriteXmlLine(S, XmlIndent(IndentLevel) + QStringLiteral("<languages>"));
    TGrLanguage *l;
    StartScan(l);
    while (Scan(l))
        l->SaveToXml(S, IndentLevel + 1);
    WriteXmlLine(S, XmlIndent(IndentLevel) + QStringLiteral("</languages>"));
}

// ---- Node classes -------------------------------------------------------------------------------

const TGrNodeClass &TGrNode::StaticClass()
{
    // The first string is the element name the XML reader looks for; renaming it makes stored
    // forms lose these nodes. The function pointers let the reader create a node, and the designer
    // draw a drag outline, without knowing the class.
    static const TGrNodeClass c{"rect", "Text-Rechteck", TPropsParts::All(), &TGrNode::Create,
                                &TGrNode::DraggerDrawShape, &TGrNode::DraggerDrawMoving};
    return c;
}

const TGrNodeClass &TGrText::StaticClass()
{
    static const TGrNodeClass c{"textrect", "Text",
                                TPropsParts{ppPos, ppText, ppFont, ppTextAlign, ppTextProps, ppId},
                                &TGrText::Create, &TGrNode::DraggerDrawShape, &TGrNode::DraggerDrawMoving};
    return c;
}

const TGrNodeClass &TGrLine::StaticClass()
{
    // Brings its own two drag functions: the outline depends on the line's direction, and Shift
    // holds it to an axis instead of making a square.
    static const TGrNodeClass c{"line", "Linie", TPropsParts{ppPos, ppPen, ppId}, &TGrLine::Create,
                                &TGrLine::DraggerDrawShape, &TGrLine::DraggerDrawMoving};
    return c;
}

const TGrNodeClass &TGrEllipse::StaticClass()
{
    // Draws its own outline but keeps the inherited movement, so Shift turns the ellipse into a
    // circle.
    static const TGrNodeClass c{"ellipse", "Ellipse", TPropsParts::All(), &TGrEllipse::Create,
                                &TGrEllipse::DraggerDrawShape, &TGrNode::DraggerDrawMoving};
    return c;
}

const TGrNodeClass &TGrPolygon::StaticClass()
{
    static const TGrNodeClass c{"polygon", "Polygon", TPropsParts::All(), &TGrPolygon::Create,
                                &TGrNode::DraggerDrawShape, &TGrNode::DraggerDrawMoving};
    return c;
}

const TGrNodeClass &TGrGroup::StaticClass()
{
    static const TGrNodeClass c{"group", "Gruppe", TPropsParts{ppPos, ppId}, &TGrGroup::Create,
                                &TGrNode::DraggerDrawShape, &TGrNode::DraggerDrawMoving};
    return c;
}

const TGrNodeClass &TGrArea::StaticClass()
{
    static const TGrNodeClass c{"area", "Zeichenbereich", TPropsParts{ppPos, ppId}, &TGrArea::Create,
                                &TGrNode::DraggerDrawShape, &TGrNode::DraggerDrawMoving};
    return c;
}

// The XML reader looks up element names in this list, so a node class missing here is treated as
// an unknown element.
const QList<const TGrNodeClass *> &NodeClasses()
{
    static const QList<const TGrNodeClass *> classes{
        &TGrNode::StaticClass(),    &TGrText::StaticClass(),  &TGrLine::StaticClass(), &TGrEllipse::StaticClass(),
        &TGrPolygon::StaticClass(), &TGrGroup::StaticClass(), &TGrArea::StaticClass()};
    return classes;
}

// ---- TGrNode ----------------------------------------------------------------------------------------

TGrNode::TGrNode(TGrPage *OwnerPage)
    : FOwnerPage(OwnerPage), FOwnerFile(OwnerPage ? OwnerPage->OwnerFile() : nullptr)
{
    // A node starts with one record without a language code, the neutral text that GetText falls
    // back on.
    FTexts.append(TTextRec{});
    // A node without a file has no caches to take resources from, which is why the paint methods
    // test the pointers for null.
    if (FOwnerFile) {
        FPen = FOwnerFile->Pens().Pen(psSolid, clrBlack, 3);
        FBrush = FOwnerFile->Brushes().Brush(clrNone);
        FFont = FOwnerFile->Fonts().Font(10, QStringLiteral("Arial"), TFontStyles(), 0);
    }
}

// Changes only the owner pointers; pen, brush and font still belong to the caches they were taken
// from.
void TGrNode::SetOwner(TGrPage *OwnerPage)
{
    FOwnerPage = OwnerPage;
    FOwnerFile = OwnerPage ? OwnerPage->OwnerFile() : nullptr;
}

void TGrNode::SetBounds(int X1, int Y1, int X2, int Y2)
{
    FX1 = X1;
    FY1 = Y1;
    FX2 = X2;
    FY2 = Y2;
}

// Blanks and control characters are trimmed at both ends and letters become capitals: " total " is
// stored as "TOTAL".
void TGrNode::SetID(const QString &Value)
{
    FId = TrimCharset(Value, TCharset::Range(0, 32)).toUpper();
}

QString TGrNode::Text() const
{
    return GetText(FOwnerFile ? FOwnerFile->CurLang() : QString());
}

void TGrNode::SetText(const QString &Value)
{
    SetText(FOwnerFile ? FOwnerFile->CurLang() : QString(), Value);
}

// A text of the language wins, even an empty one. The neutral text is used only when there is no
// record for the language, and without either the result is empty.
QString TGrNode::GetText(const QString &LangCode) const
{
    const TTextRec *neutral = nullptr;
    for (const TTextRec &t : FTexts) {
        if (AnsiSameText(t.LangCode, LangCode))
            return t.Text;
        if (t.LangCode.isEmpty())
            neutral = &t;
    }
    return neutral ? neutral->Text : QString();
}

// Replaces the first record of the language, or adds one when the language has no text in this
// node yet.
void TGrNode::SetText(const QString &LangCode, const QString &Value)
{
    for (TTextRec &t : FTexts)
        if (AnsiSameText(t.LangCode, LangCode)) {
            t.Text = Value;
            return;
        }
    FTexts.append(TTextRec{LangCode, Value});
}

void TGrNode::DelText(const QString &LangCode)
{
    for (qsizetype i = 0; i < FTexts.size(); ++i)
        if (AnsiSameText(FTexts[i].LangCode, LangCode)) {
            FTexts.removeAt(i);
            // Returns at once, as the removal has shifted the indexes behind it.
            return;
        }
}

void TGrNode::ChangeLangCode(const QString &OldLangCode, const QString &NewLangCode)
{
    for (TTextRec &t : FTexts)
        if (AnsiSameText(t.LangCode, OldLangCode)) {
            t.LangCode = NewLangCode;
            return;
        }
}

// The number of a placeholder: "#101" gives 101. Texts without "#", with other characters behind
// it or too large for an int give 0, so callers test for a value above 0.
int TGrNode::PhId() const
{
    if (!FId.startsWith(QLatin1Char('#')))
        return 0;
    const QString rest = FId.mid(1);
    if (!IsIntegerStr(rest))
        return 0;
    bool ok = false;
    const int n = rest.toInt(&ok);
    return ok ? n : 0;
}

void TGrNode::SetPos(int NewX1, int NewY1)
{
    // The far corner is moved first because it needs the old FX1 and FY1. Moving (10, 10, 30, 20)
    // to x 15 gives FX2 = 35, and the width of 20 stays.
    FX2 += NewX1 - FX1;
    FY2 += NewY1 - FY1;
    FX1 = NewX1;
    FY1 = NewY1;
}

void TGrNode::Resize(int NewX1, int NewY1, int NewX2, int NewY2)
{
    NormalizeBounds(NewX1, NewY1, NewX2, NewY2);
    SetBounds(NewX1, NewY1, NewX2, NewY2);
}

bool TGrNode::PtInObj(const QPoint &P) const
{
    return PointInBounds(P, FX1, FY1, FX2, FY2);
}

// Runs around the rectangle from (FX1, FY1). MinRect builds the extent of a list from these
// points, so classes of another shape override it.
TPointArray TGrNode::Corners() const
{
    return {QPoint(FX1, FY1), QPoint(FX2, FY1), QPoint(FX2, FY2), QPoint(FX1, FY2)};
}

// Copies looks and texts; bounds and ID are the business of Duplicate. Pen, brush and font are
// requested by value from the copy's own file, as pointers into this file's caches would dangle
// once this file is gone.
void TGrNode::CopyValuesTo(TGrNode *Copy) const
{
    TGrFile *file = Copy->OwnerFile();
    if (file) {
        if (FPen)
            Copy->FPen = file->Pens().Pen(FPen->Style(), FPen->Color(), FPen->Width());
        if (FBrush)
            Copy->FBrush = file->Brushes().Brush(FBrush->Color());
        if (FFont)
            Copy->FFont = file->Fonts().Font(FFont->Size(), FFont->Name(), FFont->Style(), FFont->Angle());
    }
    Copy->FTexts = FTexts;
    Copy->FHorzTextAlign = FHorzTextAlign;
    Copy->FVertTextAlign = FVertTextAlign;
    Copy->FTextColor = FTextColor;
    Copy->FClipText = FClipText;
    Copy->FWordWrap = FWordWrap;
    Copy->FPadding = FPadding;
}

TGrNode *TGrNode::Duplicate(TGrPage *NewOwnerPage, int DX, int DY, bool CopyId) const
{
    // Creates through the class record, so the copy has the class of this node even when called
    // from the base; the overriding versions rely on that for their static_cast.
    TGrNode *copy = NodeClass().Create(NewOwnerPage);
    copy->SetBounds(FX1 + DX, FY1 + DY, FX2 + DX, FY2 + DY);
    if (CopyId) {
        copy->FId = FId;
    } else if (PhId() > 0 && FOwnerFile) {
        copy->FId = QLatin1Char('#') + QString::number(FOwnerFile->NextPh());
        FOwnerFile->SetNextPh(FOwnerFile->NextPh() + 1);
    }
    CopyValuesTo(copy);
    return copy;
}

void TGrNode::CalcTextSize(int &W, int &H, int MaxWidth) const
{
    QString text = Text();
    // An empty text is measured by the ID, which the designer shows in its place for placeholders.
    if (text.isEmpty())
        text = FId;
    W = 0;
    H = 0;
    if (!FFont)
        return;
    const QFont &font = FFont->Handle();
    // MaxWidth 0 means no limit, so a wrapped text then breaks only at a width it will hardly
    // reach.
    const int limit = MaxWidth == 0 ? 999999 : MaxWidth;
    const QString prepared = FWordWrap ? WrapTextLines(font, text, limit) : AdjustLineBreaks(text);
    const QStringList lines = prepared.split(QLatin1String("\r\n"));
    qreal w = 0;
    for (const QString &line : lines)
        w = qMax(w, TextWidth(font, line));
    // Rounded up so that the last character still fits.
    W = int(std::ceil(w));
    H = int(lines.size()) * TextMetric(font).Height;
    // An angle of 900 is a quarter turn in tenths of a degree, so width and height change places.
    if (FFont->Angle() == 900)
        std::swap(W, H);
}

void TGrNode::DraggerDrawShape(QPainter &DC, int X1, int Y1, int X2, int Y2, TGrNode *Instance)
{
    DrawRectPolygon(DC, X1, Y1, X2, Y2);
}

void TGrNode::DraggerDrawMoving(QPainter &DC, int X1, int Y1, int FromX, int FromY, int &ToX, int &ToY,
                                bool &AllowMove)
{
    // With Shift held the height follows the width: from (100, 100), a pointer at x 150 gives y
    // 150 whatever the mouse's own y is.
    if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)
        ToY = Y1 + (ToX - X1);
}

// ---- Painting ---------------------------------------------------------------------------------------

void TGrNode::PaintText(QPainter &DC, bool ForDesigner)
{
    const int x1 = FX1 + FPadding[boLeft], y1 = FY1 + FPadding[boTop];
    const int x2 = FX2 - FPadding[boRight], y2 = FY2 - FPadding[boBottom];
    QString text = Text();
    // The designer marks placeholders with a coloured ground and shows the ID when there is no
    // text, so that an empty field stays visible.
    if (ForDesigner && FId.startsWith(QLatin1Char('#'))) {
        DC.setPen(Qt::NoPen);
        DC.setBrush(PlaceholderBrush());
        DrawRectPolygon(DC, x1, y1, x2, y2);
        if (text.isEmpty())
            text = FId;
    }
    // In real output the callback may put a value in place of the text. Nodes without an ID are
    // not offered to it.
    if (!ForDesigner && !FId.isEmpty() && FOwnerFile && FOwnerFile->OnReplaceText())
        FOwnerFile->OnReplaceText()(this, text);
    if (!FFont)
        return;
    DrawTextRect(DC, x1, y1, x2, y2, text, FFont->Handle(), FFont->Angle(), FTextColor, FHorzTextAlign,
                 FVertTextAlign, FClipText, FWordWrap);
}

namespace {

void SelectPenBrush(QPainter &DC, TPenRes *Pen, TBrushRes *Brush)
{
    DC.setPen(Pen ? Pen->Handle() : QPen(Qt::NoPen));
    DC.setBrush(Brush ? Brush->Handle() : QBrush(Qt::NoBrush));
}

} // namespace

void TGrNode::Paint(QPainter &DC, bool ForDesigner)
{
    // A rectangle with neither line nor fill is not drawn at all. The text comes last so that the
    // fill does not cover it.
    if ((FPen && FPen->Style() != psClear) || (FBrush && FBrush->Color() != clrNone)) {
        SelectPenBrush(DC, FPen, FBrush);
        DrawRectPolygon(DC, FX1, FY1, FX2, FY2);
    }
    PaintText(DC, ForDesigner);
}

TGrText::TGrText(TGrPage *OwnerPage) : TGrNode(OwnerPage)
{
    // Replaces the black pen set by the base constructor: a plain text has neither frame nor fill.
    if (FOwnerFile) {
        FBrush = FOwnerFile->Brushes().Brush(clrNone);
        FPen = FOwnerFile->Pens().Pen(psClear, clrNone, 0);
    }
    FPadding = {0, 0, 0, 0};
}

// Leaves pen and brush aside even when they are set.
void TGrText::Paint(QPainter &DC, bool ForDesigner)
{
    PaintText(DC, ForDesigner);
}

// Bounds alone cannot tell the two diagonals apart, so FLineDir decides: ldSlash joins (FX1, FY2)
// and (FX2, FY1), the other value joins the remaining corners.
void TGrLine::Paint(QPainter &DC, bool ForDesigner)
{
    DC.setPen(FPen ? FPen->Handle() : QPen(Qt::NoPen));
    if (FLineDir == ldSlash)
        DC.drawLine(FX1, FY2, FX2, FY1);
    else
        DC.drawLine(FX1, FY1, FX2, FY2);
}

void TGrEllipse::Paint(QPainter &DC, bool ForDesigner)
{
    SelectPenBrush(DC, FPen, FBrush);
    // QRectF takes the plain difference of the edges as size, without the extra unit of a QRect,
    // and computing it as qreal cannot overflow.
    DC.drawEllipse(QRectF(FX1, FY1, qreal(FX2) - FX1, qreal(FY2) - FY1));
    PaintText(DC, ForDesigner);
}

void TGrPolygon::Paint(QPainter &DC, bool ForDesigner)
{
    SelectPenBrush(DC, FPen, FBrush);
    // The shape comes from the corners alone; the bounds serve the text and hit tests, so SetPos
    // and Resize must change both together.
    DC.drawPolygon(FCorners.constData(), int(FCorners.size()));
    PaintText(DC, ForDesigner);
}

void TGrArea::Paint(QPainter &DC, bool ForDesigner)
{
    // The designer shows a frame with the ID. In real output the area is left to the callback,
    // which gets the painter, and without a callback it stays empty.
    if (ForDesigner) {
        DC.setPen(AreaPen());
        DC.setBrush(Qt::NoBrush);
        DrawRectPolygon(DC, FX1, FY1, FX2, FY2);
        DrawTextRect(DC, FX1, FY1, FX2, FY2, FId, AreaFont(), 0, AreaFontColor, chaCenter, cvaMiddle, false, false);
        return;
    }
    if (FOwnerFile && FOwnerFile->OnReplaceArea())
        FOwnerFile->OnReplaceArea()(this, DC);
}

void TGrGroup::Paint(QPainter &DC, bool ForDesigner)
{
    // A group with an ID gets a coloured ground and a tab with its ID, 50 units beyond the FY1
    // edge. A text 100 units wide makes a tab of 120, 10 on each side. The members are painted
    // afterwards, on top of it.
    if (ForDesigner && !FId.isEmpty() && FOwnerFile) {
        const QFont &font = FOwnerFile->Fonts().Font(8, QStringLiteral("Arial"), TFontStyles(), 0)->Handle();
        DC.setPen(Qt::NoPen);
        DC.setBrush(ModuleBrush());
        DrawRectPolygon(DC, FX1, FY1, FX2, FY2);
        const int w = int(std::ceil(TextWidth(font, FId)));
        DrawRectPolygon(DC, FX1, FY1 - 50, FX1 + w + 20, FY1);
        DrawTextRect(DC, FX1 + 10, FY1 - 40, FX1 + 10 + w + 1, FY1, FId, font, 0, clrBlack, chaLeft, cvaTop, false,
                     false);
    }
    if (!ForDesigner && !FId.isEmpty())
        return; // a module is drawn only where the report engine places it
    FGroupList.Paint(DC, ForDesigner);
}

void PaintModule(TGrGroup *Group, QPainter &DC, int X1, int Y1)
{
    if (!Group)
        return;
    // The members' extent is the reference, not the stored bounds: when they start at x 300 and X1
    // is 500, the copy is shifted by 200.
    const QRect r = Group->GroupList().MinRect();
    // IDs are copied so that the text callback still recognises the members, and so that no
    // placeholder numbers are used up by painting.
    std::unique_ptr<TGrNode> copy(Group->Duplicate(Group->OwnerPage(), X1 - r.left(), Y1 - r.top(), true));
    // Needed because TGrGroup::Paint draws no group that has an ID outside the designer. Only the
    // copy loses it.
    copy->SetID(QString());
    copy->Paint(DC, false);
}

// List order is stacking order: a later node covers an earlier one.
void TGrList::Paint(QPainter &DC, bool ForDesigner)
{
    TGrNode *n;
    StartScan(n);
    while (Scan(n))
        n->Paint(DC, ForDesigner);
}

// ---- Geometry of the node classes ---------------------------------------------------------------

TGrNode *TGrLine::Duplicate(TGrPage *NewOwnerPage, int DX, int DY, bool CopyId) const
{
    auto *copy = static_cast<TGrLine *>(TGrNode::Duplicate(NewOwnerPage, DX, DY, CopyId));
    copy->FLineDir = FLineDir;
    return copy;
}

// Returns the two ends instead of four corners. For a horizontal or vertical line the direction
// makes no difference.
TPointArray TGrLine::Corners() const
{
    if (FY1 == FY2)
        return {QPoint(FX1, FY1), QPoint(FX2, FY1)};
    if (FX1 == FX2)
        return {QPoint(FX1, FY1), QPoint(FX2, FY2)};
    if (FLineDir == ldSlash)
        return {QPoint(FX1, FY2), QPoint(FX2, FY1)};
    return {QPoint(FX1, FY1), QPoint(FX2, FY2)};
}

bool TGrLine::PtInObj(const QPoint &P) const
{
    constexpr int tolerance = 5;
    // A nearly vertical line would be too thin to hit, so it gains 5 units on both sides: one from
    // x 100 to 102 is hit from 95 to 107. A sloping line is hit anywhere in its bounding
    // rectangle.
    if (FX2 - FX1 < tolerance)
        return FX1 - tolerance <= P.x() && P.x() <= FX2 + tolerance && FY1 <= P.y() && P.y() <= FY2;
    if (FY2 - FY1 < tolerance)
        return FX1 <= P.x() && P.x() <= FX2 && FY1 - tolerance <= P.y() && P.y() <= FY2 + tolerance;
    return PointInBounds(P, FX1, FY1, FX2, FY2);
}

void TGrLine::DraggerDrawShape(QPainter &DC, int X1, int Y1, int X2, int Y2, TGrNode *Instance)
{
    // Without an instance, or with one of another class, the cast gives null and the outline runs
    // from the first corner to the second.
    const auto *line = dynamic_cast<TGrLine *>(Instance);
    if (line && line->LineDir() == ldSlash)
        DC.drawLine(X1, Y2, X2, Y1);
    else
        DC.drawLine(X1, Y1, X2, Y2);
}

void TGrLine::DraggerDrawMoving(QPainter &DC, int X1, int Y1, int FromX, int FromY, int &ToX, int &ToY,
                                bool &AllowMove)
{
    if (!(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
        return;
    // The larger movement wins: from (100, 100) to (180, 120) the line becomes horizontal at y
    // 100. Equal movements make it vertical. The 64-bit difference avoids overflow.
    if (std::abs(qint64(ToX) - X1) > std::abs(qint64(ToY) - Y1))
        ToY = Y1;
    else
        ToX = X1;
}

void TGrEllipse::DraggerDrawShape(QPainter &DC, int X1, int Y1, int X2, int Y2, TGrNode *Instance)
{
    DC.drawEllipse(QRectF(X1, Y1, qreal(X2) - X1, qreal(Y2) - Y1));
}

TGrNode *TGrPolygon::Duplicate(TGrPage *NewOwnerPage, int DX, int DY, bool CopyId) const
{
    auto *copy = static_cast<TGrPolygon *>(TGrNode::Duplicate(NewOwnerPage, DX, DY, CopyId));
    copy->FCorners = FCorners;
    // Corners are absolute coordinates, not relative to the bounds, so they need the same shift.
    for (QPoint &p : copy->FCorners)
        p += QPoint(DX, DY);
    return copy;
}

TPointArray TGrPolygon::Corners() const
{
    return FCorners;
}

void TGrPolygon::SetPos(int NewX1, int NewY1)
{
    // Must be taken before the base method overwrites FX1 and FY1.
    const QPoint offset(NewX1 - FX1, NewY1 - FY1);
    for (QPoint &p : FCorners)
        p += offset;
    TGrNode::SetPos(NewX1, NewY1);
}

void TGrPolygon::Resize(int NewX1, int NewY1, int NewX2, int NewY2)
{
    NormalizeBounds(NewX1, NewY1, NewX2, NewY2);
    // Proportional along each axis; an axis without extent moves with the new rectangle.
    const auto scale = [](int V, int From1, int From2, int To1, int To2) {
        if (From2 == From1)
            return V + (To1 - From1);
        // Truncates where MapCoord rounds: 15 in [10, 20] mapped to [100, 205] gives 52.5, cut to
        // 52, and so 152.
        const double r = double(V - From1) / (double(From2 - From1) / double(To2 - To1));
        return std::isfinite(r) ? int(std::trunc(r)) + To1 : To1;
    };
    for (QPoint &p : FCorners) {
        p.setX(scale(p.x(), FX1, FX2, NewX1, NewX2));
        p.setY(scale(p.y(), FY1, FY2, NewY1, NewY2));
    }
    // Comes last because the scaling above still reads the old bounds.
    SetBounds(NewX1, NewY1, NewX2, NewY2);
}

TGrGroup::TGrGroup(TGrPage *OwnerPage) : TGrNode(OwnerPage) {}

TGrNode *TGrGroup::Duplicate(TGrPage *NewOwnerPage, int DX, int DY, bool CopyId) const
{
    auto *copy = static_cast<TGrGroup *>(TGrNode::Duplicate(NewOwnerPage, DX, DY, CopyId));
    TGrNode *n;
    FGroupList.StartScan(n);
    // The members get the same shift and the same CopyId, so placeholders inside a copied group
    // receive new numbers too.
    while (FGroupList.Scan(n))
        copy->FGroupList.Add(n->Duplicate(NewOwnerPage, DX, DY, CopyId));
    return copy;
}

// The bounds of a group follow from its members and must be computed anew after the list changes.
// An empty group gets 0 for all four.
void TGrGroup::CalcCorners()
{
    const QRect r = FGroupList.MinRect();
    SetBounds(r.left(), r.top(), r.right(), r.bottom());
}

void TGrGroup::AddNode(TGrNode *GrNode)
{
    FGroupList.Add(GrNode);
    CalcCorners();
}

void TGrGroup::FillFromSelection(TGrNode *Select)
{
    for (TGrNode *n = Select; n; n = n->NextSelected()) {
        // The group may be part of the selection itself and must not become its own member.
        if (n == this)
            continue;
        // A node is linked into one list at a time, so it leaves its old list before it is added
        // here. The selection chain is separate from those links and still leads to the next node.
        if (n->Owner())
            n->Owner()->Extract(n);
        FGroupList.Add(n);
    }
    CalcCorners();
}

// Hands the members to the list that holds the group, at the group's place, so they keep their
// position in the stacking order. A group in no list is left as it is. The group object itself is
// not deleted here.
void TGrGroup::Ungroup()
{
    TLinkList *owner = Owner();
    if (!owner)
        return;
    owner->InsertList(Prev(), &FGroupList);
}

void TGrGroup::SetPos(int NewX1, int NewY1)
{
    // The shift is measured from the members' actual extent, then applied equally to members and
    // bounds, so they keep their places relative to each other.
    const QRect r = FGroupList.MinRect();
    const int dx = NewX1 - r.left(), dy = NewY1 - r.top();
    TGrNode *n;
    FGroupList.StartScan(n);
    while (FGroupList.Scan(n))
        n->SetPos(n->X1() + dx, n->Y1() + dy);
    SetBounds(FX1 + dx, FY1 + dy, FX2 + dx, FY2 + dy);
}

void TGrGroup::Resize(int NewX1, int NewY1, int NewX2, int NewY2)
{
    // Taken once before the loop, as each resized member changes the extent. A member from 10 to
    // 20 in a group from 0 to 100 that grows to 0 to 200 ends up from 20 to 40.
    const QRect from = FGroupList.MinRect();
    const QRect to(QPoint(NewX1, NewY1), QPoint(NewX2, NewY2));
    TGrNode *n;
    FGroupList.StartScan(n);
    while (FGroupList.Scan(n)) {
        int x1 = n->X1(), y1 = n->Y1(), x2 = n->X2(), y2 = n->Y2();
        MapPointToRect(from, to, x1, y1);
        MapPointToRect(from, to, x2, y2);
        n->Resize(x1, y1, x2, y2);
    }
    SetBounds(NewX1, NewY1, NewX2, NewY2);
}

// ---- Lists ----------------------------------------------------------------------------------------

TGrNode *TGrList::NodeById(const QString &ID) const
{
    TGrNode *n;
    StartScan(n);
    while (Scan(n))
        if (AnsiSameText(n->ID(), ID))
            return n;
    return nullptr;
}

// Changes each node with the ID, not just the first, and sets the text of the file's current
// language.
void TGrList::SetText(const QString &ID, const QString &NewText)
{
    TGrNode *n;
    StartScan(n);
    while (Scan(n))
        if (AnsiSameText(n->ID(), ID))
            n->SetText(NewText);
}

// Builds the placeholder form of the ID, so 12 addresses the nodes named "#12".
void TGrList::SetText(int ID, const QString &NewText)
{
    SetText(QLatin1Char('#') + QString::number(ID), NewText);
}

void TGrList::DelText(const QString &LangCode)
{
    TGrNode *n;
    StartScan(n);
    while (Scan(n))
        n->DelText(LangCode);
}

void TGrList::ChangeLangCode(const QString &OldLangCode, const QString &NewLangCode)
{
    TGrNode *n;
    StartScan(n);
    while (Scan(n))
        n->ChangeLangCode(OldLangCode, NewLangCode);
}

// The copies take their resources from the new page's file. Without CopyIDs, placeholders get
// fresh numbers from the file they are copied from.
void TGrList::CopyFrom(TGrPage *NewOwnerPage, const TGrList &Original, bool CopyIDs)
{
    TGrNode *n;
    Original.StartScan(n);
    while (Original.Scan(n))
        Add(n->Duplicate(NewOwnerPage, 0, 0, CopyIDs));
}

QRect TGrList::MinRect() const
{
    // Serves only as a mark that a first point was seen; the extent is kept in the four integers.
    // Starting from the first point keeps the origin out of the result unless a node reaches it.
    std::optional<QRect> r;
    int l = 0, t = 0, rt = 0, b = 0;
    TGrNode *n;
    StartScan(n);
    while (Scan(n)) {
        for (const QPoint &p : n->Corners()) {
            if (!r) {
                l = rt = p.x();
                t = b = p.y();
                r = QRect();
            } else {
                l = qMin(l, p.x());
                rt = qMax(rt, p.x());
                t = qMin(t, p.y());
                b = qMax(b, p.y());
            }
        }
    }
    if (!r)
        return QRect(QPoint(0, 0), QPoint(0, 0));
    // The two-point form makes right() and bottom() return exactly rt and b.
    return QRect(QPoint(l, t), QPoint(rt, b));
}

// ---- Pages and the file ---------------------------------------------------------------------------

TGrPage::TGrPage(const QString &Name, TGrFile *OwnerFile, int Width, int Height, TPageOrientation Orientation,
                 int Padding)
    : FOwnerFile(OwnerFile), FName(Name)
{
    SetPaperSize(Width, Height, Orientation);
    FPadding = {Padding, Padding, Padding, Padding};
}

// Paper size is stored as for portrait, and the usable size is derived: 2100 x 2970 in landscape
// gives 2970 wide and 2100 high. All changes must go through here to keep both in step.
void TGrPage::SetPaperSize(int PaperWidth, int PaperLength, TPageOrientation Orientation)
{
    FPaperWidth = PaperWidth;
    FPaperLength = PaperLength;
    FOrientation = Orientation;
    FUseWidth = Orientation == poPortrait ? PaperWidth : PaperLength;
    FUseHeight = Orientation == poPortrait ? PaperLength : PaperWidth;
}

// Checks the class as well as the ID, so another node with the same ID is passed over. Groups
// inside groups are not searched.
TGrGroup *TGrPage::FindModule(const QString &ModuleId) const
{
    TGrNode *n;
    StartScan(n);
    while (Scan(n)) {
        auto *g = dynamic_cast<TGrGroup *>(n);
        if (g && AnsiSameText(g->ID(), ModuleId))
            return g;
    }
    return nullptr;
}

TGrFile::TGrFile() = default;

TGrFile::~TGrFile()
{
    TLinkList::Clear(); // the pages first: their nodes point into the caches
}

void TGrFile::Clear()
{
    // Pages go before the caches here too, for the reason given in the destructor.
    TLinkList::Clear();
    FPens.Clear();
    FBrushes.Clear();
    FFonts.Clear();
    FLangList.Clear();
    // The language with the empty code stands for the neutral texts, so a new file has one entry
    // to choose from.
    FLangList.Add(new TGrLanguage(QString(), QStringLiteral("System"), QStringLiteral("System")));
    FCurLang.clear();
    FRaster = 5;
    FNextPh = 101;
}

void TGrFile::InitializeNew()
{
    Clear();
    // A4 in tenths of a millimetre with a border of 20 mm on each side.
    Add(new TGrPage(QStringLiteral("1"), this, 2100, 2970, poPortrait, 200));
}

TGrPage *TGrFile::PageByName(const QString &PageName) const
{
    TGrPage *p;
    StartScan(p);
    while (Scan(p))
        if (AnsiSameText(p->Name(), PageName))
            return p;
    return nullptr;
}

// Searches the pages in order and returns the first hit, so a module on an earlier page hides one
// with the same ID further on.
TGrGroup *TGrFile::FindModule(const QString &ModuleId) const
{
    TGrPage *p;
    StartScan(p);
    while (Scan(p))
        if (TGrGroup *g = p->FindModule(ModuleId))
            return g;
    return nullptr;
}

// A code that exists already only has its names renewed, which keeps codes unique and pointers to
// the entry valid.
void TGrFile::AddLanguage(const QString &LangCode, const QString &LangName, const QString &SelfName)
{
    TGrLanguage *l;
    FLangList.StartScan(l);
    while (FLangList.Scan(l))
        if (AnsiSameText(l->LangCode(), LangCode)) {
            l->SetLangName(LangName);
            l->SetSelfName(SelfName);
            return;
        }
    FLangList.Add(new TGrLanguage(LangCode, LangName, SelfName));
}

void TGrFile::DeleteLanguage(TGrLanguage *Language)
{
    // A pointer that is not in this file's list is ignored, so a language of another file cannot
    // remove texts here.
    if (!Language || FLangList.IndexOf(Language) < 0)
        return;
    TGrPage *p;
    StartScan(p);
    while (Scan(p))
        p->DelText(Language->LangCode());
    // Deleted last, because the loop above still reads the code from it.
    FLangList.Delete(Language);
}

// The texts of all pages and the list entry change together; a text under a code the list lacks
// could no longer be selected.
void TGrFile::ChangeLangCode(const QString &OldLangCode, const QString &NewLangCode)
{
    TGrPage *p;
    StartScan(p);
    while (Scan(p))
        p->ChangeLangCode(OldLangCode, NewLangCode);
    TGrLanguage *l;
    FLangList.StartScan(l);
    while (FLangList.Scan(l))
        if (AnsiSameText(l->LangCode(), OldLangCode)) {
            l->SetLangCode(NewLangCode);
            return;
        }
}

// Stores the code as the list has it, not as requested: asking for "de-AT" may set "de", which
// then matches the texts exactly. An unknown code leaves the current language as it was.
void TGrFile::SetLanguage(const QString &LangCode)
{
    if (const TGrLanguage *l = FLangList.FindCode(LangCode))
        FCurLang = l->LangCode();
}

// ---- XML reading --------------------------------------------------------------------------------

void TGrNode::LoadFromXml(TXmlParser &XP, int Depth)
{
    // The element's own name tells which end tag closes the node; end tags of inner elements do
    // not stop the loop.
    const QString own = XP.CurName();
    TXmlPartType prevType = ptStartTag;
    QString prevName = own;
    while (XP.Scan()) {
        switch (XP.CurPartType()) {
        case ptEmptyTag: LoadPropsFromXml(XP.CurName(), QString(), XP.CurAttr()); break;
        case ptContent: LoadPropsFromXml(XP.CurName(), XP.CurContent(), XP.CurAttr()); break;
        case ptEndTag:
            // A text colour element without content is "no colour", as the writer writes it.
            if (prevType == ptStartTag && prevName == QLatin1String("text-color")
                && XP.CurName() == QLatin1String("text-color"))
                FTextColor = clrNone;
            if (XP.CurName() == own)
                return;
            break;
        default: break;
        }
        // The previous part is remembered because an element without content shows up as a start
        // tag directly followed by its end tag.
        prevType = XP.CurPartType();
        prevName = XP.CurName();
    }
}

// Takes one property element. Unknown names are ignored, so files with further elements still
// load, and a property that is absent keeps the constructor's value.
void TGrNode::LoadPropsFromXml(const QString &Name, const QString &Content, const QXmlStreamAttributes &Attr)
{
    if (Name == QLatin1String("bounds")) {
        SetBounds(XmlToCoord(AttrOf(Attr, QStringLiteral("x1"))), XmlToCoord(AttrOf(Attr, QStringLiteral("y1"))),
                  XmlToCoord(AttrOf(Attr, QStringLiteral("x2"))), XmlToCoord(AttrOf(Attr, QStringLiteral("y2"))));
    } else if (Name == QLatin1String("text")) {
        // Without a language attribute the code is empty, so the text goes into the neutral record
        // the constructor made.
        SetText(AttrOf(Attr, QStringLiteral("xml:lang")), Content);
    } else if (Name == QLatin1String("font")) {
        // The styles come joined, as in "Bold|Italic"; an absent attribute splits into one empty
        // part, which is skipped.
        TFontStyles style;
        for (const QString &s : AttrOf(Attr, QStringLiteral("style")).split(QLatin1Char('|')))
            if (!s.isEmpty())
                style.Include(FontStyleByName(s));
        const double size = StrToFloatSepDef(AttrOf(Attr, QStringLiteral("size")), QLatin1Char('.'), 10);
        const int angle = XmlToInt(AttrOf(Attr, QStringLiteral("angle")), 0);
        if (FOwnerFile)
            FFont = FOwnerFile->Fonts().Font(size, AttrOf(Attr, QStringLiteral("name")), style, angle);
    } else if (Name == QLatin1String("horz-align")) {
        FHorzTextAlign = HorzAlignByName(Content);
    } else if (Name == QLatin1String("vert-align")) {
        FVertTextAlign = VertAlignByName(Content);
    } else if (Name == QLatin1String("text-color")) {
        FTextColor = XmlToColor(Content);
    } else if (Name == QLatin1String("cliptext")) {
        FClipText = XmlToBool(Content);
    } else if (Name == QLatin1String("wordwrap")) {
        FWordWrap = XmlToBool(Content);
    } else if (Name == QLatin1String("pen")) {
        if (FOwnerFile)
            FPen = FOwnerFile->Pens().Pen(PenStyleByName(AttrOf(Attr, QStringLiteral("style"))),
                                          XmlToColor(AttrOf(Attr, QStringLiteral("color"))),
                                          XmlToInt(AttrOf(Attr, QStringLiteral("width")), 0));
    } else if (Name == QLatin1String("brush")) {
        if (FOwnerFile)
            FBrush = FOwnerFile->Brushes().Brush(XmlToColor(AttrOf(Attr, QStringLiteral("color"))));
    } else if (Name == QLatin1String("padding")) {
        // A side without an attribute reads as 0, so this element sets all four sides.
        for (int side = boTop; side <= boLeft; ++side)
            FPadding[side] = XmlToCoord(AttrOf(Attr, QLatin1String(BorderNames[side])));
    } else if (Name == QLatin1String("id")) {
        FId = Content;
    }
}

void TGrLine::LoadPropsFromXml(const QString &Name, const QString &Content, const QXmlStreamAttributes &Attr)
{
    if (Name == QLatin1String("linedir"))
        FLineDir = LineDirByName(Content);
    else
        TGrNode::LoadPropsFromXml(Name, Content, Attr);
}

// The corners arrive as pairs of elements: each x opens a new corner with y 0, and the y behind it
// completes that corner. The writer must keep this order.
void TGrPolygon::LoadPropsFromXml(const QString &Name, const QString &Content, const QXmlStreamAttributes &Attr)
{
    if (Name == QLatin1String("corner-x")) {
        FCorners.append(QPoint(XmlToCoord(Content), 0));
    } else if (Name == QLatin1String("corner-y")) {
        if (!FCorners.isEmpty()) // a y before any x has no corner to go to
            FCorners.last().setY(XmlToCoord(Content));
    } else {
        TGrNode::LoadPropsFromXml(Name, Content, Attr);
    }
}

void TGrGroup::LoadFromXml(TXmlParser &XP, int Depth)
{
    // Each level costs a recursion, so deep nesting is cut off before it can exhaust the stack.
    // The failed parser makes LoadFromBytes refuse the whole file.
    if (Depth >= MaxGroupDepth) {
        XP.Fail();
        return;
    }
    // A group carries its ID as an attribute of its tag and has to read it before the parser moves
    // on to the members.
    SetID(XP.Attr(QStringLiteral("id")));
    FGroupList.LoadFromXml(XP, FOwnerPage, Depth + 1);
    // The file holds no bounds for a group, so they are computed from the members just read.
    CalcCorners();
}

void TGrList::LoadFromXml(TXmlParser &XP, TGrPage *OwnerPage, int Depth)
{
    // Counts open elements of unknown name. In "<x></x></page>" it goes to 1, back to 0 and then
    // to -1, which shows that the closing tag is the list's own.
    int counter = 0;
    while (XP.Scan()) {
        const TXmlPartType type = XP.CurPartType();
        if (type == ptStartTag || type == ptEmptyTag) {
            const TGrNodeClass *cls = nullptr;
            for (const TGrNodeClass *c : NodeClasses())
                if (XP.CurName().compare(QLatin1String(c->Name), Qt::CaseInsensitive) == 0) {
                    cls = c;
                    break;
                }
            if (type == ptEmptyTag) {
                // Empty node elements are passed over, but an empty group is an empty group.
                if (cls && cls->Create == &TGrGroup::Create) {
                    TGrNode *n = cls->Create(OwnerPage);
                    Add(n);
                    n->SetID(XP.Attr(QStringLiteral("id")));
                }
                continue;
            }
            if (cls) {
                TGrNode *n = cls->Create(OwnerPage);
                // The list owns the node before it is read, so a failed load frees it with the
                // rest.
                Add(n);
                // Consumes the node's end tag as well, which is why known elements are not
                // counted. The depth is passed on unchanged; a group raises it for its members.
                n->LoadFromXml(XP, Depth);
                if (XP.Failed())
                    return;
            } else {
                ++counter;
            }
        } else if (type == ptEndTag) {
            if (--counter < 0)
                return;
        }
    }
}

void TGrPage::LoadFromXml(TXmlParser &XP, bool EmptyElement)
{
    FName = XP.Attr(QStringLiteral("name"));
    const QString width = XP.Attr(QStringLiteral("width"));
    if (!width.isEmpty()) {
        // The older form: the laid-out size.
        const int w = qBound(-MaxCoord, XmlToInt(width, 2100), MaxCoord);
        const int h = qBound(-MaxCoord, XmlToInt(XP.Attr(QStringLiteral("height")), 2100), MaxCoord);
        // The shorter side becomes the paper width: 2970 x 2100 is stored as 2100 x 2970 in
        // landscape. A square page counts as landscape.
        if (w < h)
            SetPaperSize(w, h, poPortrait);
        else
            SetPaperSize(h, w, poLandscape);
    } else {
        const auto intAttr = [&XP](const char *Name, int Default) {
            return qBound(-MaxCoord, XmlToInt(XP.Attr(QLatin1String(Name)), Default), MaxCoord);
        };
        SetPaperSize(intAttr("paperwidth", 2970), intAttr("paperlength", 2970),
                     XP.HasAttr(QStringLiteral("orientation"))
                         ? OrientationByName(XP.Attr(QStringLiteral("orientation")))
                         : poPortrait);
    }
    FPadding[boLeft] = qBound(-MaxCoord, XmlToInt(XP.Attr(QStringLiteral("border-left")), 200), MaxCoord);
    FPadding[boTop] = qBound(-MaxCoord, XmlToInt(XP.Attr(QStringLiteral("border-top")), 200), MaxCoord);
    FPadding[boRight] = qBound(-MaxCoord, XmlToInt(XP.Attr(QStringLiteral("border-right")), 200), MaxCoord);
    FPadding[boBottom] = qBound(-MaxCoord, XmlToInt(XP.Attr(QStringLiteral("border-bottom")), 200), MaxCoord);
    // An empty element has no end tag of its own; reading on would take the following pages for
    // content of this one.
    if (!EmptyElement)
        TGrList::LoadFromXml(XP, this, 0);
}

void TGrFile::LoadFromXml(TXmlParser &XP)
{
    Clear();
    // Removes the neutral language that Clear has just added, so the list holds exactly what the
    // file names. It is put back at the end when the file names none.
    FLangList.Clear();
    while (XP.Scan()) {
        const TXmlPartType type = XP.CurPartType();
        // Enclosing elements such as "pages" and "settings" need no case of their own: their tags
        // match no name below, and the scan simply goes on inside them.
        if (type != ptStartTag && type != ptEmptyTag)
            continue;
        const QString &name = XP.CurName();
        if (name == QLatin1String("languages")) {
            if (type == ptStartTag)
                FLangList.LoadFromXml(XP);
        } else if (name == QLatin1String("page")) {
            auto *page = new TGrPage(QString(), this, 2100, 2970, poPortrait, 200);
            Add(page);
            // Reads up to the page's end tag, so the loop continues with the element behind the
            // page.
            page->LoadFromXml(XP, type == ptEmptyTag);
        } else if (name == QLatin1String("raster")) {
            FRaster = XmlToInt(XP.Attr(QStringLiteral("size")), 5);
        } else if (name == QLatin1String("next-placeholder")) {
            FNextPh = XmlToInt(XP.Attr(QStringLiteral("nr")), 101);
        }
        if (XP.Failed())
            break;
    }
    if (FLangList.IsEmpty())
        FLangList.Add(new TGrLanguage(QString(), QStringLiteral("System"), QStringLiteral("System")));
}

// ---- Byte-coded reading (versions 3 and 4) ------------------------------------------------------

namespace {

// A bounds-checked cursor over the data plus the zero byte the format may read after its end.
class TLegacyCursor
{
public:
    explicit TLegacyCursor(const QByteArray &Data) : FData(Data) {}

    // A failure is permanent and later reads give 0, so a caller may read several words in a row
    // and test once.
    bool Ok() const { return FOk; }
    void Fail() { FOk = false; }

    quint16 Word()
    {
        // Two declarations and not one expression, because the low byte must be read first: 0x34
        // 0x12 gives 0x1234.
        const int lo = Byte(), hi = Byte();
        return quint16(lo | (hi << 8));
    }

    // L bytes of ISO 8859-1 text and a pad byte when L is odd; fails beyond MaxLen. Only the
    // pad byte may be the zero byte behind the data.
    QString String(int MaxLen)
    {
        const int len = Word();
        if (len > MaxLen)
            FOk = false;
        if (!FOk || len == 0)
            return QString();
        // Text has to lie wholly inside the data; only single bytes may touch the zero byte behind
        // it.
        if (FPos + len > FData.size()) {
            FOk = false;
            return QString();
        }
        const QString s = QString::fromLatin1(FData.constData() + FPos, len);
        FPos += len;
        // Keeps the cursor on an even offset: a text of 3 bytes takes up 4.
        if (len % 2)
            Byte();
        return s;
    }

private:
    int Byte()
    {
        if (!FOk)
            return 0;
        if (FPos < FData.size())
            return uchar(FData[FPos++]);
        // Steps one past the end, so this zero is given out once and the next read fails.
        if (FPos == FData.size()) { // the terminating zero byte
            ++FPos;
            return 0;
        }
        FOk = false;
        return 0;
    }

    // A reference, not a copy, so the data must outlive the cursor.
    const QByteArray &FData;
    qsizetype FPos = 0;
    bool FOk = true;
};

// An entry of the font table, kept as plain values; a cached font is made from it only when a text
// refers to it.
struct TLegacyFont
{
    int Size;
    TFontStyles Style;
    int Angle;
    QString Name;
};

// Turns records into nodes and calls itself for the members of groups. Records name fonts, pens
// and brushes by index, so the three tables must be filled before the first record is read.
class TLegacyReader
{
public:
    TLegacyReader(TGrFile &File, TLegacyCursor &Cursor, TGrPage *Page) : FFile(File), C(Cursor), FPage(Page) {}

    QList<TLegacyFont> Fonts;
    QList<TPenRes *> Pens;
    QList<TBrushRes *> Brushes;

    void ReadRecord(TGrList &List, int Depth)
    {
        // Every record begins with the same six words; what follows depends on the kind and must
        // be read completely, or the next record starts at the wrong place.
        const int kind = C.Word();
        const int x1 = C.Word(), y1 = C.Word(), x2 = C.Word(), y2 = C.Word();
        const int res = C.Word();
        if (!C.Ok())
            return;
        // One word holds both indexes: 0x0203 means pen 2 and brush 3.
        const int penIndex = res >> 8, brushIndex = res & 0xFF;
        TGrNode *node = nullptr;
        switch (kind) {
        case 1:
        case 3:
        case 4: {
            node = kind == 1 ? TGrNode::Create(FPage) : kind == 3 ? TGrEllipse::Create(FPage) : TGrPolygon::Create(FPage);
            node->SetBounds(x1, y1, x2, y2);
            TakeResources(node, penIndex, brushIndex);
            if (kind == 4) {
                const int count = C.Word();
                TPointArray corners;
                // The count comes from the file, so the loop also stops as soon as the data end.
                for (int i = 0; i < count && C.Ok(); ++i) {
                    const int x = C.Word(), y = C.Word();
                    corners.append(QPoint(x, y));
                }
                static_cast<TGrPolygon *>(node)->SetCorners(corners);
            }
            break;
        }
        case 2: {
            auto *line = static_cast<TGrLine *>(TGrLine::Create(FPage));
            node = line;
            // The ends are sorted into bounds, which loses the direction, so it is derived from
            // the raw values below. From (10, 50) to (40, 20) the bounds are 10, 20, 40, 50 and
            // the direction is ldSlash, as x rises while y falls.
            line->SetBounds(qMin(x1, x2), qMin(y1, y2), qMax(x1, x2), qMax(y1, y2));
            // An index beyond the table leaves the pen from the constructor.
            if (penIndex < Pens.size())
                line->SetPen(Pens[penIndex]);
            line->SetLineDir((y2 > y1 && x2 > x1) || (y2 < y1 && x2 < x1) ? ldBackslash : ldSlash);
            break;
        }
        case 6:
        case 7: {
            const QString text = AdjustLineBreaks(C.String(255));
            const int fontIndex = C.Word();
            const int color = C.Word();
            const int align = C.Word();
            node = TGrText::Create(FPage);
            node->SetBounds(x1, y1, x2, y2);
            if (fontIndex < Fonts.size()) {
                const TLegacyFont &f = Fonts[fontIndex];
                node->SetFont(FFile.Fonts().Font(f.Size, f.Name, f.Style, f.Angle));
            }
            // Only the low byte of the colour word counts: 0 gives black, any other value white.
            node->SetTextColor((color & 0xFF) != 0 ? clrWhite : clrBlack);
            // A text such as "#12" is a placeholder: it also becomes the node's ID and is clipped
            // to its bounds.
            const bool placeholder = text.startsWith(QLatin1Char('#'));
            node->SetClipText(placeholder);
            node->SetWordWrap(false);
            node->SetText(QString(), text);
            if (placeholder)
                node->SetID(text);
            // 2 is right and 6 is centred; every other value gives left.
            node->SetHorzTextAlign(align == 2 ? chaRight : align == 6 ? chaCenter : chaLeft);
            break;
        }
        case 9: {
            const int count = C.Word();
            // For a group the pen index carries a flag: bit 0 tells that an ID follows the member
            // count. Reading one without the flag would swallow the first member.
            const QString id = (penIndex & 1) ? AdjustLineBreaks(C.String(255)) : QString();
            if (Depth >= MaxGroupDepth) {
                C.Fail();
                return;
            }
            auto *group = static_cast<TGrGroup *>(TGrGroup::Create(FPage));
            node = group;
            group->SetID(id);
            // Added before its members are read, so the list owns it when the data end too early.
            // The return below skips the common Add, which would link the group a second time.
            List.Add(group);
            for (int i = 0; i < count && C.Ok(); ++i)
                ReadRecord(group->GroupList(), Depth + 1);
            group->CalcCorners();
            return;
        }
        case 10: {
            const QString name = AdjustLineBreaks(C.String(255));
            // Three words without use here, read to bring the cursor to the next record.
            C.Word();
            C.Word();
            C.Word();
            node = TGrArea::Create(FPage);
            node->SetBounds(x1, y1, x2, y2);
            node->SetID(name);
            node->SetPen(FFile.Pens().Pen(psSolid, clrRed, 1));
            node->SetBrush(FFile.Brushes().Brush(clrNone));
            break;
        }
        default: return; // a kind without data: skipped
        }
        List.Add(node);
    }

private:
    void TakeResources(TGrNode *Node, int PenIndex, int BrushIndex)
    {
        // An index outside its table is passed over, and the node keeps the resource it was
        // created with.
        if (PenIndex < Pens.size())
            Node->SetPen(Pens[PenIndex]);
        if (BrushIndex < Brushes.size())
            Node->SetBrush(Brushes[BrushIndex]);
    }

    TGrFile &FFile;
    TLegacyCursor &C;
    TGrPage *FPage;
};

} // namespace

bool TGrFile::LoadLegacy(const QByteArray &Data)
{
    TLegacyCursor c(Data);
    c.Word(); // version
    // The header words are read in file order; a and b are the page width and height as laid out.
    const int border = c.Word();
    const int raster = c.Word();
    const int a = c.Word();
    const int b = c.Word();
    if (!c.Ok())
        return false;
    // The shorter side becomes the paper width: 2970 x 2100 gives paper of 2100 x 2970 in
    // landscape. Equal sides give portrait.
    auto *page = a > b ? new TGrPage(QStringLiteral("1"), this, b, a, poLandscape, border)
                       : new TGrPage(QStringLiteral("1"), this, a, b, poPortrait, border);
    Add(page);
    FRaster = raster;

    TLegacyReader reader(*this, c, page);
    // The records refer to these pens, and to the brushes below, by position, so the order belongs
    // to the file format. Entry 0 of both draws nothing.
    reader.Pens = {FPens.Pen(psClear, clrNone, 0), FPens.Pen(psSolid, clrBlack, 1), FPens.Pen(psSolid, clrBlack, 3),
                   FPens.Pen(psSolid, clrBlack, 5)};
    for (TColor color : {clrNone, clrWhite, clrSilver, clrGray, clrBlack, clrRed, clrBlue, clrYellow, clrLime})
        reader.Brushes.append(FBrushes.Brush(color));

    const int fontCount = c.Word();
    for (int i = 0; i < fontCount && c.Ok(); ++i) {
        TLegacyFont f;
        f.Size = c.Word();
        const int bits = c.Word();
        f.Angle = c.Word();
        f.Name = c.String(33);
        // The bits are in another order than the enum: 2 is underline and 4 is italic, so they are
        // translated one by one.
        if (bits & 1)
            f.Style.Include(fsBold);
        if (bits & 2)
            f.Style.Include(fsUnderline);
        if (bits & 4)
            f.Style.Include(fsItalic);
        reader.Fonts.append(f);
    }
    const int count = c.Word();
    for (int i = 0; i < count && c.Ok(); ++i)
        reader.ReadRecord(*page, 0);
    return c.Ok();
}

bool TGrFile::LoadFromBytes(const QByteArray &Data)
{
    // Empties the file before the size check, so each failure leaves an empty file and not the
    // previous form.
    Clear();
    if (Data.size() > MaxFileSize)
        return false;
    if (Data.size() >= 2) {
        // Low byte first. XML that starts with "<?" gives 0x3F3C, far from 3 and 4, so the two
        // forms cannot be confused.
        const int first = uchar(Data[0]) | (uchar(Data[1]) << 8);
        if (first == 3 || first == 4) {
            Clear();
            if (LoadLegacy(Data))
                return true;
            // Drops the page and nodes read before the error.
            Clear();
            return false;
        }
    }
    QByteArrayView bytes(Data);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    TXmlParser xp(QString::fromUtf8(bytes));
    // Moves past the declaration and comments to the root element. Its name is not checked; what
    // counts is that pages are found inside it.
    while (xp.Scan())
        if (xp.CurPartType() == ptStartTag)
            break;
    if (xp.CurPartType() == ptStartTag)
        LoadFromXml(xp);
    // A well-formed document without a single page is refused too.
    if (xp.Failed() || IsEmpty()) {
        Clear();
        return false;
    }
    return true;
}

bool TGrFile::LoadFromStream(QIODevice &S)
{
    // A seekable stream is read from its beginning, wherever its position was; a sequential one is
    // read from where it stands.
    if (!S.isSequential())
        S.seek(0);
    // Asks for one byte more than allowed, so that too large a file shows up as such and is
    // refused instead of being cut short.
    const QByteArray data = S.read(MaxFileSize + 1);
    return LoadFromBytes(data);
}

void TGrFile::LoadFromFile(const QString &Filename)
{
    // Tested apart from the open, so that a missing file gets its own message; a folder of that
    // name counts as missing.
    if (!QFileInfo(Filename).isFile())
        throw ELoadFileError(QStringLiteral("Die Formular-Datei \"%1\" existiert nicht.").arg(Filename));
    QFile file(Filename);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(Filename, file.errorString()));
    // By now the form has been emptied, so after this exception the previous content is gone.
    if (!LoadFromStream(file))
        throw ELoadFileError(QStringLiteral("Die Formular-Datei \"%1\" kann nicht gelesen werden.").arg(Filename));
}

// ---- XML writing ----------------------------------------------------------------------------------

void TGrNode::SaveToXml(QByteArray &S, int IndentLevel) const
{
    WriteXmlLine(S, XmlIndent(IndentLevel) + QLatin1Char('<') + ClassName() + QLatin1Char('>'));
    SavePropsToXml(S, IndentLevel + 1);
    WriteXmlLine(S, XmlIndent(IndentLevel) + QLatin1String("</") + ClassName() + QLatin1Char('>'));
}

// Writes just the parts that apply to the class. Several values are left out when they equal what
// the reader assumes, which keeps the files short.
void TGrNode::SavePropsToXml(QByteArray &S, int IndentLevel) const
{
    const TPropsParts parts = ApplyingPropsParts();
    const QString ind = XmlIndent(IndentLevel);
    if (parts.Contains(ppPos))
        WriteXmlLine(S, ind + QStringLiteral("<bounds x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" />")
                                  .arg(FX1).arg(FY1).arg(FX2).arg(FY2));
    if (parts.Contains(ppText))
        for (const TTextRec &t : FTexts) {
            // A text without visible content is skipped for each language on its own.
            if (!HasXmlText(t.Text))
                continue;
            const QString lang = t.LangCode.isEmpty() ? QString()
                                                      : QLatin1String(" xml:lang=") + Quoted(XmlAttr(t.LangCode));
            WriteXmlLine(S, ind + ContentElement(QStringLiteral("text"), t.Text, lang));
        }
    if (parts.Contains(ppFont) && FFont) {
        QString line = ind + QLatin1String("<font size=") + Quoted(FontSizeToXml(FFont->Size()))
                       + QLatin1String(" name=") + Quoted(XmlAttr(FFont->Name()));
        QString styles;
        // Follows the enum order, so bold and underline become "Bold|Underline", the form the
        // reader splits.
        for (int s = fsBold; s <= fsStrikeOut; ++s)
            if (FFont->Style().Contains(TFontStyle(s)))
                styles = AddWithSep(styles, QStringLiteral("|"), QLatin1String(FontStyleNames[s]));
        if (!styles.isEmpty())
            line += QLatin1String(" style=") + Quoted(styles);
        if (FFont->Angle() != 0)
            line += QLatin1String(" angle=") + Quoted(QString::number(FFont->Angle())) + QLatin1Char(' ');
        WriteXmlLine(S, line + QLatin1String("/>"));
    }
    if (parts.Contains(ppTextAlign)) {
        WriteXmlLine(S, ind + QLatin1String("<horz-align>") + QLatin1String(HorzAlignNames[FHorzTextAlign])
                            + QLatin1String("</horz-align>"));
        WriteXmlLine(S, ind + QLatin1String("<vert-align>") + QLatin1String(VertAlignNames[FVertTextAlign])
                            + QLatin1String("</vert-align>"));
    }
    if (parts.Contains(ppTextProps)) {
        // Black is left out. No colour gives an element without content, which
        // TGrNode::LoadFromXml recognises by its two tags in a row.
        if (FTextColor != clrBlack)
            WriteXmlLine(S, ind + QLatin1String("<text-color>") + ColorToXml(FTextColor) + QLatin1String("</text-color>"));
        WriteXmlLine(S, ind + QLatin1String("<cliptext>") + BoolToXml(FClipText) + QLatin1String("</cliptext>"));
        WriteXmlLine(S, ind + QLatin1String("<wordwrap>") + BoolToXml(FWordWrap) + QLatin1String("</wordwrap>"));
    }
    if (parts.Contains(ppPen) && FPen)
        WriteXmlLine(S, ind + QStringLiteral("<pen style=\"%1\" width=\"%2\" color=\"%3\" />")
                                  .arg(QLatin1String(PenStyleNames[FPen->Style()]))
                                  .arg(FPen->Width())
                                  .arg(ColorToXml(FPen->Color())));
    // No brush element means no fill, which matches the brush a new node starts with.
    if (parts.Contains(ppBrush) && FBrush && FBrush->Color() != clrNone)
        WriteXmlLine(S, ind + QStringLiteral("<brush color=\"%1\" />").arg(ColorToXml(FBrush->Color())));
    if (parts.Contains(ppPadding)) {
        QString attrs;
        for (int side = boTop; side <= boLeft; ++side)
            if (FPadding[side] != 0)
                attrs += QLatin1Char(' ') + QLatin1String(BorderNames[side]) + QLatin1Char('=')
                         + Quoted(QString::number(FPadding[side]));
        if (!attrs.isEmpty())
            WriteXmlLine(S, ind + QLatin1String("<padding") + attrs + QLatin1String(" />"));
    }
    if (parts.Contains(ppId) && HasXmlText(FId))
        WriteXmlLine(S, ind + ContentElement(QStringLiteral("id"), FId));
}

void TGrLine::SavePropsToXml(QByteArray &S, int IndentLevel) const
{
    TGrNode::SavePropsToXml(S, IndentLevel);
    WriteXmlLine(S, XmlIndent(IndentLevel) + QLatin1String("<linedir>") + QLatin1String(LineDirNames[FLineDir])
                        + QLatin1String("</linedir>"));
}

void TGrPolygon::SavePropsToXml(QByteArray &S, int IndentLevel) const
{
    TGrNode::SavePropsToXml(S, IndentLevel);
    const QString ind = XmlIndent(IndentLevel);
    // x before y for each corner, because the reader opens a corner with the x. The corners are
    // written in drawing order.
    for (const QPoint &p : FCorners) {
        WriteXmlLine(S, ind + QStringLiteral("<corner-x>%1</corner-x>").arg(p.x()));
        WriteXmlLine(S, ind + QStringLiteral("<corner-y>%1</corner-y>").arg(p.y()));
    }
}

// Replaces the base version: the ID goes into the tag, and no bounds are written since they follow
// from the members.
void TGrGroup::SaveToXml(QByteArray &S, int IndentLevel) const
{
    const QString id = !HasXmlText(FId) ? QString() : QLatin1String(" id=") + Quoted(XmlAttr(FId));
    WriteXmlLine(S, XmlIndent(IndentLevel) + QLatin1Char('<') + ClassName() + id + QLatin1Char('>'));
    FGroupList.SaveToXml(S, IndentLevel + 1);
    WriteXmlLine(S, XmlIndent(IndentLevel) + QLatin1String("</") + ClassName() + QLatin1Char('>'));
}

void TGrList::SaveToXml(QByteArray &S, int IndentLevel) const
{
    TGrNode *n;
    StartScan(n);
    while (Scan(n))
        n->SaveToXml(S, IndentLevel);
}

void TGrPage::SaveToXml(QByteArray &S, int IndentLevel) const
{
    // The values go in with a single call of arg, so a page name that contains "%2" is not taken
    // for a place to fill.
    const QString tag =
        QStringLiteral("<page name=%1 paperwidth=%2 paperlength=%3 orientation=%4 border-left=%5 border-top=%6 "
                       "border-right=%7 border-bottom=%8>")
            .arg(Quoted(XmlAttr(FName)), Quoted(QString::number(FPaperWidth)), Quoted(QString::number(FPaperLength)),
                 Quoted(QLatin1String(OrientationNames[FOrientation])), Quoted(QString::number(FPadding[boLeft])),
                 Quoted(QString::number(FPadding[boTop])), Quoted(QString::number(FPadding[boRight])),
                 Quoted(QString::number(FPadding[boBottom])));
    WriteXmlLine(S, XmlIndent(IndentLevel) + tag);
    TGrList::SaveToXml(S, IndentLevel + 1);
    WriteXmlLine(S, XmlIndent(IndentLevel) + QStringLiteral("</page>"));
}

void TGrFile::SaveToXml(QByteArray &S) const
{
    FLangList.SaveToXml(S, 1);
    WriteXmlLine(S, XmlIndent(1) + QStringLiteral("<pages>"));
    TGrPage *p;
    StartScan(p);
    while (Scan(p)) {
        // A comment cannot hold "--".
        QString name = XmlEscape(p->Name());
        // Repeated because one pass can leave a pair: "---" becomes "- --" first and "- - -" in
        // the second round.
        while (name.contains(QLatin1String("--")))
            name.replace(QLatin1String("--"), QLatin1String("- -"));
        WriteXmlLine(S, QStringLiteral("<!-- Page ") + name + QStringLiteral(" ========== -->"));
        p->SaveToXml(S, 2);
    }
    WriteXmlLine(S, XmlIndent(1) + QStringLiteral("</pages>"));
    WriteXmlLine(S, XmlIndent(1) + QStringLiteral("<settings>"));
    WriteXmlLine(S, XmlIndent(2) + QStringLiteral("<raster size=\"%1\" />").arg(FRaster));
    WriteXmlLine(S, XmlIndent(2) + QStringLiteral("<next-placeholder nr=\"%1\" />").arg(FNextPh));
    if (!FCurLang.isEmpty())
        WriteXmlLine(S, XmlIndent(2) + QStringLiteral("<curlang code=\"%1\" />").arg(XmlAttr(FCurLang)));
    WriteXmlLine(S, XmlIndent(1) + QStringLiteral("</settings>"));
}

// Adds the declaration and the root element around the body from SaveToXml; the loader skips the
// first and enters the second.
QByteArray TGrFile::SaveToBytes() const
{
    QByteArray s;
    WriteXmlLine(s, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"));
    WriteXmlLine(s, QStringLiteral("<qsf>"));
    SaveToXml(s);
    WriteXmlLine(s, QStringLiteral("</qsf>"));
    return s;
}

void TGrFile::SaveToStream(QIODevice &S) const
{
    const QByteArray data = SaveToBytes();
    // A short write counts as a failure too, so a full disk does not pass unnoticed.
    if (S.write(data) != data.size())
        throw EWriteError(QStringLiteral("Stream write error: %1").arg(S.errorString()));
}

void TGrFile::SaveToFile(const QString &Filename) const
{
    // Writes to a temporary file that replaces the target only at commit. When SaveToStream
    // throws, the temporary file is dropped and the old form stays as it was.
    QSaveFile file(Filename);
    if (!file.open(QIODevice::WriteOnly))
        throw EFOpenError(QStringLiteral("Cannot create file \"%1\". %2").arg(Filename, file.errorString()));
    SaveToStream(file);
    if (!file.commit())
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(Filename, file.errorString()));
}
