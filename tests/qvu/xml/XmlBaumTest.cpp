/*
 * Exercises the XML tree from the outside: trees are parsed from byte strings or built through
 * path and node calls, then checked by path queries, by the exact bytes they save, or by the text
 * of the error a load raises. Most tests go through two helpers, one that parses into a fresh tree
 * and one that saves without the declaration, so that expectations stay short. The tests share no
 * changeable state, and a tree used after a load keeps what earlier loads put into it. The
 * encoding test runs the external programs iconv and xmllint, and the memory test reads Linux's
 * /proc and calls glibc's malloc_trim, so both depend on that environment.
 */
#include "qvu/xml/QvuXmlBaum.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <malloc.h>

namespace {

// The tree starts with a root named x, which loading renames to the document's own root; an x in a
// result therefore means that no element was read. A parse error is not caught here but reaches
// the calling test as an exception.
std::unique_ptr<TXmlBaum> Load(const QByteArray &doc)
{
    auto tree = std::make_unique<TXmlBaum>(QStringLiteral("x"));
    tree->LoadFromString(doc);
    return tree;
}

// The tree written as UTF-8 without declaration.
QString Written(TXmlBaum &tree)
{
    // This changes the caller's tree, not a copy, which is why the tree is taken by non-const
    // reference.
    tree.SetSaveProlog(false);
    return QString::fromUtf8(tree.SaveToString(encUtf8));
}

// Gives the reference bytes for the encoding test by piping UTF-8 through the iconv program. A
// missing program, a timeout or a non-zero exit is recorded as a failure without ending the test,
// and whatever output came is still returned.
QByteArray Iconv(const QByteArray &utf8, const char *encoding)
{
    QProcess p;
    p.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), QString::fromLatin1(encoding)});
    p.write(utf8);
    // iconv reads its input until the end, so without closing the channel it would keep waiting
    // and the call below would run into its ten seconds.
    p.closeWriteChannel();
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        ADD_FAILURE() << "iconv to " << encoding << " failed: " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// Runs the xmllint program as a second opinion on well-formedness. Exit code 0 gives a null
// string, which callers compare with QString(); otherwise its error output comes back and so
// appears in the failed comparison. A program that could not be started also ends in the "did not
// finish" text.
QString XmllintErrors(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
    if (!p.waitForFinished(10000))
        return QStringLiteral("xmllint did not finish");
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
}

// The two items differ in id and name, and the first alone has a kind, so a result shows which of
// them a path reached. The mixed case of AbC serves the comparisons with and without regard to
// case.
const QByteArray Items =
    "<root ver=\"3\"><item id=\"7\" kind=\"AbC\"><name>A</name></item>"
    "<item id=\"8\"><name>B</name></item><t>text</t></root>";

} // namespace

// Pins down the path language. Slash and backslash both separate steps, one at either end does not
// matter, and an attribute step without elements before it means the root's attribute. Indexes
// count from 1 among elements of the same name: item[2] is the one with id 8, while item[0] and
// item[3] match nothing and give an empty result instead of an error.
TEST(XmlBaum, QueryPaths)
{
    const auto plain = Load("<root ver=\"3\">hello</root>");
    const auto items = Load(Items);
    // The rows hold bare pointers into the two trees loaded above, which have to live as long as
    // the table.
    const struct { const TXmlBaum *tree; const char *expr; const char *result; } cases[] = {
        {plain.get(), "", "hello"},
        {plain.get(), "root", "hello"},
        {plain.get(), "/root/", "hello"},
        {plain.get(), "\\root", "hello"},
        {plain.get(), "other", ""},
        {plain.get(), "@ver", "3"},
        {plain.get(), "root/@ver", "3"},
        {plain.get(), "root/@missing", ""},
        {items.get(), "root/item[2]/name", "B"},
        {items.get(), "root/ item [ 2 ] / name", "B"},
        {items.get(), "root/item/name", "A"},
        {items.get(), "root/item[x]/name", "A"},   // no number: index 1
        {items.get(), "root/item[0]/name", ""},
        {items.get(), "root/item[3]", ""},
        {items.get(), "root/item[2]/@id", "8"},
        {items.get(), "root/item/@id/name", "7"},  // steps after the attribute are ignored
        {items.get(), "root[5]/t", "text"},        // the root's index is ignored
        {items.get(), "root//t", ""},              // an empty step gives nothing
        {items.get(), "Root/t", ""},               // names compare with case
        {items.get(), "root/Item/name", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.tree->Query(QString::fromLatin1(c.expr)), QString::fromLatin1(c.result)) << c.expr;
}

// Both searches return a node, but treat an attribute step differently: FindNode gives null for a
// path that ends in one, while FindWhere compares the attribute's value and returns the element
// that carries it.
TEST(XmlBaum, FindNodeAndFindWhere)
{
    const auto t = Load(Items);
    TXmlBaumNode *second = t->FindNode(QStringLiteral("root/item[2]"));
    // Has to be fatal, because the next line dereferences the pointer.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Attr().Value(QStringLiteral("id")), QStringLiteral("8"));
    EXPECT_EQ(t->FindNode(QStringLiteral("")), t->RootNode());
    EXPECT_EQ(t->FindNode(QStringLiteral("root/item/@id")), nullptr);
    EXPECT_EQ(t->FindNode(QStringLiteral("root/item[9]")), nullptr);

    TXmlBaumNode *first = t->FindNode(QStringLiteral("root/item"));
    EXPECT_EQ(t->FindWhere(QStringLiteral("root/item/@id"), QStringLiteral("7"), false), first);
    // Only the addressed item is tested, its siblings are not searched.
    EXPECT_EQ(t->FindWhere(QStringLiteral("root/item/@id"), QStringLiteral("8"), false), nullptr);
    // The overload taking a number matches the attribute text "8".
    EXPECT_EQ(t->FindWhere(QStringLiteral("root/item[2]/@id"), 8), second);
    // The last argument switches off the case comparison: abc finds AbC with true, and finds
    // nothing with false.
    EXPECT_EQ(t->FindWhere(QStringLiteral("root/item/@kind"), QStringLiteral("abc"), true), first);
    EXPECT_EQ(t->FindWhere(QStringLiteral("root/item/@kind"), QStringLiteral("abc"), false), nullptr);
    // Without an attribute step the value plays no part here: the item's own text is empty, yet
    // "whatever" still finds it.
    EXPECT_EQ(t->FindWhere(QStringLiteral("root/item"), QStringLiteral("whatever"), false), first);
}

// Follows one tree through a series of path writes, each building on the state the last one left,
// so the order of the calls matters for the final comparison.
TEST(XmlBaum, SetTextCreatesMissingElements)
{
    TXmlBaum t(QStringLiteral("root"));
    t.SetText(QStringLiteral("root/a/b"), QStringLiteral("x"));
    EXPECT_EQ(Written(t), QStringLiteral("<root>\r\n  <a>\r\n    <b>x</b>\r\n  </a>\r\n</root>\r\n"));
    t.SetText(QStringLiteral("root/a"), QStringLiteral("y")); // the text replaces the child
    EXPECT_EQ(t.Query(QStringLiteral("root/a")), QStringLiteral("y"));
    EXPECT_EQ(t.FindNode(QStringLiteral("root/a/b")), nullptr);

    t.SetText(QStringLiteral("root/c[5]"), 42); // one c, not five
    EXPECT_EQ(t.RootNode()->Count(), 2);
    EXPECT_EQ(t.Query(QStringLiteral("root/c")), QStringLiteral("42"));
    // Attributes keep the order in which they are added: id gets index 0 here and k, added further
    // down, gets index 1.
    t.SetText(QStringLiteral("root/c/@id"), QStringLiteral("k"));
    t.SetText(QStringLiteral("@ver"), 2);
    t.SetText(QStringLiteral("root/@ver"), 3); // set, not appended twice
    EXPECT_EQ(t.RootNode()->Attr().Count(), 1);
    // A value set anew in the middle keeps the others.
    t.SetText(QStringLiteral("root/c/@k"), QStringLiteral("w"));
    // The new value is longer than the old one, so it cannot simply take its place; the
    // neighbouring k must come through that unharmed.
    t.SetText(QStringLiteral("root/c/@id"), QStringLiteral("kk"));
    EXPECT_EQ(t.Query(QStringLiteral("root/c/@k")), QStringLiteral("w"));
    t.SetText(QStringLiteral("root/c/@id"), QStringLiteral("k"));
    // Index 1 is k, which leaves id alone for the written form expected at the end.
    t.FindNode(QStringLiteral("root/c"))->Attr().Delete(1);

    // Snapshot for the two refused writes that follow. They raise no error and must leave no
    // trace, not even the element n that stands before the empty step.
    const QString before = Written(t);
    t.SetText(QStringLiteral("other/a"), QStringLiteral("z")); // not the root's name
    t.SetText(QStringLiteral("root/n//x"), QStringLiteral("z")); // an empty step
    EXPECT_EQ(Written(t), before);
    EXPECT_EQ(before, QStringLiteral("<root ver=\"3\">\r\n  <a>y</a>\r\n  <c id=\"k\">42</c>\r\n</root>\r\n"));
}

TEST(XmlBaum, ReadingPacksWhitespaceAndKeepsWhatThePartsSay)
{
    // Each row is loaded and written again, so the second column shows the combined effect of
    // reader and writer. In the last row the bytes E4 and 80 are ä and € in windows-1252, which
    // shows that the declared encoding is used for decoding.
    const struct { const char *doc; const char *written; } cases[] = {
        // Mixed content: the text before a child is lost, the one after the last child
        // stays in the tree but is not written beside the children.
        {"<a>x<b/>y</a>", "<a>\r\n  <b/>\r\n</a>\r\n"},
        {"<a>  x \t\t y\r\n </a>", "<a>x y</a>\r\n"},
        {"<a>\n  <b>  </b>\n</a>", "<a>\r\n  <b/>\r\n</a>\r\n"},
        {"<a xml:space=\"preserve\">  x  </a>", "<a>  x  </a>\r\n"},
        {"<a b=\"1\" xml:space=\"preserve\" c=\"2\"> x </a>", "<a b=\"1\" c=\"2\"> x </a>\r\n"},
        // Normalisation stays off inside children and is switched on again at their end.
        {"<a xml:space=\"preserve\"><b>  y  </b>  z  </a>", "<a>\r\n  <b>  y  </b>\r\n</a>\r\n"},
        {"<a xml:space=\"preserve\">x\ny</a>", "<a xml:space=\"preserve\">x\r\ny</a>\r\n"},
        // An empty-element tag ends before its attributes are looked at.
        {"<e xml:space=\"preserve\"/>", "<e xml:space=\"preserve\" />\r\n"},
        {"<a><!--c--><?pi x?><![CDATA[ <raw> ]]></a>", "<a> &lt;raw&gt; </a>\r\n"},
        {"<a>1<!--c-->2</a>", "<a>2</a>\r\n"},
        {"<a t=\"&quot;&amp;'\">x &lt; y</a>", "<a t=\"&quot;&amp;&apos;\">x &lt; y</a>\r\n"},
        {"<p:a xmlns:p=\"urn:x\" p:k=\"1\"/>", "<p:a xmlns:p=\"urn:x\" p:k=\"1\" />\r\n"},
        // Entities of the internal subset are expanded, external ones never loaded.
        {"<!DOCTYPE a [<!ENTITY i \"II\"><!ENTITY x SYSTEM \"file:///etc/hostname\">]><a>1&i;&x;2</a>", "<a>1II2</a>\r\n"},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\xe4\x80</a>", "<a>ä€</a>\r\n"},
    };
    for (const auto &c : cases) {
        const auto t = Load(c.doc);
        EXPECT_EQ(Written(*t), QString::fromUtf8(c.written)) << c.doc;
    }
    // The text y is missing from the written form in the first row, yet a query still finds it in
    // the tree.
    EXPECT_EQ(Load("<a>x<b/>y</a>")->Query(QStringLiteral("a")), QStringLiteral("y"));
    // Reading takes xml:space off the element, even with the value default. The writer adds the
    // attribute itself for a text with a line break, which is why the x, line break, y row above
    // has it again.
    EXPECT_EQ(Load("<a xml:space=\"default\">x</a>")->RootNode()->Attr().Count(), 0);
}

TEST(XmlBaum, LoadingAppendsAndRefusesBrokenDocuments)
{
    TXmlBaum t(QStringLiteral("x"));
    // The root takes the name and attributes of the latest document while child elements pile up:
    // after both loads it is s with b="2", a is gone, and one stands before two. A caller who
    // wants just the new document must clear the tree or take a fresh one.
    t.LoadFromString("<r a=\"1\"><one/></r>");
    t.LoadFromString("<s b=\"2\"><two/></s>");
    EXPECT_EQ(Written(t), QStringLiteral("<s b=\"2\">\r\n  <one/>\r\n  <two/>\r\n</s>\r\n"));

    t.LoadFromString(""); // no element: nothing changes
    t.LoadFromString("<?xml version=\"1.0\"?><!-- only a comment -->");
    EXPECT_EQ(t.RootNode()->Count(), 2);

    EXPECT_THROW(t.LoadFromFile(TestEnv::NewTempDir() + QStringLiteral("/missing.xml")), EFOpenError);
}

// Documents that are not well-formed are refused with the error and where it is; what was
// read before stays in the tree.
TEST(XmlBaum, BrokenDocumentsAreRefusedWhereTheyBreak)
{
    // Builds a0 to a39 and then a17 once more, so that a repeated name is also found among many
    // attributes and not just between two neighbours.
    QByteArray manyDuplicate = "<a";
    for (int i = 0; i < 40; ++i)
        manyDuplicate += " a" + QByteArray::number(i) + "='1'";
    manyDuplicate += " a17='2'/>";
    // The error column is a prefix, so rows without a position leave it open. Lines and columns
    // count from 1 and mostly point at the start of the offending piece: in the first row the tags
    // a and b fill columns 1 to 6, and the wrong end tag begins at 7. In the last row a0 has 16
    // characters and each further entity repeats the one before 16 times, so a4 reaches exactly
    // 1048576 and a5 would come to 16777216, beyond the bound.
    const struct {
        QByteArray doc;
        const char *error;
    } cases[] = {
        {"<a><b></a>", "XML: Opening and ending tag mismatch (line 1, column 7)"},
        {"<a>x", "XML: Premature end of document (line 1, column 5)"},
        {"junk", "XML: Start tag expected (line 1, column 1)"},
        {"<a>\xff</a>", "XML: The document holds bytes that are no text in its encoding (line 1, column 4)"},
        {"<a>\n<b c='1' c='2'/></a>", "XML: Attribute 'c' redefined (line 2, column 10)"},
        {manyDuplicate, "XML: Attribute 'a17' redefined"},
        {"<a b=1/>", "XML: Expected a quoted attribute value (line 1, column 6)"},
        {"<a b='1'c='2'/>", "XML: Invalid attribute (line 1, column 9)"},
        {"<a b='<'/>", "XML: '<' in an attribute value (line 1, column 7)"},
        {"<a>&nbsp;</a>", "XML: Entity 'nbsp' is not declared (line 1, column 4)"},
        {"<a>&#1;</a>", "XML: Invalid character reference (line 1, column 4)"},
        {"<a>&#x110000;</a>", "XML: Invalid character reference"},
        {"<a>&amp</a>", "XML: Invalid entity reference"},
        {"<a>\x01</a>", "XML: The document holds a character XML does not allow (U+0001) (line 1, column 4)"},
        {"<a>]]></a>", "XML: ']]>' in content (line 1, column 4)"},
        {"<a><!-- x -- y --></a>", "XML: '--' in a comment"},
        {"<!-- c --><?xml version='1.0'?><a/>", "XML: An XML declaration not at the start of the document (line 1, column 11)"},
        {"<?xml version='2.0'?><a/>", "XML: The XML version 2.0 is not supported"},
        {"<?xml version='1.0' encoding='x-none'?><a/>", "XML: The encoding x-none is not supported (line 1, column 0)"},
        {"<![CDATA[x]]><a/>", "XML: A CDATA section outside the document element"},
        {"<a><!DOCTYPE a></a>", "XML: A document type declaration out of place"},
        {"</a>", "XML: An end tag without start tag"},
        {"<1a/>", "XML: Invalid element name (line 1, column 2)"},
        // Entities: recursion, nesting and expansion are bounded; markup in them is not read.
        {"<!DOCTYPE a [<!ENTITY e '&e;'>]><a>&e;</a>", "XML: Entity 'e' refers to itself"},
        {"<!DOCTYPE a [<!ENTITY e '<b/>'>]><a>&e;</a>", "XML: An entity holds markup, which is not read"},
        {"<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/hostname'>]><a b='&e;'/>", "XML: The external entity 'e' in an attribute value"},
        {"<!DOCTYPE a [<!ENTITY a0 'xxxxxxxxxxxxxxxx'>"
         "<!ENTITY a1 '&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;'>"
         "<!ENTITY a2 '&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;'>"
         "<!ENTITY a3 '&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;'>"
         "<!ENTITY a4 '&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;'>"
         "<!ENTITY a5 '&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;'>]><a>&a5;</a>",
         "XML: Entities expand to more than 1048576 characters"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.doc.toStdString());
        // A fresh tree for each row, since a failed load keeps the part it has read.
        TXmlBaum b(QStringLiteral("x"));
        QString error;
        // A load that wrongly succeeds leaves the error empty, which fails the prefix check below.
        // An exception of an unrelated type is not caught here and ends the test.
        try {
            b.LoadFromString(c.doc);
        } catch (const EXmlBaumError &e) {
            error = e.Message();
        }
        EXPECT_TRUE(error.startsWith(QLatin1String(c.error))) << error.toStdString();
    }
    // What came before the error stays.
    TXmlBaum partial(QStringLiteral("x"));
    // There is no rollback: the root has already become r and its finished children can be
    // queried. Whoever catches the error holds a partly filled tree.
    EXPECT_THROW(partial.LoadFromString("<r><a>1</a><b>2</b><c>"), EXmlBaumError);
    EXPECT_EQ(partial.Query(QStringLiteral("r/b")), QStringLiteral("2"));
}

// Well-formed documents in the forms other programs write them: byte order marks, UTF-16 either
// way round, single quotes, references of every kind, blanks in attribute values, declarations
// the parser does not read, and whatever follows the document element.
TEST(XmlBaum, DocumentsInEveryWellFormedShapeLoad)
{
    // Encodes by hand: a byte order mark, then each 16-bit unit in the wanted byte order. Going
    // through QChar splits a character beyond U+FFFF into its two surrogates, so 😀 (U+1F600)
    // becomes D83D DE00 and goes out in little endian as 3D D8 00 DE.
    const auto utf16 = [](const QString &text, bool bigEndian) {
        QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
        for (const QChar c : text) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
        }
        return out;
    };
    const QString umlauts = QString::fromUtf8("<a n='Grüße 😀'>ä</a>");
    // Some rows rest on fine points of XML. In an attribute value a tab, a line feed and a CR LF
    // pair each turn into one blank, while the reference &#10; stays a real line break. The first
    // declaration of an entity wins, so e is "A&" and not "second". An undeclared entity is passed
    // over where the document names an external subset or a parameter entity that could have
    // declared it; without these the previous test expects an error.
    const struct {
        QByteArray doc;
        const char *expr;
        const char *value;
    } cases[] = {
        {"\xEF\xBB\xBF<a>\xC3\xA4</a>", "a", "ä"},
        {utf16(umlauts, false), "a/@n", "Grüße 😀"},
        {utf16(umlauts, true), "a", "ä"},
        {"<a n=\"x'y\" m='x\"y'/>", "a/@m", "x\"y"},
        {"<a>&#65;&#x42;&#x1F600;&lt;&gt;&amp;&apos;&quot;</a>", "a", "AB😀<>&'\""},
        {"<a n='1\t2\n3\r\n4&#10;5'/>", "a/@n", "1 2 3 4\n5"},
        {"<a xml:space='preserve'>1\r\n2\r3</a>", "a", "1\n2\n3"},
        {"<?xml version='1.0' standalone='yes'?>\n<!-- c --><?pi x?>\n<a>x</a>\n<!-- after --><?pi?>\n", "a", "x"},
        {"<!DOCTYPE a PUBLIC '-//x//EN' 'a.dtd' [<!ELEMENT a (#PCDATA)><!ATTLIST a n CDATA 'd>'><!-- ] -->"
         "<!ENTITY e \"&#65;&amp;\"><!ENTITY e 'second'><?pi ]?><?p?>]><a n='&e;'>&e;&undeclared;</a>",
         "a/@n", "A&"},
        {"<!DOCTYPE a [%pe;<!ENTITY e 'v'>]><a>&e;&from-pe;</a>", "a", "v"},
        {"<a:b xmlns:a='urn:x' a:c='1'><d.e-f_g\xC2\xB7/></a:b>", "a:b/@a:c", "1"},
        {"<a>x</a>not read", "a", "x"},
    };
    for (const auto &c : cases) {
        // Shown as hex because the UTF-16 documents contain zero bytes and are not readable as
        // UTF-8.
        SCOPED_TRACE(c.doc.toHex().toStdString());
        TXmlBaum t(QStringLiteral("x"));
        try {
            t.LoadFromString(c.doc);
        } catch (const EXmlBaumError &e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
        EXPECT_EQ(t.Query(QString::fromUtf8(c.expr)), QString::fromUtf8(c.value));
    }
}

// Fixes the layout byte for byte: CR LF line ends, two blanks per level, and a blank before the
// closing slash just where an empty element has attributes.
TEST(XmlBaum, WritesDeclarationIndentationAndEmptyElements)
{
    TXmlBaum t(QStringLiteral("root"), encUtf8);
    t.RootNode()->SetAttr(QStringLiteral("a"), 1);
    t.RootNode()->AddTextNode(QStringLiteral("name"), QStringLiteral("M&M"));
    t.RootNode()->AddNode(QStringLiteral("empty"));
    t.RootNode()->AddNode(QStringLiteral("attr"))->SetAttr(QStringLiteral("k"), QStringLiteral("<\"v\">"));
    EXPECT_EQ(t.SaveToString(encUtf8),
              QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                         "<root a=\"1\">\r\n"
                         "  <name>M&amp;M</name>\r\n"
                         "  <empty/>\r\n"
                         "  <attr k=\"&lt;&quot;v&quot;&gt;\" />\r\n"
                         "</root>\r\n"));
    // Empty elements now get a start and an end tag, and the document type line goes between the
    // declaration and the root.
    t.SetWriteEETs(false);
    t.SetDTDc(QStringLiteral("<!DOCTYPE root>"));
    EXPECT_EQ(t.SaveToString(encUtf8),
              QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                         "<!DOCTYPE root>\r\n"
                         "<root a=\"1\">\r\n"
                         "  <name>M&amp;M</name>\r\n"
                         "  <empty></empty>\r\n"
                         "  <attr k=\"&lt;&quot;v&quot;&gt;\"></attr>\r\n"
                         "</root>\r\n"));
    // Control characters are dropped; line breaks become CR LF and preserve the blanks.
    TXmlBaum c(QStringLiteral("c"));
    c.RootNode()->SetText(QStringLiteral("a\x07\tb\nc\rd"));
    EXPECT_EQ(Written(c), QStringLiteral("<c xml:space=\"preserve\">a\tb\r\nc\r\nd</c>\r\n"));
}

// Every encoding byte for byte as iconv converts the same document, and each file is
// well-formed for xmllint and reads back to the same texts.
TEST(XmlBaum, EncodingsAreByteExact)
{
    // Each text uses only characters its encoding can hold, as iconv would otherwise fail. The
    // name UTF-16LE makes iconv write no byte order mark, so the string saved as encUtf16 must not
    // begin with one either.
    const struct { TCharEncoding enc; const char *iconv; const char *text; } cases[] = {
        {encUsAscii, "US-ASCII", "Gruesse <&>"},
        {encUtf8, "UTF-8", "Grüße € Ω łódź 😀"},
        {encUtf16, "UTF-16LE", "Grüße € Ω łódź 😀"},
        {encWindows1250, "WINDOWS-1250", "Łódź, Čeština"},
        {encWindows1251, "WINDOWS-1251", "Привет, мир"},
        {encWindows1252, "WINDOWS-1252", "Grüße, 5 € – „gut“"},
        {encWindows1253, "WINDOWS-1253", "Ωμέγα"},
        {encWindows1257, "WINDOWS-1257", "Ąžuolas, ų"},
        {encIso8859_1, "ISO-8859-1", "Grüße ÿ ©"},
    };
    const QString dir = TestEnv::NewTempDir();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.iconv);
        const QString text = QString::fromUtf8(c.text);
        TXmlBaum t(QStringLiteral("patient"));
        t.SetText(QStringLiteral("patient/name"), text);
        t.SetText(QStringLiteral("patient/@note"), text);
        const QString lower = CharEncodingName(c.enc).toLower();
        // The ampersand has to be replaced first. Done last, it would also hit the references just
        // made and turn &lt; into &amp;lt;. For the first row the result is "Gruesse
        // &lt;&amp;&gt;".
        const QString escaped = QString(text).replace(QLatin1String("&"), QLatin1String("&amp;")).replace(QLatin1String("<"), QLatin1String("&lt;")).replace(QLatin1String(">"), QLatin1String("&gt;"));
        // Both values go into one arg call, which fills the places in a single pass, so a percent
        // sign in the text could not be taken for another place. The text appears twice, as
        // attribute and as element.
        const QString expected = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\" ?>\r\n<patient note=\"%2\">\r\n  <name>%2</name>\r\n</patient>\r\n").arg(lower, escaped);
        const QByteArray bytes = t.SaveToString(c.enc);
        EXPECT_EQ(bytes, Iconv(expected.toUtf8(), c.iconv));

        const QString file = dir + QStringLiteral("/%1.xml").arg(lower);
        t.SaveToFile(file, c.enc);
        EXPECT_EQ(XmllintErrors(file), QString());
        TXmlBaum back(QStringLiteral("x"));
        // The loader is not told the encoding and has to find it from the file itself.
        back.LoadFromFile(file);
        EXPECT_EQ(back.Query(QStringLiteral("patient/name")), text);
        EXPECT_EQ(back.Query(QStringLiteral("patient/@note")), text);
    }
}

// A character the encoding cannot hold is written as a character reference, not as "?".
TEST(XmlBaum, UnrepresentableCharactersBecomeReferences)
{
    // References are hexadecimal with capital digits and no leading zeros: Ł is U+0141 and becomes
    // &#x141;. The emoji takes two UTF-16 units in memory but must give the single reference
    // &#x1F600;. Characters the encoding does hold stay as they are.
    const struct { TCharEncoding enc; const char *text; const char *written; } cases[] = {
        {encWindows1252, "Łukasz Ω", "&#x141;ukasz &#x3A9;"},
        {encUsAscii, "Müller", "M&#xFC;ller"},
        {encIso8859_1, "5 € 😀", "5 &#x20AC; &#x1F600;"},
    };
    for (const auto &c : cases) {
        TXmlBaum t(QStringLiteral("p"));
        t.SetSaveProlog(false);
        t.RootNode()->SetText(QString::fromUtf8(c.text));
        t.RootNode()->SetAttr(QStringLiteral("a"), QString::fromUtf8(c.text));
        EXPECT_EQ(t.SaveToString(c.enc), QByteArray("<p a=\"") + c.written + "\">" + c.written + "</p>\r\n") << c.text;
        TXmlBaum back(QStringLiteral("x"));
        // No declaration was written, but the saved bytes are plain ASCII once the references
        // stand in for the other characters, so they read back without knowing the encoding.
        back.LoadFromString(t.SaveToString(c.enc));
        EXPECT_EQ(back.Query(QStringLiteral("p")), QString::fromUtf8(c.text));
    }
}

TEST(XmlBaum, NodesCopyAndClear)
{
    const auto src = Load("<r v=\"1\"><a x=\"2\">t</a><b><c/></b></r>");
    // The target starts with its own root name, charset, child and document type, so that anything
    // CopyFrom failed to replace could show up in the comparisons.
    TXmlBaum copy(QStringLiteral("old"), encUtf8);
    copy.RootNode()->AddNode(QStringLiteral("gone"));
    copy.SetDTDc(QStringLiteral("<!DOCTYPE old>"));
    copy.CopyFrom(*src);
    EXPECT_EQ(Written(copy), Written(*src));
    EXPECT_EQ(copy.Charset(), src->Charset());
    src->SetText(QStringLiteral("r/a"), QStringLiteral("changed"));
    EXPECT_EQ(copy.Query(QStringLiteral("r/a")), QStringLiteral("t")); // a deep copy

    TXmlBaumNode *a = copy.FindNode(QStringLiteral("r/a"));
    // The second argument is what comes back when there is no child of that name.
    EXPECT_EQ(a->SubNodeText(QStringLiteral("none"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    a->AddNode(QStringLiteral("child")); // a child clears the text
    EXPECT_EQ(a->Text(), QString());
    EXPECT_TRUE(copy.FindNode(QStringLiteral("r/b/c"))->IsEmptyElement());
    EXPECT_EQ(copy.RootNode()->Attr().Name(0), QStringLiteral("v"));
    EXPECT_EQ(copy.RootNode()->Attr().Count(), 1);
    // An index past the last attribute gives an empty name instead of failing.
    EXPECT_EQ(copy.RootNode()->Attr().Name(1), QString());

    // Changed before clearing to show what Clear resets and what it keeps: the charset goes to
    // windows-1252 and the document type is dropped, but the choice about empty elements survives,
    // so the new root is written with two tags.
    copy.SetWriteEETs(false);
    copy.Clear(QStringLiteral("fresh"));
    EXPECT_EQ(copy.Charset(), encWindows1252);
    EXPECT_EQ(copy.DTDc(), QString());
    EXPECT_FALSE(copy.WriteEETs());
    EXPECT_EQ(Written(copy), QStringLiteral("<fresh></fresh>\r\n"));
}

// Hostile but well-formed documents are refused with the loader's error, quickly and without
// exhausting the stack; documents within the bounds load and save as before.
// Elements freed and made anew, more of them than one chunk of the store holds, more names
// than it shares, and texts and names too long to be packed: the tree stays what was built.
TEST(XmlBaum, LargeAndChangedTreesStayWhole)
{
    TXmlBaum t(QStringLiteral("r"));
    TXmlBaumNode *root = t.RootNode();
    // Repeating the build and release makes later rounds work with places freed by earlier ones; a
    // place handed out twice or left with old content would upset the counts, names or values
    // checked in each round.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TXmlBaumNode *list = root->AddNode(QStringLiteral("list"));
        for (int i = 0; i < 70000; ++i)
            list->AddNode(QStringLiteral("n%1").arg(i))->SetAttr(QStringLiteral("i"), i);
        EXPECT_EQ(list->Count(), 70000);
        EXPECT_EQ(list->FindNode(QStringLiteral("n69999"))->Attr().Value(QStringLiteral("i")), QStringLiteral("69999"));
        EXPECT_EQ(list->Last()->Name(), QStringLiteral("n69999"));
        list->SetText(QStringLiteral("freed")); // the children's places are used again
        EXPECT_TRUE(list->IsEmpty());
        EXPECT_EQ(list->Text(), QStringLiteral("freed"));
    }
    EXPECT_EQ(root->Count(), 3);
    EXPECT_EQ(Written(t), QStringLiteral("<r>\r\n") + QStringLiteral("  <list>freed</list>\r\n").repeated(3) + QStringLiteral("</r>\r\n"));

    // Attribute values and texts given from the element itself.
    TXmlBaumNode *e = root->AddTextNode(QStringLiteral("e"), QStringLiteral("text"));
    e->Attr().Add(QStringLiteral("a"), QStringLiteral("1"));
    // Here and in the next two lines the argument is read from the very element being changed. The
    // value must still be intact when it is stored, even if the store moves or releases the old
    // one to make room.
    e->Attr().Add(QStringLiteral("b"), e->Attr().ValueAt(0));
    e->Attr().SetValue(0, e->Attr().ValueAt(1));
    e->SetText(e->Text() + e->Text());
    EXPECT_EQ(Written(t).section(QStringLiteral("\r\n"), 4, 4), QStringLiteral("  <e a=\"1\" b=\"1\">texttext</e>"));
    e->Attr().Clear();
    EXPECT_TRUE(e->Attr().IsEmpty());
    EXPECT_EQ(e->Text(), QStringLiteral("texttext"));

    // Loaded: a long name, a long value, a long text, and names beyond those shared.
    const QByteArray name(20000, 'n'), text(100000, 'x');
    // The first child has a name of 20000 and a value and text of 100000 characters each; the loop
    // then adds 70000 elements, each with an element name and an attribute name of its own.
    QByteArray doc = "<r><" + name + " v=\"" + text + "\">" + text + "</" + name + ">";
    for (int i = 0; i < 70000; ++i)
        doc += "<u" + QByteArray::number(i) + " a" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"/>";
    // A second u69999 at the very end shows that equal names are still recognised as equal after
    // so many different ones, since the query for index 2 has to find it.
    doc += "<u69999>late</u69999></r>";
    const auto loaded = Load(doc);
    const TXmlBaumNode *first = loaded->RootNode()->First();
    EXPECT_EQ(first->Name(), QString::fromLatin1(name));
    EXPECT_EQ(first->Attr().Value(QStringLiteral("v")), QString::fromLatin1(text));
    EXPECT_EQ(first->Text(), QString::fromLatin1(text));
    EXPECT_EQ(loaded->Query(QStringLiteral("r/u69999/@a69999")), QStringLiteral("69999"));
    EXPECT_EQ(loaded->Query(QStringLiteral("r/u69999[2]")), QStringLiteral("late"));
    // The long-named child, the 70000 numbered ones and the late one: 1 + 70000 + 1.
    EXPECT_EQ(loaded->RootNode()->Count(), 70002);

    // Clearing gives everything back; the root stays where it was.
    loaded->Clear(QStringLiteral("again"));
    // Pointers to the root stay usable across a load, which renames the root object instead of
    // making a new one.
    const TXmlBaumNode *rootBefore = loaded->RootNode();
    loaded->LoadFromString("<s><x>1</x></s>");
    EXPECT_EQ(loaded->RootNode(), rootBefore);
    EXPECT_EQ(Written(*loaded), QStringLiteral("<s>\r\n  <x>1</x>\r\n</s>\r\n"));
}

TEST(XmlBaum, DocumentsBeyondTheBoundsAreRefused)
{
    // Gives elements nested inside each other, the outermost counting as level 1: nested(2) is
    // <a><a></a></a>.
    const auto nested = [](int Levels) { return QByteArray("<a>").repeated(Levels) + QByteArray("</a>").repeated(Levels); };
    // The names all differ, so the document runs into the attribute bound and not into the check
    // for repeated names.
    QByteArray manyAttributes = "<a";
    for (int i = 0; i < 40000; ++i)
        manyAttributes += " a" + QByteArray::number(i) + "=\"\"";
    manyAttributes += "/>";
    // Exactly as many attributes as allowed. The equals signs inside the values and the comment
    // must not be counted as further attributes, or this document would be refused.
    QByteArray fewAttributes = "<a";
    for (int i = 0; i < XmlMaxAttributes; ++i)
        fewAttributes += " a" + QByteArray::number(i) + "='x=y'";
    fewAttributes += "><!-- a=b c=d --><b/></a>";
    const struct {
        const char *name;
        QByteArray document;
        const char *error; // "" = loads
    } cases[] = {
        {"60,000 levels", nested(60000), "XML: Elements are nested deeper than 1000 levels (line 1, column"},
        {"one level too deep", nested(XmlMaxDepth + 1), "XML: Elements are nested deeper than 1000 levels (line 1, column"},
        {"deepest allowed", nested(XmlMaxDepth), ""},
        {"40,000 attributes", "<r>\n  " + manyAttributes + "</r>", "XML: An element has more than 1000 attributes (line 2, column 3)"},
        {"attributes allowed", fewAttributes, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer t;
        t.start();
        TXmlBaum tree(QStringLiteral("x"));
        QString error;
        try {
            tree.LoadFromString(c.document);
        } catch (const EXmlBaumError &e) {
            error = e.Message();
        }
        // Covers the load alone and also applies to the refused documents: the bound has to stop
        // the work early, not after everything has been read.
        EXPECT_LT(t.elapsed(), 2000);
        if (*c.error) {
            EXPECT_TRUE(error.startsWith(QLatin1String(c.error))) << error.toStdString();
        } else {
            EXPECT_EQ(error.toStdString(), "");
            const QByteArray saved = tree.SaveToString(encUtf8);
            // Indentation grows with the square of the depth. At 1000 levels the start tags need
            // about 1 million blanks and the end tags as many again, so roughly 2 MB come out,
            // which fits below 4 MB.
            EXPECT_LT(saved.size(), 4 * 1024 * 1024);
            TXmlBaum back(QStringLiteral("x"));
            back.LoadFromString(saved);
            // Compared with the first save and not with the source document, whose quotes and
            // layout are not kept. Saving, loading and saving again must give the same bytes.
            EXPECT_EQ(back.SaveToString(encUtf8), saved);
        }
    }

    // A tree built deeper than any loader reads is not saved.
    TXmlBaum deep(QStringLiteral("a"));
    // The root is already level 1, so adding XmlMaxDepth elements below it makes the tree one
    // level too deep.
    TXmlBaumNode *node = deep.RootNode();
    for (int i = 0; i < XmlMaxDepth; ++i)
        node = node->AddNode(QStringLiteral("a"));
    EXPECT_THROW(deep.SaveToString(encUtf8), EXmlBaumError);

    // A file above the size bound is refused before it is read (a sparse file).
    const QString big = TestEnv::NewTempDir() + QStringLiteral("/big.xml");
    {
        // The inner block closes the file before the loader opens it. Resizing sets the length
        // without writing data, so the test needs hardly any disk space.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(XmlMaxDocumentSize + 1));
    }
    TXmlBaum tree(QStringLiteral("x"));
    EXPECT_THROW(tree.LoadFromFile(big), EXmlBaumError);
}

namespace {

// Reads one value from the process status, where a line looks like "VmRSS:   12345 kB": the field
// name is cut off, the blanks are trimmed and the first word is the number in kB. The name must be
// given with its colon. If the file cannot be opened or has no such line, the result is -1.
long StatusKb(const char *Field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(Field))
            return line.mid(qsizetype(strlen(Field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A document of Elements of Shape's elements under one root, about Bytes bytes.
QByteArray ShapedDocument(const char *Shape, qsizetype Bytes, int &Elements)
{
    QByteArray doc = "<r>";
    Elements = 0;
    // The loop step stores the count after each finished element, so Elements matches the document
    // when the loop ends. The size is tested before an element is added, so the document can
    // exceed Bytes by up to one element and the closing root tag.
    for (int i = 0; doc.size() < Bytes; Elements = ++i) {
        if (qstrcmp(Shape, "empty") == 0) {
            doc += "<a/>";
        } else if (qstrcmp(Shape, "text") == 0) {
            doc += "<a>t</a>";
        } else if (qstrcmp(Shape, "unique elements") == 0) {
            doc += "<a" + QByteArray::number(i) + "/>";
        } else {
            // Shapes not named in the branches above land here with 10 attributes. For "unique
            // attributes" the numbers run on across elements, so element 2 begins with a20;
            // otherwise each element starts again at a0.
            const int attributes = qstrcmp(Shape, "1000 attributes") == 0 ? 1000 : 10;
            doc += "<e";
            for (int a = 0; a < attributes; ++a)
                doc += " a" + QByteArray::number(qstrcmp(Shape, "unique attributes") == 0 ? qint64(i) * attributes + a : a) + "=\"v\"";
            doc += "/>\r\n";
        }
    }
    return doc + "</r>";
}

} // namespace

// Loading takes at most about 8 bytes per byte of the document at its peak (the document's
// text and the tree), whatever its shape; elements of a few bytes took 25 to 40 times.
TEST(XmlBaum, LoadingTakesAtMostEightTimesTheDocumentsSize)
{
    // A null lastName stands for numbered names, whose expected value is worked out from the
    // element count further down.
    const struct {
        const char *shape;
        const char *lastName;
        int lastAttributes;
        const char *lastText;
    } cases[] = {
        {"10 attributes", "e", 10, ""},
        {"1000 attributes", "e", 1000, ""},
        {"empty", "a", 0, ""},
        {"text", "a", 0, "t"},
        {"unique attributes", "e", 10, ""},
        {"unique elements", nullptr, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        int elements;
        // About 4 MiB, built before the starting value is taken, so the source bytes are not part
        // of the measured growth.
        const QByteArray doc = ShapedDocument(c.shape, 4 << 20, elements);
        // Hands freed heap memory back to the system. Otherwise the load could fill pages that
        // already count as resident, and the growth would look smaller than it is.
        malloc_trim(0);
        {
            // The peak resident memory is counted from here.
            QFile clear(QStringLiteral("/proc/self/clear_refs"));
            // Writing 5 to clear_refs sets the kernel's peak value (VmHWM) back to the current
            // resident size; without it the peak of an earlier shape would be measured. The end of
            // the block closes the file, which flushes the buffered byte before the load begins.
            ASSERT_TRUE(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1) << "the peak resident memory cannot be reset";
        }
        const long before = StatusKb("VmRSS:");
        TXmlBaum tree(QStringLiteral("x"));
        tree.LoadFromString(doc);
        // Growth from the starting size to the peak, turned from kB into bytes and divided by the
        // document's size. For a document of 4194304 bytes, a growth of 20480 kB gives 5.0, and
        // the limit of 8 is reached at 32768 kB.
        const double perByte = double(StatusKb("VmHWM:") - before) * 1024 / double(doc.size());
        EXPECT_LT(perByte, 8.0);
        // Stores the measured value in the test report, with blanks in the shape's name replaced
        // to make a plain key such as peak_bytes_per_document_byte_1000_attributes.
        RecordProperty("peak_bytes_per_document_byte_" + QByteArray(c.shape).replace(' ', '_').toStdString(),
                       QString::number(perByte, 'f', 2).toStdString());

        // Everything is there.
        const TXmlBaumNode *last = tree.RootNode()->Last();
        // The checks below dereference the last element, so the test stops here if there is none.
        ASSERT_TRUE(last);
        EXPECT_EQ(tree.RootNode()->Count(), elements);
        // Numbered elements start at a0, so the last one carries the count minus one.
        EXPECT_EQ(last->Name(), c.lastName ? QString::fromLatin1(c.lastName) : QStringLiteral("a%1").arg(elements - 1));
        EXPECT_EQ(last->Attr().Count(), c.lastAttributes);
        if (c.lastAttributes > 0)
            EXPECT_EQ(last->Attr().Value(c.lastAttributes - 1), QStringLiteral("v"));
        EXPECT_EQ(last->Text(), QLatin1String(c.lastText));
    }
}
