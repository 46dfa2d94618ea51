#pragma once
// DOS text files: the one place that knows CR, LF and Ctrl-Z.
//
// Reading: a line ends at a CR, at CR LF (one line end) or at a lone LF, so
// that files written on Unix read line by line too; a Ctrl-Z (byte 26) ends
// the file for every line-oriented read. Writing: every line ends in CR LF.
// Both sides use large buffers and plain system calls (common/system_file.h),
// so the cost per line is a scan of its bytes and nothing more, and memory
// stays fixed whatever the size of the file. The loops that take many lines
// at once from a block in memory (the bulk line pass, melvar's atom lists)
// go by the block rules below, which take each line as the reader would.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/line_scan.h"
#include "common/system_file.h"

namespace common {

inline constexpr char carriageReturn = '\r';
inline constexpr char lineFeed = '\n';
inline constexpr char ctrlZ = '\x1A';
/// The end of every line written.
inline constexpr std::string_view writtenLineEnd = "\r\n";

/// True for the bytes that end a line: CR and LF.
constexpr bool isLineEnd(char c) { return c == lineFeed || c == carriageReturn; }
/// True for the byte that ends the text: Ctrl-Z.
constexpr bool endsText(char c) { return c == ctrlZ; }
/// True for the bytes that a line's text stops at: a line end or a Ctrl-Z.
/// One expression, which the compiler turns into a single bit test.
constexpr bool stopsLine(char c) { return c == carriageReturn || c == lineFeed || c == ctrlZ; }
/// True for the bytes of a word as TextReader::readWord takes it: those
/// above 32. The others, line ends included, stand between words (where a
/// Ctrl-Z still ends the text).
constexpr bool isWordByte(char c) { return static_cast<unsigned char>(c) > 32; }

/// Returns the offset of the first CR, LF or Ctrl-Z in [data, data+size), or size.
std::size_t findLineBreak(const char* data, std::size_t size);

// The rules over a block of text in memory, for the loops that take many
// lines at once and must take each as TextReader would.

/// The start of the line after the line end (a CR or a LF) at data[at],
/// which a byte at least follows: past it, and past the LF of a CR LF.
inline std::size_t lineStartAfter(const char* data, std::size_t at) {
    std::size_t start = at + 1;
    if (data[at] == carriageReturn && data[start] == lineFeed) ++start;
    return start;
}

/// The line at `line`, in a block that ends at `end`, as TextReader's
/// peekLine and skipLine take it, when its line end starts within `limit`
/// bytes and the block shows all of it: answers the bytes of the line and
/// its line end, `length` those of the line alone. 0 for any other line:
/// one that goes on past the block or the limit, one that a Ctrl-Z ends,
/// and one whose CR is the block's last byte, for its LF may begin the next.
inline std::size_t wholeLineBytes(const char* line, const char* end, std::size_t limit, std::size_t& length) {
    const std::size_t available = std::min(static_cast<std::size_t>(end - line), limit);
    length = findLineBreak(line, available);
    if (length == available) return 0;
    const char stop = line[length];  // a CR, a LF or a Ctrl-Z
    if (endsText(stop) || (stop == carriageReturn && line + length + 1 == end)) return 0;
    return lineStartAfter(line, length);
}

/// The end of the whole lines that a block begins with: right after its
/// last LF, or 0 when it holds none. A LF ends a line alone or as the end
/// of a CR LF; a CR at the block's end may be the first half of a CR LF.
inline std::size_t wholeLinesEnd(const char* data, std::size_t size) {
    while (size > 0 && data[size - 1] != lineFeed) --size;
    return size;
}

/// The line start right after the first LF in [from, end), where a line
/// begins whatever stands before it; `end` when no LF is there.
inline const char* lineStartAfterLineFeed(const char* from, const char* end) {
    const void* const found = std::memchr(from, lineFeed, static_cast<std::size_t>(end - from));
    return found == nullptr ? end : static_cast<const char*>(found) + 1;
}

/// Ends the line written up to `at` with CR LF; answers the place after it.
inline char* endLineAt(char* at) {
    at[0] = carriageReturn;
    at[1] = lineFeed;
    return at + 2;
}

/// A text file read in sequence under the DOS rules above, through a buffer
/// of its own.
class TextReader {
public:
    TextReader();
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    /// Opens `path` for reading; throws IoError when it cannot.
    void open(const std::string& path);
    /// Opens `path` for reading; answers false (leaving platform::lastError())
    /// when it cannot.
    bool tryOpen(const std::string& path);
    /// Reads from an already open file, from its start; the reader then owns it.
    void adopt(platform::FileHandle fd, std::string name);
    /// Reads `text` as the content of a file named `name` (held in memory,
    /// as a file decoded from another encoding is), under the same rules.
    void adoptText(std::string text, std::string name);
    /// Reads the file that `other` reads, from the start, owning neither:
    /// readers on several threads can share one file so. `other` must stay open as long as this one reads.
    void share(const TextReader& other);
    /// The size of the open file now; false (leaving platform::lastError())
    /// when the system cannot tell.
    bool tryMeasure(std::uint64_t& size) const { return fd_ != platform::noFile && platform::sizeOf(fd_, size); }
    /// True when other readers can share() this one: its file has offsets.
    bool isShareable() const { return positional_; }
    /// Closes the file; throws IoError when the close fails.
    void close();
    bool isOpen() const { return fd_ != platform::noFile; }
    const std::string& name() const { return name_; }

    /// Up to `maxChars` characters of the current line from the current
    /// position on, stopping in front of its line end (or a Ctrl-Z), which is
    /// not consumed. Empty at the end of the file. The view stays valid until
    /// the next call on this reader. `maxChars` is at most `maxLineRead`.
    std::string_view readUpTo(std::size_t maxChars);
    /// Passes over the rest of the current line and its line end. Stops in
    /// front of a Ctrl-Z; does nothing at the end of the file.
    void skipLine();
    /// True when no byte is left or the next byte is a Ctrl-Z.
    bool atEnd() {
        fill(1);
        return pos_ == end_ || endsText(data_[pos_]);
    }
    /// Passes over whole lines, from the start of a line, up to the first
    /// whose first lineHeadLength characters are one of `heads`; the reader
    /// then stands at its start and the answer is true. Lines passed over are
    /// counted into `linesPassed`. Answers false, standing at the end, when
    /// no line is left (atEnd) after one passed over; the line it starts at
    /// is looked at even when empty. With `stopAtEmptyLine`, an empty line
    /// stops it as such a head does. It also answers false, standing there,
    /// at the first line that starts at byte `limit` or later, which it does
    /// not look at.
    bool passLinesUntil(const LineHeads& heads, std::uint64_t& linesPassed, bool stopAtEmptyLine = false,
                        std::uint64_t limit = noLimit);
    static constexpr std::size_t lineHeadLength = LineHeads::length;
    static constexpr std::uint64_t noLimit = ~std::uint64_t{0};
    /// True when the `lines`, each ended with CR LF as TextWriter writes
    /// them, stand right before byte `offset`, at the start of the file or
    /// right after a LF. The reader then stands at `offset`; after false,
    /// somewhere before it.
    bool linesWrittenBefore(std::uint64_t offset, std::span<const std::string_view> lines);
    /// Passes over every byte of value 32 or less, stopping in front of a
    /// Ctrl-Z, then takes the run of bytes above 32 that follows. Answers the
    /// run, cut to `maxChars`; `cut` tells whether it was longer. Empty when
    /// the end of the file (or a Ctrl-Z) came before any such byte.
    std::string_view readWord(std::size_t maxChars, bool& cut);

    /// The rest of the current line as it stands in the buffer, up to its
    /// line end or a Ctrl-Z, neither included, when that lies within the next
    /// `maxChars` bytes (at most maxLineRead); answers false, consuming
    /// nothing, when it does not (a longer line, or the end of the file
    /// without a line end). The view stays valid until the next call.
    bool peekLine(std::size_t maxChars, std::string_view& line);
    /// Moves on by `count` bytes of the line that peekLine answered, or of
    /// the block that peekBlock answered.
    void advance(std::size_t count) { pos_ += count; }
    /// The bytes from the position on that the buffer holds: at least
    /// `wanted` (at most about a buffer's size) unless the file ends first;
    /// a Ctrl-Z among them is a byte like any other, for the caller's line
    /// rules (wholeLineBytes) to stop at. The position stays: a reader of
    /// many lines at once looks at them in place and moves on with advance.
    std::string_view peekBlock(std::size_t wanted);

    /// Copies up to `size` bytes from the current position on into `out`,
    /// whatever they are, and moves on past them; answers how many. It stops
    /// short at the physical end of the file and at a failed read, which it
    /// does not report: a caller that reads ahead this way seeks back to
    /// where its own reading ends, and the line-oriented reads then meet the
    /// failure where they always would.
    std::size_t readBlock(char* out, std::size_t size);

    /// Byte offset of the next unread byte from the start of the file.
    std::uint64_t position() const { return bufferOffset_ + pos_; }
    /// Continues reading at byte `offset` of the file.
    void seek(std::uint64_t offset);

    static constexpr std::size_t maxLineRead = 4096;
    static constexpr std::size_t bufferSize = 256 * 1024;

private:
    /// Makes at least `wanted` bytes available from pos_ unless the file ends
    /// sooner. Inline, since nearly every call finds them there already.
    void fill(std::size_t wanted) {
        if (end_ - pos_ < wanted && !physicalEnd_) refill(wanted);
    }
    /// The part of fill that reads from the file.
    void refill(std::size_t wanted);
    /// Makes more bytes available after those from pos_ on; false when none
    /// can be added (the end of the file, or a buffer full from pos_ on).
    bool readMore();
    /// Keeps the bytes from pos_ on and reads more behind them.
    void readIntoBuffer(std::size_t wanted);
    /// Starts the buffer afresh at byte `offset` of the file.
    void restartAt(std::uint64_t offset);
    void reset();
    [[noreturn]] void failRead() const;

    platform::FileHandle fd_ = platform::noFile;
    bool ownsFile_ = true;
    bool positional_ = false;  ///< reads name their offset, leaving the file's position alone
    std::string name_;
    std::unique_ptr<char[]> storage_;  ///< the buffer, with room to align it
    char* buffer_ = nullptr;           ///< its start, at a page boundary
    const char* data_ = nullptr;       ///< the bytes read, within the buffer; data_[pos_] is next
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t bufferOffset_ = 0;  ///< the file offset of data_[0]
    bool physicalEnd_ = false;
    std::string overlongWord_;  ///< the answer of readWord for a word cut to maxChars
    std::string text_;          ///< what adoptText gave, read in place of a file
};

/// A text file written in sequence; every line ends in CR LF.
class TextWriter {
public:
    TextWriter();
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    /// Creates (or empties) `path`; answers false (leaving
    /// platform::lastError()) when it cannot.
    bool tryCreate(const std::string& path);
    /// Writes to an already open file, which the writer then owns.
    void adopt(platform::FileHandle fd, std::string name);
    bool isOpen() const { return fd_ != platform::noFile; }
    const std::string& name() const { return name_; }

    /// Writes `text` and a CR LF.
    void writeLine(std::string_view text);
    /// Writes `text` as it stands, with no line end.
    void write(std::string_view text);
    /// Room for a line of up to `maxLength` characters (at most
    /// maxDirectLine), to be written straight into the buffer from the
    /// answered position; nothing counts until finishLine.
    char* beginLine(std::size_t maxLength);
    /// Ends the line begun by beginLine at `end` with CR LF.
    void finishLine(char* end);
    /// Hands everything buffered to the system.
    void flush();
    /// The bytes written since the file was opened, those still buffered
    /// included: the offset in the file at which the next byte goes.
    std::uint64_t bytesWritten() const { return handedOver_ + used_; }
    /// Flushes and makes the file's content durable (fsync).
    void sync();
    /// Flushes and closes; throws IoError when either fails.
    void close();
    /// Closes without flushing, ignoring failures: for abandoning a file.
    void discard();

    static constexpr std::size_t bufferSize = 256 * 1024;
    static constexpr std::size_t maxDirectLine = 4096;

private:
    void writeThrough(const char* data, std::size_t size);

    platform::FileHandle fd_ = platform::noFile;
    std::string name_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    std::uint64_t handedOver_ = 0;  ///< bytes given to the system so far
};

/// Turns the bytes 'a' to 'z' into 'A' to 'Z' and changes no other byte.
std::string upperCased(std::string_view text);

}  // namespace common
