#include "platform/gtk/rtf_text.h"

#include <glib.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

void AppendUtf8(std::string& out, gunichar c) {
    char bytes[6];
    out.append(bytes, static_cast<size_t>(g_unichar_to_utf8(c, bytes)));
}

// One character as rich text: printable ASCII stands for itself, everything else is a Unicode
// escape (characters beyond the basic plane as a surrogate pair) with "?" for old readers.
void AppendEscaped(std::string& out, gunichar c) {
    switch (c) {
    case '\\':
        out += "\\\\";
        return;
    case '{':
        out += "\\{";
        return;
    case '}':
        out += "\\}";
        return;
    case '\n':
        out += "\\par\n";
        return;
    case '\t':
        out += "\\tab ";
        return;
    default:
        break;
    }
    if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
        return;
    }
    const auto unit = [&out](uint32_t value) {
        out += "\\u" + std::to_string(static_cast<int16_t>(value)) + '?';
    };
    if (c > 0xFFFF) {
        unit(0xD800 + ((c - 0x10000) >> 10));
        unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        unit(c);
    }
}

// Bytes that are not UTF-8 are left out.
void AppendEscaped(std::string& out, std::string_view utf8) {
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            ++p;
            continue;
        }
        AppendEscaped(out, c);
        p = g_utf8_next_char(p);
    }
}

// Reads a rich-text document character by character, keeping the text of the groups that are
// not destinations (font tables, pictures, "\*" groups and the like).
class RtfReader {
public:
    explicit RtfReader(std::string_view rtf) : rtf_(rtf) {}

    bool Read(std::string& text) {
        size_t start = 0;
        while (start < rtf_.size() && g_ascii_isspace(rtf_[start])) ++start;
        if (rtf_.substr(start, 5) != "{\\rtf") return false;
        at_ = start;
        while (at_ < rtf_.size()) {
            const char c = rtf_[at_++];
            switch (c) {
            case '{':
                groups_.push_back(groups_.empty() ? Group{} : groups_.back());
                break;
            case '}':
                if (groups_.empty()) return false;
                groups_.pop_back();
                if (groups_.empty()) {
                    FlushSurrogate();
                    text = std::move(out_);
                    return true;
                }
                break;
            case '\\':
                if (!ReadControl()) return false;
                break;
            case '\r':
            case '\n':
                break;
            default:
                Emit(static_cast<unsigned char>(c));
                break;
            }
        }
        return false;  // the outermost group never closed
    }

private:
    struct Group {
        bool skip = false;
        int fallbackLength = 1;  // characters after a \u escape that stand in for it
    };

    bool ReadControl() {
        if (at_ >= rtf_.size()) return false;
        const char c = rtf_[at_++];
        if (c == '\\' || c == '{' || c == '}') {
            Emit(static_cast<unsigned char>(c));
        } else if (c == '\'') {
            return ReadHexByte();
        } else if (c == '*') {
            groups_.back().skip = true;
        } else if (c == '~') {
            Emit(0x00A0);
        } else if (g_ascii_isalpha(c)) {
            ReadControlWord();
        }
        return true;  // other control symbols carry no text
    }

    bool ReadHexByte() {
        if (at_ + 2 > rtf_.size()) return false;
        const int high = g_ascii_xdigit_value(rtf_[at_]), low = g_ascii_xdigit_value(rtf_[at_ + 1]);
        if (high < 0 || low < 0) return false;
        at_ += 2;
        Emit(static_cast<gunichar>(high * 16 + low));  // the byte as a Latin-1 character
        return true;
    }

    void ReadControlWord() {
        const size_t nameStart = at_ - 1;
        while (at_ < rtf_.size() && g_ascii_isalpha(rtf_[at_])) ++at_;
        const std::string_view name = rtf_.substr(nameStart, at_ - nameStart);
        bool hasValue = false;
        long value = 0;
        bool negative = false;
        if (at_ < rtf_.size() && rtf_[at_] == '-') {
            negative = true;
            ++at_;
        }
        while (at_ < rtf_.size() && g_ascii_isdigit(rtf_[at_])) {
            hasValue = true;
            if (value < 1'000'000) value = value * 10 + (rtf_[at_] - '0');
            ++at_;
        }
        if (negative) value = -value;
        if (at_ < rtf_.size() && rtf_[at_] == ' ') ++at_;

        if (name == "par" || name == "line") {
            Emit('\n');
        } else if (name == "tab") {
            Emit('\t');
        } else if (name == "u" && hasValue) {
            EmitUnicodeUnit(static_cast<uint16_t>(value));
            SkipFallback();
        } else if (name == "uc" && hasValue) {
            groups_.back().fallbackLength = static_cast<int>(std::max(0L, value));
        } else if (name == "fonttbl" || name == "colortbl" || name == "stylesheet" ||
                   name == "info" || name == "pict" || name == "object" || name == "header" ||
                   name == "footer" || name == "footnote") {
            groups_.back().skip = true;
        }
    }

    // Steps over the stand-in characters that follow a \u escape.
    void SkipFallback() {
        for (int left = groups_.back().fallbackLength; left > 0 && at_ < rtf_.size(); --left) {
            const char c = rtf_[at_];
            if (c == '{' || c == '}') return;
            if (c != '\\') {
                ++at_;
            } else if (at_ + 1 < rtf_.size() && rtf_[at_ + 1] == '\'') {
                at_ = std::min(at_ + 4, rtf_.size());
            } else {
                return;  // a control word ends the stand-in early
            }
        }
    }

    void EmitUnicodeUnit(uint16_t unit) {
        if (unit >= 0xDC00 && unit <= 0xDFFF && pendingHigh_ != 0) {
            const gunichar c = 0x10000 + ((pendingHigh_ - 0xD800) << 10) + (unit - 0xDC00);
            pendingHigh_ = 0;
            Emit(c);
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            FlushSurrogate();
            pendingHigh_ = unit;
        } else {
            Emit(unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit);
        }
    }

    void FlushSurrogate() {
        if (pendingHigh_ == 0) return;
        pendingHigh_ = 0;
        if (!groups_.empty() && !groups_.back().skip) AppendUtf8(out_, 0xFFFD);
    }

    void Emit(gunichar c) {
        if (groups_.back().skip) return;
        if (pendingHigh_ != 0 && !(c >= 0xDC00 && c <= 0xDFFF)) FlushSurrogate();
        if (c == 0) return;
        AppendUtf8(out_, c);
    }

    std::string_view rtf_;
    size_t at_ = 0;
    std::vector<Group> groups_;
    std::string out_;
    uint16_t pendingHigh_ = 0;
};

}  // namespace

std::string PlainTextToRtf(const std::string& utf8Text, const std::string& face) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil ";
    AppendEscaped(rtf, face);
    rtf += ";}}\\uc1\\f0 ";
    AppendEscaped(rtf, utf8Text);
    rtf += "}";
    return rtf;
}

bool RtfToPlainText(const std::string& rtf, std::string& utf8Text) {
    return RtfReader(rtf).Read(utf8Text);
}
