// Replacing a whole file so that a crash, a full disk or a kill leaves either the old file or the
// new one, never a mixture.
#pragma once

#include <cstddef>
#include <string>

namespace vantro {

// Writes the bytes to path + ".tmp" (a stray temporary from an earlier kill is overwritten),
// syncs it, renames it over path and syncs the directory so the rename survives a power cut.
// The file keeps the permission bits of the one it replaces (0644 for a new one). False, with
// path untouched and the temporary removed, when any step fails.
bool ReplaceFile(const std::string& path, const void* bytes, std::size_t size) noexcept;

// Writes every byte, retrying after interruptions and short writes; false on an error.
bool WriteAll(int fd, const void* bytes, std::size_t size) noexcept;

}  // namespace vantro
