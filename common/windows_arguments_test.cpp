#include "common/windows_arguments.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/windows_command_line.h"

namespace {

TEST(WindowsArguments, WildcardsMatchWholeCharacters) {
    struct Case {
        std::string_view pattern, name;
        bool matches;
    };
    const Case cases[] = {
        {"*.log", "mol.log", true},
        {"*.log", "mol.log.bak", false},  // the pattern's end is the name's end
        {"*.log", ".log", true},
        {"*", "", true},
        {"m?l.log", "mol.log", true},
        {"m?l.log", "m\xC3\xA9l.log", true},  // '?' takes the two bytes of one é
        {"m??l.log", "m\xC3\xA9l.log", false},
        {"?", "", false},
        {"a*b*c", "a-bb-b-c", true},     // each '*' gives back what a later part needs
        {"a*b*c", "a-bb-b-cd", false},
        {"*\xE7\x94\xB2*", "x\xE7\x94\xB2y.log", true},
        {"mol.log", "mol.lo", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + std::string(c.name));
        EXPECT_EQ(c.matches, common::matchesWildcards(c.pattern, c.name));
    }
}

// The expected value is the input list itself, so a change to the quoting or to the splitting that
// the other does not follow shows up here. The awkward quotes and backslashes stand after the
// first word, because the program's name is split by simpler rules.
TEST(WindowsArguments, SplitAsTheCRuntimeSplitsEveryLineThatIsMadeForIt) {
    const std::vector<std::vector<std::string>> argumentLists = {
        {"trovik.exe", "mol.log"},
        {"C:\\Program Files\\trovik\\trovik.exe", "my mol.log", "", "tab\there"},
        {"melvar", R"(a"b)", R"(a\"b)", R"(C:\my dir\)", R"(a\\b c\\)", R"(C:\dir\mol.log)", "-a", "/G"},
        {"trovik", "m\xC3\xA9thanol.log", "\xD0\xBC\xD0\xB5\xD1\x82.log"},
    };
    for (const std::vector<std::string>& arguments : argumentLists) {
        const std::string line = common::windowsCommandLine(arguments);
        SCOPED_TRACE(line);
        EXPECT_EQ(arguments, common::splitWindowsCommandLine(line));
    }
}

// The second case holds a real tab after "trovik.exe"; turned into blanks, it would no longer test
// that a tab separates words. In "a"""b" c the second and third '"' give one '"', the next closes
// the quotes, and the last opens them again, so the blank and the 'c' belong to the same word.
TEST(WindowsArguments, SplitLinesThatCmdAndPowerShellMake) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {R"("C:\My Programs\trovik.exe"  mol.log)", {R"(C:\My Programs\trovik.exe)", "mol.log"}},
        {R"(C:\bin\trovik.exe	a  b )", {R"(C:\bin\trovik.exe)", "a", "b"}},
        {R"(trovik "C:\my runs\mol.log")", {"trovik", R"(C:\my runs\mol.log)"}},
        {R"(trovik C:\my" "runs\mol.log)", {"trovik", R"(C:\my runs\mol.log)"}},  // quotes mid-word
        {R"(trovik "a""b" c)", {"trovik", R"(a"b)", "c"}},        // '""' inside quotes
        {R"(trovik "a"""b" c)", {"trovik", R"(a"b c)"}},
        {R"("C:\bin"\trovik.exe a)", {R"(C:\bin\trovik.exe)", "a"}},
        {R"(trovik a\\\"b "c\\")", {"trovik", R"(a\"b)", R"(c\)"}},
        {R"(trovik "unclosed word)", {"trovik", "unclosed word"}},
        {"trovik", {"trovik"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.words, common::splitWindowsCommandLine(c.line));
    }
}

/// A listing of made-up folders, folded as Windows folds ASCII.
common::NameListing listingOf(const std::map<std::string, std::vector<std::string>>& folders) {
    // The lambda keeps its own copy of `folders`, since the map passed in may be a temporary that
    // is gone before the listing is used. Keys are looked up exactly as the directory part was
    // typed, last separator included.
    return {[folders](const std::string& directory) {
                const auto found = folders.find(directory);
                return found == folders.end() ? std::vector<std::string>{} : found->second;
            },
            [](std::string_view name) {
                std::string folded(name);
                for (char& c : folded) {
                    // Bytes outside 'a' to 'z' stay as they are, so UTF-8 sequences come through
                    // whole.
                    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                }
                return folded;
            }};
}

TEST(WindowsArguments, WildcardsBecomeTheNamesTheyMatchInNameOrder) {
    const common::NameListing listing = listingOf({
        {"", {"c.LOG", "b.log", "mol.inp", "A.log", "x.log.bak", "hin.cfg", "-w.hin", "water.hin", "Makefile"}},
        {"runs\\", {"z.log", "y.log", "-x.hin"}},
        {"my runs\\", {"w.log"}},
        {"C:", {"v.log"}},
        {"\\\\?\\C:\\calc\\", {"u.log"}},
    });
    struct Case {
        std::string line;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"trovik *.log", {"trovik", "A.log", "b.log", "c.LOG"}},  // case folded, as Windows compares names
        {"trovik *.LOG mol.inp", {"trovik", "A.log", "b.log", "c.LOG", "mol.inp"}},
        {"trovik ?.log", {"trovik", "A.log", "b.log", "c.LOG"}},
        {"trovik runs\\*.log", {"trovik", "runs\\y.log", "runs\\z.log"}},
        {"trovik \"my runs\\*.log\"", {"trovik", "my runs\\w.log"}},  // quoted for its blank, still expanded
        {"trovik C:*.log", {"trovik", "C:v.log"}},
        {"trovik *.xyz", {"trovik", "*.xyz"}},              // matches nothing: stays
        {"trovik r?ns\\*.log", {"trovik", "r?ns\\*.log"}},  // a wildcard in the directory part: stays
        {"trovik nowhere\\*.log", {"trovik", "nowhere\\*.log"}},
        {"trovik \\\\?\\C:\\calc\\*.log", {"trovik", "\\\\?\\C:\\calc\\u.log"}},  // a long name's own '?'
        {"trovik \\\\?\\C:\\calc\\mol.log", {"trovik", "\\\\?\\C:\\calc\\mol.log"}},
        {"melvar /? water.hin", {"melvar", "--help", "water.hin"}},
        {"melvar water.hin -? /H /help /HELP", {"melvar", "water.hin", "--help", "--help", "--help", "--help"}},
        {"trovik mol.log /V /version", {"trovik", "mol.log", "--version", "--version"}},
        {"trovik /hx /vv", {"trovik", "/hx", "/vv"}},                       // only the whole words
        {"trovik *.hin", {"trovik", ".\\-w.hin", "water.hin"}},           // a listed name is never an option
        {"trovik runs\\*.hin", {"trovik", "runs\\-x.hin"}},              // its directory part says so already
        {"trovik *.*", {"trovik", ".\\-w.hin", "A.log", "b.log", "c.LOG", "hin.cfg", "Makefile", "mol.inp",
                        "water.hin", "x.log.bak"}},                          // cmd's *.* takes names without a dot
        {"trovik Make*.*", {"trovik", "Makefile"}},
        {"melvar water.hin /G -a", {"melvar", "water.hin", "/G", "-a"}},
        {"C:\\bin\\tro?ik.exe mol.log", {"C:\\bin\\tro?ik.exe", "mol.log"}},  // the program's own name stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.arguments, common::windowsArguments(c.line, listing));
    }
}

}  // namespace
