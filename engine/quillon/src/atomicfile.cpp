// Atomic file replacement over POSIX files.

#include "quillon/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "nxstreamcore.h"

namespace {

std::string Failure(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

// The permissions a plain fopen would have given a new file.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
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
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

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
            // The stream closes its own descriptor of the file; the bytes it
            // wrote are flushed before, and synced through fd after.
            const int own = ::dup(fd);
            FILE* handle = own >= 0 ? ::fdopen(own, "wb") : nullptr;
            if (handle == nullptr) {
                if (own >= 0)
                    ::close(own);
                return Failure("cannot open a stream on the temporary file");
            }
            INxStream* stream = CreateNxStreamOverFile(handle, false, true);
            const bool written = write(stream);
            const bool flushed = std::fflush(handle) == 0;
            stream->Release();
            if (!written)
                return std::string("writing failed");
            return flushed ? std::string() : Failure("writing failed");
        },
        why);
}
