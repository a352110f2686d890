// File operations the patient record needs beyond whole-file reads and
// writes: writing to a removable store that may be full, renaming without
// replacing, keeping an unreadable file aside, and making folders.
#pragma once

#include <string>
#include <string_view>

namespace lantern {

class Scrambler;

// Result of SaveToStore beyond the Scrambler's kWritten and kPathRefused:
// the store is full even after its reserve file was deleted (or it had none).
inline constexpr int kStoreFull = 3;

// Writes the scrambler's data as the whole file `path` on a store. When the
// write fails and the file's folder exists, the store counts as full: its
// reserve file "phb.oxl" (kept in that folder to leave room for the history)
// is deleted and the write tried again. Scrambler::kWritten, kPathRefused
// (the folder is missing: the store was taken out) or kStoreFull; the old
// file is kept on any failure.
int SaveToStore(Scrambler& scrambler, const std::string& path);

// Renames `from` to `to` unless `to` exists (RENAME_NOREPLACE): 0, or the
// errno of the failure (EEXIST when `to` exists).
int RenameNoReplace(const std::string& from, const std::string& to);

// Renames a file to its name followed by `suffix` (then "-2", "-3", ... when
// that is taken) and returns the new path, or empty when it cannot.
std::string RenameAside(const std::string& path, const std::string& suffix);

// Makes the folder (ending in "/") when it is missing, 0700, its parent must
// exist; true when it exists afterwards.
bool EnsureFolder(const std::string& folder);

}  // namespace lantern
