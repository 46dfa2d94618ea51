// The log's replacement under a fault at each file operation of a run: for
// n = 1, 2, ... trovik is killed just before its n-th operation, or that
// operation fails once, until a run gets through without reaching n. After
// every run the log's name holds the whole original log or the whole
// trimmed log (or the log is gone, and the archive holds the trimmed log),
// the old deck is there under its own name or its backup's (or archived),
// and the deck's name never holds part of a deck. After a killed run, the
// next run is not kept off by its lock and clears away what it left. The
// archive is trovik's own, so that every operation is trovik's.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/archive_entries.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::runForLines;
using testing_support::TempDir;
using testing_support::writeBytes;

const std::string oldDeck = " $CONTRL RUNTYP=OPTIMIZE $END\r\n";

/// No zip on PATH: trovik writes the archive itself.
#ifdef _WIN32
const std::string noZip = "PATH=" + fs::absolute(fs::path(TROVIK_PATH).parent_path()).string();
#else
const std::string noZip = "PATH=/no-such-directory-of-trovik-tests";
#endif
const std::vector<std::string> ownArchive = {"TROVIK_ARCHIVER=", noZip};

std::string contentOr(const std::string& path, const std::string& missing) {
    return fs::exists(path) ? readBytes(path) : missing;
}

/// The promises that hold after any run, killed or not. (A run after a
/// killed one may back up the killed run's new deck over the backup of the
/// old one, as a backup of an earlier run is always replaced: the old deck
/// is checked only after the faulty run itself.)
std::vector<std::string> brokenPromises(const TempDir& dir, const std::string& original, const std::string& trimmed,
                                        const std::string& newDeck, bool oldDeckKept = true) {
    std::vector<std::string> broken;
    const std::map<std::string, std::string> archive = testing_support::archiveEntries(dir.file("mol.zip"));
    const auto archived = [&](const char* name) {
        const auto entry = archive.find(name);
        return entry == archive.end() ? std::string("<none>") : entry->second;
    };
    const std::string log = contentOr(dir.file("mol.log"), "<none>");
    if (log != original && log != trimmed && !(log == "<none>" && archived("mol.log") == trimmed)) {
        broken.push_back("the log's name holds neither the log nor the trimmed log, and the archive has not the trimmed log");
    }
    const std::string deck = contentOr(dir.file("mol.inp"), "<none>");
    const std::string backup = contentOr(dir.file("mol.in~"), "<none>");
    if (oldDeckKept && deck != oldDeck && backup != oldDeck && archived("mol.in~") != oldDeck) {
        broken.push_back("the old deck is lost");
    }
    if (deck != "<none>" && deck != oldDeck && deck != newDeck) broken.push_back("the deck's name holds part of a deck");
    return broken;
}

/// The files of the run's own that a run may leave when it dies: hidden ones.
std::vector<std::string> hiddenFiles(const TempDir& dir) {
    std::vector<std::string> hidden;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = testing_support::nameOf(entry.path().filename());
        if (name.starts_with('.')) hidden.push_back(name);
    }
    return hidden;
}

/// The log, and what a clean run makes of it.
struct Expected {
    std::string original, trimmed, newDeck;
};

/// What a run with the fault at operation `n` broke; `reached` tells
/// whether the run got as far as that operation.
std::vector<std::string> runWithFaultAt(long n, const std::string& action, const Expected& expected, bool& reached) {
    TempDir dir, scratch;
    writeBytes(dir.file("mol.log"), expected.original);
    writeBytes(dir.file("mol.inp"), oldDeck);
    const std::string report = scratch.file("reached");
    std::vector<std::string> environment = ownArchive;
    environment.insert(environment.end(), {"TROVIK_TEST_FAULT_AT=" + std::to_string(n),
                                           "TROVIK_TEST_FAULT_ACTION=" + action, "TROVIK_TEST_FAULT_REPORT=" + report});
    const auto run = runForLines(dir.path().string(), SEAMED_TROVIK_PATH, {"mol.log"}, environment);
    reached = fs::exists(report);
    std::vector<std::string> broken = brokenPromises(dir, expected.original, expected.trimmed, expected.newDeck);
    if (!reached) {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            left.push_back(testing_support::nameOf(entry.path().filename()));
        }
        if (run.exitStatus != 0 || !run.output.ends_with("oK!\n")) {
            broken.push_back("a run without a fault failed with status " + std::to_string(run.exitStatus) + ": " +
                             run.output);
        }
        if (left != std::vector<std::string>{"mol.zip"}) broken.push_back("a run without a fault left more than mol.zip");
        return broken;
    }
    if (action == "fail") {
        // A failure ends the run with a message or its I/O-error line,
        // never a crash, and the run leaves nothing of its own.
        if (run.exitStatus < 0 || run.exitStatus > 106) {
            broken.push_back("the run ended with status " + std::to_string(run.exitStatus) + ": " + run.output);
        }
        for (const std::string& name : hiddenFiles(dir)) broken.push_back("the run left " + name);
        return broken;
    }
    // The killed run's lock went with it: the next run works, and clears
    // away what the killed one left.
    const auto next = runForLines(dir.path().string(), TROVIK_PATH, {"mol.log"}, ownArchive);
    if (next.output.find("is being refined by another trovik") != std::string::npos) {
        broken.push_back("the killed run's lock keeps the next run off");
    }
    if (next.exitStatus != 0 && next.exitStatus != 1) broken.push_back("the next run failed: " + next.output);
    for (const std::string& name : hiddenFiles(dir)) broken.push_back("the next run leaves " + name);
    for (const std::string& b : brokenPromises(dir, expected.original, expected.trimmed, expected.newDeck, false)) {
        broken.push_back("after the next run: " + b);
    }
    return broken;
}

/// The loop for one kind of fault, "kill" or "fail": n = 1, 2, ... until a
/// run gets through without reaching n, several runs at a time.
void loopOverOperations(const std::string& action) {
    Expected expected;
    expected.original = readBytes(EXAMPLES_DIR "/water.log");
    {
        TempDir clean;
        writeBytes(clean.file("mol.log"), expected.original);
        writeBytes(clean.file("mol.inp"), oldDeck);
        const auto run = runForLines(clean.path().string(), TROVIK_PATH, {"mol.log"}, {"TROVIK_ARCHIVER=true"});
        ASSERT_EQ(1, run.exitStatus) << "no archive made: " << run.output;
        expected.trimmed = readBytes(clean.file("mol.log"));
        expected.newDeck = readBytes(clean.file("mol.inp"));
        ASSERT_NE(expected.original, expected.trimmed);
    }
    constexpr long atOnce = 8;
    long faultPoints = 0;
    for (long first = 1;; first += atOnce) {
        ASSERT_LT(first, 2000) << "the loop does not end";
        std::vector<std::vector<std::string>> broken(atOnce);
        std::vector<char> reached(atOnce);
        std::vector<std::thread> runs;
        for (long i = 0; i < atOnce; ++i) {
            runs.emplace_back([&, i] {
                bool got = false;
                broken[static_cast<std::size_t>(i)] = runWithFaultAt(first + i, action, expected, got);
                reached[static_cast<std::size_t>(i)] = got;
            });
        }
        for (std::thread& run : runs) run.join();
        bool done = false;
        for (long i = 0; i < atOnce; ++i) {
            for (const std::string& b : broken[static_cast<std::size_t>(i)]) {
                ADD_FAILURE() << "operation " << first + i << " " << action << ": " << b;
            }
            if (reached[static_cast<std::size_t>(i)]) {
                ++faultPoints;
            } else {
                done = true;
            }
        }
        if (done) break;
    }
    std::printf("log replacement, %s: %ld fault points\n", action.c_str(), faultPoints);
    EXPECT_GT(faultPoints, 20);
}

// Two tests, so that they run at the same time.
TEST(LogReplacement, TheLogsNameHoldsTheWholeLogOrTheWholeTrimmedLogWhereverTheRunIsKilled) { loopOverOperations("kill"); }

TEST(LogReplacement, TheLogsNameHoldsTheWholeLogOrTheWholeTrimmedLogWhereverAnOperationFails) {
    loopOverOperations("fail");
}

}  // namespace
