#pragma once
// The classes a stored description may name, and the embedded resources descriptions are kept
// in. Both are looked up by name without regard to ASCII case; registering a name again
// replaces the earlier entry. Safe to use from any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class TComponent;

// Makes a new component owned by owner.
using TComponentFactory = std::function<TComponent*(TComponent* owner)>;

void RegisterClass(std::string_view className, TComponentFactory factory);
template <typename T>
void RegisterClass(std::string_view className) {
    RegisterClass(className, [](TComponent* owner) -> TComponent* { return new T(owner); });
}
// The factory of a registered class; the component layer's own classes are always there.
std::optional<TComponentFactory> FindClass(std::string_view className);

// Keeps a copy of bytes under name.
void RegisterResource(std::string_view name, std::span<const uint8_t> bytes);
void RegisterResource(std::string_view name, std::string_view text);
// Keeps a view of text, which must stay valid until the program ends (static storage).
void RegisterStaticResource(std::string_view name, std::string_view text);
void UnregisterResource(std::string_view name);
// The bytes kept under name; they stay valid until the name is registered again or removed.
std::optional<std::span<const uint8_t>> FindResource(std::string_view name);
