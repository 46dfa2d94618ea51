#pragma once
// What an archive really holds: the check that stands between a file and its
// erasure. A file counts as archived only when the archive has an entry of
// the same name (its last path component, compared as the system compares
// file names: on Windows whatever the case) with the same size and CRC-32 as
// the file on disk, and whose data reads back to that size and CRC-32, so
// that neither a failed archiver nor an archive left by an earlier run can
// cost the user a file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace refiner {

/// One entry of an archive, as its central directory describes it.
struct ArchivedFile {
    std::string name;  ///< the last component of the entry's path
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

/// The entries of the ZIP archive `zipName` named (by the last component of
/// their path) like one of `names`, whose data reads back as its central
/// directory describes it; none when it cannot be read as a ZIP archive, so
/// that no file passes the check against it. Only those entries are read
/// back: the earlier legs that an archive keeps can be many times the size
/// of the files checked now.
std::vector<ArchivedFile> listArchive(const std::string& zipName, const std::vector<std::string>& names);

/// What an archiver adds of the files `names` (bare names of files in
/// `directory`, a directory part as typed): those that are there as plain
/// files, each once, in their order, under the name that the directory
/// lists for it (platform::listedName). zip passes over the others.
std::vector<std::string> filesToAdd(const std::string& directory, const std::vector<std::string>& names);

/// Keeps what an earlier run put into the ZIP archive `zipName`: every entry
/// named like one of `names` (the files about to be added, by their bare
/// names, compared as the system compares file names) is renamed inside the archive to "<name>.~N~", N the smallest
/// number not yet in use, so that the archiver adds the new files beside
/// them instead of replacing them. Does nothing when there is no archive, it
/// is no ZIP archive at all or it holds none of those names. The archive is
/// changed as writeArchive changes it, on a copy beside it (named
/// `newFilePrefix` and six characters) that is flushed to disk and renamed
/// over it; the new name is durable when this returns. Answers whether the
/// archive was changed; throws IoError when libzip cannot be loaded for an
/// archive that is there, or the archive cannot be read or written.
bool keepEarlierEntries(const std::string& zipName, const std::vector<std::string>& names,
                        std::string_view newFilePrefix);

/// The archiver that trovik is when no other is there: adds the files
/// `names` (bare names of files in `directory`, a directory part as typed)
/// to the ZIP archive `zipName`, made when missing, as Info-ZIP's zip adds
/// them: deflated, under their bare names, a name that matches no plain file
/// passed over and a name given twice added once. The entries that earlier
/// runs put in under those names are renamed first, as keepEarlierEntries
/// renames them. The new archive is written to a new file beside it (named
/// `newFilePrefix` and six characters), flushed to disk and renamed over
/// it, so that its name holds the whole earlier archive or the whole new
/// one. Something at `zipName` that is no ZIP archive (or no plain file) is
/// left as it is, and nothing is written. Answers false, having done
/// nothing, when libzip cannot be loaded; throws IoError when the archive
/// cannot be read or the new one cannot be written (the earlier one then
/// stays as it was).
bool writeArchive(const std::string& zipName, const std::string& directory, const std::vector<std::string>& names,
                  std::string_view newFilePrefix);

/// True when `entries` hold the file `path` with its present content.
bool archiveHolds(const std::vector<ArchivedFile>& entries, const std::string& path);

/// The CRC-32 (as ZIP stores it) of the content of `path`; answers false
/// when the file cannot be read.
bool crcOfFile(const std::string& path, std::uint32_t& crc);

/// The part of `path` after its last directory separator ('/'; on Windows
/// also '\' and a drive's ':').
std::string lastPathComponent(const std::string& path);

}  // namespace refiner
