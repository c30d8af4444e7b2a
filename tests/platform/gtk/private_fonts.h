#pragma once
// A fontconfig configuration of a test's own, standing for a machine with only some fonts: a
// temporary folder with links to the system's files of the given families and nothing else, and
// a configuration file that lists that folder (and a cache beside it) and the given rules. Tests
// load it with Load(), or hand ConfigFile() to a program as FONTCONFIG_FILE.

#include <fontconfig/fontconfig.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_fonts {

// The system's files holding the family's faces.
inline std::vector<std::filesystem::path> SystemFilesOf(const std::string& family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcConfig* system = FcInitLoadConfigAndFonts();
    FcFontSet* faces = FcFontList(system, pattern, objects);
    std::vector<std::filesystem::path> files;
    for (int i = 0; faces != nullptr && i < faces->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(faces->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
            files.emplace_back(reinterpret_cast<const char*>(file));
        }
    }
    if (faces != nullptr) FcFontSetDestroy(faces);
    FcConfigDestroy(system);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return files;
}

class PrivateFonts {
public:
    // rules: fontconfig elements put into the configuration as they stand.
    PrivateFonts(const std::vector<std::string>& families, const std::string& rules = "") {
        std::string pattern = (std::filesystem::temp_directory_path() / "animpad-fonts-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        folder_ = pattern;
        const std::filesystem::path fonts = folder_ / "fonts";
        std::filesystem::create_directory(fonts);
        for (const std::string& family : families) {
            const auto files = SystemFilesOf(family);
            if (files.empty()) throw std::runtime_error("the system has no font " + family);
            for (const auto& file : files) {
                std::error_code alreadyThere;
                std::filesystem::create_symlink(file, fonts / file.filename(), alreadyThere);
            }
        }
        configFile_ = folder_ / "fonts.conf";
        std::ofstream(configFile_)
            << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << fonts.string()
            << "</dir>\n  <cachedir>" << (folder_ / "cache").string() << "</cachedir>\n"
            << rules << "</fontconfig>\n";
    }
    ~PrivateFonts() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    PrivateFonts(const PrivateFonts&) = delete;
    PrivateFonts& operator=(const PrivateFonts&) = delete;

    std::string ConfigFile() const { return configFile_.string(); }

    // The configuration with its fonts, as a program started with it would have it; the caller
    // destroys it.
    FcConfig* Load() const {
        FcConfig* config = FcConfigCreate();
        if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(ConfigFile().c_str()),
                                  FcTrue) ||
            !FcConfigBuildFonts(config)) {
            FcConfigDestroy(config);
            throw std::runtime_error("cannot load " + ConfigFile());
        }
        return config;
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path configFile_;
};

// The rules Debian's fonts-noto-cjk installs: the Noto CJK face of each language's region first.
inline std::string NotoCjkRules() {
    return "  <include ignore_missing=\"no\">/usr/share/fontconfig/conf.avail/"
           "70-fonts-noto-cjk.conf</include>\n";
}

}  // namespace test_fonts
