// Atomic file replacement over POSIX files.

#include "quillon/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "nxstreamcore.h"

namespace {

// Reads errno at the moment of the call, so it must run right after the step that failed, before
// another call can overwrite the reason.
std::string Failure(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

// The permissions a plain fopen would have given a new file.
mode_t NewFileMode() {
    // umask can only be read by setting it, hence the second call that puts the old mask back. A
    // mask of 022 gives 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
    // One write may take fewer bytes than asked, so the loop advances past what was accepted. A
    // call interrupted by a signal is simply repeated.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write of nothing sets no errno. EIO gives Failure a reason to report, and returning
        // keeps the loop from spinning.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// The folder holding the path, for syncing the rename.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // "a.sav" gives ".", "/a.sav" gives "/" and "save/a.sav" gives "save".
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A write-only stream straight over the temporary file. Small writes are
// gathered and go to the file a piece at a time; a write as large as a piece
// goes as it comes. On Linux the write-back of the file's bytes starts a few
// megabytes at a time as they come, so that the sync at the end finds most
// of them already on the disk.
class cTemporaryFileStream final : public cNxStreamObject<INxStream> {
public:
    explicit cTemporaryFileStream(int fd) : m_Fd(fd), m_Piece(new uint8_t[kPiece]) {}

    // Writes what is gathered; false when any write to the file fell short.
    bool Finish() {
        Flush();
        return !m_Failed;
    }

protected:
    int64_t RawSize() const override { return std::max(m_Size, m_PieceStart + static_cast<int64_t>(m_Used)); }
    int32_t RawRead(int64_t, void*, int32_t) override { return 0; }
    int32_t RawWrite(int64_t pos, const void* buffer, int32_t size) override {
        const auto count = static_cast<size_t>(size);
        if (pos != m_PieceStart + static_cast<int64_t>(m_Used) || m_Used + count > kPiece) {
            Flush();
            m_PieceStart = pos;
        }
        if (count >= kPiece) {
            WriteOut(pos, buffer, count);
            m_PieceStart = pos + size;
            return m_Failed ? 0 : size;
        }
        std::memcpy(m_Piece.get() + m_Used, buffer, count);
        m_Used += count;
        return size;
    }
    bool CanRead() const override { return false; }
    bool CanWrite() const override { return true; }

private:
    static constexpr size_t kPiece = 0x10000;
    // Write-back starts once this much more is in the file.
    static constexpr int64_t kWriteBackStep = 0x400000;

    void Flush() {
        if (m_Used > 0)
            WriteOut(m_PieceStart, m_Piece.get(), m_Used);
        m_PieceStart += static_cast<int64_t>(m_Used);
        m_Used = 0;
    }

    void WriteOut(int64_t pos, const void* data, size_t size) {
        const auto* from = static_cast<const unsigned char*>(data);
        size_t done = 0;
        while (done < size) {
            const ssize_t written = ::pwrite(m_Fd, from + done, size - done, static_cast<off_t>(pos) + done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                m_Failed = true;
                return;
            }
            done += static_cast<size_t>(written);
        }
        m_Size = std::max(m_Size, pos + static_cast<int64_t>(size));
        StartWriteBack();
    }

    // Starts writing the whole steps below the file's end to the disk,
    // without waiting for them.
    void StartWriteBack() {
#ifdef __linux__
        const int64_t end = m_Size / kWriteBackStep * kWriteBackStep;
        if (end > m_WrittenBack) {
            ::sync_file_range(m_Fd, m_WrittenBack, end - m_WrittenBack, SYNC_FILE_RANGE_WRITE);
            m_WrittenBack = end;
        }
#endif
    }

    int m_Fd;  // borrowed
    std::unique_ptr<uint8_t[]> m_Piece;
    int64_t m_PieceStart = 0;  // where the gathered bytes go in the file
    size_t m_Used = 0;
    int64_t m_Size = 0;         // the bytes that reached the file
    int64_t m_WrittenBack = 0;  // where the write-back started so far ends
    bool m_Failed = false;
};

// Makes the temporary file, has `fill` write the contents into it (its
// answer is what failed, or empty), then syncs, closes and renames it.
HRESULT ReplaceFile(const cFileSpec& file, const std::function<std::string(int fd)>& fill, std::string* why) {
    std::string failure;
    const auto fail = [&](std::string text) {
        if (why != nullptr)
            *why = std::move(text);
        return E_FAIL;
    };
    if (file.IsEmpty())
        return fail("no file name");
    const std::string target = file.GetName();

    mode_t mode = NewFileMode();
    struct stat existing;
    if (::stat(target.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode))
            return fail("it is not a regular file");
        mode = existing.st_mode & 07777;
    }

    std::vector<char> temporary(target.begin(), target.end());
    const char suffix[] = ".tmp-XXXXXX";
    temporary.insert(temporary.end(), suffix, suffix + sizeof(suffix));
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return fail(Failure("cannot create a temporary file beside it"));

    if (::fchmod(fd, mode) != 0)
        failure = Failure("cannot set the temporary file's permissions");
    else
        failure = fill(fd);
    if (failure.empty() && ::fsync(fd) != 0)
        failure = Failure("syncing failed");
    if (::close(fd) != 0 && failure.empty())
        failure = Failure("closing failed");
    if (failure.empty() && ::rename(temporary.data(), target.c_str()) != 0)
        failure = Failure("cannot put the new file in place");
    if (!failure.empty()) {
        ::unlink(temporary.data());
        return fail(failure);
    }

    // The rename is made durable too; the file is in place whatever this
    // answers, so a folder that cannot be synced is not a failure.
    const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return S_OK;
}

}  // namespace

HRESULT WriteFileAtomically(const cFileSpec& file, const void* data, size_t size, std::string* why) {
    if (file.IsEmpty() || (data == nullptr && size > 0)) {
        if (why != nullptr)
            *why = "no file name or no data";
        return E_FAIL;
    }
    return ReplaceFile(
        file,
        [&](int fd) {
            return WriteAll(fd, static_cast<const unsigned char*>(data), size) ? std::string()
                                                                               : Failure("writing failed");
        },
        why);
}

HRESULT WriteFileAtomically(const cFileSpec& file, const std::function<bool(INxStream*)>& write, std::string* why) {
    return ReplaceFile(
        file,
        [&](int fd) {
            auto* stream = new cTemporaryFileStream(fd);
            const bool written = write(stream);
            const bool finished = stream->Finish();
            stream->Release();
            if (!written)
                return std::string("writing failed");
            return finished ? std::string() : Failure("writing failed");
        },
        why);
}
