#include "platform/vcl/class_registry.h"

#include <map>
#include <memory>
#include <mutex>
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

struct Registry {
    std::mutex mutex;
    std::map<std::string, TComponentFactory, std::less<>> classes;
    // Shared so that a lookup's bytes outlive a later replacement only as documented: the map
    // keeps the one registered now.
    std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>, std::less<>> resources;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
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
    auto copy = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.resources[UpperAscii(name)] = std::move(copy);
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
    return std::span<const uint8_t>(*position->second);
}
