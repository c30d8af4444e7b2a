#pragma once
// Font substitutions of our own, added to fontconfig's configuration before the toolkit opens its
// fonts: the stored face "MS Sans Serif" (not found on this system) becomes a sans-serif face
// for Latin text with a Traditional Chinese face for the Chinese characters, as the original
// desktop links its Chinese fonts to it. That face is the desktop's own Traditional Chinese face
// when it has one with Taiwan's glyph forms, and else AR PL UMing TW, which has them.

#include <fontconfig/fontconfig.h>

#include <string>

void InstallFontSubstitutes();

// The family configuration picks for Traditional Chinese text of Taiwan ("zh-tw") in a sans-serif
// face, when that face covers the language and shows Taiwan's forms: its name says so (a "TC"
// or "TW" face), or the configuration picks it for Taiwan in particular, not for mainland
// Chinese as well (the face a desktop or user set up for zh-tw). Else "".
std::string TaiwanChineseFace(FcConfig* config);
