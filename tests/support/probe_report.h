#pragma once
// The reading side of the report that the program's test build (animpad.probe) writes when it
// gets SIGUSR1: one "key=value" line per key, with line breaks and backslashes in the values
// escaped. The window tests on X11 (tests/e2e) and on Wayland (tests/wayland) start the probe
// each in their own way and read it through this.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace probe {

using Report = std::map<std::string, std::string>;

// The number a report holds under the key; 0 when it holds none.
int64_t Number(const Report& report, const std::string& key);
// A report for a failure message: every key but the long tick log, long values cut short.
std::string Describe(const Report& report);

class ReportReader {
public:
    // The probe was started with "--report reportPath" and its stderr going to stderrPath.
    ReportReader(std::string reportPath, std::string stderrPath);

    // Asks the probe for a fresh report and reads it once written. Throws, with what the program
    // wrote to stderr, when the program is not running, ends meanwhile (then it is reaped and
    // program becomes 0) or writes no report within the timeout.
    Report Fetch(pid_t& program, std::chrono::milliseconds timeout) const;
    // What the program wrote to stderr so far.
    std::string ErrorOutput() const;
    const std::string& ReportPath() const { return reportPath_; }

private:
    std::string reportPath_;
    std::string stderrPath_;
};

}  // namespace probe
