#include "converter/deck_file.h"

#include "common/file_ops.h"

namespace converter {

namespace {

constexpr std::string_view newDeckPrefix = ".melvar-";

}  // namespace

bool createDeck(ConverterRun& run) {
    if (!common::canBeReplaced(run.deckName, run.deckReplacesAFile)) return false;
    const common::platform::FileHandle fd = common::tryCreateFileBeside(run.deckName, newDeckPrefix, run.deckTempName);
    if (fd == common::platform::noFile) {
        run.deckTempName.clear();
        return false;
    }
    // Failures name the deck as the user knows it.
    run.deck.file.adopt(fd, run.deckName);
    return true;
}

void putDeckInPlace(ConverterRun& run) {
    if (run.deckTempName.empty()) return;
    try {
        if (run.deckReplacesAFile) run.deck.file.sync();
        run.deck.file.close();
        common::renameFile(run.deckTempName, run.deckName);
    } catch (...) {
        abandonDeck(run);
        throw;
    }
    run.deckTempName.clear();
    if (run.deckReplacesAFile) common::syncDirectoryOf(run.deckName);
}

void abandonDeck(ConverterRun& run) {
    run.deck.file.discard();
    if (!run.deckTempName.empty()) common::tryEraseFile(run.deckTempName);
    run.deckTempName.clear();
}

}  // namespace converter
