#pragma once
// Element symbols as HyperChem writes them, and the atomic numbers that a
// GAMESS deck gives as nuclear charges.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace converter {

/// The IUPAC symbols of hydrogen to oganesson, each two characters (a
/// one-letter symbol with its blank); an entry's 1-based index is its atomic
/// number. The last entry, "Xx", is no element: it names the replacement for
/// an unknown symbol.
inline constexpr std::array<std::string_view, 119> ElementTable = {
    "H ", "He", "Li", "Be", "B ", "C ", "N ", "O ", "F ", "Ne",  //   1-10
    "Na", "Mg", "Al", "Si", "P ", "S ", "Cl", "Ar", "K ", "Ca",  //  11-20
    "Sc", "Ti", "V ", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",  //  21-30
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y ", "Zr",  //  31-40
    "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",  //  41-50
    "Sb", "Te", "I ", "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",  //  51-60
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb",  //  61-70
    "Lu", "Hf", "Ta", "W ", "Re", "Os", "Ir", "Pt", "Au", "Hg",  //  71-80
    "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",  //  81-90
    "Pa", "U ", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm",  //  91-100
    "Md", "No", "Lr", "Rf", "Db", "Sg", "Bh", "Hs", "Mt", "Ds",  // 101-110
    "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og",              // 111-118
    "Xx",
};

/// Atomic number 1..118 of the symbol in characters 2 and 3 of `symbolField`
/// (" C ", " Cl"), compared exactly and case-sensitively; 0 when there is
/// none. Prints nothing.
std::uint8_t lookUpElement(std::string_view symbolField);

/// The warning line for a symbol not in the table, such as
/// "No such symbol -  D    Replace to Xx  (0)".
std::string unknownSymbolWarning(std::string_view symbolField);

/// lookUpElement, printing the warning line on the console when it gives 0.
std::uint8_t atomicNumberOf(std::string_view symbolField);

}  // namespace converter
