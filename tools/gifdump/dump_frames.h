#pragma once
// What gifdump does with one file: read it, describe it, write frame indices, time decoding.
// Failures are collected rather than thrown, so that every frame is still attempted.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "gif/gif_image.h"

class GifDump {
public:
    // Reads the GIF; a failure is recorded and the frames read so far are kept.
    explicit GifDump(std::span<const uint8_t> gif);

    // The image line and one line per frame (each frame's picture is built).
    void Describe(std::ostream& out);
    // DIR/frame-NNN.pgm for every frame: binary PGM of the colour indices, top row first.
    void WriteIndices(const std::filesystem::path& dir);
    // Runs the LZW decoder over every frame's data into its pixel area, repeat times.
    std::chrono::duration<double, std::milli> DecodeOnly(int repeat);

    const std::vector<std::string>& Failures() const { return failures_; }

private:
    void Fail(const std::string& where, const std::exception& error);

    TGIFImage image_;
    std::vector<std::string> failures_;
};
