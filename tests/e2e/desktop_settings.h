#pragma once
// A user's desktop settings for one test: a configuration folder whose gtk-4.0/settings.ini the
// program reads (XDG_CONFIG_HOME), and, where given, a settings daemon (xsettingsd) on the
// display publishing XSETTINGS, the way X11 desktops hand programs the font resolution (which
// the toolkit takes from the display rather than from settings.ini there). The daemon's
// settings can change while the program runs, as the user changes them in the desktop's panel.

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/program_driver.h"

namespace e2e {

class DesktopSettings {
public:
    // settingsIni: lines under settings.ini's [Settings]; xsettings: lines of xsettingsd's
    // configuration ("Xft/DPI 122880"), none for no daemon.
    explicit DesktopSettings(const std::string& settingsIni, const std::string& xsettings = "") {
        char pattern[] = "/tmp/animpad-desktop-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no temporary folder");
        folder_ = pattern;
        std::filesystem::create_directories(folder_ + "/gtk-4.0");
        std::ofstream(folder_ + "/gtk-4.0/settings.ini") << "[Settings]\n" << settingsIni << "\n";
        if (!xsettings.empty()) {
            std::ofstream(folder_ + "/xsettingsd.conf") << xsettings << "\n";
            companions_.push_back(
                {{"xsettingsd", "-c", folder_ + "/xsettingsd.conf"}, "_XSETTINGS_S0"});
        }
    }
    ~DesktopSettings() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    DesktopSettings(const DesktopSettings&) = delete;
    DesktopSettings& operator=(const DesktopSettings&) = delete;

    // The program's environment for them, with the given variables added.
    std::map<std::string, std::string> Environment(
        std::map<std::string, std::string> more = {}) const {
        more["XDG_CONFIG_HOME"] = folder_;
        return more;
    }
    const std::vector<Companion>& Companions() const { return companions_; }

    // Publishes other XSETTINGS on the display of the program the daemon was started with: the
    // daemon reads its configuration again on SIGHUP and announces the change.
    void ChangeXSettings(ProgramDriver& program, const std::string& xsettings) {
        if (companions_.empty()) throw std::logic_error("no settings daemon");
        std::ofstream(folder_ + "/xsettingsd.conf") << xsettings << "\n";
        program.SignalCompanions(SIGHUP);
    }

private:
    std::string folder_;
    std::vector<Companion> companions_;
};

}  // namespace e2e
