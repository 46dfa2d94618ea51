#include "converter/config_file.h"

#include <optional>

#include "common/console.h"
#include "common/file_ops.h"
#include "common/io_error.h"
#include "converter/deck_writers.h"
#include "converter/gamess_groups.h"
#include "converter/new_files.h"

namespace converter {

namespace {

// Key phrases, found anywhere in a line once its letters are capitals, so a
// heading such as "[Append to Ampac]" matches whatever its brackets and case.
constexpr std::string_view styleKey = "TRANSFORM DEFAULT TO";
constexpr std::string_view gamessStyleWord = "GAMESS";
constexpr std::string_view gamessSectionKey = "APPEND TO GAMESS";
constexpr std::string_view ampacSectionKey = "APPEND TO AMPAC";

constexpr std::string_view defaultConfiguration[] = {
    "[General]",
    "Transform Default To Gamess",
    "",
    "[Append to Ampac]",
    "PM3 BONDS XYZ",
    "",
    "[Append to Gamess]",
    " $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE EXETYP=EXE COORD=CART $END",
    " $STATPT NSTEP=500 NPRT=-2 $END",
    " $BASIS  GBASIS=PM3 $END",
};

// The section of the style lines. Its heading stands alone on its line (in
// any case, blanks around it allowed); it runs up to the next heading, such
// as "[Append to Ampac]", or the next line that opens an "Append to"
// section. A line of it that is neither a style line nor empty is a
// setting melvar does not know, a misspelt style line perhaps, which would
// otherwise be passed over without a word and give a deck of another style.
constexpr std::string_view generalHeading = "[GENERAL]";
constexpr char headingMark = '[';
constexpr std::string_view blanks = " \t";
// Every heading of hin.cfg, in capitals; a line in brackets that is none of
// them is a misspelt one, "[Apend to Ampac]", whose section would otherwise
// be passed over without a word and the deck get the default keywords.
constexpr std::string_view knownHeadings[] = {generalHeading, "[APPEND TO AMPAC]", "[APPEND TO GAMESS]"};
// Comment lines, as every INI-style file takes them; never inside the
// GAMESS section, where '!' is GAMESS's own comment and every card is kept.
constexpr std::string_view commentMarks = ";#";

bool holds(std::string_view line, std::string_view phrase) { return line.find(phrase) != std::string_view::npos; }

/// `line` without the blanks and tabs around it.
std::string_view trimmed(std::string_view line) {
    const std::size_t start = line.find_first_not_of(blanks);
    if (start == std::string_view::npos) return {};
    return line.substr(start, line.find_last_not_of(blanks) - start + 1);
}

// Windows editors mark UTF-16 text with its byte-order mark: Notepad's
// "Unicode" is UTF-16 LE behind FF FE, "Unicode big endian" UTF-16 BE
// behind FE FF. Without one, a NUL byte is in no text an editor writes.
constexpr std::string_view utf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view utf16BigEndianMark = "\xFE\xFF";
constexpr char nulByte = '\0';
constexpr std::size_t configurationBlock = 16384;
// What a UTF-16 surrogate that is not one of a pair becomes.
constexpr char32_t replacementCharacter = 0xFFFD;

void appendUtf8(std::string& text, char32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

/// `bytes`, UTF-16 in the byte order given, as UTF-8; nothing when they
/// are no text (a NUL character, or half a character at the end).
std::optional<std::string> utf8FromUtf16(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    const auto unitAt = [&](std::size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]), second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char32_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    };
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        char32_t code = unitAt(at);
        if (code == 0) return std::nullopt;
        const bool high = code >= 0xD800 && code <= 0xDBFF, low = code >= 0xDC00 && code <= 0xDFFF;
        if (high && at + 2 < bytes.size() && unitAt(at + 2) >= 0xDC00 && unitAt(at + 2) <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unitAt(at + 2) - 0xDC00);
            at += 2;
        } else if (high || low) {
            code = replacementCharacter;
        }
        appendUtf8(text, code);
    }
    return text;
}

/// Opens hin.cfg for `file` to read as text, first looking at all of it:
/// as its bytes stand, or, behind a UTF-16 byte-order mark, as its text
/// decoded to UTF-8. Answers Read when `file` is ready, Missing when the
/// file cannot be opened (platform::lastError() set), NotText for a file
/// that holds NUL bytes and is no UTF-16 text.
ConfigurationReading openAsText(common::TextReader& file, const std::string& path) {
    const common::platform::FileHandle fd = common::platform::openForReading(path);
    if (fd == common::platform::noFile) return ConfigurationReading::Missing;
    // A file that cannot be read a second time (a pipe) is kept whole.
    const bool rereadable = common::platform::seekTo(fd, 0);
    std::string kept;
    bool holdsNul = false;
    const bool read = common::readInBlocks(fd, configurationBlock, [&](const char* data, std::size_t size) {
        const std::string_view block(data, size);
        holdsNul = holdsNul || block.find(nulByte) != std::string_view::npos;
        const std::string_view head = std::string_view(kept).substr(0, 2);
        if (!rereadable || kept.size() < 2 || head == utf16LittleEndianMark || head == utf16BigEndianMark) {
            kept += block;
        }
    });
    const auto failReading = [&] {
        const common::platform::SystemError reason = common::platform::lastError();
        common::platform::closeFile(fd);
        throw common::IoError::fromSystemError(reason, common::IoOperation::Reading, path);
    };
    if (!read) failReading();
    const std::string_view head = std::string_view(kept).substr(0, 2);
    if (head == utf16LittleEndianMark || head == utf16BigEndianMark) {
        common::platform::closeFile(fd);
        std::optional<std::string> text = utf8FromUtf16(std::string_view(kept).substr(2), head == utf16BigEndianMark);
        if (!text) return ConfigurationReading::NotText;
        file.adoptText(std::move(*text), path);
        return ConfigurationReading::Read;
    }
    if (holdsNul) {
        common::platform::closeFile(fd);
        return ConfigurationReading::NotText;
    }
    if (rereadable) {
        // Back at the start: should the reader's own seek fail, it reads on
        // from here.
        if (!common::platform::seekTo(fd, 0)) failReading();
        file.adopt(fd, path);
    } else {
        common::platform::closeFile(fd);
        file.adoptText(std::move(kept), path);
    }
    return ConfigurationReading::Read;
}

/// hin.cfg read line by line, counting the lines.
struct ConfigurationFile {
    common::TextReader file;
    std::uint64_t lineNumber = 0;  ///< of the line read last

    /// The next line as written, cut to its first 80 characters; the rest of
    /// the line and its line end are passed over.
    std::string readLine() {
        std::string line(file.readUpTo(maxConfiguredLine));
        file.skipLine();
        ++lineNumber;
        return line;
    }
};

bool isKnownHeading(std::string_view bare) {
    for (std::string_view heading : knownHeadings) {
        if (bare == heading) return true;
    }
    return false;
}

/// True for a line, in capitals and without blanks around it, that stands
/// where a heading does: it begins with '['.
bool isHeading(std::string_view bare) { return bare.starts_with(headingMark); }

/// True for a line, in capitals, that ends the GAMESS section when no group
/// is open: an empty one, a heading, or one that opens a section.
bool endsGamessSection(std::string_view line) {
    const std::string_view bare = trimmed(line);
    return bare.empty() || isHeading(bare) || holds(line, gamessSectionKey) || holds(line, ampacSectionKey);
}

/// How the GAMESS section ended.
struct GamessSection {
    ConfigurationReading reading = ConfigurationReading::Read;
    std::string lastLine;    ///< the last line read, as written
    ConfigurationLine stop;  ///< the line that stopped the reading, if any
};

/// Stores the cards after an "Append to Gamess" line: every card up to the
/// first empty one, heading or "Append to" line that stands outside a
/// group (which belongs to the section still), or the end of the file.
/// Inside a group every card is its own, so a group may run over any
/// number of cards, with empty ones and comments among them.
GamessSection readGamessSection(ConverterSettings& settings, ConfigurationFile& config) {
    std::vector<std::string>& cards = settings.gamessHeaderLines;
    cards.clear();
    GamessGroups groups;
    GamessSection section;
    for (;;) {
        std::string card = config.readLine();
        // Dropping cards would give a deck without some of the user's cards.
        if (cards.size() == gamessHeaderSlots) {
            section.reading = ConfigurationReading::TooManyGamessLines;
            return section;
        }
        const std::string capitals = common::upperCased(card);
        const bool closing = !groups.inGroup() && endsGamessSection(capitals);
        if (closing && isHeading(trimmed(capitals)) && !isKnownHeading(trimmed(capitals))) {
            section.reading = ConfigurationReading::UnknownHeading;
            section.stop = {config.lineNumber, card};
            return section;
        }
        if (!closing) groups.take(card, config.lineNumber);
        cards.push_back(card);
        if (closing || config.file.atEnd()) {
            section.lastLine = std::move(card);
            break;
        }
    }
    if (groups.inGroup()) {
        section.reading = ConfigurationReading::UnclosedGamessGroup;
        section.stop = {groups.openLine(), groups.openName()};
    }
    return section;
}

}  // namespace

ConfigurationReading readConfiguration(ConverterSettings& settings, const std::string& path,
                                       ConfigurationLine* unknown) {
    ConfigurationFile config;
    common::TextReader& file = config.file;
    if (const ConfigurationReading opening = openAsText(file, path); opening != ConfigurationReading::Read) {
        return opening;
    }
    bool inGeneral = false;
    const auto stopAt = [&](ConfigurationReading reading, const ConfigurationLine& line) {
        if (unknown != nullptr) *unknown = line;
        return reading;
    };
    // The end-of-file test comes last, so an empty file is one empty line.
    do {
        const std::string asWritten = config.readLine();
        std::string line = common::upperCased(asWritten);
        const std::string_view bare = trimmed(line);
        if (!bare.empty() && commentMarks.find(bare.front()) != std::string_view::npos) continue;
        if (isHeading(bare) && !isKnownHeading(bare)) {
            return stopAt(ConfigurationReading::UnknownHeading, {config.lineNumber, asWritten});
        }
        const bool opensSection = holds(line, gamessSectionKey) || holds(line, ampacSectionKey);
        if (bare == generalHeading) {
            inGeneral = true;
        } else if (opensSection || isHeading(bare)) {
            inGeneral = false;
        } else if (inGeneral && !bare.empty() && !holds(line, styleKey)) {
            return stopAt(ConfigurationReading::UnknownSetting, {config.lineNumber, asWritten});
        }
        if (holds(line, styleKey)) {
            // Only the named style is turned on: two style lines naming
            // different styles leave both on.
            settings.styles.turnOn(holds(line, gamessStyleWord) ? gamessDeck : ampacDeck);
        }
        // The line that closes a GAMESS section is tested for the AMPAC key
        // below as written, not in capitals.
        if (holds(line, gamessSectionKey)) {
            GamessSection section = readGamessSection(settings, config);
            if (section.reading != ConfigurationReading::Read) return stopAt(section.reading, section.stop);
            line = std::move(section.lastLine);
        }
        if (holds(line, ampacSectionKey)) settings.ampacKeywordLine = config.readLine();
    } while (!file.atEnd());
    file.close();
    return ConfigurationReading::Read;
}

void createDefaultConfiguration(const std::string& path) {
    common::console().writeLine("hin.cfg does not exist: creating it with the default settings");
    // Written whole beside its name first, so that no melvar started at the
    // same moment ever reads half a file, and made durable before it counts.
    std::string newName;
    const common::platform::FileHandle fd = createHeldFileBeside(path, newName);
    if (fd == common::platform::noFile) {
        throw common::IoError::fromSystemError(common::platform::lastError(), common::IoOperation::Creating, path);
    }
    common::TextWriter file;
    file.adopt(fd, path);
    try {
        for (std::string_view line : defaultConfiguration) file.writeLine(line);
        file.sync();
        // Where another melvar has made hin.cfg meanwhile, that one stays
        // and is read: both hold the same defaults, or the user's own lines.
        // The new file takes the name while still open, and so still held,
        // which keeps other melvars from clearing it away as a dead run's.
        const bool renamed = common::renameUnlessTaken(newName, path);
        file.close();
        if (!renamed) common::tryEraseFile(newName);
        forgetNewFile(newName);
        common::syncDirectoryOf(path);
    } catch (...) {
        file.discard();
        common::tryEraseFile(newName);
        forgetNewFile(newName);
        throw;
    }
}

}  // namespace converter
