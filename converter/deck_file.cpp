#include "converter/deck_file.h"

#include "common/file_ops.h"
#include "common/io_error.h"
#include "converter/new_files.h"

namespace converter {

namespace {

constexpr std::size_t copyBlock = 256 * 1024;

/// Writes everything `from` holds after its first `offset` bytes to `deck`.
void copyTail(common::platform::FileHandle from, std::uint64_t offset, DeckOutput& deck, const std::string& name) {
    if (!common::platform::seekTo(from, offset)) {
        throw common::IoError::fromSystemError(common::platform::lastError(), common::IoOperation::Reading, name);
    }
    const bool read = common::readInBlocks(
        from, copyBlock, [&deck](const char* data, std::size_t size) { deck.file.write({data, size}); });
    if (!read) throw common::IoError::fromSystemError(common::platform::lastError(), common::IoOperation::Reading, name);
}

}  // namespace

bool createDeck(ConverterRun& run) {
    if (!common::canBeReplaced(run.deckName, run.deckReplacesAFile)) return false;
    const common::platform::FileHandle fd = createHeldFileBeside(run.deckName, run.deckTempName);
    if (fd == common::platform::noFile) {
        run.deckTempName.clear();
        return false;
    }
    // Failures name the deck as the user knows it.
    run.deck.file.adopt(fd, run.deckName);
    return true;
}

void replaceDeckHead(ConverterRun& run, const std::function<void(DeckOutput&)>& writeHead) {
    run.deck.file.flush();
    // Read through a handle of its own, which keeps the bytes readable once
    // the file has lost its name.
    const common::platform::FileHandle old = common::platform::openForReading(run.deckTempName);
    if (old == common::platform::noFile) {
        throw common::IoError::fromSystemError(common::platform::lastError(), common::IoOperation::Opening,
                                               run.deckName);
    }
    try {
        std::string newName;
        const common::platform::FileHandle fd = createHeldFileBeside(run.deckName, newName);
        if (fd == common::platform::noFile) {
            throw common::IoError::fromSystemError(common::platform::lastError(), common::IoOperation::Creating,
                                                   run.deckName);
        }
        const std::string oldName = run.deckTempName;
        run.deck.file.adopt(fd, run.deckName);
        run.deckTempName = newName;
        common::tryEraseFile(oldName);
        forgetNewFile(oldName);
        writeHead(run.deck);
        copyTail(old, run.deckHeadBytes, run.deck, run.deckName);
    } catch (...) {
        common::platform::closeFile(old);
        throw;
    }
    common::platform::closeFile(old);
}

void putDeckInPlace(ConverterRun& run) {
    if (run.deckTempName.empty()) return;
    try {
        if (run.deckReplacesAFile)
            run.deck.file.sync();
        else
            run.deck.file.flush();
        // Renamed while still open, and so still held: a melvar clearing
        // away dead runs' files never takes it for one of those.
        common::renameFile(run.deckTempName, run.deckName);
    } catch (...) {
        abandonDeck(run);
        throw;
    }
    forgetNewFile(run.deckTempName);
    run.deckTempName.clear();
    run.deck.file.close();
    if (run.deckReplacesAFile) common::syncDirectoryOf(run.deckName);
}

void abandonDeck(ConverterRun& run) {
    run.deck.file.discard();
    if (!run.deckTempName.empty()) {
        common::tryEraseFile(run.deckTempName);
        forgetNewFile(run.deckTempName);
    }
    run.deckTempName.clear();
}

}  // namespace converter
