#pragma once

// The page-layout document of the printouts (the file vitalognx.qsf): a file of named pages,
// each a list of drawing nodes (text rectangles, frames, lines, ellipses, polygons, groups and
// named areas) placed on the paper in 0.1 mm, texts per language, placeholders ("#" + number)
// that a printout fills when it draws, named areas that a printout draws itself, and caches of
// the pens, brushes and fonts the nodes share.
//
// Reading and writing: the XML form (written and read) and the older byte-coded versions 3
// and 4 (read only). LoadFromBytes is the reader's one entry point: bytes in, a document or
// false out. Names inside a document (pages, IDs, languages) are compared ignoring case.

#include "qvu/core/QvuExceptions.h"
#include "qvu/core/QvuLinkList.h"
#include "qvu/core/QvuSet.h"
#include "qvu/ui/QvuGraphics.h"

#include <QBrush>
#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <functional>

class QComboBox;
class QIODevice;
class QPainter;
class TXmlParser;
class QXmlStreamAttributes;

class TGrFile;
class TGrGroup;
class TGrNode;
class TGrPage;

// ---- Types --------------------------------------------------------------------------------------

enum TBorders { boTop, boRight, boBottom, boLeft };
using TPadding = std::array<int, 4>; // indexed by TBorders
enum TLineDir { ldSlash, ldBackslash };
enum TPageOrientation { poPortrait, poLandscape };

// The property groups a node class carries and writes.
enum TPropsPart { ppPos, ppText, ppFont, ppTextAlign, ppTextProps, ppPen, ppBrush, ppPadding, ppId };
using TPropsParts = TSet<TPropsPart, 9>;

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle, psAlternate };
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle, 4>;

using TPointArray = QList<QPoint>;

struct TTextRec
{
    QString LangCode; // empty for the neutral text
    QString Text;
};

// Called for every node with an ID when its text is drawn for printing; may change the text.
using TReplaceTextProc = std::function<void(TGrNode *Node, QString &Text)>;
// Called for every area node drawn for printing.
using TReplaceAreaProc = std::function<void(TGrNode *Node, QPainter &DC)>;

struct TPaperSize
{
    QString Name;
    int Width = 0;
    int Height = 0;
    int dmPaperSize = 0;
};

// A picture kind a designer can place: the image format, its description, file extension and code.
struct TForeign
{
    QByteArray GraphicClass;
    QString Description;
    QString Extension;
    QString Code;
};

// A layout file that is missing or cannot be read.
QVU_DECLARE_ERROR(ELoadFileError, EQvuError);

// ---- Resource caches ----------------------------------------------------------------------------

// A cached pen; its QPen is made on first use.
class TPenRes : public TListNode
{
public:
    TPenRes(TPenStyle Style, TColor Color, int Width) : FStyle(Style), FColor(Color), FWidth(Width) {}
    TPenStyle Style() const { return FStyle; }
    TColor Color() const { return FColor; }
    int Width() const { return FWidth; } // 0.1 mm; 0 is one device pixel
    const QPen &Handle();

private:
    bool FMade = false;
    QPen FHandle;
    TPenStyle FStyle;
    TColor FColor;
    int FWidth;
};

class TBrushRes : public TListNode
{
public:
    explicit TBrushRes(TColor Color) : FColor(Color) {}
    TColor Color() const { return FColor; }
    const QBrush &Handle(); // no brush for clrNone

private:
    bool FMade = false;
    QBrush FHandle;
    TColor FColor;
};

class TFontRes : public TListNode
{
public:
    TFontRes(double Size, const QString &Name, TFontStyles Style, int Angle)
        : FSize(Size), FName(Name), FStyle(Style), FAngle(Angle) {}
    double Size() const { return FSize; } // points
    const QString &Name() const { return FName; }
    TFontStyles Style() const { return FStyle; }
    int Angle() const { return FAngle; } // tenths of a degree
    const QFont &Handle();               // a font in 0.1 mm (MakeTenthMmFont)

private:
    bool FMade = false;
    QFont FHandle;
    double FSize;
    QString FName;
    TFontStyles FStyle;
    int FAngle;
};

// Each cache hands out the first resource with the requested values, making it when missing;
// resources are never removed singly.
class TPenResList : public TLinkList
{
public:
    TPenRes *Pen(TPenStyle Style, TColor Color, int Width);
    void Clear();

private:
    QHash<QString, TPenRes *> FIndex;
};

class TBrushResList : public TLinkList
{
public:
    TBrushRes *Brush(TColor Color);
    void Clear();

private:
    QHash<TColor, TBrushRes *> FIndex;
};

class TFontResList : public TLinkList
{
public:
    // Keyed by exact size, name (with case), style and angle.
    TFontRes *Font(double SizePt, const QString &Name, TFontStyles Style, int Angle);
    void Clear();

private:
    QHash<QString, TFontRes *> FIndex;
};

// ---- Languages ----------------------------------------------------------------------------------

// One language of a layout file (TLanguage of the translation module is another thing).
class TGrLanguage : public TListNode
{
public:
    TGrLanguage() = default;
    TGrLanguage(const QString &LangCode, const QString &LangName, const QString &SelfName)
        : FLangCode(LangCode), FLangName(LangName), FSelfName(SelfName) {}

    const QString &LangCode() const { return FLangCode; }
    void SetLangCode(const QString &Value) { FLangCode = Value; }
    const QString &LangName() const { return FLangName; }
    void SetLangName(const QString &Value) { FLangName = Value; }
    const QString &SelfName() const { return FSelfName; }
    void SetSelfName(const QString &Value) { FSelfName = Value; }
    // The name, or the self-name when the name is empty.
    QString Name() const { return FLangName.isEmpty() ? FSelfName : FLangName; }

    void LoadFromXml(TXmlParser &XP);
    void SaveToXml(QByteArray &S, int IndentLevel) const;

private:
    QString FLangCode;
    QString FLangName;
    QString FSelfName;
};

class TLangList : public TLinkList
{
public:
    // The language of that code; else of the code's part before "-"; else the first whose own
    // code, cut the same way, equals that part ("de-AT" finds "de-AT", else "de", else "de-CH").
    TGrLanguage *FindCode(const QString &Code) const;
    // The codes other than SkipCode, in list order, joined with Sep.
    QString CodeList(const QString &Sep, const QString &SkipCode) const;
    // One item per language (its name or self-name) with the language as item data.
    void FillStrings(QComboBox *Strings) const;
    void FillStringsSelfName(QComboBox *Strings) const;

    void LoadFromXml(TXmlParser &XP);
    void SaveToXml(QByteArray &S, int IndentLevel) const;
};

// ---- Nodes ----------------------------------------------------------------------------------------

// What the reader and a designer know of a node class.
struct TGrNodeClass
{
    const char *Name;        // element name in the file
    const char *DisplayName; // for a designer (German)
    TPropsParts Parts;       // the property groups the class carries
    TGrNode *(*Create)(TGrPage *OwnerPage);
    // Drag feedback of a designer.
    void (*DraggerDrawShape)(QPainter &DC, int X1, int Y1, int X2, int Y2, TGrNode *Instance);
    void (*DraggerDrawMoving)(QPainter &DC, int X1, int Y1, int FromX, int FromY, int &ToX, int &ToY,
                              bool &AllowMove);
};

// The node classes the reader knows, in the order it tries them.
const QList<const TGrNodeClass *> &NodeClasses();

// A list of nodes (a page or the children of a group).
class TGrList : public TLinkList
{
public:
    // The first node of this list (top level only) whose ID equals ID, ignoring case.
    TGrNode *NodeById(const QString &ID) const;
    // Sets the current-language text of every node of this list with that ID.
    void SetText(const QString &ID, const QString &NewText);
    void SetText(int ID, const QString &NewText); // the ID "#" + number
    void DelText(const QString &LangCode);
    void ChangeLangCode(const QString &OldLangCode, const QString &NewLangCode);

    // Paints every node in list order (later nodes over earlier ones).
    void Paint(QPainter &DC, bool ForDesigner);
    // Appends a duplicate of every node of Original.
    void CopyFrom(TGrPage *NewOwnerPage, const TGrList &Original, bool CopyIDs);
    // The smallest rectangle around the corners of all nodes; (0, 0, 0, 0) when empty.
    QRect MinRect() const;

    void LoadFromXml(TXmlParser &XP, TGrPage *OwnerPage, int Depth = 0);
    void SaveToXml(QByteArray &S, int IndentLevel) const;
};

// The base of every node and itself the plain rectangle ("rect").
class TGrNode : public TListNode
{
public:
    explicit TGrNode(TGrPage *OwnerPage);
    static TGrNode *Create(TGrPage *OwnerPage) { return new TGrNode(OwnerPage); }

    static const TGrNodeClass &StaticClass();
    virtual const TGrNodeClass &NodeClass() const { return StaticClass(); }
    QString ClassName() const { return QString::fromLatin1(NodeClass().Name); }
    QString ClassDisplayName() const { return QString::fromUtf8(NodeClass().DisplayName); }
    TPropsParts ApplyingPropsParts() const { return NodeClass().Parts; }

    // A copy for NewOwnerPage (not added to it), moved by (DX, DY); without CopyId a
    // placeholder copy gets the next placeholder number of its file, other copies no ID.
    virtual TGrNode *Duplicate(TGrPage *NewOwnerPage, int DX, int DY, bool CopyId) const;
    virtual void Paint(QPainter &DC, bool ForDesigner);
    virtual void SetPos(int NewX1, int NewY1);
    virtual void Resize(int NewX1, int NewY1, int NewX2, int NewY2);
    virtual bool PtInObj(const QPoint &P) const;
    virtual TPointArray Corners() const;
    // The number of a placeholder ID ("#102" -> 102); 0 for any other ID.
    virtual int PhId() const;
    // The size of the node's text (its ID when empty) as drawn, wrapped to MaxWidth (0: no
    // limit) when WordWrap is set; W and H swapped for a font turned by 900.
    virtual void CalcTextSize(int &W, int &H, int MaxWidth) const;
    virtual void SaveToXml(QByteArray &S, int IndentLevel) const;
    virtual void LoadFromXml(TXmlParser &XP, int Depth);
    virtual void SavePropsToXml(QByteArray &S, int IndentLevel) const;
    virtual void LoadPropsFromXml(const QString &Name, const QString &Content, const QXmlStreamAttributes &Attr);

    static void DraggerDrawShape(QPainter &DC, int X1, int Y1, int X2, int Y2, TGrNode *Instance);
    static void DraggerDrawMoving(QPainter &DC, int X1, int Y1, int FromX, int FromY, int &ToX, int &ToY,
                                  bool &AllowMove);

    int X1() const { return FX1; }
    int Y1() const { return FY1; }
    int X2() const { return FX2; }
    int Y2() const { return FY2; }
    void SetX1(int Value) { FX1 = Value; }
    void SetY1(int Value) { FY1 = Value; }
    void SetX2(int Value) { FX2 = Value; }
    void SetY2(int Value) { FY2 = Value; }
    void SetBounds(int X1, int Y1, int X2, int Y2);
    int Width() const { return FX2 - FX1; }
    int Height() const { return FY2 - FY1; }
    QRect GetRect() const { return QRect(QPoint(FX1, FY1), QPoint(FX2, FY2)); }

    const QString &ID() const { return FId; }
    void SetID(const QString &Value); // stored trimmed and upper-cased

    TPenRes *Pen() const { return FPen; }
    void SetPen(TPenRes *Value) { FPen = Value; }
    TBrushRes *Brush() const { return FBrush; }
    void SetBrush(TBrushRes *Value) { FBrush = Value; }
    TFontRes *Font() const { return FFont; }
    void SetFont(TFontRes *Value) { FFont = Value; }
    TCellHorzAlign HorzTextAlign() const { return FHorzTextAlign; }
    void SetHorzTextAlign(TCellHorzAlign Value) { FHorzTextAlign = Value; }
    TCellVertAlign VertTextAlign() const { return FVertTextAlign; }
    void SetVertTextAlign(TCellVertAlign Value) { FVertTextAlign = Value; }
    TColor TextColor() const { return FTextColor; }
    void SetTextColor(TColor Value) { FTextColor = Value; }
    bool ClipText() const { return FClipText; }
    void SetClipText(bool Value) { FClipText = Value; }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value) { FWordWrap = Value; }
    TGrNode *NextSelected() const { return FNextSelected; }
    void SetNextSelected(TGrNode *Value) { FNextSelected = Value; }
    const TPadding &Padding() const { return FPadding; }
    void SetPadding(TBorders Side, int Value) { FPadding[Side] = Value; }
    const QList<TTextRec> &Texts() const { return FTexts; }

    // The text of the file's current language.
    QString Text() const;
    void SetText(const QString &Value);
    // The text of a language: the first entry of that code, else the neutral text (of the last
    // entry with an empty code), else empty.
    QString GetText(const QString &LangCode) const;
    // Replaces the first entry of that code or appends one.
    void SetText(const QString &LangCode, const QString &Value);
    void DelText(const QString &LangCode);
    void ChangeLangCode(const QString &OldLangCode, const QString &NewLangCode);

    TGrPage *OwnerPage() const { return FOwnerPage; }
    TGrFile *OwnerFile() const { return FOwnerFile; }
    void SetOwner(TGrPage *OwnerPage);

protected:
    void PaintText(QPainter &DC, bool ForDesigner);
    // Copies the node's values (not bounds, ID or class additions) into Copy.
    void CopyValuesTo(TGrNode *Copy) const;
    void SetIdRaw(const QString &Value) { FId = Value; }

    TGrPage *FOwnerPage;
    TGrFile *FOwnerFile;
    int FX1 = 0;
    int FY1 = 0;
    int FX2 = 0;
    int FY2 = 0;
    QString FId;
    TPenRes *FPen = nullptr;
    TBrushRes *FBrush = nullptr;
    TFontRes *FFont = nullptr;
    QList<TTextRec> FTexts;
    TCellHorzAlign FHorzTextAlign = chaLeft;
    TCellVertAlign FVertTextAlign = cvaTop;
    TColor FTextColor = clrBlack;
    bool FClipText = true;
    bool FWordWrap = false;
    TGrNode *FNextSelected = nullptr;
    TPadding FPadding{0, 0, 0, 0};
};

// Width and height of a node; 0 for no node (after an unsuccessful NodeById).
inline int NodeWidth(const TGrNode *Node) { return Node ? Node->Width() : 0; }
inline int NodeHeight(const TGrNode *Node) { return Node ? Node->Height() : 0; }

// A text without frame or fill ("textrect").
class TGrText : public TGrNode
{
public:
    explicit TGrText(TGrPage *OwnerPage);
    static TGrNode *Create(TGrPage *OwnerPage) { return new TGrText(OwnerPage); }
    static const TGrNodeClass &StaticClass();
    const TGrNodeClass &NodeClass() const override { return StaticClass(); }
    void Paint(QPainter &DC, bool ForDesigner) override;
};

class TGrLine : public TGrNode
{
public:
    using TGrNode::TGrNode;
    static TGrNode *Create(TGrPage *OwnerPage) { return new TGrLine(OwnerPage); }
    static const TGrNodeClass &StaticClass();
    const TGrNodeClass &NodeClass() const override { return StaticClass(); }
    TGrNode *Duplicate(TGrPage *NewOwnerPage, int DX, int DY, bool CopyId) const override;
    void Paint(QPainter &DC, bool ForDesigner) override;
    bool PtInObj(const QPoint &P) const override;
    TPointArray Corners() const override;
    void SavePropsToXml(QByteArray &S, int IndentLevel) const override;
    void LoadPropsFromXml(const QString &Name, const QString &Content, const QXmlStreamAttributes &Attr) override;
    static void DraggerDrawShape(QPainter &DC, int X1, int Y1, int X2, int Y2, TGrNode *Instance);
    static void DraggerDrawMoving(QPainter &DC, int X1, int Y1, int FromX, int FromY, int &ToX, int &ToY,
                                  bool &AllowMove);

    TLineDir LineDir() const { return FLineDir; }
    void SetLineDir(TLineDir Value) { FLineDir = Value; }

private:
    TLineDir FLineDir = ldSlash;
};

class TGrEllipse : public TGrNode
{
public:
    using TGrNode::TGrNode;
    static TGrNode *Create(TGrPage *OwnerPage) { return new TGrEllipse(OwnerPage); }
    static const TGrNodeClass &StaticClass();
    const TGrNodeClass &NodeClass() const override { return StaticClass(); }
    void Paint(QPainter &DC, bool ForDesigner) override;
    static void DraggerDrawShape(QPainter &DC, int X1, int Y1, int X2, int Y2, TGrNode *Instance);
};

// A polygon; its corners are absolute page points, independent of its bounds.
class TGrPolygon : public TGrNode
{
public:
    using TGrNode::TGrNode;
    static TGrNode *Create(TGrPage *OwnerPage) { return new TGrPolygon(OwnerPage); }
    static const TGrNodeClass &StaticClass();
    const TGrNodeClass &NodeClass() const override { return StaticClass(); }
    TGrNode *Duplicate(TGrPage *NewOwnerPage, int DX, int DY, bool CopyId) const override;
    void Paint(QPainter &DC, bool ForDesigner) override;
    void SetPos(int NewX1, int NewY1) override;
    void Resize(int NewX1, int NewY1, int NewX2, int NewY2) override;
    TPointArray Corners() const override;
    void SavePropsToXml(QByteArray &S, int IndentLevel) const override;
    void LoadPropsFromXml(const QString &Name, const QString &Content, const QXmlStreamAttributes &Attr) override;

    void SetCorners(const TPointArray &Value) { FCorners = Value; }

private:
    TPointArray FCorners;
};

// A group of nodes; a group with an ID is a module: not drawn where it stands when printing,
// placed by the report engine through PaintModule.
class TGrGroup : public TGrNode
{
public:
    explicit TGrGroup(TGrPage *OwnerPage);
    static TGrNode *Create(TGrPage *OwnerPage) { return new TGrGroup(OwnerPage); }
    static const TGrNodeClass &StaticClass();
    const TGrNodeClass &NodeClass() const override { return StaticClass(); }
    TGrNode *Duplicate(TGrPage *NewOwnerPage, int DX, int DY, bool CopyId) const override;
    void Paint(QPainter &DC, bool ForDesigner) override;
    void SetPos(int NewX1, int NewY1) override;
    void Resize(int NewX1, int NewY1, int NewX2, int NewY2) override;
    void SaveToXml(QByteArray &S, int IndentLevel) const override;
    void LoadFromXml(TXmlParser &XP, int Depth) override;

    TGrList &GroupList() { return FGroupList; }
    const TGrList &GroupList() const { return FGroupList; }
    // The bounds become the smallest rectangle around the children.
    void CalcCorners();
    void AddNode(TGrNode *GrNode);
    // Moves the nodes of a selection chain (through NextSelected) from their page into the group.
    void FillFromSelection(TGrNode *Select);
    // Moves all children into the page's list directly before the group; the group stays, empty.
    void Ungroup();
    TGrNode *NodeById(const QString &ID) const { return FGroupList.NodeById(ID); }

private:
    TGrList FGroupList;
};

// Draws the children of a module with their top-left corner at (X1, Y1), for printing
// (placeholders reach OnReplaceText); nothing for no group.
void PaintModule(TGrGroup *Group, QPainter &DC, int X1, int Y1);

// A named area that a printout draws itself.
class TGrArea : public TGrNode
{
public:
    using TGrNode::TGrNode;
    static TGrNode *Create(TGrPage *OwnerPage) { return new TGrArea(OwnerPage); }
    static const TGrNodeClass &StaticClass();
    const TGrNodeClass &NodeClass() const override { return StaticClass(); }
    void Paint(QPainter &DC, bool ForDesigner) override;
};

// ---- Pages and the file ---------------------------------------------------------------------------

class TGrPage : public TGrList
{
public:
    TGrPage(const QString &Name, TGrFile *OwnerFile, int Width, int Height, TPageOrientation Orientation,
            int Padding);

    void SetPaperSize(int PaperWidth, int PaperLength, TPageOrientation Orientation);
    // The first top-level group whose ID equals ModuleId.
    TGrGroup *FindModule(const QString &ModuleId) const;

    TGrFile *OwnerFile() const { return FOwnerFile; }
    int PaperWidth() const { return FPaperWidth; }
    int PaperLength() const { return FPaperLength; }
    int UseWidth() const { return FUseWidth; }
    int UseHeight() const { return FUseHeight; }
    TPageOrientation Orientation() const { return FOrientation; }
    const TPadding &Padding() const { return FPadding; }
    const QString &Name() const { return FName; }
    void SetName(const QString &Value) { FName = Value; }

    void LoadFromXml(TXmlParser &XP, bool EmptyElement);
    void SaveToXml(QByteArray &S, int IndentLevel) const;

private:
    friend class TGrFile;
    TGrFile *FOwnerFile;
    QString FName;
    int FPaperWidth = 0;
    int FPaperLength = 0;
    int FUseWidth = 0;
    int FUseHeight = 0;
    TPageOrientation FOrientation = poPortrait;
    TPadding FPadding{0, 0, 0, 0};
};

class TGrFile : public TLinkList
{
public:
    TGrFile();
    ~TGrFile() override;

    // Frees all pages, empties the caches and languages, adds the language "System" (empty
    // code) and resets CurLang, Raster and NextPh.
    void Clear();
    // Clear, then one page "1": A4 portrait, borders 200.
    void InitializeNew();
    TGrPage *PageByName(const QString &PageName) const;
    TGrGroup *FindModule(const QString &ModuleId) const;
    void AddLanguage(const QString &LangCode, const QString &LangName, const QString &SelfName);
    void DeleteLanguage(TGrLanguage *Language);
    void ChangeLangCode(const QString &OldLangCode, const QString &NewLangCode);
    // CurLang becomes the code of the language FindCode gives; unchanged when none.
    void SetLanguage(const QString &LangCode);

    // Reads the file; throws ELoadFileError (missing or unreadable, the file then cleared) or
    // EFOpenError (cannot be opened).
    void LoadFromFile(const QString &Filename);
    // Reads the whole stream from its start; true when the document has at least one page.
    bool LoadFromStream(QIODevice &S);
    // The reader's entry point: XML (UTF-8) or the byte-coded versions 3 and 4. True when the
    // document has at least one page; on false the file is cleared.
    bool LoadFromBytes(const QByteArray &Data);
    void LoadFromXml(TXmlParser &XP);
    // Writes the file under a temporary name and renames it.
    void SaveToFile(const QString &Filename) const;
    void SaveToStream(QIODevice &S) const;
    QByteArray SaveToBytes() const;
    void SaveToXml(QByteArray &S) const;

    TPenResList &Pens() { return FPens; }
    TBrushResList &Brushes() { return FBrushes; }
    TFontResList &Fonts() { return FFonts; }
    const TLangList &LangList() const { return FLangList; }
    int Raster() const { return FRaster; }
    void SetRaster(int Value) { FRaster = Value; }
    int NextPh() const { return FNextPh; }
    void SetNextPh(int Value) { FNextPh = Value; }
    const QString &CurLang() const { return FCurLang; }
    void SetCurLang(const QString &Value) { SetLanguage(Value); }
    const TReplaceTextProc &OnReplaceText() const { return FOnReplaceText; }
    void SetOnReplaceText(const TReplaceTextProc &Value) { FOnReplaceText = Value; }
    const TReplaceAreaProc &OnReplaceArea() const { return FOnReplaceArea; }
    void SetOnReplaceArea(const TReplaceAreaProc &Value) { FOnReplaceArea = Value; }

    // The largest layout file read (bytes); larger files cannot be read.
    static constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

private:
    bool LoadLegacy(const QByteArray &Data);

    TPenResList FPens;
    TBrushResList FBrushes;
    TFontResList FFonts;
    int FRaster = 5;
    int FNextPh = 101;
    TReplaceTextProc FOnReplaceText;
    TReplaceAreaProc FOnReplaceArea;
    TLangList FLangList;
    QString FCurLang;
};

// ---- Geometry helpers ----------------------------------------------------------------------------

// Swaps X1/X2 and Y1/Y2 so that X1 <= X2 and Y1 <= Y2.
void NormalizeBounds(int &X1, int &Y1, int &X2, int &Y2);
// Whether the point lies in the rectangle, edges included.
bool PointInBounds(const QPoint &P, int X1, int Y1, int X2, int Y2);
// Maps (X, Y) from rectangle R1 to rectangle R2 (both normalised first), halves rounded to even;
// along an axis where R1 has no extent the point moves with the rectangle.
void MapPointToRect(QRect R1, QRect R2, int &X, int &Y);

// ---- File format helpers -------------------------------------------------------------------------

// "#RRGGBB" of the colour's RGB value; empty for clrNone.
QString ColorToXml(TColor Color);
// "#RRGGBB" (exactly 7 characters) as a colour; anything else is clrNone.
TColor XmlToColor(const QString &Text);
// Name tables: a name that matches no entry gives the first one.
TPenStyle PenStyleByName(const QString &Name);
TFontStyle FontStyleByName(const QString &Name);
TCellHorzAlign HorzAlignByName(const QString &Name);
TCellVertAlign VertAlignByName(const QString &Name);
TLineDir LineDirByName(const QString &Name);
TPageOrientation OrientationByName(const QString &Name);
// Boolean contents: "yes", "true" (any case) or a non-zero integer are true.
bool XmlToBool(const QString &Text);
