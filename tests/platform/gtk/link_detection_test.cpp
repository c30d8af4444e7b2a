#include "platform/gtk/link_detection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LinkCase {
    std::u32string text;
    std::vector<TLinkRange> links;
};

TEST(LinkDetectionTest, FindsLinksByPrefixUpToWhiteSpaceWithoutTrailingPunctuation) {
    const LinkCase cases[] = {
        {U"", {}},
        {U"no links here", {}},
        {U"http://a.b", {{0, 10}}},
        {U"go to www.example.org.", {{6, 21}}},
        {U"(see HTTPS://X.Y/p?q=1)", {{5, 22}}},
        {U"mailto:me@x.org, ftp://f", {{0, 15}, {17, 24}}},
        {U"http:// alone", {}},
        {U"awww.example.org", {}},
        {U"\u4E2Dhttp://x.y", {}},
        {U"\u4E2D http://x.y\u3000\u6587", {{2, 12}}},
        {U"<http://x.y/a>", {{1, 13}}},
        {U"file://c/d.txt...", {{0, 14}}},
    };
    for (const LinkCase& c : cases) {
        EXPECT_EQ(FindLinks(c.text), c.links) << std::string(c.text.begin(), c.text.end());
    }
}

}  // namespace
