#include "common/dos_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/io_error.h"
#include "common/line_scan.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::writeBytes;

/// Reads a whole file as the programs' loops do: read up to `width`
/// characters, skip the line, stop when the end-of-file test says so.
std::vector<std::string> readLines(const std::string& bytes, std::size_t width) {
    TempDir dir;
    writeBytes(dir.file("in"), bytes);
    common::TextReader reader;
    reader.open(dir.file("in"));
    std::vector<std::string> lines;
    do {
        lines.emplace_back(reader.readUpTo(width));
        reader.skipLine();
    } while (!reader.atEnd());
    return lines;
}

TEST(TextReader, SplitsLinesByTheReadingRules) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t width;
        std::vector<std::string> want;
    };
    const std::string longLine(300 * 1024, 'x');  // longer than the read buffer
    const std::string nearBoundary(common::TextReader::bufferSize - 1, 'y');
    const Case cases[] = {
        {"CR LF", "a\r\nb\r\n", 80, {"a", "b"}},
        {"lone CR", "a\rb", 80, {"a", "b"}},
        {"lone LF", "a\nb\n", 80, {"a", "b"}},
        {"LF CR is two line ends", "a\n\rb", 80, {"a", "", "b"}},
        {"empty line between", "a\r\n\r\nb", 80, {"a", "", "b"}},
        {"empty file still yields one empty line", "", 80, {""}},
        {"Ctrl-Z ends the file", "a\x1A" "b\r\n", 80, {"a"}},
        {"Ctrl-Z alone", "\x1A", 80, {""}},
        {"Ctrl-Z after the last line end", "a\r\n\x1A" "junk", 80, {"a"}},
        {"last line without line end", "a\r\nlast", 80, {"a", "last"}},
        {"bounded read keeps the first characters", "abcdefghij\r\nk", 4, {"abcd", "k"}},
        {"line longer than the buffer", longLine + "\r\nnext", 200, {std::string(200, 'x'), "next"}},
        {"CR LF split by the buffer end", nearBoundary + "\r\nz", 8, {"yyyyyyyy", "z"}},
        {"NUL and TAB are ordinary", std::string("a\0\tb\r\n", 6), 80, {std::string("a\0\tb", 4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.want, readLines(c.bytes, c.width));
    }
}

TEST(TextReader, FindsLinesAsWrittenRightBeforeAnOffset) {
    // The lines "", "BANNER" and "" as TextWriter writes them, then a line
    // "STEP" whose start is the offset asked about.
    const std::string written = "\r\nBANNER\r\n\r\n";
    struct Case {
        const char* name;
        std::string before;  ///< the bytes in front of the lines
        std::string lines;   ///< the lines as they stand in the file
        bool want;
    };
    const std::string nearBufferEnd(common::TextReader::bufferSize - 7, 'x');
    const Case cases[] = {
        {"at the start of the file", "", written, true},
        {"after a line ended with CR LF", "head\r\n", written, true},
        {"after a line ended with a lone LF", "head\n", written, true},
        {"across the end of the first buffer", nearBufferEnd + "\r\n", written, true},
        {"after a line ended with a lone CR", "head\r", written, false},
        {"after a line with no line end", "head", written, false},
        {"the lines ended with lone LFs", "head\r\n", "\nBANNER\n\n", false},
        {"one byte other", "head\r\n", "\r\nBANNEr\r\n\r\n", false},
        {"a Ctrl-Z is a byte like any other here", "head\r\n", "\r\nBANNER\r\n\r\x1A", false},
        {"fewer bytes before the offset than the lines take", "", written.substr(3), false},
    };
    constexpr std::string_view lines[] = {"", "BANNER", ""};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeBytes(dir.file("in"), c.before + c.lines + "STEP\r\n");
        common::TextReader reader;
        reader.open(dir.file("in"));
        const std::uint64_t offset = c.before.size() + c.lines.size();
        EXPECT_EQ(c.want, reader.linesWrittenBefore(offset, lines));
        if (c.want) {
            EXPECT_EQ("STEP", reader.readUpTo(80)) << "the reader stands at the offset";
        }
    }
}

TEST(TextReader, ReadsABlockAheadAndGoesBackToWhereTheLinesGoOn) {
    // A block from the middle of the buffer, past its end and past the end
    // of the file: the bytes as they stand, and line reads go on wherever
    // the reader is sent back to.
    std::string bytes;
    for (int i = 0; i < 40000; ++i) bytes += "line " + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
    TempDir dir;
    writeBytes(dir.file("in"), bytes);
    common::TextReader reader;
    reader.open(dir.file("in"));
    reader.skipLine();
    std::string block(common::TextReader::bufferSize + 1000, '?');
    ASSERT_EQ(reader.readBlock(block.data(), block.size()), block.size());
    EXPECT_EQ(block, bytes.substr(7, block.size()));
    EXPECT_EQ(reader.position(), 7 + block.size());
    reader.seek(15);
    EXPECT_EQ(reader.readUpTo(20), "line 2");
    reader.seek(bytes.size() - 10);
    EXPECT_EQ(reader.readBlock(block.data(), block.size()), 10u);
    EXPECT_EQ(block.substr(0, 10), bytes.substr(bytes.size() - 10));
    EXPECT_EQ(reader.readBlock(block.data(), block.size()), 0u);
    EXPECT_TRUE(reader.atEnd());
}

TEST(TextReader, ReadsWordsAfterBlanksAndLineEnds) {
    TempDir dir;
    const std::string overlong(70, '7');
    writeBytes(dir.file("in"), " \t1.5e3\r\n\r\n  -2 " + overlong + " x\x1A 9");
    common::TextReader reader;
    reader.open(dir.file("in"));
    bool cut = false;
    EXPECT_EQ("1.5e3", reader.readWord(64, cut));
    EXPECT_FALSE(cut);
    EXPECT_EQ("-2", reader.readWord(64, cut));
    EXPECT_EQ(std::string(64, '7'), reader.readWord(64, cut));
    EXPECT_TRUE(cut);
    EXPECT_EQ("x", reader.readWord(64, cut));
    EXPECT_EQ("", reader.readWord(64, cut)) << "a Ctrl-Z ends the file for number reads";
    EXPECT_TRUE(reader.atEnd());
}

TEST(TextReader, KeepsAnOverlongWordWhoseRestLiesBeyondTheBuffer) {
    // The word starts 70 bytes before the end of the first buffer load; its
    // rest, and a different run after it, come with the next load.
    TempDir dir;
    const std::size_t wordStart = common::TextReader::bufferSize - 70;
    writeBytes(dir.file("in"), std::string(wordStart, ' ') + std::string(100, 'A') + " " +
                                   std::string(common::TextReader::bufferSize, 'z'));
    common::TextReader reader;
    reader.open(dir.file("in"));
    bool cut = false;
    EXPECT_EQ(std::string(64, 'A'), reader.readWord(64, cut));
    EXPECT_TRUE(cut);
    EXPECT_EQ(wordStart + 100, reader.position());
    EXPECT_EQ(std::string(16, 'z'), reader.readWord(16, cut));
}

/// How findHeads reads: one line at a time, or in bulk with passLinesUntil
/// at a level of vector instructions.
struct HeadSearch {
    bool inBulk = false;
    common::SimdLevel level = common::SimdLevel::Scalar;
};

/// Every way of HeadSearch that this processor has.
std::vector<HeadSearch> bulkSearches() {
    std::vector<HeadSearch> searches;
    for (int level = 0; level <= static_cast<int>(common::supportedSimdLevel()); ++level) {
        searches.push_back({true, static_cast<common::SimdLevel>(level)});
    }
    return searches;
}

/// Where the lines whose first 8 characters are one of `heads` (or, with
/// `emptyToo`, that are empty; the end of the file is no line) begin, and
/// their line numbers, among the lines that start before `limit`; the last
/// entry is where the reader stopped and the count of all those lines.
std::vector<std::pair<std::uint64_t, std::uint64_t>> findHeads(const std::string& path,
                                                               std::span<const std::string_view> heads,
                                                               const HeadSearch& search, bool emptyToo = false,
                                                               std::uint64_t limit = common::TextReader::noLimit) {
    common::useSimdLevel(search.level);
    common::TextReader reader;
    reader.open(path);
    const common::LineHeads prepared(heads);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> found;
    std::uint64_t lineNumber = 0;
    do {
        if (search.inBulk ? !reader.passLinesUntil(prepared, lineNumber, emptyToo, limit) : reader.position() >= limit) {
            break;
        }
        const std::uint64_t offset = reader.position();
        const bool atFileEnd = reader.atEnd();  // no line is there, not even an empty one
        const std::string head(reader.readUpTo(8));
        ++lineNumber;
        if (std::find(heads.begin(), heads.end(), head) != heads.end() || (emptyToo && head.empty() && !atFileEnd))
            found.emplace_back(offset, lineNumber);
        else if (search.inBulk)
            ADD_FAILURE() << "passLinesUntil stopped at " << offset;
        reader.skipLine();
    } while (!reader.atEnd());
    found.emplace_back(reader.position(), lineNumber);
    common::useSimdLevel(common::supportedSimdLevel());
    return found;
}

/// Every bulk search finds what reading one line at a time finds, with and
/// without empty lines, and with each limit.
void expectBulkLikeOneByOne(const std::string& path, std::span<const std::string_view> heads,
                            std::initializer_list<std::uint64_t> limits) {
    for (const std::uint64_t limit : limits) {
        for (const bool emptyToo : {false, true}) {
            const auto want = findHeads(path, heads, HeadSearch{}, emptyToo, limit);
            for (const HeadSearch& search : bulkSearches()) {
                EXPECT_EQ(want, findHeads(path, heads, search, emptyToo, limit))
                    << common::simdLevelName(search.level) << " limit " << limit
                    << (emptyToo ? " and empty lines" : "");
            }
        }
    }
}

TEST(TextReader, PassingLinesInBulkStopsWhereReadingThemOneByOneWould) {
    // Lines of every length up to past the 8 bytes of a head, with CR, LF
    // and CR LF ends and tabs, over three buffer loads; heads at every
    // offset, also split by a buffer's end or a block of 64 bytes. A fixed
    // generator keeps the run the same.
    constexpr std::string_view heads[] = {"1NSERCH=", " COORDIN"};
    const std::string_view pieces[] = {"1NSERCH=   3", " COORDINATES", " NSERCH=", "1NSERCH", "x", " ", "\t", "abc",
                                       "\x1B"};
    const std::string_view lineEnds[] = {"\r\n", "\n", "\r", "\n\r", "\r\r\n"};
    std::uint64_t state = 7;
    const auto next = [&state](std::uint64_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % n;
    };
    const std::string junkAfterCtrlZ =
        "\x1A"
        "1NSERCH=\r\n" +
        std::string(100, 'j');
    for (const std::string_view ending :
         {std::string_view(""), std::string_view("\r\n"), std::string_view(junkAfterCtrlZ), std::string_view("\r\x1A"),
          std::string_view("1NSERCH=")}) {
        std::string text;
        while (text.size() < 3 * common::TextReader::bufferSize) {
            for (std::uint64_t p = next(3); p > 0; --p) text += pieces[next(std::size(pieces))];
            text += lineEnds[next(std::size(lineEnds))];
        }
        text += ending;
        TempDir dir;
        writeBytes(dir.file("log"), text);
        SCOPED_TRACE(testing::Message() << "ending " << testing::PrintToString(std::string(ending)));
        expectBulkLikeOneByOne(dir.file("log"), heads,
                               {common::TextReader::noLimit, text.size() / 3, common::TextReader::bufferSize + 1});
    }
    // The last two: a line end taken in bulk with a Ctrl-Z right after it,
    // too near the end of the file for the bulk pass to take the Ctrl-Z.
    for (const std::string_view small : {"", "\x1A", "\r\n", "1NSERCH=", "1NSERCH", "x\n1NSERCH=\x1A", "x\r\n\r\n", "x\n\r",
                                         "one\r\ntwo\r\x1A" "12345678", "one\ntwo\n\x1A" "1234567"}) {
        TempDir dir;
        writeBytes(dir.file("log"), std::string(small));
        SCOPED_TRACE(testing::PrintToString(std::string(small)));
        expectBulkLikeOneByOne(dir.file("log"), heads, {common::TextReader::noLimit, 0, 1, 2, 3});
    }
}

TEST(TextReader, PassesOverLinesLongerThanItsBuffer) {
    // A line of more than a buffer between heads, and one that ends the file.
    const std::string longLine(common::TextReader::bufferSize + 5000, 'w');
    TempDir dir;
    writeBytes(dir.file("log"), "x\r\n" + longLine + "\r\n1NSERCH=\r\n" + longLine + "\n\n1NSERCH=\r" + longLine);
    constexpr std::string_view heads[] = {"1NSERCH="};
    expectBulkLikeOneByOne(dir.file("log"), heads, {common::TextReader::noLimit, 100, longLine.size()});
}

TEST(TextReader, SharedReadersReadAsTheOwnerDoes) {
    TempDir dir;
    std::string text;
    for (int line = 0; line < 50000; ++line) text += "line " + std::to_string(line) + (line % 3 ? "\r\n" : "\n");
    writeBytes(dir.file("in"), text);
    const auto linesFrom = [](common::TextReader& reader, std::uint64_t offset) {
        reader.seek(offset);
        std::vector<std::string> lines;
        while (!reader.atEnd()) {
            lines.emplace_back(reader.readUpTo(80));
            reader.skipLine();
        }
        return lines;
    };
    common::TextReader owner;
    owner.open(dir.file("in"));
    const std::vector<std::string> all = linesFrom(owner, 0);
    ASSERT_EQ(50000u, all.size());
    common::TextReader shared;
    shared.share(owner);
    EXPECT_EQ(all, linesFrom(shared, 0));
    EXPECT_EQ(linesFrom(owner, 7), linesFrom(shared, 7));  // each reader has a position of its own
    EXPECT_EQ(linesFrom(shared, 123), linesFrom(owner, 123));
}

TEST(TextReader, PositionAndSeekAgreeWithLineStarts) {
    TempDir dir;
    writeBytes(dir.file("in"), "one\r\ntwo\nthree\r\n");
    common::TextReader reader;
    reader.open(dir.file("in"));
    reader.skipLine();
    const std::uint64_t second = reader.position();
    EXPECT_EQ(5u, second);
    reader.skipLine();
    EXPECT_EQ("three", reader.readUpTo(80));
    reader.seek(second);
    EXPECT_EQ("two", reader.readUpTo(80));
}

TEST(TextReader, RefusesDirectoriesAndMissingFiles) {
    TempDir dir;
    common::TextReader reader;
    using common::platform::FileFault;
    EXPECT_FALSE(reader.tryOpen(dir.path().string()));
    EXPECT_EQ(FileFault::IsADirectory, common::platform::classifyError(common::platform::lastError()));
    EXPECT_FALSE(reader.tryOpen(dir.file("missing")));
    EXPECT_EQ(FileFault::NoSuchFile, common::platform::classifyError(common::platform::lastError()));
    try {
        reader.open(dir.file("missing"));
        FAIL() << "open of a missing file succeeded";
    } catch (const common::IoError& error) {
        EXPECT_EQ(common::IoCode::FileNotFound, error.code());
    }
}

TEST(TextWriter, EndsEveryLineWithCrLfAndKeepsTextAsItStands) {
    TempDir dir;
    common::TextWriter writer;
    ASSERT_TRUE(writer.tryCreate(dir.file("out")));
    writer.writeLine(" $DATA  ");
    writer.writeLine("");
    writer.write("no end");
    const std::string big(common::TextWriter::bufferSize + 10, 'q');  // passes the buffer
    writer.writeLine(big);
    writer.close();
    EXPECT_EQ(" $DATA  \r\n\r\nno end" + big + "\r\n", testing_support::readBytes(dir.file("out")));
}

TEST(TextWriter, LinesWrittenStraightIntoTheBufferKeepTheirPlaceAmongOthers) {
    // Enough lines to pass the buffer several times; a line begun but never
    // finished leaves nothing behind.
    TempDir dir;
    common::TextWriter writer;
    ASSERT_TRUE(writer.tryCreate(dir.file("out")));
    std::string want;
    for (int i = 0; i < 30000; ++i) {
        const std::string text = "atom line " + std::to_string(i);
        if (i % 3 == 0) {
            writer.writeLine(text);
        } else {
            char* out = writer.beginLine(64);
            if (i % 7 == 0) {
                std::memcpy(out, "abandoned", 9);
                out = writer.beginLine(64);
            }
            std::memcpy(out, text.data(), text.size());
            writer.finishLine(out + text.size());
        }
        want += text + "\r\n";
    }
    writer.close();
    EXPECT_EQ(want, testing_support::readBytes(dir.file("out")));
}

TEST(TextWriter, EmptiesAFileThatIsThere) {
    TempDir dir;
    writeBytes(dir.file("plain"), "old content");
    common::TextWriter writer;
    ASSERT_TRUE(writer.tryCreate(dir.file("plain")));
    writer.close();
    EXPECT_EQ("", testing_support::readBytes(dir.file("plain")));
}

#ifndef _WIN32
// Only Linux has a device that is always full.
TEST(TextWriter, ReportsAFullDiskAsDiskWriteError) {
    common::TextWriter writer;
    ASSERT_TRUE(writer.tryCreate("/dev/full"));
    writer.writeLine("x");
    try {
        writer.close();
        FAIL() << "writing to /dev/full succeeded";
    } catch (const common::IoError& error) {
        EXPECT_EQ(common::IoCode::DiskWriteError, error.code());
        EXPECT_EQ("t: I/O error 101 (disk write error) writing /dev/full: No space left on device",
                  error.diagnostic("t"));
    }
}

#endif

TEST(UpperCasing, ChangesOnlyAsciiLetters) {
    EXPECT_EQ("ABC XYZ {}`@ 19 \xe4", common::upperCased("abc xYz {}`@ 19 \xe4"));
}

TEST(DosTextRules, SortEveryByteValue) {
    // Line ends, the end of the text and the bytes of words, over all 256
    // values: a byte above 127 is a word's, whatever the sign of char.
    for (int value = 0; value < 256; ++value) {
        SCOPED_TRACE(value);
        const char c = static_cast<char>(value);
        EXPECT_EQ(value == '\r' || value == '\n', common::isLineEnd(c));
        EXPECT_EQ(value == 26, common::endsText(c));
        EXPECT_EQ(value == '\r' || value == '\n' || value == 26, common::stopsLine(c));
        EXPECT_EQ(value > 32, common::isWordByte(c));
    }
}

TEST(DosTextBlocks, TheNextLineStartsPastTheWholeLineEnd) {
    struct Case {
        const char* name;
        std::string block;
        std::size_t lineEnd;
        std::size_t want;
    };
    const Case cases[] = {
        {"CR LF", "a\r\nb", 1, 3},
        {"lone LF", "a\nb", 1, 2},
        {"lone CR", "a\rb", 1, 2},
        {"LF CR: the LF alone", "a\n\rb", 1, 2},
        {"CR CR LF: the first CR alone", "a\r\r\n", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.want, common::lineStartAfter(c.block.data(), c.lineEnd));
    }
}

TEST(DosTextBlocks, WholeLinesAreThoseTheBlockHoldsWithTheirLineEnds) {
    struct Case {
        const char* name;
        std::string block;
        std::size_t limit;
        std::size_t wantBytes;
        std::size_t wantLength;  ///< looked at only where wantBytes is not 0
    };
    const Case cases[] = {
        {"CR LF", "ab\r\nc", 80, 4, 2},
        {"LF", "ab\nc", 80, 3, 2},
        {"lone CR", "ab\rc", 80, 3, 2},
        {"empty line", "\r\nx", 80, 2, 0},
        {"CR LF ending the block", "ab\r\n", 80, 4, 2},
        {"CR ending the block", "ab\r", 80, 0, 0},
        {"no line end in the block", "abc", 80, 0, 0},
        {"a Ctrl-Z ends the line", "ab\x1A\r\n", 80, 0, 0},
        {"the line end past the limit", "abcd\r\n", 4, 0, 0},
        {"the line end starting right before the limit", "abc\r\n", 4, 5, 3},
        {"LF CR: the LF alone", "ab\n\rc", 80, 3, 2},
        {"a lone CR ending the block's first line", "ab\r\rc", 80, 3, 2},
        {"empty block", "", 80, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t length = 99;
        EXPECT_EQ(c.wantBytes, common::wholeLineBytes(c.block.data(), c.block.data() + c.block.size(), c.limit, length));
        if (c.wantBytes != 0) {
            EXPECT_EQ(c.wantLength, length);
        }
    }
}

TEST(DosTextBlocks, WholeLinesOfABlockAreTheLinesTheReaderReads) {
    // Every block a text can be cut to: the lines taken whole from it are
    // the reader's, and every line whose line end lies inside, one byte
    // before the block's end at the latest, is taken, unless a Ctrl-Z ends it.
    const std::string text = "ab\r\n\ncd\ref\r\r\ngh\n\r\n" "ij\x1A" "kl\r\n";
    TempDir dir;
    writeBytes(dir.file("in"), text);
    common::TextReader reader;
    reader.open(dir.file("in"));
    std::vector<std::size_t> starts{0};
    std::vector<std::size_t> lengths;
    while (!reader.atEnd()) {
        lengths.push_back(reader.readUpTo(80).size());
        reader.skipLine();
        starts.push_back(static_cast<std::size_t>(reader.position()));
    }
    const std::size_t endOfText = text.find('\x1A');
    for (std::size_t size = 0; size <= text.size(); ++size) {
        SCOPED_TRACE(testing::Message() << "a block of " << size << " bytes");
        const char* const end = text.data() + size;
        std::size_t pos = 0, line = 0, length = 0;
        while (const std::size_t bytes = common::wholeLineBytes(text.data() + pos, end, 80, length)) {
            ASSERT_LT(line, lengths.size());
            EXPECT_EQ(lengths[line], length);
            EXPECT_EQ(starts[line + 1], pos + bytes);
            pos += bytes;
            ++line;
        }
        if (line < lengths.size() && starts[line + 1] < size && starts[line] + lengths[line] < endOfText) {
            ADD_FAILURE() << "line " << line << " was not taken";
        }
    }
}

TEST(DosTextBlocks, ChunksSplitRightAfterALineFeed) {
    struct Case {
        const char* name;
        std::string block;
        std::size_t wantWholeLinesEnd;
    };
    const Case cases[] = {
        {"ending in CR LF", "a\r\nb\r\n", 6},
        {"ending in LF", "a\nb\n", 4},
        {"ending in a CR whose LF may follow", "a\r\nb\r", 3},
        {"ending inside a line", "a\r\nbc", 3},
        {"lone CRs only", "a\rb\rc", 0},
        {"a LF alone", "\n", 1},
        {"empty block", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.wantWholeLinesEnd, common::wholeLinesEnd(c.block.data(), c.block.size()));
    }
    const std::string block = "ab\ncd\r\nef";
    const char* const begin = block.data();
    const char* const end = begin + block.size();
    EXPECT_EQ(begin + 3, common::lineStartAfterLineFeed(begin, end));
    EXPECT_EQ(begin + 3, common::lineStartAfterLineFeed(begin + 2, end)) << "from the LF itself";
    EXPECT_EQ(begin + 7, common::lineStartAfterLineFeed(begin + 3, end)) << "past the CR of a CR LF";
    EXPECT_EQ(begin + 7, common::lineStartAfterLineFeed(begin + 5, end));
    EXPECT_EQ(end, common::lineStartAfterLineFeed(begin + 7, end)) << "no LF left";
    EXPECT_EQ(end, common::lineStartAfterLineFeed(end, end)) << "nothing left";
}

TEST(DosTextBlocks, ALineBuiltInPlaceEndsWithCrLf) {
    char line[] = "ab??";
    EXPECT_EQ(line + 4, common::endLineAt(line + 2));
    EXPECT_EQ(std::string("ab\r\n"), line);
}

}  // namespace
