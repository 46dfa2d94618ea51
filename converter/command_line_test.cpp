#include "converter/command_line.h"

#include <gtest/gtest.h>

namespace converter {
namespace {

TEST(CommandLine, SplitsFileNamesAsDosDid) {
    struct Case {
        std::string_view argument, directory, namePart, extension;
    };
    const Case cases[] = {
        {"mol.hin", "", "mol", ".hin"},
        {"dir/mol.hin", "dir/", "mol", ".hin"},
        {"a\\b:c/d\\mol.HIN", "a\\b:c/d\\", "mol", ".HIN"},
        {"C:mol.hin", "C:", "mol", ".hin"},
        {"molecule12.hin", "", "molecule", ".hin"},  // 8 characters of the name
        {"mol.hinx", "", "mol", ".hin"},             // 4 characters of the extension
        {"a.b.hin", "", "a", ".b.h"},                // from the first '.'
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

TEST(CommandLine, OptionsBeginWithSlashOrDash) {
    EXPECT_TRUE(isOption("/a"));
    EXPECT_TRUE(isOption("-"));
    EXPECT_TRUE(isOption("/home/mol.hin"));
    EXPECT_FALSE(isOption("mol.hin"));
    EXPECT_FALSE(isOption(""));
}

TEST(CommandLine, EachOptionSelectsOneStyle) {
    struct Case {
        std::string_view option;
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
        ConverterSettings settings;
        settings.ampacStyle = c.ampacBefore;
        settings.gamessStyle = c.gamessBefore;
        parseOption(settings, c.option);
        EXPECT_EQ(c.ampacAfter, settings.ampacStyle);
        EXPECT_EQ(c.gamessAfter, settings.gamessStyle);
    }
}

TEST(CommandLine, AnIAnywhereEndsTheRunWithTheAboutText) {
    for (std::string_view option : {"-i", "/INFO", "-xyzi"}) {
        SCOPED_TRACE(option);
        ConverterSettings settings;
        EXPECT_THROW(parseOption(settings, option), common::PlannedStop);
    }
}

}  // namespace
}  // namespace converter
