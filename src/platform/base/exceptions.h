#pragma once
// The failure classes of the component layer. Every failure carries the exact message text the
// user may see; the class tells callers what kind of failure it was.

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string message_;
};

#define ANIMPAD_EXCEPTION_CLASS(Name)                                     \
    class Name : public Exception {                                       \
    public:                                                               \
        using Exception::Exception;                                       \
        const char* ClassName() const noexcept override { return #Name; } \
    }

ANIMPAD_EXCEPTION_CLASS(EInvalidGraphicOperation);
ANIMPAD_EXCEPTION_CLASS(EReadError);
ANIMPAD_EXCEPTION_CLASS(EWriteError);
ANIMPAD_EXCEPTION_CLASS(EOutOfResources);
ANIMPAD_EXCEPTION_CLASS(EListError);
ANIMPAD_EXCEPTION_CLASS(EConvertError);
ANIMPAD_EXCEPTION_CLASS(EResNotFound);
ANIMPAD_EXCEPTION_CLASS(EOutOfMemory);
ANIMPAD_EXCEPTION_CLASS(EInvalidOperation);

// The silent failure: it unwinds like any other but is never shown to the user.
ANIMPAD_EXCEPTION_CLASS(EAbort);

#undef ANIMPAD_EXCEPTION_CLASS

// Message texts of the component layer, used exactly as they stand.
namespace messages {
inline constexpr const char* kStreamReadError = "Stream read error";
inline constexpr const char* kStreamWriteError = "Stream write error";
inline constexpr const char* kListIndexError = "List index out of bounds (%d)";
inline constexpr const char* kAssignError = "Cannot assign a %s to a %s";
inline constexpr const char* kResourceNotFound = "Resource %s not found";
inline constexpr const char* kMemoryStreamError = "Out of memory while expanding memory stream";
inline constexpr const char* kNoTimers = "Not enough timers available";
inline constexpr const char* kFailedToLoadStream = "Failed to Load Stream";
inline constexpr const char* kFailedToSaveStream = "Failed to Save Stream";
inline constexpr const char* kOutOfMemory = "Out of memory";
}  // namespace messages

// printf-style formatting into a std::string (the message texts above take %d and %s).
std::string FormatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
