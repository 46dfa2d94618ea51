#include "converter/hin_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/io_error.h"
#include "common/number_text.h"

namespace converter {

namespace {

// Markers are compared with the first characters of a line, exactly.
constexpr std::size_t lineHeadLength = 5;
//   mol 1 HOH
constexpr std::string_view firstMoleculeHead = "mol 1";
//   mol 2 HOH          (every molecule, the first included)
constexpr std::string_view moleculeHead = "mol ";
//   atom 1 O O OW - -0.834 0.5903809 -0.4102751 -0.8605154 2 2 s 3 s
constexpr std::string_view atomHead = "atom ";

// Records HyperChem writes inside a molecule that belong to no atom line of
// their own: after an atom line ("vel  1 4.69752 4.846863 2.588675", mass,
// basisset, formalcharge) or around a protein's residues ("res 1 ASP 1 - -",
// "endres 1"). They are passed over; any other line, but the next
// molecule's "mol" line, ends the atom list.
constexpr std::string_view passedOverRecords[] = {"vel", "mass", "basisset", "formalcharge", "res", "endres"};
constexpr std::size_t longestRecordWord = 12;  // "formalcharge"

constexpr std::size_t symbolFieldLength = 3;
// A number's text is a run of at most 64 bytes above 32; a longer run is no
// number the reader can take.
constexpr std::size_t maxNumberText = 64;
// Fields passed over are not kept; a long one is passed over whole.
constexpr std::size_t fieldPeek = 16;

using common::isWordByte;

bool isPassedOverWord(std::string_view word) {
    return std::find(std::begin(passedOverRecords), std::end(passedOverRecords), word) != std::end(passedOverRecords);
}

/// The first word of a line whose first five characters are `head`, read
/// from the file as far as needed to tell a passed-over record.
bool isPassedOverRecord(common::TextReader& file, std::string_view head) {
    char word[longestRecordWord + 1];
    std::size_t length =
        static_cast<std::size_t>(std::find_if_not(head.begin(), head.end(), isWordByte) - head.begin());
    std::memcpy(word, head.data(), length);
    if (length == lineHeadLength) {
        const std::string_view more = file.readUpTo(sizeof word - lineHeadLength);
        const std::size_t extra =
            static_cast<std::size_t>(std::find_if_not(more.begin(), more.end(), isWordByte) - more.begin());
        std::memcpy(word + length, more.data(), extra);
        length += extra;
    }
    return isPassedOverWord({word, length});
}

// An atom line is read at once, in the reader's buffer, when the whole of it
// lies within this many bytes; longer lines take the field-by-field way.
constexpr std::size_t quickAtomLine = 1024;

/// The fields of an atom line after its "atom ", read as readAtomLine reads
/// them, for a line that holds all of them itself (`fields` ends where the
/// line does) and whose numbers are numbers. Answers false for any other
/// line, which readAtomLine then reads the general way, field by field.
bool readAtomFieldsInLine(std::string_view fields, AtomRecord& atom) {
    std::size_t pos = 0;
    // A field: the bytes of value 32 or less in front of it, then its run of bytes above 32.
    const auto nextField = [&](std::string_view& field) {
        while (pos < fields.size() && !isWordByte(fields[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < fields.size() && isWordByte(fields[pos])) ++pos;
        field = fields.substr(start, pos - start);
        return !field.empty();
    };
    const auto nextNumber = [&](double& value) {
        while (pos < fields.size() && !isWordByte(fields[pos])) ++pos;
        // The usual number is read in the same pass that finds its end.
        const char* const first = fields.data() + pos;
        if (const char* end = common::readPlainDecimalWord(first, fields.data() + fields.size(), value)) {
            pos += static_cast<std::size_t>(end - first);
            return true;
        }
        std::string_view text;
        return nextField(text) && text.size() < maxNumberText &&
               common::readDecimalNumber(text, value) == common::NumberReading::Read;
    };
    std::string_view field;
    if (!nextField(field) || !nextField(field)) return false;  // number, name
    const std::string_view symbol = fields.substr(pos, symbolFieldLength);
    pos += symbol.size();
    if (!nextField(field) || !nextField(field)) return false;  // type, flags
    if (!nextNumber(atom.charge) || !nextNumber(atom.x) || !nextNumber(atom.y) || !nextNumber(atom.z)) return false;
    std::memcpy(atom.symbolField, symbol.data(), symbol.size());
    atom.symbolLength = static_cast<std::uint8_t>(symbol.size());
    return true;
}

}  // namespace

bool HinReader::passOverField() {
    bool cut = false;
    return !file_.readWord(fieldPeek, cut).empty();
}

double HinReader::readNumber() {
    bool cut = false;
    const std::string_view text = file_.readWord(maxNumberText, cut);
    if (text.empty()) return 0;
    double value = 0;
    if (!cut) {
        // The usual number first, the way the quick atom line reads it.
        const char* const end = text.data() + text.size();
        if (common::readPlainDecimalWord(text.data(), end, value) == end) return value;
        const common::NumberReading reading = common::readDecimalNumber(text, value);
        if (reading == common::NumberReading::Read) return value;
        if (reading == common::NumberReading::OutOfRange) {
            throw common::IoError(common::IoCode::InvalidNumericFormat, common::IoOperation::Reading, file_.name(),
                                  "\"" + std::string(text) + "\" is out of range");
        }
    }
    throw common::IoError(common::IoCode::InvalidNumericFormat, common::IoOperation::Reading, file_.name(),
                          "\"" + std::string(text) + (cut ? "...\" is too long for a number" : "\" is not a number"));
}

bool HinReader::readAtomLineInBuffer(AtomRecord& atom) {
    std::string_view line;
    if (!file_.peekLine(quickAtomLine, line) || !line.starts_with(atomHead)) return false;
    if (!readAtomFieldsInLine(line.substr(atomHead.size()), atom)) return false;
    file_.advance(line.size());
    file_.skipLine();
    return true;
}

std::size_t HinReader::readPlainAtomLine(const char* line, const char* end, AtomRecord& atom) {
    // The line as readAtomLineInBuffer's peekLine finds it: below quickAtomLine.
    std::size_t length = 0;
    const std::size_t bytes = common::wholeLineBytes(line, end, quickAtomLine, length);
    if (bytes == 0) return 0;
    const std::string_view text(line, length);
    if (!text.starts_with(atomHead) || !readAtomFieldsInLine(text.substr(atomHead.size()), atom)) return 0;
    return bytes;
}

std::size_t HinReader::passPlainRecordLine(const char* line, const char* end) {
    std::size_t length = 0;
    const std::size_t bytes = common::wholeLineBytes(line, end, static_cast<std::size_t>(end - line), length);
    if (bytes == 0) return 0;
    const char* const wordEnd = std::find_if_not(line, line + length, isWordByte);
    return isPassedOverWord({line, static_cast<std::size_t>(wordEnd - line)}) ? bytes : 0;
}

bool HinReader::findFirstMolecule() {
    for (;;) {
        const bool found = file_.readUpTo(lineHeadLength) == firstMoleculeHead;
        file_.skipLine();
        if (found || file_.atEnd()) break;
    }
    inMolecule_ = !file_.atEnd();
    return inMolecule_;
}

bool HinReader::readAtomLine(AtomRecord& atom) {
    // "atom 1 O O OW - -0.834 ...": the atom number and the atom name (or
    // "-"), then the symbol with the blank in front of it, then the atom
    // type and the flags (or "-"), then charge, x, y and z.
    if (!passOverField() || !passOverField()) return false;
    const std::string_view symbol = file_.readUpTo(symbolFieldLength);
    std::memcpy(atom.symbolField, symbol.data(), symbol.size());
    atom.symbolLength = static_cast<std::uint8_t>(symbol.size());
    if (!passOverField() || !passOverField()) return false;
    atom.charge = readNumber();
    atom.x = readNumber();
    atom.y = readNumber();
    atom.z = readNumber();
    file_.skipLine();
    return true;
}

HinItem HinReader::nextTheGeneralWay(AtomRecord& atom, bool lineTriedQuickly) {
    for (;;) {
        for (; inMolecule_; lineTriedQuickly = false) {
            // A molecule's line is always followed by another (its "endmol"
            // at least): a file that ends here ends inside the atom list.
            if (!lineTriedQuickly) {
                if (file_.atEnd()) return HinItem::Destroyed;
                if (readAtomLineInBuffer(atom)) return HinItem::Atom;
            }
            char head[lineHeadLength];
            const std::string_view read = file_.readUpTo(lineHeadLength);
            std::memcpy(head, read.data(), read.size());
            const std::string_view lineHead(head, read.size());
            if (lineHead == atomHead) return readAtomLine(atom) ? HinItem::Atom : HinItem::Destroyed;
            // The next molecule's line without an "endmol" in front: its
            // atoms follow on.
            if (!lineHead.starts_with(moleculeHead) && !isPassedOverRecord(file_, lineHead)) {
                inMolecule_ = false;  // "endmol 1", an empty line...: the atom list has ended
            }
            file_.skipLine();
        }
        if (file_.atEnd()) return HinItem::End;
        inMolecule_ = file_.readUpTo(moleculeHead.size()) == moleculeHead;
        file_.skipLine();
    }
}

}  // namespace converter
