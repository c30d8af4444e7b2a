#include "dump_frames.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "gif/frame_picture.h"
#include "gif/lzw_decoder.h"
#include "platform/base/exceptions.h"
#include "platform/base/stream.h"
#include "platform/gfx/bitmap.h"

#include "frame_name.h"

namespace {

std::string ColorText(TColor color) {
    if (color == clNone) return "none";
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", RedOf(color), GreenOf(color), BlueOf(color));
    return text;
}

const char* VersionText(GifVersion version) {
    switch (version) {
    case Gif87a:
        return "GIF87a";
    case Gif89a:
        return "GIF89a";
    default:
        return "unknown version";
    }
}

// The colour indices of a frame, top row first, unpacked from its bitmap file image.
std::vector<uint8_t> TopDownIndices(TGIFFrame& frame, int32_t& width, int32_t& height) {
    TMemoryStream file;
    BuildFrameDib(frame, file);
    const TGIFItem& item = *frame.SharedItem();
    width = item.FrameSize.cx;
    height = item.FrameSize.cy;
    const int bits = DibBitsForDepth(item.ColorDepth);
    const int64_t stride = DibRowStride(width, bits);
    const uint8_t* rows = file.Memory() + (file.Size() - stride * height);
    std::vector<uint8_t> indices;
    indices.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = rows + (height - 1 - y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            const int64_t bit = static_cast<int64_t>(x) * bits;
            indices.push_back(
                static_cast<uint8_t>((row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1)));
        }
    }
    return indices;
}

}  // namespace

GifDump::GifDump(std::span<const uint8_t> gif) {
    TReadOnlyMemoryStream stream(gif);
    try {
        // Without the first-frame check: each frame's decode is reported by itself.
        image_.LoadGifData(static_cast<int32_t>(gif.size()), stream, false);
    } catch (const std::exception& error) {
        Fail("reading", error);
    }
}

void GifDump::Fail(const std::string& where, const std::exception& error) {
    failures_.push_back(where + ": " + error.what());
}

void GifDump::Describe(std::ostream& out) {
    const TGIFData& header = *image_.SharedHeader();
    out << VersionText(image_.VersionTag()) << ", screen " << image_.CanvasWidth() << " x "
        << image_.CanvasHeight() << ", " << image_.FrameCount() << " frames, colour depth "
        << int{header.ColorDepth} << ", global table " << header.GlobalPalette.EntryCount
        << ", background " << ColorText(image_.BackdropColor()) << ", loop ";
    if (image_.IsLooping())
        out << image_.LoopCount();
    else
        out << "none";
    out << ", comment lines " << header.CommentLines.size() << '\n';
    for (int32_t i = 0; i < image_.FrameCount(); ++i) {
        TGIFFrame& frame = *image_.FrameAt(i);
        const TGIFItem& item = *frame.SharedItem();
        std::string status = "ok";
        try {
            frame.Picture();
        } catch (const std::exception& error) {
            Fail(FrameName(i), error);
            status = "failed";
        }
        out << FrameName(i) << ": origin " << frame.Origin().X << ", " << frame.Origin().Y
            << ", size " << item.FrameSize.cx << " x " << item.FrameSize.cy << ", delay "
            << frame.DelayMs() << " ms, disposal " << int{frame.Disposal()} << ", transparent "
            << ColorText(frame.TransparentColor()) << ", corrupted "
            << (frame.DataCorrupted() ? "yes" : "no")
            << (frame.IsInterlaced() ? ", interlaced" : "")
            << (frame.HasLocalPalette() ? ", local table" : "") << ", decode " << status << '\n';
    }
}

void GifDump::WriteIndices(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    for (int32_t i = 0; i < image_.FrameCount(); ++i) {
        try {
            int32_t width = 0, height = 0;
            const std::vector<uint8_t> indices = TopDownIndices(*image_.FrameAt(i), width, height);
            char name[32];
            std::snprintf(name, sizeof name, "frame-%03d.pgm", i);
            std::ofstream out(dir / name, std::ios::binary);
            out << "P5\n" << width << ' ' << height << "\n255\n";
            out.write(reinterpret_cast<const char*>(indices.data()),
                      static_cast<std::streamsize>(indices.size()));
            if (!out) throw std::runtime_error("cannot write " + (dir / name).string());
        } catch (const std::exception& failure) {
            Fail(FrameName(i), failure);
        }
    }
}

std::chrono::duration<double, std::milli> GifDump::DecodeOnly(int repeat) {
    struct Job {
        int32_t index;
        TGIFFrame* frame;
        LzwLayout layout;
        std::vector<uint8_t> pixels;
    };
    std::vector<Job> jobs;
    for (int32_t i = 0; i < image_.FrameCount(); ++i) {
        TGIFFrame& frame = *image_.FrameAt(i);
        const TGIFItem& item = *frame.SharedItem();
        if (!item.EncodedData) continue;
        try {
            const LzwLayout layout{item.FrameSize.cx, item.FrameSize.cy,
                                   DibBitsForDepth(item.ColorDepth)};
            const int64_t bytes =
                DibRowStride(layout.Width, layout.BitsPerPixel) * std::max(layout.Height, 0);
            if (bytes > MaxFramePixelBytes()) throw EOutOfMemory(messages::kOutOfMemory);
            jobs.push_back({i, &frame, layout, std::vector<uint8_t>(static_cast<size_t>(bytes))});
        } catch (const std::exception& error) {
            Fail(FrameName(i), error);
        }
    }
    std::vector<bool> failed(jobs.size(), false);
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < repeat; ++round) {
        for (size_t j = 0; j < jobs.size(); ++j) {
            if (failed[j]) continue;
            Job& job = jobs[j];
            TMemoryStream& data = *job.frame->SharedItem()->EncodedData;
            data.SetPosition(0);
            try {
                DecodeLzwImage(data, job.pixels,
                               {.Layout = job.layout,
                                .Interlaced = job.frame->IsInterlaced(),
                                .Tolerant = LoadDamagedImages(),
                                .Depth = job.frame->SharedItem()->ColorDepth});
            } catch (const std::exception& error) {
                failed[j] = true;
                Fail(FrameName(job.index), error);
            }
        }
    }
    return std::chrono::steady_clock::now() - start;
}
