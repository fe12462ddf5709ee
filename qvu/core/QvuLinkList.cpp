#include "qvu/core/QvuLinkList.h"

#include "qvu/core/QvuStrings.h"

TListNode::~TListNode()
{
    // A node is freed by its list or after it was taken out of it.
    Q_ASSERT(FOwner == nullptr);
}

QString TListNode::ComparisonString() const
{
    return QString();
}

TLinkList::~TLinkList()
{
    Clear();
}

int TLinkList::CountNodes()
{
    int n = 0;
    for (TListNode *p = FStartNode; p; p = p->FNext)
        ++n;
    FCount = n;
    return n;
}

TListNode *TLinkList::At(int Index0) const
{
    if (Index0 < 0)
        return nullptr;
    TListNode *p = FStartNode;
    for (; p && Index0 > 0; --Index0)
        p = p->FNext;
    return p;
}

int TLinkList::IndexOf(const TListNode *Node) const
{
    int i = 0;
    for (const TListNode *p = FStartNode; p; p = p->FNext, ++i)
        if (p == Node)
            return i;
    return -1;
}

TListNode *TLinkList::Add(TListNode *Node)
{
    return Insert(FEndNode, Node);
}

TListNode *TLinkList::InsertFirst(TListNode *Node)
{
    return Insert(nullptr, Node);
}

void TLinkList::Link(TListNode *InsertAfterNode, TListNode *Node)
{
    Q_ASSERT(Node->FOwner == nullptr);
    Node->FOwner = this;
    LinkRun(InsertAfterNode, Node, Node, 1);
}

// Links the run first..last (already owned by this list) after InsertAfterNode.
void TLinkList::LinkRun(TListNode *InsertAfterNode, TListNode *first, TListNode *last, int count)
{
    TListNode *next = InsertAfterNode ? InsertAfterNode->FNext : FStartNode;
    first->FPrev = InsertAfterNode;
    last->FNext = next;
    if (InsertAfterNode)
        InsertAfterNode->FNext = first;
    else
        FStartNode = first;
    if (next)
        next->FPrev = last;
    else
        FEndNode = last;
    FCount += count;
}

void TLinkList::Unlink(TListNode *Node)
{
    if (Node->FPrev)
        Node->FPrev->FNext = Node->FNext;
    else
        FStartNode = Node->FNext;
    if (Node->FNext)
        Node->FNext->FPrev = Node->FPrev;
    else
        FEndNode = Node->FPrev;
    Node->FNext = Node->FPrev = nullptr;
    Node->FOwner = nullptr;
    --FCount;
}

TListNode *TLinkList::Insert(TListNode *InsertAfterNode, TListNode *Node)
{
    if (!Node)
        return nullptr;
    Link(InsertAfterNode, Node);
    ListChanged(Node, lcInserted);
    return Node;
}

void TLinkList::InsertList(TListNode *InsertAfter, TLinkList *TheList)
{
    if (!TheList || TheList == this || TheList->IsEmpty())
        return;
    TListNode *first = TheList->FStartNode;
    TListNode *last = TheList->FEndNode;
    const int n = TheList->FCount;
    TheList->FStartNode = TheList->FEndNode = nullptr;
    TheList->FCount = 0;
    for (TListNode *p = first; p; p = p->FNext)
        p->FOwner = this;

    // An empty list simply takes the run over, without a notice.
    const bool wasEmpty = IsEmpty();
    LinkRun(wasEmpty ? nullptr : InsertAfter, first, last, n);
    if (!wasEmpty)
        ListChanged(first, lcListInserted);
}

void TLinkList::Extract(TListNode *Node)
{
    // A node of another list (or of none) is left alone.
    if (!Node || Node->FOwner != this)
        return;
    Unlink(Node);
    ListChanged(Node, lcExtracted);
}

void TLinkList::Delete(TListNode *Node)
{
    if (!Node || Node->FOwner != this)
        return;
    Extract(Node);
    ListChanged(Node, lcDeleted);
    delete Node;
}

void TLinkList::Clear()
{
    TListNode *p = FStartNode;
    FStartNode = FEndNode = nullptr;
    FCount = 0;
    while (p) {
        TListNode *next = p->FNext;
        p->FNext = p->FPrev = nullptr;
        p->FOwner = nullptr;
        delete p;
        p = next;
    }
}

TListNode *TLinkList::Ensort(TListNode *Node)
{
    return Ensort(Node, [this](TListNode *a, TListNode *b) { return Compare(a, b); });
}

TListNode *TLinkList::Ensort(TListNode *Node, const TCompareFunc &CompareFunc)
{
    if (!Node)
        return nullptr;
    TListNode *p = FEndNode;
    while (p && CompareFunc(p, Node) > 0)
        p = p->FPrev;
    return Insert(p, Node);
}

void TLinkList::Swap(TListNode *Node1, TListNode *Node2)
{
    if (!Node1 || !Node2 || Node1 == Node2 || Node1->FOwner != this || Node2->FOwner != this)
        return;
    if (Node1->FNext == Node2 || Node2->FNext == Node1) {
        // Adjacent: a directly before b becomes b directly before a.
        TListNode *a = Node1->FNext == Node2 ? Node1 : Node2;
        TListNode *b = a == Node1 ? Node2 : Node1;
        TListNode *before = a->FPrev;
        TListNode *after = b->FNext;
        b->FPrev = before;
        b->FNext = a;
        a->FPrev = b;
        a->FNext = after;
        if (before)
            before->FNext = b;
        if (after)
            after->FPrev = a;
    } else {
        std::swap(Node1->FNext, Node2->FNext);
        std::swap(Node1->FPrev, Node2->FPrev);
        for (TListNode *n : {Node1, Node2}) {
            if (n->FPrev)
                n->FPrev->FNext = n;
            if (n->FNext)
                n->FNext->FPrev = n;
        }
    }
    for (TListNode *n : {Node1, Node2}) {
        if (!n->FPrev)
            FStartNode = n;
        if (!n->FNext)
            FEndNode = n;
    }
}

void TLinkList::Sort()
{
    MergeSort(*this, [this](TListNode *a, TListNode *b) { return Compare(a, b); });
}

void TLinkList::Sort(const TCompareFunc &CompareFunc)
{
    MergeSort(*this, CompareFunc);
}

// Sorts List in place: the second half goes to a temporary list, both halves are sorted,
// then the second half's nodes are merged back by Insert (so List hears lcInserted only).
void TLinkList::MergeSort(TLinkList &List, const TCompareFunc &CompareFunc)
{
    if (List.FCount < 2)
        return;
    TLinkList rest;
    TListNode *split = List.At(List.FCount / 2 - 1);
    rest.FStartNode = split->FNext;
    rest.FEndNode = List.FEndNode;
    rest.FCount = List.FCount - List.FCount / 2;
    rest.FStartNode->FPrev = nullptr;
    split->FNext = nullptr;
    List.FEndNode = split;
    List.FCount /= 2;
    for (TListNode *p = rest.FStartNode; p; p = p->FNext)
        p->FOwner = &rest;

    try {
        MergeSort(List, CompareFunc);
        MergeSort(rest, CompareFunc);
        TListNode *a = List.FStartNode;
        while (a && rest.FStartNode) {
            TListNode *b = rest.FStartNode;
            if (CompareFunc(a, b) < 0) {
                a = a->FNext;
            } else {
                rest.Unlink(b);
                List.Insert(a->FPrev, b);
            }
        }
        while (rest.FStartNode) {
            TListNode *b = rest.FStartNode;
            rest.Unlink(b);
            List.Insert(List.FEndNode, b);
        }
    } catch (...) {
        // A comparison failed: hand the nodes still held here back to the list unsorted
        // rather than freeing them with the temporary list.
        while (rest.FStartNode) {
            TListNode *b = rest.FStartNode;
            rest.Unlink(b);
            List.Link(List.FEndNode, b);
        }
        throw;
    }
}

void TLinkList::Revert()
{
    for (TListNode *p = FStartNode; p; p = p->FPrev) // FPrev is the old FNext by now
        std::swap(p->FNext, p->FPrev);
    std::swap(FStartNode, FEndNode);
}

bool TLinkList::Scan(TListNode *&ScanNode) const
{
    if (!FStartNode || ScanNode == FEndNode)
        return false;
    ScanNode = ScanNode ? ScanNode->FNext : FStartNode;
    return true;
}

bool TLinkList::Scan(TListNode *&ScanNode, int &Index0) const
{
    const bool fromStart = ScanNode == nullptr;
    if (!Scan(ScanNode))
        return false;
    Index0 = fromStart ? 0 : Index0 + 1;
    return true;
}

void TLinkList::ScanExtract(TListNode *&ScanNode, TListNode *&ExtractedNode)
{
    ExtractedNode = ScanNode;
    if (!ScanNode)
        return;
    ScanNode = ScanNode->FPrev;
    Extract(ExtractedNode);
}

void TLinkList::ScanDelete(TListNode *&ScanNode)
{
    if (!ScanNode)
        return;
    TListNode *node = ScanNode;
    ScanNode = node->FPrev;
    Delete(node);
}

void TLinkList::ListChanged(TListNode *, TListChange)
{
}

int TLinkList::Compare(TListNode *Node1, TListNode *Node2)
{
    return AnsiCompareText(Node1->ComparisonString(), Node2->ComparisonString());
}

TListNode *TStack::Pop()
{
    TListNode *node = Last();
    Extract(node);
    return node;
}

TAssocArray::~TAssocArray()
{
    if (FOwnsObjects) {
        TKeyValueNode *n;
        StartScan(n);
        while (Scan(n)) {
            delete n->Data();
            n->SetData(nullptr);
        }
    }
}

bool TAssocArray::IsSameKey(const QString &Key1, const QString &Key2) const
{
    return FCaseSensitive ? AnsiSameStr(Key1, Key2) : AnsiSameText(Key1, Key2);
}

TKeyValueNode *TAssocArray::Find(const QString &Key) const
{
    TKeyValueNode *n;
    StartScan(n);
    while (Scan(n))
        if (IsSameKey(n->Key(), Key))
            return n;
    return nullptr;
}

QString TAssocArray::GetItem(const QString &Key) const
{
    const TKeyValueNode *n = Find(Key);
    return n ? n->Value() : QString();
}

void TAssocArray::SetItem(const QString &Key, const QString &Value)
{
    if (TKeyValueNode *n = Find(Key))
        n->SetValue(Value);
    else
        FList.Add(new TKeyValueNode(Key, Value));
}

bool TAssocArray::HasItem(const QString &Key) const
{
    return Find(Key) != nullptr;
}

QObject *TAssocArray::GetData(const QString &Key) const
{
    const TKeyValueNode *n = Find(Key);
    return n ? n->Data() : nullptr;
}

void TAssocArray::SetData(const QString &Key, QObject *Value)
{
    TKeyValueNode *n = Find(Key);
    if (!n) {
        FList.Add(new TKeyValueNode(Key, QString(), Value));
        return;
    }
    if (FOwnsObjects && n->Data() != Value)
        delete n->Data();
    n->SetData(Value);
}

bool TAssocArray::Delete(const QString &Key)
{
    TKeyValueNode *n = Find(Key);
    if (!n)
        return false;
    if (FOwnsObjects) {
        delete n->Data();
        n->SetData(nullptr);
    }
    FList.Delete(n);
    return true;
}
