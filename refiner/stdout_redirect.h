#pragma once
// Silencing the archiver: while it runs, standard output and standard error
// are sent to a device (the null device), and afterwards the program gets
// back exactly the outputs it started with, so that `trovik mol.log >
// report.txt` still finds the report in report.txt.

#include <string>

namespace refiner {

/// The outputs that a redirection has put aside, to be given back.
struct OutputRedirection {
    bool outputRedirected = false;  ///< the outputs point at the device, not yet given back
    int savedOutput = -1;           ///< a copy of the original standard output
    int savedError = -1;            ///< a copy of the original standard error
};

/// Creates or empties `deviceName` and makes standard output and standard
/// error refer to it. Answers false, with both outputs as they were, when
/// that cannot be done. Flush the console first: what it still holds would
/// otherwise reach the device.
bool redirectStandardOutput(const std::string& deviceName, OutputRedirection& redirection);

/// Gives back the outputs put aside by redirectStandardOutput; does nothing
/// when they are not redirected. Throws IoError when they cannot be given
/// back, since every line written afterwards would be lost.
void restoreStandardOutput(OutputRedirection& redirection);

}  // namespace refiner
