#pragma once
// Bytes in memory and in files, for tests and benchmarks.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The whole file; throws std::runtime_error when it cannot be opened.
Bytes ReadFileBytes(const std::filesystem::path& path);
// The whole file as text; empty when it cannot be opened (a log not written yet).
std::string ReadFileText(const std::filesystem::path& path);
// Creates or replaces the file; throws std::runtime_error when it cannot be written.
void WriteFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// The .gif files in a folder, sorted by name.
std::vector<std::filesystem::path> GifFilesIn(const std::filesystem::path& folder);

// A fresh empty folder under the system's temporary folder, removed with everything in it when
// the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& name);
    // Neither copied nor moved (which deletes the copies too): one owner removes the folder.
    TempDir(TempDir&&) = delete;
    ~TempDir();

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};
