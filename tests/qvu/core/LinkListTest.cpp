/*
 * Exercises an owning, doubly linked list and the stack and key/value array used alongside it.
 * Helper nodes count themselves in a global while a recording list stores change notices, so the
 * tests can check the order of nodes, who frees them and what is reported. Contents are compared
 * as joined names, read forwards and backwards, because a wrong backward link doesn't show in a
 * forward scan. The global count is shared by the tests, so each has to leave it at zero for the
 * next.
 */
#include "qvu/core/QvuLinkList.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QPointer>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

int Alive = 0; // nodes in existence, to see what the lists free

// Name is the sort key for comparisons without a function; Tag tells nodes with equal names apart.
class TNamed : public TListNode
{
public:
    explicit TNamed(const QString &name, int tag = 0) : Name(name), Tag(tag) { ++Alive; }
    ~TNamed() override { --Alive; }
    QString ComparisonString() const override { return Name; }
    QString Name;
    int Tag;
};

// Records every notice it receives.
class TWatchedList : public TLinkList
{
public:
    // Only the address is stored. After lcDeleted the node is gone, so recorded pointers may be
    // compared but not followed.
    void ListChanged(TListNode *Node, TListChange Change) override { Notices.push_back({Node, Change}); }
    std::vector<std::pair<TListNode *, TListChange>> Notices;
};

// StartScan sets the cursor to null, and each Scan moves it to the next node until it returns
// false.
QString Names(const TLinkList &list)
{
    QStringList out;
    TNamed *n;
    list.StartScan(n);
    while (list.Scan(n))
        out << n->Name;
    return out.join(',');
}

// Walks the list backwards too, so broken Prev links or First/Last show up.
QString NamesBackwards(const TLinkList &list)
{
    // Prepending while walking from Last gives forward order again, so the result can be checked
    // against the same text as Names.
    QStringList out;
    for (TListNode *p = list.Last(); p; p = p->Prev())
        out.prepend(static_cast<TNamed *>(p)->Name);
    return out.join(',');
}

// Tags number the nodes 0, 1, 2 in the order they were added. The list owns the nodes from here
// on.
void Fill(TLinkList &list, const QStringList &names)
{
    int tag = 0;
    for (const QString &s : names)
        list.Add(new TNamed(s, tag++));
}

} // namespace

TEST(LinkList, ScanCursor)
{
    TLinkList list;
    // A junk value that must not be followed; it shows that StartScan itself resets the cursor.
    TListNode *cursor = reinterpret_cast<TListNode *>(1);
    list.StartScan(cursor);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_FALSE(list.Scan(cursor));

    list.Add(new TNamed("a"));
    list.StartScan(cursor);
    EXPECT_TRUE(list.Scan(cursor));
    EXPECT_FALSE(list.Scan(cursor));

    Fill(list, {"b", "c"});
    // Another junk start value: StartScan isn't given the index, so the first Scan has to set it
    // to 0.
    int index = -5;
    std::vector<int> seen;
    list.StartScan(cursor);
    while (list.Scan(cursor, index))
        seen.push_back(index);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));

    // two independent cursors over one list
    TNamed *outer, *inner;
    int pairs = 0;
    list.StartScan(outer);
    while (list.Scan(outer)) {
        list.StartScan(inner);
        while (list.Scan(inner))
            ++pairs;
    }
    // The scan position lives in the caller's cursor, so the inner loop doesn't disturb the outer
    // one: 3 * 3 nodes.
    EXPECT_EQ(pairs, 9);
}

TEST(LinkList, DeleteAndExtractWhileScanning)
{
    {
        TWatchedList list;
        Fill(list, {"a", "b", "c", "d"});
        list.Notices.clear();
        QStringList visited;
        TNamed *n;
        list.StartScan(n);
        while (list.Scan(n)) {
            visited << n->Name;
            // ScanDelete changes the cursor it is given, and a TNamed pointer can't bind to a
            // TListNode reference, hence the copy there and back.
            TListNode *cursor = n;
            // The cursor steps back to the predecessor of the deleted node, so that the next Scan
            // finds the successor. Here the first node is deleted each time, which leaves null,
            // the same state as after StartScan.
            list.ScanDelete(cursor);
            n = static_cast<TNamed *>(cursor);
            EXPECT_EQ(cursor, nullptr); // the first node's predecessor
        }
        EXPECT_EQ(visited.join(','), "a,b,c,d");
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.Last(), nullptr);
        EXPECT_EQ(Alive, 0);
        ASSERT_EQ(list.Notices.size(), 8u); // extracted, then deleted, per node
        EXPECT_EQ(list.Notices[0].second, lcExtracted);
        EXPECT_EQ(list.Notices[1].second, lcDeleted);
        EXPECT_EQ(list.Notices[0].first, list.Notices[1].first);
    }
    {
        // extracting every second node in the middle of the list and at its end
        TLinkList list;
        TLinkList taken;
        Fill(list, {"a", "b", "c", "d"});
        TListNode *cursor, *extracted = nullptr;
        int index = 0;
        list.StartScan(cursor);
        while (list.Scan(cursor, index)) {
            // The index goes on counting although the list shrinks: b is taken at 1, c then
            // arrives as 2 and d as 3. Counted by position, c would be 1 and would be taken
            // instead of d.
            if (index % 2 == 1) {
                list.ScanExtract(cursor, extracted);
                EXPECT_EQ(extracted->Owner(), nullptr);
                EXPECT_EQ(extracted->Next(), nullptr);
                // An extracted node belongs to nobody until it is added here; without this it
                // would leak and Alive would stay above 0.
                taken.Add(extracted);
            }
        }
        EXPECT_EQ(Names(list), "a,c");
        EXPECT_EQ(NamesBackwards(list), "a,c");
        EXPECT_EQ(Names(taken), "b,d");
        EXPECT_EQ(list.Count(), 2);
    }
    // Checked outside the blocks, once the destructors of both lists have run.
    EXPECT_EQ(Alive, 0);
}

TEST(LinkList, PositionsAndCounts)
{
    TLinkList list;
    Fill(list, {"a", "b", "c"});
    EXPECT_EQ(list.At(-1), nullptr);
    EXPECT_EQ(list.At(list.Count()), nullptr);
    EXPECT_EQ(static_cast<TNamed *>(list.At(2))->Name, "c");
    EXPECT_EQ(list.IndexOf(list.Last()), 2);
    // Lives on the stack, so it must not get into a list, which would delete it.
    TNamed foreign("x");
    EXPECT_EQ(list.IndexOf(&foreign), -1);
    EXPECT_EQ(list.IndexOf(nullptr), -1);

    EXPECT_EQ(list.Insert(list.First(), nullptr), nullptr); // nil node: nothing
    list.Extract(nullptr);
    list.Delete(nullptr);
    list.Extract(&foreign); // not in this list: nothing
    EXPECT_EQ(list.CountNodes(), 3);

    list.InsertFirst(new TNamed("0"));
    // Insert places the node behind the given one. After InsertFirst the list is 0,a,b,c, so At(2)
    // is b.
    list.Insert(list.At(2), new TNamed("b2"));
    EXPECT_EQ(Names(list), "0,a,b,b2,c");
    EXPECT_EQ(NamesBackwards(list), "0,a,b,b2,c");
    EXPECT_EQ(list.Count(), 5);
    EXPECT_TRUE(list.IsFilled());
    list.Clear();
    EXPECT_FALSE(list.IsFilled());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Alive, 1); // only the foreign node on the stack
}

TEST(LinkList, Notices)
{
    TWatchedList list;
    TNamed *a = new TNamed("a");
    list.Add(a);
    list.InsertFirst(new TNamed("0"));
    ASSERT_EQ(list.Notices.size(), 2u);
    EXPECT_EQ(list.Notices[0], std::make_pair(static_cast<TListNode *>(a), lcInserted));

    list.Extract(a);
    EXPECT_EQ(list.Notices.back(), std::make_pair(static_cast<TListNode *>(a), lcExtracted));
    // Extract gave up ownership, so the test has to free the node itself.
    delete a;

    list.Notices.clear();
    // Clear frees the remaining node without a notice, unlike ScanDelete, which reports both
    // extraction and deletion.
    list.Clear();
    EXPECT_TRUE(list.Notices.empty());
}

TEST(LinkList, InsertList)
{
    // into an empty list: the run is taken over silently
    TWatchedList target;
    TLinkList source;
    Fill(source, {"a", "b"});
    target.InsertList(nullptr, &source);
    EXPECT_TRUE(target.Notices.empty());
    EXPECT_EQ(Names(target), "a,b");
    EXPECT_EQ(target.First()->Owner(), &target);
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(source.Count(), 0);

    // into the middle, to the front and to the end: one notice each, for the run's first node
    struct Case {
        int afterIndex; // -1: to the front
        const char *expected;
    } cases[] = {{0, "a,x,y,b"}, {-1, "x,y,a,b"}, {1, "a,b,x,y"}};
    for (const Case &c : cases) {
        TWatchedList list;
        Fill(list, {"a", "b"});
        list.Notices.clear();
        // InsertList empties the source, so it is filled again for each case.
        Fill(source, {"x", "y"});
        // Fetched beforehand, as the source no longer has the node after the move.
        TListNode *x = source.First();
        list.InsertList(c.afterIndex < 0 ? nullptr : list.At(c.afterIndex), &source);
        EXPECT_EQ(Names(list), c.expected);
        EXPECT_EQ(NamesBackwards(list), c.expected);
        EXPECT_EQ(list.Count(), 4);
        EXPECT_EQ(list.CountNodes(), 4);
        EXPECT_EQ(x->Owner(), &list);
        ASSERT_EQ(list.Notices.size(), 1u);
        EXPECT_EQ(list.Notices[0], std::make_pair(x, lcListInserted));
    }
    // The last case left the source empty, so this call has nothing to move.
    target.InsertList(nullptr, &source); // empty source: nothing
    EXPECT_TRUE(target.Notices.empty());
}

TEST(LinkList, SortAndEnsort)
{
    // Holds the default locale of the process, which the loop replaces and which must be put back
    // for later tests.
    const QLocale saved;
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        TWatchedList list;
        Fill(list, {"b", "A", "a", "\u00e4"});
        // Without a function the sort compares names by the default locale: a-umlaut comes after b
        // in the C locale but before b in German.
        list.Sort();
        EXPECT_EQ(Names(list), locale == QLocale::c() ? "a,A,b,\u00e4" : "a,A,\u00e4,b") << locale.name().toStdString();
    }
    QLocale::setDefault(saved);

    TWatchedList list;
    Fill(list, {"b", "A", "a"});
    list.Notices.clear();
    list.Sort();
    EXPECT_EQ(Names(list), "a,A,b"); // equal keys reversed
    EXPECT_EQ(NamesBackwards(list), "a,A,b");
    for (const auto &n : list.Notices)
        EXPECT_EQ(n.second, lcInserted);

    // The new node goes behind those it ties with. Case doesn't count, so a and A are equal and
    // tag 99 lands at index 2, just before b.
    list.Ensort(new TNamed("a", 99));
    EXPECT_EQ(Names(list), "a,A,a,b");
    EXPECT_EQ(static_cast<TNamed *>(list.At(2))->Tag, 99);
    list.Ensort(new TNamed("0"));
    list.Ensort(new TNamed("z"));
    EXPECT_EQ(Names(list), "0,a,A,a,b,z");

    TWatchedList one;
    Fill(one, {"x"});
    one.Notices.clear();
    one.Sort();
    EXPECT_TRUE(one.Notices.empty());

    // a larger list, with a comparison function, against std::stable_sort reversed on ties
    TLinkList big;
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < 1000; ++i) {
        // Gives keys 0 to 100, each shared by 9 or 10 nodes, so ties are plentiful. Key 0 comes up
        // at i = 0, 101, 202 and so on up to 909.
        const int key = (i * 7919) % 101;
        big.Add(new TNamed(QString::number(key), i));
        // The negated number makes the later of two equal keys sort first: key 0 starts with tag
        // 909. No two pairs are equal, so plain std::sort has a single possible result.
        expected.push_back({key, -i});
    }
    std::sort(expected.begin(), expected.end());
    // Compares as numbers, since as text "10" would come before "2". Keys stay within 0 to 100, so
    // the subtraction can't overflow.
    big.Sort([](TListNode *a, TListNode *b) {
        return static_cast<TNamed *>(a)->Name.toInt() - static_cast<TNamed *>(b)->Name.toInt();
    });
    // These two stop the test on a mismatch, because the loop below indexes expected by position
    // and a longer list would run past its end.
    ASSERT_EQ(big.Count(), 1000);
    ASSERT_EQ(big.CountNodes(), 1000);
    int i = 0;
    TNamed *n;
    big.StartScan(n);
    while (big.Scan(n)) {
        EXPECT_EQ(n->Name.toInt(), expected[i].first);
        EXPECT_EQ(n->Tag, -expected[i].second);
        ++i;
    }
}

TEST(LinkList, FailingComparisonLosesNoNode)
{
    TLinkList list;
    Fill(list, {"d", "c", "b", "a", "e"});
    int calls = 0;
    EXPECT_THROW(list.Sort([&](TListNode *, TListNode *) -> int {
        // Sorting five nodes takes at least four comparisons, so the third is sure to be reached,
        // with the sort half done.
        if (++calls == 3)
            throw std::runtime_error("compare failed");
        return 1;
    }),
                 std::runtime_error);
    // The order after a failure is left open; what counts is that all five nodes are linked again
    // and, as checked below, still owned by the list.
    EXPECT_EQ(list.CountNodes(), 5);
    EXPECT_EQ(Alive, 5);
    TListNode *p;
    list.StartScan(p);
    while (list.Scan(p))
        EXPECT_EQ(p->Owner(), &list);
}

TEST(LinkList, SwapAndRevert)
{
    // Neighbours are swapped in both argument orders, since their links point at each other and
    // need different handling from nodes further apart. Swapping a node with itself changes
    // nothing.
    struct Case {
        QStringList names;
        int i1, i2;
        const char *expected;
    } cases[] = {
        {{"a", "b"}, 0, 1, "b,a"},
        {{"a", "b"}, 1, 0, "b,a"},
        {{"a", "b", "c"}, 1, 2, "a,c,b"},
        {{"a", "b", "c", "d"}, 0, 3, "d,b,c,a"},
        {{"a", "b", "c", "d", "e"}, 3, 1, "a,d,c,b,e"},
        {{"a", "b"}, 1, 1, "a,b"},
    };
    for (const Case &c : cases) {
        TWatchedList list;
        Fill(list, c.names);
        list.Notices.clear();
        list.Swap(list.At(c.i1), list.At(c.i2));
        EXPECT_EQ(Names(list), c.expected) << c.i1 << "," << c.i2;
        EXPECT_EQ(NamesBackwards(list), c.expected);
        EXPECT_TRUE(list.Notices.empty());
        list.Revert();
        QStringList reversed = QString(c.expected).split(',');
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(Names(list), reversed.join(','));
        EXPECT_EQ(NamesBackwards(list), reversed.join(','));
    }
}

TEST(LinkList, NestedListsFreeTheirNodes)
{
    {
        TLinkList outer;
        // A list is itself a node. The outer list owns it and deletes it through the virtual
        // destructor, which in turn frees a and b.
        TLinkList *inner = new TLinkList;
        Fill(*inner, {"a", "b"});
        outer.Add(inner);
        Fill(outer, {"c"});
        EXPECT_EQ(inner->Owner(), &outer);
        EXPECT_EQ(Alive, 3);
    }
    EXPECT_EQ(Alive, 0);
}

TEST(Stack, PushPop)
{
    TStack stack;
    EXPECT_EQ(stack.Pop(), nullptr);
    stack.Push(new TNamed("1"));
    stack.Push(new TNamed("2"));
    // Last in, first out. The popped node has no owner any more, so the test deletes it.
    TListNode *top = stack.Pop();
    EXPECT_EQ(static_cast<TNamed *>(top)->Name, "2");
    EXPECT_EQ(top->Owner(), nullptr);
    EXPECT_EQ(stack.Count(), 1);
    delete top;
}

TEST(AssocArray, KeysWithAndWithoutCase)
{
    TAssocArray noCase(false);
    noCase.SetItem("key", "1");
    EXPECT_TRUE(noCase.HasItem("KEY"));
    EXPECT_EQ(noCase.GetItem("Key"), "1");
    noCase.SetItem("KEY", "2"); // replaces, no second entry
    EXPECT_EQ(noCase.GetItem("key"), "2");
    EXPECT_FALSE(noCase.HasItem(" key")); // keys are not trimmed

    TAssocArray withCase(true);
    withCase.SetItem("key", "1");
    withCase.SetItem("KEY", "2");
    EXPECT_EQ(withCase.GetItem("key"), "1");
    EXPECT_EQ(withCase.GetItem("KEY"), "2");
    // A missing key reads as an empty text, so HasItem is needed to tell it from an empty value.
    EXPECT_EQ(withCase.GetItem("Key"), "");

    EXPECT_TRUE(withCase.Delete("key"));
    EXPECT_FALSE(withCase.Delete("key"));
    // The entry exists but has a text only, so its object is null.
    EXPECT_EQ(withCase.GetData("KEY"), nullptr);

    withCase.SetItem("a", "3");
    QStringList order;
    int index = -1;
    TKeyValueNode *n;
    withCase.StartScan(n);
    while (withCase.Scan(n, index))
        order << QString("%1=%2@%3").arg(n->Key(), n->Value()).arg(index);
    // Scans run in order of insertion: with "key" deleted, KEY moves up to 0 and the later "a"
    // follows.
    EXPECT_EQ(order.join(','), "KEY=2@0,a=3@1");
}

TEST(AssocArray, OwnedObjects)
{
    // A QPointer turns null when its object is destroyed, which shows each deletion by the array.
    QPointer<QObject> first = new QObject;
    QPointer<QObject> second = new QObject;
    QPointer<QObject> deleted = new QObject;
    {
        // The second argument makes the array own its objects; the first makes it ignore case, so
        // "K" below replaces "k".
        TAssocArray owning(false, true);
        owning.SetData("k", first);
        EXPECT_EQ(owning.GetItem("k"), "");
        owning.SetData("k", first); // the object it already holds stays alive
        EXPECT_FALSE(first.isNull());
        owning.SetData("K", second); // replaces: the old one is freed
        EXPECT_TRUE(first.isNull());
        EXPECT_EQ(owning.GetData("k"), second.data());
        owning.SetData("gone", deleted);
        EXPECT_TRUE(owning.Delete("gone"));
        EXPECT_TRUE(deleted.isNull());
    }
    EXPECT_TRUE(second.isNull()); // freed with the array

    // Declared outside the block so that it outlives the array. Neither replacing it by null nor
    // destroying the array may delete it.
    QObject kept;
    {
        TAssocArray notOwning(false, false);
        notOwning.SetData("k", &kept);
        notOwning.SetData("k", nullptr);
        notOwning.SetData("k", &kept);
    } // must not free the stack object
}
