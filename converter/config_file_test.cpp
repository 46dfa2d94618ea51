#include "converter/config_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "converter/deck_writers.h"
#include "tests/support/temp_dir.h"

namespace converter {
namespace {

using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

constexpr std::string_view contrl = " $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE EXETYP=EXE COORD=CART $END";
constexpr std::string_view statpt = " $STATPT NSTEP=500 NPRT=-2 $END";
constexpr std::string_view basis = " $BASIS  GBASIS=PM3 $END";
// Fresh settings hold this line both as the AMPAC keyword line and in the first GAMESS slot, with
// a count of 1. A row that expects it says that the file left that setting alone.
constexpr std::string_view nothing = defaultKeywordLine;

/// What a hin.cfg text leaves in the settings.
struct Expected {
    bool gamessStyle, ampacStyle;
    std::string_view ampacKeywordLine;
    // The slots in use, in order; the size must equal gamessHeaderCount. These are views, so a
    // text built at run time, such as longCard, must outlive the row.
    std::vector<std::string_view> gamessHeaderLines;
};

// Reads `text` as a hin.cfg into new settings. Reading only turns styles on and never off, so
// settings shared between rows would carry styles over. The check is an EXPECT because a fatal
// gtest assertion cannot stand in a function that returns a value.
ConverterSettings readText(std::string_view text) {
    TempDir dir;
    writeBytes(dir.file("hin.cfg"), text);
    ConverterSettings settings;
    EXPECT_EQ(ConfigurationReading::Read, readConfiguration(settings, dir.file("hin.cfg")));
    return settings;
}

void expectSettings(const Expected& want, const ConverterSettings& got) {
    EXPECT_EQ(want.gamessStyle, got.styles.holds(gamessDeck));
    EXPECT_EQ(want.ampacStyle, got.styles.holds(ampacDeck));
    EXPECT_EQ(want.ampacKeywordLine, got.ampacKeywordLine);
    ASSERT_EQ(want.gamessHeaderLines.size(), got.gamessHeaderLines.size());
    for (std::size_t i = 0; i < want.gamessHeaderLines.size(); ++i) {
        EXPECT_EQ(want.gamessHeaderLines[i], got.gamessHeaderLines[i]) << "slot " << i + 1;
    }
}

TEST(ConfigFile, TheDefaultFileIsWrittenByteForByteAndReadsBack) {
    TempDir dir;
    createDefaultConfiguration(dir.file("hin.cfg"));
    // The last card ends with CR LF and nothing follows it, so on reading back it is the end of
    // the file, not a line without a '$', that closes the GAMESS section: three cards, count 3.
    EXPECT_EQ(
        "[General]\r\nTransform Default To Gamess\r\n\r\n[Append to Ampac]\r\nPM3 BONDS XYZ\r\n\r\n"
        "[Append to Gamess]\r\n"
        " $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE EXETYP=EXE COORD=CART $END\r\n"
        " $STATPT NSTEP=500 NPRT=-2 $END\r\n"
        " $BASIS  GBASIS=PM3 $END\r\n",
        readBytes(dir.file("hin.cfg")));
    ConverterSettings settings;
    ASSERT_EQ(ConfigurationReading::Read, readConfiguration(settings, dir.file("hin.cfg")));
    expectSettings({true, false, "PM3 BONDS XYZ", {contrl, statpt, basis}}, settings);
}

TEST(ConfigFile, AMissingFileChangesNothing) {
    TempDir dir;
    ConverterSettings settings;
    // The reading ends before the settings are touched, so they must still equal fresh ones.
    EXPECT_EQ(ConfigurationReading::Missing, readConfiguration(settings, dir.file("hin.cfg")));
    expectSettings({false, false, nothing, {nothing}}, settings);
}

TEST(ConfigFile, ReadsStylesAndSections) {
    struct Case {
        std::string_view name;
        std::string text;
        Expected want;
    };
    const std::string longLine = std::string(70, 'x') + "TRANSFORM DEFAULT TO GAMESS";  // key ends past column 80
    const std::string longCard = " $BASIS $END " + std::string(80, 'y');
    const Case cases[] = {
        {"empty file", "", {false, false, nothing, {nothing}}},
        {"small letters", "transform default to gamess\r\n", {true, false, nothing, {nothing}}},
        {"any style but GAMESS is AMPAC", "Transform default to MOPAC\r\n", {false, true, nothing, {nothing}}},
        {"two styles turn both on",
         "Transform Default To Gamess\r\nTransform Default To Ampac\r\n",
         {true, true, nothing, {nothing}}},
        {"key anywhere in a line", "xx[append to ampac]yy\r\nAM1 XYZ  \r\n", {false, false, "AM1 XYZ  ", {nothing}}},
        {"second keyword line replaces the first",
         "[Append to Ampac]\r\nAM1\r\n[Append to Ampac]\r\nPM3\r\n",
         {false, false, "PM3", {nothing}}},
        {"AMPAC key as last line", "[Append to Ampac]\r\n", {false, false, "", {nothing}}},
        {"GAMESS key as last line", "[Append to Gamess]", {false, false, nothing, {""}}},
        {"section closed by an empty line",
         "[Append to Gamess]\r\n $A $END\r\n\r\nTransform default to ampac\r\n",
         {false, true, nothing, {" $A $END", ""}}},
        // The closing line is tested for the AMPAC key as written, so only
        // capitals make it one.
        {"section closed by a heading",
         "[Append to Gamess]\r\n $A $END\r\n[Append to Ampac]\r\nPM3\r\n",
         {false, false, nothing, {" $A $END", "[Append to Ampac]"}}},
        {"section closed by a heading in capitals",
         "[Append to Gamess]\r\n $A $END\r\n[APPEND TO AMPAC]\r\nPM3\r\n",
         {false, false, "PM3", {" $A $END", "[APPEND TO AMPAC]"}}},
        {"style line closing a section selects nothing",
         "[Append to Gamess]\r\n $A $END\r\nTransform Default To Ampac\r\n",
         {false, false, nothing, {" $A $END", "Transform Default To Ampac"}}},
        {"second section starts again at slot 1",
         "[Append to Gamess]\r\n $A $END\r\n $B $END\r\n\r\n[Append to Gamess]\r\n $C $END\r\n",
         {false, false, nothing, {" $C $END"}}},
        // The closing line is not tested for the GAMESS key either.
        {"section closed by a GAMESS heading",
         "[Append to Gamess]\r\n $A $END\r\n[Append to Gamess]\r\n $C $END\r\n",
         {false, false, nothing, {" $A $END", "[Append to Gamess]"}}},
        {"only 80 characters count",
         longLine + "\r\n[Append to Gamess]\r\n" + longCard + "\r\n",
         {false, false, nothing, {std::string_view(longCard).substr(0, 80)}}},
        {"Ctrl-Z ends the file",
         "[Append to Gamess]\r\n $A $END\r\n\x1A"
         " $B\r\nTransform default to gamess\r\n",
         {false, false, nothing, {" $A $END"}}},
        {"lone LF and lone CR end lines",
         "Transform default to gamess\n[Append to Ampac]\rAM1\n",
         {true, false, "AM1", {nothing}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSettings(c.want, readText(c.text));
    }
}

/// `text` as the bytes of UTF-16 in the byte order given, behind its
/// byte-order mark unless told otherwise.
std::string utf16Bytes(std::u16string_view text, bool bigEndian, bool marked = true) {
    std::string bytes;
    const auto put = [&](char16_t unit) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    };
    if (marked) put(u'\xFEFF');
    for (char16_t unit : text) put(unit);
    return bytes;
}

TEST(ConfigFile, UnicodeFromWindowsEditorsIsReadAsItsText) {
    const std::u16string userFile =
        u"[General]\r\nTransform Default To Ampac\r\n[Append to Ampac]\r\nAM1 XYZ \u00E9\r\n"
        u"[Append to Gamess]\r\n $CONTRL RUNTYP=ENERGY $END\r\n $DATA \U0001F600 \xD800x $END\r\n";
    const Expected user{false, true, "AM1 XYZ \xC3\xA9",
                        {" $CONTRL RUNTYP=ENERGY $END", " $DATA \xF0\x9F\x98\x80 \xEF\xBF\xBDx $END"}};
    struct Case {
        std::string_view name;
        std::string bytes;
    };
    const std::string blocksOfBlanks(40000, u' ');  // past any one block the file is read in
    const Case cases[] = {
        {"UTF-16 LE", utf16Bytes(userFile, false)},
        {"UTF-16 BE", utf16Bytes(userFile, true)},
        {"UTF-16 LE longer than a block",
         utf16Bytes(std::u16string(blocksOfBlanks.begin(), blocksOfBlanks.end()) + u"\r\n" + userFile, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeBytes(dir.file("hin.cfg"), c.bytes);
        ConverterSettings settings;
        ASSERT_EQ(ConfigurationReading::Read, readConfiguration(settings, dir.file("hin.cfg")));
        expectSettings(user, settings);
        EXPECT_EQ(c.bytes, readBytes(dir.file("hin.cfg")));  // left as it is on disk
    }
}

TEST(ConfigFile, AFileWithNulBytesIsNoText) {
    struct Case {
        std::string_view name;
        std::string bytes;
    };
    const std::u16string styleLine = u"Transform Default To Ampac\r\n";
    const Case cases[] = {
        {"UTF-16 without its mark", utf16Bytes(styleLine, false, false)},
        {"UTF-32", std::string("\xFF\xFE\0\0T\0\0\0", 8)},  // its mark starts as UTF-16 LE's does
        {"a NUL character in UTF-16", utf16Bytes(std::u16string_view(u"Transform Default To Ampac\0\r\n", 29), false)},
        {"half a UTF-16 character at the end", utf16Bytes(styleLine, true) + std::string(1, '\0')},
        {"a NUL byte past the first block", std::string(40000, ' ') + "\r\n" + std::string(1, '\0')},
        {"a NUL byte after a Ctrl-Z", std::string("Transform Default To Ampac\r\n\x1A\0", 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeBytes(dir.file("hin.cfg"), c.bytes);
        ConverterSettings settings;
        EXPECT_EQ(ConfigurationReading::NotText, readConfiguration(settings, dir.file("hin.cfg")));
        expectSettings({false, false, nothing, {nothing}}, settings);
    }
}

TEST(ConfigFile, ALineOfGeneralThatIsNoSettingStopsTheReading) {
    struct Case {
        std::string_view name;
        std::string text;
        std::uint64_t lineNumber;  ///< of the line refused; 0 for a file read to its end
        std::string_view refused;
    };
    const std::string cards = "[Append to Gamess]\r\n $CONTRL SCFTYP=RHF $END\r\n $BASIS GBASIS=PM3 $END\r\n\r\n";
    const Case cases[] = {
        {"a misspelt style line", "[General]\r\nTransfrom Default To Gamess\r\n", 2, "Transfrom Default To Gamess"},
        {"after a good one", "[General]\r\nTransform Default To Gamess\r\nOverwrite Yes\r\n", 3, "Overwrite Yes"},
        {"the heading in any case", "  [general] \r\n\r\nquiet\r\n", 3, "quiet"},
        {"counted after a GAMESS section", cards + "[General]\r\n\tx\r\n", 6, "\tx"},
        {"counted at lone LFs", "[General]\n\nTransform default to ampac\n\nDefault Gamess\n", 5, "Default Gamess"},
        {"the default file", "[General]\r\nTransform Default To Gamess\r\n\r\n[Append to Ampac]\r\nPM3\r\n", 0, ""},
        {"blank lines and tabs", "[General]\r\n   \r\n\t\r\ntransform default to gamess  \r\n", 0, ""},
        // Lines outside [General] stay free text, as before.
        {"before any heading", "a comment\r\n[General]\r\n", 0, ""},
        {"another heading ends it", "[General]\r\n[Append to Ampac]\r\nanything at all\r\n", 0, ""},
        {"comments", "[General]\r\n; the style\r\n  # Gamess or Ampac\r\nTransform Default To Gamess\r\n", 0, ""},
        {"a section key ends it", "[General]\r\nAppend to Ampac\r\nAM1 XYZ\r\nmore text\r\n", 0, ""},
        {"a GAMESS section ends it", "[General]\r\n" + cards + "free text\r\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeBytes(dir.file("hin.cfg"), c.text);
        ConverterSettings settings;
        ConfigurationLine refused;
        const ConfigurationReading reading = readConfiguration(settings, dir.file("hin.cfg"), &refused);
        if (c.lineNumber == 0) {
            EXPECT_EQ(ConfigurationReading::Read, reading);
            continue;
        }
        EXPECT_EQ(ConfigurationReading::UnknownSetting, reading);
        EXPECT_EQ(c.lineNumber, refused.number);
        EXPECT_EQ(c.refused, refused.text);
    }
}

/// `count` GAMESS cards, each a group of its own on one card.
std::string oneCardGroups(int count) {
    std::string cards;
    for (int i = 1; i <= count; ++i) cards += " $G" + std::to_string(i) + " X=" + std::to_string(i) + " $END\r\n";
    return cards;
}

TEST(ConfigFile, TheGamessSectionTakesItsGroupsWhole) {
    const std::vector<std::string_view> contrl = {" $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE", "      DAMP=.TRUE.",
                                                  "      MAXIT=60 $END"};
    std::vector<std::string_view> withBasis = contrl;
    withBasis.push_back(" $BASIS GBASIS=N31 NGAUSS=6 $END");
    std::vector<std::string_view> withComment = withBasis;
    withComment.insert(withComment.begin() + 3, "! the basis set");
    const std::string thirty = oneCardGroups(30);
    std::vector<std::string_view> thirtyCards;
    for (std::string_view rest = thirty; !rest.empty(); rest.remove_prefix(rest.find("\r\n") + 2)) {
        thirtyCards.push_back(rest.substr(0, rest.find("\r\n")));
    }
    struct Case {
        std::string_view name;
        std::string text;
        Expected want;
    };
    const std::string head = "[Append to Gamess]\r\n";
    const Case cases[] = {
        {"a group over three cards, to the end of the file",
         head + " $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE\r\n      DAMP=.TRUE.\r\n      MAXIT=60 $END\r\n"
                " $BASIS GBASIS=N31 NGAUSS=6 $END\r\n",
         {false, false, nothing, withBasis}},
        {"a comment card between groups",
         head + " $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE\r\n      DAMP=.TRUE.\r\n      MAXIT=60 $END\r\n! the basis set\r\n"
                " $BASIS GBASIS=N31 NGAUSS=6 $END\r\n\r\n[Append to Ampac]\r\nPM3\r\n",
         {false, false, "PM3",
          [&] {
              std::vector<std::string_view> cards = withComment;
              cards.push_back("");  // the closing empty line belongs to the section, as ever
              return cards;
          }()}},
        {"an empty card and a heading inside a group",
         head + " $ZMAT IZMAT(1)=1,2,3,\r\n\r\n[Append to Ampac]\r\n   1,2 $END\r\n\r\nTransform Default To Ampac\r\n",
         {false, true, nothing, {" $ZMAT IZMAT(1)=1,2,3,", "", "[Append to Ampac]", "   1,2 $END", ""}}},
        {"thirty cards", head + thirty, {false, false, nothing, thirtyCards}},
        // Only a heading in brackets ends a section among its cards, as it
        // always did; a comment of the settings is a card there.
        {"a comment mark of the settings is a card",
         head + " $A $END\r\n; a card\r\n# another\r\n",
         {false, false, nothing, {" $A $END", "; a card", "# another"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSettings(c.want, readText(c.text));
    }
}

TEST(ConfigFile, WhatStopsTheReadingIsNamedWithItsLine) {
    struct Case {
        std::string_view name;
        std::string text;
        ConfigurationReading reading;
        std::uint64_t lineNumber;
        std::string_view named;
    };
    const Case cases[] = {
        {"a group without its $END", "[Append to Gamess]\r\n $A $END\r\n $CONTRL SCFTYP=RHF\r\n\r\n[General]\r\n",
         ConfigurationReading::UnclosedGamessGroup, 3, "$CONTRL"},
        {"a group cut off by a Ctrl-Z", "[Append to Gamess]\r\n $BASIS GBASIS=N31\r\n\x1A $END\r\n",
         ConfigurationReading::UnclosedGamessGroup, 2, "$BASIS"},
        {"a misspelt heading", "[General]\r\nTransform Default To Ampac\r\n\r\n[Apend to Ampac]\r\nPM3\r\n",
         ConfigurationReading::UnknownHeading, 4, "[Apend to Ampac]"},
        {"a heading of another program", "[Notes]\r\n", ConfigurationReading::UnknownHeading, 1, "[Notes]"},
        {"a misspelt heading in brackets with blanks", "  [Generals] \r\n", ConfigurationReading::UnknownHeading, 1,
         "  [Generals] "},
        {"a misspelt heading that closes the GAMESS cards", "[Append to Gamess]\r\n $A $END\r\n[Append to Amapc]\r\n",
         ConfigurationReading::UnknownHeading, 3, "[Append to Amapc]"},
        {"a heading with a key phrase, misspelt around it", "[Append to Gamess cards]\r\n",
         ConfigurationReading::UnknownHeading, 1, "[Append to Gamess cards]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeBytes(dir.file("hin.cfg"), c.text);
        ConverterSettings settings;
        ConfigurationLine stop;
        EXPECT_EQ(c.reading, readConfiguration(settings, dir.file("hin.cfg"), &stop));
        EXPECT_EQ(c.lineNumber, stop.number);
        EXPECT_EQ(c.named, stop.text);
    }
}

TEST(ConfigFile, KnownHeadingsInAnyCaseAndCommentsLeaveTheSettingsAsWritten) {
    expectSettings({false, true, "AM1", {" $A $END"}},
                   readText("; melvar's settings\r\n  [GENERAL]  \r\n# Transform Default To Gamess\r\n"
                            "Transform Default To Ampac\r\n;[Notes]\r\n[append to ampac]\r\nAM1\r\n"
                            "\t[Append To GAMESS]\r\n $A $END\r\n"));
}

TEST(ConfigFile, MoreThanTenThousandGamessCardsStopTheRun) {
    TempDir dir;
    // Ten thousand cards and the closing line: one line more than there are slots.
    writeBytes(dir.file("hin.cfg"), "[Append to Gamess]\r\n" + oneCardGroups(10000) + "\r\n");
    ConverterSettings settings;
    EXPECT_EQ(ConfigurationReading::TooManyGamessLines, readConfiguration(settings, dir.file("hin.cfg")));
    writeBytes(dir.file("hin.cfg"), "[Append to Gamess]\r\n" + oneCardGroups(9999) + "\r\n");
    EXPECT_EQ(ConfigurationReading::Read, readConfiguration(settings, dir.file("hin.cfg")));
    EXPECT_EQ(10000u, settings.gamessHeaderLines.size());
}

}  // namespace
}  // namespace converter
