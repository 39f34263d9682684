// Memory streams: a byte buffer that grows as it is written.

#include <algorithm>
#include <cstring>
#include <vector>

#include "nxstreamcore.h"

namespace {

class cNxMemStream final : public cNxStreamObject<INxBufStream> {
public:
    int32_t GetSize() override { return static_cast<int32_t>(m_Data.size()); }

protected:
    int64_t RawSize() const override { return static_cast<int64_t>(m_Data.size()); }

    int32_t RawRead(int64_t pos, void* buffer, int32_t size) override {
        const int64_t available = RawSize() - pos;
        if (pos < 0 || available <= 0)
            return 0;
        const int32_t count = static_cast<int32_t>(std::min<int64_t>(size, available));
        std::memcpy(buffer, m_Data.data() + pos, static_cast<size_t>(count));
        SetReadWindow(m_Data.data(), 0, RawSize());
        return count;
    }

    int32_t RawWrite(int64_t pos, const void* buffer, int32_t size) override {
        if (pos < 0)
            return 0;
        const size_t end = static_cast<size_t>(pos) + static_cast<size_t>(size);
        if (end > m_Data.size())
            m_Data.resize(end);
        std::memcpy(m_Data.data() + pos, buffer, static_cast<size_t>(size));
        return size;
    }

    bool CanRead() const override { return true; }
    bool CanWrite() const override { return true; }

private:
    std::vector<uint8_t> m_Data;
};

}  // namespace

// The size hint is not turned into an allocation: the undo recorder makes many
// small streams with a large hint.
INxBufStream* CreateEmptyNxBufStream(int /*flags*/, int32_t /*sizeHint*/) { return new cNxMemStream; }
