#pragma once
// A deck style: the kind of input deck melvar writes (AMPAC, GAMESS...), as
// a value: its file extension and the writers of its head, of one atom's
// line and of its end. The settings hold the styles in force; every deck
// line is written through them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/dos_text.h"
#include "converter/atom_record.h"

namespace converter {

struct ConverterSettings;

/// Where a deck's lines go: the deck file, and room for the rare atom line
/// that is too long to be built in the file's buffer.
struct DeckOutput {
    common::TextWriter file;
    std::string longLine;  ///< reused for every such line, so that no line allocates
};

/// One style of input deck.
struct DeckStyle {
    std::string_view extension;  ///< of a deck in this style alone: ".dat", ".inp"
    int deckOrder;               ///< when several styles share one deck, lower goes first in each part
    /// The keyword that sets the molecule's charge ("CHARGE=", "ICHARG="), in capitals.
    std::string_view chargeKeyword;
    /// The configured keyword text of the head, as written: what is searched
    /// for the charge and multiplicity keywords (in any case).
    std::string (*keywords)(const ConverterSettings& settings);
    /// The lines in front of the first atom; their texts come from the
    /// settings, with `charge` added to the keywords unless it is 0.
    void (*writeHead)(DeckOutput& deck, const ConverterSettings& settings, std::int64_t charge);
    /// The line(s) of one atom.
    void (*writeAtom)(DeckOutput& deck, const AtomRecord& atom);
    /// The same line(s), CR LF included, written from `out`, which has room
    /// for atomRoom bytes; answers their end. Answers nullptr, for writeAtom
    /// to take over, when the atom needs more than its line: a warning on the
    /// console, or a coordinate too large for the quick fixed-point path.
    char* (*writeAtomInto)(char* out, const AtomRecord& atom);
    /// The room writeAtomInto may use.
    static constexpr std::size_t atomRoom = 130;
    /// The lines after the last atom.
    void (*writeEnd)(DeckOutput& deck);
};

/// The styles in force, at most one of each, in deck order: every part of
/// the deck (head, each atom, end) is written by each of them in turn.
class DeckStyles {
public:
    static constexpr std::size_t maxStyles = 4;

    /// Puts `style` in force beside the others.
    void turnOn(const DeckStyle& style) {
        if (holds(style) || count_ == maxStyles) return;
        std::size_t at = count_++;
        for (; at > 0 && styles_[at - 1]->deckOrder > style.deckOrder; --at) styles_[at] = styles_[at - 1];
        styles_[at] = &style;
    }
    /// Puts `style` alone in force.
    void selectOnly(const DeckStyle& style) {
        count_ = 0;
        turnOn(style);
    }
    bool holds(const DeckStyle& style) const {
        for (const DeckStyle* held : *this) {
            if (held == &style) return true;
        }
        return false;
    }
    bool empty() const { return count_ == 0; }
    /// The first in deck order, which names the deck; nullptr when none is in force.
    const DeckStyle* first() const { return count_ > 0 ? styles_[0] : nullptr; }

    const DeckStyle* const* begin() const { return styles_.data(); }
    const DeckStyle* const* end() const { return styles_.data() + count_; }

private:
    std::array<const DeckStyle*, maxStyles> styles_{};
    std::size_t count_ = 0;
};

}  // namespace converter
