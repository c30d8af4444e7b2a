// The guard around the toolkit's callbacks: a handler that returns nothing and one that returns
// a value, each when it succeeds and when it fails. A failure never leaves the callback, is
// handed to the application once, and a value handler then returns the value it was given for
// failures.

#include "platform/gtk/guarded_callback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/vcl/application.h"

namespace guarded_callback_test {

std::vector<std::string> gCalls;

void Record(int value, const char* what) {
    gCalls.push_back(std::string(what) + " " + std::to_string(value));
}

void RecordOrFail(int value, const char* what) {
    Record(value, what);
    if (value < 0) throw EInvalidOperation("negative " + std::to_string(value));
}

int DoubleOrFail(int value) {
    if (value < 0) throw EInvalidOperation("negative " + std::to_string(value));
    return 2 * value;
}

// The failures the application is handed, for the scope of a test.
class GuardedCallbackTest : public testing::Test {
protected:
    void SetUp() override {
        gCalls.clear();
        Application->SetOnException(
            [this](TObject*, const Exception& failure) { failures_.push_back(failure.Message()); });
    }
    void TearDown() override { Application->SetOnException(nullptr); }

    std::vector<std::string> failures_;
};

using Lines = std::vector<std::string>;

TEST_F(GuardedCallbackTest, AHandlerReturningNothing) {
    constexpr auto callback = Guarded<&RecordOrFail>;
    callback(3, "first");
    EXPECT_EQ(gCalls, (Lines{"first 3"}));
    EXPECT_TRUE(failures_.empty());

    // The failure is handed over once, and the caller goes on.
    EXPECT_NO_THROW(callback(-4, "second"));
    EXPECT_EQ(gCalls, (Lines{"first 3", "second -4"}));
    EXPECT_EQ(failures_, (Lines{"negative -4"}));
    callback(5, "third");
    EXPECT_EQ(gCalls.back(), "third 5");
    EXPECT_EQ(failures_.size(), 1u);
}

TEST_F(GuardedCallbackTest, AHandlerReturningAValue) {
    // Failing, a signal handler says it did not handle the event, so the toolkit goes on.
    constexpr auto handled = Guarded<&DoubleOrFail>;
    constexpr auto fallback = Guarded<&DoubleOrFail, 77>;
    EXPECT_EQ(handled(21), 42);
    EXPECT_EQ(fallback(21), 42);
    EXPECT_TRUE(failures_.empty());
    EXPECT_EQ(handled(-1), 0);
    EXPECT_EQ(fallback(-2), 77);
    EXPECT_EQ(failures_, (Lines{"negative -1", "negative -2"}));
}

}  // namespace guarded_callback_test
