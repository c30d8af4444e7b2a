#include "platform/vcl/class_registry.h"

#include <map>
#include <mutex>
#include <span>
#include <variant>
#include <vector>

#include "platform/vcl/standard_registrations.h"

namespace {

std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return upper;
}

// The bytes under a name: a copy the registry owns, or a view of bytes that live as long as the
// program (the embedded descriptions, which need no second copy in memory).
using Resource = std::variant<std::vector<uint8_t>, std::span<const uint8_t>>;

struct Registry {
    std::mutex mutex;
    std::map<std::string, TComponentFactory, std::less<>> classes;
    std::map<std::string, Resource, std::less<>> resources;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

void StoreResource(std::string_view name, Resource resource) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.resources.insert_or_assign(UpperAscii(name), std::move(resource));
}

}  // namespace

void RegisterClass(std::string_view className, TComponentFactory factory) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.classes[UpperAscii(className)] = std::move(factory);
}

std::optional<TComponentFactory> FindClass(std::string_view className) {
    EnsureStandardRegistrations();
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto position = registry.classes.find(UpperAscii(className));
    if (position == registry.classes.end()) return std::nullopt;
    return position->second;
}

void RegisterResource(std::string_view name, std::span<const uint8_t> bytes) {
    StoreResource(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void RegisterStaticResource(std::string_view name, std::string_view text) {
    StoreResource(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void RegisterResource(std::string_view name, std::string_view text) {
    RegisterResource(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void UnregisterResource(std::string_view name) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto position = registry.resources.find(UpperAscii(name));
    if (position != registry.resources.end()) registry.resources.erase(position);
}

std::optional<std::span<const uint8_t>> FindResource(std::string_view name) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto position = registry.resources.find(UpperAscii(name));
    if (position == registry.resources.end()) return std::nullopt;
    return std::visit([](const auto& bytes) { return std::span<const uint8_t>(bytes); },
                      position->second);
}
