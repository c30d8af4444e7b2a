// gifgen OUTPUT.gif: writes the program's animation (assets/animation.gif). The output is the
// same, byte for byte, on every run, so the committed file can be checked against it.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "gifgen/jelly_animation.h"

namespace {

// Writes beside the target and renames over it, so a failed run never leaves half a file.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        if (out) out.close();
        if (!out) {
            error = std::strerror(errno);
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gifgen OUTPUT.gif\n");
        return 2;
    }
    try {
        const std::vector<uint8_t> gif = gifgen::MakeJellyAnimationGif();
        std::string error;
        if (!WriteFile(argv[1], gif, error)) {
            std::fprintf(stderr, "gifgen: cannot write %s: %s\n", argv[1], error.c_str());
            return 1;
        }
        std::printf("gifgen: wrote %s (%zu bytes)\n", argv[1], gif.size());
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "gifgen: %s\n", failure.what());
        return 1;
    }
}
