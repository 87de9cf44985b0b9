#pragma once
// A set of texts for filters that test every line of a large result against thousands of
// values. QSet<QString> hashes with SipHash and compares through the general string
// comparison; here a text is hashed eight bytes at a time and matched with one memcmp,
// which is what a look-up per line can afford.

#include <QRandomGenerator>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <cstring>
#include <vector>

class TextSet
{
public:
    /// The set's hash of a text, for maps of texts that want the same speed.
    struct Hash
    {
        std::size_t operator()(QStringView text) const { return std::size_t(hashOf(text)); }
        std::size_t operator()(const QString &text) const { return std::size_t(hashOf(text)); }
    };

    /// True when the text was not in the set before.
    bool insert(const QString &text)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            grow();
        const std::uint64_t h = hashOf(text);
        Slot &s = m_slots[probe(h, text)];
        if (s.used)
            return false;
        s.used = true;
        s.hash = h;
        s.text = text;
        ++m_size;
        return true;
    }

    bool contains(QStringView text) const
    {
        if (m_size == 0)
            return false;
        return m_slots[probe(hashOf(text), text)].used;
    }

    void unite(const TextSet &other)
    {
        for (const Slot &s : other.m_slots)
            if (s.used)
                insert(s.text);
    }

    std::size_t size() const { return m_size; }

private:
    struct Slot
    {
        std::uint64_t hash = 0;
        QString text;
        bool used = false;
    };

    static std::uint64_t seed()
    {
        // Keyed per process, so that no list of values can be made to collide on purpose.
        static const std::uint64_t s = QRandomGenerator::system()->generate64() | 1;
        return s;
    }

    static std::uint64_t mix(std::uint64_t h)
    {
        h ^= h >> 32;
        h *= 0xd6e8feb86659fd93ULL;
        h ^= h >> 32;
        return h;
    }

    static std::uint64_t hashOf(QStringView text)
    {
        const char *p = reinterpret_cast<const char *>(text.utf16());
        std::size_t n = std::size_t(text.size()) * sizeof(char16_t);
        std::uint64_t h = seed() ^ (n * 0x9e3779b97f4a7c15ULL);
        for (; n >= 8; p += 8, n -= 8) {
            std::uint64_t k;
            std::memcpy(&k, p, 8);
            h = mix(h ^ k);
        }
        if (n > 0) {
            std::uint64_t k = 0;
            std::memcpy(&k, p, n);
            h = mix(h ^ k);
        }
        return h;
    }

    // The slot holding text, or the free slot where it belongs.
    std::size_t probe(std::uint64_t h, QStringView text) const
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = std::size_t(h) & mask;; i = (i + 1) & mask) {
            const Slot &s = m_slots[i];
            if (!s.used)
                return i;
            // An empty text may have no characters to point at (a null pointer, which
            // memcmp must not get even for no bytes).
            if (s.hash == h && s.text.size() == text.size() &&
                (text.isEmpty() || std::memcmp(s.text.utf16(), text.utf16(),
                                               std::size_t(text.size()) * sizeof(char16_t)) == 0))
                return i;
        }
    }

    void grow()
    {
        std::vector<Slot> old(m_slots.empty() ? 16 : m_slots.size() * 2);
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (Slot &s : old) {
            if (!s.used)
                continue;
            std::size_t i = std::size_t(s.hash) & mask;
            while (m_slots[i].used)
                i = (i + 1) & mask;
            m_slots[i] = std::move(s);
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_size = 0;
};
