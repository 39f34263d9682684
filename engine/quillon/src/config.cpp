// The configuration object behind g_pConfig. Keys are compared without regard
// to ASCII case; a key may carry a value or none. The object is released by
// ConfigDestroy or, at the latest, by a static destructor of this file at
// process exit.
#include "quillon/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "comtools/apis/objmodel.h"
#include "parseint.h"

IConfig* g_pConfig = nullptr;

namespace {

const char* const kWhitespace = " \t\r\n\f\v";

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(kWhitespace);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(kWhitespace);
    return text.substr(first, last - first + 1);
}

std::string FoldCase(std::string_view key) {
    std::string folded(key);
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// The whole of a regular file. A source that is no regular file (a folder, a
// device such as /dev/zero, a named pipe) is not read: it could hand out data
// without end or block the program. It is opened without blocking and checked
// on the open descriptor, so that it cannot be swapped between check and read.
HRESULT ReadRegularFile(const char* path, std::string& text) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return S_FALSE;
    struct stat info;
    HRESULT hr = S_OK;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        hr = E_FAIL;
    } else {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof(buffer))) != 0) {
            if (n > 0)
                text.append(buffer, static_cast<size_t>(n));
            else if (errno != EINTR) {
                hr = S_FALSE;
                break;
            }
        }
    }
    ::close(fd);
    return hr;
}

class cConfig final : public cCTSAO1<IConfig, &IID_IConfig> {
public:
    // One line: a key, then optionally whitespace and a value. Empty lines and
    // lines starting with ';' or '#' are ignored.
    HRESULT ReadFile(const cFileSpec& file) override {
        std::string text;
        const HRESULT hr = ReadRegularFile(file.GetName(), text);
        if (hr != S_OK)
            return hr;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            const std::string_view entry = Trim(line);
            if (entry.empty() || entry[0] == ';' || entry[0] == '#')
                continue;
            const size_t split = entry.find_first_of(kWhitespace);
            if (split == std::string_view::npos)
                Store(entry, {}, false);
            else
                Store(entry.substr(0, split), Trim(entry.substr(split)), true);
        }
        return S_OK;
    }

    HRESULT EndFiles() override { return S_OK; }

    // Each token is "key" or "key=value".
    HRESULT SetCommandLine(int argc, char** argv) override {
        if (!argv)
            return S_FALSE;
        for (int i = 1; i < argc && argv[i]; ++i) {
            const std::string_view token = Trim(argv[i]);
            const size_t eq = token.find('=');
            if (eq == std::string_view::npos)
                Store(token, {}, false);
            else
                Store(Trim(token.substr(0, eq)), Trim(token.substr(eq + 1)), true);
        }
        return S_OK;
    }

    BOOL IsSet(const char* key) override { return Find(key) ? TRUE : FALSE; }

    BOOL GetInt(const char* key, int* value) override {
        const sValue* found = Find(key);
        if (!found || !value || !found->hasValue)
            return FALSE;
        return ParseInt(found->text, value) ? TRUE : FALSE;
    }

    BOOL GetString(const char* key, char* buffer, int size) override {
        const sValue* found = Find(key);
        if (!found || !buffer || size <= 0)
            return FALSE;
        const size_t n = std::min(found->text.size(), static_cast<size_t>(size - 1));
        found->text.copy(buffer, n);
        buffer[n] = '\0';
        return TRUE;
    }

    HRESULT Finish() override { return S_OK; }

    HRESULT Set(const char* key, const char* value) override {
        if (!key || Trim(key).empty())
            return E_FAIL;
        Store(Trim(key), value ? Trim(value) : std::string_view(), value != nullptr);
        return S_OK;
    }

private:
    struct sValue {
        std::string text;
        bool hasValue;
    };

    void Store(std::string_view key, std::string_view value, bool hasValue) {
        if (key.empty())
            return;
        m_Keys[FoldCase(key)] = sValue{std::string(value), hasValue};
    }

    const sValue* Find(const char* key) const {
        if (!key)
            return nullptr;
        const auto it = m_Keys.find(FoldCase(key));
        return it == m_Keys.end() ? nullptr : &it->second;
    }

    std::map<std::string, sValue> m_Keys;
};

// Releases the configuration object at process exit if nobody did before.
struct sConfigReleaser {
    ~sConfigReleaser() { ConfigDestroy(); }
} g_ConfigReleaser;

}  // namespace

HRESULT ConfigCreate(const cFileSpec& file) {
    HRESULT hr = S_OK;
    if (!g_pConfig)
        g_pConfig = new cConfig;
    else
        hr = S_FALSE;
    const HRESULT read = g_pConfig->ReadFile(file);
    return FAILED(read) ? read : hr;
}

void ConfigDestroy() {
    if (!g_pConfig)
        return;
    IConfig* config = g_pConfig;
    g_pConfig = nullptr;
    config->Release();
}
