#include "common/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WindowsCommandLine, QuotesOnlyWhatTheCRuntimeWouldSplitOrDrop) {
    // Each command line splits back into its arguments by the Microsoft C
    // runtime's rules (tests/support's run_program test checks that through
    // a real start under Windows).
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    const Case cases[] = {
        {{"zip", "-q", "mol.zip"}, R"(zip -q mol.zip)"},
        {{R"(C:\dir\mol.log)"}, R"(C:\dir\mol.log)"},            // backslashes are literal
        {{"my mol.log", "tab\there"}, "\"my mol.log\" \"tab\there\""},
        {{"zip", "", "x"}, R"(zip "" x)"},                        // an empty argument stays one
        {{R"(a"b)"}, R"("a\"b")"},                                // a quote inside
        {{R"(a\"b)"}, R"("a\\\"b")"},                             // a backslash before a quote doubles
        {{R"(C:\my dir\)"}, R"("C:\my dir\\")"},                  // and one before the closing quote
        {{R"(a\\b c\\)"}, R"("a\\b c\\\\")"},
        {{"line\nend"}, "\"line\nend\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.line, common::windowsCommandLine(c.arguments));
    }
}

}  // namespace
