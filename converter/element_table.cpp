#include "converter/element_table.h"

#include <array>
#include <string>

#include "common/console.h"

namespace converter {

namespace {

constexpr std::size_t symbolFieldLength = 3;
constexpr std::size_t lastElement = ElementTable.size() - 1;  // oganesson, 118

// Every symbol of the table is an upper-case letter and a lower-case letter
// or a blank: 26 * 27 pairs, each given its atomic number (0 for none), so
// that a lookup is one index, not a search.
constexpr std::size_t secondLetters = 27;  // the blank, then 'a' to 'z'

/// The pair's place in the index, or -1 for a pair no symbol can be.
constexpr int pairIndex(char first, char second) {
    if (first < 'A' || first > 'Z') return -1;
    const int secondIndex = second == ' ' ? 0 : (second >= 'a' && second <= 'z' ? second - 'a' + 1 : -1);
    if (secondIndex < 0) return -1;
    return (first - 'A') * static_cast<int>(secondLetters) + secondIndex;
}

constexpr auto atomicNumberIndex = [] {
    std::array<std::uint8_t, 26 * secondLetters> index{};
    for (std::size_t i = 0; i < lastElement; ++i) {
        index[static_cast<std::size_t>(pairIndex(ElementTable[i][0], ElementTable[i][1]))] =
            static_cast<std::uint8_t>(i + 1);
    }
    return index;
}();

}  // namespace

std::uint8_t lookUpElement(std::string_view symbolField) {
    // The first character stands in front of the symbol (a blank, normally)
    // and takes no part; a field cut short leaves a shorter symbol, which
    // matches nothing, since every entry has two characters.
    if (symbolField.size() < symbolFieldLength) return 0;
    const int index = pairIndex(symbolField[1], symbolField[2]);
    return index < 0 ? 0 : atomicNumberIndex[static_cast<std::size_t>(index)];
}

std::string unknownSymbolWarning(std::string_view symbolField) {
    std::string line = "No such symbol - ";
    line += symbolField.substr(0, symbolFieldLength);
    line += "   Replace to ";
    line += ElementTable.back();
    line += "  (0)";
    return line;
}

std::uint8_t atomicNumberOf(std::string_view symbolField) {
    const std::uint8_t number = lookUpElement(symbolField);
    if (number == 0) common::console().writeLine(unknownSymbolWarning(symbolField));
    return number;
}

}  // namespace converter
