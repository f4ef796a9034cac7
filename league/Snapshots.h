// Snapshots: an entry's snapshot (a program's directory, a library's file) as bytes in the
// league's database, in an archive of our own (per file: its relative path, mode and bytes),
// and its copy on disk, in the snapshot cache, that the games play from. A copy is made whole
// or not at all (NAME.partial, then renamed), only from bytes that give the entry's content
// hash, and a copy already there is used as is. Functions over a connection the caller owns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "LeagueRead.h"
#include "Store.h"

namespace quarlow::league {

struct SnapshotFile {
    std::string path;  // relative, with '/'
    unsigned mode = 0644;
    std::string bytes;
};

// The content hash of a program's files (sorted by path) and of a library's bytes.
std::string programHash(const std::vector<SnapshotFile>& files);
std::string libraryHash(std::string_view bytes);

// The archive of `files`, and its files again; readArchive throws StoreError for what is no
// archive.
std::string programArchive(const std::vector<SnapshotFile>& files);
std::vector<SnapshotFile> readArchive(std::string_view archive);

// Writes the files (a program) or the bytes (a library) to `target`, whole or not at all;
// nothing when `target` exists.
void writeProgramCopy(const std::vector<SnapshotFile>& files, const std::string& target);
void writeLibraryCopy(std::string_view bytes, const std::string& target);

// Stores the snapshot `hash` (kind "program" or "library"), once: the same hash is the same
// content. Inside the caller's transaction.
void storeSnapshot(Database& db, const std::string& hash, const char* kind,
                   std::string_view content);

// Makes sure each entry that plays from a snapshot has its copy in db.snapshotCache(): used
// as is when there, else written from the database; throws StoreError naming the entry when
// neither has it, or when the stored bytes do not give its hash.
void materialiseSnapshots(Database& db, const std::vector<EntryRow>& entries);

}  // namespace quarlow::league
