#pragma once
// How GAMESS reads the cards of an input deck, for the restart deck to be
// read as the job that ran. Every function takes a card's own text, from
// its column 1 (an echoed card is the log line from column 13 on).
//
// Groups. GAMESS finds a group by comparing a card's first columns with
// " $NAME " upper-cased: column 1 blank, '$' in column 2, the name, then a
// blank or the card's end. Every other card (x$data, $data in column 1,
// "see $data") is text of no group, which GAMESS passes over.
//   INPUT CARD> $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE UNITS=BOHR $END
// A group other than $DATA ends at its next '$' (its $END); $DATA, read
// in free format, ends at a card whose first word is $END, in any column.
//
// $DATA's free format: '!' ends a card's data, ';' parts one card into
// two, and a '>' at the end of the data continues it on the next card.
// An atom card is a name, the nuclear charge and up to three coordinates,
// a coordinate left out being 0:
//   H      1.0   -1.9757433351             -.6760577854

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace refiner::cards {

/// GAMESS reads 80 columns of a card; the rest is never read.
inline constexpr std::size_t readColumns = 80;

/// The group a card opens, upper-cased with its '$' ("$DATA"); empty for
/// a card that opens none. " $END" opens nothing: it ends a group.
std::string groupOpenedBy(std::string_view card);

/// Where the '$' that ends an open group stands on the card, looked for
/// from `from` on and outside quoted text; npos when the group goes on.
std::size_t groupEndIn(std::string_view card, std::size_t from = 0);

/// True for the card that ends $DATA: its first word is $END, any case.
bool endsDataGroup(std::string_view card);

/// True for a card that GAMESS takes as a comment: its first non-blank
/// character is '!'.
bool isCommentCard(std::string_view card);

/// The card upper-cased as the deck writes its cards, but text in single
/// or double quotes on the card keeps its case: GAMESS takes such text as
/// it stands (file names, say), and prints it so.
std::string upperCasedOutsideQuotes(std::string_view card);

/// The data of one free-format $DATA card: what comes before a '!', parted
/// at each ';'; `continues` when a '>' ends it, so that the next card's
/// data belongs to its last part.
struct DataParts {
    std::vector<std::string> parts;
    bool continues = false;
};
DataParts dataPartsOf(std::string_view card);

/// A free-format atom card: name, nuclear charge, up to three coordinates.
struct AtomCard {
    std::string name;
    double charge = 0;
    double xyz[3] = {0, 0, 0};
    int coordinates = 0;  ///< how many the card gives
};

/// Reads one part of a $DATA card (see dataPartsOf) as an atom card: a
/// name that begins with a letter, a number, then at most three numbers
/// and nothing else (numbers as readRealNumber reads them, Fortran's D
/// exponents too).
std::optional<AtomCard> parseAtomCard(std::string_view part);

/// A named point: its name and its three coordinates and nothing else, as
/// a point card of $EFRAG gives it and a step prints a fragment's point:
///  O1               -1.4265598745  -0.0000439649  -2.5644754239
struct NamedPoint {
    std::string name;
    double xyz[3] = {0, 0, 0};
};
std::optional<NamedPoint> parseNamedPoint(std::string_view text);

/// The value of `keyword` (upper-case, "COORD") in the text of a group's
/// card as upper-cased: the word after "KEYWORD=" up to a blank, a comma
/// or a '$'; empty when the card does not give it.
std::string keywordValue(std::string_view card, std::string_view keyword);

/// The card with the value of `keyword` replaced by `value` (the card as
/// keywordValue reads it); the card as it stands where it gives none.
std::string withKeywordValue(std::string_view card, std::string_view keyword, std::string_view value);

/// The words of a text parted at blanks, tabs and commas (GAMESS reads a
/// comma between values as a blank).
std::vector<std::string_view> wordsOfCard(std::string_view card);

}  // namespace refiner::cards
