// Our GIF decoding against giflib's, per corpus file: from the file's bytes in memory to the
// colour indices of every frame. Throughput is reported as bytes of GIF and as pixels per second.

#include <benchmark/benchmark.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gif/frame_picture.h"
#include "gif/gif_image.h"
#include "gif/lzw_decoder.h"
#include "support/bytes.h"
#include "support/giflib_reader.h"

namespace {

int64_t PixelsOf(const Bytes& gif) {
    TGIFImage image;
    TReadOnlyMemoryStream stream(gif);
    image.LoadGifData(static_cast<int32_t>(gif.size()), stream, false);
    int64_t pixels = 0;
    for (int32_t i = 0; i < image.FrameCount(); ++i) {
        const TSize size = image.FrameAt(i)->SharedItem()->FrameSize;
        pixels += static_cast<int64_t>(size.cx) * size.cy;
    }
    return pixels;
}

void Report(benchmark::State& state, const Bytes& gif, int64_t pixels) {
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(gif.size()));
    state.counters["pixels/s"] = benchmark::Counter(
        static_cast<double>(pixels * state.iterations()), benchmark::Counter::kIsRate);
}

// Read the stream and decode every frame into a fresh 8-bit pixel area, as giflib's slurp does.
void Ours(benchmark::State& state, const Bytes& gif) {
    for (auto _ : state) {
        TGIFImage image;
        TReadOnlyMemoryStream stream(gif);
        image.LoadGifData(static_cast<int32_t>(gif.size()), stream, false);
        for (int32_t i = 0; i < image.FrameCount(); ++i) {
            TGIFFrame& frame = *image.FrameAt(i);
            TGIFItem& item = *frame.SharedItem();
            const LzwLayout layout{item.FrameSize.cx, item.FrameSize.cy, 8};
            // Not cleared: the decoder writes every byte.
            const auto bytes = static_cast<size_t>(DibRowStride(layout.Width, 8) * layout.Height);
            const auto pixels = std::make_unique_for_overwrite<uint8_t[]>(bytes);
            item.EncodedData->SetPosition(0);
            DecodeLzwImage(*item.EncodedData, std::span<uint8_t>(pixels.get(), bytes),
                           {.Layout = layout,
                            .Interlaced = frame.IsInterlaced(),
                            .Tolerant = true,
                            .Depth = item.ColorDepth});
            benchmark::DoNotOptimize(pixels.get());
        }
    }
    Report(state, gif, PixelsOf(gif));
}

// The decoder alone, over frames read beforehand.
void OursDecodeOnly(benchmark::State& state, const Bytes& gif) {
    TGIFImage image;
    TReadOnlyMemoryStream stream(gif);
    image.LoadGifData(static_cast<int32_t>(gif.size()), stream, false);
    std::vector<std::vector<uint8_t>> areas;
    for (int32_t i = 0; i < image.FrameCount(); ++i) {
        const TSize size = image.FrameAt(i)->SharedItem()->FrameSize;
        areas.emplace_back(static_cast<size_t>(DibRowStride(size.cx, 8) * size.cy));
    }
    for (auto _ : state) {
        for (int32_t i = 0; i < image.FrameCount(); ++i) {
            TGIFFrame& frame = *image.FrameAt(i);
            TGIFItem& item = *frame.SharedItem();
            item.EncodedData->SetPosition(0);
            DecodeLzwImage(*item.EncodedData, areas[static_cast<size_t>(i)],
                           {.Layout = {item.FrameSize.cx, item.FrameSize.cy, 8},
                            .Interlaced = frame.IsInterlaced(),
                            .Tolerant = true,
                            .Depth = item.ColorDepth});
            benchmark::DoNotOptimize(areas[static_cast<size_t>(i)].data());
        }
    }
    Report(state, gif, PixelsOf(gif));
}

void Giflib(benchmark::State& state, const Bytes& gif) {
    for (auto _ : state) {
        try {
            const GiflibGif file(gif);
            benchmark::DoNotOptimize(file->SavedImages[0].RasterBits);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
    }
    Report(state, gif, PixelsOf(gif));
}

int RegisterCorpus() {
    for (const auto& path : GifFilesIn(ANIMPAD_CORPUS_DIR)) {
        const auto gif = std::make_shared<Bytes>(ReadFileBytes(path));
        const std::string name = path.filename().string();
        benchmark::RegisterBenchmark(("ours/" + name).c_str(),
                                     [gif](benchmark::State& s) { Ours(s, *gif); });
        benchmark::RegisterBenchmark(("giflib/" + name).c_str(),
                                     [gif](benchmark::State& s) { Giflib(s, *gif); });
        benchmark::RegisterBenchmark(("ours-decode-only/" + name).c_str(),
                                     [gif](benchmark::State& s) { OursDecodeOnly(s, *gif); });
    }
    return 0;
}

const int registered = RegisterCorpus();

}  // namespace

BENCHMARK_MAIN();
