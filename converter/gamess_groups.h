#pragma once
// GAMESS input groups in hin.cfg's GAMESS section, card by card: which
// group a card leaves open, so that the section takes a group whole however
// many cards it runs over.
//
// A group opens at a card whose column 1 is blank and whose column 2 is a
// '$', right before the group's name, which a blank or the card's end
// follows:       $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE
// and closes at the next '$' after it, its $END:
//                      MAXIT=60 $END
// A card whose first word begins with '!' is a comment, wherever it stands.

#include <cstdint>
#include <string>
#include <string_view>

namespace converter {

/// The group that the cards read so far leave open, if any.
class GamessGroups {
public:
    /// Takes the next card, the `lineNumber`-th line of its file.
    void take(std::string_view card, std::uint64_t lineNumber);

    /// True while a group is open: its $END is still to come.
    bool inGroup() const { return !openName_.empty(); }
    /// The open group's name with its '$' ("$CONTRL"); "" when none is open.
    const std::string& openName() const { return openName_; }
    /// The line its opening card stands on.
    std::uint64_t openLine() const { return openLine_; }

private:
    std::string openName_;
    std::uint64_t openLine_ = 0;
};

/// True for a comment card: its first character that is no blank is '!'.
bool isGamessComment(std::string_view card);

}  // namespace converter
