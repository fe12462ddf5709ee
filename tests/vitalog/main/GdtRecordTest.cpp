// The GDT record: line lengths, the record length in each form, the name fields in the OEM
// code page, and the request parser over the sample request and its variations.

#include "GdtFixture.h"
#include "vitalog/main/UntGdtRecord.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Checks the record builder, its encoder, the reader and the request parser on byte arrays alone,
// with no database or files. The writing tests build a record with Add and AddLengthLine, encode
// it and compare bytes written out by hand, then let GdtLineCheck count the lengths independently.
// The request tests mostly change one field of GdtSample(), write it with GdtFile() and parse it,
// so a refusal points to that field. Pages, the default code pages, is shared by the tests that
// read and is not changed.
const TGdtCodePages Pages;

QString Field(const QList<TGdtField> &Fields, int Id)
{
    for (const TGdtField &f : Fields)
        if (f.Id == Id)
            return f.Content;
    return QStringLiteral("<none>");
}

// The sample request in the UTF-8 form (whose 8100 is not compared with the size) with comment
// lines (6227) of valid lengths up to Size bytes; one byte more from 100,000 on, where 8100
// takes six digits.
QByteArray PaddedUtf8Request(qint64 Size)
{
    // The sample's first name has its umlaut as a CP437 byte, which is not valid UTF-8 and would
    // get the request refused for a reason other than its size.
    TGdtTestLines lines = GdtWith(GdtSample(), "3102", QStringLiteral("Jörg").toUtf8());
    // The bytes still missing. Size has to exceed the sample's by at least 9, the shortest
    // possible line.
    qint64 rest = Size - GdtFile(lines, true).size();
    while (rest > 0) {
        qint64 line = std::min<qint64>(rest, 999); // a line's length has three digits
        // With 1003 bytes left, a full line of 999 would leave 4, too few for a line. Taking 989
        // instead leaves 14, which is a comment line of 5 characters.
        if (rest - line > 0 && rest - line < 10)
            line -= 10; // the last line needs its 9 bytes of length, identifier and CR LF
        // Of the line's bytes, 3 are the length, 4 the identifier and 2 the CR LF; the rest is
        // content.
        lines.append({"6227", QByteArray(line - 9, 'x')});
        rest -= line;
    }
    return GdtFile(lines, true);
}

TEST(GdtRecord, LineAndRecordLengths)
{
    TGdtRecord r;
    r.AddGdtLine(QStringLiteral("6228abcdef")); // 10 characters
    // The length covers the whole line: 3 digits, 10 characters and CR LF make 15.
    EXPECT_EQ(r.Lines().constFirst(), QStringLiteral("0156228abcdef"));
    r.AddGdtLine(QStringLiteral("6228") + QString(1000, QLatin1Char('x')));
    // 1004 characters give 1009, and the prefix grows to four digits rather than losing one.
    EXPECT_TRUE(r.Lines().constLast().startsWith(QStringLiteral("10096228x"))) << "never cut to three digits";

    // An 8-bit file of exactly 900 bytes.
    TGdtRecord ansi;
    ansi.Add(QStringLiteral("8000"), QStringLiteral("6310"));
    // The 8100 line is added before the long line, yet has to hold the final size: the number is
    // filled in by Encode, once the whole record is known.
    ansi.AddLengthLine();
    // 13 bytes are the 8000 line, 14 the 8100 line and 9 this line's own frame, which leaves 864
    // characters for the content.
    ansi.Add(QStringLiteral("6228"), QString(900 - 13 - 14 - 9, QLatin1Char('y')));
    const QByteArray file = ansi.Encode(TGdtWriteForm());
    ASSERT_EQ(file.size(), 900);
    EXPECT_TRUE(file.contains("\r\n014810000900\r\n"));
    EXPECT_EQ(GdtLineCheck(file, false), QString());

    // UTF-8: the umlaut is one character of its line and two bytes of the file.
    TGdtRecord utf;
    utf.Add(QStringLiteral("8000"), QStringLiteral("6310"));
    utf.AddLengthLine();
    utf.Add(QStringLiteral("3101"), QStringLiteral("Müller"));
    // A default TGdtWriteForm is the 8-bit form. With Utf8 set the byte order mark is on by
    // default, so the second form has to turn it off.
    TGdtWriteForm bom;
    bom.Utf8 = true;
    TGdtWriteForm plain = bom;
    plain.Bom = false;
    // The same record is encoded twice, in two forms. Each result has to carry its own size, 46
    // bytes with the mark and 43 without it, so nothing of the first encoding may stay in the
    // record.
    const QByteArray withBom = utf.Encode(bom);
    const QByteArray withoutBom = utf.Encode(plain);
    EXPECT_TRUE(withBom.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(withBom.size(), withoutBom.size() + 3);
    EXPECT_TRUE(withoutBom.contains("0153101M\xC3\xBCller\r\n"));
    EXPECT_TRUE(withBom.contains(QByteArray("8100") + QByteArray::number(withBom.size()).rightJustified(5, '0')));
    EXPECT_TRUE(withoutBom.contains(QByteArray("8100") + QByteArray::number(withoutBom.size()).rightJustified(5, '0')));
    EXPECT_EQ(withoutBom.size(), 13 + 14 + 15 + 1) << "one byte more than characters";
    EXPECT_EQ(GdtLineCheck(withBom, true), QString());
    EXPECT_EQ(GdtLineCheck(withoutBom, true), QString());
}

TEST(GdtRecord, NameFieldsInTheOemCodePage)
{
    TGdtRecord r;
    r.Add(QStringLiteral("8000"), QStringLiteral("6310"));
    r.AddLengthLine();
    // The third argument marks a name field, which the 8-bit form writes in the OEM code page;
    // without it a field goes out in 1252, like the 3105 below.
    r.Add(QStringLiteral("3101"), QStringLiteral("Müller"), true);
    r.Add(QStringLiteral("3105"), QStringLiteral("Ü-1"));
    r.Add(QStringLiteral("3107"), QStringLiteral("Straße €"), true);
    const QByteArray file = r.Encode(TGdtWriteForm());
    EXPECT_TRUE(file.contains("3101M\x81ller\r\n")) << "CP437 0x81, unassigned in 1252";
    EXPECT_TRUE(file.contains("3105\xDC-1\r\n")) << "other fields in 1252";
    // The e is written as \x65 because, as a plain letter, it would be taken as another digit of
    // \xE1.
    EXPECT_TRUE(file.contains("3107Stra\xE1\x65 ?\r\n")) << "no OEM code: ?";
    QList<TGdtField> fields;
    ASSERT_TRUE(ReadGdtRecord(file, false, Pages, fields));
    // The reader is not told which fields are names; it has to choose the code page by the
    // identifier, or the 0x81 would not come back as ü.
    EXPECT_EQ(Field(fields, 3101), QStringLiteral("Müller"));
    EXPECT_EQ(Field(fields, 3105), QStringLiteral("Ü-1"));

    QString error;
    QByteArray broken = file;
    // Raises the name line's prefix from 15 to 16 and leaves its content alone, so only the length
    // check can object.
    broken.replace("0153101", "0163101");
    EXPECT_FALSE(ReadGdtRecord(broken, false, Pages, fields, &error));
    EXPECT_FALSE(error.isEmpty());
    // The added line is itself well formed, 9 bytes with prefix 009; the file is now 9 bytes
    // longer than its 8100 says.
    EXPECT_FALSE(ReadGdtRecord(file + "0099000\r\n", false, Pages, fields)) << "8100 no longer the size";
}

TEST(GdtRequest, TheSampleRequest)
{
    TGdtRequest r;
    ASSERT_TRUE(ParseGdtRequest(GdtFile(GdtSample()), false, Pages, r));
    EXPECT_EQ(r.PaNo, QStringLiteral("02345"));
    EXPECT_EQ(r.Name, QStringLiteral("Beispiel"));
    EXPECT_EQ(r.PreName, QStringLiteral("Jörg"));
    EXPECT_TRUE(r.Male);
    // 01101945 is read as day, month, year: 1 October, not 10 January.
    EXPECT_EQ(r.Birthday, QDate(1945, 10, 1));
    EXPECT_EQ(r.PaSize, 178);
    EXPECT_EQ(r.Weight, 79);
    EXPECT_EQ(r.SenderId, QStringLiteral("PRAX_EDV"));
    // The number at the end of the 8410 content, BDM01.
    EXPECT_EQ(r.App, 1);
    EXPECT_TRUE(r.Street.isEmpty());
}

TEST(GdtRequest, Variations)
{
    const TGdtTestLines s = GdtSample();
    const QByteArray utf8Name = QStringLiteral("Jörg").toUtf8();
    // Utf8Setting is what the parser is told, independent of the bytes. Several cases come in
    // pairs around a limit: 9.1.1900 is the first birthday accepted and 8.1.1900 is refused, a
    // height takes a point but no comma, and a wrong 8100 is fatal in the 8-bit form but passes in
    // UTF-8.
    const struct
    {
        const char *Case;
        QByteArray File;
        bool Utf8Setting;
        bool Valid;
    } cases[] = {
        {"no 9218", GdtFile(GdtWithout(s, "9218")), false, false},
        {"no 3103", GdtFile(GdtWithout(s, "3103")), false, false},
        {"empty 3101", GdtFile(GdtWith(s, "3101", "")), false, false},
        {"prefix one more", GdtFile(s, false, false, "3101", +1), false, false},
        {"prefix one less", GdtFile(s, false, false, "3101", -1), false, false},
        {"BOM, GDT_UTF8 NO", GdtFile(GdtWith(s, "3102", utf8Name), true, true), false, true},
        {"8100 wrong, ANSI", GdtFile(GdtWith(s, "8100", "00001")), false, false},
        {"8100 wrong, UTF-8", GdtFile(GdtWith(GdtWith(s, "8100", "00001"), "3102", utf8Name), true), true, true},
        {"born 9.1.1900", GdtFile(GdtWith(s, "3103", "09011900")), false, true},
        {"born 8.1.1900", GdtFile(GdtWith(s, "3103", "08011900")), false, false},
        {"born 31.2.1980", GdtFile(GdtWith(s, "3103", "31021980")), false, false},
        {"day 00", GdtFile(GdtWith(s, "3103", "00101945")), false, false},
        {"month 00", GdtFile(GdtWith(s, "3103", "01001945")), false, false},
        {"height 175.5", GdtFile(GdtWith(s, "3622", "175.5")), false, true},
        {"height 175,5", GdtFile(GdtWith(s, "3622", "175,5")), false, false},
        {"weight x", GdtFile(GdtWith(s, "3623", "x")), false, false},
        {"record type 6310", GdtFile(GdtWith(s, "8000", "6310")), false, false},
        {"record type 6311", GdtFile(GdtWith(s, "8000", "6311")), false, true},
        {"version 2,10", GdtFile(GdtWith(s, "9218", "2,10")), false, false},
        {"99,999 bytes", PaddedUtf8Request(GdtMaxRecordSize), true, true},
        {"100,000 bytes", PaddedUtf8Request(GdtMaxRecordSize + 1), true, false},
    };
    // Checks the helper itself: if its padding missed the limit by a few bytes, the two size cases
    // would no longer test the limit.
    ASSERT_EQ(PaddedUtf8Request(GdtMaxRecordSize).size(), GdtMaxRecordSize);
    ASSERT_GT(PaddedUtf8Request(GdtMaxRecordSize + 1).size(), GdtMaxRecordSize);
    for (const auto &c : cases) {
        TGdtRequest r;
        EXPECT_EQ(ParseGdtRequest(c.File, c.Utf8Setting, Pages, r), c.Valid) << c.Case;
        // A refused request is not looked at further, since nothing is asserted about what the
        // parser leaves in it.
        if (c.Valid) {
            EXPECT_EQ(r.PreName, QStringLiteral("Jörg")) << c.Case;
        }
    }
    TGdtRequest r;
    ASSERT_TRUE(ParseGdtRequest(GdtFile(GdtWith(s, "3622", "175.5")), false, Pages, r));
    EXPECT_EQ(r.PaSize, 175.5);
    // Height and weight may be missing and then read as 0, whereas text that is not a number in
    // either of them refuses the request.
    ASSERT_TRUE(ParseGdtRequest(GdtFile(GdtWithout(GdtWithout(s, "3622"), "3623")), false, Pages, r));
    EXPECT_EQ(r.PaSize, 0);
    EXPECT_EQ(r.Weight, 0);
}

TEST(GdtRequest, SexApplicationAndNameDecoding)
{
    const TGdtTestLines s = GdtSample();
    // An unexpected or empty sex does not refuse the request; it only leaves Male false.
    for (const QByteArray &sex : {QByteArray("2"), QByteArray("W"), QByteArray()}) {
        TGdtRequest r;
        ASSERT_TRUE(ParseGdtRequest(GdtFile(GdtWith(s, "3110", sex)), false, Pages, r));
        EXPECT_FALSE(r.Male) << sex.constData();
    }
    // The last two characters count when they are a number. 00 to 03 are taken as they are and 07
    // gives -1, while content without a number, or too short for one, gives 0.
    const struct
    {
        QByteArray Test;
        int App;
    } tests[] = {{"ABC00", 0}, {"ABC01", 1}, {"ABC02", 2}, {"ABC03", 3}, {"ABC07", -1}, {"ABCxy", 0}, {"AB", 0}};
    for (const auto &t : tests) {
        TGdtRequest r;
        ASSERT_TRUE(ParseGdtRequest(GdtFile(GdtWith(s, "8410", t.Test)), false, Pages, r));
        EXPECT_EQ(r.App, t.App) << t.Test.constData();
    }
    TGdtRequest none;
    ASSERT_TRUE(ParseGdtRequest(GdtFile(GdtWithout(s, "8410")), false, Pages, none));
    // A missing 8410 differs from an unreadable one: -1 here, 0 for "ABCxy".
    EXPECT_EQ(none.App, -1);

    // 9206 acts on the name fields after it: "3" keeps the 8-bit text, "2" or a non-number
    // decodes it from the OEM code page.
    auto withCharset = [&s](const QByteArray &Set) {
        // The names are taken out and added again at the end, because 9206 has to stand before
        // them to have an effect.
        TGdtTestLines l = GdtWithout(GdtWithout(s, "3101"), "3102");
        // Position 5 is right after 9218, the last of the five header lines.
        l.insert(5, {"9206", Set});
        // One name in each code page, so that either choice garbles exactly one of them: 0x81 is ü
        // in CP437 and unassigned in 1252, 0xF6 is ö in 1252 and the division sign in CP437.
        l << TGdtTestLine{"3101", "M\x81ller"} << TGdtTestLine{"3102", "J\xF6rg"};
        return l;
    };
    const struct
    {
        QByteArray Set;
        QString Name, PreName;
    } sets[] = {{"3", QStringLiteral("M\u0081ller"), QStringLiteral("Jörg")},
                {"2", QStringLiteral("Müller"), QStringLiteral("J÷rg")},
                {"x", QStringLiteral("Müller"), QStringLiteral("J÷rg")}};
    for (const auto &c : sets) {
        TGdtRequest r;
        ASSERT_TRUE(ParseGdtRequest(GdtFile(withCharset(c.Set)), false, Pages, r)) << c.Set.constData();
        EXPECT_EQ(r.Name, c.Name) << c.Set.constData();
        EXPECT_EQ(r.PreName, c.PreName) << c.Set.constData();
    }
}

// Requests read in the UTF-8 form (the setting or a byte order mark) whose lines are 8-bit:
// after a 9206 line that says IBM they are read in the OEM code page, else they are refused;
// no text with a replacement character is ever kept.
TEST(GdtRequest, The8BitLinesOfAUtf8Request)
{
    const TGdtTestLines s = GdtWithout(GdtWithout(GdtSample(), "3101"), "3102");
    const QByteArray joerg = QStringLiteral("Jörg").toUtf8();
    // GdtWith appends fields that are missing, so the order becomes 9206, 3101, 3102. The names
    // are real UTF-8 although 9206 says IBM, and they have to stay UTF-8: the OEM code page is
    // only for lines that do not decode.
    const TGdtTestLines utf8After2 = GdtWith(GdtWith(s, "9206", "2"), "3101", "M\xC3\xBCller") + TGdtTestLines{{"3102", joerg}};
    // The refused cases leave the names empty because they are not compared. The 8-bit bytes in
    // patient number, insurance number and sender refuse the request, while the same kind of byte
    // in 6220, which the parser does not keep, does no harm.
    const struct
    {
        const char *Case;
        QByteArray File;
        bool Valid;
        QString Name, PreName;
    } cases[] = {
        {"IBM after 9206=2", GdtFile(GdtIbmNames("2")), true, QStringLiteral("Bäuerle-Kühn"), QStringLiteral("Jürgen")},
        {"IBM after 9206=2, BOM", GdtFile(GdtIbmNames("2"), false, true), true, QStringLiteral("Bäuerle-Kühn"), QStringLiteral("Jürgen")},
        {"IBM after a 9206 that is no number", GdtFile(GdtIbmNames("x")), true, QStringLiteral("Bäuerle-Kühn"), QStringLiteral("Jürgen")},
        {"IBM without 9206", GdtFile(GdtIbmNames({})), false, {}, {}},
        {"IBM after 9206=3", GdtFile(GdtIbmNames("3")), false, {}, {}},
        {"IBM before 9206=2", GdtFile(GdtIbmNames("2", true)), false, {}, {}},
        {"UTF-8 after 9206=2", GdtFile(utf8After2, true), true, QStringLiteral("Müller"), QStringLiteral("Jörg")},
        {"UTF-8 before 9206=2", GdtFile(GdtWith(GdtWith(GdtSample(), "3102", joerg), "9206", "2"), true), true,
         QStringLiteral("Beispiel"), QStringLiteral("Jörg")},
        {"a replacement character in UTF-8", GdtFile(GdtWith(GdtSample(), "3102", "J\xEF\xBF\xBDrg"), true), false, {}, {}},
        {"8-bit patient number", GdtFile(GdtWith(GdtWith(GdtSample(), "3102", joerg), "3000", "0\x8E" "45"), true), false, {}, {}},
        {"8-bit insurance number", GdtFile(GdtWith(GdtWith(GdtSample(), "3102", joerg), "3105", "\x8E-1"), true), false, {}, {}},
        {"8-bit sender", GdtFile(GdtWith(GdtWith(GdtSample(), "3102", joerg), "8316", "PRAX\x8E"), true), false, {}, {}},
        {"8-bit text of a field not read", GdtFile(GdtWith(GdtWith(GdtSample(), "3102", joerg), "6220", "Bef\x81nd"), true), true,
         QStringLiteral("Beispiel"), QStringLiteral("Jörg")},
    };
    for (const auto &c : cases) {
        TGdtRequest r;
        // Asserted rather than expected: after a wrong outcome the name checks below would only
        // add noise.
        ASSERT_EQ(ParseGdtRequest(c.File, true, Pages, r), c.Valid) << c.Case;
        if (c.Valid) {
            EXPECT_EQ(r.Name, c.Name) << c.Case;
            EXPECT_EQ(r.PreName, c.PreName) << c.Case;
        }
        // The case's name decides whether street and city are checked too, since only the files
        // from GdtIbmNames have them; renaming such a case would drop the check without a failure.
        if (QByteArray(c.Case).startsWith("IBM after") && c.Valid) {
            EXPECT_EQ(r.Street, QStringLiteral("Königstraße 9")) << c.Case;
            EXPECT_EQ(r.City, QStringLiteral("80331 München")) << c.Case;
        }
        // Files that start with a byte order mark are parsed again with the setting off, and have
        // to give the same outcome.
        if (c.File.startsWith("\xEF\xBB\xBF")) {
            TGdtRequest bom;
            EXPECT_EQ(ParseGdtRequest(c.File, false, Pages, bom), c.Valid) << c.Case << ": the mark alone";
        }
    }
}

} // namespace

namespace {

TEST(GdtRecord, ResultLineForms)
{
    // The label is filled or cut to 18 characters and the value set right in 5. "a label of
    // twenty-two" keeps its first 18, whereas a value that is too long loses its front: 123456
    // becomes 23456.
    const struct
    {
        QString Label, Value, Line;
    } lines[] = {
        {QStringLiteral("ABI R"), QStringLiteral("1.07"), QStringLiteral("6228ABI R              1.07")},
        {QStringLiteral("a label of twenty-two"), QStringLiteral("1"), QStringLiteral("6228a label of twenty-    1")},
        {QStringLiteral("TIME"), QStringLiteral("123456"), QStringLiteral("6228TIME              23456")},
    };
    for (const auto &l : lines)
        EXPECT_EQ(GdtValueLine(l.Label, l.Value, 18, 5), l.Line);
    EXPECT_EQ(GdtDecimal(172.5), QStringLiteral("172.5"));
    EXPECT_EQ(GdtDecimal(75.0), QStringLiteral("75"));
    // At most two decimals, rounded, without trailing zeros: 75.0 above becomes 75.
    EXPECT_EQ(GdtDecimal(80.456), QStringLiteral("80.46"));
    // Zero gives empty text and not "0", in line with the parser, where a missing height or weight
    // reads as 0.
    EXPECT_EQ(GdtDecimal(0), QString());
    // The separator is exchanged after the width is applied, so the text stays six characters
    // wide.
    EXPECT_EQ(GdtFormatFloat("%6.1f", 12.5, QLatin1Char(',')), QStringLiteral("  12,5"));
}

} // namespace
