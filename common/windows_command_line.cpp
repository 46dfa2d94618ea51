#include "common/windows_command_line.h"

namespace common {

namespace {

bool needsQuotes(const std::string& argument) {
    return argument.empty() || argument.find_first_of(" \t\n\v\r\"") != std::string::npos;
}

void appendQuoted(std::string& line, const std::string& argument) {
    line += '"';
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a '"' follows them: then each is
        // written twice, and the '"' itself once more with one.
        if (c == '"') backslashes = 2 * backslashes + 1;
        line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    // The closing quote is a '"' too: the backslashes before it double.
    line.append(2 * backslashes, '\\');
    line += '"';
}

}  // namespace

std::string windowsCommandLine(std::span<const std::string> arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += ' ';
        if (needsQuotes(argument))
            appendQuoted(line, argument);
        else
            line += argument;
    }
    return line;
}

}  // namespace common
