#pragma once
// Components: named objects that own other components. An owner frees what it owns, the newest
// first, when it goes; a component freed earlier leaves its owner's list by itself.
//
// A component freed by delete hears that its destruction begins before its first destructor
// runs (BeforeDestruction), and so does everything it owns: a worker thread that reaches into
// the component must be stopped while the whole object, its most derived part included, is
// still intact, since a destructor that has begun already changes what virtual calls reach.

#include <atomic>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/object.h"
#include "platform/vcl/set.h"

class TPropertyTable;
class TPublishedMembers;

enum class TComponentStateFlag : uint8_t {
    Loading,     // between the start of reading a description and Loaded()
    Reading,     // while the component's own stored values are being applied
    Destroying,  // from the start of its destruction
};
using TComponentState = TSet<TComponentStateFlag>;

class TComponent : public TPersistent {
public:
    ANIMPAD_CLASS_NAME(TComponent)

    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    // delete runs BeforeDestruction, then the destructors, then frees the memory.
    static void operator delete(TComponent* component, std::destroying_delete_t);

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    // The owned component at index; EListError "List index out of bounds (%d)" when outside.
    TComponent* Components(int index) const;
    // The owned component of that name (compared without regard to ASCII case), or null.
    TComponent* FindComponent(std::string_view name) const;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // Safe to ask from any thread.
    TComponentState ComponentState() const {
        return TComponentState::FromBits(state_.load(std::memory_order_acquire));
    }
    void IncludeState(TComponentStateFlag flag);
    void ExcludeState(TComponentStateFlag flag);
    bool Loading() const { return ComponentState().Contains(TComponentStateFlag::Loading); }
    bool Reading() const { return ComponentState().Contains(TComponentStateFlag::Reading); }
    bool IsDestroying() const { return ComponentState().Contains(TComponentStateFlag::Destroying); }
    // There is no form designer in this program.
    constexpr bool Designing() const { return false; }

    // Runs before the first destructor of a component freed by delete. The base marks the
    // component and everything it owns as being destroyed.
    virtual void BeforeDestruction() { Destroying(); }
    // Marks this component and everything it owns as being destroyed, telling each of them
    // once (DestructionBegins), owner first.
    void Destroying();
    // Frees the owned components, newest first. Destructors of classes whose owned components
    // may still call back into them run this before they take their own state down.
    void DestroyComponents();

    // Takes a component into (or out of) this one's ownership.
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    // The values a stored description may set, by name. Subclasses with values of their own
    // return a table whose parent is their base class's table.
    virtual const TPropertyTable& Properties() const;
    // The handlers and component fields a description may name (form classes).
    virtual const TPublishedMembers& Members() const;

    // Reading hooks, called by the description reader in this order: SetParentComponent (where
    // the component is placed), BeginReadState, the stored values, EndReadState; and Loaded once
    // the whole description is in.
    virtual void SetParentComponent(TComponent* /*parent*/) {}
    virtual void BeginReadState() {}
    virtual void EndReadState() {}
    // The after-loading step; the base clears Loading.
    virtual void Loaded();

protected:
    // Told once, on the destroying thread, when this component or one of its owners starts
    // being destroyed: stop what other threads do with it (and wait for what is in progress)
    // here, while every object it may reach is still whole.
    virtual void DestructionBegins() {}

private:
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::string name_;
    std::atomic<uint64_t> state_{0};
};

// Compares names the way stored descriptions do: ASCII letters without regard to case.
bool SameName(std::string_view a, std::string_view b);
