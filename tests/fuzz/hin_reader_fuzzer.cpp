// melvar's conversion of any bytes as a HIN file, in every deck style, and
// its number reading against the C library's.
//
// Promises checked on every input, beyond the sanitizers' own:
// - the conversion ends with no molecule, "Destroyed file" or "oK!", or with
//   I/O error 106 for a number that is not one; nothing else;
// - every line of the deck ends in CR LF; after "oK!" a GAMESS deck ends
//   with " $END";
// - a word read as a number follows the grammar and has the value strtod
//   gives it; a word that follows the grammar is read unless out of range;
// - a word the quick reader takes, a byte at a time or a word at a time, has
//   the value the full reader gives it.

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cerrno>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>
#include <unistd.h>

#include "common/io_error.h"
#include "common/number_text.h"
#include "converter/conversion.h"
#include "converter/deck_writers.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using common::NumberReading;

/// Checks the quick reader on `word`, alone and with blanks after it (which
/// let it read eight bytes at a time), against the full reader's answer.
void checkQuickReading(const std::string& word, NumberReading reading, double value) {
    const std::string padded = word + std::string(16, ' ');
    for (const std::string* text : {&word, &padded}) {
        double quick = 12345.0;
        const char* const end = common::readPlainDecimalWord(text->data(), text->data() + text->size(), quick);
        if (end != text->data() + word.size()) continue;
        fuzzing::require(reading == NumberReading::Read &&
                             std::bit_cast<std::uint64_t>(quick) == std::bit_cast<std::uint64_t>(value),
                         "the quick reader and the full one disagree");
    }
}

/// Checks one word against the grammar (as a regular expression) and strtod.
void checkNumberReading(const std::string& word) {
    static const std::regex grammar("[+-]?[0-9]+(\\.[0-9]+)?([eE][+-]?[0-9]+)?");
    double value = 12345.0;
    const NumberReading reading = common::readDecimalNumber(word, value);
    checkQuickReading(word, reading, value);
    const bool followsGrammar = std::regex_match(word, grammar);
    fuzzing::require(followsGrammar || reading == NumberReading::NotANumber, "a word outside the grammar was read");
    if (!followsGrammar) return;
    errno = 0;
    const double libraryValue = std::strtod(word.c_str(), nullptr);
    const bool outOfRange = errno == ERANGE;
    if (outOfRange && std::fabs(libraryValue) > 1.0) {
        fuzzing::require(reading == NumberReading::OutOfRange, "a number too large for a double was not refused");
        return;
    }
    fuzzing::require(reading == NumberReading::Read, "a number of the grammar was refused");
    if (value == 0) {
        fuzzing::require(!std::signbit(value), "a zero kept its sign");
        fuzzing::require(libraryValue == 0 || (outOfRange && std::fabs(libraryValue) < DBL_MIN),
                         "a number read as zero is none");
    } else {
        fuzzing::require(value == libraryValue, "a number read with another value than strtod's");
    }
}

/// The first blank-separated words of `text` that could be numbers' texts.
void checkNumberReadings(std::string_view text) {
    std::size_t pos = 0;
    for (int words = 0; words < 16; ++words) {
        pos = text.find_first_not_of(" \t\r\n", pos);
        if (pos == std::string_view::npos) return;
        const std::size_t end = std::min(text.find_first_of(" \t\r\n", pos), text.size());
        if (end - pos <= 64) checkNumberReading(std::string(text.substr(pos, end - pos)));
        pos = end;
    }
}

void checkDeck(const std::string& deck, bool finished, bool gamessStyle) {
    for (std::size_t pos = 0; pos < deck.size();) {
        const std::size_t end = deck.find_first_of("\r\n", pos);
        fuzzing::require(end != std::string::npos && deck.compare(end, 2, "\r\n") == 0,
                         "a deck line does not end in CR LF");
        pos = end + 2;
    }
    if (finished && gamessStyle) fuzzing::require(deck.ends_with(" $END\r\n"), "a GAMESS deck without $END");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::silenceStandardOutput();
    std::setlocale(LC_ALL, "C");
    return 0;
}

namespace {

/// What one conversion of the fuzzer's file gave.
struct Conversion {
    int stop = -1;        ///< the StopCode, or -1 after a failure
    std::string failure;  ///< the failure's diagnostic
    std::string deck;
};

Conversion convert(const std::string& hin, std::uint8_t style, const converter::ParallelPlan& plan) {
    converter::ConverterRun run;
    if (style & 1) run.settings.styles.turnOn(converter::gamessDeck);
    if (style & 2) run.settings.styles.turnOn(converter::ampacDeck);
    run.parallel = plan;
    run.hinFileName = "mol.hin";
    run.hinFile.adopt(fuzzing::memoryFileWith(hin), run.hinFileName);
    const int deckFile = ::memfd_create("deck", MFD_CLOEXEC);
    run.deck.file.adopt(::dup(deckFile), "mol.inp");

    Conversion result;
    bool finished = false;
    try {
        using converter::StopCode;
        const StopCode code = converter::convertMolecules(run);
        fuzzing::require(code == StopCode::NoMolecule || code == StopCode::DestroyedFile || code == StopCode::Ok,
                         "the conversion stopped with an unexpected message");
        finished = code == StopCode::Ok;
        result.stop = static_cast<int>(code);
    } catch (const common::IoError& failure) {
        fuzzing::require(failure.code() == common::IoCode::InvalidNumericFormat, failure.diagnostic("melvar"));
        result.failure = failure.diagnostic("melvar");
    }
    run.deck.file.close();
    result.deck = fuzzing::contentOf(deckFile);
    checkDeck(result.deck, finished, run.settings.styles.holds(converter::gamessDeck));
    ::close(deckFile);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::uint8_t style = provider.ConsumeIntegral<std::uint8_t>();
    const std::uint8_t chunk = provider.ConsumeIntegral<std::uint8_t>();
    const std::string hin = provider.ConsumeRemainingBytesAsString();
    checkNumberReadings(hin);

    // The sequential reader, then the threaded one in chunks of a few bytes:
    // the same deck and the same end.
    const Conversion sequential = convert(hin, style, converter::ParallelPlan{1, 512 * 1024});
    const Conversion threaded = convert(hin, style, converter::ParallelPlan{3, 1 + chunk % 64u});
    fuzzing::require(threaded.stop == sequential.stop && threaded.failure == sequential.failure,
                     "the threaded conversion ended otherwise than the sequential one");
    fuzzing::require(threaded.deck == sequential.deck, "the threaded conversion wrote another deck");
    return 0;
}
