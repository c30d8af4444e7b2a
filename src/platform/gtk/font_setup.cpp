#include "platform/gtk/font_setup.h"

#include <cstdio>
#include <sstream>

#include "platform/base/c_handle.h"

namespace {

using PatternPtr = TCHandle<FcPattern, FcPatternDestroy>;

// The face configuration gives a generic family in a language (null when it gives none).
PatternPtr BestFace(FcConfig* config, const char* family, const char* language) {
    PatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(language));
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    return PatternPtr(FcFontMatch(config, pattern.get(), &result));
}

std::string FamilyOf(const FcPattern* face) {
    FcChar8* family = nullptr;
    if (face == nullptr || FcPatternGetString(face, FC_FAMILY, 0, &family) != FcResultMatch) {
        return {};
    }
    return reinterpret_cast<const char*>(family);
}

bool Covers(const FcPattern* face, const char* language) {
    FcLangSet* languages = nullptr;
    return FcPatternGetLangSet(face, FC_LANG, 0, &languages) == FcResultMatch &&
           FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(language)) == FcLangEqual;
}

// Font makers name the regional faces of a CJK family by the region whose forms they show.
bool NamedForTaiwan(const std::string& family) {
    const size_t space = family.rfind(' ');
    if (space == std::string::npos) return false;
    const std::string region = family.substr(space + 1);
    return region == "TC" || region == "TW";
}

std::string XmlText(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Latin text from a sans-serif face; Chinese from the desktop's Taiwan face when there is one,
// then from UMing TW, whose forms are Taiwan's wherever the desktop's face lacks a character.
std::string Substitutes(const std::string& taiwanFace) {
    std::ostringstream xml;
    xml << R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias binding="strong">
    <family>MS Sans Serif</family>
    <prefer>
      <family>DejaVu Sans</family>
      <family>Liberation Sans</family>
)";
    if (!taiwanFace.empty()) xml << "      <family>" << XmlText(taiwanFace) << "</family>\n";
    xml << R"(      <family>AR PL UMing TW</family>
      <family>AR PL UMing HK</family>
    </prefer>
  </alias>
</fontconfig>
)";
    return xml.str();
}

}  // namespace

std::string TaiwanChineseFace(FcConfig* config) {
    const PatternPtr taiwan = BestFace(config, "sans-serif", "zh-tw");
    if (taiwan == nullptr || !Covers(taiwan.get(), "zh-tw")) return {};
    const std::string family = FamilyOf(taiwan.get());
    if (NamedForTaiwan(family)) return family;
    // A face picked for Chinese of every region (as fontconfig's default picks UMing CN, with
    // the mainland's forms) says nothing about Taiwan's.
    if (family == FamilyOf(BestFace(config, "sans-serif", "zh-cn").get())) return {};
    return family;
}

void InstallFontSubstitutes() {
    FcConfig* config = FcConfigGetCurrent();
    const std::string substitutes = config != nullptr ? Substitutes(TaiwanChineseFace(config)) : "";
    if (config == nullptr ||
        !FcConfigParseAndLoadFromMemory(
            config, reinterpret_cast<const FcChar8*>(substitutes.c_str()), FcTrue)) {
        // Without them the default substitution still gives a readable font.
        std::fprintf(stderr, "animpad: font substitutions not installed\n");
    }
}
