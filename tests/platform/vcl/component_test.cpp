#include "platform/vcl/component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/exceptions.h"

namespace {

// Logs its own destruction and whether its owner still counted it at that moment.
class TLoggedComponent : public TComponent {
public:
    TLoggedComponent(TComponent* owner, std::string name, std::vector<std::string>& log)
        : TComponent(owner), log_(log) {
        SetName(std::move(name));
    }
    ~TLoggedComponent() override {
        log_.push_back(Name() + (IsDestroying() ? " destroying" : " not destroying"));
    }

private:
    std::vector<std::string>& log_;
};

TEST(ComponentTest, OwnerFreesWhatItOwnsNewestFirst) {
    std::vector<std::string> log;
    {
        TComponent owner(nullptr);
        new TLoggedComponent(&owner, "first", log);
        auto* second = new TLoggedComponent(&owner, "second", log);
        new TLoggedComponent(second, "grandchild", log);
        new TLoggedComponent(&owner, "third", log);
        EXPECT_EQ(owner.ComponentCount(), 3);
    }
    // The second one frees its own component on its way out.
    EXPECT_EQ(log, (std::vector<std::string>{"third destroying", "second destroying",
                                             "grandchild destroying", "first destroying"}));
}

TEST(ComponentTest, ComponentFreedEarlyLeavesItsOwner) {
    std::vector<std::string> log;
    TComponent owner(nullptr);
    auto* a = new TLoggedComponent(&owner, "a", log);
    new TLoggedComponent(&owner, "b", log);
    delete a;
    ASSERT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0)->Name(), "b");
    EXPECT_EQ(owner.FindComponent("A"), nullptr);
    EXPECT_NE(owner.FindComponent("B"), nullptr);  // names compare without case
}

TEST(ComponentTest, ComponentsOutsideTheListFail) {
    TComponent owner(nullptr);
    try {
        owner.Components(0);
        FAIL() << "no failure";
    } catch (const EListError& failure) {
        EXPECT_STREQ(failure.what(), "List index out of bounds (0)");
    }
}

TEST(ComponentTest, InsertingMovesOwnership) {
    std::vector<std::string> log;
    TComponent first(nullptr);
    TComponent second(nullptr);
    auto* moved = new TLoggedComponent(&first, "moved", log);
    second.InsertComponent(moved);
    EXPECT_EQ(first.ComponentCount(), 0);
    EXPECT_EQ(second.ComponentCount(), 1);
    EXPECT_EQ(moved->Owner(), &second);
}

TEST(ComponentTest, StateFlags) {
    TComponent component(nullptr);
    EXPECT_FALSE(component.Loading());
    component.IncludeState(TComponentStateFlag::Loading);
    component.IncludeState(TComponentStateFlag::Reading);
    component.Loaded();  // the after-loading step ends Loading, not Reading
    EXPECT_FALSE(component.Loading());
    EXPECT_TRUE(component.Reading());
    EXPECT_FALSE(component.Designing());
}

}  // namespace
