#pragma once
// Fixed-point number output: rounded at the last decimal, halves away from
// zero, at most 11 significant digits, right-aligned and never cut.

#include <cstdint>
#include <string>

namespace common {

/// Digits that carry meaning; later positions print as "0", as the 6-byte
/// reals of the DOS programs could not hold more.
inline constexpr int significantDigits = 11;

/// Writes `value` with `decimals` digits after the point (no point when 0),
/// right-aligned in `width` with blanks. The rounding is made on the exact
/// binary value: at the last decimal or at the 11th significant digit,
/// whichever comes first, halves away from zero. A negative value keeps its
/// "-" also when it rounds to zero. A number that needs more room than
/// `width` is written whole.
std::string formatFixed(double value, int width, int decimals);

/// Appends what formatFixed gives to `out` (no allocation on the usual path).
void appendFixed(std::string& out, double value, int width, int decimals);

/// Room that writeFixedQuickly may write over when `width` is less: the
/// longest text it writes (a sign, 19 integer digits, the point and 7
/// decimals), and more than the 16 bytes that the blanks go in as.
inline constexpr int quickFixedRoom = 28;

/// Writes what formatFixed gives into `out`, which has room for
/// max(width, quickFixedRoom) characters, and answers the end of the text,
/// for every finite value below 10^21 in magnitude whose text (without the
/// blanks) takes at most quickFixedRoom characters: at 7 decimals, every one
/// below 10^19. For any other value it answers nullptr; `out` then holds
/// nothing of use.
char* writeFixedQuickly(char* out, double value, int width, int decimals);

}  // namespace common
