#include "compose_mode.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "anim/frame_composer.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "platform/base/stream.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/color_key_blit.h"

#include "frame_name.h"
#include "gif_file.h"

namespace {

// The composite as the control paints it with Transparent on, neither stretched nor centred,
// on a white parent: colour-keyed on the returned colour, else drawn plainly.
void PaintAsTheControl(TBitmap& composite, TColor transparentColor, TBitmap& screen) {
    const TRect whole = Rect(0, 0, composite.Width(), composite.Height());
    screen.Canvas()->SetBrushColor(clWhite);
    screen.Canvas()->FillRect(Rect(0, 0, screen.Width(), screen.Height()));
    if (transparentColor != clNone) {
        ColorKeyStretchBitmapRect(*screen.Canvas(), whole.Left, whole.Top, whole.Width(),
                                  whole.Height(), whole, composite, transparentColor);
    } else {
        screen.Canvas()->StretchDraw(whole, &composite);
    }
}

// Writes a display-format bitmap as an 8-bit RGB PNG.
void WritePng(TBitmap& bitmap, const std::filesystem::path& path) {
    GdiBitmap& pixels = *bitmap.Handle();
    const int width = pixels.Width();
    const int height = pixels.Height();
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    uint8_t* out = rgb.data();
    for (int y = 0; y < height; ++y) {
        // Display pixels are stored blue, green, red, unused.
        const uint8_t* in = pixels.Row(y);
        for (int x = 0; x < width; ++x, in += 4) {
            *out++ = in[2];
            *out++ = in[1];
            *out++ = in[0];
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 3 * width, nullptr) == 0) {
        const std::string reason = image.message;
        png_image_free(&image);
        throw std::runtime_error("cannot write " + path.string() + ": " + reason);
    }
}

class ComposeRun {
public:
    void Run(const std::filesystem::path& dir, const std::filesystem::path& file) {
        if (!Read(file)) return;
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        if (error) {
            failures_.push_back(dir.string() + ": " + error.message());
            return;
        }
        if (image_.FrameCount() > 0 &&
            (image_.IsEmpty() || image_.LogicalWidth() < 1 || image_.LogicalHeight() < 1)) {
            failures_.push_back("nothing to show: the logical screen is empty");
        } else {
            ComposeEveryFrame(dir);
        }
        DecodeTheRest();
    }

    const std::vector<std::string>& Failures() const { return failures_; }

private:
    bool Read(const std::filesystem::path& file) {
        std::string failure;
        const std::optional<std::vector<uint8_t>> bytes = ReadGifFile(file, failure);
        if (!bytes) {
            failures_.push_back(failure);
            return false;
        }
        TReadOnlyMemoryStream stream(*bytes);
        try {
            // The frames read before a failure are still shown; each frame's own decoding
            // failure is reported with that frame.
            image_.LoadGifData(static_cast<int32_t>(bytes->size()), stream, false);
        } catch (const std::exception& error) {
            failures_.push_back(std::string("reading: ") + error.what());
        }
        return true;
    }

    // Frames in playback order, so that each step reuses the previous picture as the control
    // does.
    void ComposeEveryFrame(const std::filesystem::path& dir) {
        TFrameComposer composer;
        TBitmap screen;
        screen.SetSize(image_.LogicalWidth(), image_.LogicalHeight());
        for (int32_t index = 0; index < image_.FrameCount(); ++index) {
            try {
                const ComposedFrame composed = composer.ComposeFrame(image_, index, true);
                PaintAsTheControl(*composed.Bitmap, composed.TransparentColor, screen);
                char name[32];
                std::snprintf(name, sizeof name, "frame-%03d.png", index);
                WritePng(screen, dir / name);
            } catch (const std::exception& error) {
                failures_.push_back(FrameName(index) + ": " + error.what());
            }
        }
    }

    // A frame that no composition reached (its data was never needed) is decoded all the same.
    void DecodeTheRest() {
        for (int32_t index = 0; index < image_.FrameCount(); ++index) {
            TGIFFrame& frame = *image_.FrameAt(index);
            const TBitmap* picture = frame.PictureIfBuilt();
            if (picture != nullptr && !picture->Empty()) continue;
            if (!frame.SharedItem()->EncodedData) continue;
            try {
                frame.Picture();
            } catch (const std::exception& error) {
                const std::string failure = FrameName(index) + ": " + error.what();
                if (std::find(failures_.begin(), failures_.end(), failure) == failures_.end()) {
                    failures_.push_back(failure);
                }
            }
        }
    }

    TGIFImage image_;
    std::vector<std::string> failures_;
};

}  // namespace

int RunComposeMode(const std::filesystem::path& dir, const std::filesystem::path& file) {
    ComposeRun run;
    run.Run(dir, file);
    for (const std::string& failure : run.Failures()) std::cerr << failure << '\n';
    return run.Failures().empty() ? 0 : 1;
}
