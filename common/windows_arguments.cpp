#include "common/windows_arguments.h"

#include <algorithm>
#include <iterator>

#include "common/windows_command_line.h"

namespace common {

namespace {

constexpr std::string_view wildcards = "*?";
constexpr std::string_view directoryEnds = "\\/:";
// The ways Windows programs are asked for help and for their version, in
// any case: cmd's own "/?", and the letters and words other programs take.
constexpr std::string_view helpWords[] = {"/?", "-?", "/h", "/help"};
constexpr std::string_view helpOption = "--help";
constexpr std::string_view versionWords[] = {"/v", "/version"};
constexpr std::string_view versionOption = "--version";
// What a listed name is put behind when it would read as an option.
constexpr char optionMark = '-';
constexpr std::string_view currentDirectory = ".\\";
// A pattern that ends so matches a name without any extension too, as
// cmd's "*.*" and "mol.*" do.
constexpr std::string_view anyExtension = ".*";
// The start of a long name ("\\?\C:\calc\mol.log"), whose '?' is none of
// the user's wildcards.
constexpr std::string_view longNamePrefix = "\\\\?\\";

/// True when `word` is one of `words`, its ASCII letters in any case.
template <std::size_t N>
bool isWordOf(std::string_view word, const std::string_view (&words)[N]) {
    const auto sameLetter = [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    };
    return std::any_of(std::begin(words), std::end(words), [&](std::string_view candidate) {
        return std::equal(word.begin(), word.end(), candidate.begin(), candidate.end(), sameLetter);
    });
}

/// The option that `word` asks for in a Windows way, or "" for none.
std::string_view optionMeant(std::string_view word) {
    if (isWordOf(word, helpWords)) return helpOption;
    if (isWordOf(word, versionWords)) return versionOption;
    return {};
}

/// True when the folded `name` matches the folded `pattern` as a Windows
/// listing matches it: a pattern that ends in ".*" takes a name without a
/// '.' as well.
bool matchesListedName(std::string_view pattern, std::string_view name) {
    if (matchesWildcards(pattern, name)) return true;
    return pattern.ends_with(anyExtension) && name.find('.') == std::string_view::npos &&
           matchesWildcards(pattern.substr(0, pattern.size() - anyExtension.size()), name);
}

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
    const std::string foldedPattern = listing.caseFolded(pattern);
    std::vector<Match> matches;
    for (std::string& name : listing.namesIn(directory)) {
        std::string folded = listing.caseFolded(name);
        if (matchesListedName(foldedPattern, folded)) matches.push_back({std::move(folded), std::move(name)});
    }
    std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        return a.folded != b.folded ? a.folded < b.folded : a.name < b.name;
    });
    std::vector<std::string> names;
    for (Match& match : matches) {
        // A listed name is a file's, never an option, whatever it starts
        // with: "-old.log" goes on as ".\-old.log".
        const bool readsAsOption = directory.empty() && match.name.starts_with(optionMark);
        names.push_back((readsAsOption ? std::string(currentDirectory) : directory) + match.name);
    }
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
        if (const std::string_view option = optionMeant(word); i > 0 && !option.empty()) {
            arguments.emplace_back(option);
            continue;
        }
        const std::size_t nameStart = word.find_last_of(directoryEnds) + 1;  // npos + 1 is 0
        const std::string_view pattern = std::string_view(word).substr(nameStart);
        const std::string directory = word.substr(0, nameStart);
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
