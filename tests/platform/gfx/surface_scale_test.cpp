// The window surface's device pixels around a change of scale, on pictures whose every device
// pixel differs: which stored pixel each device pixel of a new scale (or of a display at another
// scale) is taken from, which one a read of a logical pixel takes at each scale, and how an area
// drawn in device pixels becomes the logical area reported as changed.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx_test_support.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/dc_internal.h"
#include "platform/gfx/window_surface.h"

namespace surface_scale_test {

// A device pixel's own colour: its column in red, its row in green.
uint32_t Marked(int x, int y) { return static_cast<uint32_t>(x) << 16 | y << 8 | 0x40; }

void MarkEveryDevicePixel(WindowSurface& surface) {
    surface.WithPixels([](const PixelView& view) {
        for (int y = 0; y < view.height; ++y) {
            for (int x = 0; x < view.width; ++x) {
                const uint32_t pixel = Marked(x, y);
                std::memcpy(view.Row(y) + 4 * x, &pixel, 4);
            }
        }
    });
}

uint32_t DevicePixel(const PixelView& view, int x, int y) {
    uint32_t pixel = 0;
    std::memcpy(&pixel, view.Row(y) + 4 * x, 4);
    return pixel & 0xFFFFFF;
}

struct ResampleCase {
    int stored;  // the scale the picture was drawn at
    int shown;   // the new scale, or the display's
    // For each device column (and row) at the new scale, the stored one it comes from: the
    // stored pixel under the centre of the new one.
    std::vector<int> from;
};

// Two logical pixels each way.
const ResampleCase kResampleCases[] = {
    {1, 2, {0, 0, 1, 1}},
    {2, 1, {1, 3}},
    {1, 3, {0, 0, 0, 1, 1, 1}},
    {3, 1, {1, 4}},
    {2, 3, {0, 1, 1, 2, 3, 3}},
    {3, 2, {0, 2, 3, 5}},
    {4, 3, {0, 2, 3, 4, 6, 7}},
    {2, 4, {0, 0, 1, 1, 2, 2, 3, 3}},
};

TEST(SurfaceScaleTest, ANewScaleTakesEachDevicePixelFromTheStoredOneUnderItsCentre) {
    for (const ResampleCase& c : kResampleCases) {
        SCOPED_TRACE(testing::Message() << c.stored << " -> " << c.shown);
        WindowSurface surface(2, 2, c.stored);
        MarkEveryDevicePixel(surface);
        surface.SetScale(c.shown);
        surface.WithPixels([&](const PixelView& view) {
            ASSERT_EQ(view.width, static_cast<int>(c.from.size()));
            ASSERT_EQ(view.height, static_cast<int>(c.from.size()));
            for (int y = 0; y < view.height; ++y) {
                for (int x = 0; x < view.width; ++x) {
                    EXPECT_EQ(DevicePixel(view, x, y), Marked(c.from[x], c.from[y]))
                        << x << "," << y;
                }
            }
        });
    }
}

TEST(SurfaceScaleTest, ADisplayAtAnotherScaleSeesTheSamePixels) {
    for (const ResampleCase& c : kResampleCases) {
        SCOPED_TRACE(testing::Message() << c.stored << " shown at " << c.shown);
        WindowSurface surface(2, 2, c.stored);
        MarkEveryDevicePixel(surface);
        const int size = static_cast<int>(c.from.size());
        // The whole surface, then its right column alone, one logical pixel further out.
        std::vector<uint32_t> whole(static_cast<size_t>(size * size));
        EXPECT_EQ(surface.CopyRect(Rect(0, 0, 2, 2), reinterpret_cast<uint8_t*>(whole.data()),
                                   4 * size, c.shown),
                  Rect(0, 0, 2, 2));
        const int half = size / 2;
        std::vector<uint32_t> right(static_cast<size_t>(size * size));
        EXPECT_EQ(surface.CopyRect(Rect(1, 0, 3, 2), reinterpret_cast<uint8_t*>(right.data()),
                                   4 * size, c.shown),
                  Rect(1, 0, 2, 2));
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                EXPECT_EQ(whole[y * size + x] & 0xFFFFFF, Marked(c.from[x], c.from[y]))
                    << x << "," << y;
            }
            for (int x = 0; x < half; ++x) {
                EXPECT_EQ(right[y * size + x] & 0xFFFFFF, Marked(c.from[half + x], c.from[y]))
                    << "right column " << x << "," << y;
            }
        }
    }
}

// A logical pixel reads as the device pixel at the centre of its block (of an even block, the
// one below and right of the centre), through GetPixel and through a transfer to scale 1.
TEST(SurfaceScaleTest, AReadTakesTheCentreOfTheBlockAtEachScale) {
    const struct {
        int scale;
        int centre;  // within the block
    } cases[] = {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        WindowSurface surface(3, 2, c.scale);
        MarkEveryDevicePixel(surface);
        WindowDC dc(&surface);
        BitmapDC copy(CreateFormatBitmap(PixelFormat::Rgb32, 3, 2));
        ASSERT_TRUE(BitBlt(copy, 0, 0, 3, 2, dc, 0, 0, SRCCOPY));
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                const TColor centre =
                    ColorFromPixel(Marked(x * c.scale + c.centre, y * c.scale + c.centre));
                EXPECT_EQ(GetPixel(dc, x, y), centre) << x << "," << y;
                EXPECT_EQ(GetPixel(copy, x, y), centre) << "copied " << x << "," << y;
            }
        }
        // Moved by the origin, the same pixels.
        SetViewportOrgEx(dc, -1, -1);
        EXPECT_EQ(GetPixel(dc, 2, 2),
                  ColorFromPixel(Marked(c.scale + c.centre, c.scale + c.centre)));
    }
}

// The logical area a drawing call reports: the device pixels it wrote, rounded out to whole
// logical pixels, so that an area ending inside a block still reports that block.
TEST(SurfaceScaleTest, DrawnDevicePixelsAreReportedAsWholeLogicalPixels) {
    const struct {
        TRect device;
        int scale;
        TRect logical;
    } cases[] = {
        {Rect(2, 3, 7, 9), 1, Rect(2, 3, 7, 9)},
        {Rect(3, 3, 6, 6), 3, Rect(1, 1, 2, 2)},  // whole blocks
        {Rect(4, 5, 7, 8), 3, Rect(1, 1, 3, 3)},  // starting and ending inside blocks
        {Rect(0, 0, 1, 1), 2, Rect(0, 0, 1, 1)},
        {Rect(-1, -4, 2, 1), 3, Rect(-1, -2, 1, 1)},  // left of and above the surface
        {Rect(7, 0, 8, 9), 8, Rect(0, 0, 1, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << ": " << c.device.Left << ","
                                        << c.device.Top << "-" << c.device.Right << ","
                                        << c.device.Bottom);
        EXPECT_EQ(UnscaleRect(c.device, c.scale), c.logical);
    }
}

}  // namespace surface_scale_test
