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
        {" c ", 0},  {" CL", 0}, {" Cs", 0},  {" Xx", 0},  {" D ", 0},  {" C", 0},  // cut short by the line end: no
                                                                                    // trailing blank, no match
        {" ", 0},    {"", 0},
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
