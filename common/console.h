#pragma once
// The console: standard output, each line ended as the platform ends a
// terminal's lines ("\n", or CR LF on Windows), and the one place that turns
// a failure into its diagnostic and exit status.

#include <span>
#include <string>
#include <string_view>

namespace common {

/// Buffered lines to standard output. Write failures become an IoError on
/// "standard output".
class Console {
public:
    /// Writes `text` and the console's line end.
    void writeLine(std::string_view text);
    /// Writes `text` with no line end.
    void write(std::string_view text);
    /// Hands everything buffered to the system.
    void flush();

private:
    std::string buffer_;
};

/// The console of this process.
Console& console();

/// Writes the lines of a message ("\n" between them) to the console, each
/// "{}" in them replaced by the next of `words`, in order across the lines.
/// A word goes in as it is: a "{}" inside it is not filled in. A mark left
/// without a word stays as it is.
void writeMessage(std::string_view lines, std::span<const std::string_view> words = {});

/// Thrown once a planned stop has printed its lines: the program ends with
/// its exit status.
struct PlannedStop {
    int exitStatus = 0;
};

/// Prints the diagnostic of a failure: on standard output, or on standard
/// error when standard output itself failed (or fails while printing it).
void reportFailure(std::string_view programName, const class IoError& failure);
/// Prints the diagnostic of a failed allocation, "trovik: error 8
/// (insufficient memory)", where reportFailure prints its own.
void reportInsufficientMemory(std::string_view programName);

/// Runs `body`, the whole job of a program, and answers its exit status:
/// what `body` answers (0 when it answers nothing) after it returns, the
/// stop's after it stops as planned, the I/O error code after a failure,
/// and 8 (insufficient memory) after a failed allocation, on any thread of
/// the program's (common/thread_team.h carries it to this one).
/// This is the one place where a program's stops and failures end.
template <class Body>
int runProgram(std::string_view programName, Body&& body);

}  // namespace common

#include <new>
#include <type_traits>

#include "common/io_error.h"

namespace common {

template <class Body>
int runProgram(std::string_view programName, Body&& body) {
    try {
        int status = 0;
        try {
            if constexpr (std::is_same_v<decltype(body()), void>) {
                body();
            } else {
                status = body();
            }
        } catch (const PlannedStop& stop) {
            status = stop.exitStatus;
        }
        console().flush();
        return status;
    } catch (const IoError& failure) {
        reportFailure(programName, failure);
        return static_cast<int>(failure.code());
    } catch (const std::bad_alloc&) {
        // Unwound like any failure: the run's new files are removed and
        // its lock let go, where an escaped exception would leave them.
        reportInsufficientMemory(programName);
        return static_cast<int>(IoCode::InsufficientMemory);
    }
}

}  // namespace common
