#include "tests/support/gamess_deck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>

namespace testing_support {

namespace {

// ---------------------------------------------------------------- text

/// GAMESS's free-format scanner reads 80 columns of a card.
constexpr std::size_t cardColumns = 80;
/// Its special characters: end of a card's data, end of a logical card,
/// continuation on the next card.
constexpr char endOfData = '!';
constexpr char endOfLogicalCard = ';';
constexpr char continuation = '>';
/// GAMESS reads up to 10 characters of an atom's name, 5 of a point group's.
constexpr std::size_t atomNameLength = 10;
constexpr std::size_t groupNameLength = 5;

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

/// The lines of a text, without their LF or CR LF.
std::vector<std::string> linesOfText(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

/// Whitespace-separated words, as a log's tables are read.
std::vector<std::string> wordsOf(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

/// A number as Fortran writes it (1.0, -.676, 1.5D-03, 2E1); nullopt otherwise.
std::optional<double> fortranNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string copy(text);
    for (char& c : copy) {
        if (c == 'D' || c == 'd') c = 'E';
    }
    const bool hasDigit = std::any_of(copy.begin(), copy.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!hasDigit || copy.find_first_not_of("0123456789+-.E") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

[[noreturn]] void fail(const std::string& what, std::string_view card) {
    throw DeckError(what + ": \"" + std::string(card) + "\"");
}

// ---------------------------------------------------------------- groups

/// The groups that GAMESS reads positionally, card by card, and that end at
/// a card whose first word is $END rather than at "$END" anywhere: its
/// documented free-format groups, FMO's, and the formatted data that an
/// earlier run punched. The potential of an effective fragment ($WATER for
/// FRAGNAME=WATER) is one too; those names come from $EFRAG.
bool isPositionalGroup(const std::string& name, const std::set<std::string>& fragmentPotentials) {
    static const std::set<std::string> names = {"DATA",   "DATAS",  "DATAL", "ECP",    "MCP",    "GCILST",
                                                "POINTS", "STONE",  "EFRAG", "FRGRPL", "DAMPGS", "FMOXYZ",
                                                "FMOHYB", "FMOBND", "HESS",  "GRAD",   "DIPDR",  "VIB"};
    return names.contains(name) || name.starts_with("VEC") || fragmentPotentials.contains(name);
}

/// Where "$END" stands in a keyword group's card outside its '!' comments
/// and quoted text, from column `from` on; npos when it does not.
std::size_t keywordGroupEnd(std::string_view card, std::size_t from) {
    const std::string text = upper(card);
    bool comment = false;
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == endOfData) {
            comment = !comment;
        } else if (!comment && (c == '\'' || c == '"')) {
            quote = c;
        } else if (!comment && text.compare(i, 4, "$END") == 0) {
            return i;
        }
    }
    return std::string::npos;
}

/// True when a positional group's card is its last: its first word is $END.
bool endsPositionalGroup(std::string_view card) {
    const std::string_view text = trimmed(card.substr(0, std::min(card.size(), cardColumns)));
    const std::string first = upper(text.substr(0, text.find_first_of(" \t,=(")));
    return first == "$END";
}

struct GroupScan {
    std::vector<DeckGroup> groups;
    std::vector<std::string> strayCards;
};

GroupScan scanGroups(const std::vector<std::string>& lines, const std::set<std::string>& fragmentPotentials) {
    GroupScan scan;
    DeckGroup* open = nullptr;
    bool positional = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& card = lines[i];
        if (open) {
            open->cards.push_back(card);
            open->ended = positional ? endsPositionalGroup(card) : keywordGroupEnd(card, 0) != std::string::npos;
            if (open->ended) open = nullptr;
            continue;
        }
        const std::string name = groupOpenedBy(card);
        if (name.empty() || name == "END") {
            scan.strayCards.push_back(card);
            continue;
        }
        scan.groups.push_back({name, {card}, i, false});
        open = &scan.groups.back();
        positional = isPositionalGroup(name, fragmentPotentials);
        // A keyword group may end on its own card:  $CONTRL SCFTYP=RHF $END
        if (!positional && keywordGroupEnd(card, 2 + name.size()) != std::string::npos) {
            open->ended = true;
            open = nullptr;
        }
    }
    return scan;
}

/// The physical cards of a group between its opening card and its $END card.
std::vector<std::string> bodyOf(const DeckGroup& group) {
    std::vector<std::string> body(group.cards.begin() + 1, group.cards.end());
    if (group.ended && !body.empty()) body.pop_back();
    return body;
}

/// The keyword items of a keyword group, in order: (KEY, value) with the
/// value upper-cased outside quotes and its quotes taken off.
std::vector<std::pair<std::string, std::string>> keywordItems(const DeckGroup& group) {
    // The text of every card outside '!' comments, up to $END.
    std::string text;
    for (std::size_t c = 0; c < group.cards.size(); ++c) {
        std::string_view card = group.cards[c];
        if (c == 0) card.remove_prefix(std::min(card.size(), 2 + group.name.size()));
        const std::size_t end = keywordGroupEnd(card, 0);
        if (end != std::string::npos) card = card.substr(0, end);
        bool comment = false;
        char quote = 0;
        for (char ch : card) {
            if (!quote && ch == endOfData) {
                comment = !comment;
                continue;
            }
            if (comment) continue;
            if (quote) {
                if (ch == quote) quote = 0;
            } else if (ch == '\'' || ch == '"') {
                quote = ch;
            }
            text += ch;
        }
        text += ' ';
        if (end != std::string::npos) break;
    }
    // Words outside quotes, blank-separated; "KEY = VALUE" joined to one.
    std::vector<std::string> words;
    std::string word;
    char quote = 0;
    for (char ch : text) {
        if (quote) {
            word += ch;
            if (ch == quote) quote = 0;
        } else if (isBlank(ch)) {
            if (!word.empty()) words.push_back(word), word.clear();
        } else {
            if (ch == '\'' || ch == '"') quote = ch;
            word += ch;
        }
    }
    if (!word.empty()) words.push_back(word);
    std::vector<std::string> joined;
    for (const std::string& w : words) {
        if (!joined.empty() && (joined.back().ends_with('=') || w.starts_with('='))) {
            joined.back() += w;
        } else {
            joined.push_back(w);
        }
    }
    std::vector<std::pair<std::string, std::string>> items;
    for (const std::string& item : joined) {
        const std::size_t equals = item.find('=');
        if (equals == std::string::npos) continue;
        std::string value;
        char q = 0;
        for (char ch : item.substr(equals + 1)) {
            if (q) {
                if (ch == q) {
                    q = 0;
                } else {
                    value += ch;
                }
            } else if (ch == '\'' || ch == '"') {
                q = ch;
            } else {
                value += (ch >= 'a' && ch <= 'z') ? char(ch - 32) : ch;
            }
        }
        items.emplace_back(upper(item.substr(0, equals)), value);
    }
    return items;
}

// ---------------------------------------------------------------- free format

/// A logical card and the physical cards it was made of.
struct LogicalCard {
    std::string text;
    std::size_t firstCard = 0, lastCard = 0;
};

std::vector<LogicalCard> logicalCardsOf(const std::vector<std::string>& cards) {
    std::vector<LogicalCard> logical;
    std::optional<LogicalCard> continued;
    for (std::size_t c = 0; c < cards.size(); ++c) {
        const std::string_view card = std::string_view(cards[c]).substr(0, std::min(cards[c].size(), cardColumns));
        std::size_t start = 0;
        while (true) {
            const std::size_t split = card.find(endOfLogicalCard, start);
            std::string_view piece =
                card.substr(start, split == std::string_view::npos ? std::string_view::npos : split - start);
            // GAMESS's RDCARD ends the data at the last '!' of the piece: an
            // earlier one is read as a word, which no number field accepts.
            piece = piece.substr(0, piece.rfind(endOfData));
            LogicalCard current = continued ? *continued : LogicalCard{"", c, c};
            continued.reset();
            current.lastCard = c;
            const std::size_t more = piece.find(continuation);
            current.text += std::string(piece.substr(0, more));
            if (more != std::string_view::npos) {
                current.text += ' ';
                continued = current;  // the scanner reads on at the next piece
            } else {
                logical.push_back(current);
            }
            if (split == std::string_view::npos) break;
            start = split + 1;
        }
    }
    if (continued) logical.push_back(*continued);
    return logical;
}

bool isBlankCard(const std::string& text) { return trimmed(text).empty(); }

/// The fields of a logical card, one reader's position in it.
struct Fields {
    std::vector<std::string> words;
    std::string card;

    /// The atom or keyword name at `i`, upper-cased, at most `length` characters.
    std::string name(std::size_t i, std::size_t length = atomNameLength) const {
        return i < words.size() ? upper(words[i].substr(0, length)) : std::string();
    }
    /// The number at `i`; a missing or empty field is 0, as GAMESS reads it.
    double number(std::size_t i) const {
        if (i >= words.size() || words[i].empty()) return 0;
        const std::optional<double> value = fortranNumber(words[i]);
        if (!value) fail("not a number: \"" + words[i] + "\"", card);
        return *value;
    }
};

Fields fieldsOf(const LogicalCard& card) { return {freeFormatFields(card.text), card.text}; }

// ---------------------------------------------------------------- elements

constexpr std::array<std::string_view, 103> elementSymbols = {
    "H",  "HE", "LI", "BE", "B",  "C",  "N",  "O",  "F",  "NE", "NA", "MG", "AL", "SI", "P",  "S",  "CL", "AR",
    "K",  "CA", "SC", "TI", "V",  "CR", "MN", "FE", "CO", "NI", "CU", "ZN", "GA", "GE", "AS", "SE", "BR", "KR",
    "RB", "SR", "Y",  "ZR", "NB", "MO", "TC", "RU", "RH", "PD", "AG", "CD", "IN", "SN", "SB", "TE", "I",  "XE",
    "CS", "BA", "LA", "CE", "PR", "ND", "PM", "SM", "EU", "GD", "TB", "DY", "HO", "ER", "TM", "YB", "LU", "HF",
    "TA", "W",  "RE", "OS", "IR", "PT", "AU", "HG", "TL", "PB", "BI", "PO", "AT", "RN", "FR", "RA", "AC", "TH",
    "PA", "U",  "NP", "PU", "AM", "CM", "BK", "CF", "ES", "FM", "MD", "NO", "LR"};

/// The letters that begin a Z-matrix label ("Si3" gives "SI").
std::string symbolOf(std::string_view name) {
    std::string letters;
    for (char c : name) {
        if (!std::isalpha(static_cast<unsigned char>(c))) break;
        letters += c;
    }
    return upper(letters);
}

/// A dummy atom of a Z-matrix, which places others and is no atom of the molecule.
bool isDummy(std::string_view name) { return symbolOf(name) == "X"; }

// ---------------------------------------------------------------- Z-matrices

/// A GAMESS Z-matrix (COORD=ZMT): rows "ATOM i1 BLENGTH i2 ALPHA i3 BETA [i4]"
/// with connectivity by number or by label and values by number or by a
/// symbol (with a sign), the symbols defined after a blank card.
std::vector<DeckAtom> gaussianZmatrix(const std::vector<LogicalCard>& cards, std::size_t& next, double lengthToAngs) {
    std::vector<Fields> rows;
    for (; next < cards.size() && !isBlankCard(cards[next].text); ++next) rows.push_back(fieldsOf(cards[next]));
    std::map<std::string, double> symbols;
    for (; next < cards.size(); ++next) {
        if (isBlankCard(cards[next].text)) continue;  // blank cards among the values are ignored
        const Fields f = fieldsOf(cards[next]);
        symbols[f.name(0, 8)] = f.number(1);
    }
    std::vector<std::string> labels;
    const auto connection = [&](const Fields& f, std::size_t i) {
        const std::string label = f.name(i);
        if (const std::optional<double> n = fortranNumber(label)) return std::to_string(static_cast<int>(*n));
        const auto found = std::find(labels.begin(), labels.end(), label);
        if (found == labels.end()) fail("unknown atom \"" + label + "\" in the Z-matrix", f.card);
        return std::to_string(found - labels.begin() + 1);
    };
    const auto value = [&](const Fields& f, std::size_t i, double scale) {
        std::string word = f.name(i, 8);
        if (fortranNumber(word)) return f.number(i) * scale;
        const double sign = word.starts_with('-') ? -1 : 1;
        if (word.starts_with('-') || word.starts_with('+')) word.erase(0, 1);
        const auto found = symbols.find(word);
        if (found == symbols.end()) fail("undefined symbol \"" + word + "\"", f.card);
        return sign * found->second * scale;
    };
    std::vector<std::string> numeric;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Fields& f = rows[r];
        std::ostringstream row;
        row.precision(17);
        row << f.name(0);
        if (r >= 1) row << ' ' << connection(f, 1) << ' ' << value(f, 2, lengthToAngs);
        if (r >= 2) row << ' ' << connection(f, 3) << ' ' << value(f, 4, 1);
        if (r >= 3) {
            if (f.words.size() > 7 && f.number(7) != 0) fail("a second bond angle (i4 not 0) is not read", f.card);
            row << ' ' << connection(f, 5) << ' ' << value(f, 6, 1) << " 0";
        }
        labels.push_back(f.name(0));
        numeric.push_back(row.str());
    }
    const std::vector<Position> positions = positionsOfZmatrix(numeric);
    if (positions.size() != rows.size()) throw DeckError("the Z-matrix of $DATA cannot be placed");
    std::vector<DeckAtom> atoms;
    for (std::size_t r = 0; r < rows.size(); ++r)
        atoms.push_back({labels[r], double(chargeOfSymbol(labels[r])), positions[r]});
    return atoms;
}

/// A MOPAC Z-matrix (COORD=ZMTMPC): "ATOM BLENGTH j1 ALPHA j2 BETA j3 i1 i2 i3",
/// numbers only; the second atom bonds to the first and the third to the
/// second, at an angle with the first, unless the row says otherwise.
std::vector<DeckAtom> mopacZmatrix(const std::vector<LogicalCard>& cards, std::size_t& next, double lengthToAngs) {
    std::vector<std::string> numeric;
    std::vector<std::string> labels;
    for (; next < cards.size(); ++next) {
        if (isBlankCard(cards[next].text)) continue;
        const Fields f = fieldsOf(cards[next]);
        const std::size_t index = labels.size() + 1;
        int i1 = int(f.number(7)), i2 = int(f.number(8)), i3 = int(f.number(9));
        if (index >= 2 && i1 == 0) i1 = int(index) - 1;
        if (index >= 3 && i2 == 0) i2 = i1 == 1 ? 2 : 1;
        std::ostringstream row;
        row.precision(17);
        row << f.name(0) << ' ' << f.number(1) * lengthToAngs << " 0 " << f.number(3) << " 0 " << f.number(5) << " 0 "
            << i1 << ' ' << i2 << ' ' << i3;
        labels.push_back(f.name(0));
        numeric.push_back(row.str());
    }
    const std::vector<Position> positions = positionsOfZmatrix(numeric);
    if (positions.size() != labels.size()) throw DeckError("the MOPAC Z-matrix of $DATA cannot be placed");
    std::vector<DeckAtom> atoms;
    for (std::size_t r = 0; r < labels.size(); ++r)
        atoms.push_back({labels[r], double(chargeOfSymbol(labels[r])), positions[r]});
    return atoms;
}

// ---------------------------------------------------------------- symmetry

using Matrix = std::array<double, 9>;  // row-major: x' = T0 x + T1 y + T2 z, ...

Position minus(const Position& a, const Position& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Position& a, const Position& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Position cross(const Position& a, const Position& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Position scaled(const Position& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double distance(const Position& a, const Position& b) { return std::sqrt(dot(minus(a, b), minus(a, b))); }

/// The point groups GAMESS knows, with whether their name holds the N of NAXIS.
bool isAxial(const std::string& name) {
    return name == "CN" || name == "S2N" || name == "CNH" || name == "CNV" || name == "DN" || name == "DNH" ||
           name == "DND";
}
bool isKnownGroup(const std::string& name) {
    static const std::set<std::string> names = {"C1",  "CS",  "CI", "CN", "S2N", "CNH", "CNV", "DN",
                                                "DNH", "DND", "T",  "TH", "TD",  "O",   "OH"};
    return names.contains(name);
}

/// Every operation in `ops` copied, each copy changed by `change`.
void appendChanged(std::vector<Matrix>& ops, const auto& change) {
    const std::size_t count = ops.size();
    for (std::size_t i = 0; i < count; ++i) {
        Matrix copy = ops[i];
        change(copy);
        ops.push_back(copy);
    }
}
/// Columns 1 and 2 of an operation turned by `angle` (GAMESS's DROT on its rows).
void turnColumns(Matrix& t, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    for (std::size_t row = 0; row < 3; ++row) {
        const double a = t[3 * row], b = t[3 * row + 1];
        t[3 * row] = c * a + s * b;
        t[3 * row + 1] = c * b - s * a;
    }
}
void negate(Matrix& t, std::initializer_list<std::size_t> elements) {
    for (std::size_t e : elements) t[e] = -t[e];
}

/// The operations of a group in GAMESS's order (its PTGRP routine), in the
/// local frame: the rotations about z first, then for each generator the
/// operations so far combined with it.
std::vector<Matrix> operationsOf(const PointGroup& group) {
    const Matrix identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::string& g = group.name;
    if (g == "C1") return {identity};
    if (g == "CS") return {identity, {1, 0, 0, 0, 1, 0, 0, 0, -1}};
    if (g == "CI") return {identity, {-1, 0, 0, 0, -1, 0, 0, 0, -1}};
    std::vector<Matrix> ops;
    if (isAxial(g)) {
        if (group.naxis < 1) throw DeckError("point group " + g + " without the order of its axis");
        const double step = 2 * std::numbers::pi / group.naxis;
        for (int k = 0; k < group.naxis; ++k) {
            const double c = std::cos(k * step), s = std::sin(k * step);
            ops.push_back({c, -s, 0, s, c, 0, 0, 0, 1});
        }
        if (g == "S2N") {
            appendChanged(ops, [&](Matrix& t) {
                negate(t, {2, 5, 8});
                turnColumns(t, step / 2);
            });
        }
        if (g == "CNV") appendChanged(ops, [](Matrix& t) { negate(t, {1, 4, 7}); });          // sigma-v: xz
        if (g == "CNH" || g == "DNH") appendChanged(ops, [](Matrix& t) { negate(t, {8}); });  // sigma-h: xy
        if (g == "DN" || g == "DNH" || g == "DND") {
            appendChanged(ops, [](Matrix& t) { negate(t, {1, 2, 4, 5, 7, 8}); });  // C2 about x
        }
        if (g == "DND") {
            appendChanged(ops, [&](Matrix& t) {  // sigma-d: sin(a/4) x - cos(a/4) y = 0
                turnColumns(t, step / 2);
                negate(t, {1, 4, 7});
            });
        }
        return ops;
    }
    // T and the groups holding it: the C2 axes are x, y and z, the C3 the diagonals.
    ops = {identity, {1, 0, 0, 0, -1, 0, 0, 0, -1}, {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {-1, 0, 0, 0, -1, 0, 0, 0, 1}};
    for (std::size_t i = 4; i < 12; ++i) {
        const Matrix& old = ops[i - 4];
        ops.push_back({old[6], old[7], old[8], old[0], old[1], old[2], old[3], old[4], old[5]});
    }
    const auto withInversion = [](std::vector<Matrix>& all) {
        appendChanged(all, [](Matrix& t) { negate(t, {0, 1, 2, 3, 4, 5, 6, 7, 8}); });
    };
    if (g == "TH") withInversion(ops);
    if (g == "TD" || g == "O" || g == "OH") {
        const double sign = g == "TD" ? 1 : -1;  // the plane x=y, or C4 about z
        for (std::size_t i = 0; i < 12; ++i) {
            const Matrix& old = ops[i];
            ops.push_back(
                {old[3] * sign, old[4] * sign, old[5] * sign, old[0], old[1], old[2], old[6], old[7], old[8]});
        }
    }
    if (g == "OH") withInversion(ops);
    return ops;
}

Position apply(const Matrix& t, const Position& p) {
    return {t[0] * p[0] + t[1] * p[1] + t[2] * p[2], t[3] * p[0] + t[4] * p[1] + t[5] * p[2],
            t[6] * p[0] + t[7] * p[1] + t[8] * p[2]};
}

Position unit(const Position& p) { return scaled(p, 1 / std::sqrt(dot(p, p))); }

/// The numbers of the frame cards -3- and -4-, missing ones 0.
std::vector<double> numbersOf(const LogicalCard& card, std::size_t count) {
    const Fields f = fieldsOf(card);
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i) values.push_back(f.number(i));
    return values;
}

/// Reads cards -3- and -4- of $DATA (where the group has them) into a frame,
/// as GAMESS's PTGRP does.
SymmetryFrame readFrame(const PointGroup& group, const std::vector<LogicalCard>& cards, std::size_t& next) {
    const auto card = [&]() -> const LogicalCard& {
        if (next >= cards.size()) throw DeckError("$DATA ends before its symmetry frame card");
        return cards[next++];
    };
    constexpr double tolerance = 1e-10;
    SymmetryFrame frame;
    if (group.name == "C1") return frame;
    if (group.name == "CI") {
        const std::vector<double> p = numbersOf(card(), 3);
        frame.origin = {p[0], p[1], p[2]};
        return frame;
    }
    if (group.name == "CS") {
        const std::vector<double> p = numbersOf(card(), 6);
        const Position p1{p[0], p[1], p[2]}, p2{p[3], p[4], p[5]};
        if (dot(minus(p2, p1), minus(p2, p1)) <= tolerance) return frame;  // a blank card: the xy plane
        const std::vector<double> q = numbersOf(card(), 3);
        const Position p3{q[0], q[1], q[2]};
        frame.w = unit(cross(minus(p2, p1), minus(p3, p1)));
        frame.u = unit(minus(p2, p1));
        frame.v = cross(frame.w, frame.u);
        frame.origin = p1;
        return frame;
    }
    const std::vector<double> p = numbersOf(card(), 6);
    const Position p0{p[0], p[1], p[2]}, p1{p[3], p[4], p[5]};
    const double rho = distance(p0, p1);
    if (rho <= tolerance) return frame;  // a blank card: the master frame
    const LogicalCard& fourth = card();
    const std::vector<double> q = numbersOf(fourth, 3);
    const Fields f = fieldsOf(fourth);
    const bool normal = f.name(3, 8) == "NORMAL";
    frame.w = scaled(minus(p1, p0), 1 / rho);
    Position toThird = minus(Position{q[0], q[1], q[2]}, p0);
    const double along = dot(frame.w, toThird) / dot(frame.w, frame.w);
    frame.origin = {p0[0] + along * frame.w[0], p0[1] + along * frame.w[1], p0[2] + along * frame.w[2]};
    toThird = minus(toThird, scaled(frame.w, along));
    frame.u = unit(toThird);
    frame.v = cross(frame.w, frame.u);
    if (normal) {
        const Position u = frame.u;
        frame.u = frame.v;
        frame.v = scaled(u, -1);
    }
    return frame;
}

// ---------------------------------------------------------------- $DATA

/// Reads the atoms of COORD=UNIQUE, CART or PRINAXIS: "NAME ZNUC X Y Z", each
/// followed by its basis up to a blank card where the basis is in $DATA.
void readCartesianAtoms(GamessDeck& deck, const std::vector<LogicalCard>& cards, const std::vector<std::string>& body,
                        std::size_t& next, bool inlineBasis, double lengthToAngs) {
    for (; next < cards.size(); ++next) {
        const Fields f = fieldsOf(cards[next]);
        if (f.name(0).empty()) fail("a blank card where $DATA wants an atom", f.card);
        deck.givenAtoms.push_back(
            {f.name(0),
             f.number(1),
             {f.number(2) * lengthToAngs, f.number(3) * lengthToAngs, f.number(4) * lengthToAngs}});
        std::vector<std::string> basis;
        if (inlineBasis) {
            // The physical cards of the basis, each once (';' puts several logical cards on one).
            std::size_t nextCard = cards[next].lastCard + 1;
            while (++next < cards.size() && !isBlankCard(cards[next].text)) {
                for (std::size_t c = std::max(nextCard, cards[next].firstCard); c <= cards[next].lastCard; ++c)
                    basis.push_back(body[c]);
                nextCard = cards[next].lastCard + 1;
            }
        }
        deck.inlineBasis.push_back(basis);
    }
}

void readData(GamessDeck& deck, const DeckGroup& group) {
    if (!group.ended) throw DeckError("$DATA has no $END");
    const std::vector<std::string> body = bodyOf(group);
    if (body.empty()) throw DeckError("$DATA has no title card");
    deck.title = body[0];
    const std::vector<std::string> rest(body.begin() + 1, body.end());
    const std::vector<LogicalCard> cards = logicalCardsOf(rest);
    std::size_t next = 0;
    if (cards.empty()) throw DeckError("$DATA has no point group card");
    const Fields pointGroupCard = fieldsOf(cards[next++]);
    deck.pointGroup.name = pointGroupCard.name(0, groupNameLength);
    deck.pointGroup.naxis = int(pointGroupCard.number(1));
    if (!isKnownGroup(deck.pointGroup.name)) fail("no point group GAMESS knows", pointGroupCard.card);
    if (!isAxial(deck.pointGroup.name)) deck.pointGroup.naxis = 0;
    deck.frame = readFrame(deck.pointGroup, cards, next);

    const double lengthToAngs = deck.units == "BOHR" ? deck.bohr : 1.0;
    deck.basisInData = findGroup(deck, "BASIS") == nullptr;
    if (deck.coord == "ZMT") {
        deck.givenAtoms = gaussianZmatrix(cards, next, lengthToAngs);
    } else if (deck.coord == "ZMTMPC") {
        deck.givenAtoms = mopacZmatrix(cards, next, lengthToAngs);
    } else if (deck.coord == "HINT") {
        throw DeckError("COORD=HINT is not read");
    } else {
        readCartesianAtoms(deck, cards, rest, next, deck.basisInData, lengthToAngs);
    }
    if (deck.coord == "UNIQUE") {
        deck.atoms = imagesUnder(deck.pointGroup, deck.givenAtoms, deck.frame);
    } else {
        for (const DeckAtom& atom : deck.givenAtoms) {
            if (!isDummy(atom.name)) deck.atoms.push_back(atom);
        }
    }
}

// ---------------------------------------------------------------- $EFRAG, $FMOXYZ

void readEfrag(GamessDeck& deck, const DeckGroup& group) {
    if (!group.ended) throw DeckError("$EFRAG has no $END");
    const std::vector<std::string> body = bodyOf(group);
    const std::vector<LogicalCard> cards = logicalCardsOf(body);
    const double lengthToAngs = deck.units == "BOHR" ? deck.bohr : 1.0;
    std::size_t next = 0;
    if (!cards.empty() && fieldsOf(cards[0]).name(0, 8) != "FRAGNAME") {
        // -1- the option card, blank for the defaults, continued at '>'.
        for (std::size_t c = cards[0].firstCard; c <= cards[0].lastCard; ++c) deck.efragOptions.push_back(body[c]);
        const Fields options = fieldsOf(cards[0]);
        for (std::size_t i = 0; i + 1 < options.words.size(); ++i) {
            if (options.name(i, 8) == "COORD") deck.efragCoord = options.name(i + 1, 8);
        }
        next = 1;
    }
    for (; next < cards.size(); ++next) {
        if (isBlankCard(cards[next].text)) continue;
        const Fields f = fieldsOf(cards[next]);
        if (f.name(0, 8) == "FRAGNAME") {
            deck.fragments.push_back({f.name(1, 8), {}, {}});
            continue;
        }
        if (deck.fragments.empty()) fail("a fragment point before FRAGNAME=", f.card);
        Fragment& fragment = deck.fragments.back();
        if (deck.efragCoord == "INT") {
            fragment.points.push_back({f.name(0), 0, {}});
            continue;
        }
        const Position typed{f.number(1), f.number(2), f.number(3)};
        fragment.typed.push_back(typed);
        fragment.points.push_back({f.name(0), 0, scaled(typed, lengthToAngs)});
    }
}

void readFmoxyz(GamessDeck& deck, const DeckGroup& group) {
    if (!group.ended) throw DeckError("$FMOXYZ has no $END");
    const double lengthToAngs = deck.units == "BOHR" ? deck.bohr : 1.0;
    for (const LogicalCard& card : logicalCardsOf(bodyOf(group))) {
        if (isBlankCard(card.text)) continue;
        const Fields f = fieldsOf(card);
        // "A.N Q X Y Z", Q a nuclear charge or a chemical symbol.
        const std::string q = f.name(1);
        const double charge = fortranNumber(q) ? f.number(1) : chargeOfSymbol(q);
        deck.fmoAtoms.push_back(
            {f.name(0), charge, {f.number(2) * lengthToAngs, f.number(3) * lengthToAngs, f.number(4) * lengthToAngs}});
    }
}

std::set<std::string> fragmentPotentialsOf(const std::vector<DeckGroup>& groups) {
    std::set<std::string> names;
    for (const DeckGroup& group : groups) {
        if (group.name != "EFRAG") continue;
        for (const LogicalCard& card : logicalCardsOf(bodyOf(group))) {
            const Fields f = fieldsOf(card);
            if (f.name(0, 8) == "FRAGNAME" && f.words.size() > 1) names.insert(f.name(1, 8));
        }
    }
    return names;
}

// ---------------------------------------------------------------- logs

/// The step headers of the three forms GAMESS and its relatives print:
/// 1NSERCH=   3            (before mid-2005, PC GAMESS, early Firefly)
///  NSERCH=   3            (Firefly 8.1.1 on; energy lines begin with 10 blanks)
///  BEGINNING GEOMETRY SEARCH POINT NSERCH=   3 ...   (GAMESS-US since mid-2005)
bool isStepHeader(std::string_view line) {
    return line.starts_with("1NSERCH=") || line.starts_with(" NSERCH=") ||
           line.starts_with(" BEGINNING GEOMETRY SEARCH POINT NSERCH=");
}
/// The banner trovik puts before the kept step of a trimmed log.
constexpr std::string_view finalStepBanner = "**************************** FINAL STEP ****************************";

/// " COORDINATES OF ALL ATOMS ARE (ANGS)", the heading, a rule of dashes,
/// then one "NAME CHARGE X Y Z" line an atom, ended by the first line that
/// is no atom's. Answers the atoms and whether a line ended them.
std::pair<std::vector<DeckAtom>, bool> readAtomBlock(const std::vector<std::string>& lines, std::size_t marker) {
    const double scale = lines[marker].find("(BOHR)") != std::string::npos ? gamessBohr : 1.0;
    const auto atomOf = [&](const std::string& line) -> std::optional<DeckAtom> {
        const std::vector<std::string> w = wordsOf(line);
        if (w.size() != 5) return std::nullopt;
        const auto charge = fortranNumber(w[1]), x = fortranNumber(w[2]), y = fortranNumber(w[3]),
                   z = fortranNumber(w[4]);
        if (!charge || !x || !y || !z) return std::nullopt;
        return DeckAtom{w[0], *charge, {*x * scale, *y * scale, *z * scale}};
    };
    // Past the heading and its rule, where the table has one.
    std::size_t i = marker + 1;
    while (i < lines.size() && i <= marker + 3 && !atomOf(lines[i])) ++i;
    std::vector<DeckAtom> atoms;
    for (; i < lines.size(); ++i) {
        const std::optional<DeckAtom> atom = atomOf(lines[i]);
        if (!atom) break;
        atoms.push_back(*atom);
    }
    return {atoms, i < lines.size()};
}

/// " COORDINATES OF FRAGMENT MULTIPOLE CENTERS (ANGS)", the heading, dashes,
/// then per fragment " FRAGNAME=WATER" and its "NAME X Y Z" points.
std::pair<std::vector<Fragment>, bool> readFragmentBlock(const std::vector<std::string>& lines, std::size_t marker) {
    const double scale = lines[marker].find("(BOHR)") != std::string::npos ? gamessBohr : 1.0;
    std::size_t i = marker + 1;
    while (i < lines.size() && i <= marker + 3 && !trimmed(lines[i]).starts_with("---")) ++i;
    std::vector<Fragment> fragments;
    for (++i; i < lines.size(); ++i) {
        const std::string_view text = trimmed(lines[i]);
        if (text.starts_with("FRAGNAME=")) {
            fragments.push_back({std::string(trimmed(text.substr(9))), {}, {}});
            continue;
        }
        const std::vector<std::string> w = wordsOf(lines[i]);
        if (fragments.empty() || w.size() != 4) break;
        const auto x = fortranNumber(w[1]), y = fortranNumber(w[2]), z = fortranNumber(w[3]);
        if (!x || !y || !z) break;
        fragments.back().points.push_back({w[0], 0, {*x * scale, *y * scale, *z * scale}});
    }
    return {fragments, i < lines.size()};
}

/// The lines at which the log says its point group, with the group.
std::vector<std::pair<std::size_t, PointGroup>> pointGroupLines(const std::vector<std::string>& lines,
                                                                std::size_t end) {
    std::vector<std::pair<std::size_t, PointGroup>> said;
    for (std::size_t i = 0; i < end && i < lines.size(); ++i) {
        const std::string_view text = trimmed(lines[i]);
        //      THE POINT GROUP IS CNV, NAXIS= 2, ORDER= 4
        if (text.starts_with("THE POINT GROUP IS ")) {
            const std::string_view rest = text.substr(19);
            PointGroup group{std::string(trimmed(rest.substr(0, rest.find(',')))), 0};
            const std::size_t naxis = rest.find("NAXIS=");
            if (naxis != std::string_view::npos) group.naxis = std::atoi(std::string(rest.substr(naxis + 6)).c_str());
            said.emplace_back(i, group);
        }
        //  THE POINT GROUP OF THE MOLECULE IS CNV
        //  THE ORDER OF THE PRINCIPAL AXIS IS     2
        if (text.starts_with("THE POINT GROUP OF THE MOLECULE IS ")) {
            PointGroup group{std::string(trimmed(text.substr(35))), 0};
            if (i + 1 < lines.size() && trimmed(lines[i + 1]).starts_with("THE ORDER OF THE PRINCIPAL AXIS IS")) {
                group.naxis = std::atoi(std::string(trimmed(lines[i + 1]).substr(34)).c_str());
            }
            said.emplace_back(i, group);
        }
    }
    for (auto& [line, group] : said) {
        if (!isAxial(group.name)) group.naxis = 0;
    }
    return said;
}

/// The group the run ran in before line `before`: the last "THE POINT GROUP
/// IS" line, which GAMESS prints once it has set the run up (PCM and others
/// lower the input's group to C1 there), or else the input's group.
PointGroup runGroupOf(const std::vector<std::pair<std::size_t, PointGroup>>& said,
                      const std::vector<std::string>& lines, std::size_t before) {
    std::optional<PointGroup> group;
    for (const auto& [line, g] : said) {
        if (line >= before) break;
        if (!group || trimmed(lines[line]).starts_with("THE POINT GROUP IS ")) group = g;
    }
    return group.value_or(PointGroup{});
}

}  // namespace

// ---------------------------------------------------------------- the interface

std::string groupOpenedBy(std::string_view card) {
    if (card.size() < 3 || card[0] != ' ' || card[1] != '$') return "";
    // GAMESS compares the card's first columns with " $NAME ": a tab after
    // the name is no blank to it (only its free-format scanner takes tabs for blanks).
    const std::size_t end = card.find_first_of(" \r", 2);
    return upper(card.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2));
}

const DeckGroup* findGroup(const GamessDeck& deck, std::string_view name) {
    for (const DeckGroup& group : deck.groups) {
        if (group.name == name) return &group;
    }
    return nullptr;
}

std::string keywordValue(const GamessDeck& deck, std::string_view group, std::string_view keyword) {
    std::string value;
    for (const DeckGroup& g : deck.groups) {
        if (g.name != group) continue;
        for (const auto& [key, v] : keywordItems(g)) {
            if (key == keyword) value = v;
        }
    }
    return value;
}

std::vector<std::string> freeFormatCards(const std::vector<std::string>& cards) {
    std::vector<std::string> texts;
    for (const LogicalCard& card : logicalCardsOf(cards)) texts.push_back(card.text);
    return texts;
}

std::vector<std::string> freeFormatFields(std::string_view logicalCard) {
    std::vector<std::string> fields;
    std::string field;
    bool inField = false;
    for (char c : logicalCard) {
        if (isBlank(c) || c == '=') {
            if (inField) fields.push_back(field), field.clear(), inField = false;
        } else if (c == ',' || c == '(' || c == ')') {
            // A comma ends the field before it, or stands for an empty one.
            fields.push_back(field);
            field.clear();
            inField = false;
        } else {
            field += c;
            inField = true;
        }
    }
    if (inField) fields.push_back(field);
    return fields;
}

int orderOf(const PointGroup& group) { return int(operationsOf(group).size()); }

bool isC1(const PointGroup& group) { return orderOf(group) == 1; }

std::vector<DeckAtom> imagesUnder(const PointGroup& group, const std::vector<DeckAtom>& unique,
                                  const SymmetryFrame& frame) {
    const std::vector<Matrix> ops = operationsOf(group);
    // GAMESS keeps an image unless it lies within 1e-6 bohr of an atom already generated.
    const double mergeDistance = 1e-6 * gamessBohr;
    std::vector<DeckAtom> atoms;
    for (const DeckAtom& atom : unique) {
        const Position d = minus(atom.at, frame.origin);
        const Position local{dot(frame.u, d), dot(frame.v, d), dot(frame.w, d)};
        atoms.push_back(atom);
        for (std::size_t k = 1; k < ops.size(); ++k) {
            const Position turned = apply(ops[k], local);
            Position image = frame.origin;
            for (std::size_t axis = 0; axis < 3; ++axis) {
                image[axis] += frame.u[axis] * turned[0] + frame.v[axis] * turned[1] + frame.w[axis] * turned[2];
            }
            const bool known = std::any_of(atoms.begin(), atoms.end(),
                                           [&](const DeckAtom& a) { return distance(a.at, image) <= mergeDistance; });
            // Each new image goes before the unique atom, which stays last of its set.
            if (!known) atoms.insert(atoms.end() - 1, {atom.name, atom.charge, image});
        }
    }
    return atoms;
}

int chargeOfSymbol(std::string_view name) {
    const std::string symbol = symbolOf(name);
    for (std::size_t i = 0; i < elementSymbols.size(); ++i) {
        if (elementSymbols[i] == symbol) return int(i) + 1;
    }
    return 0;
}

GamessDeck readGamessDeck(std::string_view text) {
    const std::vector<std::string> lines = linesOfText(text);
    GroupScan scan = scanGroups(lines, {});
    const std::set<std::string> potentials = fragmentPotentialsOf(scan.groups);
    if (!potentials.empty()) scan = scanGroups(lines, potentials);

    GamessDeck deck;
    deck.groups = std::move(scan.groups);
    deck.strayCards = std::move(scan.strayCards);
    if (keywordValue(deck, "CONTRL", "UNITS") == "BOHR") deck.units = "BOHR";
    if (const std::string coord = keywordValue(deck, "CONTRL", "COORD"); !coord.empty()) deck.coord = coord;
    deck.fmo = findGroup(deck, "FMO") != nullptr;

    const DeckGroup* data = findGroup(deck, "DATA");
    if (data && deck.coord != "FRAGONLY") {
        deck.hasData = true;
        readData(deck, *data);
    }
    if (const DeckGroup* efrag = findGroup(deck, "EFRAG")) {
        deck.hasEfrag = true;
        readEfrag(deck, *efrag);
    }
    if (const DeckGroup* fmoxyz = findGroup(deck, "FMOXYZ")) readFmoxyz(deck, *fmoxyz);
    return deck;
}

std::vector<DeckAtom> readLogInputAtoms(std::string_view log) {
    const std::vector<std::string> lines = linesOfText(log);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        //  ATOM      ATOMIC                      COORDINATES (BOHR)
        //            CHARGE         X                   Y                   Z
        //  CARBON      6.0     0.0000000000        0.0000000000       -1.3228081914
        if (lines[i].starts_with(" ATOM      ATOMIC") && lines[i].find("COORDINATES (BOHR)") != std::string::npos) {
            return readAtomBlock(lines, i).first;
        }
    }
    return {};
}

PointGroup logPointGroup(const std::vector<std::string>& lines, std::size_t beforeLine) {
    return runGroupOf(pointGroupLines(lines, beforeLine), lines, beforeLine);
}

std::vector<LogStep> readLogSteps(std::string_view log) {
    const std::vector<std::string> lines = linesOfText(log);
    std::vector<std::size_t> headers;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (isStepHeader(lines[i])) headers.push_back(i);
    }
    const auto said = pointGroupLines(lines, lines.size());
    std::vector<LogStep> steps;
    for (std::size_t s = 0; s < headers.size(); ++s) {
        LogStep step;
        step.headerLine = headers[s];
        const std::size_t end = s + 1 < headers.size() ? headers[s + 1] : lines.size();
        bool allSeen = false, uniqueSeen = false, fragmentsSeen = false;
        for (std::size_t i = headers[s]; i < end; ++i) {
            if (!allSeen && lines[i].starts_with(" COORDINATES OF ALL ATOMS ARE")) {
                std::tie(step.allAtoms, step.allAtomsComplete) = readAtomBlock(lines, i);
                allSeen = true;
            } else if (!uniqueSeen && lines[i].starts_with(" COORDINATES OF SYMMETRY UNIQUE ATOMS")) {
                step.uniqueAtoms = readAtomBlock(lines, i).first;
                uniqueSeen = true;
            } else if (!fragmentsSeen && lines[i].starts_with(" COORDINATES OF FRAGMENT MULTIPOLE CENTERS")) {
                std::tie(step.fragments, step.fragmentsComplete) = readFragmentBlock(lines, i);
                fragmentsSeen = true;
            }
        }
        step.pointGroup = runGroupOf(said, lines, headers[s]);
        steps.push_back(step);
    }
    return steps;
}

LogStep readLogStep(std::string_view log, WhichStep which) {
    const std::vector<LogStep> steps = readLogSteps(log);
    if (steps.empty()) throw DeckError("the log holds no step");
    if (which == WhichStep::first) return steps.front();
    const std::vector<std::string> lines = linesOfText(log);
    const auto banner =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with(finalStepBanner); });
    if (banner != lines.end()) {
        const std::size_t at = std::size_t(banner - lines.begin());
        for (const LogStep& step : steps) {
            if (step.headerLine > at) return step;
        }
        throw DeckError("no step after the FINAL STEP banner");
    }
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (it->allAtomsComplete) return *it;
    }
    // A run of fragments only prints no atoms: its fragments make the step.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (it->allAtoms.empty() && it->fragmentsComplete) return *it;
    }
    throw DeckError("the log holds no complete step");
}

double largestDistanceInOrder(const std::vector<DeckAtom>& a, const std::vector<DeckAtom>& b) {
    if (a.size() != b.size()) return std::numeric_limits<double>::infinity();
    double largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].charge != b[i].charge) return std::numeric_limits<double>::infinity();
        largest = std::max(largest, distance(a[i].at, b[i].at));
    }
    return largest;
}

double largestDistanceAsSets(const std::vector<DeckAtom>& a, const std::vector<DeckAtom>& b) {
    if (a.size() != b.size()) return std::numeric_limits<double>::infinity();
    const auto farthest = [](const std::vector<DeckAtom>& from, const std::vector<DeckAtom>& to) {
        double largest = 0;
        for (const DeckAtom& atom : from) {
            double nearest = std::numeric_limits<double>::infinity();
            for (const DeckAtom& other : to) {
                if (other.charge == atom.charge) nearest = std::min(nearest, distance(atom.at, other.at));
            }
            largest = std::max(largest, nearest);
        }
        return largest;
    };
    return std::max(farthest(a, b), farthest(b, a));
}

double largestFragmentDistance(const std::vector<Fragment>& deck, const std::vector<Fragment>& step) {
    constexpr double never = std::numeric_limits<double>::infinity();
    if (deck.size() != step.size()) return never;
    double largest = 0;
    for (std::size_t f = 0; f < deck.size(); ++f) {
        if (deck[f].fragname != step[f].fragname) return never;
        for (const DeckAtom& point : deck[f].points) {
            const auto printed = std::find_if(step[f].points.begin(), step[f].points.end(),
                                              [&](const DeckAtom& p) { return p.name == point.name; });
            if (printed == step[f].points.end()) return never;
            largest = std::max(largest, distance(point.at, printed->at));
        }
    }
    return largest;
}

std::vector<Position> positionsOf(const std::vector<DeckAtom>& atoms) {
    std::vector<Position> positions;
    for (const DeckAtom& atom : atoms) positions.push_back(atom.at);
    return positions;
}

}  // namespace testing_support
