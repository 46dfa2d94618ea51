#pragma once
// A Z-matrix computed from Cartesian coordinates. GAMESS-US prints no
// Z-matrix in the steps of many Z-matrix runs (COORD=ZMTMPC always, COORD=ZMT
// with NZVAR), but every step prints the coordinates of all atoms: the
// restart deck's Z-matrix is computed from them with the connectivity of
// the run's initial Z-matrix, in the form the run's input uses.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace refiner {

struct Point {
    double x = 0, y = 0, z = 0;
};

/// One row of a Z-matrix without its values: the atom, the atoms its bond,
/// angle and third coordinate refer to (1-based; 0 for none), and what the
/// third coordinate is.
struct ZmatrixRow {
    std::string name;
    int bondTo = 0, angleTo = 0, thirdTo = 0;
    /// 0: the third coordinate is a dihedral; +1 or -1: a second bond angle,
    /// the sign telling on which side of the plane the atom lies.
    int thirdKind = 0;
    /// MOPAC's optimisation flags of the three coordinates, as the input set them.
    std::array<int, 3> flags{1, 1, 1};
};

/// Bond length, bond angle and third coordinate of every row, in Angstrom
/// and degrees.
struct ZmatrixValues {
    double bond = 0, angle = 0, third = 0;
};

/// The lines of the log's initial Z-matrix table, as GAMESS-US and Firefly
/// print them:
///  YOUR FULLY SUBSTITUTED Z-MATRIX IS
///  O      3   1.7502514  2  179.7010  1  180.0000  0
/// Answers the row, or nothing for a line that is none.
std::optional<ZmatrixRow> parseZmatrixTableRow(std::string_view line);

/// The row of a Z-matrix line of the input's $DATA (`mopac`: COORD=ZMTMPC's
/// form "name r f a f d f na nb nc"; else COORD=ZMT's "name na r nb a nc d",
/// whose values may be names of variables). `index` is the row's 1-based
/// place. Answers nothing for a line that is none.
std::optional<ZmatrixRow> parseInputZmatrixLine(std::string_view line, std::size_t index, bool mopac);

/// The values of every row from the atoms' positions, in the same order;
/// nothing when a row refers to an atom that is not before it.
std::optional<std::vector<ZmatrixValues>> computeZmatrix(const std::vector<ZmatrixRow>& rows,
                                                         const std::vector<Point>& atoms);

/// The two ways GAMESS programs lay out the lines of their Z-matrix blocks.
enum class ZmatrixLayout {
    GamessUs,  ///<  H      2   1.0631800  1   150.3568000  3   180.0000000  0
    Firefly,   ///<  H        3   0.9948420    1   119.1600000    2     0.0000015    0
};
/// The layout of a line of the log's initial Z-matrix table (its second row
/// on tells it: where its first atom number ends).
ZmatrixLayout layoutOfTableRow(std::string_view line);

/// A deck line of COORD=ZMT, as GAMESS prints the current Z-matrix.
std::string gamessZmatrixLine(const ZmatrixRow& row, const ZmatrixValues& values, std::size_t index,
                              ZmatrixLayout layout);
/// A deck line of COORD=ZMTMPC: "name r f a f d f na nb nc".
std::string mopacZmatrixLine(const ZmatrixRow& row, const ZmatrixValues& values, std::size_t index);

/// The words of `text`, split at any of `separators`.
std::vector<std::string_view> wordsOf(std::string_view text, std::string_view separators = " \t");

/// Reads a real number as GAMESS logs and inputs write it ("-.1191510",
/// "0.7100000000E-03"); false for a word that is none.
bool readRealNumber(std::string_view word, double& value);

/// atan2(y, x), in radians, to double precision, without the math library.
double arcTangent(double y, double x);

/// Parses the atom line of a Cartesian block: name, nuclear charge, x, y, z.
std::optional<Point> parseCartesianLine(std::string_view line, std::string* name = nullptr);

}  // namespace refiner
