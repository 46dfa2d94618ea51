#include "common/line_scan.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "common/dos_text.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define COMMON_X86 1
#endif

namespace common {

namespace {

/// Every byte of value 26 (Ctrl-Z) or less is flagged in the masks below:
/// the three line-end bytes are among them, and in a text little else is,
/// so the few others (a tab, a form feed) cost a look and no more.
constexpr unsigned char highestControl = static_cast<unsigned char>(ctrlZ);
static_assert(carriageReturn < ctrlZ && lineFeed < ctrlZ, "every line end is flagged with Ctrl-Z");

/// The bytes of a block that the masks below cover.
constexpr std::size_t blockSize = 64;

/// Bit k set for every byte p[k] of value 26 or less (and perhaps for a few
/// others, which passLinesWith looks at and passes over), in plain C++:
/// eight bytes at a time where the byte order allows.
struct ScalarMasks {
    static std::uint64_t of(const char* p) {
        std::uint64_t mask = 0;
        if constexpr (std::endian::native == std::endian::little) {
            for (std::size_t word = 0; word < blockSize / 8; ++word) {
                std::uint64_t bytes;
                std::memcpy(&bytes, p + 8 * word, 8);
                // The top bit of each byte below 27; a borrow can flag the
                // byte 27 after one, never miss one.
                const std::uint64_t below = (bytes - 0x1B1B1B1B1B1B1B1Bull) & ~bytes & 0x8080808080808080ull;
                // Gathers the eight top bits into the top byte, in order.
                mask |= (((below >> 7) * 0x0102040810204080ull) >> 56) << (8 * word);
            }
        } else {
            for (std::size_t k = 0; k < blockSize; ++k) {
                if (static_cast<unsigned char>(p[k]) <= highestControl) mask |= std::uint64_t{1} << k;
            }
        }
        return mask;
    }
};

#if defined(COMMON_X86) && defined(__SSE2__)
struct Sse2Masks {
    static std::uint64_t of(const char* p) {
        const __m128i limit = _mm_set1_epi8(static_cast<char>(highestControl));
        std::uint64_t mask = 0;
        for (std::size_t part = 0; part < blockSize / 16; ++part) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
            // min(byte, 26) == byte exactly for the bytes 0 to 26.
            const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, limit), bytes));
            mask |= std::uint64_t{static_cast<std::uint16_t>(hits)} << (16 * part);
        }
        return mask;
    }
};
#endif

#if defined(COMMON_X86)
struct Avx2Masks {
    __attribute__((target("avx2"))) static std::uint64_t of(const char* p) {
        const __m256i limit = _mm256_set1_epi8(static_cast<char>(highestControl));
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const auto low32 = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(low, limit), low)));
        const auto high32 =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(high, limit), high)));
        return std::uint64_t{low32} | std::uint64_t{high32} << 32;
    }
};
#endif

/// passLines over the masks of `Masks`, a block at a time. Every level runs
/// this same code; only the masks differ, and every byte they flag is
/// looked at again here, so all levels stop at the same place.
template <class Masks>
LineRun passLinesWith(const char* data, std::size_t from, std::size_t size, std::size_t limit, const LineHeads& heads,
                      bool stopAtEmptyLine) {
    std::uint64_t lines = 0;
    std::size_t lineStart = from;
    if (size < from + lineLookAhead) return {LineRun::Stop::NeedMore, from, 0};
    const std::size_t lastEnd = size - lineLookAhead;  // the last place a line end is taken at
    LineRun stopped{};
    // A flagged byte at `at`: true when the pass stops there or at the line
    // that it ends.
    const auto take = [&](std::size_t at) {
        if (at < lineStart) return false;  // the LF of a CR LF, taken with its CR
        const char c = data[at];
        if (endsText(c)) {
            stopped = {LineRun::Stop::CtrlZ, at, lines + (at > lineStart ? 1 : 0)};
            return true;
        }
        if (!isLineEnd(c)) return false;  // a tab or the like, within the line
        lineStart = lineStartAfter(data, at);  // lineLookAhead bytes follow
        ++lines;
        if (lineStart >= limit) {
            stopped = {LineRun::Stop::Limit, lineStart, lines};
            return true;
        }
        if (heads.matches(data + lineStart) || (stopAtEmptyLine && isLineEnd(data[lineStart]))) {
            stopped = {LineRun::Stop::Wanted, lineStart, lines};
            return true;
        }
        return false;
    };
    std::size_t at = from;
    for (; at + blockSize <= lastEnd + 1; at += blockSize) {
        for (std::uint64_t mask = Masks::of(data + at); mask != 0; mask &= mask - 1) {
            if (take(at + static_cast<std::size_t>(std::countr_zero(mask)))) return stopped;
        }
    }
    for (; at <= lastEnd; ++at) {
        if (static_cast<unsigned char>(data[at]) <= highestControl && take(at)) return stopped;
    }
    return {LineRun::Stop::NeedMore, lineStart, lines};
}

LineRun passLinesScalar(const char* data, std::size_t from, std::size_t size, std::size_t limit,
                        const LineHeads& heads, bool stopAtEmptyLine) {
    return passLinesWith<ScalarMasks>(data, from, size, limit, heads, stopAtEmptyLine);
}

#if defined(COMMON_X86) && defined(__SSE2__)
LineRun passLinesSse2(const char* data, std::size_t from, std::size_t size, std::size_t limit, const LineHeads& heads,
                      bool stopAtEmptyLine) {
    return passLinesWith<Sse2Masks>(data, from, size, limit, heads, stopAtEmptyLine);
}
#endif

#if defined(COMMON_X86)
// Flattened, so that the masks' AVX2 code is inlined into this function,
// the only one compiled for AVX2, and called only where the CPU has it.
__attribute__((target("avx2"), flatten)) LineRun passLinesAvx2(const char* data, std::size_t from, std::size_t size,
                                                              std::size_t limit, const LineHeads& heads,
                                                              bool stopAtEmptyLine) {
    return passLinesWith<Avx2Masks>(data, from, size, limit, heads, stopAtEmptyLine);
}
#endif

SimdLevel detectSimdLevel() {
#if defined(COMMON_X86)
    __builtin_cpu_init();
    // The test covers the system's support too: AVX2 needs the YMM
    // registers saved on a task switch.
    if (__builtin_cpu_supports("avx2")) return SimdLevel::Avx2;
#endif
#if defined(COMMON_X86) && defined(__SSE2__)
    return SimdLevel::Sse2;
#else
    return SimdLevel::Scalar;
#endif
}

SimdLevel& levelInUse() {
    static SimdLevel level = supportedSimdLevel();
    return level;
}

}  // namespace

SimdLevel supportedSimdLevel() {
    static const SimdLevel level = detectSimdLevel();
    return level;
}

SimdLevel activeSimdLevel() { return levelInUse(); }

SimdLevel useSimdLevel(SimdLevel level) {
    levelInUse() = std::min(level, supportedSimdLevel());
    return levelInUse();
}

std::string_view simdLevelName(SimdLevel level) {
    switch (level) {
    case SimdLevel::Scalar: return "scalar";
    case SimdLevel::Sse2: return "SSE2";
    case SimdLevel::Avx2: return "AVX2";
    }
    return "?";
}

LineHeads::LineHeads(std::span<const std::string_view> heads) {
    if (heads.size() > maxHeads) throw std::invalid_argument("more than 8 line heads");
    std::uint64_t words[maxHeads];
    for (const std::string_view head : heads) {
        if (head.size() != length) throw std::invalid_argument("a line head is not 8 bytes long");
        std::memcpy(&words[count_++], head.data(), length);
    }
    if (count_ == 0) return;
    // Odd multipliers from a fixed sequence, until one gives every head a
    // slot of its own (equal heads may share one); about one in three does.
    std::uint64_t candidate = 0x9E3779B97F4A7C15ull;
    for (int tries = 0; tries < 4096; ++tries, candidate += 0x632BE59BD9B4E01Aull) {
        const std::uint64_t multiplier = candidate | 1;
        std::uint64_t slots[1 << slotBits];
        bool used[1 << slotBits] = {};
        bool distinct = true;
        for (std::size_t i = 0; i < count_ && distinct; ++i) {
            const std::size_t slot = static_cast<std::size_t>((words[i] * multiplier) >> slotShift);
            distinct = !used[slot] || slots[slot] == words[i];
            used[slot] = true;
            slots[slot] = words[i];
        }
        if (!distinct) continue;
        multiplier_ = multiplier;
        // A slot of no head holds the first one, which only that head matches.
        for (std::size_t slot = 0; slot < std::size(table_); ++slot) table_[slot] = used[slot] ? slots[slot] : words[0];
        return;
    }
    throw std::invalid_argument("no slot of its own for every line head");
}

LineRun passLines(const char* data, std::size_t from, std::size_t size, std::size_t limit, const LineHeads& heads,
                  bool stopAtEmptyLine) {
    switch (activeSimdLevel()) {
#if defined(COMMON_X86)
    case SimdLevel::Avx2: return passLinesAvx2(data, from, size, limit, heads, stopAtEmptyLine);
#endif
#if defined(COMMON_X86) && defined(__SSE2__)
    case SimdLevel::Sse2: return passLinesSse2(data, from, size, limit, heads, stopAtEmptyLine);
#endif
    default: return passLinesScalar(data, from, size, limit, heads, stopAtEmptyLine);
    }
}

}  // namespace common
