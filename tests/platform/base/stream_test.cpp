/*
 * Pins the edge cases of the memory stream, namely short reads, exact reads, writes beyond the end
 * and refused sizes, plus the message raised when an object cannot be copied.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/base/exceptions.h"
#include "platform/base/stream.h"

TEST(MemoryStream, ReadsAtMostWhatIsThereAndLeavesTheRestOfTheBufferAlone) {
    TMemoryStream stream({1, 2, 3});
    std::array<uint8_t, 5> buffer{9, 9, 9, 9, 9};
    EXPECT_EQ(stream.Read(buffer.data(), buffer.size()), 3u);
    EXPECT_EQ(buffer, (std::array<uint8_t, 5>{1, 2, 3, 9, 9}));
    EXPECT_TRUE(stream.AtEnd());
    EXPECT_EQ(stream.Read(buffer.data(), 1), 0u);
}

TEST(MemoryStream, ExactReadFailsWithTheStreamReadError) {
    TMemoryStream stream({1, 2});
    uint8_t buffer[3];
    try {
        stream.ReadBuffer(buffer, 3);
        FAIL() << "a short exact read must fail";
    } catch (const EReadError& error) {
        EXPECT_EQ(error.Message(), "Stream read error");
    }
}

TEST(MemoryStream, WritingGrowsAndSizingRefusesNegativeOrHugeSizes) {
    TMemoryStream stream;
    const uint8_t bytes[] = {7, 8};
    stream.WriteBuffer(bytes, 2);
    // Position 5 lies past the 2 bytes written. The next write leaves zeros in the gap and ends at
    // 5 + 2 = 7, so index 3 is 0 and index 6 is the final 8.
    stream.SetPosition(5);
    stream.WriteBuffer(bytes, 2);
    ASSERT_EQ(stream.Size(), 7);
    EXPECT_EQ(stream.Memory()[3], 0);
    EXPECT_EQ(stream.Memory()[6], 8);
    // 1 << 62 is positive, so it must be refused for its size and not its sign.
    for (int64_t size : {int64_t{-1}, int64_t{1} << 62}) {
        try {
            stream.SetSize(size);
            FAIL() << "size " << size << " must be refused";
        } catch (const EOutOfMemory& error) {
            EXPECT_EQ(error.Message(), "Out of memory while expanding memory stream");
        }
    }
    EXPECT_EQ(stream.Size(), 7);
}

TEST(Persistent, UnsupportedCopyNamesBothClasses) {
    TPersistent a;
    TPersistent b;
    try {
        a.AssignFrom(&b);
        FAIL();
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), "Cannot assign a TPersistent to a TPersistent");
    }
}
