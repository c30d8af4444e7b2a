// The decoding comparison: our reader and decoder, giflib and Wuffs each read every GIF from its
// bytes in memory and decode the colour indices of all its frames, N times over per round; the
// rounds take turns (every decoder on every file, then again), each timing in a process of its
// own, and each decoder's best round counts. Prints a Markdown table with the ratios: above 1, ours
// is that many times as fast.
//
//   decode_peers [--rounds R] [--round-ms T] [FILE...]
//
// Without files: every GIF in tests/corpus/ and the window's animation. R is 5 unless given; N
// is chosen per file so that our round takes about T ms (100 unless given), and all three decode
// the file N times. Wuffs takes part when the build was given its single-file release
// (-DANIMPAD_WUFFS_SOURCE=..., see bench/CMakeLists.txt); without it one line says so.
// Exit status: 0 when every decoder read every file and they agree on its frame count, 1 when
// not, 2 on wrong arguments.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gif/gif_image.h"
#include "platform/base/stream.h"
#include "support/bytes.h"
#include "support/giflib_reader.h"
#include "time_mode.h"
#ifdef ANIMPAD_WITH_WUFFS
#include "wuffs_peer.h"
#endif

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;
using Clock = std::chrono::steady_clock;

struct Decoder {
    std::string name;
    // Reads and decodes the GIF once: the frames decoded; throws with the decoder's own words.
    std::function<int(const Bytes&)> frames;
    // Reads and decodes the GIF repeat times: the time it took.
    std::function<Milliseconds(const Bytes&, int repeat)> time;
};

// Ours as `gifdump --time` runs it: the stream read, then every frame into a fresh buffer.
Decoder Ours() {
    return {"ours",
            [](const Bytes& gif) {
                const TimedDecode once = TimeReadAndDecode(gif, 1);
                if (!once.failures.empty()) throw std::runtime_error(once.failures.front());
                TGIFImage image;
                TReadOnlyMemoryStream stream(gif);
                image.LoadGifData(static_cast<int32_t>(gif.size()), stream, false);
                return static_cast<int>(image.FrameCount());
            },
            [](const Bytes& gif, int repeat) {
                return Milliseconds(TimeReadAndDecode(gif, repeat).elapsed);
            }};
}

// giflib's open and slurp from memory: every frame's indices in a raster of its own.
Decoder Giflib() {
    return {"giflib", [](const Bytes& gif) { return GiflibGif(gif)->ImageCount; },
            [](const Bytes& gif, int repeat) {
                volatile int sink = 0;
                const auto start = Clock::now();
                for (int i = 0; i < repeat; ++i) sink = sink + GiflibGif(gif)->ImageCount;
                return Milliseconds(Clock::now() - start);
            }};
}

#ifdef ANIMPAD_WITH_WUFFS
// The buffers Wuffs decodes into, kept for the whole run.
class WuffsBuffers {
public:
    WuffsBuffers() = default;
    WuffsBuffers(const WuffsBuffers&) = delete;
    WuffsBuffers& operator=(const WuffsBuffers&) = delete;
    ~WuffsBuffers() { wuffs_peer_free(&buffers_); }

    int Decode(const Bytes& gif) {
        const char* failure = nullptr;
        const int frames = wuffs_peer_decode(gif.data(), gif.size(), &buffers_, &failure);
        if (frames < 0) throw std::runtime_error(std::string("Wuffs: ") + failure);
        return frames;
    }

private:
    wuffs_peer_buffers buffers_{};
};

Decoder Wuffs(const std::shared_ptr<WuffsBuffers>& buffers) {
    return {"Wuffs", [buffers](const Bytes& gif) { return buffers->Decode(gif); },
            [buffers](const Bytes& gif, int repeat) {
                const auto start = Clock::now();
                for (int i = 0; i < repeat; ++i) buffers->Decode(gif);
                return Milliseconds(Clock::now() - start);
            }};
}
#endif

struct Sample {
    std::filesystem::path path;
    Bytes gif;
    int frames = 0;
    int repeat = 1;
    std::vector<Milliseconds> best;  // per decoder
};

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// One timing in a process of its own (this program again, with --time-one), as the decoder would
// run in a program of its own: what the heap looks like after another decoder's work (a freed
// top trimmed away, so that the next large buffer faults its pages in afresh) would otherwise
// slow one decoder or another by a third or more, depending on which ran before it.
Milliseconds TimeInOwnProcess(size_t decoder, const std::filesystem::path& path, int repeat) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = ShellQuoted(self) + " --time-one " + std::to_string(decoder) + " " +
                                std::to_string(repeat) + " " + ShellQuoted(path.string());
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) throw std::runtime_error("cannot start " + self);
    double milliseconds = -1;
    const int read = std::fscanf(child, "%lf", &milliseconds);
    if (pclose(child) != 0 || read != 1)
        throw std::runtime_error("the timing of " + path.string() + " failed");
    return Milliseconds(milliseconds);
}

// Repeats so that ours takes about target per round: doubled until a measurable time, then
// scaled by the best of three timings of that many (one time slice lost to another process would
// otherwise shrink every round of the file).
int RepeatFor(const std::filesystem::path& path, Milliseconds target) {
    int repeat = 1;
    Milliseconds taken = TimeInOwnProcess(0, path, repeat);
    while (taken < Milliseconds(10) && repeat < (1 << 24))
        taken = TimeInOwnProcess(0, path, repeat *= 2);
    for (int again = 0; again < 2; ++again)
        taken = std::min(taken, TimeInOwnProcess(0, path, repeat));
    const double scaled = repeat * (target / std::max(taken, Milliseconds(0.001)));
    return static_cast<int>(std::clamp(scaled, 1.0, 1e8));
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string oneMinute;
    in >> oneMinute;
    return oneMinute.empty() ? "unknown" : oneMinute;
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The text as a whole number of at least minimum, or nothing.
std::optional<int> NumberAtLeast(const std::string& text, int minimum) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < minimum)
        return std::nullopt;
    return value;
}

int Usage() {
    std::cerr << "usage: decode_peers [--rounds R] [--round-ms T] [FILE...]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Decoder> decoders = {Ours(), Giflib()};
#ifdef ANIMPAD_WITH_WUFFS
    decoders.push_back(Wuffs(std::make_shared<WuffsBuffers>()));
#endif
    // decode_peers --time-one DECODER N FILE, in the child TimeInOwnProcess starts: prints the
    // milliseconds that decoder takes to read and decode FILE N times.
    if (argc == 5 && std::string(argv[1]) == "--time-one") {
        const std::optional<int> decoder = NumberAtLeast(argv[2], 0);
        const std::optional<int> repeat = NumberAtLeast(argv[3], 1);
        if (!decoder || *decoder >= static_cast<int>(decoders.size()) || !repeat) return Usage();
        try {
            std::printf("%.6f\n", decoders[static_cast<size_t>(*decoder)]
                                      .time(ReadFileBytes(argv[4]), *repeat)
                                      .count());
            return 0;
        } catch (const std::exception& error) {
            std::cerr << argv[4] << ": " << error.what() << '\n';
            return 1;
        }
    }
    int rounds = 5;
    Milliseconds target(100);
    std::vector<std::filesystem::path> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--rounds" || arg == "--round-ms") && i + 1 < argc) {
            const std::optional<int> value = NumberAtLeast(argv[++i], 1);
            if (!value) return Usage();
            if (arg == "--rounds")
                rounds = *value;
            else
                target = Milliseconds(*value);
        } else if (arg.starts_with("-")) {
            return Usage();
        } else {
            paths.emplace_back(arg);
        }
    }
    if (paths.empty()) {
        paths = GifFilesIn(ANIMPAD_CORPUS_DIR);
        paths.emplace_back(ANIMPAD_ANIMATION_GIF);
    }

#ifdef ANIMPAD_WITH_WUFFS
    std::cout << "Wuffs " << wuffs_peer_version() << ", SHA-256 " << ANIMPAD_WUFFS_SHA256 << '\n';
#else
    std::cout << "Wuffs skipped: configure with -DANIMPAD_WUFFS_SOURCE=/path/to/wuffs-v0.4.c to "
                 "compare with it\n";
#endif
    std::cout << "best of " << rounds << " interleaved rounds on "
              << std::thread::hardware_concurrency() << " cores, load average " << LoadAverage()
              << " at the start\n\n";

    // Every decoder reads every file, and they agree on its frames, before anything is timed.
    std::vector<Sample> samples;
    bool agreed = true;
    for (const auto& path : paths) {
        Sample sample{
            path, {}, 0, 1, std::vector<Milliseconds>(decoders.size(), Milliseconds::max())};
        try {
            sample.gif = ReadFileBytes(path);
            for (size_t d = 0; d < decoders.size(); ++d) {
                const int frames = decoders[d].frames(sample.gif);
                if (d == 0) sample.frames = frames;
                if (frames != sample.frames)
                    throw std::runtime_error(decoders[d].name + " decodes " +
                                             std::to_string(frames) + " frames, ours " +
                                             std::to_string(sample.frames));
            }
            sample.repeat = RepeatFor(path, target);
        } catch (const std::exception& error) {
            std::cerr << path.string() << ": " << error.what() << '\n';
            agreed = false;
            continue;
        }
        samples.push_back(std::move(sample));
    }

    try {
        for (int round = 0; round < rounds; ++round) {
            for (Sample& sample : samples) {
                // Each round starts with another decoder, so that none always runs right after
                // another's work has left the caches and the clock as it likes them.
                for (size_t k = 0; k < decoders.size(); ++k) {
                    const size_t d = (k + static_cast<size_t>(round)) % decoders.size();
                    sample.best[d] =
                        std::min(sample.best[d], TimeInOwnProcess(d, sample.path, sample.repeat));
                }
            }
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }

    std::cout << "| file | frames | N |";
    for (const Decoder& decoder : decoders) std::cout << ' ' << decoder.name << " ms |";
    for (size_t d = 1; d < decoders.size(); ++d)
        std::cout << " ours vs " << decoders[d].name << " |";
    std::cout << "\n|---|---|---|";
    for (size_t d = 1; d < 2 * decoders.size(); ++d) std::cout << "---|";
    std::cout << '\n';
    for (const Sample& sample : samples) {
        std::cout << "| " << sample.path.filename().string() << " | " << sample.frames << " | "
                  << sample.repeat << " |";
        for (const Milliseconds& best : sample.best)
            std::cout << ' ' << Fixed(best.count(), 1) << " |";
        for (size_t d = 1; d < decoders.size(); ++d)
            std::cout << ' ' << Fixed(sample.best[d] / sample.best[0], 2) << "x |";
        std::cout << '\n';
    }
    return agreed ? 0 : 1;
}
