#include "refiner/archive_contents.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "common/file_ops.h"
#include "common/io_error.h"
#include "common/system_file.h"
#include "refiner/system_library.h"
#include "refiner/system_run_files.h"

namespace refiner {

namespace {

constexpr std::size_t crcBlockSize = 1024 * 1024;

/// A ZIP archive without entries: only its end-of-central-directory record.
/// (libzip takes an empty file for no archive at all.)
constexpr std::string_view emptyArchive{"PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22};

/// The libzip functions that the check, the history and the writer use.
/// libzip and the libraries it brings (libcrypto, libbz2) are loaded only
/// when an archive is to be read or written, so that every other part of a
/// run keeps a small memory footprint.
struct ZipLibrary {
    decltype(&zip_open) open = nullptr;
    decltype(&zip_get_num_entries) getNumEntries = nullptr;
    decltype(&zip_stat_init) statInit = nullptr;
    decltype(&zip_stat_index) statIndex = nullptr;
    decltype(&zip_fopen_index) fopenIndex = nullptr;
    decltype(&zip_fread) fread = nullptr;
    decltype(&zip_fclose) fclose = nullptr;
    decltype(&zip_discard) discard = nullptr;
    decltype(&zip_name_locate) nameLocate = nullptr;
    decltype(&zip_file_rename) fileRename = nullptr;
    decltype(&zip_close) close = nullptr;
    decltype(&zip_get_error) getError = nullptr;
    decltype(&zip_error_code_system) errorCodeSystem = nullptr;
    decltype(&zip_error_strerror) errorString = nullptr;
    decltype(&zip_error_init_with_code) errorInit = nullptr;
    decltype(&zip_error_fini) errorFini = nullptr;
    decltype(&zip_source_file) sourceFile = nullptr;
    decltype(&zip_source_free) sourceFree = nullptr;
    decltype(&zip_file_add) fileAdd = nullptr;
    decltype(&zip_set_file_compression) setFileCompression = nullptr;
};

/// Sets `function` to the function `name` of `library`; false when it is missing.
template <typename Function>
bool findSymbol(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(libraryFunction(library, name));
    return function != nullptr;
}

/// Loads libzip; null when it cannot be loaded or lacks a function, and
/// then no file passes the check and the writer writes nothing.
const ZipLibrary* loadLibzip() {
    void* library = loadZipLibrary();
    if (library == nullptr) return nullptr;
    static ZipLibrary zip;
    const bool complete = findSymbol(library, "zip_open", zip.open) &&
                          findSymbol(library, "zip_get_num_entries", zip.getNumEntries) &&
                          findSymbol(library, "zip_stat_init", zip.statInit) &&
                          findSymbol(library, "zip_stat_index", zip.statIndex) &&
                          findSymbol(library, "zip_fopen_index", zip.fopenIndex) &&
                          findSymbol(library, "zip_fread", zip.fread) &&
                          findSymbol(library, "zip_fclose", zip.fclose) &&
                          findSymbol(library, "zip_discard", zip.discard) &&
                          findSymbol(library, "zip_name_locate", zip.nameLocate) &&
                          findSymbol(library, "zip_file_rename", zip.fileRename) &&
                          findSymbol(library, "zip_close", zip.close) &&
                          findSymbol(library, "zip_get_error", zip.getError) &&
                          findSymbol(library, "zip_error_code_system", zip.errorCodeSystem) &&
                          findSymbol(library, "zip_error_strerror", zip.errorString) &&
                          findSymbol(library, "zip_error_init_with_code", zip.errorInit) &&
                          findSymbol(library, "zip_error_fini", zip.errorFini) &&
                          findSymbol(library, "zip_source_file", zip.sourceFile) &&
                          findSymbol(library, "zip_source_free", zip.sourceFree) &&
                          findSymbol(library, "zip_file_add", zip.fileAdd) &&
                          findSymbol(library, "zip_set_file_compression", zip.setFileCompression);
    return complete ? &zip : nullptr;
}

/// libzip's functions, loaded at the first call; null when unavailable.
const ZipLibrary* zipLibrary() {
    static const ZipLibrary* const loaded = loadLibzip();
    return loaded;
}

/// Closes a libzip archive opened for reading only; nothing is written back.
struct ArchiveCloser {
    const ZipLibrary* zip;
    void operator()(zip_t* archive) const { zip->discard(archive); }
};

/// Closes a file opened for reading; a failed close loses nothing.
struct FileCloser {
    common::platform::FileHandle file;
    ~FileCloser() { common::platform::closeFile(file); }
};

/// True when the data of entry `index` reads back whole, `info.size` bytes
/// whose CRC-32 is `info.crc`: the central directory alone says what the
/// archiver meant to write, not what the archive holds.
bool entryReadsBack(const ZipLibrary& zip, zip_t* archive, zip_uint64_t index, const zip_stat_t& info) {
    zip_file_t* file = zip.fopenIndex(archive, index, 0);
    if (file == nullptr) return false;
    const std::unique_ptr<unsigned char[]> block(new unsigned char[crcBlockSize]);
    uLong sum = crc32(0L, Z_NULL, 0);
    zip_uint64_t total = 0;
    zip_int64_t got;
    while ((got = zip.fread(file, block.get(), crcBlockSize)) > 0) {
        sum = crc32(sum, block.get(), static_cast<uInt>(got));
        total += static_cast<zip_uint64_t>(got);
    }
    zip.fclose(file);
    return got == 0 && total == info.size && static_cast<std::uint32_t>(sum) == info.crc;
}

/// The index of an entry of `archive` whose whole name is `name` as the
/// system compares file names, -1 when none has it: unpacked, such an
/// entry would be that file. (Where case counts, libzip's own lookup.)
zip_int64_t locateEntry(const ZipLibrary& zip, zip_t* archive, const std::string& name) {
    if (!common::platform::namesIgnoreCase) return zip.nameLocate(archive, name.c_str(), ZIP_FL_ENC_RAW);
    const zip_int64_t count = zip.getNumEntries(archive, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t info;
        zip.statInit(&info);
        if (zip.statIndex(archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW, &info) == 0 &&
            (info.valid & ZIP_STAT_NAME) != 0 && common::platform::sameFileName(info.name, name)) {
            return index;
        }
    }
    return -1;
}

/// The first name "<name>.~N~" that no entry of `archive` has, N counted
/// from 1: GNU's numbered backups.
std::string numberedBackupName(const ZipLibrary& zip, zip_t* archive, const std::string& name) {
    for (unsigned long number = 1;; ++number) {
        std::string backup = name + ".~" + std::to_string(number) + "~";
        if (locateEntry(zip, archive, backup) < 0) return backup;
    }
}

/// A failure that libzip describes by `error`, as an I/O error on `zipName`.
common::IoError archiveFailure(const ZipLibrary& zip, zip_error_t* error, common::IoOperation operation,
                               const std::string& zipName) {
    return libzipSystemError(zip.errorCodeSystem(error), operation, zipName, zip.errorString(error));
}

/// The failure of libzip's last call on `archive`, which is then discarded.
common::IoError writingFailure(const ZipLibrary& zip, zip_t* archive, const std::string& zipName) {
    const common::IoError failure = archiveFailure(zip, zip.getError(archive), common::IoOperation::Writing, zipName);
    zip.discard(archive);
    return failure;
}

/// Opens the ZIP archive `zipName` to be changed; null when the file is no
/// ZIP archive at all. Throws IoError when it cannot be read: an archive
/// that cannot be read now (a read error, say) would lose its entries to
/// whatever is written in its place.
zip_t* openToChange(const ZipLibrary& zip, const std::string& zipName) {
    int code = 0;
    zip_t* archive = zip.open(zipName.c_str(), 0, &code);
    if (archive != nullptr || code == ZIP_ER_NOZIP) return archive;
    zip_error_t error;
    zip.errorInit(&error, code);
    const common::IoError failure = archiveFailure(zip, &error, common::IoOperation::Reading, zipName);
    zip.errorFini(&error);
    throw failure;
}

/// Renames every entry of `archive` named like one of `names` to its first
/// free numbered backup name; answers whether any was renamed.
bool renameEarlierEntries(const ZipLibrary& zip, zip_t* archive, const std::vector<std::string>& names,
                          const std::string& zipName) {
    bool renamed = false;
    for (const std::string& name : names) {
        zip_int64_t index;
        while ((index = locateEntry(zip, archive, name)) >= 0) {
            const std::string backup = numberedBackupName(zip, archive, name);
            if (zip.fileRename(archive, static_cast<zip_uint64_t>(index), backup.c_str(), ZIP_FL_ENC_GUESS) != 0) {
                throw writingFailure(zip, archive, zipName);
            }
            renamed = true;
        }
    }
    return renamed;
}

/// A new file that is erased unless it has been put in place.
struct NewFile {
    std::string name;
    bool pending = false;
    ~NewFile() {
        if (pending) common::tryEraseFile(name);
    }
};

/// Copies the whole content of the file `from` into the open `to`.
void copyContent(const std::string& from, common::platform::FileHandle to, const std::string& toName) {
    const common::platform::FileHandle source = common::platform::openForReading(from);
    if (source == common::platform::noFile) {
        throw common::IoError::fromSystemError(common::platform::lastError(), common::IoOperation::Opening, from);
    }
    const FileCloser closer{source};
    const bool read = common::readInBlocks(source, crcBlockSize, [to, &toName](const char* data, std::size_t size) {
        if (!common::platform::writeAll(to, data, size)) {
            throw common::IoError::fromSystemError(common::platform::lastError(), common::IoOperation::Writing, toName);
        }
    });
    if (!read) {
        throw common::IoError::fromSystemError(common::platform::lastError(), common::IoOperation::Reading, from);
    }
}

/// Makes `copy`, a new file beside the archive `zipName` (named
/// `newFilePrefix` and six characters) that holds the archive's content, or
/// an archive without entries when `archiveExists` is false, and opens it
/// to be changed. An archive is changed on such a copy, which putCopyInPlace
/// flushes to disk before it takes the archive's name in one step: the name
/// holds the whole earlier archive or the whole new one, even after a power
/// failure. (libzip by itself would rename its new file over the archive
/// before that file is on the disk.)
zip_t* openCopyBeside(const ZipLibrary& zip, const std::string& zipName, bool archiveExists,
                      std::string_view newFilePrefix, NewFile& copy) {
    const common::platform::FileHandle file = common::tryCreateFileBeside(zipName, newFilePrefix, copy.name);
    if (file == common::platform::noFile) {
        throw common::IoError::fromSystemError(common::platform::lastError(), common::IoOperation::Creating,
                                               copy.name);
    }
    copy.pending = true;
    {
        const FileCloser closer{file};
        if (archiveExists) {
            copyContent(zipName, file, copy.name);
        } else if (!common::platform::writeAll(file, emptyArchive.data(), emptyArchive.size())) {
            throw common::IoError::fromSystemError(common::platform::lastError(), common::IoOperation::Writing,
                                                   copy.name);
        }
    }
    int code = 0;
    zip_t* archive = zip.open(copy.name.c_str(), 0, &code);
    if (archive == nullptr) {
        zip_error_t error;
        zip.errorInit(&error, code);
        const common::IoError failure = archiveFailure(zip, &error, common::IoOperation::Opening, zipName);
        zip.errorFini(&error);
        throw failure;
    }
    return archive;
}

/// Has libzip write the changes of `archive`, opened by openCopyBeside (to
/// a file of its own beside the copy, which it renames over the copy), then
/// makes the copy durable, renames it over `zipName` and makes that name
/// durable.
void putCopyInPlace(const ZipLibrary& zip, zip_t* archive, NewFile& copy, const std::string& zipName) {
    if (zip.close(archive) != 0) throw writingFailure(zip, archive, zipName);
    common::syncFile(copy.name);
    common::renameFile(copy.name, zipName);
    copy.pending = false;
    common::syncDirectoryOf(zipName);
}

}  // namespace

std::vector<std::string> filesToAdd(const std::string& directory, const std::vector<std::string>& names) {
    std::vector<std::string> adding;
    for (const std::string& name : names) {
        if (!isPlainFile(directory + name)) continue;
        // Under the name its directory lists it by, which a name typed in
        // another case, or an 8.3 name, only leads to.
        std::string listed = common::platform::listedName(directory + name);
        const bool named = std::any_of(adding.begin(), adding.end(), [&](const std::string& added) {
            return common::platform::sameFileName(added, listed);
        });
        if (!named) adding.push_back(std::move(listed));
    }
    return adding;
}

bool keepEarlierEntries(const std::string& zipName, const std::vector<std::string>& names,
                        std::string_view newFilePrefix) {
    // Only a plain file is an archive to keep; whatever else has the name is
    // left to the archiver, which can make nothing of it either.
    if (!isPlainFile(zipName)) return false;
    const ZipLibrary* zip = zipLibrary();
    if (zip == nullptr) {
        throw common::IoError(common::IoCode::DiskReadError, common::IoOperation::Opening, zipName,
                              std::string("libzip (") + zipLibraryName + ") cannot be loaded to keep its entries");
    }
    // What is no ZIP archive at all holds no entries to keep, and the
    // archiver cannot add to it either.
    zip_t* archive = openToChange(*zip, zipName);
    if (archive == nullptr) return false;
    const bool anyKept = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return locateEntry(*zip, archive, name) >= 0;
    });
    zip->discard(archive);
    if (!anyKept) return false;
    NewFile copy;
    zip_t* changed = openCopyBeside(*zip, zipName, true, newFilePrefix, copy);
    renameEarlierEntries(*zip, changed, names, zipName);
    putCopyInPlace(*zip, changed, copy, zipName);
    return true;
}

bool writeArchive(const std::string& zipName, const std::string& directory, const std::vector<std::string>& names,
                  std::string_view newFilePrefix) {
    const ZipLibrary* zip = zipLibrary();
    if (zip == nullptr) return false;
    const std::vector<std::string> adding = filesToAdd(directory, names);
    const bool archiveExists = nameIsTaken(zipName);
    // Whatever else has the archive's name (a folder) cannot take entries,
    // nor a file that is no ZIP archive; both are left as they are, and
    // then no file counts as archived.
    if (adding.empty() || (archiveExists && !isPlainFile(zipName))) return true;
    if (archiveExists) {
        zip_t* existing = openToChange(*zip, zipName);
        if (existing == nullptr) return true;
        zip->discard(existing);
    }

    NewFile copy;
    zip_t* archive = openCopyBeside(*zip, zipName, archiveExists, newFilePrefix, copy);
    renameEarlierEntries(*zip, archive, adding, zipName);
    for (const std::string& name : adding) {
        zip_source_t* source = zip->sourceFile(archive, (directory + name).c_str(), 0, -1);
        if (source == nullptr) throw writingFailure(*zip, archive, zipName);
        // The bare name, as zip stores a file named in its own directory;
        // marked as UTF-8 when it is UTF-8 and not plain ASCII.
        const zip_int64_t index = zip->fileAdd(archive, name.c_str(), source, ZIP_FL_ENC_GUESS | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip->sourceFree(source);
            throw writingFailure(*zip, archive, zipName);
        }
        if (zip->setFileCompression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) {
            throw writingFailure(*zip, archive, zipName);
        }
    }
    // libzip reads the files and writes the archive only now.
    putCopyInPlace(*zip, archive, copy, zipName);
    return true;
}

std::string lastPathComponent(const std::string& path) {
    const std::size_t separator = path.find_last_of(common::platform::directorySeparators);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::vector<ArchivedFile> listArchive(const std::string& zipName, const std::vector<std::string>& names) {
    // Without an archive there is nothing to check, and libzip stays unloaded.
    if (!nameIsTaken(zipName)) return {};
    const ZipLibrary* zip = zipLibrary();
    if (zip == nullptr) return {};
    int error = 0;
    const std::unique_ptr<zip_t, ArchiveCloser> archive(zip->open(zipName.c_str(), ZIP_RDONLY, &error),
                                                        ArchiveCloser{zip});
    if (!archive) return {};
    std::vector<ArchivedFile> entries;
    const zip_int64_t count = zip->getNumEntries(archive.get(), 0);
    constexpr zip_uint64_t wanted = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_CRC;
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t info;
        zip->statInit(&info);
        // The name as stored, not converted: Info-ZIP stores the bytes of
        // the name it was given, and those are what the file is called here.
        if (zip->statIndex(archive.get(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW, &info) != 0) continue;
        if ((info.valid & wanted) != wanted) continue;
        std::string name = lastPathComponent(info.name);
        const bool wanted = std::any_of(names.begin(), names.end(), [&](const std::string& wantedName) {
            return common::platform::sameFileName(wantedName, name);
        });
        if (!wanted) continue;
        if (!entryReadsBack(*zip, archive.get(), static_cast<zip_uint64_t>(index), info)) continue;
        entries.push_back({std::move(name), info.size, info.crc});
    }
    return entries;
}

namespace {

/// The CRC-32 of what is left of the open `file`; false on a read error.
bool crcOfOpenFile(common::platform::FileHandle file, std::uint32_t& crc) {
    uLong sum = crc32(0L, Z_NULL, 0);
    const bool read = common::readInBlocks(file, crcBlockSize, [&sum](const char* data, std::size_t size) {
        sum = crc32(sum, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size));
    });
    if (!read) return false;
    crc = static_cast<std::uint32_t>(sum);
    return true;
}

}  // namespace

bool crcOfFile(const std::string& path, std::uint32_t& crc) {
    const common::platform::FileHandle file = common::platform::openForReading(path);
    if (file == common::platform::noFile) return false;
    const FileCloser closer{file};
    return crcOfOpenFile(file, crc);
}

bool archiveHolds(const std::vector<ArchivedFile>& entries, const std::string& path) {
    if (!isPlainFile(path)) return false;
    const common::platform::FileHandle file = common::platform::openForReading(path);
    if (file == common::platform::noFile) return false;
    const FileCloser closer{file};
    std::uint64_t size = 0;
    if (!common::platform::sizeOf(file, size)) return false;
    const std::string typed = lastPathComponent(path), listed = common::platform::listedName(path);
    const auto namesFile = [&](const std::string& entry) {
        return common::platform::sameFileName(entry, typed) || common::platform::sameFileName(entry, listed);
    };
    bool crcKnown = false;
    std::uint32_t crc = 0;
    for (const ArchivedFile& entry : entries) {
        if (!namesFile(entry.name) || entry.size != size) continue;
        if (!crcKnown) {
            if (!crcOfOpenFile(file, crc)) return false;
            crcKnown = true;
        }
        if (entry.crc == crc) return true;
    }
    return false;
}

}  // namespace refiner
