#pragma once
// The planned stops of trovik: each code with its console lines and its
// exit status.

#include <cstdint>
#include <string_view>

namespace refiner {

/// The handled ends of a run.
enum class StopCode : std::uint8_t {
    Usage = 1,
    LogNotFound = 2,
    TmpNotCreated = 3,  ///< the trimmed log's new file, or the lock file
    DeckNotCreated = 4,
    NoStepHeader = 7,
    BeingRefined = 8,
    NoFinalGeometry = 9,
    LogReadOnly = 10,  ///< Windows' read-only mark
    ZipLibraryMissing = 11,
    LogIsItsDeck = 12,
    StillBeingWritten = 13,
    Version = 14,
    UnknownOption = 15,
    Help = 16,  ///< the usage banner and the options
    LogIsADevice = 17,          ///< a Windows device (aux, nul, com1...) by the log's name
    ArchiveInUse = 18,          ///< another program holds <base>.zip past the wait (Windows)
    ArchiveReadOnly = 19,       ///< <base>.zip carries Windows' read-only mark
    ZipLibraryUnloadable = 20,
};

/// Prints the code's lines and ends the run: throws common::PlannedStop
/// with the code's exit status, 0 after the usage banner, the help and the version, 2
/// after an unknown option, as for any program's misused command line, and
/// 1 after every other message. `subject` is the file the message names
/// (TmpNotCreated, BeingRefined, NoFinalGeometry, LogReadOnly,
/// ZipLibraryMissing...) or the unknown option; `other` is a second name
/// the message takes (LogIsItsDeck: the base name).
[[noreturn]] void stopWithMessage(StopCode code, std::string_view subject = {}, std::string_view other = {});

/// stopWithMessage, with why on standard error as well: "trovik: <file>:
/// <cause>". Standard output gets the code's lines alone, as ever.
[[noreturn]] void stopWithCause(StopCode code, std::string_view file, std::string_view cause,
                                std::string_view subject = {});

/// The program's name in its diagnostics.
inline constexpr const char* programName = "trovik";

}  // namespace refiner
