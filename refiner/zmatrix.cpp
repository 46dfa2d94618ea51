#include "refiner/zmatrix.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "common/fixed_point.h"

namespace refiner {

// The words are views into `text`, so its characters must outlive them. A run of separators counts
// as one, and blank text gives an empty vector.
std::vector<std::string_view> wordsOf(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(separators, at)) != std::string_view::npos) {
        // The last word has no separator after it: find_first_of gives npos, which min turns into
        // the end of the text.
        const std::size_t end = std::min(text.find_first_of(separators, at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

namespace {

// The whole word must be consumed, so "12x" and "1.0" fail. from_chars takes no leading '+', so
// "+2" fails here although readRealNumber accepts it.
bool readInteger(std::string_view word, int& value) {
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc{} && end == word.data() + word.size();
}

}  // namespace

bool readRealNumber(std::string_view word, double& value) {
    // Digits with at most one point ("-.1191510" as inputs write it), then
    // an exponent, E or Fortran's D ("1.0D-09"); read by strtod, which the
    // C locale of the program reads with a '.'. (The floating-point
    // from_chars of the C++ runtime would bring in the math library, which
    // costs every run its loading.)
    std::size_t at = word.starts_with('-') || word.starts_with('+') ? 1 : 0;
    std::size_t digits = 0;
    bool point = false;
    for (; at < word.size(); ++at) {
        if (word[at] >= '0' && word[at] <= '9') {
            ++digits;
        } else if (word[at] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    const std::size_t exponentMark = at;
    if (at < word.size() && (word[at] == 'E' || word[at] == 'e' || word[at] == 'D' || word[at] == 'd')) {
        std::size_t exponent = at + 1;
        if (exponent < word.size() && (word[exponent] == '-' || word[exponent] == '+')) ++exponent;
        const std::size_t first = exponent;
        while (exponent < word.size() && word[exponent] >= '0' && word[exponent] <= '9') ++exponent;
        if (exponent == first) return false;
        at = exponent;
    }
    if (at != word.size()) return false;
    // A word of a line is at most a line long; most are short.
    char shortText[65];
    std::string longText;
    char* text = shortText;
    if (word.size() >= sizeof shortText) {
        longText.resize(word.size());
        text = longText.data();
    }
    word.copy(text, word.size());
    text[word.size()] = '\0';
    if (exponentMark < word.size()) text[exponentMark] = 'E';
    value = std::strtod(text, nullptr);
    return std::isfinite(value);
}

double arcTangent(double y, double x) {
    // atan t = 2 atan(t / (1 + sqrt(1 + t^2))): two halvings take t from at
    // most 1 to under tan(pi/16), where 14 terms of the series give every digit.
    const auto atanUpToOne = [](double t) {
        // For t = 1 the halvings give 0.41421, then 0.19891, whose arc tangent is pi/16; the
        // factor 4 at the end brings back pi/4.
        for (int i = 0; i < 2; ++i) t = t / (1 + std::sqrt(1 + t * t));
        const double square = t * t;
        double term = t, sum = 0;
        for (int k = 0; k < 14; ++k) {
            sum += (k % 2 == 0 ? term : -term) / (2 * k + 1);
            term *= square;
        }
        return 4 * sum;
    };
    const double ax = std::abs(x), ay = std::abs(y);
    // Without this the ratio below would be 0/0, a NaN. It also gives coincident or collinear
    // atoms an angle of 0.
    if (ax == 0 && ay == 0) return 0;
    // Dividing by the larger magnitude keeps the ratio at most 1, as the series needs. For y = 2,
    // x = 1 it takes atan(0.5) = 0.4636 and answers pi/2 - 0.4636 = 1.1071.
    double angle = ay <= ax ? atanUpToOne(ay / ax) : std::numbers::pi / 2 - atanUpToOne(ax / ay);
    // The angle so far is that of |y| and |x|. A negative x mirrors it first, then the sign of y
    // applies: y = -1, x = -1 goes from pi/4 to 3pi/4 to -3pi/4.
    if (x < 0) angle = std::numbers::pi - angle;
    return std::signbit(y) ? -angle : angle;  // -0 as atan2 takes it
}

namespace {

Point minus(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point cross(Point a, Point b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Point scaled(Point a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double length(Point a) { return std::sqrt(dot(a, a)); }
double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

/// The angle at `b` between `a` and `c`, in degrees.
double angleAt(Point a, Point b, Point c) {
    const Point u = minus(a, b), v = minus(c, b);
    // Cross length and dot product both carry the factor |u||v|, so neither vector needs
    // normalising. The first is never negative, which keeps the result between 0 and 180.
    return degrees(arcTangent(length(cross(u, v)), dot(u, v)));
}

/// The dihedral a-b-c-d: the angle between the planes (a, b, c) and (b, c,
/// d), seen along b to c, in degrees from -180 to 180.
double dihedral(Point a, Point b, Point c, Point d) {
    const Point b0 = minus(a, b), b2 = minus(d, c);
    Point b1 = minus(c, b);
    const double b1Length = length(b1);
    // With b and c in one place there is no axis to turn about, and the division below would be by
    // zero.
    if (b1Length == 0) return 0;
    b1 = scaled(b1, 1 / b1Length);
    // Removing the parts along the axis leaves v and w perpendicular to it, so the angle between
    // them is the dihedral.
    const Point v = minus(b0, scaled(b1, dot(b0, b1)));
    const Point w = minus(b2, scaled(b1, dot(b2, b1)));
    // The cross product gives the turn its sign. For a = (1,1,1), b = (1,1,0), c = (1,0,0), d =
    // (0,0,0): v = (0,0,1), w = (-1,0,0), the first argument is 1 and the second 0, hence +90.
    return degrees(arcTangent(dot(cross(b1, v), w), dot(v, w)));
}

/// The atom numbers a row may refer to: earlier atoms, each once.
bool refersBack(const ZmatrixRow& row, std::size_t index) {
    // Refuses 0, which stands for no atom, and the row's own number, so computeZmatrix can index
    // the atoms without a further check.
    const auto fits = [&](int to) { return to >= 1 && static_cast<std::size_t>(to) < index; };
    if (index >= 2 && !fits(row.bondTo)) return false;
    if (index >= 3 && (!fits(row.angleTo) || row.angleTo == row.bondTo)) return false;
    if (index >= 4 && (!fits(row.thirdTo) || row.thirdTo == row.bondTo || row.thirdTo == row.angleTo)) return false;
    return true;
}

}  // namespace

std::optional<ZmatrixRow> parseZmatrixTableRow(std::string_view line) {
    const std::vector<std::string_view> words = wordsOf(line);
    if (words.empty() || words.size() > 8) return std::nullopt;
    ZmatrixRow row;
    row.name.assign(words[0]);
    double value = 0;
    int* const targets[] = {&row.bondTo, &row.angleTo, &row.thirdTo};
    std::size_t used = 1;
    for (int* target : targets) {
        if (used >= words.size()) break;
        if (used + 1 >= words.size()) return std::nullopt;
        if (!readInteger(words[used], *target) || !readRealNumber(words[used + 1], value)) return std::nullopt;
        used += 2;
    }
    if (used < words.size()) {
        if (used + 1 != words.size() || row.thirdTo == 0 || !readInteger(words[used], row.thirdKind)) {
            return std::nullopt;
        }
        if (row.thirdKind < -1 || row.thirdKind > 1) return std::nullopt;
    }
    return row;
}

std::optional<ZmatrixRow> parseInputZmatrixLine(std::string_view line, std::size_t index, bool mopac) {
    const std::vector<std::string_view> words = wordsOf(line);
    if (words.empty()) return std::nullopt;
    ZmatrixRow row;
    row.name.assign(words[0]);
    if (mopac) {
        // name r f a f d f na nb nc: every word is there, zeros for what an
        // early atom lacks.
        if (words.size() < 10) return std::nullopt;
        double value = 0;
        for (int i = 0; i < 3; ++i) {
            if (!readRealNumber(words[1 + 2 * i], value) || !readInteger(words[2 + 2 * i], row.flags[i])) {
                return std::nullopt;
            }
        }
        if (!readInteger(words[7], row.bondTo) || !readInteger(words[8], row.angleTo) ||
            !readInteger(words[9], row.thirdTo)) {
            return std::nullopt;
        }
        // MOPAC's own choice for the second and third atoms when the input
        // leaves their connections at 0.
        if (index == 2 && row.bondTo == 0) row.bondTo = 1;
        if (index == 3 && row.bondTo == 0) row.bondTo = 2;
        // Must follow the bond's default, which it reads: with both at 0 the third atom gets bond
        // 2 and angle 1, while a given bond to 1 makes the angle atom 2.
        if (index == 3 && row.angleTo == 0) row.angleTo = row.bondTo == 1 ? 2 : 1;
        return row;
    }
    // name na r nb a nc d [kind]: only the atom numbers count here, the
    // values may be names of variables.
    const std::size_t wanted = index == 1 ? 1 : index == 2 ? 3 : index == 3 ? 5 : 7;
    if (words.size() < wanted || words.size() > wanted + (index >= 4 ? 1 : 0)) return std::nullopt;
    int* const targets[] = {&row.bondTo, &row.angleTo, &row.thirdTo};
    for (std::size_t i = 0; 1 + 2 * i < wanted; ++i) {
        if (!readInteger(words[1 + 2 * i], *targets[i])) return std::nullopt;
    }
    if (words.size() == 8 && !readInteger(words[7], row.thirdKind)) return std::nullopt;
    return row;
}

std::optional<std::vector<ZmatrixValues>> computeZmatrix(const std::vector<ZmatrixRow>& rows,
                                                         const std::vector<Point>& atoms) {
    if (rows.size() != atoms.size()) return std::nullopt;
    std::vector<ZmatrixValues> values(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::size_t index = i + 1;
        const ZmatrixRow& row = rows[i];
        // One bad row voids the whole result. The check comes before `at`, which subtracts 1 and
        // does not test the range.
        if (!refersBack(row, index)) return std::nullopt;
        const auto at = [&](int number) { return atoms[static_cast<std::size_t>(number - 1)]; };
        if (index >= 2) values[i].bond = length(minus(atoms[i], at(row.bondTo)));
        if (index >= 3) values[i].angle = angleAt(atoms[i], at(row.bondTo), at(row.angleTo));
        if (index >= 4) {
            // A nonzero kind measures a second bond angle at the same bonded atom. Its sign does
            // not enter the value; the written line carries it in the kind.
            values[i].third = row.thirdKind == 0 ? dihedral(atoms[i], at(row.bondTo), at(row.angleTo), at(row.thirdTo))
                                                 : angleAt(atoms[i], at(row.bondTo), at(row.thirdTo));
        }
    }
    return values;
}

ZmatrixLayout layoutOfTableRow(std::string_view line) {
    // " O      1   0.9880668" against " O        1   1.1962565".
    return line.size() > 9 && line[8] != ' ' && line[9] == ' ' ? ZmatrixLayout::GamessUs : ZmatrixLayout::Firefly;
}

std::string gamessZmatrixLine(const ZmatrixRow& row, const ZmatrixValues& values, std::size_t index,
                              ZmatrixLayout layout) {
    const bool firefly = layout == ZmatrixLayout::Firefly;
    const int firstWidth = firefly ? 6 : 4, otherWidth = firefly ? 5 : 3;
    std::string line = " " + row.name;
    // Short names are padded so that the numbers line up; the condition keeps resize from cutting
    // a name of five or more characters.
    if (row.name.size() < 4) line.resize(5, ' ');
    if (index >= 2) {
        line += common::formatFixed(row.bondTo, firstWidth, 0);
        line += common::formatFixed(values.bond, 12, 7);
    }
    if (index >= 3) {
        line += common::formatFixed(row.angleTo, otherWidth, 0);
        line += common::formatFixed(values.angle, 14, 7);
    }
    if (index >= 4) {
        line += common::formatFixed(row.thirdTo, otherWidth, 0);
        line += common::formatFixed(values.third, 14, 7);
        line += common::formatFixed(row.thirdKind, otherWidth, 0);
    }
    return line;
}

std::string mopacZmatrixLine(const ZmatrixRow& row, const ZmatrixValues& values, std::size_t index) {
    std::string line = row.name;
    const double coordinates[] = {values.bond, values.angle, values.third};
    for (std::size_t i = 0; i < 3; ++i) {
        // The bond exists from atom 2, the angle from atom 3 and the third coordinate from atom 4.
        // Those an atom lacks are written as 0 with flag 0, since this form has every column in
        // each line.
        const bool defined = index >= i + 2;
        line += common::formatFixed(defined ? coordinates[i] : 0.0, 14, 7);
        line += ' ';
        line += static_cast<char>('0' + (defined && row.flags[i] != 0 ? 1 : 0));
    }
    // Connections an early atom lacks are written as 0, whatever the row holds.
    const int connections[] = {index >= 2 ? row.bondTo : 0, index >= 3 ? row.angleTo : 0, index >= 4 ? row.thirdTo : 0};
    for (int to : connections) line += common::formatFixed(to, 6, 0);
    return line;
}

std::optional<Point> parseCartesianLine(std::string_view line, std::string* name) {
    const std::vector<std::string_view> words = wordsOf(line);
    // Exactly five words are required. The charge must read as a number but is then dropped, and
    // `name` is written after all else has passed, so a refused line leaves it unchanged.
    if (words.size() != 5) return std::nullopt;
    Point p;
    double charge = 0;
    if (!readRealNumber(words[1], charge) || !readRealNumber(words[2], p.x) || !readRealNumber(words[3], p.y) ||
        !readRealNumber(words[4], p.z)) {
        return std::nullopt;
    }
    if (name != nullptr) name->assign(words[0]);
    return p;
}

}  // namespace refiner
