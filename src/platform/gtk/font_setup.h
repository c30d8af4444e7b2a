#pragma once
// Font substitutions of our own, added to fontconfig's configuration before the toolkit opens its
// fonts: the stored face "MS Sans Serif" (not found on this system) becomes a sans-serif face
// for Latin text with a Traditional Chinese Ming face (AR PL UMing) for the Chinese characters,
// as the original desktop links its Chinese fonts to it.

void InstallFontSubstitutes();
