#pragma once
// Reading a GIF file whole for gifdump's modes. The reader takes a 32-bit length, so a file of
// 2 GiB or more is refused before anything is read, with a message that says so.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The largest file the reader can take: its length must fit in 32 signed bits.
inline constexpr uint64_t kMaxGifFileBytes = 0x7FFFFFFF;

// The file's bytes, or nothing with failure set to "FILE: reason".
std::optional<std::vector<uint8_t>> ReadGifFile(const std::filesystem::path& path,
                                                std::string& failure);
