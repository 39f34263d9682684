// File streams over the C library's files.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "nxstreamcore.h"

namespace {

class cNxFileStream final : public cNxStreamObject<INxStream> {
public:
    cNxFileStream(FILE* file, int64_t size, bool canRead, bool canWrite)
        : m_pFile(file), m_Size(size), m_CanRead(canRead), m_CanWrite(canWrite) {}
    ~cNxFileStream() override { std::fclose(m_pFile); }

protected:
    int64_t RawSize() const override { return m_Size; }

    // Records are read a few bytes at a time: they are served from a buffer
    // that is filled a large piece at a time.
    int32_t RawRead(int64_t pos, void* buffer, int32_t size) override {
        if (pos < m_BufferStart || pos + size > m_BufferStart + static_cast<int64_t>(m_BufferLength)) {
            if (static_cast<size_t>(size) >= sizeof(m_Buffer))
                return ReadFile(pos, buffer, static_cast<size_t>(size));
            m_BufferStart = pos;
            m_BufferLength = static_cast<size_t>(ReadFile(pos, m_Buffer, sizeof(m_Buffer)));
            SetReadWindow(m_Buffer, m_BufferStart, static_cast<int64_t>(m_BufferLength));
        }
        const size_t offset = static_cast<size_t>(pos - m_BufferStart);
        const size_t count = std::min(static_cast<size_t>(size), m_BufferLength - offset);
        std::memcpy(buffer, m_Buffer + offset, count);
        return static_cast<int32_t>(count);
    }

    int32_t RawWrite(int64_t pos, const void* buffer, int32_t size) override {
        m_BufferLength = 0;
        if (!MoveTo(pos, true))
            return 0;
        const size_t written = std::fwrite(buffer, 1, static_cast<size_t>(size), m_pFile);
        m_FilePos += static_cast<int64_t>(written);
        if (m_FilePos > m_Size)
            m_Size = m_FilePos;
        return static_cast<int32_t>(written);
    }

    bool CanRead() const override { return m_CanRead; }
    bool CanWrite() const override { return m_CanWrite; }

private:
    int32_t ReadFile(int64_t pos, void* buffer, size_t size) {
        if (!MoveTo(pos, false))
            return 0;
        const size_t got = std::fread(buffer, 1, size, m_pFile);
        m_FilePos += static_cast<int64_t>(got);
        return static_cast<int32_t>(got);
    }

    // Positions the file; the C library also asks for a seek whenever a file
    // switches between reading and writing.
    bool MoveTo(int64_t pos, bool writing) {
        if (pos == m_FilePos && writing == m_LastWasWrite)
            return true;
        if (std::fseek(m_pFile, static_cast<long>(pos), SEEK_SET) != 0) {
            m_FilePos = -1;
            return false;
        }
        m_FilePos = pos;
        m_LastWasWrite = writing;
        return true;
    }

    FILE* m_pFile;
    int64_t m_Size;
    uint8_t m_Buffer[0x10000];
    int64_t m_BufferStart = 0;
    size_t m_BufferLength = 0;
    int64_t m_FilePos = 0;
    bool m_LastWasWrite = false;
    bool m_CanRead;
    bool m_CanWrite;
};

// Translates the mode into the C library's binary one: "r" or "w", then an
// optional "+"; "b" and "t" are accepted and mean the same here. Append modes
// are refused: a block writes its length back into what precedes it.
bool ParseMode(const char* mode, std::string* fopenMode, bool* canRead, bool* canWrite) {
    if (!mode || (mode[0] != 'r' && mode[0] != 'w'))
        return false;
    bool update = false;
    for (const char* c = mode + 1; *c; ++c) {
        if (*c == '+')
            update = true;
        else if (*c != 'b' && *c != 't')
            return false;
    }
    *canRead = mode[0] == 'r' || update;
    *canWrite = mode[0] == 'w' || update;
    *fopenMode = std::string(1, mode[0]) + (update ? "+b" : "b");
    return true;
}

}  // namespace

INxStream* CreateNxStreamFromFile(const cFileSpec& file, const char* mode) {
    std::string fopenMode;
    bool canRead = false;
    bool canWrite = false;
    if (file.IsEmpty() || !ParseMode(mode, &fopenMode, &canRead, &canWrite))
        return nullptr;
    FILE* handle = std::fopen(file.GetName(), fopenMode.c_str());
    if (!handle)
        return nullptr;
    struct stat info;
    if (fstat(fileno(handle), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(handle);
        return nullptr;
    }
    long size = -1;
    if (std::fseek(handle, 0, SEEK_END) == 0)
        size = std::ftell(handle);
    if (size < 0 || size > std::numeric_limits<int32_t>::max() || std::fseek(handle, 0, SEEK_SET) != 0) {
        std::fclose(handle);
        return nullptr;
    }
    return new cNxFileStream(handle, size, canRead, canWrite);
}
