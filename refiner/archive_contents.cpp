#include "refiner/archive_contents.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "common/io_error.h"

namespace refiner {

namespace {

constexpr std::size_t crcBlockSize = 1024 * 1024;

/// The libzip functions the check uses. libzip and the libraries it brings
/// (libcrypto, libbz2) are loaded only when an archive is to be checked, so
/// that every other part of a run keeps a small memory footprint.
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
};

/// Sets `function` to the symbol `name` of `library`; false when it is missing.
template <typename Function>
bool findSymbol(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

/// Loads libzip by its SONAME, found at build time; null when it cannot be
/// loaded or lacks a function, and then no file passes the check.
const ZipLibrary* loadZipLibrary() {
    void* library = ::dlopen(LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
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
                          findSymbol(library, "zip_error_fini", zip.errorFini);
    return complete ? &zip : nullptr;
}

/// libzip's functions, loaded at the first call; null when unavailable.
const ZipLibrary* zipLibrary() {
    static const ZipLibrary* const loaded = loadZipLibrary();
    return loaded;
}

/// Closes a libzip archive opened for reading only; nothing is written back.
struct ArchiveCloser {
    const ZipLibrary* zip;
    void operator()(zip_t* archive) const { zip->discard(archive); }
};

/// Closes a descriptor opened for reading; a failed close loses nothing.
struct DescriptorCloser {
    int fd;
    ~DescriptorCloser() { ::close(fd); }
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

/// The first name "<name>.~N~" that no entry of `archive` has, N counted
/// from 1: GNU's numbered backups.
std::string numberedBackupName(const ZipLibrary& zip, zip_t* archive, const std::string& name) {
    for (unsigned long number = 1;; ++number) {
        std::string backup = name + ".~" + std::to_string(number) + "~";
        if (zip.nameLocate(archive, backup.c_str(), ZIP_FL_ENC_RAW) < 0) return backup;
    }
}

/// A failure that libzip describes by `error`, as an I/O error on `zipName`.
common::IoError archiveFailure(const ZipLibrary& zip, zip_error_t* error, common::IoOperation operation,
                               const std::string& zipName) {
    const int systemError = zip.errorCodeSystem(error);
    return common::IoError(common::ioCodeFor(systemError, operation), operation, zipName, zip.errorString(error));
}

/// The failure of libzip's last call on `archive`, which is then discarded.
common::IoError writingFailure(const ZipLibrary& zip, zip_t* archive, const std::string& zipName) {
    const common::IoError failure = archiveFailure(zip, zip.getError(archive), common::IoOperation::Writing, zipName);
    zip.discard(archive);
    return failure;
}

}  // namespace

bool keepEarlierEntries(const std::string& zipName, const std::vector<std::string>& names) {
    // Only a plain file is an archive to keep; whatever else has the name is
    // left to the archiver, which can make nothing of it either.
    struct stat archiveInfo {};
    if (::stat(zipName.c_str(), &archiveInfo) != 0 || !S_ISREG(archiveInfo.st_mode)) return false;
    const ZipLibrary* zip = zipLibrary();
    if (zip == nullptr) {
        throw common::IoError(common::IoCode::DiskReadError, common::IoOperation::Opening, zipName,
                              "libzip (" LIBZIP_SONAME ") cannot be loaded to keep its entries");
    }
    int code = 0;
    zip_t* archive = zip->open(zipName.c_str(), 0, &code);
    if (archive == nullptr) {
        // What is no ZIP archive at all holds no entries to keep, and the
        // archiver cannot add to it either. An archive that cannot be read
        // now (a read error, say) would lose its entries to the archiver.
        if (code == ZIP_ER_NOZIP) return false;
        zip_error_t error;
        zip->errorInit(&error, code);
        const common::IoError failure = archiveFailure(*zip, &error, common::IoOperation::Reading, zipName);
        zip->errorFini(&error);
        throw failure;
    }
    bool renamed = false;
    for (const std::string& name : names) {
        zip_int64_t index;
        while ((index = zip->nameLocate(archive, name.c_str(), ZIP_FL_ENC_RAW)) >= 0) {
            const std::string backup = numberedBackupName(*zip, archive, name);
            if (zip->fileRename(archive, static_cast<zip_uint64_t>(index), backup.c_str(), ZIP_FL_ENC_GUESS) != 0) {
                throw writingFailure(*zip, archive, zipName);
            }
            renamed = true;
        }
    }
    // libzip writes the changed archive to a new file beside it and renames
    // that over it: the archive's name always holds a whole archive.
    if (zip->close(archive) != 0) throw writingFailure(*zip, archive, zipName);
    return renamed;
}

std::string lastPathComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<ArchivedFile> listArchive(const std::string& zipName) {
    // Without an archive there is nothing to check, and libzip stays unloaded.
    struct stat archiveInfo {};
    if (::stat(zipName.c_str(), &archiveInfo) != 0) return {};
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
        if (!entryReadsBack(*zip, archive.get(), static_cast<zip_uint64_t>(index), info)) continue;
        entries.push_back({lastPathComponent(info.name), info.size, info.crc});
    }
    return entries;
}

bool crcOfFile(const std::string& path, std::uint32_t& crc) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const DescriptorCloser closer{fd};
    const std::unique_ptr<unsigned char[]> block(new unsigned char[crcBlockSize]);
    uLong sum = crc32(0L, Z_NULL, 0);
    for (;;) {
        const ssize_t got = ::read(fd, block.get(), crcBlockSize);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        sum = crc32(sum, block.get(), static_cast<uInt>(got));
    }
    crc = static_cast<std::uint32_t>(sum);
    return true;
}

bool archiveHolds(const std::vector<ArchivedFile>& entries, const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const std::string name = lastPathComponent(path);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    bool crcKnown = false;
    std::uint32_t crc = 0;
    for (const ArchivedFile& entry : entries) {
        if (entry.name != name || entry.size != size) continue;
        if (!crcKnown) {
            if (!crcOfFile(path, crc)) return false;
            crcKnown = true;
        }
        if (entry.crc == crc) return true;
    }
    return false;
}

}  // namespace refiner
