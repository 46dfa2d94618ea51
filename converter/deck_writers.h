#pragma once
// The AMPAC and GAMESS input decks: head, one line per atom, closing line.
// Each style writes its own parts; with both in force, the one file carries
// both decks interleaved (AMPAC line, then GAMESS line, for every atom).

#include "converter/deck_style.h"

namespace converter {

/// AMPAC (.dat): the keyword line, two empty lines, one line per atom.
extern const DeckStyle ampacDeck;

/// GAMESS (.inp): the head lines, " $DATA", an empty title, "C1", one line
/// per atom with its nuclear charge, " $END". The charge comes from the
/// element table, which may print the unknown-symbol warning.
extern const DeckStyle gamessDeck;

}  // namespace converter
