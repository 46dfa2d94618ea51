#include "common/dos_text.h"

#include <cerrno>
#include <cstring>

#include "common/io_error.h"
#include "common/system_file.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace common {

namespace {

bool isLineBreak(char c) { return c == carriageReturn || c == lineFeed || c == ctrlZ; }

/// The error of a call on a file that is not open (the C library's EBADF).
IoError notOpenError(IoOperation operation, const std::string& name) {
    return IoError::fromErrno(EBADF, operation, name);
}

}  // namespace

std::size_t findLineBreak(const char* data, std::size_t size) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(carriageReturn);
    const __m128i lf = _mm_set1_epi8(lineFeed);
    const __m128i eof = _mm_set1_epi8(ctrlZ);
    for (; i + 16 <= size; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)),
                                          _mm_cmpeq_epi8(chunk, eof));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < size; ++i) {
        if (isLineBreak(data[i])) return i;
    }
    return size;
}

TextReader::TextReader() : buffer_(new char[bufferSize]) {}

TextReader::~TextReader() {
    if (fd_ != platform::noFile) platform::closeFile(fd_);
}

bool TextReader::tryOpen(const std::string& path) {
    const platform::FileHandle file = platform::openForReading(path);
    if (file == platform::noFile) return false;
    adopt(file, path);
    return true;
}

void TextReader::open(const std::string& path) {
    if (!tryOpen(path)) throw IoError::fromSystemError(platform::lastError(), IoOperation::Opening, path);
}

void TextReader::adopt(platform::FileHandle fd, std::string name) {
    if (fd_ != platform::noFile) platform::closeFile(fd_);
    fd_ = fd;
    name_ = std::move(name);
    pos_ = end_ = 0;
    bufferOffset_ = 0;
    physicalEnd_ = false;
}

void TextReader::close() {
    if (fd_ == platform::noFile) return;
    const platform::FileHandle fd = fd_;
    fd_ = platform::noFile;
    if (!platform::closeFile(fd)) throw IoError::fromSystemError(platform::lastError(), IoOperation::Closing, name_);
}

void TextReader::failRead() const {
    throw IoError::fromSystemError(platform::lastError(), IoOperation::Reading, name_);
}

void TextReader::refill(std::size_t wanted) {
    if (fd_ == platform::noFile) throw notOpenError(IoOperation::Reading, name_);
    if (pos_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
        bufferOffset_ += pos_;
        end_ -= pos_;
        pos_ = 0;
    }
    while (end_ < wanted && !physicalEnd_) {
        const std::ptrdiff_t got = platform::readSome(fd_, buffer_.get() + end_, bufferSize - end_);
        if (got < 0) failRead();
        if (got == 0) physicalEnd_ = true;
        end_ += static_cast<std::size_t>(got);
    }
}

std::string_view TextReader::readUpTo(std::size_t maxChars) {
    fill(maxChars);
    const std::size_t available = std::min(end_ - pos_, maxChars);
    const char* start = buffer_.get() + pos_;
    const std::size_t length = findLineBreak(start, available);
    pos_ += length;
    return {start, length};
}

bool TextReader::peekLine(std::size_t maxChars, std::string_view& line) {
    fill(maxChars);
    const char* start = buffer_.get() + pos_;
    const std::size_t available = std::min(end_ - pos_, maxChars);
    const std::size_t length = findLineBreak(start, available);
    if (length == available) return false;
    line = {start, length};
    return true;
}

void TextReader::skipLine() {
    for (;;) {
        fill(1);
        if (pos_ == end_) return;
        const std::size_t length = findLineBreak(buffer_.get() + pos_, end_ - pos_);
        pos_ += length;
        if (pos_ == end_) continue;  // the line goes on past the buffer
        const char c = buffer_[pos_];
        if (c == ctrlZ) return;
        ++pos_;
        if (c == carriageReturn) {
            fill(1);
            if (pos_ < end_ && buffer_[pos_] == lineFeed) ++pos_;
        }
        return;
    }
}

namespace {

/// Offset of the first byte of value 26 (Ctrl-Z) or less in [data, data+size),
/// or size: every line end is one, and in a text little else is, so this is
/// a quick first look for findLineBreak's bytes.
std::size_t findControlByte(const char* data, std::size_t size) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i limit = _mm_set1_epi8(ctrlZ);
    for (; i + 16 <= size; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // min(byte, 26) == byte exactly for the bytes 0 to 26.
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(chunk, limit), chunk));
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) <= static_cast<unsigned char>(ctrlZ)) return i;
    }
    return size;
}

}  // namespace

bool TextReader::passLinesUntil(std::span<const std::string_view> heads, std::uint64_t& linesPassed,
                                bool stopAtEmptyLine) {
    // Each head as one 8-byte word, so that a line is told by a few compares
    // of its first 8 bytes. A line end among them makes a word that matches
    // no head, just as the shorter head read by readUpTo would.
    static_assert(lineHeadLength == sizeof(std::uint64_t));
    std::uint64_t words[8];
    const std::size_t count = std::min(heads.size(), std::size(words));
    for (std::size_t i = 0; i < count; ++i) std::memcpy(&words[i], heads[i].data(), lineHeadLength);
    // A line that starts with its line end is empty (a Ctrl-Z there ends
    // the file, which the loops below tell apart).
    const auto isEmptyLine = [&](const char* line) {
        return stopAtEmptyLine && (*line == carriageReturn || *line == lineFeed);
    };
    const auto isWanted = [&](const char* line) {
        std::uint64_t head;
        std::memcpy(&head, line, lineHeadLength);
        for (std::size_t i = 0; i < count; ++i) {
            if (head == words[i]) return true;
        }
        return isEmptyLine(line);
    };
    for (;;) {
        // Lines that lie in the buffer whole, with the 8 bytes after their
        // line end, are passed over here; near the end of the buffer and of
        // the file the general skipLine and atEnd take over.
        fill(lineHeadLength);
        const char* const buffer = buffer_.get();
        const char* const end = buffer + end_;
        const char* line = buffer + pos_;
        for (;;) {
            if (end - line < static_cast<std::ptrdiff_t>(lineHeadLength)) break;
            if (isWanted(line)) {
                pos_ = static_cast<std::size_t>(line - buffer);
                return true;
            }
            const char* lineEnd = line;
            for (;;) {
                lineEnd += findControlByte(lineEnd, static_cast<std::size_t>(end - lineEnd));
                if (lineEnd == end || *lineEnd == carriageReturn || *lineEnd == lineFeed || *lineEnd == ctrlZ) break;
                ++lineEnd;  // a tab or another control byte within the line
            }
            // The next line's head, and a LF after a CR, must lie in the buffer.
            if (end - lineEnd < static_cast<std::ptrdiff_t>(2 + lineHeadLength) || *lineEnd == ctrlZ) break;
            const char* next = lineEnd + 1;
            if (*lineEnd == carriageReturn && *next == lineFeed) ++next;
            ++linesPassed;
            if (*next == ctrlZ) {
                pos_ = static_cast<std::size_t>(next - buffer);
                return false;
            }
            line = next;
        }
        pos_ = static_cast<std::size_t>(line - buffer);
        fill(lineHeadLength);
        if (end_ - pos_ >= lineHeadLength && isWanted(buffer_.get() + pos_)) return true;
        if (end_ > pos_ && isEmptyLine(buffer_.get() + pos_)) return true;  // near the end of the file
        skipLine();
        ++linesPassed;
        if (atEnd()) return false;
    }
}

int TextReader::readByte() {
    fill(1);
    if (pos_ == end_) return -1;
    return static_cast<unsigned char>(buffer_[pos_++]);
}

std::string_view TextReader::readWord(std::size_t maxChars, bool& cut) {
    cut = false;
    // The blanks and line ends in front of the word, scanned in the buffer.
    for (;;) {
        const char* const buffer = buffer_.get();
        const char* p = buffer + pos_;
        const char* const end = buffer + end_;
        while (p != end && static_cast<unsigned char>(*p) <= 32 && *p != ctrlZ) ++p;
        pos_ = static_cast<std::size_t>(p - buffer);
        if (p != end) {
            if (*p == ctrlZ) return {};
            break;
        }
        fill(1);
        if (pos_ == end_) return {};
    }
    fill(maxChars + 1);
    const char* start = buffer_.get() + pos_;
    const std::size_t limit = std::min(end_ - pos_, maxChars);
    std::size_t length = 0;
    while (length < limit && static_cast<unsigned char>(start[length]) > 32) ++length;
    pos_ += length;
    if (length == maxChars) {
        // The rest of an overlong word belongs to it: pass over it. Passing
        // over may refill the buffer under the word, so it is kept apart.
        overlongWord_.assign(start, length);
        for (;;) {
            fill(1);
            if (pos_ == end_ || static_cast<unsigned char>(buffer_[pos_]) <= 32) break;
            cut = true;
            ++pos_;
        }
        return overlongWord_;
    }
    return {start, length};
}

void TextReader::seek(std::uint64_t offset) {
    if (offset >= bufferOffset_ && offset <= bufferOffset_ + end_) {
        pos_ = static_cast<std::size_t>(offset - bufferOffset_);
        return;
    }
    if (fd_ == platform::noFile) throw notOpenError(IoOperation::Reading, name_);
    if (!platform::seekTo(fd_, offset)) failRead();
    bufferOffset_ = offset;
    pos_ = end_ = 0;
    physicalEnd_ = false;
}

TextWriter::TextWriter() : buffer_(new char[bufferSize]) {}

TextWriter::~TextWriter() { discard(); }

bool TextWriter::tryCreate(const std::string& path, CreateMode mode) {
    const platform::FileHandle file = platform::createOrEmpty(path, mode == CreateMode::TruncateNoFollow);
    if (file == platform::noFile) return false;
    adopt(file, path);
    return true;
}

void TextWriter::adopt(platform::FileHandle fd, std::string name) {
    discard();
    fd_ = fd;
    name_ = std::move(name);
    used_ = 0;
}

void TextWriter::writeThrough(const char* data, std::size_t size) {
    if (fd_ == platform::noFile) throw notOpenError(IoOperation::Writing, name_);
    if (!platform::writeAll(fd_, data, size)) {
        throw IoError::fromSystemError(platform::lastError(), IoOperation::Writing, name_);
    }
}

void TextWriter::write(std::string_view text) {
    if (text.size() > bufferSize - used_) {
        flush();
        if (text.size() >= bufferSize) {
            writeThrough(text.data(), text.size());
            return;
        }
    }
    if (!text.empty()) std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
}

void TextWriter::writeLine(std::string_view text) {
    if (text.size() + 2 <= bufferSize - used_) {
        char* out = buffer_.get() + used_;
        if (!text.empty()) std::memcpy(out, text.data(), text.size());  // an empty view may hold no pointer
        out[text.size()] = carriageReturn;
        out[text.size() + 1] = lineFeed;
        used_ += text.size() + 2;
        return;
    }
    write(text);
    write("\r\n");
}

char* TextWriter::beginLine(std::size_t maxLength) {
    if (maxLength + 2 > bufferSize - used_) flush();
    return buffer_.get() + used_;
}

void TextWriter::finishLine(char* end) {
    end[0] = carriageReturn;
    end[1] = lineFeed;
    used_ = static_cast<std::size_t>(end + 2 - buffer_.get());
}

void TextWriter::flush() {
    if (used_ == 0) return;
    const std::size_t size = used_;
    used_ = 0;
    writeThrough(buffer_.get(), size);
}

void TextWriter::sync() {
    flush();
    if (fd_ == platform::noFile) throw notOpenError(IoOperation::Syncing, name_);
    if (!platform::flushToDisk(fd_)) throw IoError::fromSystemError(platform::lastError(), IoOperation::Syncing, name_);
}

void TextWriter::close() {
    if (fd_ == platform::noFile) return;
    flush();
    const platform::FileHandle fd = fd_;
    fd_ = platform::noFile;
    if (!platform::closeFile(fd)) throw IoError::fromSystemError(platform::lastError(), IoOperation::Closing, name_);
}

void TextWriter::discard() {
    if (fd_ != platform::noFile) platform::closeFile(fd_);
    fd_ = platform::noFile;
    used_ = 0;
}

std::string upperCased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    }
    return result;
}

}  // namespace common
