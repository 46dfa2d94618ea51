// trovik's trimmed logs read by cclib (Debian's python3-cclib), the library
// behind many chemists' scripts: every real GAMESS log of the corpus that
// cclib reads whole must read as well once trovik has trimmed it, with the
// same atom count, the same last SCF energy and the same last coordinates.
// The logs cclib cannot read whole are passed over by name, with the reason.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

const fs::path gamessLogs = fs::path(CORPUS_DIR) / "gamess";
const fs::path readScript = CCLIB_READ_SCRIPT;

/// The logs of the corpus that cclib cannot read whole, or in which trovik
/// finds nothing to trim, and why.
const std::map<std::string, std::string> passedOver = {
    {"gamess2001_benzenesulfonamide_c1_am1_169steps.log",
     "this AM1 run prints no SCF banner at all, and cclib cannot take its iteration tables (no scftargets)"},
    {"jobs/dftb_exam03.log", "this DFTB run prints no SCF banner at all, and cclib cannot take its iteration tables"},
    {"jobs/mcp_mcp-y-wat2-fmo.log", "cclib finds no atom count in an FMO run (no natom)"},
    {"jobs/solvent_efp2_efp2-6h2o.log", "a run of fragments only: cclib finds no atoms and no energy in it"},
    {"negative/gamess1996_ch3oh_hessian_lowercase.log", "cclib's parser fails on this Hessian run (AssertionError)"},
    {"punch/us2018-uhf-sp/dvb_un_sp.log", "a single point: no optimisation step, so trovik trims nothing"},
};

/// Continuous integration installs python3-cclib (tools/install-deps.sh):
/// there its absence is a failure, not a reason to skip.
bool inContinuousIntegration() {
    for (const char* name : {"CI_STRICT", "CI"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0' && std::string_view(value) != "false" &&
            std::string_view(value) != "0") {
            return true;
        }
    }
    return false;
}

/// The first python3 along PATH that imports cclib: Debian's package belongs
/// to the system's python3, which another one earlier on PATH (a virtual
/// environment, say) may hide.
const std::optional<std::string>& pythonWithCclib() {
    static const std::optional<std::string> found = []() -> std::optional<std::string> {
        const char* path = std::getenv("PATH");
        std::istringstream dirs(path != nullptr ? path : "");
        for (std::string dir; std::getline(dirs, dir, ':');) {
            const fs::path candidate = fs::path(dir.empty() ? "." : dir) / "python3";
            if (::access(candidate.c_str(), X_OK) != 0) continue;
            if (testing_support::runIn(".", candidate.string(), {"-c", "import cclib"}).exitStatus == 0) {
                return candidate.string();
            }
        }
        return std::nullopt;
    }();
    return found;
}

#define SKIP_WITHOUT_CCLIB()                                                                              \
    if (!pythonWithCclib()) {                                                                             \
        if (inContinuousIntegration())                                                                    \
            FAIL() << "no python3 on PATH imports cclib; tools/install-deps.sh "                          \
                      "installs python3-cclib";                                                           \
        GTEST_SKIP() << "cclib (Debian package python3-cclib) is not installed: the cclib tests need it"; \
    }

struct Atom {
    int atomicNumber = 0;
    double x = 0, y = 0, z = 0;
};

/// What cclib reads from a log; `error` says why it read nothing.
struct CclibReading {
    std::string error;
    int atoms = 0;
    double energy = 0;              ///< the last SCF energy, in eV
    std::vector<Atom> coordinates;  ///< the last geometry, in angstrom
};

CclibReading readWithCclib(const TempDir& dir, const fs::path& log) {
    const auto result =
        testing_support::runIn(dir.path().string(), *pythonWithCclib(), {readScript.string(), log.string()});
    CclibReading reading;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        if (word == "error") {
            reading.error = line;
        } else if (word == "atoms") {
            fields >> reading.atoms;
        } else if (word == "energy") {
            fields >> reading.energy;
        } else if (word == "atom") {
            Atom atom;
            fields >> atom.atomicNumber >> atom.x >> atom.y >> atom.z;
            reading.coordinates.push_back(atom);
        }
    }
    if (result.exitStatus != 0 && reading.error.empty()) {
        reading.error =
            "cclib_read.py ended with exit status " + std::to_string(result.exitStatus) + ": " + result.output;
    }
    return reading;
}

/// Every log of the corpus, by its path under the GAMESS folder; none when
/// the corpus is not beside the project.
std::vector<std::string> corpusLogs() {
    std::vector<std::string> logs;
    std::error_code missing;
    for (fs::recursive_directory_iterator entry(gamessLogs, missing), end; !missing && entry != end; ++entry) {
        if (entry->is_regular_file() && entry->path().extension() == ".log") {
            logs.push_back(entry->path().lexically_relative(gamessLogs).generic_string());
        }
    }
    std::sort(logs.begin(), logs.end());
    if (logs.empty()) logs.push_back("");  // one test, which says that the corpus is missing
    return logs;
}

class CclibReadsTrimmedLogs : public ::testing::TestWithParam<std::string> {};

TEST_P(CclibReadsTrimmedLogs, SameAtomsLastEnergyAndLastCoordinatesAsTheWholeLog) {
    const std::string& name = GetParam();
    if (name.empty()) GTEST_SKIP() << "corpus not available: " << gamessLogs;
    if (const auto skip = passedOver.find(name); skip != passedOver.end()) GTEST_SKIP() << skip->second;
    SKIP_WITHOUT_CCLIB();
    const fs::path source = gamessLogs / name;
    TempDir dir;

    const CclibReading whole = readWithCclib(dir, source);
    ASSERT_EQ("", whole.error) << "cclib cannot read the whole log; a log it cannot read belongs in the table of "
                                  "logs passed over, with the reason";
    ASSERT_GT(whole.atoms, 0);

    // The log and the input beside it, under their own names; an archiver
    // that makes no archive leaves the trimmed log in place.
    const fs::path log = dir.path() / source.filename();
    testing_support::copyWritable(source, log);
    if (fs::path input = fs::path(source).replace_extension(".inp"); fs::exists(input)) {
        testing_support::copyWritable(input, dir.path() / input.filename());
    }
    const auto run =
        testing_support::runIn(dir.path().string(), TROVIK_PATH, {log.filename().string()}, {"TROVIK_ARCHIVER=true"});
    ASSERT_TRUE(run.output.ends_with("oK!\n")) << run.output;

    const CclibReading trimmed = readWithCclib(dir, log);
    ASSERT_EQ("", trimmed.error) << "cclib cannot read the trimmed log";
    EXPECT_EQ(whole.atoms, trimmed.atoms);
    EXPECT_DOUBLE_EQ(whole.energy, trimmed.energy) << "the last SCF energy, in eV";
    ASSERT_EQ(whole.coordinates.size(), trimmed.coordinates.size());
    for (std::size_t i = 0; i < whole.coordinates.size(); ++i) {
        SCOPED_TRACE("atom " + std::to_string(i + 1));
        const Atom& want = whole.coordinates[i];
        const Atom& got = trimmed.coordinates[i];
        EXPECT_EQ(want.atomicNumber, got.atomicNumber);
        EXPECT_DOUBLE_EQ(want.x, got.x);
        EXPECT_DOUBLE_EQ(want.y, got.y);
        EXPECT_DOUBLE_EQ(want.z, got.z);
    }
}

INSTANTIATE_TEST_SUITE_P(GamessLogs, CclibReadsTrimmedLogs, ::testing::ValuesIn(corpusLogs()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name =
                                 info.param.empty() ? "no_corpus" : fs::path(info.param).replace_extension().string();
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

}  // namespace
