#include "platform/gtk/font_setup.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>

namespace {

constexpr char kSubstitutes[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias binding="strong">
    <family>MS Sans Serif</family>
    <prefer>
      <family>DejaVu Sans</family>
      <family>Liberation Sans</family>
      <family>AR PL UMing TW</family>
      <family>AR PL UMing HK</family>
    </prefer>
  </alias>
</fontconfig>
)";

}  // namespace

void InstallFontSubstitutes() {
    FcConfig* config = FcConfigGetCurrent();
    if (config == nullptr || !FcConfigParseAndLoadFromMemory(
                                 config, reinterpret_cast<const FcChar8*>(kSubstitutes), FcTrue)) {
        // Without them the default substitution still gives a readable font.
        std::fprintf(stderr, "animpad: font substitutions not installed\n");
    }
}
