#pragma once
// The echoed cards of the job whose step is kept, read by the rules that
// both passes share: the first finds where the deck's cards lie, the second
// copies them into the deck from there, and each must read the same cards.

#include <string>
#include <string_view>

#include "refiner/card_source.h"
#include "refiner/refiner_run.h"

namespace refiner {

/// The cards of the job whose step is kept: its echo in the log, and past
/// it the run's input where that continues the echo.
CardSource& jobCards(RefinerRun& run);

/// Columns 13 to 200 of a log line: the text of an echoed card (empty when
/// the line is shorter).
std::string_view cardText(std::string_view logLine);

/// True for an echoed card that GAMESS reads as a comment: its text, from
/// column 13, begins with '!' after any blanks. Comments often describe the
/// job ("the $DATA group", "CONTRL ... ZMT") and must not be taken for cards.
bool isCommentCard(std::string_view logLine);

/// True for a point-group card of C1: it holds "C1" or "c1", and no card
/// follows it in $DATA's head.
bool isC1PointGroup(std::string_view pointGroupLine);

/// The lines after the $DATA card that belong to the deck's head, as read:
/// the title, the point group and, unless that is C1, the line GAMESS
/// expects after other groups.
struct DataHead {
    CardPlace place;  ///< where its first line starts
    std::string lines[3];
    bool present[3] = {};  ///< the line is in the log (a read at its end gives an empty one)
    int count = 0;
};

/// One card of the deck's head: upper-cased outside quoted text, columns 1 to 200, and for the
/// $DATA card the lines of its group's head.
struct HeadCard {
    std::string line;
    bool opensData = false;
    DataHead dataHead;
};

/// Reads the card at the reader's position, the start of its line; for the
/// $DATA card also the group's head, which leaves the log at the start of
/// the line after it.
void readHeadCard(CardSource& log, HeadCard& card);

}  // namespace refiner
