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

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

/// The program's name at the start of `rest`, taken off it: quotes only
/// keep blanks in it, and a backslash is a backslash.
std::string takeProgramName(std::string_view& rest) {
    std::string name;
    bool quoted = false;
    std::size_t i = 0;
    for (; i < rest.size() && (quoted || !isBlank(rest[i])); ++i) {
        if (rest[i] == '"') {
            quoted = !quoted;
        } else {
            name += rest[i];
        }
    }
    rest.remove_prefix(i);
    return name;
}

/// One word at the start of `rest` (no blank before it), taken off it.
std::string takeWord(std::string_view& rest) {
    std::string word;
    bool quoted = false;
    std::size_t i = 0;
    while (i < rest.size()) {
        std::size_t backslashes = 0;
        while (i < rest.size() && rest[i] == '\\') {
            ++backslashes;
            ++i;
        }
        if (i < rest.size() && rest[i] == '"') {
            word.append(backslashes / 2, '\\');
            if (backslashes % 2 == 1) {
                word += '"';  // escaped: a quote of the word itself
            } else if (quoted && i + 1 < rest.size() && rest[i + 1] == '"') {
                word += '"';  // '""' inside quotes: one '"', and the quotes go on
                ++i;
            } else {
                quoted = !quoted;
            }
            ++i;
            continue;
        }
        word.append(backslashes, '\\');
        if (i == rest.size() || (!quoted && isBlank(rest[i]))) break;
        word += rest[i++];
    }
    rest.remove_prefix(i);
    return word;
}

}  // namespace

std::vector<std::string> splitWindowsCommandLine(std::string_view line) {
    std::vector<std::string> words{takeProgramName(line)};
    for (;;) {
        while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
        if (line.empty()) return words;
        words.push_back(takeWord(line));
    }
}

}  // namespace common
