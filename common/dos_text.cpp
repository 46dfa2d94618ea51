#include "common/dos_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/io_error.h"
#include "common/system_file.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace common {

namespace {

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
        if (stopsLine(data[i])) return i;
    }
    return size;
}

namespace {

/// The buffer starts at a page boundary, and each read goes to the place in
/// it whose address has the same offset within a page as the file offset
/// read: the system then copies whole aligned words. Some processors copy
/// several times slower between addresses a few bytes apart within a page.
constexpr std::size_t readAlignment = 4096;

}  // namespace

TextReader::TextReader() : storage_(new char[bufferSize + readAlignment]) {
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.get());
    buffer_ = storage_.get() + ((readAlignment - address % readAlignment) % readAlignment);
    data_ = buffer_;
}

TextReader::~TextReader() {
    if (fd_ != platform::noFile && ownsFile_) platform::closeFile(fd_);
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

void TextReader::reset() {
    if (fd_ != platform::noFile && ownsFile_) platform::closeFile(fd_);
    fd_ = platform::noFile;
    text_.clear();
    restartAt(0);
}

void TextReader::adopt(platform::FileHandle fd, std::string name) {
    reset();
    fd_ = fd;
    ownsFile_ = true;
    name_ = std::move(name);
    // A file that has offsets (not a pipe) is read by offset, which needs no
    // seek and leaves it free for readers that share it.
    positional_ = platform::seekTo(fd, 0);
}

// The whole text is in place at once: it ends where a file would, and the
// reader never asks a file for more.
void TextReader::adoptText(std::string text, std::string name) {
    reset();
    text_ = std::move(text);
    name_ = std::move(name);
    positional_ = false;
    data_ = text_.data();
    end_ = text_.size();
    physicalEnd_ = true;
}

void TextReader::share(const TextReader& other) {
    reset();
    fd_ = other.fd_;
    ownsFile_ = false;
    positional_ = true;
    name_ = other.name_;
    restartAt(0);
}

void TextReader::close() {
    if (fd_ == platform::noFile) return;
    const platform::FileHandle fd = fd_;
    fd_ = platform::noFile;
    restartAt(0);
    if (!ownsFile_) return;
    if (!platform::closeFile(fd)) throw IoError::fromSystemError(platform::lastError(), IoOperation::Closing, name_);
}

void TextReader::restartAt(std::uint64_t offset) {
    bufferOffset_ = offset;
    pos_ = end_ = 0;
    physicalEnd_ = false;
    data_ = buffer_ + offset % readAlignment;
}

void TextReader::failRead() const {
    throw IoError::fromSystemError(platform::lastError(), IoOperation::Reading, name_);
}

void TextReader::refill(std::size_t wanted) {
    if (fd_ == platform::noFile) throw notOpenError(IoOperation::Reading, name_);
    readIntoBuffer(wanted);
}

void TextReader::readIntoBuffer(std::size_t wanted) {
    const std::uint64_t keptFrom = position();
    const std::size_t kept = end_ - pos_;
    char* const place = buffer_ + keptFrom % readAlignment;
    if (data_ + pos_ != place) std::memmove(place, data_ + pos_, kept);
    data_ = place;
    bufferOffset_ = keptFrom;
    pos_ = 0;
    end_ = kept;
    const std::size_t room = bufferSize - static_cast<std::size_t>(keptFrom % readAlignment);
    while (end_ < wanted && !physicalEnd_) {
        char* const into = place + end_;
        const std::ptrdiff_t got = positional_ ? platform::readAt(fd_, into, room - end_, bufferOffset_ + end_)
                                               : platform::readSome(fd_, into, room - end_);
        if (got < 0) failRead();
        if (got == 0) physicalEnd_ = true;
        end_ += static_cast<std::size_t>(got);
    }
}

bool TextReader::readMore() {
    if (physicalEnd_) return false;
    // A line longer than a buffer is passed over by skipLine instead, which
    // looks at each of its bytes once.
    const std::size_t have = end_ - pos_;
    if (have + readAlignment >= bufferSize) return false;
    refill(have + 1);
    return end_ - pos_ > have;
}

std::string_view TextReader::readUpTo(std::size_t maxChars) {
    fill(maxChars);
    const std::size_t available = std::min(end_ - pos_, maxChars);
    const char* start = data_ + pos_;
    const std::size_t length = findLineBreak(start, available);
    pos_ += length;
    return {start, length};
}

std::string_view TextReader::peekBlock(std::size_t wanted) {
    fill(std::min(wanted, bufferSize - readAlignment));
    return {data_ + pos_, end_ - pos_};
}

bool TextReader::peekLine(std::size_t maxChars, std::string_view& line) {
    fill(maxChars);
    const char* start = data_ + pos_;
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
        const std::size_t length = findLineBreak(data_ + pos_, end_ - pos_);
        pos_ += length;
        if (pos_ == end_) continue;  // the line goes on past the buffer
        const char c = data_[pos_];
        if (endsText(c)) return;
        ++pos_;
        if (c == carriageReturn) {
            fill(1);
            if (pos_ < end_ && data_[pos_] == lineFeed) ++pos_;
        }
        return;
    }
}

bool TextReader::passLinesUntil(const LineHeads& heads, std::uint64_t& linesPassed, bool stopAtEmptyLine,
                                std::uint64_t limit) {
    if (position() >= limit) return false;
    if (atEnd()) {
        ++linesPassed;  // the line it starts at, though nothing is there
        return false;
    }
    bool lookedAt = false;  // the line at pos_ has been looked at
    for (;;) {
        fill(lineLookAhead);
        if (!lookedAt) {
            const char first = data_[pos_];
            if (end_ - pos_ >= lineHeadLength && heads.matches(data_ + pos_)) return true;
            if (stopAtEmptyLine && isLineEnd(first)) return true;
        }
        const std::uint64_t relativeLimit = limit - bufferOffset_;  // above pos_: position() < limit
        const LineRun run = passLines(data_, pos_, end_, static_cast<std::size_t>(std::min<std::uint64_t>(relativeLimit, end_ + 1)),
                                      heads, stopAtEmptyLine);
        linesPassed += run.linesPassed;
        const bool moved = run.position != pos_;
        pos_ = run.position;
        switch (run.stop) {
        case LineRun::Stop::Wanted: return true;
        case LineRun::Stop::Limit:
        case LineRun::Stop::CtrlZ: return false;
        case LineRun::Stop::NeedMore: break;
        }
        lookedAt = true;
        if (moved || readMore()) continue;
        // No line end can be taken in bulk here: near the end of the file,
        // or in a line longer than the buffer. This line is passed alone,
        // unless the bulk pass stopped right at a Ctrl-Z it could not take:
        // the text ends there, and no line starts at it.
        if (atEnd()) return false;
        skipLine();
        ++linesPassed;
        if (position() >= limit || atEnd()) return false;
        lookedAt = false;
    }
}

bool TextReader::linesWrittenBefore(std::uint64_t offset, std::span<const std::string_view> lines) {
    std::string written;
    for (const std::string_view line : lines) written.append(line).append(writtenLineEnd);
    if (offset < written.size()) return false;
    const bool afterLine = offset > written.size();
    seek(offset - written.size() - (afterLine ? 1 : 0));
    // Byte by byte, each read only once the ones before it matched.
    const auto nextIs = [this](char expected) {
        fill(1);
        return pos_ != end_ && data_[pos_++] == expected;
    };
    if (afterLine && !nextIs(lineFeed)) return false;
    return std::all_of(written.begin(), written.end(), nextIs);
}

std::string_view TextReader::readWord(std::size_t maxChars, bool& cut) {
    cut = false;
    // The blanks and line ends in front of the word, scanned in the buffer.
    for (;;) {
        const char* p = data_ + pos_;
        const char* const end = data_ + end_;
        while (p != end && !isWordByte(*p) && !endsText(*p)) ++p;
        pos_ = static_cast<std::size_t>(p - data_);
        if (p != end) {
            if (endsText(*p)) return {};
            break;
        }
        fill(1);
        if (pos_ == end_) return {};
    }
    fill(maxChars + 1);
    const char* start = data_ + pos_;
    const std::size_t limit = std::min(end_ - pos_, maxChars);
    std::size_t length = 0;
    while (length < limit && isWordByte(start[length])) ++length;
    pos_ += length;
    if (length == maxChars) {
        // The rest of an overlong word belongs to it: pass over it. Passing
        // over may refill the buffer under the word, so it is kept apart.
        overlongWord_.assign(start, length);
        for (;;) {
            fill(1);
            if (pos_ == end_ || !isWordByte(data_[pos_])) break;
            cut = true;
            ++pos_;
        }
        return overlongWord_;
    }
    return {start, length};
}

std::size_t TextReader::readBlock(char* out, std::size_t size) {
    std::size_t copied = 0;
    for (;;) {
        const std::size_t part = std::min(end_ - pos_, size - copied);
        if (part > 0) std::memcpy(out + copied, data_ + pos_, part);
        pos_ += part;
        copied += part;
        if (copied == size || physicalEnd_ || fd_ == platform::noFile) return copied;
        if (positional_) break;
        try {
            refill(1);
        } catch (const IoError&) {
            return copied;  // met again, and reported, by the reads that follow
        }
        if (end_ == pos_) return copied;
    }
    // The rest straight from the file into `out`, with no copy through the
    // buffer, which then starts afresh behind it.
    std::uint64_t at = position();
    while (copied < size) {
        const std::ptrdiff_t got = platform::readAt(fd_, out + copied, size - copied, at);
        if (got <= 0) break;
        copied += static_cast<std::size_t>(got);
        at += static_cast<std::uint64_t>(got);
    }
    restartAt(at);
    return copied;
}

void TextReader::seek(std::uint64_t offset) {
    if (offset >= bufferOffset_ && offset <= bufferOffset_ + end_) {
        pos_ = static_cast<std::size_t>(offset - bufferOffset_);
        return;
    }
    if (fd_ == platform::noFile) throw notOpenError(IoOperation::Reading, name_);
    if (!positional_ && !platform::seekTo(fd_, offset)) failRead();
    restartAt(offset);
}

TextWriter::TextWriter() : buffer_(new char[bufferSize]) {}

TextWriter::~TextWriter() { discard(); }

bool TextWriter::tryCreate(const std::string& path) {
    const platform::FileHandle file = platform::createOrEmpty(path);
    if (file == platform::noFile) return false;
    adopt(file, path);
    return true;
}

void TextWriter::adopt(platform::FileHandle fd, std::string name) {
    discard();
    fd_ = fd;
    name_ = std::move(name);
    used_ = 0;
    handedOver_ = 0;
}

void TextWriter::writeThrough(const char* data, std::size_t size) {
    if (fd_ == platform::noFile) throw notOpenError(IoOperation::Writing, name_);
    if (!platform::writeAll(fd_, data, size)) {
        throw IoError::fromSystemError(platform::lastError(), IoOperation::Writing, name_);
    }
    handedOver_ += size;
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
    if (text.size() + writtenLineEnd.size() <= bufferSize - used_) {
        char* out = buffer_.get() + used_;
        if (!text.empty()) std::memcpy(out, text.data(), text.size());  // an empty view may hold no pointer
        used_ = static_cast<std::size_t>(endLineAt(out + text.size()) - buffer_.get());
        return;
    }
    write(text);
    write(writtenLineEnd);
}

char* TextWriter::beginLine(std::size_t maxLength) {
    if (maxLength + writtenLineEnd.size() > bufferSize - used_) flush();
    return buffer_.get() + used_;
}

void TextWriter::finishLine(char* end) { used_ = static_cast<std::size_t>(endLineAt(end) - buffer_.get()); }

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
