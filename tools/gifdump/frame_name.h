#pragma once
// How gifdump's output and messages name a frame: "frame N", N counted from 0.

#include <cstdint>
#include <string>

inline std::string FrameName(int32_t index) { return "frame " + std::to_string(index); }
