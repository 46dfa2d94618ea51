#pragma once
// A restart deck's geometry as a chemist's program would read it: the
// Cartesian lines of $DATA, or its Z-matrix (GAMESS's form or MOPAC's)
// turned back into Cartesian coordinates, so that a test can hold it
// against the coordinates of the step it came from.

#include <array>
#include <string>
#include <vector>

namespace testing_support {

using Position = std::array<double, 3>;

/// The positions of a Z-matrix's lines, one atom a line; empty when a line
/// is not of either form.
std::vector<Position> positionsOfZmatrix(const std::vector<std::string>& lines);

/// The positions of Cartesian lines: name, nuclear charge, x, y, z.
std::vector<Position> positionsOfCartesian(const std::vector<std::string>& lines);

/// The largest difference between the distance of two atoms in `a` and
/// the same two in `b` (the same number of atoms), in the units given.
double largestDistanceDifference(const std::vector<Position>& a, const std::vector<Position>& b);

/// True when `a` and `b` have the same handedness: for every atom from the
/// fourth on, the signed volume it spans with the first three atoms has the
/// same sign in both (where it is not near zero). Distances alone cannot
/// tell a molecule from its mirror image; a dihedral of the wrong sign can.
bool sameHandedness(const std::vector<Position>& a, const std::vector<Position>& b);

}  // namespace testing_support
