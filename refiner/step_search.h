#pragma once
// The search for the optimisation steps, the longest part of the first
// pass: every step header of the log, and for each step whether its
// geometry blocks are complete. A large log is searched in parts on several
// threads at once, each part from its first line start to the first line
// start of the next, and what the parts found is joined in their order; the
// steps found are the same whichever way the log is searched.

#include <cstdint>
#include <string_view>

#include "common/dos_text.h"
#include "refiner/refiner_run.h"

namespace refiner {

/// Lines of the log, by the byte offsets where they start: [from, to).
struct LineRange {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    bool holds(std::uint64_t lineStart) const { return lineStart >= from && lineStart < to; }
};

/// The last steps whose geometry blocks are complete, one for each kind of
/// block; geometryComplete tells whether there is one.
struct CompleteSteps {
    StepPlace cartesian;  ///< the symmetry-unique atoms where the step has them, else all atoms
    StepPlace allAtoms;   ///< all atoms
    StepPlace zmatrix;    ///< the Z-matrix
    StepPlace fragments;  ///< the effective fragments' points
    StepPlace cartesianWithFragments;  ///< both the Cartesian block and the fragments' points
};

/// What the search found in the log.
struct StepsFound {
    bool any = false;                  ///< the log holds a step header
    std::uint64_t firstStepLine = 0;   ///< line numbers count from 1
    std::uint64_t firstStepOffset = 0;
    StepPlace lastStep;                ///< its line is the last step header's
    CompleteSteps complete;
    /// Of the complete steps that print their search line, for each kind of
    /// block, the one of lowest energy and the one of smallest RMS gradient
    /// (a tie goes to the later step): the steps GAMESS advises restarting
    /// OPTIMIZE and SADPOINT runs from.
    CompleteSteps lowestEnergy;
    CompleteSteps smallestRms;
};

/// Reads a step's search line:
///  NSERCH:   6  E=     -382.0506677654  GRAD. MAX=  0.0000391  R.M.S.=  0.0000132
/// into `step`; false for a line that is none.
bool readSearchLine(std::string_view line, StepPlace& step);

/// Whether `line` (its first 200 characters, say) is a step header, in any
/// of its forms: for a reader that goes through a step line by line and
/// must stop where the next one begins.
bool isStepHeaderLine(std::string_view line);

/// The threads that search a log of `size` bytes, each in a part of its
/// own: one for a small log or a machine of one processor, more where they
/// pay (the parts must be large enough to outweigh starting a thread).
unsigned searchWorkersFor(std::uint64_t size);

/// Searches `log` (open, its position anywhere) from its first line to its
/// end with `workers` threads (at least 1), splitting its first `size`
/// bytes into as many parts. Lines that start in `notHeaders` are never
/// step headers: they are the cards that follow the $DATA card. Throws
/// IoError when the log cannot be read; the first part's failure counts
/// first, and none after the log's end (a Ctrl-Z) counts at all.
StepsFound findSteps(common::TextReader& log, std::uint64_t size, LineRange notHeaders, unsigned workers);

}  // namespace refiner
