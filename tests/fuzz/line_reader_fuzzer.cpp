// The line reader and writer against a plain model of the DOS line rules.
//
// The input is a script of reader operations followed by the file's bytes;
// a lead-in of one repeated byte can put the file's own bytes right at the
// end of the reader's buffer, where refills and seeks are most delicate.
// The reader reads at a level of vector instructions that the input picks.
// Every answer and every position is compared with the model; every line
// read is written back through a TextWriter and the bytes compared.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos_text.h"
#include "common/line_scan.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using common::TextReader;

NOT_STEERING bool endsLine(char c) {
    return c == common::carriageReturn || c == common::lineFeed || c == common::ctrlZ;
}

/// The reader's contract, written as plainly as possible over bytes in memory.
struct ModelReader {
    std::string_view bytes;
    std::uint64_t pos = 0;

    NOT_STEERING bool physicalEnd() const { return pos >= bytes.size(); }

    NOT_STEERING std::string_view readUpTo(std::size_t maxChars) {
        const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(pos, bytes.size()));
        std::size_t length = 0;
        while (start + length < bytes.size() && length < maxChars && !endsLine(bytes[start + length])) ++length;
        pos += length;
        return bytes.substr(start, length);
    }
    NOT_STEERING void skipLine() {
        while (!physicalEnd() && !endsLine(bytes[pos])) ++pos;
        if (physicalEnd() || bytes[pos] == common::ctrlZ) return;
        const char c = bytes[pos++];
        if (c == common::carriageReturn && !physicalEnd() && bytes[pos] == common::lineFeed) ++pos;
    }
    NOT_STEERING bool atEnd() const { return physicalEnd() || bytes[pos] == common::ctrlZ; }
    NOT_STEERING std::string_view readBlock(std::size_t size) {
        const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(pos, bytes.size()));
        const std::size_t length = std::min(size, bytes.size() - start);
        pos += length;
        return bytes.substr(start, length);
    }
    /// One line at a time: its first 8 bytes compared with each head.
    NOT_STEERING bool passLinesUntil(std::span<const std::string_view> heads, std::uint64_t& lines, bool emptyToo,
                                     std::uint64_t limit) {
        if (pos >= limit) return false;
        if (atEnd()) {
            ++lines;
            return false;
        }
        for (;;) {
            const std::string_view head = pos + 8 <= bytes.size() ? bytes.substr(pos, 8) : std::string_view{};
            if (std::find(heads.begin(), heads.end(), head) != heads.end()) return true;
            if (emptyToo && (bytes[pos] == common::carriageReturn || bytes[pos] == common::lineFeed)) return true;
            skipLine();
            ++lines;
            if (pos >= limit || atEnd()) return false;
        }
    }
    NOT_STEERING std::string_view readWord(std::size_t maxChars, bool& cut) {
        cut = false;
        auto isWordByte = [](char c) NOT_STEERING { return static_cast<unsigned char>(c) > 32; };
        while (!atEnd() && !isWordByte(bytes[pos])) ++pos;
        if (atEnd()) return {};
        const std::size_t start = static_cast<std::size_t>(pos);
        std::size_t length = 0;
        while (start + length < bytes.size() && length < maxChars && isWordByte(bytes[start + length])) ++length;
        pos += length;
        while (length == maxChars && !physicalEnd() && isWordByte(bytes[pos])) {
            cut = true;
            ++pos;
        }
        return bytes.substr(start, length);
    }
};

/// One reader operation, chosen and sized by two bytes of the script.
struct Operation {
    std::uint8_t kind;
    std::uint8_t argument;
};

/// Runs one operation on both readers and compares what they answer. Lines
/// read go to `writer` and `written`, to be compared once the writer closes.
constexpr std::string_view lineHeads[] = {"1NSERCH=", " COORDIN", " INPUT C"};

void runOperation(const Operation& op, TextReader& reader, ModelReader& model, common::TextWriter& writer,
                  std::string& written) {
    const std::uint64_t fileSize = model.bytes.size();
    switch (op.kind % 8) {
        case 0: {
            // Short reads as the programs make them, and long ones up to the limit.
            const std::size_t maxChars = op.argument < 200 ? op.argument : std::size_t{op.argument} * 16;
            const std::string want(model.readUpTo(std::min(maxChars, TextReader::maxLineRead)));
            const std::string_view got = reader.readUpTo(std::min(maxChars, TextReader::maxLineRead));
            fuzzing::require(got == want, "readUpTo answered other bytes than the model");
            writer.writeLine(got);
            written.append(want).append("\r\n");
            break;
        }
        case 1:
            reader.skipLine();
            model.skipLine();
            break;
        case 2:
            fuzzing::require(reader.atEnd() == model.atEnd(), "atEnd disagrees with the model");
            break;
        case 3: {
            // A few bytes whatever they are, as melvar reads ahead for its atom lists.
            char block[32];
            const std::string want(model.readBlock(op.argument % sizeof block));
            const std::size_t got = reader.readBlock(block, op.argument % sizeof block);
            fuzzing::require(std::string_view(block, got) == want, "readBlock answered other bytes than the model");
            break;
        }
        case 4: {
            const std::size_t maxChars = 1 + op.argument % 80;
            bool cut = false, modelCut = false;
            const std::string want(model.readWord(maxChars, modelCut));
            fuzzing::require(reader.readWord(maxChars, cut) == want, "readWord answered another word");
            fuzzing::require(cut == modelCut, "readWord's cut flag disagrees with the model");
            break;
        }
        case 5: {
            // Anywhere in the file, or a little past its end.
            const std::uint64_t offset = (fileSize + 8) * op.argument / 255;
            reader.seek(offset);
            model.pos = offset;
            break;
        }
        case 6: {
            // Around the end of the first buffer, where a seek may or may not
            // stay inside what was read.
            const std::int64_t offset = std::int64_t{TextReader::bufferSize} + op.argument - 128;
            const std::uint64_t clamped = std::min<std::uint64_t>(static_cast<std::uint64_t>(offset), fileSize + 8);
            reader.seek(clamped);
            model.pos = clamped;
            break;
        }
        case 7: {
            // Whole lines passed over, up to a head, an empty line or a limit
            // anywhere in the file (or none).
            static const common::LineHeads prepared(lineHeads);
            const bool emptyToo = (op.argument & 1) != 0;
            const std::uint64_t limit =
                op.argument >= 0xF0 ? TextReader::noLimit : (fileSize + 8) * (op.argument >> 1) / 0x78;
            std::uint64_t lines = 0, modelLines = 0;
            const bool stopped = reader.passLinesUntil(prepared, lines, emptyToo, limit);
            fuzzing::require(stopped == model.passLinesUntil(lineHeads, modelLines, emptyToo, limit),
                             "passLinesUntil stopped where the model did not");
            fuzzing::require(lines == modelLines, "passLinesUntil counted other lines than the model");
            break;
        }
    }
    fuzzing::require(reader.position() == model.pos, "position() disagrees with the model");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::uint16_t leadChoice = provider.ConsumeIntegral<std::uint16_t>();
    std::vector<Operation> script;
    const std::size_t operations = provider.ConsumeIntegralInRange<std::size_t>(0, 48);
    for (std::size_t i = 0; i < operations && provider.remaining_bytes() > 0; ++i) {
        script.push_back({provider.ConsumeIntegral<std::uint8_t>(), provider.ConsumeIntegral<std::uint8_t>()});
    }
    std::string file;
    if ((leadChoice & 0xC000) == 0xC000) {
        // Not line ends: a quarter of a million empty lines would make every
        // run slow and find nothing more.
        file.assign(TextReader::bufferSize - (leadChoice & 0x3F), (leadChoice & 0x40) ? 'x' : ' ');
    }
    file += provider.ConsumeRemainingBytesAsString();

    const std::size_t breakAt = common::findLineBreak(file.data(), file.size());
    std::size_t modelBreakAt = file.size();
    for (const char lineEnd : {common::carriageReturn, common::lineFeed, common::ctrlZ}) {
        const void* found = std::memchr(file.data(), lineEnd, file.size());
        if (found != nullptr) modelBreakAt = std::min(modelBreakAt, static_cast<std::size_t>(static_cast<const char*>(found) - file.data()));
    }
    fuzzing::require(breakAt == modelBreakAt, "findLineBreak missed the first line end");

    common::useSimdLevel(static_cast<common::SimdLevel>((leadChoice >> 8) % 3));
    TextReader reader;
    reader.adopt(fuzzing::memoryFileWith(file), "input");
    ModelReader model{file};
    const int writtenFile = ::memfd_create("fuzz-output", MFD_CLOEXEC);
    common::TextWriter writer;
    writer.adopt(::dup(writtenFile), "output");
    std::string written;

    for (const Operation& op : script) runOperation(op, reader, model, writer, written);
    // Then the rest, line by line, as the programs read their files.
    while (!model.atEnd()) {
        fuzzing::require(!reader.atEnd(), "the reader ended before the model");
        runOperation({0, 199}, reader, model, writer, written);
        runOperation({1, 0}, reader, model, writer, written);
    }
    fuzzing::require(reader.atEnd(), "the reader goes on after the model ended");
    reader.close();

    // A whole file in one piece, larger than the writer's buffer when the
    // lead-in is there: it must pass through unchanged.
    writer.write(file);
    written += file;
    writer.close();
    fuzzing::require(fuzzing::contentOf(writtenFile) == written, "the writer's file differs from what was written");
    ::close(writtenFile);
    return 0;
}
