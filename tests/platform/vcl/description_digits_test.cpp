// Hexadecimal in stored descriptions: numbers written with '$' and byte blocks in braces read
// the same in upper, lower and mixed case, and the letters past F are refused in either case.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/vcl/description.h"

namespace description_digits_test {

const TStoredValue& OnlyValue(const TStoredObject& object) {
    EXPECT_EQ(object.properties.size(), 1u);
    return object.properties.at(0).value;
}

TStoredObject WithValue(const std::string& value) {
    return ParseDescription("object A: TForm\n  V = " + value + "\nend");
}

TEST(DescriptionDigitsTest, HexadecimalNumbersInEitherCase) {
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"$ff", 255},           {"$FF", 255},         {"$fF", 255},
        {"$aBcDeF", 0xABCDEF},  {"$AbCdEf", 0xABCDEF}, {"$09", 9},
        {"-$0a", -10},          {"+$0A", 10},         {"$7fffffffffffffff", INT64_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OnlyValue(WithValue(c.text)).AsInt64(), c.value);
    }
}

TEST(DescriptionDigitsTest, ByteBlocksInEitherCase) {
    const struct {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"{abcdef}", {0xAB, 0xCD, 0xEF}},
        {"{ABCDEF}", {0xAB, 0xCD, 0xEF}},
        {"{aB Cd\n  eF}", {0xAB, 0xCD, 0xEF}},
        {"{0a9F}", {0x0A, 0x9F}},
        {"{}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TStoredObject object = WithValue(c.text);
        const std::span<const uint8_t> bytes = OnlyValue(object).AsBytes();
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), c.bytes);
    }
}

TEST(DescriptionDigitsTest, LettersPastFAreRefusedInEitherCase) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"{0g}", "Line 2: hexadecimal digit expected but 'g' found"},
        {"{0G}", "Line 2: hexadecimal digit expected but 'G' found"},
        {"$g", "Line 2: digits expected after '$'"},
        {"$1g", "Line 2: invalid number (only whole numbers are stored)"},
        {"$1G", "Line 2: invalid number (only whole numbers are stored)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            WithValue(c.text);
            ADD_FAILURE() << "read without complaint";
        } catch (const EReadError& failure) {
            EXPECT_EQ(failure.Message(), c.message);
        }
    }
}

}  // namespace description_digits_test
