#include "converter/element_table.h"

#include <string>

#include "common/console.h"

namespace converter {

namespace {

constexpr std::size_t symbolFieldLength = 3;
constexpr std::size_t lastElement = 54;  // xenon

}  // namespace

std::uint8_t lookUpElement(std::string_view symbolField) {
    symbolField = symbolField.substr(0, symbolFieldLength);
    // The first character stands in front of the symbol (a blank, normally)
    // and takes no part; a field cut short leaves a shorter symbol, which
    // matches nothing, since every entry has two characters.
    const std::string_view symbol = symbolField.size() > 1 ? symbolField.substr(1) : std::string_view();
    for (std::size_t i = 0; i < lastElement; ++i) {
        if (ElementTable[i] == symbol) return static_cast<std::uint8_t>(i + 1);
    }
    return 0;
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
