#pragma once
// A true restart: what GAMESS computed for the kept step, carried into the
// deck from the PUNCH file beside the log (mol.dat), so that the restarted
// job does not repeat it. The kept step's own orbitals ($VEC, read with
// GUESS=MOREAD), its gradient ($GRAD, which saves the first gradient) and
// the search's Hessian at that point ($HESS, read with HESS=READ); nothing
// of another step, ever.
//
// A block of the punch file belongs to the kept step when its coordinates
// are the very lines the log prints for the step (GAMESS writes both with
// one routine); the final block's groups belong to the last computed step,
// matched by energy: a $VEC by the step's SCF energy (FINAL ... ENERGY IS),
// a $GRAD or $HESS by the step's search energy (NSERCH: n  E= ...).
//
// Only a deck that GAMESS reads without turning it carries them: GAMESS
// does not turn $VEC, $HESS or $GRAD with the atoms, and COORD=UNIQUE is
// the one way to read them in the run's own frame.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "refiner/punch_file.h"

namespace refiner {

struct RefinerRun;

/// What the log says of the kept step and of the run, for matching it with
/// the punch file's blocks.
struct KeptStepFacts {
    int nserch = -1;            ///< the step's NSERCH, as its header prints it
    std::string scfEnergy;      ///< FINAL ... ENERGY IS <this>, the step's first
    std::string searchEnergy;   ///< NSERCH:   n  E= <this>
    std::uint32_t basisFunctions = 0;  ///< NUMBER OF CARTESIAN GAUSSIAN BASIS FUNCTIONS, of the run's head
    std::uint32_t alphaElectrons = 0;  ///< NUMBER OF OCCUPIED ORBITALS (ALPHA)
    std::uint32_t betaElectrons = 0;   ///< NUMBER OF OCCUPIED ORBITALS (BETA )
    /// The first Cartesian block of the job's first step, as printed.
    std::vector<std::string> firstStepAtoms;
};

/// A part of the punch file that goes into the deck as it stands.
struct CarriedLines {
    ByteRange lines;
    bool any() const { return !lines.empty(); }
};

/// What the deck carries from the punch file.
struct PunchCarry {
    bool tried = false;         ///< a punch file was read for the deck
    bool zmatrixDeck = false;   ///< the deck is a Z-matrix, which carries nothing
    bool belongsToLog = false;  ///< one of its blocks is the kept step's, or a group of its final block
    /// The orbitals: the $VEC's cards, or for a UHF set of occupied orbitals
    /// the opening card, the alpha and beta vectors wanted, and the $END card.
    std::vector<CarriedLines> orbitals;
    std::uint32_t norb = 0;     ///< NORB= for $GUESS; 0: none written
    std::string noOrbitalsWhy;  ///< why the orbitals are not carried where the step's punch holds some
    CarriedLines gradient;
    CarriedLines hessian;
    bool carries() const { return !orbitals.empty() || gradient.any() || hessian.any(); }
};

/// Reads the punch file beside the log once, when there is one and the
/// deck can take what it holds, and decides what the deck carries.
void findCarriedGroups(RefinerRun& run);

/// The lines of the run that say what was carried, or why nothing was.
void reportCarried(RefinerRun& run);

/// Appends the carried groups to the deck, each card as the punch file has
/// it, and the $GUESS and $STATPT cards that read them where the input has
/// no such group.
void writeCarriedGroups(RefinerRun& run);

/// The card of $GUESS or $STATPT as the carried groups need it: GUESS=MOREAD
/// with NORB=, HESS=READ. `card`: upper-cased, its group open on it.
std::string withCarriedKeywords(const RefinerRun& run, std::string_view group, std::string_view card, bool opening);

}  // namespace refiner
