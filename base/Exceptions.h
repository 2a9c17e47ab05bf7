#pragma once
// The failures the program can meet. Each carries the exact text the error box
// shows (before the full-stop rule), so a front end needs nothing but what().

#include <cstdint>
#include <stdexcept>
#include <string>

namespace marlune {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text-file operation failed; code is the system's error code (or one of the
// run-time codes 100..106), and the message follows from it.
class InOutError : public Exception {
public:
    explicit InOutError(int code);
    int ErrorCode() const noexcept { return code_; }

private:
    int code_;
};

std::string InOutErrorMessage(int code);

// Text that is not an integer.
class ConvertError : public Exception {
public:
    using Exception::Exception;
};

// A list or a timer the system cannot grow any further.
class OutOfResources : public Exception {
public:
    using Exception::Exception;
};

// The screen cannot be drawn on.
class InvalidOperation : public Exception {
public:
    using Exception::Exception;
};

inline constexpr const char* kUnableToInsertLine = "Unable to insert a line";
inline constexpr const char* kNotEnoughTimers = "Not enough timers available";
inline constexpr const char* kCanvasNoDrawing = "Canvas does not allow drawing";

// Run-time codes that are not system codes.
inline constexpr int kDiskFull = 101;
inline constexpr int kFileNotOpen = 103;

}  // namespace marlune
