#pragma once
// The deck file: written to a new file beside its name, which takes the
// deck's name only when the run ends with the deck as far as it goes, so
// that a run killed half-way never leaves half a deck over a whole one.

#include <functional>

#include "converter/converter_run.h"

namespace converter {

/// Creates the new file for `run.deckName`, held by this run, and opens
/// `run.deck` on it. Answers false (platform::lastError() set) when the
/// deck cannot be written: a file of its name that cannot be replaced (a
/// directory, a write-protected file), or no room for a new file in the
/// current directory.
bool createDeck(ConverterRun& run);

/// Writes the deck anew with another head: `writeHead` writes the new
/// head lines into a new file, which then takes everything the deck held
/// after its first `run.deckHeadBytes` bytes and the place of the deck's
/// new file. Throws IoError (naming the deck) when that fails.
void replaceDeckHead(ConverterRun& run, const std::function<void(DeckOutput&)>& writeHead);

/// Writes the deck out and gives it its name, replacing any file of that
/// name in one step. A deck that replaces a file is made durable first, and
/// its name after it, so that not even a power failure leaves half a deck
/// over a whole one. A deck of a new name is not: it puts nothing at stake
/// that the same run cannot make again, and flushing it would cost as much
/// as the whole conversion.
void putDeckInPlace(ConverterRun& run);

/// Drops the new file; a file of the deck's name stays as it was.
void abandonDeck(ConverterRun& run);

}  // namespace converter
