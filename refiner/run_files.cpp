#include "refiner/run_files.h"

#include <algorithm>

#include "common/file_ops.h"
#include "refiner/system_run_files.h"

namespace refiner {

namespace {

/// The lock file's name ends so; it begins with '.' and the stem, so that it
/// stands beside the log, hidden, and belongs to one base name.
constexpr std::string_view lockSuffix = ".trovik-lock";

/// A new file beside the one it replaces is named after it, hidden, and ends
/// in this mark and six random characters: ".mol.log.trovik-Ab3dE9".
constexpr std::string_view newFileMark = ".trovik-";
constexpr std::string_view randomPart = "XXXXXX";

bool isLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

/// True when `name` is a new file of `fileName` as newFilePattern makes them.
bool isNewFileOf(std::string_view name, std::string_view fileName) {
    const std::size_t markAt = 1 + fileName.size();
    if (name.size() != markAt + newFileMark.size() + randomPart.size() || !name.starts_with('.') ||
        name.substr(1, fileName.size()) != fileName || name.substr(markAt, newFileMark.size()) != newFileMark) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(markAt + newFileMark.size()), name.end(),
                       isLetterOrDigit);
}

/// True when `name` is a new file of the archive `zipFileName`, or the file
/// that libzip writes beside such a file before it renames it over it: the
/// new file's name, a '.' and up to 16 letters or digits.
bool isNewArchiveFileOf(std::string_view name, std::string_view zipFileName) {
    const std::size_t newFileSize = 1 + zipFileName.size() + newFileMark.size() + randomPart.size();
    if (name.size() <= newFileSize) return isNewFileOf(name, zipFileName);
    const std::string_view suffix = name.substr(newFileSize);
    return isNewFileOf(name.substr(0, newFileSize), zipFileName) && suffix.size() >= 2 && suffix.size() <= 17 &&
           suffix.front() == '.' && std::all_of(suffix.begin() + 1, suffix.end(), isLetterOrDigit);
}

/// The files whose new files a run of one log makes, named once for every
/// name of the directory that is looked at.
class LeftoverNames {
public:
    LeftoverNames(std::string_view logFileName, std::string_view stem)
        : log_(logFileName), inp_(std::string(stem) + ".inp"), dat_(std::string(stem) + ".dat"),
          zip_(std::string(stem) + ".zip") {}

    bool match(std::string_view name) const {
        return isNewFileOf(name, log_) || isNewFileOf(name, inp_) || isNewFileOf(name, dat_) ||
               isNewArchiveFileOf(name, zip_);
    }

private:
    std::string_view log_;
    std::string inp_, dat_, zip_;
};

}  // namespace

RunLock::~RunLock() {
    if (file != common::platform::noFile) releaseLock(file, fileName);
}

void HeldFile::letGo() {
    // Only ever read: a failed close loses nothing.
    if (file != common::platform::noFile) common::platform::closeFile(file);
    file = common::platform::noFile;
}

PendingFile::~PendingFile() { discard(); }

void PendingFile::discard() {
    if (pending) common::tryEraseFile(name);
    pending = false;
}

std::string lockFileName(const std::string& directoryPart, const std::string& stem) {
    return directoryPart + "." + stem + std::string(lockSuffix);
}

std::string newFilePrefix(std::string_view fileName) {
    std::string prefix = ".";
    prefix += fileName;
    prefix += newFileMark;
    return prefix;
}

std::string newFilePattern(const std::string& directoryPart, std::string_view fileName) {
    return directoryPart + newFilePrefix(fileName) + std::string(randomPart);
}

bool tryCreateBeside(const std::string& target, std::string_view fileName, PendingFile& file,
                     common::TextWriter& writer) {
    std::string created;
    const common::platform::FileHandle handle = common::tryCreateFileBeside(target, newFilePrefix(fileName), created);
    if (handle == common::platform::noFile) return false;
    file.name = created;
    file.pending = true;
    writer.adopt(handle, created);
    return true;
}

bool isLeftoverOf(std::string_view name, std::string_view logFileName, std::string_view stem) {
    return LeftoverNames(logFileName, stem).match(name);
}

void eraseLeftovers(const std::string& directoryPart, const std::string& logFileName, const std::string& stem) {
    const LeftoverNames leftovers(logFileName, stem);
    eraseFilesMatching(directoryPart, [&](std::string_view name) { return leftovers.match(name); });
}

}  // namespace refiner
