// Replacing a whole file so that a crash, a full disk or a kill leaves either the old file or the
// new one, never a mixture, and so that nobody else can steer the write elsewhere.
#pragma once

#include <cstddef>
#include <string>

namespace vantro {

// Writes the bytes to a new temporary file beside path, syncs it, renames it over path and syncs
// the folder so the rename survives a power cut.
// - The temporary's name is "." + the target's name + "." + 16 random hex digits + ".tmp"
//   (TemporaryNameMatches tells it); it is made with O_CREAT | O_EXCL | O_NOFOLLOW and mode 0600,
//   so a name or a link placed beforehand is never written through, and nobody reads it half
//   written.
// - The file gets the permission bits of the regular file it replaces; a new file (or one that
//   replaces a link) gets 0666 less the user's umask.
// - Temporaries left by a killed earlier write of the same target are removed first: only
//   regular files this user owns, and never one an unfinished write still holds.
// False, with path untouched, the temporary removed and errno telling the first cause, when any
// step fails.
bool ReplaceFile(const std::string& path, const void* bytes, std::size_t size) noexcept;

// Whether name (a bare name, no folder) has the form of a temporary of a target named target.
bool TemporaryNameMatches(const std::string& target, const std::string& name) noexcept;

// Writes every byte, retrying after interruptions and short writes; false on an error (errno
// tells it; a write that takes nothing counts as ENOSPC).
bool WriteAll(int fd, const void* bytes, std::size_t size) noexcept;

}  // namespace vantro
