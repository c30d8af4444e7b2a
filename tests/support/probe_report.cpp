#include "support/probe_report.h"

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/bytes.h"

namespace probe {
namespace {

using Clock = std::chrono::steady_clock;

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[i + 1] == 'n' ? '\n' : text[i + 1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

int64_t Number(const Report& report, const std::string& key) {
    const auto found = report.find(key);
    return found == report.end() || found->second.empty() ? 0 : std::stoll(found->second);
}

std::string Describe(const Report& report) {
    std::string out;
    for (const auto& [key, value] : report) {
        if (key == "tick_log") continue;
        out += "\n  " + key + "=" + (value.size() > 200 ? value.substr(0, 200) + "..." : value);
    }
    return out;
}

ReportReader::ReportReader(std::string reportPath, std::string stderrPath)
    : reportPath_(std::move(reportPath)), stderrPath_(std::move(stderrPath)) {}

std::string ReportReader::ErrorOutput() const { return ReadFileText(stderrPath_); }

Report ReportReader::Fetch(pid_t& program, std::chrono::milliseconds timeout) const {
    std::filesystem::remove(reportPath_);
    if (program <= 0 || kill(program, SIGUSR1) != 0)
        throw std::runtime_error("the program has ended; it wrote:\n" + ErrorOutput());
    const auto deadline = Clock::now() + timeout;
    while (!std::filesystem::exists(reportPath_)) {
        int status = 0;
        if (waitpid(program, &status, WNOHANG) == program) {
            program = 0;
            const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            throw std::runtime_error("the program ended (status " + std::to_string(exitStatus) +
                                     ") instead of reporting; it wrote:\n" + ErrorOutput());
        }
        if (Clock::now() > deadline)
            throw std::runtime_error("the program did not report; it wrote:\n" + ErrorOutput());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Report report;
    std::istringstream lines(ReadFileText(reportPath_));
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            report[line.substr(0, equals)] = Unescape(line.substr(equals + 1));
    }
    return report;
}

}  // namespace probe
