#pragma once
// One value as a stored window description writes it, and the numbers of stored identifiers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class TStoredValue {
public:
    TStoredValue() = default;  // the integer 0

    static TStoredValue Integer(int64_t value);
    static TStoredValue Boolean(bool value);
    static TStoredValue String(std::string value);
    static TStoredValue Identifier(std::string name);
    static TStoredValue Set(std::vector<std::string> elements);
    static TStoredValue Bytes(std::vector<uint8_t> bytes);

    // The conversions a setter asks for. Each fails with EReadError "Invalid property value"
    // when the stored value is of another kind or out of range.
    int64_t AsInt64() const;  // an integer, or an identifier with a registered number
    bool AsBoolean() const;
    const std::string& AsString() const;
    const std::string& AsIdentifier() const;
    const std::vector<std::string>& AsSet() const;
    uint64_t AsSetBits() const;  // each element's registered number (0 to 63) as a bit position
    std::span<const uint8_t> AsBytes() const;

private:
    struct IdentifierName {
        std::string name;
    };
    using Value = std::variant<int64_t, bool, std::string, IdentifierName, std::vector<std::string>,
                               std::vector<uint8_t>>;
    explicit TStoredValue(Value value) : value_(std::move(value)) {}

    Value value_;
};

// Numbers of stored identifiers (clWhite, alNone, bsNew, CHINESEBIG5_CHARSET, fsBold, ...),
// looked up without regard to ASCII case. Registering a known name again with another number
// fails with EInvalidOperation; the same number is accepted.
void RegisterIdentifier(std::string_view name, int64_t value);
std::optional<int64_t> FindIdentifier(std::string_view name);
