#include "platform/gtk/link_detection.h"

#include <array>

namespace {

constexpr std::array<std::u32string_view, 12> kPrefixes = {
    U"http://", U"https://", U"ftp://",  U"file://", U"mailto:",   U"news:",
    U"nntp:",   U"telnet:",  U"gopher:", U"wais:",   U"prospero:", U"www.",
};

char32_t ToLowerAscii(char32_t c) { return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c; }

bool IsWordCharacter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
           c == U'_' || c > 0x7F;
}

bool EndsLink(char32_t c) {
    switch (c) {
    case U' ':
    case U'\t':
    case U'\n':
    case U'\r':
    case U'\f':
    case U'\v':
    case U'<':
    case U'>':
    case U'"':
    case U'{':
    case U'}':
    case U'|':
    case U'\\':
    case U'^':
    case U'`':
    case 0x3000:  // ideographic space
        return true;
    default:
        return c < 0x20;
    }
}

bool IsTrailingPunctuation(char32_t c) {
    switch (c) {
    case U'.':
    case U',':
    case U';':
    case U':':
    case U'!':
    case U'?':
    case U'\'':
    case U')':
    case U']':
        return true;
    default:
        return false;
    }
}

bool StartsWithPrefix(std::u32string_view text, size_t at, std::u32string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (ToLowerAscii(text[at + i]) != prefix[i]) return false;
    }
    return true;
}

// The length of the scheme or "www." prefix that starts a link at `at`, or 0.
size_t PrefixLengthAt(std::u32string_view text, size_t at) {
    if (at > 0 && IsWordCharacter(text[at - 1])) return 0;
    for (std::u32string_view prefix : kPrefixes) {
        if (StartsWithPrefix(text, at, prefix)) return prefix.size();
    }
    return 0;
}

}  // namespace

std::vector<TLinkRange> FindLinks(std::u32string_view text) {
    std::vector<TLinkRange> links;
    size_t at = 0;
    while (at < text.size()) {
        const size_t prefixLength = PrefixLengthAt(text, at);
        if (prefixLength == 0) {
            ++at;
            continue;
        }
        size_t end = at + prefixLength;
        while (end < text.size() && !EndsLink(text[end])) ++end;
        const size_t wordEnd = end;
        while (end > at + prefixLength && IsTrailingPunctuation(text[end - 1])) --end;
        // A bare prefix ("http://" alone) is no link.
        if (end > at + prefixLength) links.push_back({at, end});
        at = wordEnd;
    }
    return links;
}
