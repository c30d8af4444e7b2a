#pragma once
// The system clipboard behind the component library's clipboard interface. Each registered
// format travels under a MIME type of our own made from its name ("GIF Image" as
// application/x-animpad-gif-image); bitmaps are whatever image the clipboard offers. The
// clipboard answers asynchronously, so a read runs the UI thread's loop until the data is in (or a
// few seconds have passed: an owner that never answers counts as an empty clipboard). Calls from
// other threads are handed to the UI thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/clipboard.h"

class TGtkClipboard final : public IClipboard {
public:
    // How long a read waits for the owner's answer.
    static constexpr std::chrono::milliseconds kDefaultReadTimeout{5000};

    explicit TGtkClipboard(std::chrono::milliseconds readTimeout = kDefaultReadTimeout)
        : readTimeout_(readTimeout) {}

    bool HasFormat(TClipboardFormat format) override;
    std::optional<std::vector<uint8_t>> GetData(TClipboardFormat format) override;
    bool HasBitmap() override;
    std::unique_ptr<TBitmap> GetBitmap() override;

    // Puts data of a registered format on the clipboard, owned by this program.
    void SetData(TClipboardFormat format, std::vector<uint8_t> data);

    // The MIME type a registered format travels under; empty for an unknown format.
    static std::string MimeTypeOf(TClipboardFormat format);

private:
    std::chrono::milliseconds readTimeout_;
};
