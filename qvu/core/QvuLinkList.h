#pragma once

#include <QObject>
#include <QString>

#include <concepts>
#include <functional>

class TLinkList;

// What ListChanged is told about.
enum TListChange {
    lcInserted = 0,     // the node was linked in
    lcListInserted = 1, // a whole run was moved in (Node = first node of the run)
    lcExtracted = 2,    // the node was unlinked (it is already out of the list)
    lcDeleted = 3,      // the node is about to be freed
};

// An element of an intrusive, owning, doubly linked list. Classes that live in lists
// derive from it; the list that holds a node owns it (allocate nodes with new).
class TListNode
{
public:
    TListNode() = default;
    virtual ~TListNode();
    TListNode(const TListNode &) = delete;
    TListNode &operator=(const TListNode &) = delete;

    TListNode *Next() const { return FNext; }
    TListNode *Prev() const { return FPrev; }
    TLinkList *Owner() const { return FOwner; } // nullptr when in no list

    // The sort key of TLinkList::Compare; empty in the base.
    virtual QString ComparisonString() const;

private:
    friend class TLinkList;
    TListNode *FNext = nullptr;
    TListNode *FPrev = nullptr;
    TLinkList *FOwner = nullptr;
};

// Same sign convention as TLinkList::Compare.
using TCompareFunc = std::function<int(TListNode *Node1, TListNode *Node2)>;

// The list is itself a node, so lists nest (trees of lists). It owns its nodes: Clear,
// Delete, ScanDelete and the destructor free them; Extract, ScanExtract and TStack::Pop
// hand them back to the caller. Positions are 0-based. Not thread-safe.
class TLinkList : public TListNode
{
public:
    TLinkList() = default;
    ~TLinkList() override;

    TListNode *First() const { return FStartNode; }
    TListNode *Last() const { return FEndNode; }
    int Count() const { return FCount; }

    bool IsEmpty() const { return FStartNode == nullptr; }
    bool IsFilled() const { return FStartNode != nullptr; }
    int CountNodes(); // recounts and stores the count
    TListNode *At(int Index0) const;              // nullptr when out of range
    int IndexOf(const TListNode *Node) const;     // -1 when not in this list

    TListNode *Add(TListNode *Node);                           // at the end
    TListNode *Insert(TListNode *InsertAfterNode, TListNode *Node); // nullptr after: at the front
    TListNode *InsertFirst(TListNode *Node);
    // Moves all nodes of TheList, in order, behind InsertAfter (nullptr: to the front).
    void InsertList(TListNode *InsertAfter, TLinkList *TheList);
    void Extract(TListNode *Node); // unlinks without freeing; the caller owns the node
    void Delete(TListNode *Node);  // unlinks and frees
    void Clear();                  // frees every node, no notices

    // Inserts Node behind the last node that does not compare greater.
    TListNode *Ensort(TListNode *Node);
    TListNode *Ensort(TListNode *Node, const TCompareFunc &CompareFunc);
    void Swap(TListNode *Node1, TListNode *Node2);
    // Merge sort; nodes with equal keys come out in reverse order.
    void Sort();
    void Sort(const TCompareFunc &CompareFunc);
    void Revert();

    // A cursor held by the caller: nullptr is "before the first node". Nodes may be
    // removed while scanning with ScanExtract/ScanDelete, which step the cursor back.
    void StartScan(TListNode *&ScanNode) const { ScanNode = nullptr; }
    bool Scan(TListNode *&ScanNode) const;
    bool Scan(TListNode *&ScanNode, int &Index0) const;
    void ScanExtract(TListNode *&ScanNode, TListNode *&ExtractedNode);
    void ScanDelete(TListNode *&ScanNode);

    // Typed cursors for lists of one node class: TMyNode *n; StartScan(n); while (Scan(n)) ...
    template <std::derived_from<TListNode> T>
        requires(!std::same_as<T, TListNode>)
    void StartScan(T *&ScanNode) const { ScanNode = nullptr; }
    template <std::derived_from<TListNode> T>
        requires(!std::same_as<T, TListNode>)
    bool Scan(T *&ScanNode) const
    {
        TListNode *n = ScanNode;
        const bool more = Scan(n);
        ScanNode = static_cast<T *>(n);
        return more;
    }
    template <std::derived_from<TListNode> T>
        requires(!std::same_as<T, TListNode>)
    bool Scan(T *&ScanNode, int &Index0) const
    {
        TListNode *n = ScanNode;
        const bool more = Scan(n, Index0);
        ScanNode = static_cast<T *>(n);
        return more;
    }

    // Called after every change; the base does nothing.
    virtual void ListChanged(TListNode *Node, TListChange Change);
    // Locale-aware comparison of the nodes' ComparisonString, case ignored.
    virtual int Compare(TListNode *Node1, TListNode *Node2);

private:
    void Link(TListNode *InsertAfterNode, TListNode *Node);
    void LinkRun(TListNode *InsertAfterNode, TListNode *first, TListNode *last, int count);
    void Unlink(TListNode *Node);
    static void MergeSort(TLinkList &List, const TCompareFunc &CompareFunc);

    TListNode *FStartNode = nullptr;
    TListNode *FEndNode = nullptr;
    int FCount = 0;
};

// A list used as a stack; it owns pushed nodes until they are popped.
class TStack : public TLinkList
{
public:
    void Push(TListNode *Element) { Add(Element); }
    TListNode *Pop(); // nullptr when empty
};

class TKeyValueNode : public TListNode
{
public:
    TKeyValueNode(const QString &Key, const QString &Value, QObject *Data = nullptr)
        : FKey(Key), FValue(Value), FData(Data) {}

    const QString &Key() const { return FKey; }
    const QString &Value() const { return FValue; }
    void SetValue(const QString &Value) { FValue = Value; }
    QObject *Data() const { return FData; }
    void SetData(QObject *Data) { FData = Data; }

private:
    QString FKey;
    QString FValue;
    QObject *FData;
};

// String values by string key, in insertion order, each with an optional attached object
// that the array frees when OwnsObjects is set. Lookups are linear.
class TAssocArray
{
public:
    explicit TAssocArray(bool CaseSensitive = false, bool OwnsObjects = false)
        : FCaseSensitive(CaseSensitive), FOwnsObjects(OwnsObjects) {}
    virtual ~TAssocArray();
    TAssocArray(const TAssocArray &) = delete;
    TAssocArray &operator=(const TAssocArray &) = delete;

    QString GetItem(const QString &Key) const; // empty when absent
    void SetItem(const QString &Key, const QString &Value);
    bool HasItem(const QString &Key) const;
    QObject *GetData(const QString &Key) const; // nullptr when absent
    void SetData(const QString &Key, QObject *Value);
    bool Delete(const QString &Key); // false when absent

    void StartScan(TKeyValueNode *&ScanNode) const { ScanNode = nullptr; }
    bool Scan(TKeyValueNode *&ScanNode) const { return FList.Scan(ScanNode); }
    bool Scan(TKeyValueNode *&ScanNode, int &Index0) const { return FList.Scan(ScanNode, Index0); }

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value) { FCaseSensitive = Value; }
    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

    // Locale-aware comparison, with or without case as CaseSensitive says.
    virtual bool IsSameKey(const QString &Key1, const QString &Key2) const;

private:
    TKeyValueNode *Find(const QString &Key) const;

    TLinkList FList;
    bool FCaseSensitive;
    bool FOwnsObjects;
};
