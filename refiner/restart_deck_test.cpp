// The restart deck of small logs, each showing one rule by which GAMESS
// reads the deck: what opens a group, the units, the point group, the
// fragments, the groups a restart changes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/console.h"
#include "refiner/file_set.h"
#include "refiner/step_scan.h"
#include "refiner/trim_log.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::InDirectory;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

/// The log's echo of `cards`, each behind GAMESS's lead-in.
std::string echo(const std::vector<std::string>& cards) {
    std::string lines;
    for (const std::string& card : cards) lines += " INPUT CARD>" + card + "\r\n";
    return lines + "\r\n";
}

const std::string rule = " ------------------------------------------------------------\r\n";
const std::string uniqueBlock = " COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)\r\n   ATOM   CHARGE       X              Y              Z\r\n" + rule;
const std::string allBlock = " COORDINATES OF ALL ATOMS ARE (ANGS)\r\n   ATOM   CHARGE       X              Y              Z\r\n" + rule;
const std::string fragmentBlock =
    " COORDINATES OF FRAGMENT MULTIPOLE CENTERS (ANGS)\r\n MULTIPOLE NAME        X              Y              Z\r\n" + rule;

/// Two steps, the second the kept one, each printing `stepBody(n)`.
template <typename Body>
std::string twoSteps(Body stepBody) {
    return " BEGINNING GEOMETRY SEARCH POINT NSERCH=   0 ...\r\n\r\n" + stepBody(0) + "\r\nenergy\r\n" +
           " BEGINNING GEOMETRY SEARCH POINT NSERCH=   1 ...\r\n\r\n" + stepBody(1) + "\r\nenergy\r\n";
}

struct DeckResult {
    std::string deck;
    refiner::RefinerRun run;
};

void refine(const std::string& log, DeckResult& result, bool best = false) {
    TempDir dir;
    result.run.best = best;
    InDirectory here(dir.path());
    writeBytes("mol.log", log);
    try {
        refiner::prepareFileSet(result.run, "mol.log");
        refiner::scanSteps(result.run);
        refiner::trimLog(result.run);
        result.deck = readBytes(result.run.out.newDeckName.name);
        refiner::putInPlace(result.run);
    } catch (const common::PlannedStop&) {
        ADD_FAILURE() << "the run stopped";
    }
}

/// The deck without the card padding of the echo: each line cut after its
/// last non-blank, CR LF as LF.
std::string plain(const std::string& deck) {
    std::string out, line;
    for (const char c : deck) {
        if (c == '\r') continue;
        if (c != '\n') {
            line += c;
            continue;
        }
        out += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
        line.clear();
    }
    return out;
}

std::string atomLine(const char* name, double charge, double x, double y, double z) {
    char line[128];
    std::snprintf(line, sizeof line, " %-10s%5.1f%15.10f%15.10f%15.10f", name, charge, x, y, z);
    return line;
}

TEST(RestartDeck, EachRuleOfTheCardsGivesTheDeckGamessReadsAsTheJob) {
    // Every step: water, unique O and H under Cnv 2, its H a little further
    // out in the kept step.
    const auto water = [](int step) {
        return uniqueBlock + atomLine("O", 8, 0, 0, 0.1) + "\r\n" + atomLine("H", 1, 0, 0.7 + 0.1 * step, -0.5) + "\r\n\r\n";
    };
    const std::string keptAtoms = " O           8.0   0.0000000000   0.0000000000   0.1000000000\n"
                                  " H           1.0   0.0000000000   0.8000000000  -0.5000000000\n";
    struct Case {
        const char* name;
        std::vector<std::string> cards;
        std::string steps;
        std::string want;
        int exitStatus = 0;
    };
    const Case cases[] = {
        {"a disabled x$data, $data in column 1 and 'see $data' are text of no group; the live $data holds the geometry",
         {" $contrl runtyp=optimize $end", "x$data", "$data", "see $data", " $data", "T", "CNV 2", "", "O 8 0 0 0",
          "H 1 0 .7 -.5", " $end"},
         twoSteps(water),
         " $CONTRL RUNTYP=OPTIMIZE $END\nX$DATA\n$DATA\nSEE $DATA\n $DATA\nT\nCNV 2\n\n" + keptAtoms + " $END\n"},
        {"$datax is another group, which the deck copies after $DATA",
         {" $contrl runtyp=optimize $end", " $datax a=1 $end", " $data", "T", "CNV 2", "", "O 8 0 0 0", " $end"},
         twoSteps(water), " $CONTRL RUNTYP=OPTIMIZE $END\n $DATAX A=1 $END\n $DATA\nT\nCNV 2\n\n" + keptAtoms + " $END\n"},
        {"quoted text keeps its case",
         {" $dftbsk", "   be be \"/home/u/Be-Be.spl\"", " $end", " $data", "T", "CNV 2", "", "O 8 0 0 0", " $end"},
         twoSteps(water), " $DFTBSK\n   BE BE \"/home/u/Be-Be.spl\"\n $END\n $DATA\nT\nCNV 2\n\n" + keptAtoms + " $END\n"},
        {"UNITS=BOHR: the geometry in bohr",
         {" $contrl units=bohr $end", " $data", "T", "CNV 2", "", "O 8 0 0 0", " $end"}, twoSteps(water),
         " $CONTRL UNITS=BOHR $END\n $DATA\nT\nCNV 2\n\n"
         " O           8.0    0.0000000000    0.0000000000    0.1889725988\n"
         " H           1.0    0.0000000000    1.5117807902   -0.9448629939\n $END\n"},
        {"COORD=PRINAXIS becomes COORD=UNIQUE, with the unique atoms",
         {" $contrl coord=prinaxis $end", " $data", "T", "CNV 2", "", "O 8 0 0 0", " $end"}, twoSteps(water),
         " $CONTRL COORD=UNIQUE $END\n $DATA\nT\nCNV 2\n\n" + keptAtoms + " $END\n"},
        {"a symmetric input that GAMESS ran in C1: the deck says C1 and lists every atom",
         {" $contrl runtyp=optimize $end", " $pcm solvnt=water $end", " $data", "T", "Cs", "", "O 8 0 0 0", " $end"},
         twoSteps([](int) { return allBlock + atomLine("O", 8, 0, 0, 0.1) + "\r\n" + atomLine("H", 1, 0, 0.8, -0.5) + "\r\n" +
                                   atomLine("H", 1, 0, -0.8, -0.5) + "\r\n\r\n"; }),
         " $CONTRL RUNTYP=OPTIMIZE $END\n $PCM SOLVNT=WATER $END\n $DATA\nT\nC1\n" + keptAtoms +
             " H           1.0   0.0000000000  -0.8000000000  -0.5000000000\n $END\n"},
        {"the input's $GRAD, of its first geometry, is left out",
         {" $contrl runtyp=optimize $end", " $grad", "E= -1.0", " $end", " $data", "T", "CNV 2", "", "O 8 0 0 0", " $end",
          " $hess", "1 2 3", " $end"},
         twoSteps(water), " $CONTRL RUNTYP=OPTIMIZE $END\n $DATA\nT\nCNV 2\n\n" + keptAtoms + " $END\n $HESS\n1 2 3\n $END\n"},
        {"UNITS=BOHR in Z-matrix mode: the bond lengths in bohr, the angles as they are",
         {" $contrl coord=zmt units=bohr $end", " $data", "T", "C1", "O", "H 1 1.8", "H 1 1.8 2 104.5", " $end"},
         twoSteps([](int) -> std::string {
             return " THE CURRENT FULLY SUBSTITUTED Z-MATRIX IS\r\n O\r\n H   1   0.9500000\r\n"
                    " H   1   0.9500000  2  104.5000\r\n\r\n";
         }),
         " $CONTRL COORD=ZMT UNITS=BOHR $END\n $DATA\nT\nC1\n O\n H   1   1.7952397\n H   1   1.7952397  2  104.5000\n $END\n"},
        {"free-format atom cards with two coordinates keep their inline basis",
         {" $contrl runtyp=optimize $end", " $data", "T", "CNV 2", "", "O 8.0 0 .1", "  S 3", "   1 1.0 1.0", "", "H 1 0 .7 >",
          "  -.5 ! the hydrogen", "  DH  0 1.0 1.0", "", " $end"},
         twoSteps(water),
         " $CONTRL RUNTYP=OPTIMIZE $END\n $DATA\nT\nCNV 2\n\n" + keptAtoms.substr(0, keptAtoms.find('\n') + 1) +
             "  S 3\n   1 1.0 1.0\n\n" + keptAtoms.substr(keptAtoms.find('\n') + 1) + "  DH  0 1.0 1.0\n\n $END\n"},
        {"the log's own text right after the atoms stays out of the deck",
         {" $contrl runtyp=optimize $end", " $data", "T", "CNV 2", "", "O 8 0 0 0", " $end"},
         twoSteps([&](int step) {
             std::string block = water(step);
             return block.insert(block.size() - 2, " STEP CPU TIME =     0.00 TOTAL CPU TIME =       49.1 (    0.8 MIN)\r\n");
         }),
         " $CONTRL RUNTYP=OPTIMIZE $END\n $DATA\nT\nCNV 2\n\n" + keptAtoms + " $END\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckResult result;
        // A basis named in $BASIS, where the case gives none inside $DATA.
        std::vector<std::string> cards = c.cards;
        const bool inlineBasis = c.want.find("  S 3") != std::string::npos;
        if (!inlineBasis) cards.insert(cards.begin(), " $basis gbasis=sto ngauss=3 $end");
        refine("head\r\n" + echo(cards) + c.steps, result);
        EXPECT_EQ((inlineBasis ? "" : " $BASIS GBASIS=STO NGAUSS=3 $END\n") + c.want, plain(result.deck));
        EXPECT_EQ(c.exitStatus, result.run.exitStatus);
    }
}

TEST(RestartDeck, BestKeepsTheComputedStepGamessAdvises) {
    // Steps of the given energies and RMS gradients, each with its search
    // line unless it is NAN (a step killed before its gradient).
    const auto stepsOf = [](const std::vector<std::pair<double, double>>& steps) {
        std::string log;
        for (std::size_t n = 0; n < steps.size(); ++n) {
            char header[96], search[200];
            std::snprintf(header, sizeof header, " BEGINNING GEOMETRY SEARCH POINT NSERCH=%4zu ...\r\n\r\n", n);
            std::snprintf(search, sizeof search, " NSERCH:%4zu  E=  %18.10f  GRAD. MAX=  %9.7f  R.M.S.=  %9.7f\r\n", n,
                          steps[n].first, steps[n].second * 2, steps[n].second);
            log += header + uniqueBlock + atomLine("O", 8, 0, 0, 0.01 * static_cast<double>(n)) + "\r\n\r\n";
            if (!std::isnan(steps[n].first)) log += search;
            log += "\r\n";
        }
        return log;
    };
    const double killed = std::nan("");
    struct Case {
        const char* name;
        const char* runtyp;
        std::vector<std::pair<double, double>> steps;
        int want;  ///< the step kept; -1: the last complete one, no candidate
    };
    const Case cases[] = {
        {"the lowest energy, not the last step", "OPTIMIZE", {{-1.0, 0.3}, {-1.5, 0.2}, {-1.2, 0.1}}, 1},
        {"a tie goes to the later step", "OPTIMIZE", {{-1.0, 0.3}, {-1.5, 0.2}, {-1.5, 0.1}, {-1.1, 0.05}}, 2},
        {"a step whose line was not printed is no candidate", "OPTIMIZE", {{-1.0, 0.3}, {-1.2, 0.2}, {killed, 0}}, 1},
        {"a saddle-point search: the smallest RMS gradient", "SADPOINT", {{-1.0, 0.3}, {-1.5, 0.01}, {-1.7, 0.2}}, 1},
        {"no step prints its line: the last complete one", "OPTIMIZE", {{killed, 0}, {killed, 0}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckResult result;
        const std::vector<std::string> cards = {std::string(" $contrl runtyp=") + c.runtyp + " $end",
                                                " $basis gbasis=sto ngauss=3 $end", " $data", "T", "CNV 2", "", "O 8 0 0 0", " $end"};
        refine("head\r\n" + echo(cards) + stepsOf(c.steps), result, true);
        EXPECT_EQ(c.want >= 0, result.run.bestFound);
        const int kept = c.want >= 0 ? c.want : static_cast<int>(c.steps.size()) - 1;
        EXPECT_EQ(kept, result.run.kept.facts.nserch);
        char atom[32];
        std::snprintf(atom, sizeof atom, "%15.10f\r\n $END", 0.01 * kept);
        EXPECT_NE(std::string::npos, result.deck.find(atom)) << result.deck;
    }
}

TEST(RestartDeck, FragmentsTakeTheKeptStepsPointsOrStayAsTypedWithExitStatusOne) {
    const auto step = [](int n) {
        return allBlock + atomLine("O", 8, 0, 0, 0.1 * n) + "\r\n" + fragmentBlock + " FRAGNAME=WATER \r\n" +
               " O1               -1.0000000000   0.0000000000  -2.0000000000\r\n" +
               " H2               -1.5000000000   0.0000000000  -2.0000000000\r\n\r\n";
    };
    const std::vector<std::string> cards = {" $contrl runtyp=optimize $end", " $basis gbasis=sto ngauss=3 $end", " $data", "T", "C1", "O 8 0 0 0", " $end",
                                            " $efrag", "coord=cart polmethd=frgscf", "FRAGNAME=WATER",
                                            "O1  -2.0 .0 -4.0", "H2  -2.5 .0 -4.0", " $end"};
    {
        SCOPED_TRACE("every point printed");
        DeckResult result;
        refine(echo(cards) + twoSteps(step), result);
        EXPECT_EQ(" $CONTRL RUNTYP=OPTIMIZE $END\n $BASIS GBASIS=STO NGAUSS=3 $END\n $DATA\nT\nC1\n"
                  " O           8.0   0.0000000000   0.0000000000   0.1000000000\n $END\n"
                  " $EFRAG\nCOORD=CART POLMETHD=FRGSCF\nFRAGNAME=WATER\n"
                  "O1           -1.0000000000    0.0000000000   -2.0000000000\n"
                  "H2           -1.5000000000    0.0000000000   -2.0000000000\n $END\n",
                  plain(result.deck));
        EXPECT_EQ(0, result.run.exitStatus);
    }
    {
        SCOPED_TRACE("a point the step does not print");
        std::vector<std::string> unprinted = cards;
        unprinted.insert(unprinted.end() - 1, "H3  -1.0 .0 -4.0");
        DeckResult result;
        refine(echo(unprinted) + twoSteps(step), result);
        const std::string deck = plain(result.deck);
        EXPECT_NE(std::string::npos, deck.find("FRAGNAME=WATER\nO1  -2.0 .0 -4.0\nH2  -2.5 .0 -4.0\nH3  -1.0 .0 -4.0\n")) << deck;
        EXPECT_TRUE(result.run.fragmentsLeftAsTyped);
        EXPECT_EQ(1, result.run.exitStatus);
    }
    {
        SCOPED_TRACE("a run of fragments alone: no $DATA, the fragments where the step has them");
        const std::vector<std::string> alone = {" $contrl runtyp=optimize coord=fragonly $end", " $efrag",
                                                "FRAGNAME=WATER", "O1 -2.0 .0 -4.0", "H2 -2.5 .0 -4.0", " $end"};
        const auto fragmentsOnly = [](int) {
            return fragmentBlock + " FRAGNAME=WATER \r\n O1   -1.0000000000   0.0000000000  -2.0000000000\r\n"
                                   " H2   -1.5000000000   0.0000000000  -2.0000000000\r\n\r\n";
        };
        DeckResult result;
        refine(echo(alone) + twoSteps(fragmentsOnly), result);
        EXPECT_EQ(" $CONTRL RUNTYP=OPTIMIZE COORD=FRAGONLY $END\n $EFRAG\nFRAGNAME=WATER\n"
                  "O1           -1.0000000000    0.0000000000   -2.0000000000\n"
                  "H2           -1.5000000000    0.0000000000   -2.0000000000\n $END\n",
                  plain(result.deck));
        EXPECT_EQ(0, result.run.exitStatus);
    }
}

}  // namespace
