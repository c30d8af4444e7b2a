#pragma once
// Published properties: the values a stored window description may set on an object, by name,
// each applied through the object's own setter; and a form class's handlers and component
// fields, which stored event values and component names refer to.
//
// A table lists a class's own properties and points to its base class's table:
//
//   const TPropertyTable& TFlatButton::Properties() const {
//       static const TPropertyTable table(TGraphicControl::Properties(), {
//           Publish("Caption", &TFlatButton::SetCaption),
//           Publish("OnClick", &TFlatButton::SetOnClick),
//       });
//       return table;
//   }
//
// Publish picks the conversion from the setter's parameter: int (an integer or a registered
// identifier, so clWhite works for a TColor), bool, std::string, an enumeration (identifier or
// integer), TSet<E> ([a, b]), std::span<const uint8_t> (a byte string) or TNotifyEvent (a
// handler of the form, by name). PublishSet takes [a, b] for a bit-mask setter. PublishObject makes
// nested names such as "Font.Height" reach the sub-object's own table.

#include <functional>
#include <initializer_list>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/base/object.h"
#include "platform/gfx/events.h"
#include "platform/vcl/set.h"
#include "platform/vcl/stored_value.h"

class TComponent;

// What a setter can ask of the reading in progress.
class TReadContext {
public:
    virtual ~TReadContext() = default;
    // The root component's handler of that name; fails with EReadError when there is none
    // (the EPropertyError kind, so the reader adds the line).
    virtual TNotifyEvent FindMethod(std::string_view name) const = 0;
};

class TPropertyTable;

struct TPropertyEntry {
    using Setter =
        std::function<void(TPersistent& instance, const TStoredValue& value, const TReadContext&)>;
    struct Nested {
        TPersistent* object = nullptr;
        const TPropertyTable* table = nullptr;
    };
    using Getter = std::function<Nested(TPersistent& instance)>;

    std::string name;
    Setter set;        // for a plain value
    Getter subObject;  // for a nested object ("Font" in "Font.Height")
};

class TPropertyTable {
public:
    TPropertyTable() = default;
    TPropertyTable(const TPropertyTable& parent, std::initializer_list<TPropertyEntry> entries);
    explicit TPropertyTable(std::initializer_list<TPropertyEntry> entries);

    // The entry of that name (without regard to ASCII case) in this table or a base class's.
    const TPropertyEntry* Find(std::string_view name) const;

    // Applies value to the property named path ("Left", "Font.Height") of instance. Fails with
    // EReadError "Property %s does not exist" for an unknown name.
    void Apply(TPersistent& instance, std::string_view path, const TStoredValue& value,
               const TReadContext& context) const;

private:
    const TPropertyTable* parent_ = nullptr;
    std::vector<TPropertyEntry> entries_;
};

namespace property_detail {
// The failure of a stored value or name (as opposed to a failure of the setter itself), which
// the reader reports with the line it came from.
class EPropertyError : public EReadError {
public:
    using EReadError::EReadError;
};

template <typename T>
T& Cast(TPersistent& instance) {
    return static_cast<T&>(instance);
}
[[noreturn]] void ThrowInvalidPropertyValue();

// A stored integer for a setter taking V; values V cannot hold are refused, never wrapped.
template <typename V>
V CheckedInteger(const TStoredValue& value) {
    const int64_t number = value.AsInt64();
    if (!std::in_range<V>(number)) ThrowInvalidPropertyValue();
    return static_cast<V>(number);
}

template <typename E>
struct IsSet : std::false_type {};
template <typename E>
struct IsSet<TSet<E>> : std::true_type {};
}  // namespace property_detail

// A property set through a member function taking one value.
template <typename T, typename Arg>
TPropertyEntry Publish(std::string name, void (T::*setter)(Arg)) {
    using V = std::remove_cvref_t<Arg>;
    TPropertyEntry entry;
    entry.name = std::move(name);
    entry.set = [setter](TPersistent& instance, const TStoredValue& value,
                         const TReadContext& context) {
        T& target = property_detail::Cast<T>(instance);
        if constexpr (std::is_same_v<V, bool>) {
            (target.*setter)(value.AsBoolean());
        } else if constexpr (std::is_same_v<V, std::string>) {
            (target.*setter)(value.AsString());
        } else if constexpr (std::is_same_v<V, TNotifyEvent>) {
            (target.*setter)(context.FindMethod(value.AsIdentifier()));
        } else if constexpr (std::is_same_v<V, std::span<const uint8_t>>) {
            (target.*setter)(value.AsBytes());
        } else if constexpr (property_detail::IsSet<V>::value) {
            (target.*setter)(V::FromBits(value.AsSetBits()));
        } else if constexpr (std::is_enum_v<V>) {
            using U = std::underlying_type_t<V>;
            (target.*setter)(static_cast<V>(property_detail::CheckedInteger<U>(value)));
        } else {
            static_assert(std::is_integral_v<V>, "no stored form for this setter's parameter");
            (target.*setter)(property_detail::CheckedInteger<V>(value));
        }
        (void)context;
    };
    return entry;
}

// A set stored as [a, b] for a setter taking a bit mask (each element's registered number is
// its bit position), such as TFontStyles.
template <typename T, typename Mask>
TPropertyEntry PublishSet(std::string name, void (T::*setter)(Mask)) {
    static_assert(std::is_integral_v<Mask>);
    TPropertyEntry entry;
    entry.name = std::move(name);
    entry.set = [setter](TPersistent& instance, const TStoredValue& value, const TReadContext&) {
        const uint64_t bits = value.AsSetBits();
        if (!std::in_range<Mask>(bits)) property_detail::ThrowInvalidPropertyValue();
        (property_detail::Cast<T>(instance).*setter)(static_cast<Mask>(bits));
    };
    return entry;
}

// A nested object reached through a getter; its class's Properties() table resolves the rest
// of the name.
template <typename T, typename S>
TPropertyEntry PublishObject(std::string name, S* (T::*getter)() const) {
    TPropertyEntry entry;
    entry.name = std::move(name);
    entry.subObject = [getter](TPersistent& instance) {
        S* object = (property_detail::Cast<T>(instance).*getter)();
        return TPropertyEntry::Nested{object, object ? &object->Properties() : nullptr};
    };
    return entry;
}

// A form class's handlers (for stored event values) and component fields (set to the
// component of that name when it is read).
class TPublishedMembers {
public:
    struct Member {
        std::string name;
        std::function<TNotifyEvent(TComponent& root)> bindMethod;
        // Returns false when the component is not of the field's class.
        std::function<bool(TComponent& root, TComponent* component)> assignField;
    };

    TPublishedMembers() = default;
    TPublishedMembers(const TPublishedMembers& parent, std::initializer_list<Member> members);

    // The handler of that name bound to root, or an empty event when there is none.
    TNotifyEvent BindMethod(std::string_view name, TComponent& root) const;
    // Sets root's field of that name to component. Returns false when there is no such field;
    // fails with EReadError when the component is not of the field's class.
    bool AssignField(std::string_view name, TComponent& root, TComponent* component) const;

private:
    const Member* Find(std::string_view name, bool method) const;

    const TPublishedMembers* parent_ = nullptr;
    std::vector<Member> members_;
};

template <typename T>
TPublishedMembers::Member Method(std::string name, void (T::*handler)(TObject* sender)) {
    TPublishedMembers::Member member;
    member.name = std::move(name);
    member.bindMethod = [handler](TComponent& root) -> TNotifyEvent {
        T* self = &static_cast<T&>(root);
        return [self, handler](TObject* sender) { (self->*handler)(sender); };
    };
    return member;
}

template <typename T, typename C>
TPublishedMembers::Member Field(std::string name, C* T::*field) {
    TPublishedMembers::Member member;
    member.name = std::move(name);
    member.assignField = [field](TComponent& root, TComponent* component) {
        C* typed = dynamic_cast<C*>(component);
        if (component != nullptr && typed == nullptr) return false;
        static_cast<T&>(root).*field = typed;
        return true;
    };
    return member;
}
