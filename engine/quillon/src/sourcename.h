// The file name of a source position without its folders, as log lines and
// critical messages show it.
#pragma once

#include <cstring>

inline const char* SourceFileName(const char* path) {
    if (!path)
        return "";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}
