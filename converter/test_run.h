#pragma once
// Helpers for the converter's unit tests: a run whose HIN file and deck live
// in a fresh temporary directory.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/io_error.h"
#include "converter/converter_run.h"
#include "converter/stop_codes.h"
#include "converter/deck_writers.h"
#include "tests/support/temp_dir.h"

namespace converter::testing {

/// How a stage of a run ended, and what the deck then held.
struct Outcome {
    std::optional<StopCode> stop;           ///< the planned stop, if it came to one
    std::optional<common::IoCode> failure;  ///< the I/O error, if one stopped the run
    std::string deck;                       ///< the deck's bytes afterwards
};

/// Settings with exactly the styles given in force.
inline ConverterSettings withStyles(bool ampac, bool gamess) {
    ConverterSettings settings;
    if (ampac) settings.styles.turnOn(ampacDeck);
    if (gamess) settings.styles.turnOn(gamessDeck);
    return settings;
}

/// A run over `hinBytes` with `settings`, its deck created and empty.
class TestRun {
public:
    TestRun(std::string_view hinBytes, const ConverterSettings& settings) {
        testing_support::writeBytes(dir_.file("mol.hin"), hinBytes);
        run.settings = settings;
        run.hinFileName = dir_.file("mol.hin");
        run.hinFile.open(run.hinFileName);
        run.deck.file.tryCreate(dir_.file("mol.inp"));
    }

    /// Runs `stage` on the run, then closes the deck and reads it back. A
    /// stage that answers a StopCode gives the outcome's stop.
    template <class Stage>
    Outcome finish(Stage&& stage) {
        Outcome outcome;
        try {
            if constexpr (std::is_same_v<decltype(stage(run)), StopCode>)
                outcome.stop = stage(run);
            else
                stage(run);
        } catch (const common::IoError& failure) {
            outcome.failure = failure.code();
        }
        run.deck.file.close();
        outcome.deck = testing_support::readBytes(dir_.file("mol.inp"));
        return outcome;
    }

    ConverterRun run;

private:
    testing_support::TempDir dir_;
};

}  // namespace converter::testing
