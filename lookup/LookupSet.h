#pragma once
// A set of small integers (0 to N-1), as the login items and goods operations are passed.

#include <bitset>
#include <cstddef>
#include <initializer_list>

template<std::size_t N> class LookupSet
{
public:
    LookupSet() = default;
    LookupSet(std::initializer_list<int> members)
    {
        for (int m : members)
            insert(m);
    }

    static constexpr int size() { return int(N); }
    /// Members outside 0..N-1 are ignored.
    void insert(int m)
    {
        if (m >= 0 && m < int(N))
            m_bits.set(std::size_t(m));
    }
    void remove(int m)
    {
        if (m >= 0 && m < int(N))
            m_bits.reset(std::size_t(m));
    }
    bool contains(int m) const { return m >= 0 && m < int(N) && m_bits.test(std::size_t(m)); }
    bool empty() const { return m_bits.none(); }
    /// The set without the given members.
    LookupSet without(std::initializer_list<int> members) const
    {
        LookupSet s = *this;
        for (int m : members)
            s.remove(m);
        return s;
    }
    bool operator==(const LookupSet &) const = default;

private:
    std::bitset<N> m_bits;
};
