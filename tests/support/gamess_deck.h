#pragma once
// An input deck read back the way GAMESS reads it, and the geometry of a
// step of a GAMESS log, so that a test can hold the deck that trovik writes
// against the step it came from: the deck's groups by GAMESS's own card
// rules, its units, its atoms with the images that its point group makes,
// its effective fragments and its FMO atoms, all in Angstrom.
//
// GAMESS reads a deck in two ways. The keyword groups ($CONTRL, $BASIS, ...)
// are searched from the top of the file for a card with column 1 blank, '$'
// in column 2 and the group's name followed by a blank; they end at "$END"
// anywhere. The positional groups ($DATA, $EFRAG, $FMOXYZ, ...) are found
// the same way and then read card by card by a free-format scanner, which
// reads the first 80 columns of a card, splits it at ';', ends its data at
// its last '!' and continues it on the next card at '>'; they end at the
// card whose first word is "$END". Groups are taken in the deck's order, a
// card inside a group being that group's whatever it holds.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/deck_geometry.h"

namespace testing_support {

/// GAMESS-US's bohr, in Angstrom (its input module's conversion factor).
inline constexpr double gamessBohr = 0.52917724924;

/// A deck or a log that cannot be read as GAMESS reads it: what is wrong, and where.
struct DeckError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// One group of a deck: its name upper-cased without the '$' ("DATA"), and
/// its cards as typed, from the card that opens it to the one that ends it.
struct DeckGroup {
    std::string name;
    std::vector<std::string> cards;
    std::size_t firstLine = 0;  ///< 0-based line of the opening card
    bool ended = false;         ///< its $END was found
};

/// A point group as GAMESS names it: "C1", "CS", "CI", "CN", "S2N", "CNH",
/// "CNV", "DN", "DNH", "DND", "T", "TH", "TD", "O" or "OH", with the order
/// of its principal axis (NAXIS; 0 where the name holds no N).
struct PointGroup {
    std::string name = "C1";
    int naxis = 0;
};

/// The number of operations of a point group (C1 1, CNV 2n, DNH 4n, OH 48).
int orderOf(const PointGroup& group);
/// True for C1 and for a group of one operation (CN with NAXIS 1).
bool isC1(const PointGroup& group);

/// An atom, or a named point of a fragment: its name (upper-cased from a
/// deck, as GAMESS keeps it; as printed from a log), nuclear charge (0 for a
/// fragment point), position in Angstrom.
struct DeckAtom {
    std::string name;
    double charge = 0;
    Position at{};
};

/// One effective fragment of $EFRAG, or of a step's fragment block: its
/// FRAGNAME and its named points in order.
struct Fragment {
    std::string fragname;
    std::vector<DeckAtom> points;  ///< Angstrom; empty positions under COORD=INT
    std::vector<Position> typed;   ///< as typed, in the deck's units (decks only)
};

/// The local frame of $DATA's cards -3- and -4-: a blank card (or none, for
/// C1) keeps GAMESS's master frame, z the principal axis, x a two-fold axis,
/// xz the sigma-v plane, xy the sigma-h plane.
struct SymmetryFrame {
    Position origin{0, 0, 0};
    Position u{1, 0, 0}, v{0, 1, 0}, w{0, 0, 1};  ///< the local axes in the input's frame
};

/// A deck as GAMESS reads it.
struct GamessDeck {
    std::vector<DeckGroup> groups;        ///< in the deck's order
    std::vector<std::string> strayCards;  ///< cards of no group (comments, x$data, ...)

    std::string units = "ANGS";    ///< $CONTRL UNITS: ANGS or BOHR
    std::string coord = "UNIQUE";  ///< $CONTRL COORD: UNIQUE, HINT, CART, PRINAXIS, ZMT, ZMTMPC, FRAGONLY
    double bohr = gamessBohr;      ///< Angstrom per bohr used for UNITS=BOHR

    bool hasData = false;      ///< a live $DATA group
    bool basisInData = false;  ///< no $BASIS: GAMESS reads each atom's basis in $DATA
    std::string title;         ///< $DATA's first card, as typed
    PointGroup pointGroup;     ///< $DATA's second card
    SymmetryFrame frame;       ///< cards -3- and -4-
    /// The atoms $DATA gives, in Angstrom (a Z-matrix's placed by its rows, dummies too).
    std::vector<DeckAtom> givenAtoms;
    std::vector<std::vector<std::string>> inlineBasis;  ///< per given atom, the cards of its basis in $DATA
    /// Every atom of the molecule: under COORD=UNIQUE the given atoms and their
    /// images in GAMESS's order; otherwise the given atoms (less dummies), in
    /// the deck's own frame, which GAMESS then turns to its principal axes.
    std::vector<DeckAtom> atoms;

    bool hasEfrag = false;
    std::string efragCoord = "CART";        ///< $EFRAG COORD: CART or INT
    std::vector<std::string> efragOptions;  ///< the option cards before the first FRAGNAME=, as typed
    std::vector<Fragment> fragments;        ///< $EFRAG's fragments in order

    bool fmo = false;                ///< a live $FMO group: the geometry is $FMOXYZ's
    std::vector<DeckAtom> fmoAtoms;  ///< $FMOXYZ, in Angstrom
};

/// Reads a deck (LF or CR LF lines). Throws DeckError where GAMESS would stop
/// reading it (an unknown point group, a word where a number belongs, a
/// $DATA without its $END, ...), and for what this reader does not read:
/// COORD=HINT, a Z-matrix's second bond angle (i4 not 0).
GamessDeck readGamessDeck(std::string_view text);

/// The name of the group that `card` opens, upper-cased without the '$'
/// (" $data" gives "DATA"), or "" when it opens none: column 1 blank, '$' in
/// column 2 and the name up to a blank or the card's end.
std::string groupOpenedBy(std::string_view card);

/// The first group of that name (upper-case, no '$'), or nullptr.
const DeckGroup* findGroup(const GamessDeck& deck, std::string_view name);

/// The value of a keyword in every group of that name, the last one given
/// winning as in GAMESS: upper-cased, except text in single or double quotes,
/// which keeps its case (without the quotes). "" when not given.
std::string keywordValue(const GamessDeck& deck, std::string_view group, std::string_view keyword);

/// The logical cards that GAMESS's free-format scanner makes of these
/// physical cards: 80 columns, split at ';', each ended at its last '!' and
/// continued on the next at '>'. Blank logical cards stay (they end an
/// atom's basis).
std::vector<std::string> freeFormatCards(const std::vector<std::string>& cards);

/// The fields of a logical card, as the scanner takes them: separated by
/// blanks or '='; a comma ends a field, and a comma with no field before it
/// stands for an empty one.
std::vector<std::string> freeFormatFields(std::string_view logicalCard);

/// Every atom that GAMESS generates from these symmetry-unique atoms under
/// `group` in `frame`: for each atom in turn its images under the group's
/// operations in GAMESS's order, each one kept unless it lies within 1e-6
/// bohr of an atom already there; the unique atom itself comes last of its
/// images, as GAMESS lists them.
std::vector<DeckAtom> imagesUnder(const PointGroup& group, const std::vector<DeckAtom>& unique,
                                  const SymmetryFrame& frame = {});

/// The nuclear charge of an element symbol ("C", "Si3", "cl" give 6, 14,
/// 17); 0 for X, BQ and anything unknown.
int chargeOfSymbol(std::string_view name);

/// One optimisation step of a log: what it prints of its geometry.
struct LogStep {
    std::size_t headerLine = 0;         ///< 0-based line of its step header
    std::vector<DeckAtom> allAtoms;     ///< COORDINATES OF ALL ATOMS ARE (ANGS)
    std::vector<DeckAtom> uniqueAtoms;  ///< COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS), where printed
    std::vector<Fragment> fragments;    ///< COORDINATES OF FRAGMENT MULTIPOLE CENTERS, one per FRAGNAME=
    bool allAtomsComplete = false;      ///< the block of all atoms is followed by a line of the log
    bool fragmentsComplete = false;     ///< the fragment block is followed by a line of the log
    PointGroup pointGroup;              ///< the group the run ran in, as the log says before the step
};

/// Every step of a log, from each step header to the next.
std::vector<LogStep> readLogSteps(std::string_view log);

/// Which step readLogStep answers.
enum class WhichStep {
    kept,   ///< the step after trovik's FINAL STEP banner, or else the last complete step
    first,  ///< the first step
};

/// One step of a log; throws DeckError when the log holds no such step.
LogStep readLogStep(std::string_view log, WhichStep which);

/// Every atom as GAMESS made them of the deck, before the first step: the
/// table "ATOM ATOMIC COORDINATES (BOHR)" it prints once, in Angstrom (in
/// the master frame it turned the molecule to); empty where it is not printed.
std::vector<DeckAtom> readLogInputAtoms(std::string_view log);

/// The point group that the run ran in, as the log says it last before
/// line `beforeLine`: "THE POINT GROUP IS CNV, NAXIS= 2, ORDER= 4", or else
/// "THE POINT GROUP OF THE MOLECULE IS CNV" and the order of its axis.
PointGroup logPointGroup(const std::vector<std::string>& lines, std::size_t beforeLine);

/// The largest distance between atoms of the same place in `a` and `b`;
/// infinite when the counts or a nuclear charge differ.
double largestDistanceInOrder(const std::vector<DeckAtom>& a, const std::vector<DeckAtom>& b);

/// The largest distance from an atom of either list to the nearest atom of
/// the same nuclear charge in the other; infinite when the counts differ.
/// For images, whose order may differ between two readers.
double largestDistanceAsSets(const std::vector<DeckAtom>& a, const std::vector<DeckAtom>& b);

/// The largest distance from a point of a deck's fragment to the point of
/// the same name in the same fragment of a step (the k-th FRAGNAME= block for
/// the k-th fragment; points the deck does not name are ignored); infinite
/// when the fragment counts or a FRAGNAME differ or a point is not printed.
double largestFragmentDistance(const std::vector<Fragment>& deck, const std::vector<Fragment>& step);

/// The positions alone, for the helpers of deck_geometry.h.
std::vector<Position> positionsOf(const std::vector<DeckAtom>& atoms);

}  // namespace testing_support
