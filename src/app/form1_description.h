#pragma once
// The stored description of TForm1 (tform1.txt), embedded in the program at build time.

#include <string_view>

std::string_view Form1Description();
