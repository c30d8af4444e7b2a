#pragma once
// Finding the links the editor underlines when automatic link detection is on. Detected links are
// only shown; nothing happens when one is clicked.

#include <string_view>
#include <vector>

struct TLinkRange {
    size_t Start;  // index of the first character of the link
    size_t End;    // index one past its last character
    bool operator==(const TLinkRange&) const = default;
};

// The links in text, in order. A link begins with a known scheme ("http://", "mailto:", ...) or
// with "www." at the start of a word and runs to the next white space or bracket-like
// delimiter; trailing punctuation that usually ends a sentence is not part of it.
std::vector<TLinkRange> FindLinks(std::u32string_view text);
