#pragma once
// Passing over lines in bulk: the line ends of a whole block of text are
// found at once with the widest vector instructions the processor has, and
// only the start of each line is looked at. TextReader::passLinesUntil is
// built on it; the reading rules are those of common/dos_text.h (a line ends
// at CR, CR LF or LF; a Ctrl-Z ends the text).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace common {

/// The instructions that find the line ends: plain C++ on any processor,
/// SSE2 (every x86-64) or AVX2, chosen when the program starts from what the
/// processor and the system support.
enum class SimdLevel { Scalar, Sse2, Avx2 };

/// The widest level this processor and this build support.
SimdLevel supportedSimdLevel();
/// The level in use: supportedSimdLevel() unless useSimdLevel chose another.
SimdLevel activeSimdLevel();
/// Uses `level` (at most supportedSimdLevel()) from now on; tests run every
/// level over the same text. Answers the level now in use.
SimdLevel useSimdLevel(SimdLevel level);
/// "scalar", "SSE2" or "AVX2".
std::string_view simdLevelName(SimdLevel level);

/// Up to eight line heads of 8 bytes each, free of line ends, prepared for
/// a test of one lookup per line: a multiplicative hash gives each head a
/// slot of its own.
class LineHeads {
public:
    static constexpr std::size_t length = 8;
    static constexpr std::size_t maxHeads = 8;

    explicit LineHeads(std::span<const std::string_view> heads);

    /// True when the 8 bytes at `line` are one of the heads.
    bool matches(const char* line) const {
        std::uint64_t head;
        std::memcpy(&head, line, length);
        return count_ != 0 && table_[(head * multiplier_) >> slotShift] == head;
    }

private:
    static constexpr int slotBits = 5;
    static constexpr int slotShift = 64 - slotBits;

    std::uint64_t table_[1 << slotBits] = {};
    std::uint64_t multiplier_ = 0;
    std::size_t count_ = 0;
};

/// Where a bulk pass over lines stopped, and why.
struct LineRun {
    enum class Stop {
        Wanted,    ///< at the start of a line whose head is wanted (or an empty line, when asked)
        Limit,     ///< at the first line start at or after the limit, not looked at
        CtrlZ,     ///< at a Ctrl-Z: the text ends there
        NeedMore,  ///< the next line end lies too near the end of the bytes: at the last line start reached
    };
    Stop stop;
    std::size_t position;
    std::uint64_t linesPassed;  ///< the lines passed over from `from` to `position`
};

/// The bytes after a line end that passLines needs to look at the next
/// line: a LF after a CR, and the next line's head.
inline constexpr std::size_t lineLookAhead = 2 + LineHeads::length;

/// Passes over the lines of [data, data+size) from `from`, the start of a
/// line already looked at, to the start of the next line that `heads`
/// wants (with `stopAtEmptyLine`, also an empty one). A line end is only
/// taken where lineLookAhead bytes follow it within `size`; a Ctrl-Z ends
/// the pass (a line that it cuts counts as passed). `limit` stops the pass
/// at the first line start at or after it, before that line is looked at.
LineRun passLines(const char* data, std::size_t from, std::size_t size, std::size_t limit, const LineHeads& heads,
                  bool stopAtEmptyLine);

}  // namespace common
