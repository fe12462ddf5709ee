#pragma once

#include <bitset>
#include <cstddef>
#include <initializer_list>

// A small set over an enumeration (or byte values) with ordinals 0..N-1.
template <typename E, std::size_t N>
class TSet
{
public:
    constexpr TSet() = default;
    TSet(std::initializer_list<E> Items)
    {
        for (E e : Items)
            FBits.set(static_cast<std::size_t>(e));
    }
    static TSet All()
    {
        TSet s;
        s.FBits.set();
        return s;
    }

    bool Contains(E Item) const { return FBits.test(static_cast<std::size_t>(Item)); }
    TSet &Include(E Item) { FBits.set(static_cast<std::size_t>(Item)); return *this; }
    TSet &Exclude(E Item) { FBits.reset(static_cast<std::size_t>(Item)); return *this; }
    bool IsEmpty() const { return FBits.none(); }
    friend bool operator==(const TSet &A, const TSet &B) { return A.FBits == B.FBits; }

private:
    std::bitset<N> FBits;
};
