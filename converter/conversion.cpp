#include "converter/conversion.h"

#include <memory>

#include "common/io_error.h"
#include "converter/deck_file.h"
#include "converter/hin_reader.h"
#include "converter/parallel_atoms.h"

namespace converter {

namespace {

/// Whether the atom lists are worth threads: a file the window can read
/// ahead in and go back in (one with offsets, not a pipe), of more than a
/// chunk or two.
bool worthThreads(ConverterRun& run) {
    std::uint64_t size = 0;
    return run.parallel.threads > 1 && !run.settings.styles.empty() && run.hinFile.isShareable() &&
           run.hinFile.tryMeasure(size) && size > 2 * run.parallel.chunkBytes;
}

/// Decides on the molecule's charge once every atom has been read, and
/// writes it into the keywords of the deck's head where it is to go.
void writeChargeIntoDeck(ConverterRun& run) {
    const ChargeDecision decision = decideCharge(run.charges, run.settings);
    if (!decision.note.empty()) run.chargeNote = run.hinFileName + ": " + decision.note;
    if (decision.charge == 0) return;
    replaceDeckHead(run, [&](DeckOutput& deck) {
        for (const DeckStyle* style : run.settings.styles) {
            style->writeHead(deck, run.settings, setsChargeItself(*style, run.settings) ? 0 : decision.charge);
        }
    });
}

}  // namespace

StopCode convertMolecules(ConverterRun& run) {
    HinReader reader(run.hinFile);
    if (!reader.findFirstMolecule()) return StopCode::NoMolecule;
    const DeckStyles& styles = run.settings.styles;
    for (const DeckStyle* style : styles) style->writeHead(run.deck, run.settings, 0);
    run.deckHeadBytes = run.deck.file.bytesWritten();
    std::unique_ptr<ParallelAtoms> parallel;
    if (worthThreads(run)) parallel = std::make_unique<ParallelAtoms>(run.parallel, styles);
    AtomRecord atom;
    for (;;) {
        // The plain atom lines on several threads, as far as they go; every
        // other line, one at a time, below.
        if (parallel && reader.inAtomList() && parallel->worthTrying(run.hinFile.position())) {
            parallel->convertAtoms(run.hinFile, run.deck, run.charges);
        }
        switch (reader.next(atom)) {
            case HinItem::Atom:
                for (const DeckStyle* style : styles) style->writeAtom(run.deck, atom);
                run.charges.add(atom);
                break;
            case HinItem::Destroyed:
                return StopCode::DestroyedFile;
            case HinItem::End:
                for (const DeckStyle* style : styles) style->writeEnd(run.deck);
                return StopCode::Ok;
        }
    }
}

StopCode convertIntoDeck(ConverterRun& run) {
    StopCode code;
    try {
        code = convertMolecules(run);
        if (code == StopCode::Ok) writeChargeIntoDeck(run);
    } catch (const common::IoError& failure) {
        if (failure.file() == run.deckName) {
            abandonDeck(run);
        } else {
            try {
                putDeckInPlace(run);
            } catch (const common::IoError&) {
                // The first failure is the one to report.
            }
        }
        throw;
    }
    if (code == StopCode::NoMolecule)
        abandonDeck(run);
    else
        putDeckInPlace(run);
    return code;
}

}  // namespace converter
