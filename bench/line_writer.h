#pragma once
// Buffered output of the generators: lines from printf formats, each with
// the line end the generated file uses, counted as they are written.

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

/// Buffered output that counts the bytes written; a failed write ends the
/// generator with the system's message.
class LineWriter {
public:
    LineWriter(std::FILE* file, std::string_view lineEnd, const char* program)
        : file_(file), lineEnd_(lineEnd), program_(program) {}
    ~LineWriter() { flush(); }
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    /// One line from a printf format, with the line end.
    [[gnu::format(printf, 2, 3)]] void line(const char* format, ...) {
        char text[512];
        va_list args;
        va_start(args, format);
        const int length = std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        buffer_.append(text, static_cast<std::size_t>(std::min<int>(length, sizeof text - 1)));
        buffer_ += lineEnd_;
        if (buffer_.size() >= 1 << 20) flush();
    }
    void blank() { line("%s", ""); }
    std::uint64_t written() const { return flushed_ + buffer_.size(); }
    void flush() {
        if (buffer_.empty()) return;
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
            std::perror(program_);
            std::exit(1);
        }
        flushed_ += buffer_.size();
        buffer_.clear();
    }

private:
    std::FILE* file_;
    std::string_view lineEnd_;
    const char* program_;
    std::string buffer_;
    std::uint64_t flushed_ = 0;
};
