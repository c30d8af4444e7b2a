#include "platform/vcl/description.h"

#include <array>
#include <cstdint>

#include "platform/base/exceptions.h"
#include "platform/vcl/class_registry.h"
#include "platform/vcl/component.h"
#include "platform/vcl/properties.h"

namespace {

[[noreturn]] void Fail(int line, const std::string& what) {
    throw EReadError("Line " + std::to_string(line) + ": " + what);
}

bool IsIdentifierStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentifierPart(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// HexValue by table, with 16 for every character that is no hexadecimal digit: the program's
// own description carries its animation as a byte string of 800,000 digits.
constexpr std::array<uint8_t, 256> kHexDigitValues = [] {
    std::array<uint8_t, 256> values{};
    for (int c = 0; c < 256; ++c) {
        const int value = HexValue(static_cast<char>(c));
        values[static_cast<size_t>(c)] = static_cast<uint8_t>(value < 0 ? 16 : value);
    }
    return values;
}();

void AppendUtf8(std::string& text, uint32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | code >> 18);
        text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

struct Token {
    enum class Kind { End, Identifier, Integer, String, Symbol, Bytes };
    Kind kind = Kind::End;
    std::string text;  // identifier, string contents or the symbol
    int64_t number = 0;
    std::vector<uint8_t> bytes;
    int line = 1;
};

std::string Describe(const Token& token) {
    switch (token.kind) {
    case Token::Kind::End:
        return "end of text";
    case Token::Kind::Identifier:
        return "'" + token.text + "'";
    case Token::Kind::Integer:
        return "number " + std::to_string(token.number);
    case Token::Kind::String:
        return "a string";
    case Token::Kind::Symbol:
        return "'" + token.text + "'";
    case Token::Kind::Bytes:
        return "a byte string";
    }
    return "something else";
}

class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    Token Next() {
        SkipBlanks();
        Token token;
        token.line = line_;
        if (AtEnd()) return token;
        const char c = Peek();
        if (IsIdentifierStart(c)) {
            token.kind = Token::Kind::Identifier;
            while (!AtEnd() && IsIdentifierPart(Peek())) token.text += Take();
        } else if (IsDigit(c) || c == '$' || ((c == '-' || c == '+') && IsNumberAfterSign())) {
            ReadNumber(token);
        } else if (c == '\'' || c == '#') {
            ReadString(token);
        } else if (c == '{') {
            ReadBytes(token);
        } else if (std::string_view("=:[],.+()<>").find(c) != std::string_view::npos) {
            token.kind = Token::Kind::Symbol;
            token.text = Take();
        } else {
            Fail(line_, "unexpected character " + DescribeCharacter(c));
        }
        return token;
    }

private:
    bool AtEnd() const { return position_ >= text_.size(); }
    char Peek(size_t ahead = 0) const {
        return position_ + ahead < text_.size() ? text_[position_ + ahead] : '\0';
    }
    char Take() {
        const char c = text_[position_++];
        if (c == '\n') ++line_;
        return c;
    }

    static std::string DescribeCharacter(char c) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
        static const char* const kHex = "0123456789ABCDEF";
        return std::string("0x") + kHex[byte >> 4] + kHex[byte & 15];
    }

    void SkipBlanks() {
        while (!AtEnd()) {
            const char c = Peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                Take();
            } else if (c == '/' && Peek(1) == '/') {
                while (!AtEnd() && Peek() != '\n') Take();
            } else {
                return;
            }
        }
    }

    bool IsNumberAfterSign() const { return IsDigit(Peek(1)) || Peek(1) == '$'; }

    void ReadNumber(Token& token) {
        token.kind = Token::Kind::Integer;
        bool negative = false;
        if (Peek() == '-' || Peek() == '+') negative = Take() == '-';
        const bool hex = Peek() == '$';
        if (hex) Take();
        const int base = hex ? 16 : 10;
        // Accumulate the magnitude as unsigned, so that the most negative value fits too.
        const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{INT64_MAX};
        uint64_t magnitude = 0;
        int digits = 0;
        while (!AtEnd()) {
            const int digit = hex ? HexValue(Peek()) : (IsDigit(Peek()) ? Peek() - '0' : -1);
            if (digit < 0) break;
            Take();
            ++digits;
            if (magnitude > (limit - static_cast<uint64_t>(digit)) / base) {
                Fail(token.line, "number out of range");
            }
            magnitude = magnitude * base + static_cast<uint64_t>(digit);
        }
        if (digits == 0) Fail(token.line, "digits expected after '$'");
        if (!AtEnd() && (IsIdentifierPart(Peek()) || Peek() == '.')) {
            Fail(token.line, "invalid number (only whole numbers are stored)");
        }
        token.number =
            negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    }

    // 'text', with '' for a quote and #code for a code point, pieces written side by side.
    void ReadString(Token& token) {
        token.kind = Token::Kind::String;
        while (!AtEnd() && (Peek() == '\'' || Peek() == '#')) {
            if (Take() == '\'') {
                for (;;) {
                    if (AtEnd() || Peek() == '\n') Fail(token.line, "unterminated string");
                    const char c = Take();
                    if (c != '\'') {
                        token.text += c;
                    } else if (Peek() == '\'') {
                        token.text += Take();
                    } else {
                        break;
                    }
                }
            } else {
                uint32_t code = 0;
                int digits = 0;
                while (!AtEnd() && IsDigit(Peek())) {
                    code = code * 10 + static_cast<uint32_t>(Take() - '0');
                    if (++digits > 7 || code > 0x10FFFF) Fail(line_, "character code out of range");
                }
                if (digits == 0) Fail(line_, "character code expected after '#'");
                if (code >= 0xD800 && code <= 0xDFFF) Fail(line_, "character code out of range");
                AppendUtf8(token.text, code);
            }
        }
    }

    void ReadBytes(Token& token) {
        token.kind = Token::Kind::Bytes;
        Take();  // '{'
        const size_t close = text_.find('}', position_);
        if (close != std::string_view::npos) token.bytes.reserve((close - position_) / 2);
        int high = -1;
        for (;;) {
            if (high < 0) ReadDigitPairs(token.bytes);
            if (AtEnd()) Fail(token.line, "'}' expected but end of text found");
            const char c = Take();
            if (c == '}') break;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
            const int value = HexValue(c);
            if (value < 0)
                Fail(line_, "hexadecimal digit expected but " + DescribeCharacter(c) + " found");
            if (high < 0) {
                high = value;
            } else {
                token.bytes.push_back(static_cast<uint8_t>(high << 4 | value));
                high = -1;
            }
        }
        if (high >= 0) Fail(line_, "odd number of hexadecimal digits");
    }

    // The bytes of the digit pairs from here on, up to the first character that is no digit:
    // the bulk of a byte string, without a look at each character on its own.
    void ReadDigitPairs(std::vector<uint8_t>& bytes) {
        const auto* at = reinterpret_cast<const uint8_t*>(text_.data()) + position_;
        const auto* const end = reinterpret_cast<const uint8_t*>(text_.data()) + text_.size();
        const uint8_t* const start = at;
        while (end - at >= 2) {
            const uint8_t high = kHexDigitValues[at[0]];
            const uint8_t low = kHexDigitValues[at[1]];
            if ((high | low) > 15) break;
            bytes.push_back(static_cast<uint8_t>(high << 4 | low));
            at += 2;
        }
        position_ += static_cast<size_t>(at - start);
    }

    std::string_view text_;
    size_t position_ = 0;
    int line_ = 1;
};

class Parser {
public:
    explicit Parser(std::string_view text) : lexer_(text) { Advance(); }

    TStoredObject ParseRoot() {
        TStoredObject root = ParseObject(1);
        if (token_.kind != Token::Kind::End) Expected("end of text");
        return root;
    }

private:
    void Advance() { token_ = lexer_.Next(); }
    bool IsSymbol(const char* symbol) const {
        return token_.kind == Token::Kind::Symbol && token_.text == symbol;
    }
    bool IsKeyword(const char* keyword) const {
        return token_.kind == Token::Kind::Identifier && SameName(token_.text, keyword);
    }
    [[noreturn]] void Expected(const std::string& what) const {
        Fail(token_.line, what + " expected but " + Describe(token_) + " found");
    }
    void ExpectSymbol(const char* symbol) {
        if (!IsSymbol(symbol)) Expected(std::string("'") + symbol + "'");
        Advance();
    }
    std::string ExpectIdentifier(const char* what) {
        if (token_.kind != Token::Kind::Identifier) Expected(what);
        std::string name = std::move(token_.text);
        Advance();
        return name;
    }

    TStoredObject ParseObject(int depth) {
        if (!IsKeyword("object")) Expected("'object'");
        if (depth > kMaxDescriptionDepth) Fail(token_.line, "objects nested too deeply");
        TStoredObject object;
        object.line = token_.line;
        Advance();
        std::string first = ExpectIdentifier("object name");
        if (IsSymbol(":")) {
            Advance();
            object.name = std::move(first);
            object.className = ExpectIdentifier("class name");
        } else {
            object.className = std::move(first);
        }
        while (!IsKeyword("end")) {
            if (IsKeyword("object")) {
                object.children.push_back(ParseObject(depth + 1));
            } else if (token_.kind == Token::Kind::Identifier) {
                if (!object.children.empty()) {
                    Fail(token_.line, "property " + token_.text + " after a child object");
                }
                object.properties.push_back(ParseProperty());
            } else {
                Expected("property, 'object' or 'end'");
            }
        }
        Advance();
        return object;
    }

    TStoredProperty ParseProperty() {
        TStoredProperty property;
        property.line = token_.line;
        property.name = ExpectIdentifier("property name");
        while (IsSymbol(".")) {
            Advance();
            property.name += '.';
            property.name += ExpectIdentifier("property name");
        }
        ExpectSymbol("=");
        property.value = ParseValue();
        return property;
    }

    TStoredValue ParseValue() {
        switch (token_.kind) {
        case Token::Kind::Integer: {
            const int64_t number = token_.number;
            Advance();
            return TStoredValue::Integer(number);
        }
        case Token::Kind::String: {
            std::string text = std::move(token_.text);
            Advance();
            // Long strings continue on the next line after a '+'.
            while (IsSymbol("+")) {
                Advance();
                if (token_.kind != Token::Kind::String) Expected("string");
                text += token_.text;
                Advance();
            }
            return TStoredValue::String(std::move(text));
        }
        case Token::Kind::Bytes: {
            std::vector<uint8_t> bytes = std::move(token_.bytes);
            Advance();
            return TStoredValue::Bytes(std::move(bytes));
        }
        case Token::Kind::Identifier: {
            // A missing value must not swallow the keyword that follows it.
            if (IsKeyword("end") || IsKeyword("object")) break;
            std::string name = std::move(token_.text);
            Advance();
            if (SameName(name, "True")) return TStoredValue::Boolean(true);
            if (SameName(name, "False")) return TStoredValue::Boolean(false);
            return TStoredValue::Identifier(std::move(name));
        }
        case Token::Kind::Symbol:
            if (IsSymbol("[")) return ParseSet();
            break;
        case Token::Kind::End:
            break;
        }
        Expected("value");
    }

    TStoredValue ParseSet() {
        Advance();  // '['
        std::vector<std::string> elements;
        if (!IsSymbol("]")) {
            elements.push_back(ExpectIdentifier("set element"));
            while (IsSymbol(",")) {
                Advance();
                elements.push_back(ExpectIdentifier("set element"));
            }
        }
        ExpectSymbol("]");
        return TStoredValue::Set(std::move(elements));
    }

    Lexer lexer_;
    Token token_;
};

// Applies a description to its root, keeping what the setters need at hand.
class Reader final : public TReadContext {
public:
    explicit Reader(TComponent& root) : root_(root) {}

    void ReadRoot(const TStoredObject& description) {
        try {
            root_.IncludeState(TComponentStateFlag::Loading);
            root_.IncludeState(TComponentStateFlag::Reading);
            if (!description.name.empty()) root_.SetName(description.name);
            root_.BeginReadState();
            ApplyProperties(root_, description);
            for (const TStoredObject& child : description.children) ReadChild(child, &root_);
            root_.ExcludeState(TComponentStateFlag::Reading);
            root_.EndReadState();
        } catch (...) {
            ClearReadingStates();
            throw;
        }
        for (TComponent* component : loaded_) component->Loaded();
        root_.Loaded();
    }

    TNotifyEvent FindMethod(std::string_view name) const override {
        TNotifyEvent handler = root_.Members().BindMethod(name, root_);
        if (!handler) {
            throw property_detail::EPropertyError("Method " + std::string(name) + " not found");
        }
        return handler;
    }

private:
    void ReadChild(const TStoredObject& description, TComponent* parent) {
        const auto factory = FindClass(description.className);
        if (!factory) Fail(description.line, "Class " + description.className + " not found");
        TComponent* component = (*factory)(&root_);
        component->IncludeState(TComponentStateFlag::Loading);
        component->IncludeState(TComponentStateFlag::Reading);
        loaded_.push_back(component);
        component->SetName(description.name);
        if (!description.name.empty()) {
            Guarded(description.line, description.name, "", [&] {
                if (root_.FindComponent(description.name) != component) {
                    throw property_detail::EPropertyError("A component named " + description.name +
                                                          " already exists");
                }
                root_.Members().AssignField(description.name, root_, component);
            });
        }
        component->SetParentComponent(parent);
        component->BeginReadState();
        ApplyProperties(*component, description);
        for (const TStoredObject& child : description.children) ReadChild(child, component);
        component->ExcludeState(TComponentStateFlag::Reading);
        component->EndReadState();
    }

    void ApplyProperties(TComponent& target, const TStoredObject& description) {
        const TPropertyTable& table = target.Properties();
        for (const TStoredProperty& property : description.properties) {
            Guarded(property.line, target.Name(), property.name,
                    [&] { table.Apply(target, property.name, property.value, *this); });
        }
    }

    // Runs step; a failure of a stored value or name comes out as a read error that names the
    // line and the property. Failures of the setters themselves pass unchanged.
    template <typename Step>
    static void Guarded(int line, const std::string& object, const std::string& property,
                        Step step) {
        try {
            step();
        } catch (const property_detail::EPropertyError& failure) {
            std::string where = object.empty() ? std::string("<unnamed>") : object;
            if (!property.empty()) where += "." + property;
            Fail(line, "Error reading " + where + ": " + failure.Message());
        }
    }

    void ClearReadingStates() {
        for (TComponent* component : loaded_) {
            component->ExcludeState(TComponentStateFlag::Reading);
            component->ExcludeState(TComponentStateFlag::Loading);
        }
        root_.ExcludeState(TComponentStateFlag::Reading);
        root_.ExcludeState(TComponentStateFlag::Loading);
    }

    TComponent& root_;
    std::vector<TComponent*> loaded_;
};

}  // namespace

TStoredObject ParseDescription(std::string_view text) { return Parser(text).ParseRoot(); }

void ReadComponent(TComponent& root, const TStoredObject& description) {
    Reader(root).ReadRoot(description);
}

void ReadComponentResource(TComponent& root, std::string_view resourceName,
                           std::string_view missingName) {
    const auto bytes = FindResource(resourceName);
    if (!bytes) {
        throw EResNotFound(
            FormatMessage(messages::kResourceNotFound, std::string(missingName).c_str()));
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    ReadComponent(root, ParseDescription(text));
}
