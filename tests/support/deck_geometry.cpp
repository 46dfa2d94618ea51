/*
 * Turns a deck's text lines into points and compares two sets of points by measures that do not
 * depend on where a molecule lies or how it is turned. A Z-matrix line is split into words, read
 * into a Row whose form its word count decides, and placed from atoms already placed, so the order
 * of the lines matters. Cartesian lines give their points directly.
 */
#include "tests/support/deck_geometry.h"

#include <cmath>
#include <numbers>
#include <sstream>

namespace testing_support {

namespace {

std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

Position minus(const Position& a, const Position& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Position cross(const Position& a, const Position& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Position& a, const Position& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Divides by the length, so the vector must not be zero.
Position unit(const Position& a) {
    const double length = std::sqrt(dot(a, a));
    return {a[0] / length, a[1] / length, a[2] / length};
}
double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

/// One row: the atoms it refers to (1-based) and its three values.
struct Row {
    int bondTo = 0, angleTo = 0, thirdTo = 0;
    double bond = 0, angle = 0, third = 0;
};

bool readRow(const std::vector<std::string>& words, std::size_t index, Row& row) {
    try {
        // Ten words mean MOPAC's form at any index, since a GAMESS row has at most eight. The
        // three f words are not looked at.
        if (words.size() == 10) {  // MOPAC: name r f a f d f na nb nc
            row = {std::stoi(words[7]), std::stoi(words[8]), std::stoi(words[9]),
                   std::stod(words[1]), std::stod(words[3]), std::stod(words[5])};
            return true;
        }
        // GAMESS: name na r nb a nc d [0]; only dihedrals are written.
        if (words.size() != (index == 1 ? 1u : index == 2 ? 3u : index == 3 ? 5u : 8u)) return false;
        // The fields a short row lacks keep their zeros. Row 3 as "H 1 0.96 2 104.5" gives bondTo
        // 1, bond 0.96, angleTo 2 and angle 104.5, with thirdTo left at 0.
        if (index >= 2) row.bondTo = std::stoi(words[1]), row.bond = std::stod(words[2]);
        if (index >= 3) row.angleTo = std::stoi(words[3]), row.angle = std::stod(words[4]);
        if (index >= 4) {
            row.thirdTo = std::stoi(words[5]), row.third = std::stod(words[6]);
            if (words[7] != "0") return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::vector<Position> positionsOfZmatrix(const std::vector<std::string>& lines) {
    std::vector<Position> atoms;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t index = i + 1;
        Row row;
        // One unreadable line gives up the atoms placed before it too, so a caller never gets part
        // of a molecule.
        if (!readRow(wordsOf(lines[i]), index, row)) return {};
        // Atom 1 is atoms[0]. A number of 0, or of an atom not placed yet, makes at() throw
        // std::out_of_range, which leaves this function.
        const auto at = [&](int number) -> const Position& { return atoms.at(static_cast<std::size_t>(number - 1)); };
        if (index == 1) {
            atoms.push_back({0, 0, 0});
        } else if (index == 2) {
            atoms.push_back({at(row.bondTo)[0] + row.bond, 0, 0});
        } else {
            // The new atom D bonded to A, at the angle D-A-B and (from the
            // fourth on) the dihedral D-A-B-C; the third atom lies in the xy plane.
            const Position& a = at(row.bondTo);
            const Position& b = at(row.angleTo);
            // The first two atoms lie on the x axis: any point off it fixes the plane.
            const Position c = index == 3 ? Position{b[0], b[1] + 1, b[2]} : at(row.thirdTo);
            const double dihedral = index == 3 ? 0 : radians(row.third);
            const Position ab = unit(minus(a, b));
            // The normal stands on the plane of A, B and C, and inPlane points to C's side of the
            // line A-B, so a dihedral of 0 puts D on the same side as C.
            const Position normal = unit(cross(minus(b, c), ab));
            const Position inPlane = cross(normal, ab);
            const double theta = radians(row.angle);
            // The angle is measured from the direction A to B, while ab points away from B, hence
            // the minus. With A at the origin, B at (1, 0, 0), a bond of 2 and an angle of 60, the
            // third atom has d = (-1, 1.73, 0) and lands at (1, 1.73, 0).
            const double d[3] = {-row.bond * std::cos(theta), row.bond * std::sin(theta) * std::cos(dihedral),
                                 row.bond * std::sin(theta) * std::sin(dihedral)};
            // The sums are finished before push_back can move the vector's storage, so the
            // references a and b are still valid in them.
            atoms.push_back({a[0] + d[0] * ab[0] + d[1] * inPlane[0] + d[2] * normal[0],
                             a[1] + d[0] * ab[1] + d[1] * inPlane[1] + d[2] * normal[1],
                             a[2] + d[0] * ab[2] + d[1] * inPlane[2] + d[2] * normal[2]});
        }
    }
    return atoms;
}

std::vector<Position> positionsOfCartesian(const std::vector<std::string>& lines) {
    std::vector<Position> atoms;
    for (const std::string& line : lines) {
        const std::vector<std::string> words = wordsOf(line);
        if (words.size() != 5) return {};
        atoms.push_back({std::stod(words[2]), std::stod(words[3]), std::stod(words[4])});
    }
    return atoms;
}

double largestDistanceDifference(const std::vector<Position>& a, const std::vector<Position>& b) {
    // Infinity exceeds every finite tolerance, so a missing or extra atom cannot pass as a small
    // difference.
    if (a.size() != b.size()) return INFINITY;
    double largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const double da = std::sqrt(dot(minus(a[i], a[j]), minus(a[i], a[j])));
            const double db = std::sqrt(dot(minus(b[i], b[j]), minus(b[i], b[j])));
            largest = std::max(largest, std::abs(da - db));
        }
    }
    return largest;
}

bool sameHandedness(const std::vector<Position>& a, const std::vector<Position>& b) {
    if (a.size() != b.size()) return false;
    // The triple product is six times the tetrahedron's signed volume. Unit steps along x, y and z
    // from p[0] give 1; with the z step turned to -z they give -1.
    const auto volume = [](const std::vector<Position>& p, std::size_t k) {
        return dot(cross(minus(p[1], p[0]), minus(p[2], p[0])), minus(p[k], p[0]));
    };
    for (std::size_t k = 3; k < a.size(); ++k) {
        const double va = volume(a, k), vb = volume(b, k);
        // Near zero the four atoms are almost in one plane and rounding may decide the sign, so
        // such an atom is passed over.
        if (std::abs(va) > 1e-3 && std::abs(vb) > 1e-3 && (va > 0) != (vb > 0)) return false;
    }
    return true;
}

}  // namespace testing_support
