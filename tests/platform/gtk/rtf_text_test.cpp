#include "platform/gtk/rtf_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RtfTextTest, PlainTextSurvivesTheRichForm) {
    const std::string texts[] = {
        "",
        "plain",
        "two\nlines\n",
        "{braces} and \\backslash\\ and\ttab",
        "\xE4\xB8\xAD\xE6\x96\x87 Big5 \xC3\xA9",
        "beyond the plane \xF0\x9F\x98\x80 done",
    };
    for (const std::string& text : texts) {
        const std::string rtf = PlainTextToRtf(text, "MS Sans Serif");
        std::string back;
        ASSERT_TRUE(RtfToPlainText(rtf, back)) << rtf;
        EXPECT_EQ(back, text) << rtf;
    }
}

TEST(RtfTextTest, KeepsOnlyTheTextOfForeignDocuments) {
    std::string text;
    ASSERT_TRUE(
        RtfToPlainText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
                       "{\\*\\generator x;}\\f0\\b Bold\\b0  caf\\'e9\\par\\uc2\\u20013??x}",
                       text));
    EXPECT_EQ(text,
              "Bold caf\xC3\xA9\n\xE4\xB8\xAD"
              "x");
}

TEST(RtfTextTest, RefusesWhatIsNotAWellFormedDocument) {
    const std::string inputs[] = {
        "",
        "plain text",
        "{\\rtf1 never closed",
        "{\\rtf1 bad hex \\'zz}",
        "}{\\rtf1}",
        "{\\rtf1 ends in a backslash \\",
    };
    for (const std::string& input : inputs) {
        std::string text;
        EXPECT_FALSE(RtfToPlainText(input, text)) << input;
    }
}

}  // namespace
