// The punch file beside a log, split into jobs, search points and groups:
// the real jobs' punch files as GAMESS-US wrote them, each also cut off as a
// killed job leaves it, and small punch files of the cases they do not show.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos_text.h"
#include "refiner/punch_file.h"
#include "tests/support/temp_dir.h"

namespace {

using refiner::OrbitalsKind;
using refiner::PunchBlock;
using refiner::PunchFile;
using refiner::PunchGroup;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

const std::filesystem::path punchJobs = CORPUS_DIR "/gamess/punch";

std::string corpusFile(const std::string& name) { return testing_support::nameOf(punchJobs / name); }

/// The punch file of `bytes`, read from a file of its own.
PunchFile punchOf(const std::string& bytes) {
    TempDir dir;
    writeBytes(dir.file("mol.dat"), bytes);
    common::TextReader reader;
    reader.open(dir.file("mol.dat"));
    return refiner::readPunchFile(reader);
}

std::string bytesOf(const std::string& bytes, const refiner::ByteRange& range) {
    return bytes.substr(range.from, range.to - range.from);
}

/// The offset of the start of the line that begins with `text`, the
/// `nth` such line (0 for the first).
std::size_t lineStarting(const std::string& bytes, std::string_view text, int nth = 0) {
    std::size_t at = 0;
    for (;;) {
        if (bytes.compare(at, text.size(), text) == 0 && nth-- == 0) return at;
        at = bytes.find('\n', at);
        if (at == std::string::npos) return std::string::npos;
        ++at;
    }
}

/// A step of a real job as read by hand from its punch file.
struct StepSeen {
    int nserch;
    std::uint64_t line;
    const char* energy;
    std::uint32_t vectors;
    const char* gradientMaximum;
    const char* gradientRms;
};

const StepSeen dvbSteps[] = {
    {0, 36, "-382.0506353326", 60, "0.0013457", "0.0004696"},
    {1, 821, "-382.0506516290", 35, "0.0010067", "0.0003410"},
    {2, 1283, "-382.0506627191", 35, "0.0002726", "0.0001152"},
    {3, 1745, "-382.0506648265", 35, "0.0004048", "0.0001190"},
    {4, 2207, "-382.0506670782", 35, "0.0001882", "0.0000796"},
    {5, 2669, "-382.0506677305", 35, "0.0001071", "0.0000296"},
    {6, 3131, "-382.0506677654", 35, "0.0000391", "0.0000132"},
};

/// Checks that `group` is complete and that its bytes open with `opening`
/// and end with the $END card.
void expectWholeGroup(const std::string& bytes, const PunchGroup& group, std::string_view opening) {
    ASSERT_TRUE(group.found);
    EXPECT_TRUE(group.complete);
    const std::string cards = bytesOf(bytes, group.cards);
    EXPECT_TRUE(cards.starts_with(opening)) << cards.substr(0, 20);
    const std::size_t lastLine = cards.rfind('\n', cards.size() - 2);
    EXPECT_TRUE(cards.compare(lastLine + 1, 5, " $END") == 0) << cards.substr(lastLine + 1);
}

TEST(PunchFile, OptimisationsOfTheRealJobs) {
    for (const char* job : {"us2017/dvb_gopt_a.dat", "us2018/dvb_gopt_a.dat"}) {
        SCOPED_TRACE(job);
        const std::string bytes = readBytes(corpusFile(job));
        const PunchFile punch = punchOf(bytes);
        ASSERT_EQ(1u, punch.jobs.size());
        const refiner::PunchJob& only = punch.jobs[0];
        expectWholeGroup(bytes, only.start.data, " $DATA");
        EXPECT_FALSE(only.start.orbitals.group.found);  // an optimisation punches its orbitals in its steps
        ASSERT_EQ(std::size(dvbSteps), only.steps.size());
        for (std::size_t i = 0; i < only.steps.size(); ++i) {
            const StepSeen& seen = dvbSteps[i];
            const PunchBlock& step = only.steps[i];
            SCOPED_TRACE(seen.nserch);
            EXPECT_EQ(seen.nserch, step.nserch);
            EXPECT_EQ(seen.line, step.line);
            EXPECT_TRUE(step.coordinates.complete);
            EXPECT_EQ(10u, step.coordinates.atomLines);  // the unique atoms of C2h
            EXPECT_EQ(OrbitalsKind::ClosedShell, step.orbitals.kind);
            EXPECT_EQ("R-B3LYP", step.orbitals.method);
            EXPECT_EQ(seen.energy, step.orbitals.energy.text);
            EXPECT_FALSE(step.orbitals.unconvergedScf());
            expectWholeGroup(bytes, step.orbitals.group, " $VEC");
            EXPECT_TRUE(step.orbitals.vectors.regular);
            EXPECT_EQ(seen.vectors, step.orbitals.vectors.rows);
            EXPECT_EQ(60u, step.orbitals.vectors.length);
            EXPECT_FALSE(step.orbitals.vectors.hasSecondSet());
            EXPECT_TRUE(bytesOf(bytes, step.orbitals.heading).starts_with("--- CLOSED SHELL ORBITALS ---"));
            expectWholeGroup(bytes, step.gradient.group, " $GRAD");
            EXPECT_EQ(seen.energy, step.gradient.energy.text);  // an SCF run: the search's energy is the SCF's
            EXPECT_EQ(seen.gradientMaximum, step.gradient.maximum.text);
            EXPECT_EQ(seen.gradientRms, step.gradient.rms.text);
            EXPECT_EQ(20u, step.gradient.atomLines);
            EXPECT_FALSE(step.hessian.group.found);  // NPUN=0: no Hessian per step
        }
        ASSERT_TRUE(only.hasResults);
        const PunchBlock& results = only.results;
        EXPECT_TRUE(results.searchSucceeded);
        EXPECT_EQ(3593u, results.line);
        EXPECT_TRUE(results.coordinates.complete);
        EXPECT_EQ(OrbitalsKind::Optimized, results.orbitals.kind);
        EXPECT_EQ("", results.orbitals.method);
        EXPECT_EQ("-382.0506677654", results.orbitals.energy.text);
        EXPECT_DOUBLE_EQ(-382.0506677654, results.orbitals.energy.value);
        EXPECT_EQ(60u, results.orbitals.vectors.rows);
        EXPECT_EQ(60u, results.orbitals.vectors.length);
        EXPECT_EQ("0.0000391", results.gradient.maximum.text);
        expectWholeGroup(bytes, results.hessian.group, " $HESS");
        EXPECT_TRUE(results.hessian.approximate);
        EXPECT_EQ("-382.0506677654", results.hessian.energy.text);
        EXPECT_EQ(results.orbitals.nuclearRepulsion.text, results.hessian.nuclearRepulsion.text);
        EXPECT_TRUE(results.hessian.rows.regular);
        EXPECT_EQ(60u, results.hessian.rows.rows);  // 3 x 20 atoms
        EXPECT_EQ(60u, results.hessian.rows.length);
        EXPECT_EQ(bytes.size(), results.lines.to);
    }
}

TEST(PunchFile, UhfSinglePointWhoseScfDidNotConverge) {
    const std::string bytes = readBytes(corpusFile("us2018-uhf-sp/dvb_un_sp.dat"));
    const PunchFile punch = punchOf(bytes);
    ASSERT_EQ(1u, punch.jobs.size());
    const refiner::PunchJob& only = punch.jobs[0];
    EXPECT_TRUE(only.steps.empty());
    EXPECT_FALSE(only.hasResults);
    const refiner::PunchOrbitals& orbitals = only.start.orbitals;
    expectWholeGroup(bytes, orbitals.group, " $VEC");
    EXPECT_EQ(OrbitalsKind::OpenShell, orbitals.kind);
    EXPECT_EQ("U-B3LYP", orbitals.method);
    EXPECT_EQ("0.0000000000", orbitals.energy.text);  // the log: SCF IS UNCONVERGED, TOO MANY ITERATIONS
    EXPECT_TRUE(orbitals.unconvergedScf());
    EXPECT_EQ("445.9370123699", orbitals.nuclearRepulsion.text);
    // Every alpha orbital and then every beta one, numbered from 1 again.
    EXPECT_TRUE(orbitals.vectors.regular);
    EXPECT_EQ(120u, orbitals.vectors.rows);
    EXPECT_EQ(60u, orbitals.vectors.firstSetRows);
    EXPECT_EQ(60u, orbitals.vectors.secondSetRows());
    EXPECT_EQ(60u, orbitals.vectors.length);
    EXPECT_EQ(lineStarting(bytes, " 1  1", 1), orbitals.vectors.secondSetOffset);
}

/// The atom lines of the log's block that follows its `nth` line
/// beginning with `marker`.
std::vector<std::string> logAtomLines(const std::vector<std::string>& log, std::string_view marker, int nth) {
    std::size_t i = 0;
    for (; i < log.size(); ++i) {
        if (log[i].starts_with(marker) && nth-- == 0) break;
    }
    while (i < log.size() && !log[i].starts_with(" COORDINATES OF SYMMETRY UNIQUE ATOMS")) ++i;
    std::vector<std::string> atoms;
    for (i += 3; i < log.size() && !log[i].empty() && !log[i].starts_with(" COORDINATES"); ++i) atoms.push_back(log[i]);
    return atoms;
}

bool sameAsLog(common::TextReader& reader, const refiner::PunchCoordinates& coordinates,
               const std::vector<std::string>& lines) {
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    return refiner::sameCoordinates(reader, coordinates, views);
}

TEST(PunchFile, EachBlockHasTheCoordinatesOfItsOwnStepInTheLog) {
    for (const char* job : {"us2017/dvb_gopt_a", "us2018/dvb_gopt_a"}) {
        SCOPED_TRACE(job);
        const std::string dat = corpusFile(std::string(job) + ".dat");
        const std::vector<std::string> log = testing_support::linesOf(readBytes(corpusFile(std::string(job) + ".log")));
        common::TextReader reader;
        reader.open(dat);
        const PunchFile punch = refiner::readPunchFile(reader);
        ASSERT_EQ(1u, punch.jobs.size());
        const std::vector<PunchBlock>& steps = punch.jobs[0].steps;
        for (std::size_t block = 0; block < steps.size(); ++block) {
            for (std::size_t step = 0; step < steps.size(); ++step) {
                const auto atoms = logAtomLines(log, " BEGINNING GEOMETRY SEARCH POINT NSERCH=", static_cast<int>(step));
                ASSERT_EQ(10u, atoms.size());
                EXPECT_EQ(block == step, sameAsLog(reader, steps[block].coordinates, atoms)) << block << " " << step;
            }
        }
        // The final block's point is the last step's, which the log prints
        // again under EQUILIBRIUM GEOMETRY LOCATED.
        const auto located = logAtomLines(log, "      ***** EQUILIBRIUM GEOMETRY LOCATED", 0);
        EXPECT_TRUE(sameAsLog(reader, punch.jobs[0].results.coordinates, located));
        EXPECT_TRUE(sameAsLog(reader, steps.back().coordinates, located));
        // One atom short, or one too many, is another geometry.
        std::vector<std::string> shorter(located.begin(), located.end() - 1);
        EXPECT_FALSE(sameAsLog(reader, steps.back().coordinates, shorter));
        std::vector<std::string> longer = located;
        longer.push_back(located.back());
        EXPECT_FALSE(sameAsLog(reader, steps.back().coordinates, longer));
    }
}

TEST(PunchFile, CoordinateLinesCompareAsPrinted) {
    struct Case {
        const char* punch;
        const char* log;
        bool same;
    };
    const Case cases[] = {
        {" H           1.0   1.5845832629   1.9402680689  -0.0000000000",
         " H           1.0   1.5845832629   1.9402680689  -0.0000000000", true},
        {" H           1.0   1.5845832629   1.9402680689  -0.0000000000",
         " H           1.0   1.5845832629   1.9402680689  -0.0000000000   ", true},  // blanks after the numbers
        // The same value, printed otherwise: another step's line.
        {" H           1.0   1.5845832629   1.9402680689  -0.0000000000",
         " H           1.0   1.5845832629   1.9402680689   0.0000000000", false},
        {" H           1.0   1.5845832629   1.9402680689   0.0000000000",
         " H           1.0   1.5845832629   1.9402680690   0.0000000000", false},
        {" H           1.0   1.5845832629   1.9402680689   0.0000000000",
         " C           6.0   1.5845832629   1.9402680689   0.0000000000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        EXPECT_EQ(c.same, refiner::sameCoordinateLine(c.punch, c.log));
    }
}

/// What a file cut at `cut` may show of a group that the whole file has:
/// complete only where the whole file's group ends by then, with the same
/// bytes and counts; otherwise cut off at the cut, or not there at all.
void expectNothingInvented(const PunchGroup& cut, const PunchGroup& whole, std::size_t at) {
    if (!cut.found) return;
    ASSERT_TRUE(whole.found);
    EXPECT_EQ(whole.cards.from, cut.cards.from);
    if (cut.complete) {
        EXPECT_TRUE(whole.complete);
        // A cut among the blanks after $END leaves the card whole.
        EXPECT_TRUE(cut.cards.to == whole.cards.to || (cut.cards.to == at && whole.cards.to > at));
    } else {
        EXPECT_LE(cut.cards.to, at);
        EXPECT_TRUE(!whole.complete || whole.cards.to > at);
    }
}

void expectPrefixOf(const PunchFile& cut, const PunchFile& whole, std::size_t at) {
    ASSERT_LE(cut.jobs.size(), whole.jobs.size());
    for (std::size_t j = 0; j < cut.jobs.size(); ++j) {
        const refiner::PunchJob& c = cut.jobs[j];
        const refiner::PunchJob& w = whole.jobs[j];
        ASSERT_LE(c.steps.size(), w.steps.size());
        std::vector<std::pair<const PunchBlock*, const PunchBlock*>> blocks = {{&c.start, &w.start}};
        for (std::size_t s = 0; s < c.steps.size(); ++s) blocks.emplace_back(&c.steps[s], &w.steps[s]);
        if (c.hasResults) {
            ASSERT_TRUE(w.hasResults);
            blocks.emplace_back(&c.results, &w.results);
        }
        for (const auto& [cb, wb] : blocks) {
            SCOPED_TRACE(cb->line);
            EXPECT_EQ(wb->lines.from, cb->lines.from);
            EXPECT_EQ(wb->nserch, cb->nserch);
            expectNothingInvented(cb->data, wb->data, at);
            expectNothingInvented(cb->orbitals.group, wb->orbitals.group, at);
            expectNothingInvented(cb->gradient.group, wb->gradient.group, at);
            expectNothingInvented(cb->hessian.group, wb->hessian.group, at);
            if (cb->orbitals.group.complete) {
                EXPECT_EQ(wb->orbitals.vectors.rows, cb->orbitals.vectors.rows);
                EXPECT_EQ(wb->orbitals.energy.text, cb->orbitals.energy.text);
            } else {
                EXPECT_FALSE(cb->orbitals.vectors.regular);
                EXPECT_LE(cb->orbitals.vectors.rows, wb->orbitals.vectors.rows);
            }
            if (cb->coordinates.complete) {
                EXPECT_EQ(wb->coordinates.atomLines, cb->coordinates.atomLines);
            } else {
                EXPECT_LE(cb->coordinates.atomLines, wb->coordinates.atomLines);
            }
        }
    }
}

TEST(PunchFile, KilledJobsShowOnlyWhatWasPunched) {
    for (const char* job : {"us2017/dvb_gopt_a.dat", "us2018/dvb_gopt_a.dat", "us2018-uhf-sp/dvb_un_sp.dat"}) {
        SCOPED_TRACE(job);
        const std::string bytes = readBytes(corpusFile(job));
        const PunchFile whole = punchOf(bytes);
        // Every marker line's start, a few bytes into it, and the middle of
        // the line after it: a job killed at each.
        std::vector<std::size_t> cuts;
        for (const char* marker : {" $VEC", " $GRAD", " $HESS", " $END", "--- ", "-------------------- DATA FROM",
                                   "----- RESULTS", " COORDINATES OF"}) {
            for (int nth = 0;; ++nth) {
                const std::size_t at = lineStarting(bytes, marker, nth);
                if (at == std::string::npos) break;
                cuts.insert(cuts.end(), {at, at + 3, at + 100});
            }
        }
        for (const std::size_t at : cuts) {
            if (at >= bytes.size()) continue;
            SCOPED_TRACE(at);
            expectPrefixOf(punchOf(bytes.substr(0, at)), whole, at);
        }
    }
}

TEST(PunchFile, KilledDuringALateStep) {
    const std::string bytes = readBytes(corpusFile("us2018/dvb_gopt_a.dat"));
    const std::size_t step6 = lineStarting(bytes, "-------------------- DATA FROM NSERCH=   6");
    const std::size_t vec6 = lineStarting(bytes, " $VEC", 6);
    const std::size_t end6 = lineStarting(bytes, " $END", 13);  // the $END cards of $DATA, then $VEC and $GRAD a step
    ASSERT_EQ(vec6, bytes.rfind(" $VEC", end6));
    struct Case {
        const char* where;
        std::size_t at;
        bool coordinatesComplete;
        std::uint32_t atoms;
        bool orbitalsFound, orbitalsComplete;
        std::uint32_t vectorsAtLeast, vectorsAtMost;
    };
    const Case cases[] = {
        {"after the step's header", step6 + 64, false, 0, false, false, 0, 0},
        {"inside the coordinates", lineStarting(bytes, " C           6.0", 33) + 20, false, 5, false, false, 0, 0},
        {"after the last atom", lineStarting(bytes, "--- CLOSED SHELL", 6), false, 10, false, false, 0, 0},
        {"after the orbitals' heading", vec6, true, 10, false, false, 0, 0},
        {"inside the 20th vector", vec6 + 9 + 19 * 12 * 81 + 5 * 81 + 40, true, 10, true, false, 19, 19},
        {"inside the $END card", end6 + 3, true, 10, true, false, 34, 34},
        {"after the $END card", end6 + 9, true, 10, true, true, 35, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const PunchFile punch = punchOf(bytes.substr(0, c.at));
        ASSERT_EQ(1u, punch.jobs.size());
        ASSERT_EQ(7u, punch.jobs[0].steps.size());
        EXPECT_FALSE(punch.jobs[0].hasResults);
        const PunchBlock& last = punch.jobs[0].steps[6];
        EXPECT_EQ(6, last.nserch);
        EXPECT_EQ(c.at, last.lines.to);
        EXPECT_EQ(c.coordinatesComplete, last.coordinates.complete);
        EXPECT_EQ(c.atoms, last.coordinates.atomLines);
        EXPECT_EQ(c.orbitalsFound, last.orbitals.group.found);
        EXPECT_EQ(c.orbitalsComplete, last.orbitals.group.complete);
        EXPECT_EQ(c.orbitalsComplete, last.orbitals.vectors.regular);
        EXPECT_GE(last.orbitals.vectors.rows, c.vectorsAtLeast);
        EXPECT_LE(last.orbitals.vectors.rows, c.vectorsAtMost);
        EXPECT_FALSE(last.gradient.group.found);
        // The step before is whole.
        EXPECT_TRUE(punch.jobs[0].steps[5].gradient.group.complete);
        EXPECT_EQ(35u, punch.jobs[0].steps[5].orbitals.vectors.rows);
    }
}

TEST(PunchFile, JobsFollowingEachOther) {
    const std::string bytes = readBytes(corpusFile("us2017/dvb_gopt_a.dat"));
    const std::string single = readBytes(corpusFile("us2018-uhf-sp/dvb_un_sp.dat"));
    // Two runs punched into one file; then a job killed inside a $VEC and
    // run again into the same file: its $VEC is cut off by the next $DATA.
    const std::size_t killedAt = bytes.find('\n', lineStarting(bytes, " $VEC", 3) + 5000) + 1;
    const PunchFile two = punchOf(bytes + single);
    const PunchFile rerun = punchOf(bytes.substr(0, killedAt) + bytes);
    ASSERT_EQ(2u, two.jobs.size());
    EXPECT_EQ(7u, two.jobs[0].steps.size());
    EXPECT_TRUE(two.jobs[0].hasResults);
    EXPECT_EQ(1u, two.jobs[1].start.job);
    EXPECT_EQ(bytes.size(), two.jobs[1].start.lines.from);
    EXPECT_EQ(120u, two.jobs[1].start.orbitals.vectors.rows);
    ASSERT_EQ(2u, rerun.jobs.size());
    ASSERT_EQ(4u, rerun.jobs[0].steps.size());
    EXPECT_FALSE(rerun.jobs[0].hasResults);
    const refiner::PunchOrbitals& cutOff = rerun.jobs[0].steps[3].orbitals;
    EXPECT_FALSE(cutOff.group.complete);
    EXPECT_EQ(killedAt, cutOff.group.cards.to);
    EXPECT_EQ(7u, rerun.jobs[1].steps.size());
    EXPECT_TRUE(rerun.jobs[1].results.hessian.group.complete);
}

TEST(PunchFile, LineEndsAsTheCommonTextRulesTakeThem) {
    const std::string lf = readBytes(corpusFile("us2018/dvb_gopt_a.dat"));
    std::string crlf;
    for (const char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const auto withoutCr = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    };
    const PunchFile a = punchOf(lf);
    const PunchFile b = punchOf(crlf);
    ASSERT_EQ(a.jobs.size(), b.jobs.size());
    ASSERT_EQ(a.jobs[0].steps.size(), b.jobs[0].steps.size());
    for (std::size_t s = 0; s < a.jobs[0].steps.size(); ++s) {
        const PunchBlock& x = a.jobs[0].steps[s];
        const PunchBlock& y = b.jobs[0].steps[s];
        EXPECT_EQ(x.orbitals.energy.text, y.orbitals.energy.text);
        EXPECT_EQ(x.orbitals.vectors.rows, y.orbitals.vectors.rows);
        EXPECT_EQ(x.coordinates.atomLines, y.coordinates.atomLines);
        EXPECT_EQ(x.gradient.rms.text, y.gradient.rms.text);
        // The same cards, byte for byte but for the line ends.
        EXPECT_EQ(bytesOf(lf, x.orbitals.group.cards), withoutCr(bytesOf(crlf, y.orbitals.group.cards)));
        EXPECT_EQ(bytesOf(lf, x.gradient.group.cards), withoutCr(bytesOf(crlf, y.gradient.group.cards)));
        EXPECT_EQ(bytesOf(lf, x.coordinates.atoms), withoutCr(bytesOf(crlf, y.coordinates.atoms)));
    }
    EXPECT_EQ(bytesOf(lf, a.jobs[0].results.hessian.group.cards),
              withoutCr(bytesOf(crlf, b.jobs[0].results.hessian.group.cards)));
    // A Ctrl-Z ends the text: what follows it is not read.
    const std::size_t step3 = lineStarting(lf, "-------------------- DATA FROM NSERCH=   3");
    const PunchFile ended = punchOf(lf.substr(0, step3) + "\x1A" + lf.substr(step3));
    ASSERT_EQ(1u, ended.jobs.size());
    EXPECT_EQ(3u, ended.jobs[0].steps.size());
    EXPECT_EQ(step3, ended.jobs[0].steps[2].lines.to);
    EXPECT_TRUE(ended.jobs[0].steps[2].gradient.group.complete);
    // Inside a $VEC: the vectors before it, and the group cut off there.
    const std::size_t inVector = lineStarting(lf, " 5  1", 3);
    const PunchFile inside = punchOf(lf.substr(0, inVector) + "\x1A" + lf.substr(inVector));
    ASSERT_EQ(4u, inside.jobs[0].steps.size());
    EXPECT_FALSE(inside.jobs[0].steps[3].orbitals.group.complete);
    EXPECT_EQ(inVector, inside.jobs[0].steps[3].orbitals.group.cards.to);
    EXPECT_EQ(3u, inside.jobs[0].steps[3].orbitals.vectors.rows);
}

TEST(PunchFile, FilesThatAreNoPunchFiles) {
    const char* cases[] = {
        "",
        "\n\n",
        // An AMPAC deck of the same name.
        "AM1 T=1D XYZ\r\nwater\r\n\r\nO 0.0 1 0.0 1 0.0 1\r\n",
        // A step and orbitals but no $DATA copy: no job to give them to.
        "-------------------- DATA FROM NSERCH=   0 --------------------\n $VEC\n 1  1 1.00000000E+00\n $END\n",
    };
    for (const char* bytes : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(punchOf(bytes).isPunchFile());
    }
    const PunchFile dataOnly = punchOf(" $DATA\nwater\nC1\n $END\n");
    ASSERT_TRUE(dataOnly.isPunchFile());
    EXPECT_TRUE(dataOnly.jobs[0].start.data.complete);
    EXPECT_TRUE(dataOnly.jobs[0].steps.empty());
}

/// A $VEC's lines for rows of `lengths` numbers, numbered as PUSQL numbers
/// them from `firstRow` on.
std::string vectorLines(std::initializer_list<std::uint32_t> lengths, int firstRow = 1) {
    std::string text;
    int row = firstRow;
    for (const std::uint32_t length : lengths) {
        for (std::uint32_t done = 0, line = 1; done < length; ++line) {
            char label[8];
            std::snprintf(label, sizeof label, "%2d%3u", row % 100, line % 1000);
            text += label;
            for (int k = 0; k < 5 && done < length; ++k, ++done) text += " 1.00000000E+00";
            text += '\n';
        }
        ++row;
    }
    return text;
}

TEST(PunchFile, VectorsCountedByTheirNumbering) {
    const std::string head = " $DATA\nwater\nC1\n $END\n--- OPEN SHELL ORBITALS --- GENERATED AT today\nwater\n"
                             "E(UHF)=      -75.0100000000, E(NUC)=    9.1000000000,   12 ITERS\n $VEC   \n";
    struct Case {
        const char* what;
        std::string body;
        bool regular;
        std::uint32_t rows, length, firstSetRows;
    };
    std::string hundredAndOne;
    for (int row = 1; row <= 101; ++row) hundredAndOne += vectorLines({3}, row);
    const Case cases[] = {
        {"one set", vectorLines({7, 7, 7}), true, 3, 7, 0},
        {"alpha then beta", vectorLines({7, 7, 7}) + vectorLines({7, 7}), true, 5, 7, 3},
        {"five numbers to a row's last line", vectorLines({10, 10}), true, 2, 10, 0},
        // Rows numbered modulo 100: the 100th is 0, the 101st 1 again.
        {"more than 100 rows", hundredAndOne, true, 101, 3, 0},
        {"a row of another length", vectorLines({7, 6, 7}), false, 0, 0, 0},
        {"a row left out", vectorLines({7}) + vectorLines({7}, 3), false, 0, 0, 0},
        {"a third set", vectorLines({7}) + vectorLines({7}) + vectorLines({7}), false, 0, 0, 0},
        {"a line left out", vectorLines({12}).erase(81, 81), false, 0, 0, 0},
        {"a line that is no row", vectorLines({7}) + " POPULATION ANALYSIS\n", false, 0, 0, 0},
        {"no rows", "", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = head + c.body + " $END   \n";
        const PunchFile punch = punchOf(bytes);
        ASSERT_EQ(1u, punch.jobs.size());
        const refiner::PunchOrbitals& orbitals = punch.jobs[0].start.orbitals;
        EXPECT_TRUE(orbitals.group.complete);
        EXPECT_EQ("-75.0100000000", orbitals.energy.text);
        EXPECT_EQ(c.regular, orbitals.vectors.regular);
        EXPECT_EQ(c.rows, orbitals.vectors.rows);
        EXPECT_EQ(c.length, orbitals.vectors.length);
        EXPECT_EQ(c.firstSetRows, orbitals.vectors.firstSetRows);
        if (c.firstSetRows != 0) {
            EXPECT_EQ(head.size() + vectorLines({7, 7, 7}).size(), orbitals.vectors.secondSetOffset);
        } else {
            EXPECT_FALSE(orbitals.vectors.hasSecondSet());
        }
    }
}

TEST(PunchFile, HessiansOfEachStepFragmentsUnconvergedScfsAndAnIncompleteSearch) {
    // A Hessian computed before the search (HESS=CALC), which is no
    // approximate one. Then a step: its QM atoms and then its fragments'
    // points (an EFP run); an SCF that did not converge, whose orbitals
    // come with energy 0; and with NPUN=3, the updated Hessian after the
    // step's gradient.
    const std::string computed = " $HESS\n"
                                 "ENERGY IS       -1.1167590000 E(NUC) IS        0.7151043391     \n" +
                                 vectorLines({6, 6, 6, 6, 6, 6}) + " $END\n";
    const std::string step = "-------------------- DATA FROM NSERCH=  12 --------------------\n"
                             " COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)\n"
                             "   ATOM   CHARGE       X              Y              Z\n"
                             " ------------------------------------------------------------\n"
                             " H           1.0   0.0000000000   0.0000000000   0.3700000000\n"
                             " H           1.0   0.0000000000   0.0000000000  -0.3700000000\n"
                             " COORDINATES OF FRAGMENT MULTIPOLE CENTERS (ANGS)\n"
                             " MULTIPOLE NAME        X              Y              Z\n"
                             " ------------------------------------------------------------\n"
                             " FRAGNAME=H2ORHF\n"
                             " O1                 2.0000000000   0.0000000000   0.1200000000\n"
                             "--- CLOSED SHELL ORBITALS --- GENERATED AT today\n"
                             "E(RHF)= title that looks like an energy line\n"
                             "E(RHF)=        0.0000000000, E(NUC)=    0.7151043391,   30 ITERS\n"
                             " $VEC   \n" +
                             vectorLines({2, 2}) +
                             " $END   \n"
                             " $GRAD\n"
                             "E=       -1.1167593000  GMAX=   0.0000100  GRMS=   0.0000058\n"
                             "H    1.   0.0000000000E+00    0.0000000000E+00   -1.0000000000E-05\n"
                             "H    1.   0.0000000000E+00    0.0000000000E+00    1.0000000000E-05\n"
                             " $END\n"
                             " THE APPROXIMATE HESSIAN IS\n"
                             " $HESS\n"
                             "ENERGY IS       -1.1167593000 E(NUC) IS        0.7151043391     \n" +
                             vectorLines({6, 6, 6, 6, 6, 6}) + " $END\n";
    // The search stopped unconverged: its final block gives the next
    // predicted point, and the last computed point's groups.
    const std::string results = "----- RESULTS FROM *-*-*INCOMPLETE*-*-* RHF      GEOMETRY SEARCH\n"
                                "----- COORDS, ORBS, GRADIENT, AND APPROX. HESSIAN -----\n"
                                " COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)\n"
                                "   ATOM   CHARGE       X              Y              Z\n"
                                " ------------------------------------------------------------\n"
                                " H           1.0   0.0000000000   0.0000000000   0.3710000000\n"
                                " H           1.0   0.0000000000   0.0000000000  -0.3710000000\n"
                                "--- OPTIMIZED RHF      MO-S --- GENERATED AT today\n"
                                "E=       -1.1167593000, E(NUC)=    0.7151043391\n"
                                " $VEC   \n" +
                                vectorLines({2, 2}) + " $END   \n";
    const PunchFile punch = punchOf(" $DATA\nhydrogen\nC1\n $END\n" + computed + step + results);
    ASSERT_EQ(1u, punch.jobs.size());
    const refiner::PunchHessian& before = punch.jobs[0].start.hessian;
    EXPECT_TRUE(before.group.complete);
    EXPECT_FALSE(before.approximate);
    EXPECT_EQ("-1.1167590000", before.energy.text);
    ASSERT_EQ(1u, punch.jobs[0].steps.size());
    const PunchBlock& block = punch.jobs[0].steps[0];
    EXPECT_EQ(12, block.nserch);
    EXPECT_EQ(2u, block.coordinates.atomLines);
    EXPECT_TRUE(block.coordinates.complete);
    EXPECT_EQ("RHF", block.orbitals.method);
    EXPECT_EQ("0.0000000000", block.orbitals.energy.text);
    EXPECT_TRUE(block.orbitals.unconvergedScf());
    EXPECT_EQ(2u, block.orbitals.vectors.rows);
    EXPECT_EQ("-1.1167593000", block.gradient.energy.text);
    EXPECT_EQ(2u, block.gradient.atomLines);
    EXPECT_TRUE(block.hessian.group.complete);
    EXPECT_TRUE(block.hessian.approximate);
    EXPECT_EQ("-1.1167593000", block.hessian.energy.text);
    EXPECT_EQ("0.7151043391", block.hessian.nuclearRepulsion.text);
    EXPECT_EQ(6u, block.hessian.rows.rows);
    EXPECT_EQ(6u, block.hessian.rows.length);
    ASSERT_TRUE(punch.jobs[0].hasResults);
    const PunchBlock& last = punch.jobs[0].results;
    EXPECT_FALSE(last.searchSucceeded);
    EXPECT_EQ(2u, last.coordinates.atomLines);
    EXPECT_EQ(OrbitalsKind::Optimized, last.orbitals.kind);
    EXPECT_EQ("-1.1167593000", last.orbitals.energy.text);
    EXPECT_EQ(2u, last.orbitals.vectors.rows);
    EXPECT_FALSE(last.hessian.group.found);
}

TEST(PunchFile, AnyCutOrDamageOfARealFileIsReadWithoutFault) {
    const std::string bytes = readBytes(corpusFile("us2018/dvb_gopt_a.dat"));
    const PunchFile whole = punchOf(bytes);
    std::uint32_t state = 12345;
    const auto next = [&state] { return state = state * 1103515245u + 12345u; };
    for (int round = 0; round < 120; ++round) {
        const std::size_t at = next() % bytes.size();
        SCOPED_TRACE(at);
        const PunchFile cut = punchOf(bytes.substr(0, at));
        expectPrefixOf(cut, whole, at);
        // A few bytes changed after the cut's place: read to the end all the same.
        std::string damaged = bytes;
        for (int k = 0; k < 8; ++k) damaged[(at + next() % 4096) % damaged.size()] = static_cast<char>(next() % 256);
        const PunchFile read = punchOf(damaged);
        for (const refiner::PunchJob& job : read.jobs) {
            for (const PunchBlock& block : job.steps) {
                EXPECT_LE(block.lines.from, block.lines.to);
                EXPECT_LE(block.lines.to, damaged.size());
                EXPECT_LE(block.orbitals.group.cards.to, block.lines.to);
            }
        }
    }
}

}  // namespace

namespace {

/// The final $VEC of a real job, one of its rows damaged inside its
/// numbers: the rows read as a whole must read as their lines one by one
/// would, so a row that is no longer laid out as GAMESS lays it out ends
/// the regular rows (or the text) where those lines do.
TEST(PunchFile, RowsDamagedInsideTheirNumbersAreNoWholeRows) {
    const std::string bytes = readBytes(corpusFile("us2018/dvb_gopt_a.dat"));
    const std::size_t results = lineStarting(bytes, "----- RESULTS FROM SUCCESSFUL");
    ASSERT_NE(std::string::npos, results);
    const std::size_t vec = bytes.find(" $VEC", results);
    // Row 30, line 4, in the middle of its second number.
    const std::size_t row30 = bytes.find("\n30  4", vec) + 1;
    ASSERT_NE(0u, row30);
    {
        const PunchFile whole = punchOf(bytes);
        ASSERT_EQ(1u, whole.jobs.size());
        const refiner::NumberedRows rows = whole.jobs[0].results.orbitals.vectors;
        ASSERT_TRUE(rows.regular);
        EXPECT_EQ(60u, rows.rows);
    }
    struct Case {
        const char* name;
        const char* damage;  ///< put in place of one byte of the number
        bool textEnds;       ///< the damage ends the text: the group has no $END
    };
    const Case cases[] = {
        {"a line feed", "\n", false},
        {"a carriage return", "\r", false},
        {"a Ctrl-Z", "\x1A", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = bytes;
        damaged.replace(row30 + 5 + 15 + 7, 1, c.damage);
        const PunchFile punch = punchOf(damaged);
        ASSERT_EQ(1u, punch.jobs.size());
        const refiner::PunchJob& job = punch.jobs[0];
        if (c.textEnds) {
            ASSERT_TRUE(job.hasResults);
            EXPECT_FALSE(job.results.orbitals.group.complete);
            continue;
        }
        ASSERT_TRUE(job.hasResults);
        EXPECT_TRUE(job.results.orbitals.group.complete) << "its $END is still there";
        EXPECT_FALSE(job.results.orbitals.vectors.regular) << "a row split in two is no row of 60 numbers";
    }
}

}  // namespace
