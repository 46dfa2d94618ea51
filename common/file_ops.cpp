#include "common/file_ops.h"

#include <chrono>
#include <cstring>
#include <random>
#include <system_error>
#include <thread>

#include "common/io_error.h"
#include "common/system_file.h"

namespace common {

namespace {

[[noreturn]] void fail(IoOperation operation, const std::string& file) {
    throw IoError::fromSystemError(platform::lastError(), operation, file);
}

/// Closes `file` after a failed `operation`, keeping that failure's reason.
[[noreturn]] void closeAndFail(platform::FileHandle file, IoOperation operation, const std::string& name) {
    const platform::SystemError reason = platform::lastError();
    platform::closeFile(file);
    throw IoError::fromSystemError(reason, operation, name);
}

}  // namespace

bool canOpenForReading(const std::string& path) {
    const platform::FileHandle file = platform::openForReading(path);
    if (file == platform::noFile) return false;
    platform::closeFile(file);
    return true;
}

bool isDeviceName(const std::string& path) {
    const platform::FileHandle file = platform::openForReading(path);
    if (file == platform::noFile) return false;
    const bool device = platform::isDevice(file);
    platform::closeFile(file);
    return device;
}

bool tryMeasureFile(const std::string& path, std::uint64_t& size) {
    const platform::FileHandle file = platform::openForReadingAndWriting(path);
    if (file == platform::noFile) return false;
    if (!platform::sizeOf(file, size)) closeAndFail(file, IoOperation::Measuring, path);
    if (!platform::closeFile(file)) fail(IoOperation::Closing, path);
    return true;
}

bool waitOutMomentaryHold(const std::string& target, const std::function<bool()>& change) {
    using std::chrono::milliseconds;
    // About two seconds in all: longer than scanners hold a new file, short
    // enough for a run that fails all the same.
    constexpr milliseconds pauses[] = {milliseconds(20),  milliseconds(50),  milliseconds(100),
                                       milliseconds(200), milliseconds(400), milliseconds(600),
                                       milliseconds(700)};
    for (const milliseconds pause : pauses) {
        if (change()) return true;
        if (!platform::isHeldForAMoment(platform::lastError(), target)) return false;
        std::this_thread::sleep_for(pause);
    }
    return change();
}

IoError changeError(IoOperation operation, const std::string& subject, const std::string& target) {
    const platform::SystemError reason = platform::lastError();
    if (!platform::isHeldForAMoment(reason, target)) return IoError::fromSystemError(reason, operation, subject);
    return IoError(ioCodeForSystemError(reason, operation), operation, subject,
                   target + " is in use by another program");
}

void eraseFile(const std::string& path) {
    if (!platform::eraseFile(path)) fail(IoOperation::Erasing, path);
}

void tryEraseFile(const std::string& path) { platform::eraseFile(path); }

void renameFile(const std::string& from, const std::string& to) {
    if (!waitOutMomentaryHold(to, [&] { return platform::replaceFile(from, to); })) {
        throw changeError(IoOperation::Renaming, from + " to " + to, to);
    }
}

namespace {

/// Runs `change` with the read-only mark of `path` taken off, waiting out
/// a moment's hold on it, and puts the mark back when the change fails;
/// throws IoError with the change's reason.
template <class Change>
void changeUnmarked(const std::string& path, IoOperation operation, const std::string& subject, Change&& change) {
    const bool marked = platform::hasReadOnlyMark(path);
    if (marked && !platform::setReadOnlyMark(path, false)) fail(operation, subject);
    if (waitOutMomentaryHold(path, change)) return;
    IoError error = changeError(operation, subject, path);
    if (marked) platform::setReadOnlyMark(path, true);
    throw error;
}

}  // namespace

void eraseFileEvenIfReadOnly(const std::string& path) {
    changeUnmarked(path, IoOperation::Erasing, path, [&] { return platform::eraseFile(path); });
}

void renameOverReadOnly(const std::string& from, const std::string& to) {
    changeUnmarked(to, IoOperation::Renaming, from + " to " + to, [&] { return platform::replaceFile(from, to); });
}

void syncDirectoryOf(const std::string& path) {
    const std::string directory = directoryOf(path);
    if (!platform::syncDirectory(directory)) fail(IoOperation::Syncing, directory);
}

void syncFile(const std::string& path) {
    const platform::FileHandle file = platform::openForSyncing(path);
    if (file == platform::noFile) fail(IoOperation::Syncing, path);
    if (!platform::flushToDisk(file)) closeAndFail(file, IoOperation::Syncing, path);
    if (!platform::closeFile(file)) fail(IoOperation::Closing, path);
}

namespace {

/// Reads up to `size` bytes, as many as the file still has; throws on failure.
std::size_t readUpTo(platform::FileHandle file, char* data, std::size_t size, const std::string& name) {
    std::size_t got = 0;
    while (got < size) {
        const std::ptrdiff_t n = platform::readSome(file, data + got, size - got);
        if (n < 0) throw IoError::fromSystemError(platform::lastError(), IoOperation::Reading, name);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

/// Compares two open files block by block, in a fixed amount of memory.
bool compareOpenFiles(platform::FileHandle first, const std::string& a, platform::FileHandle second,
                      const std::string& b) {
    std::uint64_t sizeA = 0, sizeB = 0;
    if (!platform::sizeOf(first, sizeA)) throw IoError::fromSystemError(platform::lastError(), IoOperation::Measuring, a);
    if (!platform::sizeOf(second, sizeB)) throw IoError::fromSystemError(platform::lastError(), IoOperation::Measuring, b);
    if (sizeA != sizeB) return false;
    constexpr std::size_t blockSize = 16384;
    char blockA[blockSize], blockB[blockSize];
    for (;;) {
        const std::size_t gotA = readUpTo(first, blockA, blockSize, a);
        const std::size_t gotB = readUpTo(second, blockB, blockSize, b);
        if (gotA != gotB || std::memcmp(blockA, blockB, gotA) != 0) return false;
        if (gotA < blockSize) return true;
    }
}

}  // namespace

bool haveSameContent(const std::string& a, const std::string& b) {
    const platform::FileHandle first = platform::openForReading(a);
    if (first == platform::noFile) return false;
    const platform::FileHandle second = platform::openForReading(b);
    if (second == platform::noFile) {
        platform::closeFile(first);
        return false;
    }
    bool same = false;
    try {
        same = compareOpenFiles(first, a, second, b);
    } catch (...) {
        platform::closeFile(second);
        platform::closeFile(first);
        throw;
    }
    const bool closedSecond = platform::closeFile(second);
    if (!platform::closeFile(first)) fail(IoOperation::Closing, a);
    if (!closedSecond) fail(IoOperation::Closing, b);
    return same;
}

std::string directoryOf(const std::string& path) {
    const std::size_t separator = path.find_last_of(platform::directorySeparators);
    if (separator == std::string::npos) return ".";
    // A root or a drive stays whole: without its last character it would be
    // another directory, or none.
    const std::size_t root = platform::rootLength(path);
    return path.substr(0, separator < root ? root : separator);
}

bool canBeReplaced(const std::string& path, bool& taken) {
    // Opened and closed again: the file stays as it is.
    platform::FileHandle file = platform::noFile;
    waitOutMomentaryHold(path, [&] { return (file = platform::openForWriting(path)) != platform::noFile; });
    if (file == platform::noFile) {
        taken = platform::classifyError(platform::lastError()) != platform::FileFault::NoSuchFile;
        return !taken;
    }
    taken = true;
    platform::closeFile(file);
    return true;
}

platform::FileHandle tryCreateFileBeside(const std::string& target, std::string_view prefix, std::string& name) {
    constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr unsigned letterCount = sizeof letters - 1;
    // Names no other run is likely to draw: the system's random source,
    // mixed with the clock for a source that gives the same numbers each run.
    static std::mt19937_64 draw(std::random_device{}() ^
                                static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // A root or a drive ("/", "C:\", "C:") takes the name as it stands:
    // "C:\" would be another directory than "C:".
    std::string directory = directoryOf(target);
    if (directory.size() > platform::rootLength(directory)) directory += platform::joiningSeparator;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = directory;
        name += prefix;
        std::uint64_t bits = draw();
        for (int i = 0; i < 6; ++i, bits /= letterCount) name += letters[bits % letterCount];
        const platform::FileHandle file = platform::createNew(name);
        if (file != platform::noFile) {
            platform::copyPermissions(target, file);
            return file;
        }
        if (platform::classifyError(platform::lastError()) != platform::FileFault::NameTaken) break;
    }
    return platform::noFile;
}

bool renameUnlessTaken(const std::string& from, const std::string& to) {
    if (platform::renameWithoutReplacing(from, to)) return true;
    if (platform::classifyError(platform::lastError()) == platform::FileFault::NameTaken) return false;
    fail(IoOperation::Renaming, from + " to " + to);
}

ReplacedFileKeeper::~ReplacedFileKeeper() {
    releaser_.reset();  // the file handed to it is let go first, as it was held first
    if (held_ != platform::noFile) platform::closeFile(held_);
}

void ReplacedFileKeeper::Release::operator()(unsigned) const {
    // A failed close of a file only read changes nothing: it is ignored.
    platform::closeFile(file);
}

void ReplacedFileKeeper::hold(const std::string& path) {
    if (held_ == platform::noFile) held_ = platform::holdForReplacing(path);
}

void ReplacedFileKeeper::releaseInBackground() {
    if (held_ == platform::noFile || releaser_) return;
    releaser_.emplace(1);
    // No thread to be had: the destructor lets the file go.
    if (releaser_->threads() == 0) return;
    release_.file = held_;
    held_ = platform::noFile;
    releaser_->start(1, release_);
    releaser_->endAfterBatch();  // its thread ends with the close: nothing to wake at the end
}

}  // namespace common
