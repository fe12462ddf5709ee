#pragma once

#include <QHash>
#include <QStringView>

#include <memory>
#include <vector>

class TXmlBaumNode;

// Distinct names a store shares through its hash: a document names a few dozen kinds of
// elements and attributes; one whose names never repeat would cost the hash more than the
// names, so beyond this many a new name is kept where it occurs.
inline constexpr int XmlNameShareLimit = 65536;

// An attribute on its way into a node's record: its name's id in the store and its value.
struct TXmlAttrSpec
{
    quint32 Name;
    QStringView Value;
};

// A node's attributes and text, read in place: the attribute count, the text's length, per
// attribute its name's id and where its value ends, then the values and the text.
class TXmlRecord
{
public:
    TXmlRecord() = default;
    explicit TXmlRecord(const char16_t *Block);
    int AttrCount() const { return int(FCount); }
    quint32 NameId(int Index) const { return FEntries[2 * Index]; }
    QStringView Value(int Index) const;
    QStringView Text() const;
    // The attributes as specs that view this record.
    std::vector<TXmlAttrSpec> Attrs() const;

private:
    quint32 FCount = 0;
    quint32 FTextSize = 0;
    const quint32 *FEntries = nullptr;
    const char16_t *FChars = nullptr;
};

// Where one tree keeps its nodes, names, attributes and texts, packed so that a document of
// small elements takes a few times its size:
// - a node is four 32-bit numbers (next sibling, last child, name, record) in chunks aligned
//   to their size, whose head names the store, so that every node finds its store;
// - names and records are blocks of 16-bit units; those a document brings are packed one
//   after the other in large chunks, those the program changes later are allocated one by
//   one and freed when they change again;
// - a name is shared by all who carry it (see XmlNameShareLimit).
// Freed nodes are reused; Reset gives everything back but the first node chunk.
class TXmlStore
{
public:
    TXmlStore() = default;
    ~TXmlStore();
    TXmlStore(const TXmlStore &) = delete;
    TXmlStore &operator=(const TXmlStore &) = delete;

    static TXmlStore &Of(const TXmlBaumNode *Node);

    // A new node without name, record or children; the first after Reset is always the same.
    TXmlBaumNode *NewNode();
    TXmlBaumNode *NodeAt(quint32 Index) const;
    quint32 IndexOf(const TXmlBaumNode *Node) const;
    TXmlBaumNode *First(const TXmlBaumNode &Parent) const;
    TXmlBaumNode *Next(const TXmlBaumNode &Node) const;
    void Append(TXmlBaumNode &Parent, TXmlBaumNode &Child);
    // Frees Parent's children and everything below them.
    void FreeChildren(TXmlBaumNode &Parent);
    void Reset();

    // The id of a name (0 for the empty one); ids and their text live as long as the store.
    quint32 Intern(QStringView Name);
    QStringView NameOf(quint32 Id) const;

    TXmlRecord RecordOf(const TXmlBaumNode &Node) const;
    // Replaces Node's record (attributes and text may view the old one, which is freed after).
    // Packed: a document's, kept in the chunks rather than on its own.
    void SetRecord(TXmlBaumNode &Node, const TXmlAttrSpec *Attrs, qsizetype Count, QStringView Text, bool Packed);

private:
    quint32 Alloc(qsizetype Units, bool Packed);
    char16_t *Block(quint32 Id) const;
    void Free(quint32 Id);
    quint32 TakeChildren(TXmlBaumNode &Node, quint32 Rest);

    std::vector<TXmlBaumNode *> FNodeChunks; // each starts with its head
    quint32 FNextNode = 0;                   // the next node never handed out
    quint32 FFreeNode = 0;                   // freed nodes, chained through their next sibling
    std::vector<std::unique_ptr<char16_t[]>> FChunks;
    quint32 FChunkPos = 0; // where the next packed block goes
    std::vector<char16_t *> FSingles; // blocks allocated one by one
    std::vector<quint32> FFreeSingles;
    QHash<QStringView, quint32> FNameIds; // keys view the names' own blocks
};
