// gifdump: inspects a GIF file with the program's own reader and decoder.
//
//   gifdump FILE                          the image and one line per frame
//   gifdump --indices DIR FILE            each frame's colour indices as DIR/frame-NNN.pgm
//   gifdump --compose DIR FILE            what the animated control shows, as DIR/frame-NNN.png
//   gifdump --decode-only --repeat N FILE decodes every frame N times, prints only the time
//
// Every frame is decoded in every mode. A file that cannot be read, or a frame that fails,
// prints the failure's message on stderr, and the exit status is then 1.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "compose_mode.h"
#include "dump_frames.h"

namespace {

struct Options {
    enum class Mode { Describe, Indices, DecodeOnly } mode = Mode::Describe;
    std::filesystem::path indicesDir;
    int repeat = 1;
    std::filesystem::path file;
};

int Usage() {
    std::cerr << "usage: gifdump FILE\n"
                 "       gifdump --indices DIR FILE\n"
                 "       gifdump --compose DIR FILE\n"
                 "       gifdump --decode-only [--repeat N] FILE\n";
    return 2;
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
        } else if (arg == "--repeat" && hasValue) {
            char* end = nullptr;
            const long value = std::strtol(args[++i].c_str(), &end, 10);
            if (*end != '\0' || value < 1 || value > 1000000) return std::nullopt;
            options.repeat = static_cast<int>(value);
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

    std::vector<uint8_t> bytes;
    {
        std::ifstream in(options->file, std::ios::binary);
        if (!in) {
            std::cerr << options->file.string() << ": cannot open the file\n";
            return 1;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    GifDump dump(bytes);
    switch (options->mode) {
        case Options::Mode::Describe:
            dump.Describe(std::cout);
            break;
        case Options::Mode::Indices:
            dump.WriteIndices(options->indicesDir);
            break;
        case Options::Mode::DecodeOnly: {
            const std::chrono::duration<double, std::milli> elapsed = dump.DecodeOnly(options->repeat);
            std::printf("%.3f ms\n", elapsed.count());
            break;
        }
    }
    for (const std::string& failure : dump.Failures()) std::cerr << failure << '\n';
    return dump.Failures().empty() ? 0 : 1;
}
