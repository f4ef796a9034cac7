/*
 * Turns snapshots into bytes for the snapshots table and back into copies in the cache directory.
 * A program is stored in the form programArchive() makes, a library as its raw bytes, and
 * storeSnapshot() files either under its content hash. materialiseSnapshots() goes the other way:
 * it fetches the row, unpacks it, recomputes the hash and writes a copy named by that hash. A copy
 * already in the cache is used with no further check, so the hash must be compared before a copy
 * is written.
 */
#include "Snapshots.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ContentHash.h"

namespace quarlow::league {

namespace fs = std::filesystem;

namespace {

// readArchive() compares this prefix exactly, so a changed layout needs a new number here, or old
// archives would be misread instead of refused.
constexpr std::string_view ArchiveHeader = "quarlow-snapshot 1\n";

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw StoreError("cannot write '" + path.string() + "'");
}

// Reads the decimal number of `archive` at `at` up to `end`, past it.
std::size_t numberAt(std::string_view archive, std::size_t& at, char end, int base = 10) {
    const std::size_t stop = archive.find(end, at);
    // An empty number is refused like a missing `end`: in "5  3", with two spaces, the second
    // field fails instead of reading as zero.
    if (stop == std::string_view::npos || stop == at)
        throw StoreError("a damaged snapshot archive");
    std::size_t value = 0;
    for (std::size_t i = at; i < stop; ++i) {
        const int digit = archive[i] - '0';
        if (digit < 0 || digit >= base) throw StoreError("a damaged snapshot archive");
        value = value * static_cast<std::size_t>(base) + static_cast<std::size_t>(digit);
        // A decimal here is a length within the archive, so it cannot exceed the archive's size.
        // Stopping at the first excess also keeps the next multiplication from overflowing: in a
        // 100-byte archive, "1234" already fails at 123. The octal mode is no length and is
        // exempt.
        if (value > archive.size() && base == 10) throw StoreError("a damaged snapshot archive");
    }
    at = stop + 1;
    return value;
}

// Compares whole parts of the path, not substrings: "a/../b" is refused, while "a..b/c" passes.
bool safePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return false;
    for (const auto& part : fs::path(path))
        if (part == ".." || part == ".") return false;
    return true;
}

std::string shortHash(const std::string& hash) { return hash.substr(0, 12); }

// NAME.partial.PID: two processes that copy the same snapshot at once write apart.
fs::path partialOf(const std::string& target) {
    return target + ".partial." + std::to_string(getpid());
}

// Renames the whole copy into place; another process's copy of the same hash, there first, is
// as good.
void renameInto(const fs::path& partial, const std::string& target) {
    std::error_code error;
    // Renaming a directory onto one that holds files fails, so the slower of two processes drops
    // its partial copy below and accepts the other's. The first error is reported only if there is
    // still no target.
    fs::rename(partial, target, error);
    if (!error) return;
    std::error_code ignored;
    fs::remove_all(partial, ignored);
    if (!fs::exists(target)) throw StoreError("cannot write '" + target + "': " + error.message());
}

}  // namespace

// Each path and content is preceded by its length, so bytes cannot move between fields unnoticed:
// "a.txt" holding "xyz" is hashed as "5:a.txt3:xyz". The order of `files` counts, so callers must
// pass them sorted the same way each time.
std::string programHash(const std::vector<SnapshotFile>& files) {
    ContentHash hash;
    for (const SnapshotFile& file : files) {
        hash.add(std::to_string(file.path.size()) + ":" + file.path +
                 std::to_string(file.bytes.size()) + ":");
        hash.add(file.bytes);
    }
    return hash.hex();
}

std::string libraryHash(std::string_view bytes) {
    ContentHash hash;
    hash.add(bytes);
    return hash.hex();
}

// Each file is a line of path length, octal mode and content length, then path and content with
// nothing between: "a.txt" with mode 0644 and content "xyz" gives "5 644 3", a newline, and
// "a.txtxyz". The lengths let contents hold any byte, newlines included.
std::string programArchive(const std::vector<SnapshotFile>& files) {
    std::string archive(ArchiveHeader);
    for (const SnapshotFile& file : files) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "%o", file.mode & 07777u);
        archive += std::to_string(file.path.size()) + " " + mode + " " +
                   std::to_string(file.bytes.size()) + "\n";
        archive += file.path;
        archive += file.bytes;
    }
    return archive;
}

// There is no count of files: records are read until the archive is used up, so a header alone
// gives an empty list.
std::vector<SnapshotFile> readArchive(std::string_view archive) {
    if (archive.substr(0, ArchiveHeader.size()) != ArchiveHeader)
        throw StoreError("a snapshot archive of another format");
    std::vector<SnapshotFile> files;
    std::size_t at = ArchiveHeader.size();
    while (at < archive.size()) {
        SnapshotFile file;
        const std::size_t pathSize = numberAt(archive, at, ' ');
        file.mode = static_cast<unsigned>(numberAt(archive, at, ' ', 8));
        const std::size_t size = numberAt(archive, at, '\n');
        // Both lengths are at most the archive's size, so their sum does not overflow, and `at`
        // never passes the end, so the subtraction does not wrap.
        if (pathSize + size > archive.size() - at) throw StoreError("a damaged snapshot archive");
        file.path = std::string(archive.substr(at, pathSize));
        file.bytes = std::string(archive.substr(at + pathSize, size));
        at += pathSize + size;
        if (!safePath(file.path)) throw StoreError("a snapshot archive with the path " + file.path);
        files.push_back(std::move(file));
    }
    return files;
}

void writeProgramCopy(const std::vector<SnapshotFile>& files, const std::string& target) {
    if (fs::exists(target)) return;
    const fs::path partial = partialOf(target);
    // A process that died half way may have left a directory under the same process id; its files
    // must not mix with the new ones.
    fs::remove_all(partial);
    fs::create_directories(partial);
    for (const SnapshotFile& file : files) {
        const fs::path path = partial / file.path;
        fs::create_directories(path.parent_path());
        writeFile(path, file.bytes);
        // Set after writing, since a mode without write permission, such as 0444, would keep the
        // file from being opened for output.
        fs::permissions(path, static_cast<fs::perms>(file.mode & 07777u));
    }
    renameInto(partial, target);
}

// Unlike writeProgramCopy(), this creates no directories, so the parent of `target` must exist.
void writeLibraryCopy(std::string_view bytes, const std::string& target) {
    if (fs::exists(target)) return;
    const fs::path partial = partialOf(target);
    writeFile(partial, bytes);
    fs::permissions(partial, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    renameInto(partial, target);
}

void storeSnapshot(Database& db, const std::string& hash, const char* kind,
                   std::string_view content) {
    Statement insert = db.prepare(
        "INSERT INTO snapshots (hash, kind, content) VALUES (?, ?, ?) "
        "ON CONFLICT (hash) DO NOTHING");
    insert.bind(1, hash).bind(2, std::string_view(kind)).bindBlob(3, content);
    insert.run();
}

void materialiseSnapshots(Database& db, const std::vector<EntryRow>& entries) {
    const std::string cache = db.snapshotCache();
    for (const EntryRow& entry : entries) {
        const bool program = entry.kind == "program";
        // Entries without a hash, and those of other kinds, have no snapshot to copy.
        if (entry.contentHash.empty() || (!program && entry.kind != "library")) continue;
        const std::string target = cache + "/" + entry.contentHash + (program ? "" : ".so");
        if (fs::exists(target)) continue;
        Statement row = db.prepare("SELECT content FROM snapshots WHERE hash = ?");
        row.bind(1, entry.contentHash);
        if (!row.step())
            throw StoreError("the snapshot " + shortHash(entry.contentHash) + " of " +
                             entry.label() + " is neither in the league's database nor in " +
                             cache);
        const std::string content = row.blob(0);
        fs::create_directories(cache);
        if (program) {
            std::vector<SnapshotFile> files;
            try {
                files = readArchive(content);
            } catch (const StoreError& damaged) {
                throw StoreError("the stored snapshot of " + entry.label() + " cannot be read (" +
                                 damaged.what() + "): it is not played");
            }
            // Hashed from the unpacked files, not the archive's bytes, because the entry's hash
            // was taken over the files. A mismatch must stop here, as a later call would accept
            // the copy just for existing.
            if (programHash(files) != entry.contentHash)
                throw StoreError("the stored snapshot of " + entry.label() +
                                 " does not give its content hash " + shortHash(entry.contentHash) +
                                 ": it is not played");
            writeProgramCopy(files, target);
        } else {
            if (libraryHash(content) != entry.contentHash)
                throw StoreError("the stored snapshot of " + entry.label() +
                                 " does not give its content hash " + shortHash(entry.contentHash) +
                                 ": it is not played");
            writeLibraryCopy(content, target);
        }
    }
}

}  // namespace quarlow::league
