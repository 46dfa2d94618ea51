#include "converter/new_files.h"

#include <algorithm>

#include "common/file_ops.h"
#include "converter/system_temp_files.h"

namespace converter {

namespace {

constexpr std::size_t randomPartLength = 6;

bool isLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A file cleared away by another melvar in the moment between its creation
// and its hold is made anew under another name, so many times at most.
constexpr int creationAttempts = 100;

}  // namespace

bool isNewFileName(std::string_view name) {
    if (name.size() != newFilePrefix.size() + randomPartLength || !name.starts_with(newFilePrefix)) return false;
    const std::string_view randomPart = name.substr(newFilePrefix.size());
    return std::all_of(randomPart.begin(), randomPart.end(), isLetterOrDigit);
}

common::platform::FileHandle createHeldFileBeside(const std::string& target, std::string& name) {
    for (int attempt = 0; attempt < creationAttempts; ++attempt) {
        const common::platform::FileHandle file = common::tryCreateFileBeside(target, newFilePrefix, name);
        if (file == common::platform::noFile) return file;
        platform::eraseOnInterrupt(name);
        switch (platform::holdFile(file)) {
        case platform::HoldOutcome::Held:
            // Until the hold, another melvar may have taken the file for a
            // dead run's and erased it: then this one has no name.
            if (platform::isStillNamed(file, name)) return file;
            break;
        case platform::HoldOutcome::Unsupported:
            // No one can hold a file there, so no one clears it away either.
            return file;
        case platform::HoldOutcome::HeldElsewhere:
            break;  // the melvar that holds it is erasing it
        }
        platform::keepOnInterrupt(name);
        common::platform::closeFile(file);
    }
    return common::platform::noFile;
}

void forgetNewFile(const std::string& name) { platform::keepOnInterrupt(name); }

void eraseLeftoverNewFiles() { platform::eraseUnheldFiles("", isNewFileName); }

}  // namespace converter
