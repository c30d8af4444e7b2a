#include "platform/vcl/clipboard.h"

#include <atomic>
#include <mutex>

namespace {

// Numbers of registered formats start where the platform's own ones end.
constexpr TClipboardFormat kFirstRegisteredFormat = 0xC000;

std::mutex formatsMutex;
std::vector<std::string>& Formats() {
    static std::vector<std::string> formats;
    return formats;
}

std::atomic<IClipboard*> installedClipboard{nullptr};

}  // namespace

TClipboardFormat RegisterClipboardFormat(std::string_view name) {
    std::lock_guard lock(formatsMutex);
    auto& formats = Formats();
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i] == name) return kFirstRegisteredFormat + static_cast<TClipboardFormat>(i);
    formats.emplace_back(name);
    return kFirstRegisteredFormat + static_cast<TClipboardFormat>(formats.size() - 1);
}

std::string ClipboardFormatName(TClipboardFormat format) {
    std::lock_guard lock(formatsMutex);
    const auto& formats = Formats();
    if (format < kFirstRegisteredFormat || format - kFirstRegisteredFormat >= formats.size())
        return {};
    return formats[format - kFirstRegisteredFormat];
}

void SetClipboard(IClipboard* clipboard) { installedClipboard.store(clipboard); }
IClipboard* Clipboard() { return installedClipboard.load(); }
