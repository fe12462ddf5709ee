/*
 * Keeps the nodes of an XML tree, their names, attributes and text compactly, everything linked by
 * 32-bit numbers instead of pointers. Nodes sit in aligned chunks and form circular child lists;
 * names and records (a node's attributes and text together) are blocks of UTF-16 units, packed
 * into shared chunks or allocated alone. NewNode supplies a node, Append links it under its
 * parent, and SetRecord writes a record that RecordOf and TXmlRecord read back through Block.
 * FreeChildren recycles nodes and lone blocks at once, while packed blocks stay until Reset or the
 * store's end.
 */
#include "qvu/xml/QvuXmlStore.h"

#include "qvu/xml/QvuXmlBaum.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Node chunks: 1 MiB of 65,536 nodes, the first slot the head. A node's index is its chunk's
// number times 65,536 plus its slot; 0 (the first head) is no node. The last child's next
// sibling is the first child, marked, so a parent needs only its last child.
constexpr quintptr NodeChunkBytes = 1 << 20;
constexpr quint32 NodeSlotBits = 16;
constexpr quint32 NodeSlotMask = (1u << NodeSlotBits) - 1;
constexpr quint32 LastMark = 0x80000000u;
// 32,768 chunks keep node indexes below bit 31, which FNext needs for the mark.
constexpr quint32 MaxNodeChunks = LastMark >> NodeSlotBits;

struct TChunkHead
{
    TXmlStore *Store;
    quint32 Number;
    quint32 Unused;
};
static_assert(sizeof(TChunkHead) == 16, "a chunk's head fills the first node slot");

// Packed blocks: chunks of 2^18 units, a block's id its position; ids with the top bit set
// are blocks allocated on their own. Blocks start at even positions (their numbers are 32-bit).
constexpr quint32 ChunkBits = 18;
constexpr quint32 ChunkUnits = 1u << ChunkBits;
constexpr quint32 MaxChunks = LastMark >> ChunkBits;
// 8,192 units, so the tail left unused when a block starts a new chunk is under 1/32 of that
// chunk.
constexpr qsizetype MaxPackedUnits = ChunkUnits / 32; // larger ones are allocated alone
constexpr quint32 SingleMark = 0x80000000u;

// size bytes aligned to their size, so that a node's address leads to its chunk's head.
void *MapAligned(size_t Size)
{
    // Twice the size is sure to contain one aligned stretch of Size bytes; what lies before and
    // after it is unmapped again.
    void *p = mmap(nullptr, 2 * Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    // With Size 0x100000 and a start ending in 345000, aligned ends in 400000: 0xBB000 bytes go in
    // front, 0x45000 behind.
    const quintptr start = quintptr(p), aligned = (start + Size - 1) & ~quintptr(Size - 1);
    if (aligned > start)
        munmap(p, aligned - start);
    if (const size_t tail = Size - (aligned - start); tail > 0)
        munmap(reinterpret_cast<void *>(aligned + Size), tail);
    return reinterpret_cast<void *>(aligned);
}

void CopyChars(char16_t *To, QStringView From)
{
    // An empty view may have a null pointer, which memcpy must not be given.
    if (!From.isEmpty())
        std::memcpy(To, From.utf16(), size_t(From.size()) * sizeof(char16_t));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TXmlRecord

TXmlRecord::TXmlRecord(const char16_t *Block)
{
    // Layout: attribute count and text size, then a name id and an end offset per attribute (32
    // bits each, two units), then the values and the text without separators.
    const quint32 *head = reinterpret_cast<const quint32 *>(Block);
    FCount = head[0];
    FTextSize = head[1];
    FEntries = head + 2;
    FChars = Block + 4 + 4 * qsizetype(FCount);
}

// A value starts where the one before it ends. Index is not checked and must be below the count.
QStringView TXmlRecord::Value(int Index) const
{
    const quint32 from = Index == 0 ? 0 : FEntries[2 * Index - 1];
    return QStringView(FChars + from, qsizetype(FEntries[2 * Index + 1] - from));
}

QStringView TXmlRecord::Text() const
{
    if (FTextSize == 0)
        return QStringView();
    return QStringView(FChars + (FCount == 0 ? 0 : FEntries[2 * FCount - 1]), qsizetype(FTextSize));
}

std::vector<TXmlAttrSpec> TXmlRecord::Attrs() const
{
    std::vector<TXmlAttrSpec> attrs;
    attrs.reserve(FCount);
    for (int i = 0; i < int(FCount); ++i)
        attrs.push_back({NameId(i), Value(i)});
    return attrs;
}

// ---------------------------------------------------------------------------------------------
// TXmlStore: nodes

TXmlStore::~TXmlStore()
{
    // Node destructors are not run: what a node refers to is a block, released with FSingles here
    // or with FChunks.
    for (TXmlBaumNode *chunk : FNodeChunks)
        munmap(chunk, NodeChunkBytes);
    for (char16_t *block : FSingles)
        std::free(block);
}

// Clears the low 20 bits of the address to reach the chunk's head, so Node must lie in a chunk
// from NewNode; a node on the stack or heap would lead to unrelated memory.
TXmlStore &TXmlStore::Of(const TXmlBaumNode *Node)
{
    return *reinterpret_cast<const TChunkHead *>(quintptr(Node) & ~(NodeChunkBytes - 1))->Store;
}

TXmlBaumNode *TXmlStore::NewNode()
{
    TXmlBaumNode *node;
    if (FFreeNode != 0) {
        node = NodeAt(FFreeNode);
        // In a freed node FNext links to the next free one; it has to be read before the node is
        // constructed anew.
        FFreeNode = node->FNext;
    } else {
        // At 65,536, for example, the slot bits are 0: chunk 1 is mapped, its head takes slot 0
        // and the node gets 65,537.
        if ((FNextNode & NodeSlotMask) == 0) { // a new chunk, its first slot the head
            const quint32 number = FNextNode >> NodeSlotBits;
            if (number >= MaxNodeChunks)
                throw std::bad_alloc();
            // After Reset the first chunk is still mapped with its head in place, so it is used
            // again as it is.
            if (number == FNodeChunks.size()) {
                void *chunk = MapAligned(NodeChunkBytes);
                FNodeChunks.push_back(static_cast<TXmlBaumNode *>(chunk));
                *static_cast<TChunkHead *>(chunk) = TChunkHead{this, number, 0};
            }
            ++FNextNode;
        }
        node = NodeAt(FNextNode++);
    }
    return new (node) TXmlBaumNode;
}

TXmlBaumNode *TXmlStore::NodeAt(quint32 Index) const
{
    return FNodeChunks[Index >> NodeSlotBits] + (Index & NodeSlotMask);
}

quint32 TXmlStore::IndexOf(const TXmlBaumNode *Node) const
{
    const quintptr at = quintptr(Node);
    const auto *head = reinterpret_cast<const TChunkHead *>(at & ~(NodeChunkBytes - 1));
    return head->Number << NodeSlotBits | quint32((at & (NodeChunkBytes - 1)) / sizeof(TXmlBaumNode));
}

TXmlBaumNode *TXmlStore::First(const TXmlBaumNode &Parent) const
{
    return Parent.FLast == 0 ? nullptr : NodeAt(NodeAt(Parent.FLast)->FNext & ~LastMark);
}

// Null both for a node not linked in (0) and for the last child, whose marked link leads back to
// the first.
TXmlBaumNode *TXmlStore::Next(const TXmlBaumNode &Node) const
{
    return Node.FNext == 0 || (Node.FNext & LastMark) ? nullptr : NodeAt(Node.FNext);
}

// Child must not be in a list already, as its link is overwritten. Appending 5 and then 6 gives 5
// the link 6, 6 the marked link 5, and the parent FLast 6.
void TXmlStore::Append(TXmlBaumNode &Parent, TXmlBaumNode &Child)
{
    const quint32 child = IndexOf(&Child);
    if (Parent.FLast == 0) {
        Child.FNext = child | LastMark;
    } else {
        TXmlBaumNode &last = *NodeAt(Parent.FLast);
        Child.FNext = last.FNext;
        last.FNext = child;
    }
    Parent.FLast = child;
}

// Unlinks Node's children into a chain that ends in Rest; the chain's head, Rest when none.
quint32 TXmlStore::TakeChildren(TXmlBaumNode &Node, quint32 Rest)
{
    if (Node.FLast == 0)
        return Rest;
    TXmlBaumNode &last = *NodeAt(Node.FLast);
    const quint32 first = last.FNext & ~LastMark;
    last.FNext = Rest;
    Node.FLast = 0;
    return first;
}

void TXmlStore::FreeChildren(TXmlBaumNode &Parent)
{
    // One chain of the nodes still to free: no stack, however deep or wide the tree.
    quint32 chain = TakeChildren(Parent, 0);
    while (chain != 0) {
        const quint32 index = chain;
        TXmlBaumNode &node = *NodeAt(index);
        // Puts the node's children in front of its remaining siblings: from A, B with a1, a2 under
        // A, the chain becomes a1, a2, B. This must come before FNext is reused for the free list
        // below.
        chain = TakeChildren(node, node.FNext);
        // Only the record is freed; the name's block may be shared with other nodes.
        Free(node.FData);
        node.FData = 0;
        node.FName = 0;
        node.FNext = FFreeNode;
        FFreeNode = index;
    }
}

// Invalidates every node, id and view handed out before; the next NewNode returns slot 1 of the
// first chunk.
void TXmlStore::Reset()
{
    for (size_t i = 1; i < FNodeChunks.size(); ++i)
        munmap(FNodeChunks[i], NodeChunkBytes);
    if (!FNodeChunks.empty()) {
        // The first chunk stays where it is (the root keeps its address), its pages given back.
        FNodeChunks.resize(1);
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        madvise(reinterpret_cast<char *>(FNodeChunks[0]) + page, NodeChunkBytes - page, MADV_DONTNEED);
        // The first page holds the chunk's head and so is not given back; the rest of it is zeroed
        // by hand, as the dropped pages read as zero too.
        std::memset(static_cast<void *>(FNodeChunks[0] + 1), 0, page - sizeof(TChunkHead));
    }
    FNextNode = 0;
    FFreeNode = 0;
    FChunks.clear();
    FChunkPos = 0;
    for (char16_t *block : FSingles)
        std::free(block);
    FSingles.clear();
    FFreeSingles.clear();
    // The keys are views into the blocks just released; left in, they would be compared by the
    // next Intern.
    FNameIds.clear();
}

// ---------------------------------------------------------------------------------------------
// TXmlStore: blocks, names and records

quint32 TXmlStore::Alloc(qsizetype Units, bool Packed)
{
    // Rounding up to even keeps each following position even too.
    Units += Units & 1;
    if (Packed && Units <= MaxPackedUnits) {
        // Compares with the end of the last chunk, in 64 bits so that the sum cannot wrap. With no
        // chunk yet the end is 0 and the first one is made.
        if (quint64(FChunkPos) + quint64(Units) > quint64(FChunks.size()) << ChunkBits) {
            if (FChunks.size() < MaxChunks) {
                FChunks.push_back(std::make_unique_for_overwrite<char16_t[]>(ChunkUnits));
                // Skips what is left of the old chunk: a block never spans two, as they are
                // separate allocations.
                FChunkPos = quint32(FChunks.size() - 1) << ChunkBits;
                FChunkPos += FChunkPos == 0 ? 2 : 0; // position 0 is no block
            } else {
                // All packed positions are used up, so the block is allocated alone instead.
                Packed = false;
            }
        }
        if (Packed) {
            const quint32 id = FChunkPos;
            FChunkPos += quint32(Units);
            return id;
        }
    }
    if (Units > qsizetype(0x7FFFFFFF) / 2)
        throw std::bad_alloc();
    auto *block = static_cast<char16_t *>(std::malloc(size_t(Units) * sizeof(char16_t)));
    if (!block)
        throw std::bad_alloc();
    quint32 slot;
    if (!FFreeSingles.empty()) {
        // A freed slot's number is given out again, so an id kept after Free may come to mean
        // another block.
        slot = FFreeSingles.back();
        FFreeSingles.pop_back();
        FSingles[slot] = block;
    } else {
        if (FSingles.size() >= SingleMark) {
            std::free(block);
            throw std::bad_alloc();
        }
        slot = quint32(FSingles.size());
        FSingles.push_back(block);
    }
    return slot | SingleMark;
}

// The pointer stays good while further blocks are allocated: growing the tables moves only their
// pointers, not the blocks.
char16_t *TXmlStore::Block(quint32 Id) const
{
    if (Id & SingleMark)
        return FSingles[Id & ~SingleMark];
    return FChunks[Id >> ChunkBits].get() + (Id & (ChunkUnits - 1));
}

void TXmlStore::Free(quint32 Id)
{
    if (!(Id & SingleMark))
        return; // packed blocks go with the store
    const quint32 slot = Id & ~SingleMark;
    std::free(FSingles[slot]);
    // Null keeps the destructor and Reset, which free every slot, from freeing the block twice.
    FSingles[slot] = nullptr;
    FFreeSingles.push_back(slot);
}

// Equal names share one id only while the table has room. Past XmlNameShareLimit a name not in it
// gets a new block each time, so different ids do not prove different names.
quint32 TXmlStore::Intern(QStringView Name)
{
    if (Name.isEmpty())
        return 0;
    if (const auto it = FNameIds.constFind(Name); it != FNameIds.cend())
        return *it;
    // A name: its length (32 bits), then its characters.
    const quint32 id = Alloc(2 + Name.size(), true);
    char16_t *block = Block(id);
    const quint32 size = quint32(Name.size());
    std::memcpy(block, &size, sizeof size);
    CopyChars(block + 2, Name);
    // The key views the stored copy, since the caller's characters may not last.
    if (FNameIds.size() < XmlNameShareLimit)
        FNameIds.insert(QStringView(block + 2, Name.size()), id);
    return id;
}

QStringView TXmlStore::NameOf(quint32 Id) const
{
    if (Id == 0)
        return QStringView();
    const char16_t *block = Block(Id);
    quint32 size;
    std::memcpy(&size, block, sizeof size);
    return QStringView(block + 2, qsizetype(size));
}

TXmlRecord TXmlStore::RecordOf(const TXmlBaumNode &Node) const
{
    return Node.FData == 0 ? TXmlRecord() : TXmlRecord(Block(Node.FData));
}

void TXmlStore::SetRecord(TXmlBaumNode &Node, const TXmlAttrSpec *Attrs, qsizetype Count, QStringView Text, bool Packed)
{
    quint32 id = 0;
    if (Count > 0 || !Text.isEmpty()) {
        qsizetype chars = Text.size();
        for (qsizetype i = 0; i < Count; ++i)
            chars += Attrs[i].Value.size();
        // End offsets are stored in 32 bits, so the characters together must fit.
        if (chars > qsizetype(0xFFFFFFFFu))
            throw std::bad_alloc();
        id = Alloc(4 + 4 * Count + chars, Packed);
        char16_t *block = Block(id);
        quint32 *head = reinterpret_cast<quint32 *>(block);
        head[0] = quint32(Count);
        head[1] = quint32(Text.size());
        char16_t *out = block + 4 + 4 * Count;
        // Values "ab" and "cde" with text "xy" get the ends 2 and 5, and the text starts at 5; the
        // block takes 4 + 8 + 7 = 19 units, rounded to 20.
        quint32 end = 0;
        for (qsizetype i = 0; i < Count; ++i) {
            const QStringView value = Attrs[i].Value;
            CopyChars(out + end, value);
            end += quint32(value.size());
            head[2 + 2 * i] = Attrs[i].Name;
            head[3 + 2 * i] = end;
        }
        CopyChars(out + end, Text);
    }
    // Freed only now, so Attrs and Text may be views of the old record, and the node keeps that
    // record if Alloc throws.
    Free(Node.FData);
    Node.FData = id;
}
