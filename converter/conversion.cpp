#include "converter/conversion.h"

#include "common/io_error.h"
#include "converter/deck_file.h"
#include "converter/hin_reader.h"

namespace converter {

StopCode convertMolecules(ConverterRun& run) {
    HinReader reader(run.hinFile);
    if (!reader.findFirstMolecule()) return StopCode::NoMolecule;
    const DeckStyles& styles = run.settings.styles;
    for (const DeckStyle* style : styles) style->writeHead(run.deck, run.settings);
    AtomRecord atom;
    for (;;) {
        switch (reader.next(atom)) {
            case HinItem::Atom:
                for (const DeckStyle* style : styles) style->writeAtom(run.deck, atom);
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
