/*
 * Checks the parts of the command line that work on one argument alone: splitting a file name,
 * telling a HIN name or an option from other arguments, and applying an option to the settings.
 * The rows run in loops that put the argument into the failure trace, so a failure names its row.
 * No file is opened here, and neither prepareRun nor openRunFiles is called.
 */
#include "converter/command_line.h"

#include <gtest/gtest.h>

#include "converter/deck_writers.h"
#include "converter/test_run.h"

namespace converter {
namespace {

TEST(CommandLine, SplitsFileNamesAsDosDid) {
    struct Case {
        std::string_view argument, directory, namePart, extension;
    };
    // The last separator of whatever kind ends the directory, and only a '.' after it can begin an
    // extension: "run.1/mol" therefore has none. For "mol.hinx" the extension is cut to ".hin",
    // and the 'x' appears in none of the three parts.
    const Case cases[] = {
        {"mol.hin", "", "mol", ".hin"},
        {"dir/mol.hin", "dir/", "mol", ".hin"},
        {"a\\b:c/d\\mol.HIN", "a\\b:c/d\\", "mol", ".HIN"},
        {"C:mol.hin", "C:", "mol", ".hin"},
        {"molecule12.hin", "", "molecule12", ".hin"},  // the whole name
        {"benzene_dimer.hin", "", "benzene_dimer", ".hin"},
        {"/home/me/mol.hin", "/home/me/", "mol", ".hin"},
        {"mol.hinx", "", "mol", ".hin"},             // 4 characters of the extension
        {"a.b.hin", "", "a.b", ".hin"},              // from the last '.'
        {"w.opt.hin", "", "w.opt", ".hin"},
        {"mol.hin.bak", "", "mol.hin", ".bak"},
        {"run.1/mol", "run.1/", "mol", ""},
        {"mol", "", "mol", ""},
        {"dir.d/mol", "dir.d/", "mol", ""},
        {".hin", "", "", ".hin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const FileNameParts parts = splitFileName(c.argument);
        EXPECT_EQ(c.directory, parts.directory);
        EXPECT_EQ(c.namePart, parts.namePart);
        EXPECT_EQ(c.extension, parts.extension);
    }
}

TEST(CommandLine, TheLastExtensionTellsAHinFile) {
    struct Case {
        std::string_view argument;
        bool hin;
    };
    // The test sees the extension after its cut to 4 characters, which is why "mol.hinx" passes.
    // Only the two spellings ".hin" and ".HIN" count, so "mol.Hin" fails.
    const Case cases[] = {
        {"mol.hin", true},      {"mol.HIN", true},   {"w.opt.hin", true},   {"dir.d/w.opt.HIN", true},
        {"mol.hinx", true},     {".hin", true},      {"mol.Hin", false},    {"mol.hin.bak", false},
        {"mol", false},         {"mol.", false},     {"run.hin/mol", false}, {"mol.inp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(c.hin, isHinFileName(c.argument));
    }
}

TEST(CommandLine, OptionsBeginWithADashOrASlashWithoutAPath) {
    // A '/' begins an option unless a second '/' or a '.' follows, which no
    // option holds and every absolute file name does.
    struct Case {
        std::string_view argument;
        bool option;
    };
    // A leading '-' decides by itself: "-./mol.hin" is an option despite its '.' and '/', which
    // matter only after a leading '/'. The empty argument has no first character and must still be
    // answered.
    const Case cases[] = {
        {"-a", true},          {"-", true},          {"--ampac", true},     {"-./mol.hin", true},
        {"/a", true},          {"/G", true},         {"/INFO", true},       {"/", true},
        {"/x-y", true},        {"/mol.hin", false},  {"/home/me/mol.hin", false}, {"/a/b", false},
        {"//", false},         {"/a.", false},       {"mol.hin", false},    {"../data/mol.hin", false},
        {"./mol.hin", false},  {"a/b", false},       {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(c.option, isOption(c.argument));
    }
}

TEST(CommandLine, EachOptionSelectsOneStyle) {
    struct Case {
        std::string_view option;
        // The flags before are mostly the opposite of those after, so that a row shows one style
        // going on and the other going off.
        bool ampacBefore, gamessBefore, ampacAfter, gamessAfter;
    };
    const Case cases[] = {
        {"-a", false, true, true, false},      {"/A", true, true, true, false}, {"-g", true, false, false, true},
        {"-GAMESS", true, false, false, true},                                  // holds an A too; G is tested last
        {"/ampac", false, true, true, false},  {"-x", true, true, true, true},  // none of A, G, I: nothing changes
        {"-", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        ConverterSettings settings = testing::withStyles(c.ampacBefore, c.gamessBefore);
        // No option in the table holds an I, so the answer must be false throughout.
        EXPECT_FALSE(parseOption(settings, c.option));
        EXPECT_EQ(c.ampacAfter, settings.styles.holds(ampacDeck));
        EXPECT_EQ(c.gamessAfter, settings.styles.holds(gamessDeck));
    }
}

TEST(CommandLine, AnIAnywhereEndsTheRunWithTheAboutText) {
    for (std::string_view option : {"-i", "/INFO", "-xyzi"}) {
        SCOPED_TRACE(option);
        ConverterSettings settings;
        EXPECT_TRUE(parseOption(settings, option));
    }
}

}  // namespace
}  // namespace converter
