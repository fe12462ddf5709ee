#pragma once

// Drawing helpers of the library's controls and printouts: colours, the percentage bar, text in
// a rectangle (alignment, rotation, clipping, word wrap), line breaking, pictures and the print
// logo.
//
// Printouts draw on a QPainter set up by SetupPaperDC: one logical unit is 0.1 mm, the origin
// is the paper's top-left corner, y grows downwards. Every text is measured through one
// measuring context at 254 dpi (MeasureContext), never the screen or a printer, so preview,
// printer and PDF break lines alike.

#include "qvu/core/QvuExceptions.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringView>

#include <memory>

class QImage;
class QPainter;

// Colour "none" (nothing is drawn) and "default" (the painter's current pen colour).
inline const QColor clNone = QColor();
inline const QColor clDefault = QColor::fromRgba(0x20000000);

// A colour value with red in the lowest byte ($00BBGGRR).
QColor ColorFromBGR(quint32 Value);

// A flat percentage bar over Rect: a 1 px frame in FrameColor (none: no frame), the left
// Percent (0..100) of the inside in BarColor, the rest in BgColor, and Text centred over it in
// TextColor (none: no text).
void DrawPercentBar(QPainter &Canvas, const QRect &Rect, const QColor &BgColor, const QString &Text,
                    const QColor &TextColor, const QColor &FrameColor, const QColor &BarColor, double Percent);

// ---- Colour values as stored in files ($00BBGGRR) -------------------------------------------

using TColor = qint32;
inline constexpr TColor clrNone = 0x1FFFFFFF;    // no colour: nothing is drawn
inline constexpr TColor clrDefault = 0x20000000; // inherited, or black for text
inline constexpr TColor clrBlack = 0x000000;
inline constexpr TColor clrWhite = 0xFFFFFF;
inline constexpr TColor clrRed = 0x0000FF;
inline constexpr TColor clrLime = 0x00FF00;
inline constexpr TColor clrGreen = 0x008000;
inline constexpr TColor clrBlue = 0xFF0000;
inline constexpr TColor clrYellow = 0x00FFFF;
inline constexpr TColor clrSilver = 0xC0C0C0;
inline constexpr TColor clrGray = 0x808080;
inline constexpr TColor clrPurple = 0x800080;

// A system colour (negative value, its index in the low byte) as the RGB value of the standard
// Windows scheme; any other value as its low 24 bits.
TColor ColorToRGB(TColor Color);
// The QColor of a colour value; an invalid QColor for clrNone.
QColor QColorOf(TColor Color);

// ---- Alignments -------------------------------------------------------------------------------

enum TCellHorzAlign { chaLeft, chaCenter, chaRight };
enum TCellVertAlign { cvaTop, cvaMiddle, cvaBottom, cvaBaseLineBottom };
enum TBitmapHorzAlign { bhaLeft, bhaCenter, bhaRight };

// ---- Paper set-up and fonts ---------------------------------------------------------------------

// Sets up the painter on its device so that one logical unit is 0.1 mm × Scale / 100, the origin
// is the device's top-left corner (the paper's corner on a full-page device) and y points down;
// black pen, no brush, transparent background.
void SetupPaperDC(QPainter &DC, int Scale = 100);

// Font sizes: points to 0.1 mm, halves rounded to even (10 pt = 35).
int PointsToTenthMm(double SizePt);
// A font for drawing in 0.1 mm: pixel size PointsToTenthMm(SizePt) (at least 1), hinting and
// kerning off, so that widths scale with the device exactly as they were measured.
QFont MakeTenthMmFont(const QString &Name, double SizePt, bool Bold = false, bool Italic = false,
                      bool Underline = false, bool StrikeOut = false);

// ---- Measuring ------------------------------------------------------------------------------

// Metrics of a font in 0.1 mm, as the drawing routines use them: Height = Ascent + Descent.
struct TTextMetric
{
    int Ascent = 0;
    int Descent = 0;
    int Height = 0;
    int ExternalLeading = 0;
};

// Where text is measured. The program uses one context at 254 dpi; tests may install a
// stand-in with fixed widths.
class TTextMeasure
{
public:
    virtual ~TTextMeasure() = default;
    virtual TTextMetric Metric(const QFont &Font) = 0;
    // The advance of one character (one code point: one QChar or a surrogate pair).
    virtual qreal Advance(const QFont &Font, QStringView Char) = 0;
};

// The program's measuring context.
TTextMeasure &MeasureContext();
// Installs a measuring context (not owned); nullptr restores the 254-dpi one.
void SetMeasureContext(TTextMeasure *Measure);

TTextMetric TextMetric(const QFont &Font);
// The width of a single line of text (characters' advances, no kerning).
qreal TextWidth(const QFont &Font, QStringView Text);
// How many leading characters of Text fit into MaxExtent; the whole length when not even
// one character fits (so such a line is never broken).
int TextFitCount(const QFont &Font, QStringView Text, int MaxExtent);

// Text broken into lines of at most Width, separated by CR LF: at the last blank that fits,
// else after the last break character of classes 1, 2, 3 (searched down to a fifth of the
// width), else at the last character that fits. Trailing white space and line breaks removed.
QString WrapTextLines(const QFont &Font, const QString &Text, int Width);

// Line breaks (CR LF, CR, LF) as CR LF.
QString AdjustLineBreaks(const QString &Text);

// ---- Text and pictures --------------------------------------------------------------------

// Draws Text into (X1, Y1)-(X2, Y2) with the font, turned by Angle (tenths of a degree; 0, 900
// and 1800 are aligned in their own way), in Color (clrDefault: black), aligned, optionally
// clipped to the rectangle and wrapped to its width. "x¯" is drawn as an x with a bar over it.
void DrawTextRect(QPainter &DC, int X1, int Y1, int X2, int Y2, const QString &Text, const QFont &Font,
                  int Angle, TColor Color, TCellHorzAlign HorzAlign, TCellVertAlign VertAlign, bool ClipText,
                  bool WordWrap);

// A closed polygon through the rectangle's four corners with the painter's pen and brush.
void DrawRectPolygon(QPainter &DC, int X1, int Y1, int X2, int Y2);

// The size of a picture scaled to the maxima (a maximum <= 0 is no limit; with both limits a
// small picture is enlarged to fill).
void FitGraphicSize(int Width, int Height, int MaxWidth, int MaxHeight, int &NewWidth, int &NewHeight);

// Draws the picture into the rectangle: at its own size unless AlwaysFit or it is larger,
// otherwise fitted keeping its proportions; placed by the alignments. Drawing errors are
// swallowed; nothing is drawn for no picture or one of zero size.
void DrawGraphicRect(QPainter &DC, int X1, int Y1, int X2, int Y2, const QImage *Graphic,
                     TBitmapHorzAlign HorzAlign, TCellVertAlign VertAlign, bool AlwaysFit);

// A picture that cannot be loaded.
QVU_DECLARE_ERROR(EInvalidGraphic, EQvuError);

// The picture of a .bmp, .png, .jpg/.jpeg or .tif/.tiff file; nullptr for a missing file or any
// other extension (Windows metafiles cannot be drawn here). Throws EInvalidGraphic when the file
// cannot be read as its kind.
std::unique_ptr<QImage> LoadGraphicFile(const QString &FileName);

// The print logo of Folder (empty: the program's folder): PrintLogo.png, .bmp, .jpg, the exact
// names first, then the same names in any letter case; empty when there is none.
QString FindPrintLogo(const QString &Folder);

// Draws the print logo, fitted into the rectangle, when one is found.
void DrawPrintLogo(QPainter &DC, int X1, int Y1, int X2, int Y2, const QString &Folder,
                   TBitmapHorzAlign HorzAlign, TCellVertAlign VertAlign);
