#include "gif_file.h"

#include <fstream>
#include <iterator>

namespace {

std::string TooLarge(const std::filesystem::path& path) {
    return path.string() + ": the file is 2 GiB or larger; GIF files up to " +
           std::to_string(kMaxGifFileBytes) + " bytes can be read";
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadGifFile(const std::filesystem::path& path,
                                                std::string& failure) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        failure = path.string() + ": cannot open the file";
        return std::nullopt;
    }
    std::error_code error;
    const bool regular = std::filesystem::is_regular_file(path, error);
    if (regular) {
        const uintmax_t size = std::filesystem::file_size(path, error);
        if (!error && size > kMaxGifFileBytes) {
            failure = TooLarge(path);
            return std::nullopt;
        }
    }
    // A pipe or device tells no size in advance: read in pieces and stop once past the limit.
    std::vector<uint8_t> bytes;
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
        if (bytes.size() > kMaxGifFileBytes) {
            failure = TooLarge(path);
            return std::nullopt;
        }
    }
    if (in.bad()) {
        failure = path.string() + ": cannot read the file";
        return std::nullopt;
    }
    return bytes;
}
