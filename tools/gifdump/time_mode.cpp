#include "time_mode.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>

#include "gif/frame_picture.h"
#include "gif/gif_image.h"
#include "gif/lzw_decoder.h"
#include "platform/base/exceptions.h"
#include "platform/base/stream.h"

namespace {

// Read once and decode every frame; failures are noted when record is true.
uint8_t ReadAndDecode(std::span<const uint8_t> gif, std::vector<std::string>* record) {
    TGIFImage image;
    TReadOnlyMemoryStream stream(gif);
    try {
        image.LoadGifData(static_cast<int32_t>(gif.size()), stream, false);
    } catch (const std::exception& error) {
        // The frames read before the failure are still decoded.
        if (record != nullptr) record->push_back(std::string("reading: ") + error.what());
    }
    uint8_t seen = 0;
    for (int32_t i = 0; i < image.FrameCount(); ++i) {
        TGIFFrame& frame = *image.FrameAt(i);
        TGIFItem& item = *frame.SharedItem();
        if (!item.EncodedData) continue;
        try {
            const LzwLayout layout{item.FrameSize.cx, item.FrameSize.cy, 8};
            const int64_t bytes = DibRowStride(layout.Width, 8) * std::max(layout.Height, 0);
            if (bytes > MaxFramePixelBytes()) throw EOutOfMemory(messages::kOutOfMemory);
            // Not cleared: the decoder writes every byte.
            const auto pixels =
                std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(bytes));
            const std::span<uint8_t> area(pixels.get(), static_cast<size_t>(bytes));
            item.EncodedData->SetPosition(0);
            DecodeLzwImage(*item.EncodedData, area,
                           {.Layout = layout,
                            .Interlaced = frame.IsInterlaced(),
                            .Tolerant = LoadDamagedImages(),
                            .Depth = item.ColorDepth});
            // Something of every buffer is used, so that no decode can be left out.
            if (!area.empty()) seen ^= area[area.size() / 2];
        } catch (const std::exception& error) {
            if (record != nullptr)
                record->push_back("frame " + std::to_string(i) + ": " + error.what());
        }
    }
    return seen;
}

}  // namespace

TimedDecode TimeReadAndDecode(std::span<const uint8_t> gif, int rounds) {
    TimedDecode result;
    volatile uint8_t sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
        sink = sink ^ ReadAndDecode(gif, round == 0 ? &result.failures : nullptr);
    result.elapsed = std::chrono::steady_clock::now() - start;
    return result;
}

std::string MillisecondsText(std::chrono::duration<double, std::milli> elapsed) {
    char text[64];
    const auto written =
        std::to_chars(text, text + sizeof text, elapsed.count(), std::chars_format::fixed, 3);
    return std::string(text, written.ptr) + " ms";
}
