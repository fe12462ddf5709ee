// Business objects (steps and hooks of load, save and delete over a fixture table, the
// attribute-value codec) and the attribute editor (controls, checks and the dialog's size).
#include "qvu/dbadmin/QvuBuso.h"
#include "qvu/dbadmin/QvuBusoAttributes.h"
#include "qvu/dbadmin/QvuFrmAttrValues.h"
#include "qvu/dbadmin/QvuIbc.h"

#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuMisc.h"
#include "DbAdminTestSupport.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>

namespace {

using DbAdminTest::Rows;

// A business object over the fixture table PERSON (ID, NAME, NOTE), with its keys from a
// generator; it records the hooks it ran. Its attribute value is one text (memo or plain).
class TPerson : public TBusoBaseObject
{
public:
    // Zero stands for "no key yet": IsPrimaryKeyEmpty tests exactly this value, so a real row must
    // never have ID 0. The fixture row uses -1 and the generator counts up from 1.
    int Id = 0;
    QString Name;
    QString Note;
    QStringList Hooks;
    // Plain and memo text are held apart, and IsMemo remembers which of the two was stored last,
    // so that a read or a size request answers from that one.
    QString Value;
    QString MemoValue;
    bool IsMemo = false;

    // Codes 0 and 1 store a text, code 2 hands it back and code 5 reports its length in
    // characters. Any other code leaves both Data and the object unchanged.
    void AttrValAccess(quint8 Code, TAttrValData &Data) override
    {
        switch (Code) {
        case 0: Value = Data.Text; IsMemo = false; break;
        case 1: MemoValue = Data.Text; IsMemo = true; break;
        case 2: Data.Text = IsMemo ? MemoValue : Value; break;
        case 5: Data.Size = (IsMemo ? MemoValue : Value).size(); break;
        default: break;
        }
    }
    TDbClass Db() const override { return TDbIbc::Class(); }
    QString TableName() const override { return QStringLiteral("PERSON"); }
    QString PrimaryKeyExpression() const override { return QStringLiteral("ID = %1").arg(Id); }
    bool IsPrimaryKeyEmpty() const override { return Id == 0; }
    int GetId() const override { return Id; }
    // RDB$DATABASE has exactly one row, so a single Next yields the new number. Generators work
    // outside transaction control: a rollback does not give the number back, so tests must not
    // expect particular keys.
    void GenerateId(TFBTransaction *Trans) override
    {
        TFBStatement st(*Trans, QStringLiteral("select gen_id(GEN_PERSON, 1) from RDB$DATABASE"));
        st.Open();
        st.Next();
        Id = st.Fields(0).AsInteger();
    }
    // Columns are looked up by name, so their order in the query does not matter. Id is filled as
    // well, because an object loaded through a free condition such as "ID = -1" starts without its
    // key.
    void LoadFields(TDbQuery &Query, bool) override
    {
        Id = Query.Value(Query.FieldIndex(QStringLiteral("ID"))).toInt();
        Name = Query.Value(Query.FieldIndex(QStringLiteral("NAME"))).toString();
        Note = Query.Value(Query.FieldIndex(QStringLiteral("NOTE"))).toString();
    }
    // Serves both InsertSql and UpdateSql, so each of the two statements has to contain all three
    // parameters :ID, :NAME and :NOTE. A new column needs a change here, in LoadFields and in both
    // statements.
    void SaveFields(TFBStatement &St) override
    {
        St.ParamByName(QStringLiteral("ID")).SetAsInteger(Id);
        St.ParamByName(QStringLiteral("NAME")).SetAsString(Name);
        St.ParamByName(QStringLiteral("NOTE")).SetAsString(Note);
    }
    QString InsertSql() const override { return QStringLiteral("insert into PERSON (ID, NAME, NOTE) values (:ID, :NAME, :NOTE)"); }
    QString UpdateSql() const override { return QStringLiteral("update PERSON set NAME = :NAME, NOTE = :NOTE where ID = :ID"); }

    void BeforeLoad(TFBTransaction *) override { Hooks << QStringLiteral("BeforeLoad"); }
    void AfterLoad(TFBTransaction *) override { Hooks << QStringLiteral("AfterLoad"); }
    void BeforeSave(TFBTransaction *) override { Hooks << QStringLiteral("BeforeSave"); }
    void AfterSave(TFBTransaction *) override { Hooks << QStringLiteral("AfterSave"); }
    void BeforeDelete(TFBTransaction *) override { Hooks << QStringLiteral("BeforeDelete"); }
    void AfterDelete(TFBTransaction *) override { Hooks << QStringLiteral("AfterDelete"); }
};

// The suite shares one database file, while each test gets its own connection and transaction.
// Rows that a test commits stay for the tests after it, so a committing test has to remove them
// again and leave only the fixture row.
class BusinessObjects : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Path = new QString(TestDb::NewLocalPath(QStringLiteral("buso")));
        TFBConnection db;
        db.SetDatabase(*Path);
        db.CreateDatabase();
        db.ExecuteImmediate(QStringLiteral("create table PERSON (ID integer not null primary key, NAME varchar(40), "
                                           "NOTE blob sub_type text)"));
        db.ExecuteImmediate(QStringLiteral("create generator GEN_PERSON"));
        // The key -1 lies outside the generator's numbers 1, 2, 3 and so on, so a generated key
        // cannot collide with this row.
        db.ExecuteImmediate(QStringLiteral("insert into PERSON values (-1, 'Fixture', 'kept')"));
    }
    static void TearDownTestSuite()
    {
        delete Path;
        Path = nullptr;
    }
    void SetUp() override
    {
        Db.SetDatabase(*Path);
        Db.Connect();
        Trans = std::make_unique<TFBTransaction>(Db);
    }
    void TearDown() override
    {
        // The transaction was built on Db and has to go before the connection is closed, the
        // reverse of the order in SetUp.
        Trans.reset();
        Db.Disconnect();
    }
    // Rows reads in a transaction of its own and so sees committed changes only: call
    // Trans->Commit() first. Each line reads "ID|NAME", and the sorting puts the fixture's -1 at
    // the top.
    QStringList Table() { return Rows(Db, QStringLiteral("select ID, NAME from PERSON order by ID")); }

    static inline QString *Path = nullptr;
    TFBConnection Db;
    std::unique_ptr<TFBTransaction> Trans;
};

TEST_F(BusinessObjects, LoadWithoutRowKeepsStateAndCallsBothHooks)
{
    TPerson p;
    p.LoadFromDb(QStringLiteral("ID = -1"), false, Trans.get());
    EXPECT_TRUE(p.IsInDb());
    EXPECT_EQ(p.Name, QStringLiteral("Fixture"));
    EXPECT_EQ(p.Note, QStringLiteral("kept"));

    // The first load has recorded its two hooks too; without clearing them the list below would
    // hold four entries.
    p.Hooks.clear();
    p.LoadFromDb(QStringLiteral("ID = 12345"), false, Trans.get());
    EXPECT_TRUE(p.IsInDb()); // left as it was
    EXPECT_EQ(p.Name, QStringLiteral("Fixture"));
    EXPECT_EQ(p.Hooks, QStringList({"BeforeLoad", "AfterLoad"}));

    // The counterpart to the object above: a load that finds no row does not set the flag either,
    // so a new object still counts as not stored.
    TPerson fresh;
    fresh.LoadFromDb(QStringLiteral("ID = 12345"), false, Trans.get());
    EXPECT_FALSE(fresh.IsInDb());
}

TEST_F(BusinessObjects, SaveInsertsNewObjectThenUpdatesIt)
{
    TPerson p;
    p.Name = QStringLiteral("Anna");
    p.SaveToDb(Trans.get());
    // Stops the test here on failure, since the key is needed for the update and for the expected
    // table line below.
    ASSERT_GT(p.Id, 0); // the generator gave the key
    EXPECT_TRUE(p.IsInDb());
    EXPECT_EQ(p.Hooks, QStringList({"BeforeSave", "AfterSave"}));

    p.Name = QStringLiteral("Anna B.");
    p.SaveToDb(Trans.get()); // an insert again would violate the primary key
    Trans->Commit();
    EXPECT_EQ(Table(), QStringList({"-1|Fixture", QStringLiteral("%1|Anna B.").arg(p.Id)}));

    // Deleting with a key removes the row; with an empty key nothing runs.
    TPerson empty;
    empty.Name = QStringLiteral("never stored");
    // Id is still 0, so there is no row to address. The two hooks run all the same, which means a
    // hook cannot take a real deletion for granted.
    empty.DeleteFromDb(Trans.get());
    EXPECT_FALSE(empty.IsInDb());
    EXPECT_EQ(empty.Hooks, QStringList({"BeforeDelete", "AfterDelete"}));
    p.DeleteFromDb(Trans.get());
    EXPECT_FALSE(p.IsInDb());
    // Makes the deletion visible to Table() and leaves the shared database with just the fixture
    // row for the other tests.
    Trans->Commit();
    EXPECT_EQ(Table(), QStringList({"-1|Fixture"}));
}

TEST_F(BusinessObjects, FailedSaveSkipsTheAfterHookAndMissingOperationsRaise)
{
    TPerson p;
    // Setting Id by hand does not mark the object as stored, so SaveToDb chooses the insert. The
    // key that is already there is kept; a fresh one from the generator would let the insert
    // succeed.
    p.Id = -1; // the fixture row exists: the insert fails
    EXPECT_THROW(p.SaveToDb(Trans.get()), EFBError);
    EXPECT_EQ(p.Hooks, QStringList({"BeforeSave"}));
    EXPECT_FALSE(p.IsInDb());

    try {
        // TPerson does not override this operation, so the call reaches the base class, which
        // raises an error instead of returning an empty statement.
        p.InsertOrUpdateSql();
        FAIL() << "no exception";
    } catch (const EQvuError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Abstract error"))) << e.Message().toStdString();
    }
}

TEST(BusinessObjectValues, Codec)
{
    TPerson p;
    // Zero is stored as an empty text, so a float attribute cannot tell 0 from "no value".
    TBusoBaseObject::AttrValSetFloat(&p, 0);
    EXPECT_EQ(p.Value, QString());
    EXPECT_TRUE(TBusoBaseObject::AttrValIsEmpty(&p, avtFloat));
    TBusoBaseObject::AttrValSetFloat(&p, 1234.5);
    EXPECT_EQ(p.Value, QStringLiteral("1234.5"));
    EXPECT_DOUBLE_EQ(TBusoBaseObject::AttrValGetFloat(&p), 1234.5);

    // The same number 0 is treated by type: as a time it is midnight, a real value, but as a date
    // it means empty.
    TBusoBaseObject::AttrValSetDateTime(&p, 0, avtTime);
    EXPECT_EQ(p.Value, QStringLiteral("00:00:00"));
    TBusoBaseObject::AttrValSetDateTime(&p, 0, avtDate);
    EXPECT_EQ(p.Value, QString());
    TDateTime stamp = 0;
    ASSERT_TRUE(TryEncodeDate(2024, 2, 29, stamp));
    // A TDateTime counts days, with the time as a fraction: 13:45:30 is 49530 of 86400 seconds,
    // about 0.5733, so date and time can simply be added.
    stamp += EncodeTime(13, 45, 30, 0);
    TBusoBaseObject::AttrValSetDateTime(&p, stamp, avtDateTime);
    EXPECT_EQ(p.Value, QStringLiteral("2024-02-29 13:45:30"));
    // The tolerance of 1e-8 days is just under a millisecond. It absorbs rounding in the fraction,
    // yet a value wrong by one second would fail.
    EXPECT_NEAR(TBusoBaseObject::AttrValGetDateTime(&p), stamp, 1e-8);
    TBusoBaseObject::AttrValSetString(&p, QStringLiteral("2024-02-29 13:45"), avtString); // 16 characters
    EXPECT_EQ(TBusoBaseObject::AttrValGetDateTime(&p), 0);

    // A 25-character memo with a line break among its first 20 characters.
    TBusoBaseObject::AttrValSetString(&p, QStringLiteral("first line\r\nsecond lines!"), avtMemo);
    ASSERT_EQ(p.MemoValue.size(), 25);
    // The first 20 characters are "first line" (10), the line break (2) and "second l" (8). The
    // break turns into one blank, which leaves 19 characters, and the dots mark the cut.
    EXPECT_EQ(TBusoBaseObject::AttrValShort(&p, avtMemo, 0), QStringLiteral("first line second l..."));
    TBusoBaseObject::AttrValSetString(&p, QStringLiteral("short"), avtMemo);
    EXPECT_EQ(TBusoBaseObject::AttrValShort(&p, avtMemo, 0), QStringLiteral("short"));

    // A missing object stores nothing and reads as empty.
    TBusoBaseObject::AttrValSetInteger(nullptr, 5);
    EXPECT_EQ(TBusoBaseObject::AttrValGetInteger(nullptr), 0);
    EXPECT_TRUE(TBusoBaseObject::AttrValIsEmpty(nullptr, avtString));
    EXPECT_EQ(TBusoBaseObject::AttrValSize(nullptr), 0);
    EXPECT_EQ(BusoTableList().FindTable(QStringLiteral("  ")), nullptr);
}

// ---- Attribute editor -------------------------------------------------------------------------------

class AttributeEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The expected messages and labels in these tests are the texts of language 2, so it has
        // to be active before a dialog is built.
        DmLangQvu()->LangDisp()->SetActiveLanguage(2);
        // Boxes is static and outlives the single test, so entries from an earlier one would
        // otherwise remain.
        Boxes.clear();
        FSaved2 = MsgBox2Proc;
        // Records each message as "heading|text" instead of showing it, so a refused OK does not
        // wait for a user. The lambda captures nothing and reaches Boxes only because that is
        // static.
        MsgBox2Proc = [](const QString &Text, const QString &Text2, const QString &, unsigned, QWidget *) {
            Boxes << Text + QLatin1Char('|') + Text2;
            return -1;
        };
    }
    void TearDown() override { MsgBox2Proc = FSaved2; }

    static TAttr Attr(const QString &Name, TAttrDataType Type, bool Required = false)
    {
        // InitAttr has to run before the assignments, as it sets up the whole structure. The name
        // doubles as the identifier.
        TAttr a;
        InitAttr(a);
        a.Name = Name;
        a.Identifier = Name;
        a.DataType = Type;
        a.IsRequired = Required;
        return a;
    }
    // Opens the dialog on List (not modal) and presses OK; true when it closed.
    static bool PressOk(TFrmAttributes &Form)
    {
        // click() runs the connected handlers before it returns, so the result can be read at
        // once. If the checks refuse the input, the dialog stays open and its result is not
        // Accepted.
        Form.BtnOK->click();
        return Form.result() == QDialog::Accepted;
    }

    static inline QStringList Boxes;
    TMsgBox2Proc FSaved2 = nullptr;
};

TEST_F(AttributeEditor, RequiredBooleanOnNullIsGrayedAndBlocksOk)
{
    TAttrList list;
    QVariant value;
    TAttrControl *c = list.AddVariantField(Attr(QStringLiteral("Consent"), adBoolean, true), &value);
    TFrmAttributes form(nullptr, &list);
    form.show();
    auto *box = qobject_cast<QCheckBox *>(c->CtrlField());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->objectName().contains(QRegularExpression(QStringLiteral("^Chk_[0-9A-F]{8}$"))));
    // The third state stands for null, so a required yes/no question that nobody answered differs
    // from one answered with no.
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(PressOk(form));
    EXPECT_EQ(Boxes, QStringList({"Required field not filled|Please enter a value for the required field \"Consent\"."}));
    // One click takes a tri-state box from partially checked to checked, which is why true is
    // expected below.
    box->click();
    EXPECT_TRUE(PressOk(form));
    list.GetValues();
    EXPECT_EQ(value, QVariant(true));
}

TEST_F(AttributeEditor, IntegerRanges)
{
    struct Case
    {
        double Min, Max;
        const char *Label;
        qint64 Typed;
        bool Accepted;
    };
    // A limit of 0 shows in the label but does not restrict the input: -5 passes under "0–100",
    // and with Min 5 and Max 0 the value 5 passes. The other limits are inclusive, as 100 and 5
    // are accepted while 101 and 4 are refused.
    const Case cases[] = {
        {0, 100, "0\u2013100", 101, false},
        {0, 100, "0\u2013100", -5, true},
        {0, 100, "0\u2013100", 100, true},
        {5, 0, "Min. 5", 4, false},
        {5, 0, "Min. 5", 5, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Typed);
        TAttrList list;
        QVariant value;
        TAttr a = Attr(QStringLiteral("Count"), adInteger);
        a.MinValue = k.Min;
        a.MaxValue = k.Max;
        TAttrControl *c = list.AddVariantField(a, &value);
        TFrmAttributes form(nullptr, &list);
        form.show();
        ASSERT_NE(c->CtrlLabel2(), nullptr);
        EXPECT_EQ(c->CtrlLabel2()->text(), QString::fromUtf8(k.Label));
        static_cast<TQxcIntEdit *>(c->CtrlField())->SetAsInt64(k.Typed);
        // SetUp runs once for the whole test, not per case, so the message of a refused case has
        // to be cleared here.
        Boxes.clear();
        EXPECT_EQ(PressOk(form), k.Accepted);
        EXPECT_EQ(Boxes.isEmpty(), k.Accepted);
        if (k.Accepted) {
            list.GetValues();
            EXPECT_EQ(value.toLongLong(), k.Typed);
        }
    }
}

TEST_F(AttributeEditor, OptionalDateOnNullGivesNull)
{
    TAttrList list;
    QVariant value;
    TAttrControl *c = list.AddVariantField(Attr(QStringLiteral("Born"), adDate), &value);
    TFrmAttributes form(nullptr, &list);
    form.show();
    auto *picker = static_cast<TQxcDateTimePicker *>(c->CtrlField());
    EXPECT_TRUE(picker->ShowCheckbox());
    EXPECT_FALSE(picker->Checked());
    ASSERT_TRUE(PressOk(form));
    // A leftover value makes the check meaningful: if GetValues wrote nothing for an unchecked
    // date, the placeholder would remain and the test would fail.
    value = QStringLiteral("placeholder");
    list.GetValues();
    EXPECT_FALSE(value.isValid());
}

TEST_F(AttributeEditor, Selections)
{
    // Not required: an empty first choice; bound to a business object whose text is not
    // among the choices: the text is added and selected.
    TAttrList list;
    QVariant value = QStringLiteral("B");
    TAttr plain = Attr(QStringLiteral("Plain"), adSelection);
    plain.SelectionValues = QStringLiteral("A\r\nB");
    TAttrControl *c1 = list.AddVariantField(plain, &value);
    TPerson person;
    TBusoBaseObject::AttrValSetString(&person, QStringLiteral("Z"), avtString);
    TAttr bound = Attr(QStringLiteral("Bound"), adSelection, true);
    bound.SelectionValues = QStringLiteral("X\r\nY");
    TAttrControl *c2 = list.AddBusoField(bound, nullptr, &person);
    TFrmAttributes form(nullptr, &list);
    form.show();

    auto *box1 = qobject_cast<QComboBox *>(c1->CtrlField());
    ASSERT_NE(box1, nullptr);
    // The empty choice plus A and B. The required field below also has three entries, but those
    // are X, Y and the added Z, without an empty one.
    EXPECT_EQ(box1->count(), 3);
    EXPECT_EQ(box1->itemText(0), QString());
    EXPECT_EQ(box1->currentText(), QStringLiteral("B"));
    auto *box2 = qobject_cast<QComboBox *>(c2->CtrlField());
    ASSERT_NE(box2, nullptr);
    EXPECT_EQ(box2->count(), 3);
    EXPECT_EQ(box2->currentText(), QStringLiteral("Z"));

    // The entry is found by its text, so the test does not depend on where Z was inserted.
    box2->setCurrentIndex(box2->findText(QStringLiteral("Y")));
    ASSERT_TRUE(PressOk(form));
    list.GetValues();
    EXPECT_EQ(person.Value, QStringLiteral("Y"));
    EXPECT_EQ(value, QVariant(QStringLiteral("B")));
}

TEST_F(AttributeEditor, ManyAttributesKeepTheDialogOnTheScreen)
{
    TAttrList list;
    // Sized up front because the list keeps the addresses of the elements; appending later could
    // move them and leave those pointers dangling.
    QList<QVariant> values(80);
    for (int i = 0; i < values.size(); ++i)
        list.AddVariantField(Attr(QStringLiteral("Field %1").arg(i), adString), &values[i]);
    TFrmAttributes form(nullptr, &list);
    form.show();
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().height();
    EXPECT_LE(form.height(), screen - 100);
    EXPECT_GT(form.ScrollBox->widget()->height(), form.ScrollBox->viewport()->height()); // it scrolls
}

} // namespace
