#include "platform/vcl/component.h"

#include <algorithm>

#include "platform/base/exceptions.h"
#include "platform/vcl/properties.h"

TComponent::TComponent(TComponent* owner) {
    if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    Destroying();
    DestroyComponents();
    if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::operator delete(TComponent* component, std::destroying_delete_t) {
    // The memory starts at the most derived object, which need not be this base part.
    void* const memory = dynamic_cast<void*>(component);
    component->BeforeDestruction();
    component->~TComponent();
    ::operator delete(memory);
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount()) {
        throw EListError(FormatMessage(messages::kListIndexError, index));
    }
    return components_[static_cast<size_t>(index)];
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (TComponent* component : components_) {
        if (SameName(component->Name(), name)) return component;
    }
    return nullptr;
}

void TComponent::IncludeState(TComponentStateFlag flag) {
    state_.fetch_or(TComponentState{flag}.Bits(), std::memory_order_acq_rel);
}

void TComponent::ExcludeState(TComponentStateFlag flag) {
    state_.fetch_and(~TComponentState{flag}.Bits(), std::memory_order_acq_rel);
}

void TComponent::Destroying() {
    if (IsDestroying()) return;
    IncludeState(TComponentStateFlag::Destroying);
    DestructionBegins();
    for (TComponent* component : components_) component->Destroying();
}

void TComponent::DestroyComponents() {
    // Each destructor takes its component out of the list, so always free the current last.
    while (!components_.empty()) {
        TComponent* newest = components_.back();
        RemoveComponent(newest);
        delete newest;
    }
}

void TComponent::InsertComponent(TComponent* component) {
    if (component == nullptr || component->owner_ == this) return;
    if (component->owner_ != nullptr) component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* component) {
    if (component == nullptr || component->owner_ != this) return;
    components_.erase(std::find(components_.begin(), components_.end(), component));
    component->owner_ = nullptr;
}

const TPropertyTable& TComponent::Properties() const {
    static const TPropertyTable table({Publish("Name", &TComponent::SetName)});
    return table;
}

const TPublishedMembers& TComponent::Members() const {
    static const TPublishedMembers members;
    return members;
}

void TComponent::Loaded() { ExcludeState(TComponentStateFlag::Loading); }

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        return lower(x) == lower(y);
    });
}
