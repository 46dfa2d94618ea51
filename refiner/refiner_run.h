#pragma once
// The state of one trovik run, handed from stage to stage.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/dos_text.h"
#include "common/file_ops.h"
#include "common/system_file.h"
#include "refiner/card_source.h"
#include "refiner/gamess_cards.h"
#include "refiner/punch_carry.h"
#include "refiner/run_files.h"

namespace refiner {

/// The job a step belongs to, in a log that holds several (two logs put
/// together, or a job appended to its log): where its echo of input cards
/// begins, and its first step.
struct JobPlace {
    bool echoSeen = false;  ///< an echo begins before the step (else the job is the one before it)
    std::uint64_t echoOffset = 0;
    bool firstStepSeen = false;
    std::uint64_t firstStepLine = 0;
    std::uint64_t firstStepOffset = 0;
};

/// Where a step of the log starts, and what its geometry block is like.
struct StepPlace {
    std::uint64_t line = 0;    ///< the header's line number, counted from 1
    std::uint64_t offset = 0;  ///< the byte offset of the header's line
    /// The step prints the symmetry-unique coordinates; without them (point
    /// group C1) the block of all atoms holds its geometry.
    bool hasUniqueAtoms = false;
    /// The step's geometry block ends with its closing line: the job was not
    /// stopped half-way through printing it.
    bool geometryComplete = false;
    /// The step's search line, printed once its energy and gradient are
    /// computed: NSERCH:   6  E=  -382.0506677654  GRAD. MAX=  0.0000391  R.M.S.=  0.0000132
    bool computed = false;
    int nserch = -1;
    double energy = 0;
    double maxGradient = 0;
    double rmsGradient = 0;
    std::uint64_t endOffset = 0;  ///< where the step ends: the next step's header, or the log's end
    JobPlace job;
};

/// Where the deck's geometry comes from in the kept step.
enum class GeometrySource {
    ZmatrixBlock,        ///< the Z-matrix block, as printed
    CartesianBlock,      ///< the symmetry-unique atoms where the step has them, else all atoms
    ZmatrixFromAtoms,    ///< a Z-matrix computed from the block of all atoms
    FragmentsOnly,       ///< no atoms: the run moves effective fragments alone (COORD=FRAGONLY)
};

/// What the job's cards ask for, as GAMESS reads them; the cards of
/// another job are another value of it.
struct JobInput {
    std::string coord;             ///< $CONTRL's COORD=, upper-cased ("" where not given: UNIQUE)
    bool bohrUnits = false;        ///< $CONTRL's UNITS=BOHR: the deck's geometry in bohr
    bool pointGroupC1 = false;     ///< $DATA's point-group card says C1
    bool namedBasis = false;       ///< $BASIS names a basis (GBASIS=): $DATA holds no basis sets
    bool fmo = false;              ///< a $FMO group: the geometry is $FMOXYZ's, $DATA stays as typed
    bool fmoCoordinates = false;   ///< a $FMOXYZ group
    bool fragments = false;        ///< an $EFRAG group
    bool internalFragments = false;  ///< its points in internal coordinates (COORD=INT)
    bool gradient = false;         ///< a $GRAD group, which belongs to the input's geometry
    std::string scftyp = "RHF";    ///< $CONTRL's SCFTYP=
    std::string cityp;             ///< $CONTRL's CITYP=
    std::string runtyp;            ///< $CONTRL's RUNTYP=
    bool guessGroup = false;       ///< a $GUESS group
    bool guessKeyword = false;     ///< ... that gives GUESS=
    bool norbKeyword = false;      ///< ... and NORB=
    bool statptGroup = false;      ///< a $STATPT group
    bool hessKeyword = false;      ///< ... that gives HESS=

    bool principalAxes() const { return coord == "PRINAXIS" || coord == "CART"; }
    bool fragmentsOnly() const { return coord == "FRAGONLY"; }
};

/// GAMESS-US's bohr, in Angstrom: the factor by which it reads and prints
/// coordinates given with UNITS=BOHR.
inline constexpr double bohrInAngstrom = 0.52917724924;

/// What the cards of one job say, and where the deck's cards lie: the first
/// pass finds it, the second copies the cards from there. Another job's
/// cards are another value of it.
struct JobCards {
    bool zmatrixMode = false;
    bool mopacZmatrix = false;             ///< the Z-matrix is in MOPAC's form (COORD=ZMTMPC)
    bool dataCardSeen = false;             ///< the echoed cards reach the $DATA card
    bool deckHeadHasCards = false;         ///< any card goes into the deck's head
    CardPlace firstCard;                   ///< where the first echoed card's line starts
    CardPlace lastDeckCard;                ///< where the last card of the deck's head starts
    CardPlace lastWholeHeadCard;           ///< the last card of the head outside a group or ending one
    CardPlace dataBody;                    ///< the first card after the $DATA group's head
    bool hasLaterGroups = false;           ///< the echo shows a whole group after $DATA
    CardPlace dataEndCard;                 ///< where the $DATA group's $END card starts
    bool dataGroupClosed = false;          ///< the cards show the $DATA group's $END card
    CardPlace lastGroupCard;               ///< where the last card of the last whole group starts
    std::string cutGroup;                  ///< the group that the end of the echo cuts off, "" for none
    JobInput input;                        ///< what the job's cards ask for
    bool inputContinuesEcho = false;       ///< the cards past the echo come from the run's input
    std::uint64_t inputResumeOffset = 0;   ///< where its first card past the echo starts
    bool echoCutShort = false;             ///< the echo is cut off and no input gives the rest
};

/// A point of an effective fragment as a step prints it, in Angstrom.
using FragmentPoint = cards::NamedPoint;

/// The log and the files beside it, as prepareFileSet finds them.
struct LogFiles {
    std::string logName;          ///< the log's name, exactly as typed
    std::string directoryPart;    ///< the log's directory as typed, with its last '/' ("" for none)
    std::string logFileName;      ///< the log's own name, without the directory part
    std::string stem;             ///< the log's own name cut before its first '.': "mol"
    std::string baseName;         ///< directoryPart + stem: every other file's name starts so
    std::string deckName;         ///< baseName + ".inp" or baseName + ".dat"
    bool hadDat = false;          ///< baseName.dat existed: it becomes baseName.da~
    bool hadInp = false;          ///< baseName.inp existed: it becomes baseName.in~
    bool hadHin = false;          ///< baseName.hin lies beside the log
    bool hadPunch = false;        ///< baseName.dat is GAMESS's punch file, no deck: archived as it is
    std::uint64_t originalLogSize = 0;
    common::TextReader logFile;
};

/// The step the deck restarts from and the trimmed log keeps, and what the
/// second pass reads of it.
struct KeptStep {
    /// The last step whose geometry block is complete (with --best, the one
    /// GAMESS advises), else the last one.
    StepPlace place;
    GeometrySource geometryFrom = GeometrySource::CartesianBlock;
    /// What the log says of the step and of the run, for its punch groups.
    KeptStepFacts facts;
    std::uint64_t geometryLinesWritten = 0;
    /// The step's geometry lines, written to the deck once the block has
    /// been read, each followed by its atom's inline basis.
    std::vector<std::string> geometryLines;
    /// The step's effective fragments, in the order the step prints them
    /// (that of $EFRAG), each its points.
    std::vector<std::vector<FragmentPoint>> fragmentPoints;
    bool fragmentsTaken = false;   ///< the step's fragment block was read whole
};

/// The new files that trimLog makes beside those they replace. The writers
/// are declared after their names, so that they are closed before a pending
/// file is erased.
struct RunOutputs {
    PendingFile trimmedLogName;
    PendingFile newDeckName;
    common::TextWriter trimmedLog;
    common::TextWriter deckFile;
};

/// Everything one stage of the run leaves for the next, a record for each:
/// the files, the job's cards, the kept step, the new files.
struct RefinerRun {
    // Declared first, so that it is given up last, when the files below are
    // closed and erased.
    RunLock lock;
    /// The log that the trimmed log replaced, freed while the run goes on.
    common::ReplacedFileKeeper replacedLog;
    /// The archive that is there, held from the check that it can be
    /// replaced until it is, where another program could otherwise take it.
    HeldFile heldArchive;

    /// --best: the deck restarts from the step GAMESS advises, not the last.
    bool best = false;
    bool bestFound = false;  ///< a complete step that prints its search line was chosen so

    LogFiles files;  ///< set up by prepareFileSet

    // Set by scanSteps.
    std::uint64_t firstStepLine = 0;
    std::uint64_t lastStepLine = 0;  ///< the last step header of the log
    KeptStep kept;
    std::uint64_t jobFirstStepOffset = 0;   ///< where the first step of the job starts
    /// A later job's head, kept in the trimmed log before the banner: from
    /// its echo to its first step; empty for the log's first job.
    std::uint64_t laterJobHeadFrom = 0;
    std::uint64_t laterJobHeadTo = 0;
    bool alreadyPrepared = false;
    /// What the cards of the job whose step is kept say, and where they lie.
    JobCards job;

    // The job whose cards the deck takes, and the run's own input.
    std::uint64_t jobOffset = 0;           ///< where the search for its echoed cards starts
    EchoBlock echo;                        ///< its echoed cards
    /// baseName.inp, open while it continues the echo; made only when there
    /// is one, so that a run without it has no buffer for it.
    std::unique_ptr<common::TextReader> runInput;
    /// The job's cards, read again by each stage that needs them (one
    /// source for all, so that its buffers are had once); see jobCards.
    std::unique_ptr<CardSource> cards;
    /// baseName.inp is trovik's own deck of an earlier run on this log, as
    /// baseName.zip holds it, while the echo is cut: it stays the deck.
    bool earlierDeckKept = false;

    RunOutputs out;  ///< made by trimLog

    // What the deck lacks or changed, for the report.
    bool basisLeftOut = false;  ///< the input's inline basis sets do not pair with the geometry's atoms
    bool fragmentsLeftAsTyped = false;  ///< $EFRAG could not be placed at the kept step
    bool fmoAtomsLeftAsTyped = false;   ///< $FMOXYZ's atoms do not pair with the kept step's
    bool ranInC1 = false;          ///< GAMESS ran a symmetric input in C1: the deck says C1
    bool gradientLeftOut = false;  ///< the input's $GRAD, of its first geometry, is not in the deck
    /// What the deck carries for the kept step from the punch file.
    PunchCarry carry;

    /// The exit status of a run that completes: 1 when the deck got no geometry.
    int exitStatus = 0;
};

/// The names of the companion files, built from the base name.
inline std::string companionName(const RefinerRun& run, const char* extension) {
    return run.files.baseName + extension;
}

}  // namespace refiner
