#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform
{

// Longest path openFileUtf8 accepts, in UTF-16 code units including the terminating NUL.
constexpr int kMaxOpenPathUnits = 256;

// Opens a NUL-terminated UTF-8 path for binary reading ("rb"). A path that is not valid
// UTF-8, or does not fit kMaxOpenPathUnits UTF-16 units with its NUL, is not opened; nor is
// anything but a regular file (folders, FIFOs, devices).
// Returns nullptr on failure. Load and engine threads only (file I/O).
std::FILE* openFileUtf8(const char* path);

// Sets the position of an open stream to a byte offset from its start, with 64-bit offsets.
// False when the offset cannot be represented or the seek fails.
bool seekFile(std::FILE* file, std::uint64_t offset) noexcept;

// Reads up to `bytes` bytes of the file behind an open stream from a byte offset into
// `destination`, in as few system calls as the system allows, without moving the stream's
// position and without its buffer. Returns the bytes read: fewer at the end of the file or on a
// read error, 0 when the offset cannot be represented.
std::size_t readFileAt(std::FILE* file, std::uint64_t offset, void* destination, std::size_t bytes) noexcept;

// Size in bytes of the file behind an open stream, leaving its position alone; -1 if unknown.
std::int64_t fileSize(std::FILE* file) noexcept;

// Byte position of an open stream from its start, with 64-bit offsets; -1 if unknown.
std::int64_t tellFile(std::FILE* file) noexcept;

// Number of UTF-16 units the UTF-8 text needs (without a NUL); -1 when it is not valid UTF-8.
int utf16Length(const char* utf8) noexcept;

// Raises the soft limit of open files of the whole process to at least `minimum`, bounded
// by the hard limit. Never lowers it. Returns true when the soft limit ends at or above minimum.
bool raiseOpenFileLimit(int minimum) noexcept;

// Current soft limit of open files.
long openFileLimit() noexcept;

// Absolute path of the shared object or executable that contains `address`; empty when unknown.
std::string moduleFilePath(const void* address);

} // namespace platform
