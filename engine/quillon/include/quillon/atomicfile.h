// Replacing a file as one step: the new contents go into a temporary file
// beside it, which takes the file's place only once every byte is on disk.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "quillon/nxstream.h"
#include "quillon/str.h"
#include "quillon/types.h"

// Writes `size` bytes into a temporary file in the file's folder, syncs and
// closes it, checking each step, then renames it over the file. On any
// failure the file is left as it was (or absent, as it was), the temporary
// is removed, the result is negative and *why (when given) says what failed.
// A new file gets the permissions the process's umask gives; a replaced one
// keeps its own.
HRESULT WriteFileAtomically(const cFileSpec& file, const void* data, size_t size, std::string* why);
// The same with the contents that `write` writes into a stream over the
// temporary file (written as it goes, not gathered in memory first);
// `write` answers whether it wrote them all, and a false answer is a
// failure that leaves the file as it was.
HRESULT WriteFileAtomically(const cFileSpec& file, const std::function<bool(INxStream*)>& write, std::string* why);
