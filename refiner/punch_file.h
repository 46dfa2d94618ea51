#pragma once
// GAMESS's PUNCH file, the mol.dat that GAMESS-US writes beside mol.log: one
// pass over it finds its jobs, the blocks of each job's geometry search and
// the groups of cards in each block, and records where they lie. It keeps
// byte offsets, a few counts and the numbers the markers print, never a
// group's cards: a caller copies those byte for byte from the offsets.
//
// What the file holds, job after job:
//   $DATA                          the job's input geometry, punched first;
//   ...                            groups of no search (a single point's $VEC)
//  -------------------- DATA FROM NSERCH=   0 --------------------
//   COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)
//  --- CLOSED SHELL ORBITALS --- GENERATED AT Mon Aug 14 12:07:52 2017
//  divinylbenzene
//  E(R-B3LYP)=     -382.0506353326, E(NUC)=  445.9370123699,   17 ITERS
//   $VEC ... $END                  every orbital at step 0, the occupied ones later
//   $GRAD ... $END                 E=, GMAX=, GRMS=
//   THE APPROXIMATE HESSIAN IS     (with NPUN=1 or 3 in $STATPT)
//   $HESS ... $END
//  -------------------- DATA FROM NSERCH=   1 --------------------
//  ...
//  ----- RESULTS FROM SUCCESSFUL RHF      GEOMETRY SEARCH -----
//  ----- COORDS, ORBS, GRADIENT, AND APPROX. HESSIAN -----
//                                  (or RESULTS FROM *-*-*INCOMPLETE*-*-*, whose
//                                  coordinates are the next predicted ones)
//  --- OPTIMIZED RHF      MO-S --- GENERATED AT ...
//  E=     -382.0506677654, E(NUC)=  445.7805443109
//   $VEC ... $END   $GRAD ... $END
//   CAUTION, APPROXIMATE HESSIAN!
//   $HESS                          title card: ENERGY IS ... E(NUC) IS ...
//
// A step's coordinates in the punch file are the very lines its log prints
// for the step: GAMESS writes both with one routine and one format
// (1X,A8,A2,F5.1,3F15.10), so every character matches, a "-0.0000000000"
// too (checked on every step of the real jobs). sameCoordinates therefore
// compares the printed text, not values, and nothing of another geometry
// can pass for the step's.
//
// The file is read under the common text rules (common/dos_text.h): a line
// ends at CR LF, LF or CR, and a Ctrl-Z ends the file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos_text.h"

namespace refiner {

/// Bytes [from, to) of the punch file, whole lines with their line ends.
struct ByteRange {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    bool empty() const { return from == to; }
    bool operator==(const ByteRange&) const = default;
};

/// A number as GAMESS printed it: the text, as matching with the log needs,
/// and its value where the text is a number ("********" is none).
struct PrintedNumber {
    std::string text;
    bool isNumber = false;
    double value = 0;
    bool operator==(const PrintedNumber&) const = default;
};

/// A group of cards, from its opening card ( $VEC) to its $END card.
struct PunchGroup {
    bool found = false;
    /// Its $END card is there. A group that the end of the file cuts off (a
    /// killed job), or that the next job's $DATA or the next block begins
    /// inside, is incomplete and belongs to nothing.
    bool complete = false;
    ByteRange cards;  ///< the opening card to the $END card's line end; for an incomplete group, the lines it has
    bool operator==(const PunchGroup&) const = default;
};

/// The rows of a $VEC or a $HESS, which GAMESS numbers in columns 1-5
/// (I2,I3: the row modulo 100, the line within the row modulo 1000) and fills
/// with up to five numbers a line (5E15.8):
///  1  1 6.99296653E-01 3.15679710E-02-9.07968296E-04 1.97107144E-05 0.00000000E+00
struct NumberedRows {
    /// Every line numbered and filled so, and every row of one length. The
    /// counts below hold only for regular rows.
    bool regular = false;
    /// The rows closed by the next row or by the $END card: a row that the
    /// end of the file cuts off is not counted.
    std::uint32_t rows = 0;
    std::uint32_t length = 0;  ///< the numbers of each row: the basis functions of a vector
    /// UHF punches the alpha orbitals and then the beta ones, numbered from 1
    /// again, in one $VEC: the rows of the first set, and where the second
    /// begins (its first line), 0 rows for one set alone. A first set of a
    /// multiple of 100 vectors numbers its next row as 1 either way: such a
    /// second set is taken for more rows of the first.
    std::uint32_t firstSetRows = 0;
    std::uint64_t secondSetOffset = 0;
    bool hasSecondSet() const { return secondSetOffset != 0; }
    std::uint32_t secondSetRows() const { return hasSecondSet() ? rows - firstSetRows : 0; }
    bool operator==(const NumberedRows&) const = default;
};

/// What the heading above a $VEC says of its orbitals.
enum class OrbitalsKind {
    None,         ///< no heading in the block before the $VEC
    ClosedShell,  ///< --- CLOSED SHELL ORBITALS --- GENERATED AT ...   (RHF)
    OpenShell,    ///< --- OPEN SHELL ORBITALS --- GENERATED AT ...     (UHF: two sets; ROHF: one)
    Optimized,    ///< --- OPTIMIZED RHF      MO-S --- GENERATED AT ... (a search's final block)
    Other,        ///< another heading: --- GVB ORBITALS ---, MCSCF's natural orbitals
};

/// A $VEC and the heading punched above it.
struct PunchOrbitals {
    PunchGroup group;
    OrbitalsKind kind = OrbitalsKind::None;
    ByteRange heading;   ///< from the "--- " line to the $VEC card: the lines that title the orbitals
    std::string method;  ///< "R-B3LYP" of E(R-B3LYP)=; empty for E= (the final block)
    /// E(...)= or E= of the heading: the SCF energy, 0.0000000000 where the
    /// SCF did not converge.
    PrintedNumber energy;
    PrintedNumber nuclearRepulsion;  ///< E(NUC)=
    NumberedRows vectors;            ///< the vectors, of vectors.length basis functions each
    /// GAMESS punches E(...)= 0 for an SCF that did not converge.
    bool unconvergedScf() const { return energy.isNumber && energy.value == 0; }
    bool operator==(const PunchOrbitals&) const = default;
};

/// A $GRAD, whose first card holds the energy and the gradient's size:
/// E=     -382.0506353326  GMAX=   0.0013457  GRMS=   0.0004696
struct PunchGradient {
    PunchGroup group;
    PrintedNumber energy;   ///< E=
    PrintedNumber maximum;  ///< GMAX=
    PrintedNumber rms;      ///< GRMS=
    std::uint32_t atomLines = 0;  ///< the cards after the first, one per atom (and per fragment line)
    bool operator==(const PunchGradient&) const = default;
};

/// A $HESS, whose title card holds the energy it was made at:
/// ENERGY IS     -382.0506677654 E(NUC) IS      445.7805443109
struct PunchHessian {
    PunchGroup group;
    /// The search's updated Hessian: preceded by " CAUTION, APPROXIMATE
    /// HESSIAN!" (the final block) or " THE APPROXIMATE HESSIAN IS" (a step's).
    bool approximate = false;
    PrintedNumber energy;            ///< ENERGY IS
    PrintedNumber nuclearRepulsion;  ///< E(NUC) IS
    NumberedRows rows;               ///< one row per Cartesian coordinate, as long as there are rows
    bool operator==(const PunchHessian&) const = default;
};

/// A block's coordinates, as the step's log prints them:
///  COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)      (or OF ALL ATOMS ARE)
///    ATOM   CHARGE       X              Y              Z
///  ------------------------------------------------------------
///  C           6.0  -1.4141666009   0.2368055361   0.0000000000
struct PunchCoordinates {
    bool found = false;
    /// The atom lines end at a whole line that is none (the orbitals'
    /// heading): the end of the file may have cut off more atoms.
    bool complete = false;
    ByteRange heading;  ///< the three heading lines
    ByteRange atoms;    ///< the atom lines (1X,A8,A2,F5.1,3F15.10); fragments and the rest after them are not included
    std::uint32_t atomLines = 0;
    bool operator==(const PunchCoordinates&) const = default;
};

enum class PunchBlockKind {
    JobStart,       ///< a job's $DATA copy, with the groups before its first search point
    SearchPoint,    ///< -------------------- DATA FROM NSERCH=   n --------------------
    SearchResults,  ///< ----- RESULTS FROM SUCCESSFUL ... GEOMETRY SEARCH ----- (or INCOMPLETE)
};

/// One block of a job: its lines up to the next block's, and the first group
/// of each kind punched in it (a later one of the same kind, such as the
/// Hessian that HSSEND computes after the final block's, is passed over).
struct PunchBlock {
    PunchBlockKind kind = PunchBlockKind::JobStart;
    std::size_t job = 0;        ///< 0 for the file's first $DATA copy
    std::uint64_t line = 0;     ///< the number of the block's first line, counted from 1
    ByteRange lines;            ///< from its first line to the next block's
    int nserch = -1;            ///< SearchPoint: NSERCH as printed; -1 where the header shows no number
    bool searchSucceeded = false;  ///< SearchResults: SUCCESSFUL, not INCOMPLETE
    PunchGroup data;            ///< JobStart: the $DATA copy
    PunchCoordinates coordinates;
    PunchOrbitals orbitals;
    PunchGradient gradient;
    PunchHessian hessian;
    bool operator==(const PunchBlock&) const = default;
};

/// One job of the file: its start and its search's blocks, in file order.
struct PunchJob {
    PunchBlock start;
    std::vector<PunchBlock> steps;  ///< the SearchPoint blocks
    bool hasResults = false;
    PunchBlock results;             ///< the SearchResults block (the last, should a job show two)
};

/// Everything the pass found. No job: the file holds no $DATA copy, so it
/// is no punch file (what precedes a file's first $DATA is passed over).
struct PunchFile {
    std::vector<PunchJob> jobs;
    bool isPunchFile() const { return !jobs.empty(); }
};

/// Reads `punch` (open, its position anywhere) once from its first byte to
/// its end and hands over each block, in file order, as soon as the next
/// one begins or the file ends: memory stays the same whatever the size of
/// the file. Throws IoError when the file cannot be read.
///
/// A large file is read in parts, each by a thread of its own (up to four,
/// of 16 MB or more each), the whole still handed over in order on the
/// caller's thread, as one pass hands it over.
void scanPunchFile(common::TextReader& punch, const std::function<void(const PunchBlock&)>& blockDone);

/// The limits of a scan in parts: what a run uses, unless a test asks for
/// others to try every way the parts meet.
struct PunchPartLimits {
    /// The memory of the blocks that a part may hold before the part before
    /// takes them: bounded, whatever the file, and room for the thousands
    /// of blocks of a long search of a small molecule.
    std::size_t maxWaitingBytes = 2 * 1024 * 1024;
    /// A part hands its blocks over in batches of about this much memory:
    /// a file of many small blocks then costs a lock and a wake-up for each
    /// batch, not for each block.
    std::size_t batchBytes = 64 * 1024;
    /// A part whose first batch holds blocks of less than this many bytes
    /// of the file each, on average, gives up before it begins: there, the
    /// blocks' hand-over costs more than reading them on one thread.
    std::uint64_t smallBlockBytes = 16 * 1024;
    /// A part says where it begins by this many bytes past its first line
    /// at the latest, where its first batch takes longer to fill.
    std::uint64_t publishAfterBytes = 1024 * 1024;
};

/// scanPunchFile with the file in parts chosen by the caller: the first
/// from the start, each other from the first block of a search at or after
/// its offset in `partStarts` (none: one part, on the caller's thread). A
/// part is the next part's start only where the part before comes to that
/// line at a block's start, so the blocks are those of the one pass
/// wherever the file is parted.
void scanPunchFile(common::TextReader& punch, const std::function<void(const PunchBlock&)>& blockDone,
                   std::span<const std::uint64_t> partStarts, const PunchPartLimits& limits = {});

/// scanPunchFile, with every block kept, job by job.
PunchFile readPunchFile(common::TextReader& punch);

/// True when a line of the punch file's coordinates is the log's line for
/// the same atom: the same text, only blanks after it aside.
bool sameCoordinateLine(std::string_view punchLine, std::string_view logLine);

/// True when `coordinates` are complete and their atom lines are
/// `logAtomLines` (a step's atom lines in the log, without line ends), one
/// for one, each by sameCoordinateLine: the block belongs to that step.
/// Reads the lines again from `punch` (moving its position; not while a
/// scan of it goes on). Throws IoError when the file cannot be read.
bool sameCoordinates(common::TextReader& punch, const PunchCoordinates& coordinates,
                     std::span<const std::string_view> logAtomLines);

}  // namespace refiner
