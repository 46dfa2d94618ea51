#pragma once
// Element symbols as HyperChem writes them, and the atomic numbers that a
// GAMESS deck gives as nuclear charges.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace converter {

/// Symbols of hydrogen to xenon, each two characters (a one-letter symbol with
/// its blank); an entry's 1-based index is its atomic number. The last entry,
/// "Xx", is no element: it names the replacement for an unknown symbol.
inline constexpr std::array<std::string_view, 55> ElementTable = {
    "H ", "He", "Li", "Be", "B ", "C ", "N ", "O ", "F ", "Ne",  //
    "Na", "Mg", "Al", "Si", "P ", "S ", "Cl", "Ar", "K ", "Ca",  //
    "Sc", "Ti", "V ", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",  //
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y ", "Zr",  //
    "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",  //
    "Sb", "Te", "I ", "Xe", "Xx",
};

/// Atomic number 1..54 of the symbol in characters 2 and 3 of `symbolField`
/// (" C ", " Cl"), compared exactly and case-sensitively; 0 when there is
/// none. Prints nothing.
std::uint8_t lookUpElement(std::string_view symbolField);

/// The warning line for a symbol not in the table, such as
/// "No such symbol -  D    Replace to Xx  (0)".
std::string unknownSymbolWarning(std::string_view symbolField);

/// lookUpElement, printing the warning line on the console when it gives 0.
std::uint8_t atomicNumberOf(std::string_view symbolField);

}  // namespace converter
