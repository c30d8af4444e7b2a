#pragma once
// gifdump --compose DIR FILE: what the animated control shows for frames 0, 1, 2, ... in
// playback order, over a white background, as DIR/frame-NNN.png.

#include <filesystem>

// Runs the mode; returns the exit status (1 when the file or any frame failed, each failure
// printed on stderr).
int RunComposeMode(const std::filesystem::path& dir, const std::filesystem::path& file);
