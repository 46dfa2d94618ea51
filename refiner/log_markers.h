#pragma once
// The GAMESS log lines that trovik recognises. Every comparison is exact,
// byte for byte and case-sensitive, at the start of the line unless said.

#include <string_view>

namespace refiner::markers {

/// GAMESS echoes each input card behind a 12-character lead-in, so the card's
/// own text starts in column 13:
///  INPUT CARD> $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE NZVAR=5 $END
inline constexpr std::string_view echoedCard = " INPUT C";
inline constexpr std::size_t cardTextColumn = 12;  ///< 0-based start of the card's text
inline constexpr std::size_t maxLine = 200;        ///< characters of a line that count

/// The group of the molecule; GAMESS finds it, as every group, by " $DATA"
/// in a card's first columns (see gamess_cards.h).
inline constexpr std::string_view dataGroup = "$DATA";
/// Looked for anywhere in the point-group line after $DATA:   C1
inline constexpr std::string_view pointGroupC1Lower = "c1";
inline constexpr std::string_view pointGroupC1Upper = "C1";
/// The group whose COORD= and UNITS= say how the geometry is given:
///  INPUT CARD> $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE
///  INPUT CARD>         COORD=ZMT NZVAR=0 $END
inline constexpr std::string_view contrlGroup = "$CONTRL";
/// The step headers, one line at the start of every optimisation step, in
/// the three forms that GAMESS and its relatives have printed. Each is told
/// by its first 8 characters; the newest form needs the rest of its text.
///
/// GAMESS before mid-2005, PC GAMESS and early Firefly start each step on a
/// new page, with the page-eject '1' in column 1:
/// 1NSERCH=   3
inline constexpr std::string_view stepHeader = "1NSERCH=";
/// Firefly from 8.1.1 on dropped the page eject (energy lines, which begin
/// with ten blanks, are no headers):
///  NSERCH=   3
inline constexpr std::string_view fireflyStepHeader = " NSERCH=";
/// GAMESS-US since mid-2005:
///  BEGINNING GEOMETRY SEARCH POINT NSERCH=   3 ...
inline constexpr std::string_view searchPointStepHeader = " BEGINNING GEOMETRY SEARCH POINT NSERCH=";
/// How many leading characters decide whether a line may be a step header.
inline constexpr std::size_t stepHeaderPrefix = 8;

/// Starts the final Z-matrix block (internal coordinates):
///  THE CURRENT FULLY SUBSTITUTED Z-MATRIX IS
inline constexpr std::string_view zmatrixBlock = " THE CURRENT FULLY SUBSTITUTED Z-MATRIX IS";
/// Starts the table of the run's initial Z-matrix, printed once before the
/// first step; its rows give the connectivity of a Z-matrix that the steps
/// do not print:
///  YOUR FULLY SUBSTITUTED Z-MATRIX IS
///  O      3   1.7502514  2  179.7010  1  180.0000  0
inline constexpr std::string_view initialZmatrixTable = " YOUR FULLY SUBSTITUTED Z-MATRIX IS";
/// Starts the Cartesian block of a molecule with symmetry:
///  COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)
inline constexpr std::string_view uniqueAtomsBlock = " COORDINATES OF SYMMETRY UNIQUE ATOMS";
/// Starts the Cartesian block of every atom; the only one printed for C1:
///  COORDINATES OF ALL ATOMS ARE (ANGS)
inline constexpr std::string_view allAtomsBlock = " COORDINATES OF ALL ATOMS ARE";
/// Ends a Cartesian block; also what the block markers begin with.
inline constexpr std::string_view coordinatesWord = " COORDINATES";
/// Starts the block of the effective fragments' points of a QM/EFP or an
/// EFP-only run, one FRAGNAME= line and its points for each fragment, in
/// the order of $EFRAG; an empty line ends it:
///  COORDINATES OF FRAGMENT MULTIPOLE CENTERS (ANGS)
///  MULTIPOLE NAME        X              Y              Z
///  ------------------------------------------------------------
///  FRAGNAME=WATER
///  O1               -1.4265598745  -0.0000439649  -2.5644754239
inline constexpr std::string_view fragmentBlock = " COORDINATES OF FRAGMENT MULTIPOLE CENTERS";
inline constexpr std::string_view fragmentName = " FRAGNAME=";

/// A step's SCF energy, and the energy and gradient of the search at the
/// step, which CI, MP2 or TDDFT runs set apart from the SCF's:
///  FINAL R-B3LYP ENERGY IS     -382.0506677654 AFTER   8 ITERATIONS
///  NSERCH:   6  E=     -382.0506677654  GRAD. MAX=  0.0000391  R.M.S.=  0.0000132
inline constexpr std::string_view finalEnergy = " FINAL ";
inline constexpr std::string_view energyIs = "ENERGY IS";
inline constexpr std::string_view searchEnergyLine = " NSERCH:";
/// The run's basis and electrons, printed in its head:
///  NUMBER OF CARTESIAN GAUSSIAN BASIS FUNCTIONS =   60
///  NUMBER OF OCCUPIED ORBITALS (ALPHA)          =   35
inline constexpr std::string_view basisFunctionsLine = " NUMBER OF CARTESIAN GAUSSIAN BASIS FUNCTIONS =";
inline constexpr std::string_view alphaOrbitalsLine = " NUMBER OF OCCUPIED ORBITALS (ALPHA)";
inline constexpr std::string_view betaOrbitalsLine = " NUMBER OF OCCUPIED ORBITALS (BETA )";

/// Ends the banner over an SCF calculation's settings, among them the
/// convergence threshold, whatever the method printed before it:
///           RHF SCF CALCULATION
///           R-PBE0     SCF CALCULATION
///                R-PM3 SCF CALCULATION
/// GAMESS-US since 2003 prints it in every step; GAMESS of the 1990s, PC
/// GAMESS and Firefly only in the first, their later steps going straight to
/// the iteration table. Blanks may follow it on the line.
inline constexpr std::string_view scfBannerEnd = " SCF CALCULATION";
/// Heads the table of SCF iterations, which runs to the next blank line:
///  ITER EX DEM  TOTAL ENERGY      E CHANGE  DENSITY CHANGE     ORB. GRAD
inline constexpr std::string_view scfIterationTable = " ITER EX";

/// The banner put in front of the last step in the trimmed log.
inline constexpr std::string_view finalStepBanner =
    "**************************** FINAL STEP ****************************";

}  // namespace refiner::markers
