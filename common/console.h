#pragma once
// The console: standard output, each line ended as the platform ends a
// terminal's lines ("\n", or CR LF on Windows), and the one place that turns
// a failure into its diagnostic and exit status.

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

/// Thrown once a planned stop has printed its lines: the program ends with 0.
struct PlannedStop {};

/// Prints the diagnostic of a failure: on standard output, or on standard
/// error when standard output itself failed (or fails while printing it).
void reportFailure(std::string_view programName, const class IoError& failure);

/// Runs `body`, the whole job of a program, and answers its exit status: 0
/// after it returns or stops as planned, the I/O error code after a failure.
template <class Body>
int runProgram(std::string_view programName, Body&& body);

}  // namespace common

#include "common/io_error.h"

namespace common {

template <class Body>
int runProgram(std::string_view programName, Body&& body) {
    try {
        try {
            body();
        } catch (const PlannedStop&) {
        }
        console().flush();
        return 0;
    } catch (const IoError& failure) {
        reportFailure(programName, failure);
        return static_cast<int>(failure.code());
    }
}

}  // namespace common
