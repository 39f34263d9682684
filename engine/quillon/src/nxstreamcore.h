// The shared part of the core library's streams: position, bounds and blocks
// over the positional raw access that each kind of stream supplies, and the
// reference-counted object that presents it as an interface.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "le32.h"
#include "quillon/iids.h"
#include "quillon/nxstream.h"

class cNxStreamCore {
public:
    virtual ~cNxStreamCore() = default;

    // Reads within the window (see SetReadWindow) are copied here, all others
    // go through ReadThrough.
    int32_t Read(void* buffer, int32_t size) {
        if (buffer == nullptr || size <= 0 || m_Pos < m_WindowStart || size > m_FastReadEnd - m_Pos)
            return ReadThrough(buffer, size);
        const uint8_t* from = m_pWindow + (m_Pos - m_WindowStart);
        // Most reads are of one stored value: copied without a call.
        if (size == 4)
            std::memcpy(buffer, from, 4);
        else
            std::memcpy(buffer, from, static_cast<size_t>(size));
        m_Pos += size;
        m_Reading = true;
        return size;
    }
    int32_t Write(const void* buffer, int32_t size);
    HRESULT Seek(int32_t offset, int32_t origin);
    HRESULT OpenBlock(const char* tag, sVersionNum* version);
    HRESULT CloseBlock();

protected:
    // Bytes the stream holds (a stream never holds more than INT32_MAX).
    virtual int64_t RawSize() const = 0;
    // Reads or writes at an absolute position; returns the bytes moved.
    virtual int32_t RawRead(int64_t pos, void* buffer, int32_t size) = 0;
    virtual int32_t RawWrite(int64_t pos, const void* buffer, int32_t size) = 0;
    virtual bool CanRead() const = 0;
    virtual bool CanWrite() const = 0;

    // A readable kind of stream may show the core `size` bytes it holds in
    // memory at `data`, the stream's bytes from position `start` on: reads
    // that lie within them (and within the open block) are copied from there
    // without a call into the raw access. The core forgets them at the next
    // write.
    void SetReadWindow(const uint8_t* data, int64_t start, int64_t size);

private:
    struct sOpenBlock {
        bool writing;
        int64_t headerPos;  // where the tag starts
        int64_t dataPos;    // where the contents start
        int64_t end;        // reading: the end of the contents; writing: the furthest byte written
    };

    int32_t ReadThrough(void* buffer, int32_t size);
    int64_t ReadLimit() const;
    // Brings the end of the fast reads up to date with the window and the
    // open blocks; DropReadWindow forgets the window.
    void UpdateFastReadEnd();
    void DropReadWindow();
    int32_t WriteAt(int64_t pos, const void* buffer, int32_t size);
    HRESULT OpenBlockForWrite(const char* tag, const sVersionNum* version);
    HRESULT OpenBlockForRead(const char* tag, sVersionNum* version);

    int64_t m_Pos = 0;
    // Whether the last positioning was a read or a seek (rather than a write):
    // a stream that can do both then reads its blocks.
    bool m_Reading = false;
    std::vector<sOpenBlock> m_Blocks;
    const uint8_t* m_pWindow = nullptr;
    int64_t m_WindowStart = 0;
    int64_t m_WindowEnd = 0;
    // Reads from m_WindowStart up to here are served from the window.
    int64_t m_FastReadEnd = 0;
};

// The interface object over a stream core: reference count (1 at creation, the
// last Release deletes it) and the interface queries.
template <class Interface>
class cNxStreamObject : public Interface, protected cNxStreamCore {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_NOINTERFACE;
        bool known = IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_INxStream);
        if constexpr (std::is_base_of_v<INxBufStream, Interface>)
            known = known || IsEqualGUID(riid, IID_INxBufStream);
        if (!known) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_RefCount; }
    ULONG Release() override {
        const ULONG count = --m_RefCount;
        if (count == 0)
            delete this;
        return count;
    }

    int32_t Read(void* buffer, int32_t size) override { return cNxStreamCore::Read(buffer, size); }
    int32_t Write(const void* buffer, int32_t size) override { return cNxStreamCore::Write(buffer, size); }
    HRESULT Seek(int32_t offset, int32_t origin) override { return cNxStreamCore::Seek(offset, origin); }
    HRESULT OpenBlock(const char* tag, sVersionNum* version) override { return cNxStreamCore::OpenBlock(tag, version); }
    HRESULT CloseBlock() override { return cNxStreamCore::CloseBlock(); }

protected:
    cNxStreamObject() = default;
    virtual ~cNxStreamObject() = default;

private:
    ULONG m_RefCount = 1;
};
