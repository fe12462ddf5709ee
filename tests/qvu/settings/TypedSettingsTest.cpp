// The typed readers and writers, the same on both stores.
#include "qvu/settings/QvuSettings.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <memory>

namespace {

// The value each test is run with; NewStore and SameFileStore branch on it to pick the store
// class.
enum class TStoreKind { Ini, Registry };

std::string S(const QString &s) { return s.toStdString(); }

// Runs each test body once per store kind. NewStore has to come first in a test, because it sets
// FDir and FFile, and SameFileStore opens what it left behind.
class TypedSettings : public ::testing::TestWithParam<TStoreKind>
{
protected:
    // A fresh store on a fresh file.
    std::unique_ptr<TSettings> NewStore(bool writeBack)
    {
        FDir = TestEnv::NewTempDir();
        if (GetParam() == TStoreKind::Ini) {
            FFile = FDir + QStringLiteral("/test.ini");
            return std::make_unique<TIniSettings>(FFile, writeBack);
        }
        // TRegistrySettings takes a key path and no file name, so the directory reaches it through
        // the environment. The variable must be set before the store is built, and it stays set
        // for the store that SameFileStore makes later.
        qputenv("QVU_USER_SETTINGS_DIR", QFile::encodeName(FDir));
        auto store = std::make_unique<TRegistrySettings>(QStringLiteral("Software/Telvar/Test"));
        store->SetWriteBack(writeBack);
        // The store picks its own file name, so the test asks for it instead of composing it;
        // FileIsPrivate and the check for an unwritten file need the real path.
        FFile = store->FileName();
        return store;
    }
    // A second store on the same file, as another program would open it.
    std::unique_ptr<TSettings> SameFileStore()
    {
        // Write-back is off for the second store, so its reads can't add entries and hide a value
        // that the first store failed to write.
        if (GetParam() == TStoreKind::Ini)
            return std::make_unique<TIniSettings>(FFile, false);
        auto store = std::make_unique<TRegistrySettings>(QStringLiteral("Software/Telvar/Test"));
        store->SetWriteBack(false);
        return store;
    }
    QString FDir, FFile;
};

} // namespace

TEST_P(TypedSettings, MissingEntriesGiveTheirDefaults)
{
    // An entry is addressed as section, name and optional default, separated by carriage returns.
    // Without the third part the readers fall back to empty text, 0, false or an empty list.
    auto store = NewStore(false);
    const QString e = QStringLiteral("Sec\rName");
    EXPECT_EQ(S(store->RdString(e)), "");
    EXPECT_EQ(store->RdInteger(e), 0);
    EXPECT_EQ(store->RdInt64(e), 0);
    EXPECT_FALSE(store->RdBoolean(e));
    EXPECT_EQ(store->RdDate(e), 0.0);
    EXPECT_EQ(store->RdDateTime(e), 0.0);
    EXPECT_EQ(store->RdFloat(e), 0.0);
    EXPECT_TRUE(store->RdIntArray(e).isEmpty());
    EXPECT_EQ(S(store->RdPassword(e, QStringLiteral("key"))), "");

    EXPECT_EQ(store->RdInteger(QStringLiteral("Sec\rName\r5")), 5);
    // A default goes through the same number reading as a stored text: "$10" is hexadecimal and
    // gives 16, while "none" is no number and gives 0.
    EXPECT_EQ(store->RdInteger(QStringLiteral("Sec\rName\r$10")), 16);
    EXPECT_EQ(store->RdInteger(QStringLiteral("Sec\rName\rnone")), 0);
    EXPECT_TRUE(store->RdBoolean(QStringLiteral("Sec\rName\r1")));
    // 8589934592 is 2 to the power of 33, so a reader that passed through 32 bits would lose it.
    EXPECT_EQ(store->RdInt64(QStringLiteral("Sec\rName\r8589934592")), 8589934592LL);
    EXPECT_EQ(S(store->RdString(QStringLiteral("Sec\rName\rdefault text"))), "default text");
    EXPECT_EQ(store->RdDate(QStringLiteral("Sec\rName\r2024-02-29")), EncodeDate(2024, 2, 29));
    EXPECT_EQ(store->RdFloat(QStringLiteral("Sec\rName\r2.5")), 2.5);
    EXPECT_EQ(store->RdIntArray(QStringLiteral("Sec\rName\r4,5")), TIntArray({4, 5}));
    // Write-back off: nothing was written.
    EXPECT_FALSE(QFile::exists(FFile));
}

TEST_P(TypedSettings, WriteBackStoresDefaultsOnFirstRead)
{
    // With write-back on, a read that finds nothing stores the default it was given, so reads
    // change the file here.
    auto store = NewStore(true);
    EXPECT_EQ(store->RdInteger(QStringLiteral("Misc\rApps\r5")), 5);
    EXPECT_EQ(S(store->RdString(QStringLiteral("Misc\rTitle\rVitalog"))), "Vitalog");
    QStringList lines;
    // The default of a list is one text, cut at its line breaks into the lines "one" and "two".
    store->RdStrings(QStringLiteral("Lines"), lines, QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(lines, QStringList({QStringLiteral("one"), QStringLiteral("two")}));

    // Another program now finds the values, whatever default it passes.
    auto other = SameFileStore();
    // The default 9 differs from the stored 5 on purpose: getting 5 proves that the value came
    // from the file.
    EXPECT_EQ(other->RdInteger(QStringLiteral("Misc\rApps\r9")), 5);
    EXPECT_EQ(S(other->RdString(QStringLiteral("Misc\rTitle\rother"))), "Vitalog");
    other->RdStrings(QStringLiteral("Lines"), lines, QStringLiteral("x"));
    EXPECT_EQ(lines, QStringList({QStringLiteral("one"), QStringLiteral("two")}));

    // A stored value wins over the default and is not overwritten by a read.
    store->WrInteger(QStringLiteral("Misc\rApps"), 6);
    EXPECT_EQ(store->RdInteger(QStringLiteral("Misc\rApps\r5")), 6);
    // The second store read 5 for this entry earlier and must now give 6 without being reopened,
    // so a value once read may not be kept past a change by another store.
    EXPECT_EQ(other->RdInteger(QStringLiteral("Misc\rApps\r5")), 6);
}

TEST_P(TypedSettings, TypedValuesRoundTrip)
{
    auto store = NewStore(false);
    // Opened before anything is written, so each value below has to reach a store that already
    // exists.
    auto other = SameFileStore();
    store->WrInteger(QStringLiteral("T\rInt"), -7);
    // 2 to the power of 40 plus 3 needs more than 32 bits, and the low 3 shows that no digits are
    // rounded away.
    store->WrInt64(QStringLiteral("T\rInt64"), (qint64(1) << 40) + 3);
    store->WrBoolean(QStringLiteral("T\rBool"), true);
    store->WrFloat(QStringLiteral("T\rFloat1"), 2.0);
    store->WrFloat(QStringLiteral("T\rFloat2"), 0.125);
    // The last argument makes a zero be stored as empty text. The entry then exists, which is why
    // the read below with default "x" gives "" and not "x".
    store->WrFloat(QStringLiteral("T\rFloat3"), 0.0, true);
    store->WrIntArray(QStringLiteral("T\rList"), {1, 2, 3});
    store->WrIntArray(QStringLiteral("T\rEmptyList"), {});
    store->WrDate(QStringLiteral("T\rDate"), EncodeDate(2023, 12, 31));
    const TDateTime stamp = EncodeDateTime(2024, 3, 5, 13, 4, 5, 678);
    store->WrDateTime(QStringLiteral("T\rStamp"), stamp);

    EXPECT_EQ(other->RdInteger(QStringLiteral("T\rInt")), -7);
    EXPECT_EQ(other->RdInt64(QStringLiteral("T\rInt64")), (qint64(1) << 40) + 3);
    EXPECT_TRUE(other->RdBoolean(QStringLiteral("T\rBool")));
    // A boolean is stored as a number, so true can also be read as the integer 1.
    EXPECT_EQ(other->RdInteger(QStringLiteral("T\rBool")), 1);
    EXPECT_EQ(S(other->RdString(QStringLiteral("T\rFloat1"))), "2");
    EXPECT_EQ(S(other->RdString(QStringLiteral("T\rFloat2"))), "0.125");
    EXPECT_EQ(S(other->RdString(QStringLiteral("T\rFloat3\rx"))), "");
    EXPECT_EQ(other->RdFloat(QStringLiteral("T\rFloat2")), 0.125);
    EXPECT_EQ(S(other->RdString(QStringLiteral("T\rList"))), "1,2,3");
    EXPECT_EQ(other->RdIntArray(QStringLiteral("T\rList")), TIntArray({1, 2, 3}));
    // An empty list is stored as an empty entry, not left out; otherwise the default 9 would come
    // back as a list of one.
    EXPECT_TRUE(other->RdIntArray(QStringLiteral("T\rEmptyList\r9")).isEmpty());
    EXPECT_EQ(S(other->RdString(QStringLiteral("T\rDate"))), "2023-12-31");
    EXPECT_EQ(other->RdDate(QStringLiteral("T\rDate")), EncodeDate(2023, 12, 31));
    EXPECT_EQ(S(other->RdString(QStringLiteral("T\rStamp"))), "2024-03-05 13:04:05.678");
    // milliseconds are not read back
    EXPECT_EQ(other->RdDateTime(QStringLiteral("T\rStamp")), EncodeDateTime(2024, 3, 5, 13, 4, 5));
}

TEST_P(TypedSettings, TextsAsTheReadersTakeThem)
{
    auto store = NewStore(false);
    // One stored text per row with what four readers make of it. A list is taken whole or not at
    // all: "1, 2,3" gives three numbers despite the blank, but "1,x,3" gives an empty list.
    const struct {
        const char *text;
        qint64 int64;
        double flt;
        TIntArray list;
        TDateTime stamp;
    } cases[] = {
        {"0x1F", 31, 0, {}, 0},
        {"$1F", 31, 0, {}, 0},
        {"-12", -12, -12, {-12}, 0},
        {"1,5", 0, 0, {1, 5}, 0},
        {"1.5", 0, 1.5, {}, 0},
        {"1, 2,3", 0, 0, {1, 2, 3}, 0},
        {"1,x,3", 0, 0, {}, 0},
        {"no number", 0, 0, {}, 0},
        // date-times with or without milliseconds, and a date alone
        {"2024-01-02 03:04:05.999", 0, 0, {}, EncodeDateTime(2024, 1, 2, 3, 4, 5)},
        {"2024-01-02 03:04:05", 0, 0, {}, EncodeDateTime(2024, 1, 2, 3, 4, 5)},
        {"2024-01-02", 0, 0, {}, EncodeDate(2024, 1, 2)},
        {"2024-13-02 03:04:05", 0, 0, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        store->WrString(QStringLiteral("T\rV"), QString::fromUtf8(c.text));
        EXPECT_EQ(store->RdInt64(QStringLiteral("T\rV\r0")), c.int64);
        // The default 7 matters: for "1,5" the expected result is 0, so a text that is present but
        // unreadable gives 0 and does not fall back to the default.
        EXPECT_EQ(store->RdFloat(QStringLiteral("T\rV\r7")), c.flt);
        EXPECT_EQ(store->RdIntArray(QStringLiteral("T\rV")), c.list);
        EXPECT_EQ(store->RdDateTime(QStringLiteral("T\rV")), c.stamp);
    }
}

TEST_P(TypedSettings, PasswordsAreStoredScrambled)
{
    auto store = NewStore(false);
    const QString key = QStringLiteral("Caller's own key");
    // The text mixes ASCII with an accented letter and the euro sign, so the round trip also
    // covers characters outside ASCII.
    store->WrPassword(QStringLiteral("Db\rPassword"), key, QStringLiteral("s3cr\u00e9t \u20ac"));
    const QString stored = store->RdString(QStringLiteral("Db\rPassword"));
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cr")));
    // The scrambled form is upper-case hexadecimal digits and nothing else, with no mark in front.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]+$")).match(stored).hasMatch()) << S(stored);
    EXPECT_EQ(S(store->RdPassword(QStringLiteral("Db\rPassword"), key)), S(QStringLiteral("s3cr\u00e9t \u20ac")));
    // another key does not give the password back
    EXPECT_NE(S(store->RdPassword(QStringLiteral("Db\rPassword"), QStringLiteral("other"))), "s3cr\u00e9t \u20ac");

    // etNone switches the scrambling off, so the text is stored as it is and has to be read with
    // etNone too.
    store->WrPassword(QStringLiteral("Db\rClear"), key, QStringLiteral("secret"), etNone);
    EXPECT_EQ(S(store->RdString(QStringLiteral("Db\rClear"))), "secret");
    EXPECT_EQ(S(store->RdPassword(QStringLiteral("Db\rClear"), key, etNone)), "secret");
    // a clear value is no scrambled text
    EXPECT_EQ(S(store->RdPassword(QStringLiteral("Db\rClear"), key)), "");
}

TEST_P(TypedSettings, StringListsShrinkAndKeepTheirLines)
{
    auto store = NewStore(false);
    const QStringList five = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")};
    const QStringList three = {QStringLiteral("  indented"), QStringLiteral("it's 'quoted'"), QStringLiteral("last")};
    store->WrStrings(QStringLiteral("List"), five, false, true);
    // Three lines go over five. The entries of the old fourth and fifth line must disappear, or
    // the read would end with "d" and "e".
    store->WrStrings(QStringLiteral("List"), three, false, true);
    QStringList read;
    store->RdStrings(QStringLiteral("List"), read, QStringLiteral("default"));
    EXPECT_EQ(read, three);
    // read again and written again: still the same lines (nothing doubles)
    store->WrStrings(QStringLiteral("List"), read, false, true);
    // The default is empty here, so the three lines can only come from the store.
    store->RdStrings(QStringLiteral("List"), read, QString());
    EXPECT_EQ(read, three);

    // Empty lines are kept or left out; without PreserveLeadingSpace lines are trimmed
    // (the ini reader trims values, the registry writer trims lines).
    store->WrStrings(QStringLiteral("List"), {QStringLiteral("x"), QString(), QStringLiteral("  y")}, true, false);
    store->RdStrings(QStringLiteral("List"), read, QString());
    // Three lines went in and two come out: the empty one is dropped and "  y" has lost its
    // leading blanks.
    EXPECT_EQ(read, QStringList({QStringLiteral("x"), QStringLiteral("y")}));

    // nothing stored: the default's lines
    store->RdStrings(QStringLiteral("Missing"), read, QStringLiteral("d1\r\nd2"));
    EXPECT_EQ(read, QStringList({QStringLiteral("d1"), QStringLiteral("d2")}));
}

TEST_P(TypedSettings, DeletingAndListing)
{
    auto store = NewStore(false);
    store->WrString(QStringLiteral("Sec\rA"), QStringLiteral("1"));
    store->WrInteger(QStringLiteral("Sec\rB"), 2);
    store->WrString(QStringLiteral("Other\rC"), QStringLiteral("3"));
    QStringList names;
    store->GetSubEntries(QStringLiteral("Sec"), names);
    EXPECT_EQ(names, QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    // The part after the section is ignored, and the list is replaced, not extended; appending
    // would give four names.
    store->GetSubEntries(QStringLiteral("sec\rignored"), names); // names without case
    EXPECT_EQ(names.size(), 2);

    store->DelEntry(QStringLiteral("Sec\rA"));
    EXPECT_EQ(S(store->RdString(QStringLiteral("Sec\rA\rgone"))), "gone");
    EXPECT_EQ(store->RdInteger(QStringLiteral("Sec\rB")), 2);

    store->DelSection(QStringLiteral("Sec"));
    // The default -1 tells a missing entry from a stored 0.
    EXPECT_EQ(store->RdInteger(QStringLiteral("Sec\rB\r-1")), -1);
    store->GetSubEntries(QStringLiteral("Sec"), names);
    // The list still held two names from the call before, so a section without entries must clear
    // it.
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(S(store->RdString(QStringLiteral("Other\rC"))), "3");
}

TEST_P(TypedSettings, FileIsPrivate)
{
    auto store = NewStore(false);
    store->WrPassword(QStringLiteral("Db\rPassword"), QStringLiteral("k"), QStringLiteral("pw"));
    // The password write above creates the file. The mask keeps the read and write bits of group
    // and others, all of which must be off; the owner's bits are not checked.
    EXPECT_EQ(QFile(FFile).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, TypedSettings, ::testing::Values(TStoreKind::Ini, TStoreKind::Registry),
                         [](const ::testing::TestParamInfo<TStoreKind> &info) {
                             // The name ends up in the test's full name, such as
                             // Stores/TypedSettings.FileIsPrivate/Ini, so a failure shows which
                             // store it concerns.
                             return info.param == TStoreKind::Ini ? "Ini" : "Registry";
                         });
