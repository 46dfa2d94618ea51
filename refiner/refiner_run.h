#pragma once
// The state of one trovik run, handed from stage to stage.

#include <cstdint>
#include <string>

#include "common/dos_text.h"

namespace refiner {

/// Everything one stage of the run leaves for the next.
struct RefinerRun {
    // Set up by prepareFileSet.
    std::string logName;   ///< the log's name, exactly as typed
    std::string baseName;  ///< the argument cut before its first '.'
    std::string tmpName = "tmpfile";
    std::string deckName;  ///< baseName + ".inp" or baseName + ".dat"
    bool hadDat = false;   ///< baseName.dat existed and is now baseName.da~
    bool hadInp = false;   ///< baseName.inp existed and is now baseName.in~
    bool hadHin = false;   ///< baseName.hin lies beside the log
    std::uint64_t originalLogSize = 0;
    common::TextReader logFile;
    common::TextWriter tmpFile;
    common::TextWriter deckFile;

    // Set by scanSteps.
    std::uint64_t firstStepLine = 0;
    std::uint64_t lastStepLine = 0;
    std::uint64_t lastStepOffset = 0;  ///< byte offset of the last step header's line
    bool zmatrixMode = false;
    bool alreadyPrepared = false;
    /// The last step prints the symmetry-unique coordinates; without them
    /// (point group C1) the block of all atoms holds the final geometry.
    bool lastStepHasUniqueAtoms = false;

    // Set by trimLog.
    std::uint64_t geometryLinesWritten = 0;
};

/// The names of the companion files, built from the base name.
inline std::string companionName(const RefinerRun& run, const char* extension) { return run.baseName + extension; }

}  // namespace refiner
