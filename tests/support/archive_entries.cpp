/*
 * Opens the archive read-only with libzip's consistency checks and copies each entry's unpacked
 * bytes into a map keyed by entry name, so that an archive failing those checks reads as one
 * without entries.
 */
#include "tests/support/archive_entries.h"

#include <zip.h>

namespace testing_support {

std::map<std::string, std::string> archiveEntries(const std::string& zipName) {
    std::map<std::string, std::string> entries;
    int error = 0;
    zip_t* archive = zip_open(zipName.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t info;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &info);
        std::string content(info.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file == nullptr || zip_fread(file, content.data(), info.size) != static_cast<zip_int64_t>(info.size)) {
            content = "<unreadable>";
        }
        if (file != nullptr) zip_fclose(file);
        entries[info.name] = content;
    }
    // Discarded, not closed: the archive was only read, so there is nothing to write back.
    zip_discard(archive);
    return entries;
}

}  // namespace testing_support
