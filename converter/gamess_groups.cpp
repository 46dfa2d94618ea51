#include "converter/gamess_groups.h"

#include "common/dos_text.h"

namespace converter {

namespace {

constexpr char groupMark = '$';
constexpr char commentMark = '!';
constexpr std::string_view blanks = " \t";
// The column of the '$' that opens a group (from 0), behind one blank.
constexpr std::size_t openingColumn = 1;
// "$END" standing where a group would open closes nothing and opens nothing.
constexpr std::string_view endName = "$END";

bool isNameCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

/// The group that `card` opens: its name with its '$', or "".
std::string_view openedGroup(std::string_view card) {
    if (card.size() <= openingColumn + 1 || card[0] != ' ' || card[openingColumn] != groupMark) return {};
    std::size_t nameEnd = openingColumn + 1;
    while (nameEnd < card.size() && isNameCharacter(card[nameEnd])) ++nameEnd;
    if (nameEnd == openingColumn + 1) return {};
    if (nameEnd < card.size() && blanks.find(card[nameEnd]) == std::string_view::npos) return {};
    const std::string_view name = card.substr(openingColumn, nameEnd - openingColumn);
    if (common::upperCased(name) == endName) return {};
    return name;
}

}  // namespace

bool isGamessComment(std::string_view card) {
    const std::size_t first = card.find_first_not_of(blanks);
    return first != std::string_view::npos && card[first] == commentMark;
}

void GamessGroups::take(std::string_view card, std::uint64_t lineNumber) {
    if (isGamessComment(card)) return;
    std::size_t from = 0;
    if (!inGroup()) {
        const std::string_view name = openedGroup(card);
        if (name.empty()) return;
        openName_ = name;
        openLine_ = lineNumber;
        from = openingColumn + name.size();
    }
    if (card.find(groupMark, from) != std::string_view::npos) openName_.clear();
}

}  // namespace converter
