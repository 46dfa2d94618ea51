// The two passes over small logs, each showing one behaviour of the step
// scan or the trimming: the trimmed log and the deck are compared in full.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

#include "common/console.h"
#include "refiner/file_set.h"
#include "refiner/step_scan.h"
#include "refiner/trim_log.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::readBytes;
using testing_support::InDirectory;
using testing_support::TempDir;
using testing_support::writeBytes;

/// Runs both passes on `log` in a fresh directory. The trimmed log and the
/// deck are what the passes wrote; a run whose deck got no geometry stops
/// before putting them in place, and leaves the log as it was.
struct PassResult {
    // Read from the pending file between the passes and putInPlace. When the run finds the log
    // already prepared it is the input itself, and when a stage stops early it is mol.log as it
    // then lies on disk.
    std::string trimmedLog;
    std::string deck;
    // Filled in place, so that the callers can check step lines, modes and group names afterwards.
    // It also keeps the run's lock alive beyond runPasses.
    refiner::RefinerRun run;
    bool stopped = false;     ///< the run stopped before its passes were done
    bool leftAsItIs = false;  ///< the passes were done, but the run stopped before changing anything
};

void runPasses(const std::string& log, PassResult& result) {
    TempDir dir;
    InDirectory here(dir.path());
    writeBytes("mol.log", log);
    bool passed = false;
    try {
        refiner::prepareFileSet(result.run, "mol.log");
        refiner::scanSteps(result.run);
        refiner::trimLog(result.run);
        passed = true;
        result.deck = readBytes(result.run.out.newDeckName.name);
        result.trimmedLog = result.run.alreadyPrepared ? log : readBytes(result.run.out.trimmedLogName.name);
        refiner::putInPlace(result.run);
    } catch (const common::PlannedStop&) {
        result.stopped = !passed;
        result.leftAsItIs = passed;
    }
    const bool placed = passed && result.run.kept.geometryLinesWritten != 0;
    if (!passed) result.trimmedLog = readBytes("mol.log");
    if (placed) {
        EXPECT_EQ(result.trimmedLog, readBytes("mol.log"));
        EXPECT_EQ(result.deck, readBytes("mol.inp"));
    } else {
        EXPECT_EQ(log, readBytes("mol.log")) << "a run without a geometry changed the log";
    }
    // Nothing but the log, the deck and the lock, which the run still holds.
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(".")) left.insert(entry.path().filename().string());
    std::set<std::string> want = {"mol.log", ".mol.trovik-lock"};
    if (placed) want.insert("mol.inp");
    EXPECT_EQ(want, left);
}

// Three lines in the trimmed log: an empty one, the banner, and another empty one. It stands
// between the log's head and the kept step.
const std::string banner = "\r\n**************************** FINAL STEP ****************************\r\n\r\n";
// The marker and the two heading lines below it. In the block that gives the deck its geometry the
// trimmed log has these two lines emptied, which is why the expected logs spell that block out;
// blocks that are merely copied keep them, and there the constant is used again.
const std::string uniqueHead = " COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)\r\n   ATOM  X Y Z\r\n ----\r\n";

TEST(RefinerPasses, TrimsLogsAndTakesTheFinalGeometry) {
    struct Case {
        const char* name;
        std::string log;
        std::string wantLog;
        std::string wantDeck;
    };
    const Case cases[] = {
        {"head, banner and last step; the middle step is gone",
         "head\r\n1NSERCH=   0\r\nstep zero\r\n1NSERCH=   1\r\n" + uniqueHead + " C 1.0\r\n\r\nend\r\n",
         "head\r\n" + banner + "1NSERCH=   1\r\n COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)\r\n\r\n\r\n C 1.0\r\n\r\nend\r\n",
         " C 1.0\r\n $END\r\n"},
        {"first step at line 1 gives no head",
         "1NSERCH=   0\r\nx\r\n1NSERCH=   1\r\ny\r\n",
         banner + "1NSERCH=   1\r\ny\r\n", " $END\r\n"},
        {"lone LF line ends are read as lines and written as CR LF",
         "head\n1NSERCH=   0\n1NSERCH=   1\n" " COORDINATES OF SYMMETRY UNIQUE ATOMS\nh\nr\n C 2.0\n COORDINATES OF ALL ATOMS\n",
         "head\r\n" + banner + "1NSERCH=   1\r\n COORDINATES OF SYMMETRY UNIQUE ATOMS\r\n\r\n\r\n C 2.0\r\n COORDINATES OF ALL ATOMS\r\n",
         " C 2.0\r\n $END\r\n"},
        {"log ends inside the block without a last line end: one extra empty line, and no part of a molecule",
         "1NSERCH=   0\r\n1NSERCH=   1\r\n" + uniqueHead + " C 3.0",
         banner + "1NSERCH=   1\r\n COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)\r\n\r\n\r\n C 3.0\r\n\r\n",
         " $END\r\n"},
        {"a line of blanks, which is no atom's, ends the block; only the first block is taken",
         "1NSERCH=   0\r\n1NSERCH=   1\r\n" + uniqueHead + " C 1\r\n   \r\n C 2\r\n\r\n" + uniqueHead + " C 9\r\n\r\n",
         banner + "1NSERCH=   1\r\n COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)\r\n\r\n\r\n C 1\r\n   \r\n C 2\r\n\r\n" +
             uniqueHead + " C 9\r\n\r\n",
         " C 1\r\n $END\r\n"},
        {"a Ctrl-Z ends the log",
         "1NSERCH=   0\r\n1NSERCH=   1\r\n" + uniqueHead + " C 4\r\n\r\n\x1A" "1NSERCH=   2\r\n",
         banner + "1NSERCH=   1\r\n COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)\r\n\r\n\r\n C 4\r\n\r\n",
         " C 4\r\n $END\r\n"},
        {"without a unique block the all-atoms block of the last step is taken",
         "1NSERCH=   0\r\n COORDINATES OF SYMMETRY UNIQUE ATOMS\r\nh\r\nr\r\n C 0\r\n\r\n1NSERCH=   1\r\n"
         " COORDINATES OF ALL ATOMS ARE (ANGS)\r\nh\r\nr\r\n C 5\r\n H 6\r\n\r\n",
         banner + "1NSERCH=   1\r\n COORDINATES OF ALL ATOMS ARE (ANGS)\r\n\r\n\r\n C 5\r\n H 6\r\n\r\n",
         " C 5\r\n H 6\r\n $END\r\n"},
        {"energy lines and near misses are no headers",
         "1NSERCH=   0\r\n          NSERCH=  1     ENERGY= -1.0\r\n1nserch=   1\r\n BEGINNING GEOMETRY SEARCH\r\n"
         "1NSERCH=   2\r\nz\r\n          NSERCH=  2     ENERGY= -1.1\r\n BEGINNING GEOMETRY SEARCH POINT NSERCH\r\n",
         banner + "1NSERCH=   2\r\nz\r\n          NSERCH=  2     ENERGY= -1.1\r\n BEGINNING GEOMETRY SEARCH POINT NSERCH\r\n",
         " $END\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassResult result;
        runPasses(c.log, result);
        EXPECT_FALSE(result.stopped);
        EXPECT_EQ(c.wantLog, result.trimmedLog);
        EXPECT_EQ(c.wantDeck, result.deck);
    }
}

TEST(RefinerPasses, EveryStepHeaderFormMarksSteps) {
    // The page-eject form of old GAMESS, Firefly's from 8.1.1, GAMESS-US's since 2005.
    const std::string forms[] = {"1NSERCH=%4d", " NSERCH=%4d", " BEGINNING GEOMETRY SEARCH POINT NSERCH=%4d ..."};
    // These cards switch the run to z-matrix mode, so that each header form is tried with both
    // kinds of geometry block.
    const std::string zmatrixCards = " INPUT CARD> $CONTRL COORD=ZMT $END\r\n INPUT CARD> $DATA\r\n INPUT CARD>T\r\n INPUT CARD>C1\r\n";
    for (const std::string& form : forms) {
        SCOPED_TRACE(form);
        // The width of 4 gives the spacing that the other tests write by hand: step 2 in the first
        // form becomes "1NSERCH=   2".
        auto header = [&](int step) {
            char text[80];
            std::snprintf(text, sizeof text, form.c_str(), step);
            return std::string(text) + "\r\n";
        };
        const std::string energy = "          NSERCH=  0     ENERGY=     -74.9620000\r\n";
        {  // three Cartesian steps: the first and the middle one are dropped
            PassResult result;
            runPasses("head\r\n" + header(0) + energy + header(1) + "mid\r\n" + header(2) + uniqueHead + " C 2\r\n\r\n" + energy,
                      result);
            EXPECT_EQ(2u, result.run.firstStepLine);
            EXPECT_EQ(6u, result.run.lastStepLine);
            EXPECT_EQ("head\r\n" + banner + header(2) + " COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)\r\n\r\n\r\n C 2\r\n\r\n" + energy,
                      result.trimmedLog);
            EXPECT_EQ(" C 2\r\n $END\r\n", result.deck);
        }
        {  // a single step, in z-matrix mode: the log stays as it is
            PassResult result;
            // The x line takes the place right after the $DATA head, where a line is passed over
            // unexamined; a header standing there would not be seen. The z-matrix marker has no
            // heading lines below it, so its rows start on the next line and run up to the empty
            // one.
            const std::string log = zmatrixCards + "x\r\n" + header(0) + " THE CURRENT FULLY SUBSTITUTED Z-MATRIX IS\r\n O\r\n H 1 0.95\r\n\r\n";
            runPasses(log, result);
            EXPECT_TRUE(result.run.alreadyPrepared);
            EXPECT_EQ(log, result.trimmedLog);
            EXPECT_EQ(" $CONTRL COORD=ZMT $END\r\n $DATA\r\nT\r\nC1\r\n O\r\n H 1 0.95\r\n $END\r\n", result.deck);
        }
    }
}

TEST(RefinerPasses, CommentCardsAreCopiedButNeverTakenForCards) {
    const std::string lead = " INPUT CARD>";
    PassResult result;
    runPasses(lead + "! this job reads its $DATA group in internal coordinates\r\n" + lead +
                  "   ! $CONTRL COORD=ZMT is not asked for here\r\n" + lead + " $CONTRL COORD=CART $END\r\n" + lead +
                  " $DATA\r\n" + lead + "T\r\n" + lead + "C1\r\n1NSERCH=   0\r\n1NSERCH=   1\r\n",
              result);
    EXPECT_FALSE(result.run.job.zmatrixMode);
    EXPECT_EQ("! THIS JOB READS ITS $DATA GROUP IN INTERNAL COORDINATES\r\n   ! $CONTRL COORD=ZMT IS NOT ASKED FOR HERE\r\n"
              " $CONTRL COORD=UNIQUE $END\r\n $DATA\r\nT\r\nC1\r\n $END\r\n",
              result.deck);
}

TEST(RefinerPasses, LinesOver200CharactersAreCutInLogAndDeck) {
    const std::string longAtom = " C 1." + std::string(250, '7');
    PassResult result;
    runPasses("1NSERCH=   0\r\n" + std::string(300, 'h') + "\r\n1NSERCH=   1\r\n" + uniqueHead + longAtom + "\r\n\r\n", result);
    const std::string cutAtom = longAtom.substr(0, 200);
    EXPECT_EQ(banner + "1NSERCH=   1\r\n COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)\r\n\r\n\r\n" + cutAtom + "\r\n\r\n",
              result.trimmedLog);
    EXPECT_EQ(cutAtom + "\r\n $END\r\n", result.deck);
}

TEST(RefinerPasses, CopiesEchoedCardsUpToTheDataHead) {
    const std::string lead = " INPUT CARD>";
    struct Case {
        const char* name;
        std::string cards;
        std::string wantDeck;
        bool zmatrix;
    };
    const Case cases[] = {
        {"C1: card, title, point group; lower case upper-cased only in cards",
         lead + " $contrl coord=cart $end\r\n" + lead + " $data\r\n" + lead + "title in lower case\r\n" + lead + "c1\r\n" +
             lead + "H 1.0 0 0 0\r\n" + lead + "H 1.0 0 0 0.7\r\n",
         " $CONTRL COORD=UNIQUE $END\r\n $DATA\r\ntitle in lower case\r\nc1\r\n", false},
        {"another group: one more line; later DATA cards are not copied",
         lead + " $DATA\r\n" + lead + "T\r\n" + lead + "CNV 2\r\n" + lead + "\r\n" + lead + "O 8.0\r\n" + lead + " $DATA again\r\n",
         " $DATA\r\nT\r\nCNV 2\r\n\r\n", false},
        {"an empty card (12 characters) gives an empty deck line; text past column 200 never reaches the deck",
         lead + "\r\n" + lead + std::string(200, 'k') + "\r\n" + lead + " $DATA\r\n" + lead + "T\r\n" + lead + "C1\r\n",
         "\r\n" + std::string(188, 'K') + "\r\n $DATA\r\nT\r\nC1\r\n", false},
        {"ZMT and CONTRL on one card set the z-matrix mode",
         lead + " $CONTRL COORD=ZMT $END\r\n" + lead + " $DATA\r\n" + lead + "T\r\n" + lead + "C1\r\n",
         " $CONTRL COORD=ZMT $END\r\n $DATA\r\nT\r\nC1\r\n", true},
        {"ZMT on a later card of the $CONTRL group counts too",
         lead + " $CONTRL RUNTYP=OPTIMIZE\r\n" + lead + " COORD=ZMT $END\r\n" + lead + " $DATA\r\n" + lead + "T\r\n" + lead + "C1\r\n",
         " $CONTRL RUNTYP=OPTIMIZE\r\n COORD=ZMT $END\r\n $DATA\r\nT\r\nC1\r\n", true},
        {"ZMT after the $CONTRL group's $END, or in a comment card inside it, does not",
         lead + " $CONTRL RUNTYP=OPTIMIZE\r\n" + lead + " ! COORD=ZMT\r\n" + lead + " $END\r\n" + lead + " $BASIS ZMT=1 $END\r\n" + lead +
             " $DATA\r\n" + lead + "T\r\n" + lead + "C1\r\n",
         " $CONTRL RUNTYP=OPTIMIZE\r\n ! COORD=ZMT\r\n $END\r\n $BASIS ZMT=1 $END\r\n $DATA\r\nT\r\nC1\r\n", false},
        {"ZMT and CONTRL in the lines after $DATA ask for nothing",
         lead + " $DATA\r\n" + lead + "T\r\n" + lead + "CNV 2 ZMT CONTRL\r\n" + lead + "zmt contrl\r\n",
         " $DATA\r\nT\r\nCNV 2 ZMT CONTRL\r\nzmt contrl\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassResult result;
        runPasses(c.cards + "1NSERCH=   0\r\n1NSERCH=   1\r\n", result);
        EXPECT_EQ(c.wantDeck + " $END\r\n", result.deck);
        EXPECT_EQ(c.zmatrix, result.run.job.zmatrixMode);
    }
}

TEST(RefinerPasses, KeepsTheLastStepWhoseGeometryBlockIsComplete) {
    // A job killed or cut off while GAMESS printed a step: the deck takes the
    // last geometry printed whole, and the log keeps that step and all after it.
    const std::string zmatrixCards = " INPUT CARD> $CONTRL COORD=ZMT $END\r\n INPUT CARD> $DATA\r\n INPUT CARD>T\r\n INPUT CARD>C1\r\n";
    const std::string zmatrixHead = " THE CURRENT FULLY SUBSTITUTED Z-MATRIX IS\r\n";
    const std::string allHead = " COORDINATES OF ALL ATOMS ARE (ANGS)\r\n   ATOM\r\n ----\r\n";
    const std::string step1 = "1NSERCH=   1\r\n" + uniqueHead + " C 1.1\r\n H 1.2\r\n\r\nenergy 1\r\n";
    struct Case {
        const char* name;
        std::string log;
        std::uint64_t keptLine;
        std::string wantLog;  ///< after the head and the banner
        std::string wantGeometry;
    };
    const Case cases[] = {
        {"killed right after the last step's header",
         "1NSERCH=   0\r\n" + uniqueHead + " C 0.1\r\n\r\n" + step1 + "1NSERCH=   2\r\n", 7,
         "1NSERCH=   1\r\n COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)\r\n\r\n\r\n C 1.1\r\n H 1.2\r\n\r\nenergy 1\r\n"
         "1NSERCH=   2\r\n",
         " C 1.1\r\n H 1.2\r\n"},
        {"cut inside the last coordinate block, in the middle of a line",
         "1NSERCH=   0\r\n" + step1 + "1NSERCH=   2\r\n" + uniqueHead + " C 2.1\r\n H 2", 2,
         "1NSERCH=   1\r\n COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)\r\n\r\n\r\n C 1.1\r\n H 1.2\r\n\r\nenergy 1\r\n"
         "1NSERCH=   2\r\n" + uniqueHead + " C 2.1\r\n H 2\r\n",
         " C 1.1\r\n H 1.2\r\n"},
        {"cut between the marker and the atoms", "1NSERCH=   0\r\n" + step1 + "1NSERCH=   2\r\n COORDINATES OF SYMMETRY UNIQUE ATOMS\r\n   ATOM\r\n", 2,
         "1NSERCH=   1\r\n COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)\r\n\r\n\r\n C 1.1\r\n H 1.2\r\n\r\nenergy 1\r\n"
         "1NSERCH=   2\r\n COORDINATES OF SYMMETRY UNIQUE ATOMS\r\n   ATOM\r\n",
         " C 1.1\r\n H 1.2\r\n"},
        {"a block that runs into the next step's header was cut off",
         "1NSERCH=   0\r\n" + step1 + "1NSERCH=   2\r\n" + uniqueHead + " C 2.1\r\n1NSERCH=   3\r\nx\r\n", 2,
         "1NSERCH=   1\r\n COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)\r\n\r\n\r\n C 1.1\r\n H 1.2\r\n\r\nenergy 1\r\n"
         "1NSERCH=   2\r\n" + uniqueHead + " C 2.1\r\n1NSERCH=   3\r\nx\r\n",
         " C 1.1\r\n H 1.2\r\n"},
        {"C1: the block of all atoms decides; a closing line that only ends the file does not count",
         "1NSERCH=   0\r\n" + allHead + " C 0.1\r\n\r\n1NSERCH=   1\r\n" + allHead + " C 1.1\r\n", 1,
         "1NSERCH=   0\r\n COORDINATES OF ALL ATOMS ARE (ANGS)\r\n\r\n\r\n C 0.1\r\n\r\n1NSERCH=   1\r\n" + allHead +
             " C 1.1\r\n",
         " C 0.1\r\n"},
        {"Z-matrix mode looks at the Z-matrix block only",
         zmatrixCards + "x\r\n1NSERCH=   0\r\n" + zmatrixHead + " O\r\n H 1 0.9\r\n\r\n1NSERCH=   1\r\n" + uniqueHead +
             " O 1\r\n\r\n" + zmatrixHead + " O\r\n H 1",
         6, "1NSERCH=   0\r\n" + zmatrixHead + " O\r\n H 1 0.9\r\n\r\n1NSERCH=   1\r\n" + uniqueHead + " O 1\r\n\r\n" + zmatrixHead + " O\r\n H 1\r\n",
         " O\r\n H 1 0.9\r\n"},
        {"no step printed a whole block: the last step, and no geometry",
         "1NSERCH=   0\r\nx\r\n1NSERCH=   1\r\n" + uniqueHead + " C 1.1\r\n", 3,
         "1NSERCH=   1\r\n COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)\r\n\r\n\r\n C 1.1\r\n\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassResult result;
        const std::string log = "head\r\n" + c.log;
        runPasses(log, result);
        ASSERT_FALSE(result.stopped);
        EXPECT_EQ(c.keptLine + 1, result.run.kept.place.line);
        EXPECT_EQ(log.substr(0, log.find("1NSERCH=")) + banner + c.wantLog, result.trimmedLog);
        const std::size_t cards = result.deck.rfind("C1\r\n");
        EXPECT_EQ(c.wantGeometry + " $END\r\n", cards == std::string::npos ? result.deck : result.deck.substr(cards + 4));
        EXPECT_EQ(c.wantGeometry.empty(), result.leftAsItIs);
    }
}

TEST(RefinerPasses, ALogTrimmedBeforeWhoseLastStepWasCutStaysAsItIs) {
    // Trimmed once, it holds the banner, the kept step and the cut one: a
    // second run would only add a second banner.
    PassResult first;
    runPasses("head\r\n1NSERCH=   0\r\n1NSERCH=   1\r\n" + uniqueHead + " C 1\r\n\r\n1NSERCH=   2\r\n" + uniqueHead, first);
    // Makes sure that the first run really trimmed; otherwise the second would prove nothing.
    ASSERT_FALSE(first.run.alreadyPrepared);
    PassResult again;
    // The second run gets a directory of its own, so the first deck is not there to influence it.
    // The kept step is now the first one in the log, with nothing left to drop before it.
    runPasses(first.trimmedLog, again);
    EXPECT_TRUE(again.run.alreadyPrepared);
    EXPECT_EQ(first.trimmedLog, again.trimmedLog);
    // The heading lines in the kept block are empty by now. If one of them were taken for the
    // block's closing line, the second deck would lose " C 1".
    EXPECT_EQ(first.deck, again.deck);
}

TEST(RefinerPasses, KeepsTheFirstStepsScfBannerWhereTheKeptStepShowsNone) {
    // PC GAMESS and Firefly print the SCF banner and its settings in the
    // first step only; a reader of the log needs them before the kept step's
    // iteration table.
    const std::string scfBanner = "          RHF SCF CALCULATION   \r\n          -------------------\r\n\r\n"
                                  "     DENSITY CONV=  1.00E-05\r\n\r\n";
    const std::string table = " ITER EX DEM  TOTAL ENERGY\r\n   1  0  0   -73.44\r\n          --- START SECOND ORDER SCF ---\r\n"
                              "   2  1  0   -73.50\r\n";
    const std::string scf = scfBanner + table + "\r\n          DENSITY CONVERGED\r\n";
    const std::string step0 = "1NSERCH=   0\r\n" + uniqueHead + " C 0.1\r\n\r\n";
    const std::string step1 = "1NSERCH=   1\r\n" + uniqueHead + " C 1.1\r\n\r\n";
    const std::string keptStep1 = "1NSERCH=   1\r\n COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)\r\n\r\n\r\n C 1.1\r\n\r\n";
    const std::string laterTable = " ITER EX DEM  TOTAL ENERGY\r\n   1  0  0   -73.59\r\n\r\n";
    struct Case {
        const char* name;
        std::string log;
        std::string wantLog;
    };
    const Case cases[] = {
        {"the banner of the first step alone: banner to the table's last line, kept after the head",
         "head\r\n" + step0 + scf + step1 + laterTable,
         "head\r\n" + scfBanner + table + banner + keptStep1 + laterTable},
        {"a table whose rows a line of blanks ends",
         "head\r\n" + step0 + scfBanner + table + "   \r\n   3  2  0   -73.51\r\n" + step1 + laterTable,
         "head\r\n" + scfBanner + table + banner + keptStep1 + laterTable},
        {"a banner in every step, as GAMESS-US prints it: nothing more",
         "head\r\n" + step0 + scf + step1 + scf, "head\r\n" + banner + keptStep1 + scf},
        {"a banner in the head: nothing more", scf + step0 + scf + step1 + laterTable,
         scf + banner + keptStep1 + laterTable},
        {"no banner anywhere: nothing more", "head\r\n" + step0 + laterTable + step1 + laterTable,
         "head\r\n" + banner + keptStep1 + laterTable},
        {"a banner after the first step's first table is none of that table",
         "head\r\n" + step0 + laterTable + scf + step1 + laterTable, "head\r\n" + banner + keptStep1 + laterTable},
        {"neither an MCSCF banner nor the direct SCF line is an SCF banner",
         "head\r\n" + step0 + "          MCSCF CALCULATION\r\n DIRECT SCF CALCULATION, SCHWRZ=T   FDIFF=T\r\n" + laterTable +
             step1 + laterTable,
         "head\r\n" + banner + keptStep1 + laterTable},
        {"the first step's banner with no table before the next step: up to that step",
         "head\r\n" + step0 + scfBanner + "1NSERCH=   1\r\nx\r\n" + step1 + laterTable,
         "head\r\n" + scfBanner + banner + keptStep1 + laterTable},
        {"a log of two jobs: the banner of the first step of the kept step's job",
         "head\r\n" + step0 + scf + step1 + laterTable + " INPUT CARD> $CONTRL $END\r\n" + step0 +
             "          UHF SCF CALCULATION\r\n" + table + "\r\n" + step1 + laterTable,
         "head\r\n INPUT CARD> $CONTRL $END\r\n          UHF SCF CALCULATION\r\n" + table + banner + keptStep1 + laterTable},
        {"the kept step is the first one, its last one cut off: nothing more",
         "head\r\n" + step0 + scf + "1NSERCH=   1\r\n",
         "head\r\n" + banner + "1NSERCH=   0\r\n COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)\r\n\r\n\r\n C 0.1\r\n\r\n" + scf +
             "1NSERCH=   1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassResult result;
        runPasses(c.log, result);
        ASSERT_FALSE(result.stopped);
        EXPECT_EQ(c.wantLog, result.trimmedLog);
        // Trimmed once, the log is trimmed for good.
        PassResult again;
        runPasses(result.trimmedLog, again);
        EXPECT_TRUE(again.run.alreadyPrepared);
        EXPECT_EQ(result.trimmedLog, again.trimmedLog);
        EXPECT_EQ(result.deck, again.deck);
    }
}

TEST(RefinerPasses, GroupsEchoedAfterDataFollowTheDeck) {
    const std::string lead = " INPUT CARD>";
    const std::string data = lead + " $DATA\r\n" + lead + "T\r\n" + lead + "C1\r\n" + lead + "O 8.0 0 0 0\r\n" + lead + " $END\r\n";
    struct Case {
        const char* name;
        std::string cards;  ///< after the $DATA group
        std::string wantTail;
        const char* cutGroup;
    };
    const Case cases[] = {
        {"whole groups, with the text between them, upper-cased",
         lead + " $zmat izmat(1)=1,1,2,\r\n" + lead + "        1,2,3 $end\r\n" + lead + "--- bends ---\r\n" + lead +
             " $LIBE APTS(1)=1.0 $END\r\n" + lead + "\r\n",
         " $ZMAT IZMAT(1)=1,1,2,\r\n        1,2,3 $END\r\n--- BENDS ---\r\n $LIBE APTS(1)=1.0 $END\r\n", ""},
        {"a group that the end of the echo cuts off is left out and named",
         lead + " $ZMAT IZMAT(1)=1,1,2 $END\r\n" + lead + "--- hessian ---\r\n" + lead + " $HESS\r\n" + lead + " 1 1 0.5\r\n",
         " $ZMAT IZMAT(1)=1,1,2 $END\r\n", "$HESS"},
        {"comment cards are copied, and their $END ends nothing",
         lead + " $VEC\r\n" + lead + "! not the $END yet\r\n" + lead + " 1 1 0.1\r\n" + lead + " $END\r\n",
         " $VEC\r\n! NOT THE $END YET\r\n 1 1 0.1\r\n $END\r\n", ""},
        {"the echo is the cards only: what follows it is no card of a group",
         lead + " $HESS\r\n     1000000 WORDS OF MEMORY AVAILABLE $END\r\n" + lead + " $END\r\n", "", "$HESS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassResult result;
        runPasses(lead + " $CONTRL RUNTYP=OPTIMIZE $END\r\n" + data + c.cards + "1NSERCH=   0\r\n1NSERCH=   1\r\n", result);
        EXPECT_EQ(" $CONTRL RUNTYP=OPTIMIZE $END\r\n $DATA\r\nT\r\nC1\r\n $END\r\n" + c.wantTail, result.deck);
        EXPECT_EQ(c.cutGroup, result.run.job.cutGroup);
        EXPECT_TRUE(result.run.job.dataCardSeen);
    }
}

TEST(RefinerPasses, AnEchoThatEndsBeforeDataOrInsideItGivesNoGroups) {
    const std::string lead = " INPUT CARD>";
    PassResult noData;
    runPasses(lead + " $CONTRL RUNTYP=OPTIMIZE $END\r\n" + lead + " $BASIS GBASIS=STO $END\r\n1NSERCH=   0\r\n1NSERCH=   1\r\n", noData);
    EXPECT_FALSE(noData.run.job.dataCardSeen);
    EXPECT_EQ(" $CONTRL RUNTYP=OPTIMIZE $END\r\n $BASIS GBASIS=STO $END\r\n $END\r\n", noData.deck);

    PassResult cutData;
    runPasses(lead + " $DATA\r\n" + lead + "T\r\n" + lead + "C1\r\n" + lead + "O 8.0 0 0 0\r\n" + "echo ends\r\n" + lead +
                  " $END\r\n" + lead + " $ZMAT $END\r\n1NSERCH=   0\r\n1NSERCH=   1\r\n",
              cutData);
    EXPECT_TRUE(cutData.run.job.dataCardSeen);
    EXPECT_EQ("", cutData.run.job.cutGroup);
    EXPECT_EQ(" $DATA\r\nT\r\nC1\r\n $END\r\n", cutData.deck);
}

TEST(RefinerPasses, RecordsStepPositionsCountingTheDataHeadLines) {
    // Lines: 1 card, 2 $DATA, 3 title, 4 group (C1), 5 passed over unexamined,
    // 6 header, 7, 8 header, 9 header.
    const std::string lead = " INPUT CARD>";
    PassResult result;
    runPasses(lead + "X\r\n" + lead + " $DATA\r\n" + lead + "T\r\n" + lead + "C1\r\n1NSERCH=  hidden\r\n" +
                  "1NSERCH=   0\r\nx\r\n1NSERCH=   1\r\n1NSERCH=   2\r\n",
              result);
    // Were the hidden line counted as a header, this would be 5, and the line would be missing
    // from the head of the trimmed log.
    EXPECT_EQ(6u, result.run.firstStepLine);
    EXPECT_EQ(9u, result.run.lastStepLine);
    EXPECT_FALSE(result.run.alreadyPrepared);
    EXPECT_EQ(lead + "X\r\n" + lead + " $DATA\r\n" + lead + "T\r\n" + lead + "C1\r\n1NSERCH=  hidden\r\n" + banner +
                  "1NSERCH=   2\r\n",
              result.trimmedLog);
}

TEST(RefinerPasses, ALogWithOneStepStaysAsItIs) {
    // The last line has no line end. Trimming would write one, so an unchanged "tail" shows that
    // the log was not rewritten.
    const std::string log = "head\r\n1NSERCH=   0\r\n" + uniqueHead + " C 1\r\n\r\ntail";
    PassResult result;
    runPasses(log, result);
    EXPECT_TRUE(result.run.alreadyPrepared);
    EXPECT_EQ(log, result.trimmedLog);
    EXPECT_EQ(" C 1\r\n $END\r\n", result.deck);
}

TEST(RefinerPasses, ALogWithoutStepHeaderStopsAndStaysUnchanged) {
    // An empty log, and one with just a lower-case header and an energy line, neither of which
    // counts as a step.
    for (const std::string& log : {std::string(), std::string("no steps here\r\n1nserch=   0\r\n          NSERCH=  0     ENERGY= -1.0\r\n")}) {
        PassResult result;
        runPasses(log, result);
        EXPECT_TRUE(result.stopped);
        // After such a stop trimmedLog holds mol.log as read back from disk, so this compares the
        // file itself.
        EXPECT_EQ(log, result.trimmedLog);
    }
}

}  // namespace
