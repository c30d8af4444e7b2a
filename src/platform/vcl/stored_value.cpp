/*
 * Holds a stored value as a variant and converts it strictly by kind, and keeps the table that
 * turns identifier names into numbers. The factories fix the kind; each accessor tests for it and
 * throws on a mismatch. Names are kept as text and resolved only when AsInt64 or AsSetBits asks,
 * so an identifier may be registered after the value was made. One mutex guards the table for
 * registration and lookup.
 */
#include "platform/vcl/stored_value.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/base/exceptions.h"
#include "platform/vcl/properties.h"
#include "platform/vcl/standard_registrations.h"

namespace {

// Shifts only A to Z, whatever the locale, so other bytes, such as those of UTF-8 text, stay as
// they are.
std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return lower;
}

struct IdentifierTable {
    std::mutex mutex;
    std::map<std::string, int64_t, std::less<>> numbers;
};

// Built on first call, so registrations made from other files' static initialisers find a
// constructed table.
IdentifierTable& Identifiers() {
    static IdentifierTable table;
    return table;
}

}  // namespace

namespace property_detail {
void ThrowInvalidPropertyValue() { throw EPropertyError("Invalid property value"); }
}  // namespace property_detail

TStoredValue TStoredValue::Integer(int64_t value) { return TStoredValue(Value(value)); }
TStoredValue TStoredValue::Boolean(bool value) { return TStoredValue(Value(value)); }
TStoredValue TStoredValue::String(std::string value) {
    // Index 2 is the string's place in the variant and AsString tests the same number; reordering
    // the alternatives means changing both.
    return TStoredValue(Value(std::in_place_index<2>, std::move(value)));
}
TStoredValue TStoredValue::Identifier(std::string name) {
    return TStoredValue(Value(IdentifierName{std::move(name)}));
}
TStoredValue TStoredValue::Set(std::vector<std::string> elements) {
    return TStoredValue(Value(std::move(elements)));
}
TStoredValue TStoredValue::Bytes(std::vector<uint8_t> bytes) {
    return TStoredValue(Value(std::move(bytes)));
}

int64_t TStoredValue::AsInt64() const {
    if (const auto* number = std::get_if<int64_t>(&value_)) return *number;
    if (const auto* identifier = std::get_if<IdentifierName>(&value_)) {
        if (const auto number = FindIdentifier(identifier->name)) return *number;
    }
    property_detail::ThrowInvalidPropertyValue();
}

bool TStoredValue::AsBoolean() const {
    if (const auto* flag = std::get_if<bool>(&value_)) return *flag;
    property_detail::ThrowInvalidPropertyValue();
}

// The reference points into this value, so it must not outlive it; the same holds for
// AsIdentifier, AsSet and AsBytes.
const std::string& TStoredValue::AsString() const {
    if (value_.index() == 2) return std::get<2>(value_);
    property_detail::ThrowInvalidPropertyValue();
}

const std::string& TStoredValue::AsIdentifier() const {
    if (const auto* identifier = std::get_if<IdentifierName>(&value_)) return identifier->name;
    property_detail::ThrowInvalidPropertyValue();
}

const std::vector<std::string>& TStoredValue::AsSet() const {
    if (const auto* elements = std::get_if<std::vector<std::string>>(&value_)) return *elements;
    property_detail::ThrowInvalidPropertyValue();
}

uint64_t TStoredValue::AsSetBits() const {
    uint64_t bits = 0;
    for (const std::string& element : AsSet()) {
        const auto number = FindIdentifier(element);
        // The range is checked before the shift, which is undefined from 64 up. [fsBold, fsItalic]
        // has numbers 0 and 1 and gives 1 | 2 = 3; a repeated element changes nothing, and an
        // empty set gives 0.
        if (!number || *number < 0 || *number > 63) property_detail::ThrowInvalidPropertyValue();
        bits |= uint64_t{1} << *number;
    }
    return bits;
}

std::span<const uint8_t> TStoredValue::AsBytes() const {
    if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&value_)) return *bytes;
    property_detail::ThrowInvalidPropertyValue();
}

void RegisterIdentifier(std::string_view name, int64_t value) {
    IdentifierTable& table = Identifiers();
    std::lock_guard lock(table.mutex);
    // emplace leaves an existing entry untouched, so a conflicting registration throws with the
    // first number still in place.
    const auto [position, inserted] = table.numbers.emplace(LowerAscii(name), value);
    if (!inserted && position->second != value) {
        throw EInvalidOperation("Identifier " + std::string(name) + " is already registered");
    }
}

std::optional<int64_t> FindIdentifier(std::string_view name) {
    // Must come before the lock: the first call registers names through RegisterIdentifier, which
    // takes this same non-recursive mutex.
    EnsureStandardRegistrations();
    IdentifierTable& table = Identifiers();
    std::lock_guard lock(table.mutex);
    const auto position = table.numbers.find(LowerAscii(name));
    if (position == table.numbers.end()) return std::nullopt;
    return position->second;
}
