/*
 * Turns a raw command line into the program's argument list. The line is split into words, and a
 * word after the program's name is then kept, swapped for the help option, or replaced by the file
 * names it matches. Case folding happens in matchingNames, so matchesWildcards itself compares
 * plain bytes. The file system is reached through the caller's NameListing alone.
 */
#include "common/windows_arguments.h"

#include <algorithm>
#include <iterator>

#include "common/windows_command_line.h"

namespace common {

namespace {

constexpr std::string_view wildcards = "*?";
constexpr std::string_view directoryEnds = "\\/:";
constexpr std::string_view helpWord = "/?";
constexpr std::string_view helpOption = "--help";
// The start of a long name ("\\?\C:\calc\mol.log"), whose '?' is none of
// the user's wildcards.
constexpr std::string_view longNamePrefix = "\\\\?\\";

/// The length of the UTF-8 character at `at`: its lead byte and the
/// continuation bytes after it.
std::size_t characterLength(std::string_view text, std::size_t at) {
    // The first byte counts whatever it is, so even a stray continuation byte gives at least 1 and
    // the matcher moves on.
    std::size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return end - at;
}

/// The names in `directory` that match `pattern`, in name order.
std::vector<std::string> matchingNames(const std::string& directory, std::string_view pattern,
                                       const NameListing& listing) {
    struct Match {
        std::string folded;
        std::string name;
    };
    // Pattern and names go through the same folding, so "*.log" finds "c.LOG".
    const std::string foldedPattern = listing.caseFolded(pattern);
    std::vector<Match> matches;
    for (std::string& name : listing.namesIn(directory)) {
        std::string folded = listing.caseFolded(name);
        if (matchesWildcards(foldedPattern, folded)) matches.push_back({std::move(folded), std::move(name)});
    }
    // Names that fold alike are ordered by their own bytes, so the result does not hang on the
    // order of the listing.
    std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        return a.folded != b.folded ? a.folded < b.folded : a.name < b.name;
    });
    std::vector<std::string> names;
    for (Match& match : matches) names.push_back(directory + match.name);
    return names;
}

}  // namespace

bool matchesWildcards(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    // Where the last '*' stood, and how much of the name it has taken so
    // far: a mismatch later gives it one character more.
    std::size_t starAt = std::string_view::npos, starTakenTo = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            starTakenTo = n;
            continue;
        }
        if (p < pattern.size()) {
            const std::size_t length = characterLength(name, n);
            if (pattern[p] == '?') {
                ++p;
                n += length;
                continue;
            }
            const std::size_t patternLength = characterLength(pattern, p);
            if (pattern.substr(p, patternLength) == name.substr(n, length)) {
                p += patternLength;
                n += length;
                continue;
            }
        }
        if (starAt == std::string_view::npos) return false;
        // Only the last '*' is tried again, one character longer. "*.log" against "a.b.log" fails
        // with 0 and 1 characters taken, then at 2, and matches with "a.b" taken. starTakenTo
        // never passes n, so it is still inside the name here.
        p = starAt + 1;
        starTakenTo += characterLength(name, starTakenTo);
        n = starTakenTo;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Pattern left over means that the name ended too soon, as "mol.log" does against "mol.lo".
    return p == pattern.size();
}

std::vector<std::string> windowsArguments(std::string_view commandLine, const NameListing& listing) {
    std::vector<std::string> arguments;
    std::vector<std::string> words = splitWindowsCommandLine(commandLine);
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string& word = words[i];
        // Tested before the wildcards: "/?" would otherwise be a pattern for one-character names
        // in "/".
        if (i > 0 && word == helpWord) {
            arguments.emplace_back(helpOption);
            continue;
        }
        const std::size_t nameStart = word.find_last_of(directoryEnds) + 1;  // npos + 1 is 0
        // A view into `word`, so it must be used before `word` is moved from.
        const std::string_view pattern = std::string_view(word).substr(nameStart);
        const std::string directory = word.substr(0, nameStart);
        // For "\\?\C:\calc\" the search below starts at 4, past the '?' at 2.
        const std::size_t ownPartStart = directory.starts_with(longNamePrefix) ? longNamePrefix.size() : 0;
        if (i == 0 || pattern.find_first_of(wildcards) == std::string_view::npos ||
            directory.find_first_of(wildcards, ownPartStart) != std::string::npos) {
            arguments.push_back(std::move(word));
            continue;
        }
        std::vector<std::string> names = matchingNames(directory, pattern, listing);
        if (names.empty()) {
            arguments.push_back(std::move(word));
        } else {
            std::move(names.begin(), names.end(), std::back_inserter(arguments));
        }
    }
    return arguments;
}

}  // namespace common
