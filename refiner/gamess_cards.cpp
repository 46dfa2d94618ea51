#include "refiner/gamess_cards.h"


#include "common/dos_text.h"
#include "refiner/zmatrix.h"

namespace refiner::cards {

namespace {

constexpr char groupMark = '$';
constexpr char commentMark = '!';
constexpr char partMark = ';';
constexpr char continueMark = '>';
constexpr std::string_view endWord = "$END";

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isQuote(char c) { return c == '\'' || c == '"'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// Where the quoted text that opens at `at` closes on the card: npos when
/// its quote has no partner on the card, and the text is then no quote.
std::size_t closingQuote(std::string_view card, std::size_t at) {
    return card.find(card[at], at + 1);
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string groupOpenedBy(std::string_view card) {
    if (card.size() < 3 || card[0] != ' ' || card[1] != groupMark) return {};
    std::size_t end = 2;
    while (end < card.size() && !isBlank(card[end])) ++end;
    std::string name(card.substr(1, end - 1));
    for (char& c : name) c = upper(c);
    if (name.size() < 2 || name == endWord) return {};
    return name;
}

std::size_t groupEndIn(std::string_view card, std::size_t from) {
    for (std::size_t at = from; at < card.size(); ++at) {
        if (isQuote(card[at])) {
            const std::size_t close = closingQuote(card, at);
            if (close != std::string_view::npos) {
                at = close;
                continue;
            }
        }
        if (card[at] == groupMark) return at;
    }
    return std::string_view::npos;
}

bool endsDataGroup(std::string_view card) {
    const std::string_view text = trimmed(card);
    if (text.size() < endWord.size()) return false;
    for (std::size_t i = 0; i < endWord.size(); ++i) {
        if (upper(text[i]) != endWord[i]) return false;
    }
    return text.size() == endWord.size() || isBlank(text[endWord.size()]) || text[endWord.size()] == commentMark;
}

bool isCommentCard(std::string_view card) {
    const std::size_t first = card.find_first_not_of(' ');
    return first != std::string_view::npos && card[first] == commentMark;
}

std::string upperCasedOutsideQuotes(std::string_view card) {
    std::string text(card);
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (isQuote(text[at])) {
            const std::size_t close = closingQuote(text, at);
            if (close != std::string::npos) {
                at = close;
                continue;
            }
        }
        text[at] = upper(text[at]);
    }
    return text;
}

DataParts dataPartsOf(std::string_view card) {
    DataParts data;
    std::string_view rest = card.substr(0, card.find(commentMark));
    const std::string_view end = trimmed(rest);
    if (!end.empty() && end.back() == continueMark) {
        data.continues = true;
        rest = rest.substr(0, static_cast<std::size_t>(end.data() - rest.data()) + end.size() - 1);
    }
    while (true) {
        const std::size_t split = rest.find(partMark);
        data.parts.emplace_back(rest.substr(0, split));
        if (split == std::string_view::npos) break;
        rest = rest.substr(split + 1);
    }
    return data;
}

std::vector<std::string_view> wordsOfCard(std::string_view card) { return wordsOf(card, " \t,"); }

std::optional<AtomCard> parseAtomCard(std::string_view part) {
    const std::vector<std::string_view> words = wordsOfCard(part);
    if (words.size() < 2 || words.size() > 5 || !isLetter(words[0][0])) return std::nullopt;
    AtomCard atom;
    atom.name.assign(words[0]);
    if (!readRealNumber(words[1], atom.charge)) return std::nullopt;
    for (std::size_t i = 2; i < words.size(); ++i) {
        if (!readRealNumber(words[i], atom.xyz[i - 2])) return std::nullopt;
    }
    atom.coordinates = static_cast<int>(words.size()) - 2;
    return atom;
}

std::optional<NamedPoint> parseNamedPoint(std::string_view text) {
    const std::vector<std::string_view> words = wordsOfCard(text);
    if (words.size() != 4) return std::nullopt;
    NamedPoint point;
    point.name.assign(words[0]);
    for (std::size_t i = 0; i < 3; ++i) {
        if (!readRealNumber(words[i + 1], point.xyz[i])) return std::nullopt;
    }
    return point;
}

namespace {

/// Where the '=' of "KEYWORD=" (or of an array's "KEYWORD(1)=") stands on
/// the card, the keyword a word of its own.
std::size_t keywordAt(std::string_view card, std::string_view keyword) {
    for (std::size_t at = card.find(keyword); at != std::string_view::npos; at = card.find(keyword, at + 1)) {
        const bool starts = at == 0 || isBlank(card[at - 1]) || card[at - 1] == ',';
        std::size_t equals = at + keyword.size();
        if (starts && equals < card.size() && card[equals] == '(') {
            const std::size_t close = card.find(')', equals);
            equals = close == std::string_view::npos ? card.size() : close + 1;
        }
        if (starts && equals < card.size() && card[equals] == '=') return equals;
    }
    return std::string_view::npos;
}

std::size_t valueEnd(std::string_view card, std::size_t from) {
    std::size_t end = from;
    while (end < card.size() && !isBlank(card[end]) && card[end] != ',' && card[end] != groupMark) ++end;
    return end;
}

}  // namespace

std::string keywordValue(std::string_view card, std::string_view keyword) {
    const std::size_t at = keywordAt(card, keyword);
    if (at == std::string_view::npos) return {};
    const std::size_t from = at + 1;
    return std::string(card.substr(from, valueEnd(card, from) - from));
}

std::string withKeywordValue(std::string_view card, std::string_view keyword, std::string_view value) {
    const std::size_t at = keywordAt(card, keyword);
    if (at == std::string_view::npos) return std::string(card);
    const std::size_t from = at + 1;
    std::string text(card.substr(0, from));
    text += value;
    text += card.substr(valueEnd(card, from));
    return text;
}

}  // namespace refiner::cards
