// gifdump: inspects a GIF file with the program's own reader and decoder.
//
//   gifdump FILE                          the image and one line per frame
//   gifdump --indices DIR FILE            each frame's colour indices as DIR/frame-NNN.pgm
//   gifdump --compose DIR FILE            what the animated control shows, as DIR/frame-NNN.png
//   gifdump --decode-only --repeat N FILE decodes every frame N times, prints only the time
//   gifdump --time N FILE                 N times reads the GIF from memory and decodes every
//                                         frame into fresh buffers; the last line is "T ms"
//
// Every frame is decoded in every mode. A file that cannot be read, or a frame that fails,
// prints the failure's message on stderr, and the exit status is then 1.

#include <charconv>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "compose_mode.h"
#include "dump_frames.h"
#include "gif_file.h"
#include "time_mode.h"

namespace {

struct Options {
    enum class Mode { Describe, Indices, DecodeOnly, Time } mode = Mode::Describe;
    std::filesystem::path indicesDir;
    int repeat = 1;
    std::filesystem::path file;
};

int Usage() {
    std::cerr << "usage: gifdump FILE\n"
                 "       gifdump --indices DIR FILE\n"
                 "       gifdump --compose DIR FILE\n"
                 "       gifdump --decode-only [--repeat N] FILE\n"
                 "       gifdump --time N FILE\n";
    return 2;
}

// A count of rounds, 1 to 1000000, in plain decimal digits.
std::optional<int> ParseCount(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value < 1 || value > 1000000) return std::nullopt;
    return value;
}

std::optional<Options> ParseArguments(int argc, char** argv) {
    Options options;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--indices" && hasValue) {
            options.mode = Options::Mode::Indices;
            options.indicesDir = args[++i];
        } else if (arg == "--decode-only") {
            options.mode = Options::Mode::DecodeOnly;
        } else if ((arg == "--repeat" || arg == "--time") && hasValue) {
            if (arg == "--time") options.mode = Options::Mode::Time;
            const std::optional<int> value = ParseCount(args[++i]);
            if (!value) return std::nullopt;
            options.repeat = *value;
        } else if (!arg.empty() && arg[0] != '-' && options.file.empty()) {
            options.file = arg;
        } else {
            return std::nullopt;
        }
    }
    if (options.file.empty()) return std::nullopt;
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--compose") return RunComposeMode(argv[2], argv[3]);
    const std::optional<Options> options = ParseArguments(argc, argv);
    if (!options) return Usage();

    std::string failure;
    const std::optional<std::vector<uint8_t>> bytes = ReadGifFile(options->file, failure);
    if (!bytes) {
        std::cerr << failure << '\n';
        return 1;
    }

    if (options->mode == Options::Mode::Time) {
        const TimedDecode timed = TimeReadAndDecode(*bytes, options->repeat);
        for (const std::string& message : timed.failures) std::cerr << message << '\n';
        std::cout << MillisecondsText(timed.elapsed) << '\n';
        return timed.failures.empty() ? 0 : 1;
    }

    GifDump dump(*bytes);
    switch (options->mode) {
    case Options::Mode::Describe:
        dump.Describe(std::cout);
        break;
    case Options::Mode::Indices:
        dump.WriteIndices(options->indicesDir);
        break;
    case Options::Mode::DecodeOnly: {
        const std::chrono::duration<double, std::milli> elapsed = dump.DecodeOnly(options->repeat);
        std::cout << MillisecondsText(elapsed) << '\n';
        break;
    }
    case Options::Mode::Time:
        break;  // handled above: it reads the GIF afresh every round
    }
    for (const std::string& failure : dump.Failures()) std::cerr << failure << '\n';
    return dump.Failures().empty() ? 0 : 1;
}
