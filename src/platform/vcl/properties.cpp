#include "platform/vcl/properties.h"

#include "platform/base/exceptions.h"
#include "platform/vcl/component.h"

namespace {
[[noreturn]] void ThrowNoSuchProperty(std::string_view path) {
    throw property_detail::EPropertyError("Property " + std::string(path) + " does not exist");
}
}  // namespace

TPropertyTable::TPropertyTable(const TPropertyTable& parent,
                               std::initializer_list<TPropertyEntry> entries)
    : parent_(&parent), entries_(entries) {}

TPropertyTable::TPropertyTable(std::initializer_list<TPropertyEntry> entries) : entries_(entries) {}

const TPropertyEntry* TPropertyTable::Find(std::string_view name) const {
    for (const TPropertyTable* table = this; table != nullptr; table = table->parent_) {
        for (const TPropertyEntry& entry : table->entries_) {
            if (SameName(entry.name, name)) return &entry;
        }
    }
    return nullptr;
}

void TPropertyTable::Apply(TPersistent& instance, std::string_view path, const TStoredValue& value,
                           const TReadContext& context) const {
    TPersistent* target = &instance;
    const TPropertyTable* table = this;
    std::string_view rest = path;
    for (;;) {
        const size_t dot = rest.find('.');
        const std::string_view name = rest.substr(0, dot);
        const TPropertyEntry* entry = table->Find(name);
        if (dot == std::string_view::npos) {
            if (entry == nullptr || !entry->set) ThrowNoSuchProperty(path);
            entry->set(*target, value, context);
            return;
        }
        if (entry == nullptr || !entry->subObject) ThrowNoSuchProperty(path);
        const TPropertyEntry::Nested nested = entry->subObject(*target);
        if (nested.object == nullptr || nested.table == nullptr) ThrowNoSuchProperty(path);
        target = nested.object;
        table = nested.table;
        rest = rest.substr(dot + 1);
    }
}

TPublishedMembers::TPublishedMembers(const TPublishedMembers& parent,
                                     std::initializer_list<Member> members)
    : parent_(&parent), members_(members) {}

const TPublishedMembers::Member* TPublishedMembers::Find(std::string_view name, bool method) const {
    for (const TPublishedMembers* table = this; table != nullptr; table = table->parent_) {
        for (const Member& member : table->members_) {
            const bool kindMatches = method ? static_cast<bool>(member.bindMethod)
                                            : static_cast<bool>(member.assignField);
            if (kindMatches && SameName(member.name, name)) return &member;
        }
    }
    return nullptr;
}

TNotifyEvent TPublishedMembers::BindMethod(std::string_view name, TComponent& root) const {
    const Member* member = Find(name, true);
    return member != nullptr ? member->bindMethod(root) : TNotifyEvent{};
}

bool TPublishedMembers::AssignField(std::string_view name, TComponent& root,
                                    TComponent* component) const {
    const Member* member = Find(name, false);
    if (member == nullptr) return false;
    if (!member->assignField(root, component)) {
        throw property_detail::EPropertyError("Field " + std::string(name) + " cannot hold a " +
                                              (component ? component->ClassName() : "nil"));
    }
    return true;
}
