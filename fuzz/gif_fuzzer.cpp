// Drives the whole GIF path from one input: reading it as a GIF stream, as embedded image data
// and as the clipboard's "GIF Image" data; checking the decoded colour indices of every frame
// against giflib's; building and drawing every frame's picture; composing every frame with
// transparency on and off, in order and after jumps; and copying images and frames between and
// within images. Failures the reader and decoder report are expected; anything else (a crash, a
// sanitizer report, another exception, indices that differ from giflib's) is a finding.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "anim/frame_composer.h"
#include "giflib_differential.h"
#include "gif/frame_picture.h"
#include "gif/gif_clipboard_format.h"
#include "gif/gif_image.h"
#include "platform/base/exceptions.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"

namespace {

// Frames large enough to exercise every path, small enough to keep runs fast; a larger frame
// must fail cleanly with "Out of memory".
constexpr int64_t kMaxFrameBytes = int64_t{1} << 16;
// Composites are bitmaps of the logical screen; larger screens are not composed, only read.
constexpr int64_t kMaxScreenPixels = int64_t{1} << 16;
// A frame copied into an image makes the image measure every frame, and a picture that failed
// is tried again each time, so copies of images with many failing frames take quadratic time;
// composing after backward jumps lays earlier frames again. Both stay below the time limit with
// these frame counts, which still reach every path.
constexpr int32_t kMaxFramesToCompose = 256;
constexpr int32_t kMaxFramesToCopy = 64;

// A clipboard holding one "GIF Image" block and no bitmap.
class FuzzClipboard final : public IClipboard {
public:
    explicit FuzzClipboard(std::vector<uint8_t> data) : data_(std::move(data)) {}
    bool HasFormat(TClipboardFormat format) override { return format == GifClipboardFormat(); }
    std::optional<std::vector<uint8_t>> GetData(TClipboardFormat format) override {
        if (format != GifClipboardFormat()) return std::nullopt;
        return data_;
    }
    bool HasBitmap() override { return false; }
    std::unique_ptr<TBitmap> GetBitmap() override { return nullptr; }

private:
    std::vector<uint8_t> data_;
};

// Runs f; the reader's, decoder's and graphics' own failures are expected.
template <typename F>
void Try(F&& f) {
    try {
        f();
    } catch (const Exception&) {
    }
}

// The input behind a 4-byte length of exactly its size: the embedded and clipboard layouts.
std::vector<uint8_t> WithLength(std::span<const uint8_t> gif) {
    std::vector<uint8_t> out(4);
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(gif.size() >> (8 * i));
    out.insert(out.end(), gif.begin(), gif.end());
    return out;
}

void DrawEveryFrame(TGIFImage& image) {
    TBitmap target;
    target.SetSize(24, 24);
    TCanvas& canvas = *target.Canvas();
    for (int32_t i = 0; i < image.FrameCount(); ++i) {
        TGIFFrame& frame = *image.FrameAt(i);
        Try([&] {
            frame.Picture();
            DrawFramePicture(frame, canvas, Rect(0, 0, 24, 24), true);
            DrawFramePicture(frame, canvas, Rect(3, 2, 9, 30), false);
        });
    }
    Try([&] { canvas.StretchDraw(Rect(0, 0, 24, 24), &image); });
}

// Every frame in playback order, with transparency on and off, then jumps chosen by the input
// (an index at or beyond the last frame stands for the last one).
void ComposeEveryFrame(TGIFImage& image, std::span<const uint8_t> data) {
    if (image.IsEmpty() || image.FrameCount() == 0 || image.FrameCount() > kMaxFramesToCompose)
        return;
    if (static_cast<int64_t>(image.LogicalWidth()) * image.LogicalHeight() > kMaxScreenPixels)
        return;
    for (const bool transparent : {true, false}) {
        TFrameComposer composer;
        for (int32_t i = 0; i < image.FrameCount(); ++i) {
            Try([&] { composer.ComposeFrame(image, i, transparent); });
        }
        const size_t jumps = std::min<size_t>(data.size(), 8);
        for (size_t j = 0; j < jumps; ++j) {
            const int32_t index = data[data.size() - 1 - j] % (image.FrameCount() + 1);
            Try([&] { composer.ComposeFrame(image, index, transparent); });
        }
    }
}

// Copies between images and frames, the own image's included; each result is drawn.
void CopyImagesAndFrames(TGIFImage& image, std::span<const uint8_t> data) {
    const int32_t count = image.FrameCount();
    if (count > kMaxFramesToCopy) return;
    const int32_t pick = count > 0 && !data.empty() ? data[0] % count : 0;

    TGIFImage copy;
    Try([&] { copy.AssignFrom(&image); });
    if (copy.FrameCount() > 0) {
        // A frame into its own image, and a frame made a copy of its own image.
        Try([&] { copy.AssignFrom(copy.FrameAt(std::min(pick, copy.FrameCount() - 1))); });
    }
    if (copy.FrameCount() > 0) Try([&] { copy.FrameAt(0)->AssignFrom(&copy); });
    if (count > 0) {
        TGIFImage other;
        // A frame into another image; frames appended from an image are its active frame: from
        // another image, from one sharing the header, and from the image itself.
        Try([&] { other.AssignFrom(image.FrameAt(pick)); });
        image.SetActiveFrame(count - 1);
        Try([&] { other.AppendFrame(&image); });
        Try([&] { copy.AppendFrame(&image); });
        Try([&] { other.AppendFrame(&other); });
        image.SetActiveFrame(pick);
        Try([&] { image.AppendFrame(&image); });
        DrawEveryFrame(other);
        ComposeEveryFrame(other, data);
    }
    // An image into itself, into a copy sharing its header, and into a bitmap.
    Try([&] { image.AssignFrom(&image); });
    Try([&] { image.AssignInto(&copy); });
    TBitmap bitmap;
    Try([&] { image.AssignInto(&bitmap); });
    DrawEveryFrame(copy);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMaxFramePixelBytes(kMaxFrameBytes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::span<const uint8_t> data(bytes, size);
    CompareWithGiflib(data);
    {
        TGIFImage image;
        TReadOnlyMemoryStream stream(data);
        // A refused input keeps the frames read so far; they are used all the same.
        Try([&] { image.ReadGifStream(stream); });
        DrawEveryFrame(image);
        ComposeEveryFrame(image, data);
        CopyImagesAndFrames(image, data);
    }
    // The input as embedded image data: as it is (its first 4 bytes are the length), and behind
    // a length that fits.
    const std::vector<uint8_t> embedded = WithLength(data);
    for (const std::span<const uint8_t> layout : {data, std::span<const uint8_t>(embedded)}) {
        TGIFImage image;
        TReadOnlyMemoryStream stream(layout);
        Try([&] { image.ReadEmbeddedImageData(stream); });
        ComposeEveryFrame(image, data);
    }
    // And as the clipboard's data, whose frame 0 is not decoded while reading.
    for (const std::span<const uint8_t> layout : {data, std::span<const uint8_t>(embedded)}) {
        FuzzClipboard clipboard(std::vector<uint8_t>(layout.begin(), layout.end()));
        SetClipboard(&clipboard);
        TGIFImage image;
        Try([&] { image.ReadClipboardGif(); });
        SetClipboard(nullptr);
        DrawEveryFrame(image);
    }
    return 0;
}
