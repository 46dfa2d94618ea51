#include "converter/element_table.h"

#include <gtest/gtest.h>

namespace converter {
namespace {

TEST(ElementTable, LooksUpSymbolsExactlyAsHyperChemWritesThem) {
    struct Case {
        std::string_view symbolField;
        int want;
    };
    const Case cases[] = {
        {" H ", 1},  {" C ", 6}, {" Cl", 17}, {" Br", 35}, {" Zn", 30}, {" I ", 53}, {" Xe", 54},
        {"xH ", 1},   // the character in front takes no part
        {" C x", 6},  // a longer field is cut to three characters
        {" c ", 0},  {" CL", 0}, {" Xx", 0},  {" D ", 0},  {" C", 0},  // cut short by the line end: no
                                                                       // trailing blank, no match
        {" ", 0},    {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbolField);
        EXPECT_EQ(c.want, lookUpElement(c.symbolField));
    }
}

TEST(ElementTable, KnowsEveryElementFromHydrogenToOganesson) {
    // The atomic numbers as chemistry has them, typed apart from the table.
    struct Case {
        std::string_view symbolField;
        int want;
    };
    const Case cases[] = {
        // Every one-letter symbol, with its blank.
        {" B ", 5},   {" N ", 7},   {" O ", 8},   {" F ", 9},   {" P ", 15},  {" S ", 16},  {" K ", 19},
        {" V ", 23},  {" Y ", 39},  {" W ", 74},  {" U ", 92},
        // Beyond xenon: the heavy complexes and the sixth and seventh periods.
        {" Cs", 55},  {" Ba", 56},  {" La", 57},  {" Ce", 58},  {" Nd", 60},  {" Gd", 64},  {" Yb", 70},
        {" Lu", 71},  {" Hf", 72},  {" Re", 75},  {" Os", 76},  {" Ir", 77},  {" Pt", 78},  {" Au", 79},
        {" Hg", 80},  {" Tl", 81},  {" Pb", 82},  {" Bi", 83},  {" Po", 84},  {" At", 85},  {" Rn", 86},
        {" Fr", 87},  {" Ra", 88},  {" Ac", 89},  {" Th", 90},  {" Pa", 91},  {" Np", 93},  {" Pu", 94},
        {" Am", 95},  {" Cf", 98},  {" Fm", 100}, {" Md", 101}, {" No", 102}, {" Lr", 103}, {" Rf", 104},
        {" Db", 105}, {" Sg", 106}, {" Bh", 107}, {" Hs", 108}, {" Mt", 109}, {" Ds", 110}, {" Rg", 111},
        {" Cn", 112}, {" Nh", 113}, {" Fl", 114}, {" Mc", 115}, {" Lv", 116}, {" Ts", 117}, {" Og", 118},
        // No elements: deuterium, HyperChem's lone pair, old placeholder
        // names, wrong case, a one-letter symbol without its blank.
        {" Lp", 0},   {" Uu", 0},   {" Uuo", 0},  {" PT", 0},   {" pt", 0},   {" W", 0},    {" Q ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbolField);
        EXPECT_EQ(c.want, lookUpElement(c.symbolField));
    }
}

TEST(ElementTable, EveryEntryIsItsOwnAtomicNumber) {
    for (std::size_t i = 0; i + 1 < ElementTable.size(); ++i) {
        SCOPED_TRACE(ElementTable[i]);
        std::string symbolField(1, ' ');
        symbolField += ElementTable[i];
        EXPECT_EQ(i + 1, lookUpElement(symbolField));
    }
}

TEST(ElementTable, EveryPairOfBytesMatchesOnlyTheEntryWithThoseTwoCharacters) {
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const char symbolField[] = {' ', static_cast<char>(first), static_cast<char>(second)};
            const std::string_view symbol(symbolField + 1, 2);
            int want = 0;
            for (std::size_t i = 0; i + 1 < ElementTable.size(); ++i) {
                if (ElementTable[i] == symbol) want = static_cast<int>(i + 1);
            }
            ASSERT_EQ(want, lookUpElement(std::string_view(symbolField, 3))) << first << " " << second;
        }
    }
}

TEST(ElementTable, WarningNamesTheFieldAndItsReplacement) {
    EXPECT_EQ("No such symbol -  D    Replace to Xx  (0)", unknownSymbolWarning(" D "));
    EXPECT_EQ("No such symbol -  C   Replace to Xx  (0)", unknownSymbolWarning(" C"));
    EXPECT_EQ("No such symbol -  Rf   Replace to Xx  (0)", unknownSymbolWarning(" Rf"));
}

}  // namespace
}  // namespace converter
