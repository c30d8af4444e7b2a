// gifdump --compose against an independent composition of giflib's colour indices
// (support/giflib_composition.h).

#include <png.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "anim/gif_fixture.h"
#include "support/bytes.h"
#include "support/giflib_composition.h"

namespace compose_giflib_test {

namespace fs = std::filesystem;

std::optional<Picture> ReadPng(const fs::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

int RunGifdumpCompose(const fs::path& dir, const fs::path& gif) {
    const std::string command = "'" + (fs::path(ANIMPAD_BIN_DIR) / "gifdump").string() +
                                "' --compose '" + dir.string() + "' '" + gif.string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ExpectGifdumpMatchesOracle(const fs::path& gif) {
    ASSERT_TRUE(fs::exists(fs::path(ANIMPAD_BIN_DIR) / "gifdump")) << "build gifdump first";
    TempDir out("compose");
    ASSERT_EQ(RunGifdumpCompose(out.Path(), gif), 0);

    const std::vector<Picture> expected = GiflibComposedFrames(ReadFileBytes(gif));
    ASSERT_FALSE(expected.empty());
    for (size_t i = 0; i < expected.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%03zu.png", i);
        const std::optional<Picture> actual = ReadPng(out.Path() / name);
        ASSERT_TRUE(actual.has_value()) << name << " is missing or unreadable";
        ASSERT_EQ(actual->width, expected[i].width) << name;
        ASSERT_EQ(actual->height, expected[i].height) << name;
        for (size_t p = 0; p < actual->pixels.size(); ++p) {
            if (actual->pixels[p] != expected[i].pixels[p]) {
                ADD_FAILURE() << name << " at (" << p % static_cast<size_t>(actual->width) << ", "
                              << p / static_cast<size_t>(actual->width)
                              << "): " << Describe(actual->pixels[p]) << ", expected "
                              << Describe(expected[i].pixels[p]);
                break;
            }
        }
    }
    char extra[32];
    std::snprintf(extra, sizeof extra, "frame-%03zu.png", expected.size());
    EXPECT_FALSE(fs::exists(out.Path() / extra));
}

TEST(ComposeGiflib, GifdumpComposeOfMuybridgeMatchesGiflib) {
    ExpectGifdumpMatchesOracle(fs::path(ANIMPAD_CORPUS_DIR) / "muybridge.gif");
}

TEST(ComposeGiflib, GifdumpComposeOfTheStillPicturesMatchesGiflib) {
    for (const char* name :
         {"harvesters.gif", "hat.gif", "hibiscus.primitive.gif", "hibiscus.regular.gif",
          "hippopotamus.interlaced.gif", "hippopotamus.regular.gif"}) {
        SCOPED_TRACE(name);
        ExpectGifdumpMatchesOracle(fs::path(ANIMPAD_CORPUS_DIR) / name);
    }
}

// A deterministic mix of what a GIF animation can do: frames of any size and place on the
// screen, see-through colours, every disposal value, local colour tables, some frames that
// cover the whole screen.
gif_fixture::Animation MixedAnimation(uint32_t seed, bool firstFrameSeeThrough) {
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    auto below = [&](int bound) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<int>((state >> 11) % static_cast<uint64_t>(bound));
    };
    gif_fixture::Animation animation;
    animation.width = 16;
    animation.height = 10;
    for (int i = 0; i < 16; ++i) {
        animation.globalColors.push_back(RGB(17 * i, 255 - 13 * i, 40 * (i % 7)));
    }
    animation.background = 5;
    for (int f = 0; f < 24; ++f) {
        const bool wholeScreen = below(4) == 0;
        const int width = wholeScreen ? 16 : 1 + below(16);
        const int height = wholeScreen ? 10 : 1 + below(10);
        const int left = wholeScreen ? 0 : below(17 - width);
        const int top = wholeScreen ? 0 : below(11 - height);
        gif_fixture::Frame frame;
        frame.left = left;
        frame.top = top;
        frame.width = width;
        frame.height = height;
        const bool local = below(4) == 0;
        const int colours = local ? 4 : 16;
        if (local) {
            for (int i = 0; i < colours; ++i) frame.localColors.push_back(RGB(200, 30 * i, 9 * f));
        }
        for (int p = 0; p < width * height; ++p) {
            frame.indices.push_back(static_cast<uint8_t>(below(colours)));
        }
        frame.disposal = static_cast<uint8_t>(below(3) == 0 ? below(8) : below(3));
        const bool seeThrough = f == 0 ? firstFrameSeeThrough : below(2) == 0;
        frame.transparentIndex = seeThrough ? below(colours) : -1;
        animation.frames.push_back(std::move(frame));
    }
    return animation;
}

TEST(ComposeGiflib, GifdumpComposeOfMixedAnimationsMatchesGiflib) {
    struct Case {
        uint32_t seed;
        bool firstFrameSeeThrough;
    };
    for (const Case c : {Case{1, true}, Case{2, false}, Case{3, true}, Case{4, false}}) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        TempDir in("compose-input");
        const fs::path gif = in.Path() / "mixed.gif";
        const std::vector<uint8_t> bytes =
            gif_fixture::EncodeGif(MixedAnimation(c.seed, c.firstFrameSeeThrough));
        WriteFileBytes(gif, bytes);
        ExpectGifdumpMatchesOracle(gif);
    }
}

}  // namespace compose_giflib_test
