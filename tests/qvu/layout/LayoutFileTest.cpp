// The layout file: the XML form written and read back byte for byte, the reader's rules, the
// byte-coded versions 3 and 4, and hostile input.
#include "LayoutSupport.h"

#include "support/TestEnv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// A file with every node class, exactly as the writer writes it.
const QStringList EveryNodeClass = {
    R"(<?xml version="1.0" encoding="UTF-8" ?>)",
    R"(<qsf>)",
    R"(  <languages>)",
    R"(    <language>)",
    R"(      <langcode></langcode>)",
    R"(      <langname>System</langname>)",
    R"(      <selfname>System</selfname>)",
    R"(    </language>)",
    R"(    <language>)",
    R"(      <langcode>en</langcode>)",
    R"(      <selfname>English</selfname>)",
    R"(    </language>)",
    R"(  </languages>)",
    R"(  <pages>)",
    R"(<!-- Page Seite &amp; 1 ========== -->)",
    R"(    <page name="Seite &amp; 1" paperwidth="2100" paperlength="2970" orientation="Portrait" border-left="200" border-top="150" border-right="200" border-bottom="100">)",
    R"(      <rect>)",
    R"(        <bounds x1="100" y1="100" x2="500" y2="300" />)",
    R"(        <text>Größe &lt;5&gt;</text>)",
    R"(        <text xml:lang="en">Size</text>)",
    R"(        <font size="10.5" name="Arial" style="Bold|Italic"/>)",
    R"(        <horz-align>Center</horz-align>)",
    R"(        <vert-align>Middle</vert-align>)",
    R"(        <text-color>#FF0000</text-color>)",
    R"(        <cliptext>yes</cliptext>)",
    R"(        <wordwrap>no</wordwrap>)",
    R"(        <pen style="Dash" width="3" color="#000000" />)",
    R"(        <brush color="#C0C0C0" />)",
    R"(        <padding top="5" left="10" />)",
    R"(        <id>#102</id>)",
    R"(      </rect>)",
    R"(      <textrect>)",
    R"(        <bounds x1="100" y1="400" x2="900" y2="600" />)",
    R"(        <text xml:space="preserve">  zwei Blanks</text>)",
    "        <text xml:lang=\"en\" xml:space=\"preserve\">Zeile 1\r\nZeile 2</text>",
    R"(        <font size="8" name="Courier New" style="Underline|StrikeOut" angle="900" />)",
    R"(        <horz-align>Right</horz-align>)",
    R"(        <vert-align>BaseLineBottom</vert-align>)",
    R"(        <cliptext>no</cliptext>)",
    R"(        <wordwrap>yes</wordwrap>)",
    R"(        <id>NAME</id>)",
    R"(      </textrect>)",
    R"(      <line>)",
    R"(        <bounds x1="100" y1="700" x2="900" y2="800" />)",
    R"(        <pen style="Solid" width="5" color="#0000FF" />)",
    R"(        <linedir>\</linedir>)",
    R"(      </line>)",
    R"(      <ellipse>)",
    R"(        <bounds x1="1000" y1="100" x2="1400" y2="300" />)",
    R"(        <font size="10" name="Arial"/>)",
    R"(        <horz-align>Left</horz-align>)",
    R"(        <vert-align>Top</vert-align>)",
    R"(        <cliptext>yes</cliptext>)",
    R"(        <wordwrap>no</wordwrap>)",
    R"(        <pen style="DashDotDot" width="0" color="" />)",
    R"(      </ellipse>)",
    R"(      <polygon>)",
    R"(        <bounds x1="1000" y1="400" x2="1400" y2="700" />)",
    R"(        <text>Dreieck</text>)",
    R"(        <font size="12" name="A&amp;B&lt;C"/>)",
    R"(        <horz-align>Left</horz-align>)",
    R"(        <vert-align>Bottom</vert-align>)",
    R"(        <text-color></text-color>)",
    R"(        <cliptext>yes</cliptext>)",
    R"(        <wordwrap>no</wordwrap>)",
    R"(        <pen style="Solid" width="3" color="#000000" />)",
    R"(        <brush color="#00FFFF" />)",
    R"(        <padding right="3" bottom="4" />)",
    R"(        <corner-x>1000</corner-x>)",
    R"(        <corner-y>700</corner-y>)",
    R"(        <corner-x>1200</corner-x>)",
    R"(        <corner-y>400</corner-y>)",
    R"(        <corner-x>1400</corner-x>)",
    R"(        <corner-y>700</corner-y>)",
    R"(      </polygon>)",
    R"(      <group id="MODUL">)",
    R"(        <textrect>)",
    R"(          <bounds x1="100" y1="1000" x2="600" y2="1100" />)",
    R"(          <font size="10" name="Arial"/>)",
    R"(          <horz-align>Left</horz-align>)",
    R"(          <vert-align>Top</vert-align>)",
    R"(          <cliptext>yes</cliptext>)",
    R"(          <wordwrap>no</wordwrap>)",
    R"(          <id>#301</id>)",
    R"(        </textrect>)",
    R"(        <group>)",
    R"(          <area>)",
    R"(            <bounds x1="100" y1="1150" x2="900" y2="1400" />)",
    R"(            <id>TABELLE</id>)",
    R"(          </area>)",
    R"(        </group>)",
    R"(      </group>)",
    R"(      <area>)",
    R"(        <bounds x1="1500" y1="100" x2="2000" y2="400" />)",
    R"(        <id>LOGO</id>)",
    R"(      </area>)",
    R"(    </page>)",
    R"(<!-- Page Quer- -Seite ========== -->)",
    R"(    <page name="Quer--Seite" paperwidth="2100" paperlength="2970" orientation="Landscape" border-left="200" border-top="200" border-right="200" border-bottom="200">)",
    R"(    </page>)",
    R"(  </pages>)",
    R"(  <settings>)",
    R"(    <raster size="10" />)",
    R"(    <next-placeholder nr="302" />)",
    R"(  </settings>)",
    R"(</qsf>)",
};

// The comparison is byte for byte, so the CR LF line ends count too. One entry of the list is an
// ordinary string literal, because its text itself contains a CR LF that has to survive.
QByteArray Fixture()
{
    return CrLfLines(EveryNodeClass);
}

// A document of one page holding the given node lines (XML).
QByteArray OnePage(const QString &Nodes, const QString &PageAttrs = R"(name="P")")
{
    // Both values go into a single arg call, so a percent sign with a digit inside the attributes
    // is not taken for a place marker. The document has no languages and no settings, which the
    // reader has to do without.
    return QStringLiteral("<qsf><pages><page %1>%2</page></pages></qsf>").arg(PageAttrs, Nodes).toUtf8();
}

// Looks only at the first page, which is enough for documents built by OnePage. The casts are
// unchecked, so the file must hold pages and the page nodes.
TGrNode *FirstNode(TGrFile &File)
{
    auto *page = static_cast<TGrPage *>(File.First());
    return page ? static_cast<TGrNode *>(page->First()) : nullptr;
}

// ---- Byte-coded files, written word by word ----------------------------------------------------

class TLegacyWriter
{
public:
    // Appends a 16-bit word, low byte first: 2970 is 0x0B9A and becomes 9A 0B. Higher bits are
    // dropped. Returning the object itself lets a whole file be written as one chain.
    TLegacyWriter &W(int Value)
    {
        Data += char(Value & 0xFF);
        Data += char((Value >> 8) & 0xFF);
        return *this;
    }
    // A string is its length word, its bytes and, if the length is odd, a zero byte that keeps the
    // data aligned to words. The length does not count that byte: "Times" is written as 05 00,
    // five letters and one zero.
    TLegacyWriter &S(const QByteArray &Text)
    {
        W(int(Text.size()));
        Data += Text;
        if (Text.size() % 2)
            Data += '\0';
        return *this;
    }
    // Header: version, border, raster, paper A and B.
    TLegacyWriter &Header(int A, int B) { return W(3).W(200).W(5).W(A).W(B); }
    // One entry of the font table. The number of entries is not written here; the caller puts it
    // in front with W.
    TLegacyWriter &Font(int Size, int Style, int Angle, const QByteArray &Name)
    {
        return W(Size).W(Style).W(Angle).S(Name);
    }
    // A record header: kind, bounds, pen index << 8 | brush index.
    TLegacyWriter &Rec(int Kind, int X1, int Y1, int X2, int Y2, int Pen = 0, int Brush = 0)
    {
        // Pen 7 and brush 20 become 0x0714. A brush index above 255 would run into the pen's byte.
        return W(Kind).W(X1).W(Y1).W(X2).W(Y2).W((Pen << 8) | Brush);
    }
    // Open to the tests, which cut it short, append to it and change its version byte.
    QByteArray Data;
};

} // namespace

TEST(LayoutFile, EveryNodeClassLoadsAndSavesByteForByte)
{
    TGrFile file;
    ASSERT_TRUE(file.LoadFromBytes(Fixture()));
    EXPECT_EQ(file.Count(), 2);
    EXPECT_EQ(file.CurLang(), ""); // curlang is not read
    EXPECT_EQ(file.Raster(), 10);
    EXPECT_EQ(file.NextPh(), 302);
    // Found in lower case, so page names are compared without case; the &amp;amp; of the attribute
    // has become a plain ampersand.
    TGrPage *page = file.PageByName("seite & 1");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Padding()[boBottom], 100);
    auto *rect = page->NodeById("#102");
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->GetText(""), "Größe <5>");
    EXPECT_EQ(rect->GetText("en"), "Size");
    EXPECT_EQ(rect->TextColor(), clrRed);
    EXPECT_EQ(rect->Font()->Size(), 10.5);
    EXPECT_TRUE(rect->Font()->Style().Contains(fsItalic));
    EXPECT_EQ(rect->Brush()->Color(), clrSilver);
    auto *text = page->NodeById("name");
    EXPECT_EQ(text->GetText(""), "  zwei Blanks");
    EXPECT_EQ(text->GetText("en"), "Zeile 1\r\nZeile 2");
    EXPECT_EQ(text->Font()->Angle(), 900);
    auto *module = page->FindModule("modul");
    ASSERT_TRUE(module);
    // The union of the text (100, 1000)-(600, 1100) and the area (100, 1150)-(900, 1400), which
    // lies one group deeper. The rectangle is therefore collected through nested groups.
    EXPECT_EQ(module->GetRect(), QRect(QPoint(100, 1000), QPoint(900, 1400))); // from the children
    EXPECT_EQ(file.FindModule("MODUL"), module);
    // In landscape the usable width is the paper length, 2970. The name keeps its two hyphens in
    // the attribute, while the comment before the page separates them with a blank, since XML
    // forbids "--" inside a comment.
    EXPECT_EQ(file.PageByName("Quer--Seite")->UseWidth(), 2970);

    EXPECT_EQ(file.SaveToBytes(), Fixture());
    file.SetLanguage("EN");
    // The curlang element is written only while a language is chosen, and with the code "en" from
    // the language list although "EN" was set.
    EXPECT_TRUE(file.SaveToBytes().contains("    <curlang code=\"en\" />\r\n  </settings>"));
    // Without going back to no language, the file saved below would contain the curlang line and
    // differ from the fixture.
    file.SetLanguage("");

    // The file on disk, and its check by an independent parser.
    const QString dir = TestEnv::BinaryDir() + "/screenshots";
    QDir().mkpath(dir);
    const QString name = dir + "/layout_sample.qsf";
    file.SaveToFile(name);
    EXPECT_EQ(TestEnv::GetFile(name), Fixture());
    TGrFile again;
    again.LoadFromFile(name);
    EXPECT_EQ(again.SaveToBytes(), Fixture());
    // Runs only where the tool is installed. execute waits for the program to end, and exit code 0
    // means the document is well-formed.
    if (QFile::exists("/usr/bin/xmllint")) {
        EXPECT_EQ(QProcess::execute("/usr/bin/xmllint", {"--noout", name}), 0);
    }
}

TEST(LayoutFile, WhiteSpaceOfTexts)
{
    // Written with xml:space="preserve" exactly when the reader would otherwise change it.
    const struct { const char *text; bool preserve; } cases[] = {
        {"plain text", false}, {"  two leading", true}, {" one leading", true}, {"two  inside", true},
        {"line\r\nbreak", true}, {"trailing ", true}, {"tab\there", true}, {"", false}};
    // Each text is checked three ways: whether the mark is written, whether the text comes back
    // unchanged, and whether a second save gives the same bytes. A single blank between words
    // needs no mark; leading, trailing or doubled blanks, tabs and line breaks do.
    for (const auto &c : cases) {
        TGrFile file;
        file.InitializeNew();
        TGrPage *page = static_cast<TGrPage *>(file.First());
        TGrNode *n = TGrText::Create(page);
        page->Add(n);
        n->SetText(c.text);
        const QByteArray saved = file.SaveToBytes();
        EXPECT_EQ(saved.contains("xml:space=\"preserve\""), c.preserve) << c.text;
        TGrFile back;
        ASSERT_TRUE(back.LoadFromBytes(saved));
        EXPECT_EQ(FirstNode(back)->Text(), QString(c.text)) << c.text;
        EXPECT_EQ(back.SaveToBytes(), saved) << c.text;
    }
    // What other writers wrote without the mark is normalised.
    TGrFile file;
    // Each run of blanks, tabs and line breaks shrinks to one blank and the ends are trimmed, so
    // the text comes out as "a b c".
    ASSERT_TRUE(file.LoadFromBytes(OnePage("<textrect><text>  a\tb  \r\n c </text></textrect>")));
    EXPECT_EQ(FirstNode(file)->Text(), "a b c");
    // Even with the mark, a lone LF and a lone CR are both turned into CR LF.
    ASSERT_TRUE(file.LoadFromBytes(OnePage("<textrect><text xml:space=\"preserve\">a\nb\rc</text><id>x</id></textrect>")));
    EXPECT_EQ(FirstNode(file)->Text(), "a\r\nb\r\nc");
    EXPECT_EQ(FirstNode(file)->ID(), "x"); // the id element is stored as it stands
}

TEST(LayoutFile, ValuesAndTheirDefaults)
{
    // Each row sets one property and expects the defaults for the rest: clipped, black, size 10. A
    // wrong value is not treated like a missing one: "ja" switches clipping off and a malformed
    // colour gives clrNone, though leaving the element out gives true and black. A font size that
    // is no number, such as "10,5" with a comma or "nan", falls back to 10, but 0 is a number and
    // stays.
    const struct { const char *props; bool clip; TColor color; double size; } cases[] = {
        {"<cliptext>TRUE</cliptext>", true, clrBlack, 10},
        {"<cliptext>1</cliptext>", true, clrBlack, 10},
        {"<cliptext>yes</cliptext>", true, clrBlack, 10},
        {"<cliptext>ja</cliptext>", false, clrBlack, 10},
        {"<cliptext>0</cliptext>", false, clrBlack, 10},
        {"<text-color>#FF0000</text-color>", true, clrRed, 10},
        {"<text-color>#00ff00</text-color>", true, clrLime, 10},
        {"<text-color>FF0000</text-color>", true, clrNone, 10},
        {"<text-color>#FF00</text-color>", true, clrNone, 10},
        {"<text-color>#GG0000</text-color>", true, clrNone, 10},
        {"<font size=\"10,5\" name=\"Arial\"/>", true, clrBlack, 10},
        {"<font size=\"10.5\" name=\"Arial\"/>", true, clrBlack, 10.5},
        {"<font size=\"\" name=\"Arial\"/>", true, clrBlack, 10},
        {"<font size=\"0\" name=\"Arial\"/>", true, clrBlack, 0},
        {"<font size=\"nan\" name=\"Arial\"/>", true, clrBlack, 10},
    };
    for (const auto &c : cases) {
        TGrFile file;
        ASSERT_TRUE(file.LoadFromBytes(OnePage(QString("<rect>%1</rect>").arg(c.props)))) << c.props;
        const TGrNode *n = FirstNode(file);
        EXPECT_EQ(n->ClipText(), c.clip) << c.props;
        EXPECT_EQ(n->TextColor(), c.color) << c.props;
        EXPECT_EQ(n->Font()->Size(), c.size) << c.props;
        // What was read is written so that it reads back the same.
        TGrFile back;
        ASSERT_TRUE(back.LoadFromBytes(file.SaveToBytes()));
        // No colour has to be written as an empty element, because a missing one would read back
        // as black.
        EXPECT_EQ(FirstNode(back)->TextColor(), c.color) << c.props;
        EXPECT_EQ(FirstNode(back)->Font()->Size(), c.size) << c.props;
    }
    // Names are compared without case; an unknown name is the first of its table.
    TGrFile file;
    ASSERT_TRUE(file.LoadFromBytes(OnePage(
        "<rect><horz-align> right </horz-align><vert-align>nowhere</vert-align>"
        "<pen style=\"dot\" width=\"x\"/><font name=\"Arial\" style=\"Italic|Fancy\"/></rect>")));
    const TGrNode *n = FirstNode(file);
    // The blanks around the name are trimmed before the comparison.
    EXPECT_EQ(n->HorzTextAlign(), chaRight);
    EXPECT_EQ(n->VertTextAlign(), cvaTop);
    EXPECT_EQ(n->Pen()->Style(), psDot);
    EXPECT_EQ(n->Pen()->Width(), 0);
    // "Fancy" is unknown and counts as the first name of the style table, so bold is added to
    // italic.
    EXPECT_EQ(n->Font()->Style(), (TFontStyles{fsItalic, fsBold}));
    EXPECT_EQ(ColorToXml(clrRed), "#FF0000");
    // The colour value holds red in its lowest byte and blue in the third, while the XML form
    // begins with red; so 0x00102030 turns into 30, 20, 10.
    EXPECT_EQ(ColorToXml(0x00102030), "#302010");
    EXPECT_EQ(ColorToXml(clrNone), "");
}

TEST(LayoutFile, PageForms)
{
    // The width and height form gives the page as it lies: the shorter side becomes the paper
    // width, the longer the length, and the page is landscape unless the width is smaller than the
    // height. Hence 2100 x 2100 is landscape, and so is a lone width, which counts for both sides.
    // An empty width is ignored in favour of paperwidth and paperlength. There a missing side also
    // copies the other, but the orientation stays portrait unless it is named.
    const struct { const char *attrs; int paperWidth, paperLength; TPageOrientation orientation; } cases[] = {
        {R"(width="2970" height="2100")", 2100, 2970, poLandscape},
        {R"(width="2100" height="2970")", 2100, 2970, poPortrait},
        {R"(width="2100" height="2100")", 2100, 2100, poLandscape},
        {R"(width="2100")", 2100, 2100, poLandscape},
        {R"(width="" paperwidth="2100" paperlength="2970")", 2100, 2970, poPortrait},
        {R"(paperlength="2970")", 2970, 2970, poPortrait},
        {R"(paperwidth="2100" paperlength="2970" orientation=" LANDSCAPE ")", 2100, 2970, poLandscape},
    };
    for (const auto &c : cases) {
        TGrFile file;
        ASSERT_TRUE(file.LoadFromBytes(OnePage("", c.attrs))) << c.attrs;
        const auto *page = static_cast<TGrPage *>(file.First());
        EXPECT_EQ(page->PaperWidth(), c.paperWidth) << c.attrs;
        EXPECT_EQ(page->PaperLength(), c.paperLength) << c.attrs;
        EXPECT_EQ(page->Orientation(), c.orientation) << c.attrs;
        // None of the cases names a border, so this is the default.
        EXPECT_EQ(page->Padding()[boLeft], 200);
    }
    // An empty-element page or group is empty; the next page keeps its own nodes.
    TGrFile file;
    ASSERT_TRUE(file.LoadFromBytes(QByteArray("<qsf><pages><page name=\"A\"/><page name=\"B\">"
                                              "<group id=\"m\"/><rect/><area></area></page></pages></qsf>")));
    EXPECT_EQ(file.PageByName("A")->Count(), 0);
    const TGrPage *b = file.PageByName("B");
    // The page holds the group and the area. The self-closed rect adds no node to it, whereas the
    // area written with a start and an end tag does.
    ASSERT_EQ(b->Count(), 2);
    EXPECT_EQ(static_cast<TGrNode *>(b->First())->ClassName(), "group");
    // The ID of a group is converted to upper case on reading.
    EXPECT_EQ(static_cast<TGrNode *>(b->First())->ID(), "M");
    EXPECT_EQ(static_cast<TGrNode *>(b->Last())->ClassName(), "area");
}

TEST(LayoutFile, GroupsAndPolygons)
{
    TGrFile file;
    ASSERT_TRUE(file.LoadFromBytes(OnePage(
        "<group id=\" modul \"><line><bounds x1=\"10\" y1=\"20\" x2=\"110\" y2=\"220\"/></line></group>"
        "<polygon><corner-y>5</corner-y><corner-x>1</corner-x><corner-y>2</corner-y><corner-x>3</corner-x></polygon>")));
    const auto *page = static_cast<TGrPage *>(file.First());
    const auto *group = static_cast<TGrGroup *>(page->First());
    // Trimmed as well as converted to upper case.
    EXPECT_EQ(group->ID(), "MODUL");
    EXPECT_EQ(group->GetRect(), QRect(QPoint(10, 20), QPoint(110, 220)));
    const auto *polygon = static_cast<TGrNode *>(page->Last());
    // A corner-x opens a new corner with y = 0 and the next corner-y completes it. The 5 comes
    // before any corner and is dropped, 1 and 2 form a point, and 3 has no y after it and stays
    // (3, 0).
    EXPECT_EQ(polygon->Corners(), (TPointArray{QPoint(1, 2), QPoint(3, 0)})); // the early y is ignored

    // Groups nest at most 32 deep.
    const auto nested = [](int depth) {
        // Repeating the start and end tags equally often keeps the document well-formed, so only
        // the depth can make it fail.
        return OnePage(QString("<group>").repeated(depth) + "<rect/>" + QString("</group>").repeated(depth));
    };
    EXPECT_TRUE(file.LoadFromBytes(nested(32)));
    EXPECT_FALSE(file.LoadFromBytes(nested(33)));
    // The load before this one had succeeded; a failed load removes that content instead of
    // leaving the old document in place.
    EXPECT_TRUE(file.IsEmpty());
}

TEST(LayoutFile, UnreadableDocuments)
{
    // Besides broken XML, well-formed documents are refused too: those without a page and those
    // with a document type declaration, so entities defined in a file are not expanded.
    const char *cases[] = {
        "",
        "not xml at all",
        "<qsf><languages/></qsf>",                        // no page
        "<qsf><pages><page name=\"x\"></pages></qsf>",    // not well-formed
        "<!DOCTYPE qsf [<!ENTITY a \"aaaa\">]><qsf><pages><page>&a;</page></pages></qsf>",
        "<qsf/>",
    };
    for (const char *c : cases) {
        TGrFile file;
        EXPECT_FALSE(file.LoadFromBytes(QByteArray(c))) << c;
        EXPECT_EQ(file.Count(), 0) << c;
        // A failed load also leaves the language list with a single entry and not empty.
        EXPECT_EQ(file.LangList().Count(), 1) << c;
    }
    // A byte order mark is skipped; whatever follows the root element is not read.
    TGrFile file;
    EXPECT_TRUE(file.LoadFromBytes("\xEF\xBB\xBF" + OnePage("") + "trailing <garbage"));
}

TEST(LayoutFile, LoadFromFileErrors)
{
    const QString dir = TestEnv::NewTempDir();
    TGrFile file;
    // A try block is used because the message text is compared too. FAIL leaves the test if
    // nothing is thrown.
    try {
        file.LoadFromFile(dir + "/missing.qsf");
        FAIL();
    } catch (const ELoadFileError &e) {
        EXPECT_EQ(e.Message(), "Die Formular-Datei \"" + dir + "/missing.qsf\" existiert nicht.");
    }
    // Well-formed but without a page, so the file is found and then refused by the reader, which
    // gives the second message.
    ASSERT_TRUE(TestEnv::PutFile(dir + "/bad.qsf", "<qsf></qsf>"));
    // Fills the file first; otherwise the count of 0 below would not show that the failed load
    // cleared it.
    file.InitializeNew();
    try {
        file.LoadFromFile(dir + "/bad.qsf");
        FAIL();
    } catch (const ELoadFileError &e) {
        EXPECT_EQ(e.Message(), "Die Formular-Datei \"" + dir + "/bad.qsf\" kann nicht gelesen werden.");
    }
    EXPECT_EQ(file.Count(), 0); // left cleared
    EXPECT_THROW(file.LoadFromFile(dir), ELoadFileError); // a folder is no file
}

TEST(LayoutFile, ByteCodedVersions)
{
    TLegacyWriter w;
    // After the header come the font count (1) and the number of records on the page (6). The two
    // children of the group are not among the six but follow the group's own count. The kind 8
    // record is counted yet yields no node, which is why the page ends up with five.
    w.Header(2970, 2100)
        .W(1).Font(12, 1 | 4, 0, "Times") // bold italic
        .W(6)
        .Rec(10, 100, 100, 500, 300).S("logo").W(0).W(0).W(0)
        .Rec(6, 100, 400, 900, 500).S("#105").W(0).W(1).W(6)
        .Rec(7, 100, 600, 900, 700).S("").W(9).W(0).W(2) // an empty text; font index outside the table
        .Rec(2, 900, 100, 100, 300, 3)                  // stored right to left, top down
        .Rec(9, 0, 0, 0, 0, 1).W(2).S("gruppe")         // a group with an ID and two children
        .Rec(1, 10, 20, 30, 40, 7, 20)                  // pen and brush indexes outside their tables
        .Rec(4, 0, 0, 100, 100, 2, 5).W(2).W(1).W(2).W(3).W(4)
        .Rec(8, 1, 1, 1, 1);                              // a kind without data: skipped
    // Both versions share one data layout and differ only in the first word, whose low byte is
    // replaced here in a copy.
    for (int version : {3, 4}) {
        QByteArray data = w.Data;
        data[0] = char(version);
        TGrFile file;
        ASSERT_TRUE(file.LoadFromBytes(data)) << version;
        TGrPage *page = file.PageByName("1");
        ASSERT_TRUE(page);
        // The header gives 2970 before 2100. The larger first value means landscape, and the paper
        // is stored with its shorter side as the width.
        EXPECT_EQ(page->Orientation(), poLandscape);
        EXPECT_EQ(page->PaperWidth(), 2100);
        EXPECT_EQ(page->PaperLength(), 2970);
        EXPECT_EQ(page->Count(), 5);
        TGrNode *area = page->NodeById("LOGO");
        ASSERT_TRUE(area);
        EXPECT_EQ(area->ClassName(), "area");
        EXPECT_EQ(area->Pen()->Color(), clrRed);
        TGrNode *ph = page->NodeById("#105");
        ASSERT_TRUE(ph);
        EXPECT_EQ(ph->ClassName(), "textrect");
        // The one string of the record serves both as the text and as the ID under which the node
        // was found.
        EXPECT_EQ(ph->Text(), "#105");
        EXPECT_TRUE(ph->ClipText());
        EXPECT_EQ(ph->TextColor(), clrWhite);
        EXPECT_EQ(ph->HorzTextAlign(), chaCenter);
        EXPECT_EQ(ph->Font()->Name(), "Times");
        EXPECT_EQ(ph->Font()->Style(), (TFontStyles{fsBold, fsItalic}));
        auto *empty = static_cast<TGrNode *>(page->At(2));
        EXPECT_EQ(empty->Text(), "");
        EXPECT_FALSE(empty->ClipText());
        EXPECT_EQ(empty->HorzTextAlign(), chaRight);
        EXPECT_EQ(empty->Font()->Name(), "Arial"); // the default font
        auto *line = static_cast<TGrLine *>(page->At(3));
        // The bounds are put in order, from x = 900 to 100 into 100 to 900. The direction would be
        // lost by that, so LineDir keeps it: from upper right to lower left is a slash.
        EXPECT_EQ(line->GetRect(), QRect(QPoint(100, 100), QPoint(900, 300)));
        EXPECT_EQ(line->LineDir(), ldSlash);
        EXPECT_EQ(line->Pen()->Width(), 5);
        auto *group = static_cast<TGrGroup *>(page->Last());
        // Stored in lower case and converted to upper case as in the XML form.
        EXPECT_EQ(group->ID(), "GRUPPE");
        ASSERT_EQ(group->GroupList().Count(), 2);
        auto *rect = static_cast<TGrNode *>(group->GroupList().First());
        EXPECT_EQ(rect->Pen()->Width(), 3);         // default pen
        EXPECT_EQ(rect->Brush()->Color(), clrNone); // default brush
        auto *polygon = static_cast<TGrNode *>(group->GroupList().Last());
        // The word after the record header is the number of corners (2), followed by x and y of
        // each.
        EXPECT_EQ(polygon->Corners(), (TPointArray{QPoint(1, 2), QPoint(3, 4)}));
        EXPECT_EQ(polygon->Brush()->Color(), clrRed);
        // The polygon counts with its corners (1, 2)-(3, 4) and not with the stored bounds of 0 to
        // 100; joined with the rectangle (10, 20)-(30, 40) this gives (1, 2)-(30, 40).
        EXPECT_EQ(group->GetRect(), QRect(QPoint(1, 2), QPoint(30, 40)));
        // Saved as XML, it reads back the same.
        TGrFile back;
        ASSERT_TRUE(back.LoadFromBytes(file.SaveToBytes()));
        // Converting once to XML must be stable: loading the result and saving it again changes
        // nothing.
        EXPECT_EQ(back.SaveToBytes(), file.SaveToBytes());
    }
}

TEST(LayoutFile, HostileByteCodedFiles)
{
    // Header returns a reference to the temporary writer, but the lambda returns by value, so a
    // copy is made before the temporary ends.
    const auto base = [] { return TLegacyWriter().Header(2100, 2970); };
    const auto nested = [&base](int depth) {
        TLegacyWriter w = base();
        // No fonts and one record on the page, the outermost group.
        w.W(0).W(1);
        for (int i = 0; i < depth; ++i)
            w.Rec(9, 0, 0, 0, 0).W(1);
        w.Rec(1, 0, 0, 10, 10);
        return w.Data;
    };
    // Each case breaks one rule. The header has ten bytes and is cut to seven; the font ends
    // before its angle; three records are announced and one is there; a polygon announces 1000
    // corners and has one word. The string of 256 is followed by 300 bytes, so it is refused for
    // its length and not for lack of data. The face name is one character above the longest
    // accepted.
    const struct { const char *name; QByteArray data; } cases[] = {
        {"truncated header", base().Data.left(7)},
        {"truncated font", base().W(1).W(10).W(0).Data},
        {"count past the end", base().W(0).W(3).Rec(1, 0, 0, 10, 10).Data},
        {"polygon past the end", base().W(0).W(1).Rec(4, 0, 0, 1, 1).W(1000).W(1).Data},
        {"over-long string", base().W(0).W(1).Rec(6, 0, 0, 1, 1).W(256).Data + QByteArray(300, 'x')},
        {"over-long face name", base().W(1).W(10).W(0).W(0).S(QByteArray(34, 'x')).W(0).Data},
        {"nested 33 deep", nested(33)},
    };
    for (const auto &c : cases) {
        TGrFile file;
        EXPECT_FALSE(file.LoadFromBytes(c.data)) << c.name;
        // Nothing read before the error may remain, not even the page.
        EXPECT_EQ(file.Count(), 0) << c.name;
    }
    TGrFile file;
    // The same limit of 32 levels as in the XML form.
    EXPECT_TRUE(file.LoadFromBytes(nested(32)));
    // The longest accepted face name, 33 characters, paired with the refused 34 above. The last
    // word is a record count of 0, so a page without nodes is valid.
    EXPECT_TRUE(file.LoadFromBytes(base().W(1).W(10).W(0).W(0).S(QByteArray(33, 'x')).W(0).Data));
    // An odd-length string at the very end takes its pad byte from behind the data.
    EXPECT_TRUE(file.LoadFromBytes(base().W(0).W(1).Rec(10, 0, 0, 1, 1).S("a").W(0).W(0).Data + QByteArray(1, '\0')));
}
