#pragma once
// gifdump --time N FILE: the work a program does to show a GIF from bytes in memory, N times
// over: read the stream, then decode every frame into a fresh pixel buffer of one byte per pixel.
// Its total is comparable with any other decoder that does the same (such as a "slurp" of the
// whole file into index rasters).

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TimedDecode {
    std::chrono::duration<double, std::milli> elapsed{};
    // The failures of the first round, each naming where ("reading", "frame N"); later rounds
    // see the same bytes and fail the same way.
    std::vector<std::string> failures;
};

TimedDecode TimeReadAndDecode(std::span<const uint8_t> gif, int rounds);

// Milliseconds with three decimals and a decimal point whatever the locale: "12.345 ms".
std::string MillisecondsText(std::chrono::duration<double, std::milli> elapsed);
