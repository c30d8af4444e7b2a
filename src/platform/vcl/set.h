/*
 * Keeps a set as one 64-bit mask, so membership, union, difference and intersection are each a
 * bitwise step and sets are passed by value.
 */
#pragma once
// Small sets of enumeration values (at most 64 distinct ones), as stored descriptions write them:
// [fsBold, fsItalic]. Each element's numeric value is its bit position.

#include <cstdint>
#include <initializer_list>

template <typename E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> elements) {
        for (E element : elements) Include(element);
    }

    // Takes the mask unchecked, including bits that match no enumerator.
    static constexpr TSet FromBits(uint64_t bits) {
        TSet set;
        set.bits_ = bits;
        return set;
    }
    constexpr uint64_t Bits() const { return bits_; }

    constexpr bool Contains(E element) const { return (bits_ & Bit(element)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr TSet& Include(E element) {
        bits_ |= Bit(element);
        return *this;
    }
    constexpr TSet& Exclude(E element) {
        bits_ &= ~Bit(element);
        return *this;
    }

    friend constexpr TSet operator+(TSet a, TSet b) { return FromBits(a.bits_ | b.bits_); }
    // With a = 5 (bits 0 and 2) and b = 4 (bit 2), 5 & ~4 leaves 1; elements found only in b
    // change nothing.
    friend constexpr TSet operator-(TSet a, TSet b) { return FromBits(a.bits_ & ~b.bits_); }
    friend constexpr TSet operator*(TSet a, TSet b) { return FromBits(a.bits_ & b.bits_); }
    friend constexpr bool operator==(TSet, TSet) = default;

private:
    // The element's value must be 0 to 63, as a longer shift is undefined. The 64-bit one lets
    // positions above 31 work.
    static constexpr uint64_t Bit(E element) {
        return uint64_t{1} << static_cast<unsigned>(element);
    }
    uint64_t bits_ = 0;
};
