// The Z-matrix arithmetic of trovik, without the math library: its
// arc tangent against the library's, the numbers of GAMESS's inputs, and a
// Z-matrix computed from known positions.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "refiner/zmatrix.h"

namespace {

TEST(Zmatrix, ArcTangentIsTheLibrarysToDoublePrecision) {
    // Every quadrant, the axes, and ratios from tiny to huge.
    const double magnitudes[] = {0, 1e-300, 1e-12, 0.19891, 0.5, 1 - 1e-16, 1, 1 + 1e-16, 2, 5.0273, 1e12, 1e300};
    for (const double a : magnitudes) {
        for (const double b : magnitudes) {
            for (const double sy : {1.0, -1.0}) {
                for (const double sx : {1.0, -1.0}) {
                    const double y = sy * a, x = sx * b;
                    if (a == 0 && b == 0) continue;
                    EXPECT_NEAR(std::atan2(y, x), refiner::arcTangent(y, x), 4e-16 * std::numbers::pi)
                        << "atan2(" << y << ", " << x << ")";
                }
            }
        }
    }
    EXPECT_EQ(0.0, refiner::arcTangent(0, 0));
}

TEST(Zmatrix, NumbersAsInputsAndLogsWriteThem) {
    struct Case {
        const char* text;
        bool number;
        double value;
    };
    const Case cases[] = {
        {"-.1191510", true, -0.119151}, {"1.3094810", true, 1.309481}, {"0.7100000000E-03", true, 0.00071},
        {"+2", true, 2},                {"5.", true, 5},               {"1e5", true, 1e5},
        {"rOH1", false, 0},             {"-", false, 0},               {".", false, 0},
        {"1.2.3", false, 0},            {"1E", false, 0},              {"1,5", false, 0},
        {"inf", false, 0},              {"", false, 0},
    };
    for (const Case& c : cases) {
        double value = 0;
        EXPECT_EQ(c.number, refiner::readRealNumber(c.text, value)) << c.text;
        if (c.number) {
            EXPECT_DOUBLE_EQ(c.value, value) << c.text;
        }
    }
}

TEST(Zmatrix, ComputedFromPositionsInBothForms) {
    // Positions with a known connectivity: a bond, an angle and a dihedral
    // of 90 degrees, whose sign is the one GAMESS's own table shows for the
    // same kind of turn (checked on the initial Z-matrix of real logs).
    const std::vector<refiner::Point> atoms = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}};
    const auto row = [](const char* name, int bondTo, int angleTo, int thirdTo) {
        refiner::ZmatrixRow r;
        r.name = name;
        r.bondTo = bondTo;
        r.angleTo = angleTo;
        r.thirdTo = thirdTo;
        return r;
    };
    std::vector<refiner::ZmatrixRow> rows = {row("O", 0, 0, 0), row("H", 1, 0, 0), row("H", 2, 1, 0), row("O", 3, 2, 1)};
    const auto values = refiner::computeZmatrix(rows, atoms);
    ASSERT_TRUE(values);
    EXPECT_NEAR(1.0, (*values)[1].bond, 1e-15);
    EXPECT_NEAR(90.0, (*values)[2].angle, 1e-12);
    EXPECT_NEAR(90.0, (*values)[3].third, 1e-12);
    EXPECT_EQ(" O   ", refiner::gamessZmatrixLine(rows[0], (*values)[0], 1, refiner::ZmatrixLayout::GamessUs));
    EXPECT_EQ(" O      3   1.0000000  2    90.0000000  1    90.0000000  0",
              refiner::gamessZmatrixLine(rows[3], (*values)[3], 4, refiner::ZmatrixLayout::GamessUs));
    EXPECT_EQ(" O        3   1.0000000    2    90.0000000    1    90.0000000    0",
              refiner::gamessZmatrixLine(rows[3], (*values)[3], 4, refiner::ZmatrixLayout::Firefly));
    EXPECT_EQ("H     1.0000000 1     0.0000000 0     0.0000000 0     1     0     0",
              refiner::mopacZmatrixLine(rows[1], (*values)[1], 2));
    // A row that refers to itself or to a later atom gives no Z-matrix.
    rows[3].thirdTo = 4;
    EXPECT_FALSE(refiner::computeZmatrix(rows, atoms));
}

TEST(Zmatrix, TheLogsTableRowsAndTheirLayout) {
    const auto row = refiner::parseZmatrixTableRow(" H      2   1.0631800  1  150.3568  3  180.0000  0");
    ASSERT_TRUE(row);
    EXPECT_EQ("H", row->name);
    EXPECT_EQ(2, row->bondTo);
    EXPECT_EQ(1, row->angleTo);
    EXPECT_EQ(3, row->thirdTo);
    EXPECT_EQ(0, row->thirdKind);
    EXPECT_TRUE(refiner::parseZmatrixTableRow(" C   "));
    EXPECT_FALSE(refiner::parseZmatrixTableRow(" THE MOMENTS OF INERTIA ARE (AMU-ANGSTROM**2)"));
    EXPECT_FALSE(refiner::parseZmatrixTableRow(""));
    EXPECT_EQ(refiner::ZmatrixLayout::GamessUs, refiner::layoutOfTableRow(" O      1   0.9880668"));
    EXPECT_EQ(refiner::ZmatrixLayout::Firefly, refiner::layoutOfTableRow(" O        1   1.1962565"));
}

}  // namespace
