// trovik as batches run it: many logs at once under xargs -P (as GNU
// parallel or a job array started in one directory would run it), in one
// directory and in several, and runs that meet on one base name. Whatever
// runs beside it, each log must come out exactly as when its run is the only
// one, with the real zip, and nothing may be left behind.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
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
using testing_support::TempDir;
using testing_support::writeBytes;

const fs::path corpus = CORPUS_DIR "/gamess";
/// An empty value picks the default archiver, zip.
const std::vector<std::string> realZip = {"TROVIK_ARCHIVER="};

/// Eight real logs of different programs, point groups and coordinates.
const char* const realLogs[] = {
    "gamess1998_cl2o_cnv2_10steps.log",
    "gamess2003_bv6010_cn1_cart_6steps.log",
    "pcgamess71_2wat_c1_cart_unconverged_crlf.log",
    "pcgamess71_exam12_dnh4_8steps_crlf.log",
    "modern/firefly82_exam12_dnh4_cart_8steps_crlf.log",
    "modern/firefly82_exam23_cnv3_zmt_9steps_crlf.log",
    "modern/gamessus2013_exam23_cnv3_zmt_8steps.log",
    "modern/gamessus2016_culot1_cs_zmt_sadpoint_14steps.log",
};

bool corpusIsThere() {
    return std::all_of(std::begin(realLogs), std::end(realLogs), [](const char* log) { return fs::exists(corpus / log); });
}

std::string stemOf(const char* log) { return fs::path(log).stem().string(); }

/// Every entry of a ZIP archive with its content, read back through libzip.
std::map<std::string, std::string> entriesOf(const fs::path& zipName) {
    return testing_support::archiveEntries(zipName.string());
}

/// `argv` run in `directory` with `environment`, its standard output into
/// `output`.
testing_support::ProgramRun runOf(const fs::path& directory, std::vector<std::string> argv,
                                  const std::vector<std::string>& environment, const fs::path& output) {
    testing_support::ProgramRun run;
    run.program = argv.at(0);
    run.arguments.assign(argv.begin() + 1, argv.end());
    run.directory = directory.string();
    run.environment = environment;
    run.outputFile = output.string();
    return run;
}

/// Runs `xargs -0 -P 16 -n 1 trovik` in `directory` on `names`; answers its
/// output.
std::string refineInParallel(const fs::path& directory, const fs::path& scratch, const std::vector<std::string>& names,
                             int& status) {
    testing_support::ProgramRun xargs =
        runOf(directory, {"/usr/bin/xargs", "-0", "-P", "16", "-n", "1", TROVIK_PATH}, realZip, scratch / "output");
    xargs.input.emplace();
    for (const std::string& name : names) *xargs.input += name + '\0';
    status = testing_support::run(xargs).exitStatus;
    return readBytes((scratch / "output").string());
}

/// Refines `names` in `batch` all at once, and in `reference` one after
/// the other; every file and every archive's entries must be the same.
void expectBatchAsOneAtATime(const fs::path& batch, const fs::path& reference, const fs::path& scratch,
                             const std::vector<std::string>& names) {
    bool anyLacksCards = false;
    for (const std::string& name : names) {
        const auto result = testing_support::runIn(reference.string(), TROVIK_PATH, {name}, realZip);
        // A log that echoes only part of its input, with no input beside it,
        // gives a deck that lacks the rest: status 1, and still archived.
        const bool lacksCards = result.output.find(" - the deck lacks the rest\n") != std::string::npos;
        ASSERT_EQ(lacksCards ? 1 : 0, result.exitStatus) << name << ": " << result.output;
        anyLacksCards = anyLacksCards || lacksCards;
        ASSERT_TRUE(result.output.ends_with("oK!\n")) << name << ": " << result.output;
    }
    const std::vector<std::string> left = testing_support::namesUnder(reference);
    ASSERT_TRUE(std::all_of(left.begin(), left.end(), [](const std::string& f) { return f.ends_with(".zip"); }))
        << "a run one at a time leaves only its archive";
    ASSERT_EQ(names.size(), left.size());

    int status = -1;
    const std::string output = refineInParallel(batch, scratch, names, status);
    EXPECT_EQ(anyLacksCards ? 123 : 0, status) << output;  // xargs: some run exited with 1
    std::size_t finished = 0;
    for (std::size_t at = output.find("oK!\n"); at != std::string::npos; at = output.find("oK!\n", at + 1)) ++finished;
    EXPECT_EQ(names.size(), finished) << output;
    EXPECT_EQ(left, testing_support::namesUnder(batch)) << "the batch leaves what one run at a time leaves, and nothing else";
    for (const std::string& zipName : left) {
        EXPECT_EQ(entriesOf(reference / zipName), entriesOf(batch / zipName)) << zipName;
    }
}

TEST(BatchRuns, XargsInOneDirectoryGivesWhatOneRunAtATimeGives) {
    if (!corpusIsThere()) GTEST_SKIP() << "corpus not available: " << corpus;
    // 64 copies of the eight real logs, each under a name of its own.
    TempDir batch, reference, scratch;
    std::vector<std::string> names;
    for (int copy = 0; copy < 8; ++copy) {
        for (const char* log : realLogs) {
            const std::string name = stemOf(log) + "-" + std::to_string(copy) + ".log";
            for (const TempDir* dir : {&batch, &reference}) testing_support::copyWritable(corpus / log, dir->path() / name);
            names.push_back(name);
        }
    }
    expectBatchAsOneAtATime(batch.path(), reference.path(), scratch.path(), names);
}

TEST(BatchRuns, XargsOverSeveralDirectoriesWithTheSameBaseNames) {
    if (!corpusIsThere()) GTEST_SKIP() << "corpus not available: " << corpus;
    // Eight job directories, each holding the same eight logs under the same
    // eight base names, refined from their parent by names with a directory
    // part, as `find . -name '*.log' -print0 | xargs -0 ...` hands them over.
    TempDir batch, reference, scratch;
    std::vector<std::string> names;
    for (int job = 0; job < 8; ++job) {
        const std::string directory = "job." + std::to_string(job);
        for (const TempDir* dir : {&batch, &reference}) fs::create_directory(dir->path() / directory);
        for (const char* log : realLogs) {
            const std::string name = directory + "/" + stemOf(log) + ".log";
            for (const TempDir* dir : {&batch, &reference}) testing_support::copyWritable(corpus / log, dir->path() / name);
            names.push_back(name);
        }
    }
    std::reverse(names.begin(), names.end());  // base names side by side in time, not directory by directory
    expectBatchAsOneAtATime(batch.path(), reference.path(), scratch.path(), names);
}

/// An archiver that says it has started (a file "started" in $HOLD_DIR),
/// then waits for a file "go" there before it runs zip: the run that started
/// it holds its lock meanwhile.
const char* const holdingArchiver =
    "#!/bin/sh\n"
    ": > \"$HOLD_DIR/started\"\n"
    "i=0\n"
    "while [ ! -e \"$HOLD_DIR/go\" ]; do sleep 0.01; i=$((i + 1)); [ $i -gt 3000 ] && exit 1; done\n"
    "exec zip \"$@\"\n";

bool appears(const fs::path& file) {
    for (int i = 0; i < 2000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(file);
}

TEST(BatchRuns, ASecondRunOnTheSameBaseNameStopsAtOnceAndTouchesNothing) {
    struct Case {
        const char* what;
        const char* second;  ///< the second run's log, beside the first's mol.log
    };
    const Case cases[] = {{"the same log twice", "mol.log"}, {"another log of the same base name", "mol.out"}};
    const std::string waterLog = readBytes(EXAMPLES_DIR "/water.log");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, hold, scratch, alone;
        writeBytes(dir.file("mol.log"), waterLog);
        writeBytes(alone.file("mol.log"), waterLog);
        writeBytes(dir.file("mol.inp"), "old deck\r\n");
        writeBytes(alone.file("mol.inp"), "old deck\r\n");
        if (std::string(c.second) != "mol.log") writeBytes(dir.file(c.second), "another job's log\r\n");
        writeBytes(hold.file("archiver"), holdingArchiver);
        ASSERT_EQ(0, chmod(hold.file("archiver").c_str(), 0755));
        const std::vector<std::string> environment = {"TROVIK_ARCHIVER=" + hold.file("archiver"),
                                                      "HOLD_DIR=" + hold.path().string()};

        testing_support::StartedProgram first =
            testing_support::start(runOf(dir.path(), {TROVIK_PATH, "mol.log"}, environment, scratch.file("first")));
        ASSERT_TRUE(appears(hold.path() / "started")) << "the first run never reached its archiver";
        const auto second = testing_support::runIn(dir.path().string(), TROVIK_PATH, {c.second}, environment);
        EXPECT_EQ(1, second.exitStatus);
        EXPECT_EQ(std::string(c.second) + " is being refined by another trovik\n", second.output);
        writeBytes(hold.file("go"), "");
        EXPECT_EQ(0, first.finish().exitStatus);
        EXPECT_TRUE(readBytes(scratch.file("first")).ends_with("oK!\n")) << readBytes(scratch.file("first"));

        // Everything as after the first run alone.
        ASSERT_EQ(0, testing_support::runIn(alone.path().string(), TROVIK_PATH, {"mol.log"}, realZip).exitStatus);
        std::vector<std::string> want = {"mol.zip"};
        if (std::string(c.second) != "mol.log") {
            want.push_back(c.second);
            EXPECT_EQ("another job's log\r\n", readBytes(dir.file(c.second)));
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, testing_support::namesUnder(dir.path()));
        EXPECT_EQ(entriesOf(alone.path() / "mol.zip"), entriesOf(dir.path() / "mol.zip"));
    }
}

TEST(BatchRuns, SixteenRunsOnOneLogAtOnceRefineItOnce) {
    // The lock's race: whichever run takes it refines the log; every other
    // one finds it taken, or finds no log once the first has archived it.
    TempDir dir, alone, scratch;
    const std::string waterLog = readBytes(EXAMPLES_DIR "/water.log");
    writeBytes(dir.file("mol.log"), waterLog);
    writeBytes(alone.file("mol.log"), waterLog);
    ASSERT_EQ(0, testing_support::runIn(alone.path().string(), TROVIK_PATH, {"mol.log"}, realZip).exitStatus);
    int status = -1;
    const std::string output = refineInParallel(dir.path(), scratch.path(), std::vector<std::string>(16, "mol.log"), status);
    EXPECT_EQ(123, status) << "xargs: some run exited with 1";
    std::size_t finished = 0, refused = 0;
    for (std::size_t start = 0; start < output.size();) {
        const std::size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end - start);
        if (line == "oK!") ++finished;
        if (line == "mol.log is being refined by another trovik" || line == "Gamess file not found") ++refused;
        start = end + 1;
    }
    EXPECT_EQ(1u, finished) << output;
    EXPECT_EQ(15u, refused) << output;
    EXPECT_EQ(std::vector<std::string>{"mol.zip"}, testing_support::namesUnder(dir.path()));
    EXPECT_EQ(entriesOf(alone.path() / "mol.zip"), entriesOf(dir.path() / "mol.zip"));
}

}  // namespace
