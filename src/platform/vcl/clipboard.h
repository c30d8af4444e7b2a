#pragma once
// The clipboard as the component library offers it: formats registered by name, data of a
// format as bytes, and a bitmap. The window backend installs the real one (with a MIME type of
// its own for each registered name); tests install fakes. Without an installed clipboard it is
// empty.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TBitmap;

using TClipboardFormat = uint32_t;

// The number of a named format; the same name always gives the same number. Safe on any thread.
TClipboardFormat RegisterClipboardFormat(std::string_view name);
// The name a format was registered with, empty for an unknown number.
std::string ClipboardFormatName(TClipboardFormat format);

class IClipboard {
public:
    virtual ~IClipboard() = default;
    virtual bool HasFormat(TClipboardFormat format) = 0;
    // The whole data of a format, or nothing when the clipboard does not hold it.
    virtual std::optional<std::vector<uint8_t>> GetData(TClipboardFormat format) = 0;
    virtual bool HasBitmap() = 0;
    // The clipboard's bitmap, or null when it holds none.
    virtual std::unique_ptr<TBitmap> GetBitmap() = 0;
};

// Installs the process-wide clipboard (null removes it); the caller keeps ownership.
void SetClipboard(IClipboard* clipboard);
IClipboard* Clipboard();
