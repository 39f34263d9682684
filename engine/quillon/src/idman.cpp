// ID managers. The issuable IDs are kept as ordered ranges, so that the lowest
// free ID, a test and a change each take logarithmic time however many IDs
// are used and however they are scattered.

#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_map>
#include <vector>

#include "comtools/apis/objmodel.h"
#include "le32.h"
#include "quillon/critmsg.h"
#include "quillon/idman.h"
#include "quillon/iids.h"

namespace {

// IDs read from a stream are taken in slices of this many, so that a damaged
// count costs no more memory than the stream really holds.
constexpr int32_t kReadSlice = 4096;

class cIDManager final : public cCTSAO1<IIDManager, &IID_IIDManager> {
public:
    cIDManager(int32_t firstID, int32_t lastID) : m_FirstID(firstID), m_LastID(lastID) { Reset(); }

    HRESULT Reset() override {
        // A manager that has every ID free keeps its one range.
        const bool allFree =
            m_Free.size() == 1 && m_Free.begin()->second == m_FirstID && m_Free.begin()->first == m_LastID;
        if (!allFree) {
            m_Free.clear();
            m_Free.emplace(m_LastID, m_FirstID);
        }
        m_FreeCount = RangeSize();
        m_HeldBack.clear();
        m_StoredToLive.clear();
        m_Loaded.clear();
        return S_OK;
    }

    HRESULT MarkUsed(int32_t id) override {
        if (!InRange(id))
            return E_FAIL;
        if (auto held = HeldBack(id); held != m_HeldBack.end()) {
            if (held->second)
                return S_FALSE;
            held->second = true;
            return S_OK;
        }
        return TakeFree(id) ? S_OK : S_FALSE;
    }

    int32_t NewID() override {
        if (m_Free.empty())
            return -1;
        const int32_t id = m_Free.begin()->second;
        TakeFree(id);
        return id;
    }

    HRESULT FreeID(int32_t id) override {
        if (!InRange(id))
            return S_FALSE;
        if (auto held = HeldBack(id); held != m_HeldBack.end()) {
            if (!held->second)
                return S_FALSE;
            held->second = false;
            return S_OK;
        }
        if (IsFree(id))
            return S_FALSE;
        GiveBack(id);
        return S_OK;
    }

    BOOL IsUsed(int32_t id) override {
        if (!InRange(id))
            return FALSE;
        if (auto held = HeldBack(id); held != m_HeldBack.end())
            return held->second ? TRUE : FALSE;
        return IsFree(id) ? FALSE : TRUE;
    }

    HRESULT NoteUndo(int32_t id, int32_t kind) override {
        if (!InRange(id) || (kind != 0 && kind != 1))
            return E_FAIL;
        if (kind == 0 || m_HeldBack.count(id))
            return S_OK;
        const bool used = !TakeFree(id);
        m_HeldBack.emplace(id, used);
        return S_OK;
    }

    HRESULT ForgetUndo(int32_t id) override {
        const auto held = m_HeldBack.find(id);
        if (held == m_HeldBack.end())
            return S_FALSE;
        const bool used = held->second;
        m_HeldBack.erase(held);
        if (!used)
            GiveBack(id);
        return S_OK;
    }

    HRESULT Write(INxStream* stream) override {
        if (!stream)
            return E_FAIL;
        std::vector<int32_t> used;
        used.reserve(static_cast<size_t>(RangeSize() - m_FreeCount));
        int64_t next = m_FirstID;
        auto addUsedUpTo = [&](int64_t end) {  // the IDs from next to end - 1 are not issuable
            for (; next < end; ++next) {
                const int32_t id = static_cast<int32_t>(next);
                const auto held = HeldBack(id);
                if (held == m_HeldBack.end() || held->second)
                    used.push_back(id);
            }
        };
        for (const auto& [last, first] : m_Free) {
            addUsedUpTo(first);
            next = static_cast<int64_t>(last) + 1;
        }
        addUsedUpTo(static_cast<int64_t>(m_LastID) + 1);

        std::vector<uint8_t> bytes(4 * (used.size() + 1));
        StoreLE32(bytes.data(), static_cast<uint32_t>(used.size()));
        for (size_t i = 0; i < used.size(); ++i)
            StoreLE32(&bytes[4 * (i + 1)], static_cast<uint32_t>(used[i]));
        const int32_t size = static_cast<int32_t>(bytes.size());
        return stream->Write(bytes.data(), size) == size ? S_OK : E_FAIL;
    }

    HRESULT Read(INxStream* stream) override {
        if (!stream)
            return E_FAIL;
        int32_t bytesRead = 0;
        std::vector<int32_t> stored;
        const HRESULT result = ReadStoredIDs(stream, &stored, &bytesRead);
        if (FAILED(result)) {
            stream->Seek(-bytesRead, 1);
            return result;
        }

        // A stored ID that is free keeps its value; the others (in use or held
        // back) are renumbered once all kept ones are taken, so that no fresh
        // ID can be one that a later stored ID keeps.
        std::vector<int32_t> renumbered;
        int64_t kept = 0;
        for (const int32_t id : stored) {
            if (IsFree(id))
                ++kept;
            else
                renumbered.push_back(id);
        }
        if (static_cast<int64_t>(renumbered.size()) > m_FreeCount - kept) {
            CriticalMsg("Not enough free IDs for the IDs read from the stream");
            stream->Seek(-bytesRead, 1);
            return E_FAIL;
        }
        m_StoredToLive.clear();
        m_Loaded.clear();
        m_Loaded.reserve(stored.size());
        for (const int32_t id : stored)
            if (TakeFree(id))
                m_Loaded.push_back(id);
        for (const int32_t id : renumbered) {
            const int32_t live = NewID();
            m_StoredToLive[id] = live;
            m_Loaded.push_back(live);
        }
        // A list that a save wrote is in order already.
        if (!std::is_sorted(m_Loaded.begin(), m_Loaded.end()))
            std::sort(m_Loaded.begin(), m_Loaded.end());
        m_LoadedHint = 0;
        return S_OK;
    }

    int32_t MapStoredID(int32_t storedID) override {
        // Mostly nothing was renumbered: an empty table is not hashed into.
        if (m_StoredToLive.empty())
            return storedID;
        const auto mapped = m_StoredToLive.find(storedID);
        return mapped == m_StoredToLive.end() ? storedID : mapped->second;
    }

    HRESULT EndLoad() override {
        m_StoredToLive.clear();
        m_Loaded.clear();
        m_Loaded.shrink_to_fit();
        return S_OK;
    }

    BOOL IsLoadedID(int32_t id) override {
        // A load asks for its IDs mostly in their order: the one after the
        // last found is tried before the search.
        if (m_LoadedHint < m_Loaded.size() && m_Loaded[m_LoadedHint] == id) {
            ++m_LoadedHint;
            return TRUE;
        }
        const auto found = std::lower_bound(m_Loaded.begin(), m_Loaded.end(), id);
        if (found == m_Loaded.end() || *found != id)
            return FALSE;
        m_LoadedHint = static_cast<size_t>(found - m_Loaded.begin()) + 1;
        return TRUE;
    }

    HRESULT CancelLoad() override {
        for (const int32_t id : m_Loaded)
            FreeID(id);
        return EndLoad();
    }

private:
    int64_t RangeSize() const { return static_cast<int64_t>(m_LastID) - m_FirstID + 1; }
    bool InRange(int32_t id) const { return id >= m_FirstID && id <= m_LastID; }

    // The IDs held back for an undo: mostly none, and an empty table is not
    // hashed into.
    std::unordered_map<int32_t, bool>::iterator HeldBack(int32_t id) {
        return m_HeldBack.empty() ? m_HeldBack.end() : m_HeldBack.find(id);
    }

    // The free range holding the ID, or the end.
    std::map<int32_t, int32_t>::iterator FreeRangeOf(int32_t id) {
        const auto range = m_Free.lower_bound(id);
        return range != m_Free.end() && range->second <= id ? range : m_Free.end();
    }

    bool IsFree(int32_t id) { return FreeRangeOf(id) != m_Free.end(); }

    // Takes the ID out of the issuable ones; false when it was not among them.
    // The IDs are taken mostly from the front of a range (NewID, a load in
    // order), which changes only the range's first ID; a range whose last ID
    // changes is re-keyed in place (extract and insert) rather than rebuilt.
    bool TakeFree(int32_t id) {
        const auto range = FreeRangeOf(id);
        if (range == m_Free.end())
            return false;
        const int32_t last = range->first;
        const int32_t first = range->second;
        if (first == last) {
            m_Free.erase(range);
        } else if (id == first) {
            range->second = id + 1;
        } else if (id == last) {
            auto node = m_Free.extract(range);
            node.key() = id - 1;
            m_Free.insert(std::move(node));
        } else {
            range->second = id + 1;
            m_Free.emplace_hint(range, id - 1, first);
        }
        --m_FreeCount;
        return true;
    }

    // Makes an ID issuable again, joining it to the ranges beside it.
    void GiveBack(int32_t id) {
        const auto after = m_Free.lower_bound(id);
        const bool joinsAfter = after != m_Free.end() && after->second - 1 == id;
        const auto before = after == m_Free.begin() ? m_Free.end() : std::prev(after);
        const bool joinsBefore = before != m_Free.end() && before->first + 1 == id;
        if (joinsBefore && joinsAfter) {
            after->second = before->second;
            m_Free.erase(before);
        } else if (joinsBefore) {
            auto node = m_Free.extract(before);
            node.key() = id;
            m_Free.insert(after, std::move(node));
        } else if (joinsAfter) {
            after->second = id;
        } else {
            m_Free.emplace_hint(after, id, id);
        }
        ++m_FreeCount;
    }

    // Reads a stored list (count, then the IDs) and checks it before anything
    // changes; *bytesRead tells how far the stream was read.
    HRESULT ReadStoredIDs(INxStream* stream, std::vector<int32_t>* stored, int32_t* bytesRead) {
        uint8_t bytes[4 * kReadSlice];
        *bytesRead = stream->Read(bytes, 4);
        if (*bytesRead != 4) {
            CriticalMsg("ID list in stream is cut short");
            return E_FAIL;
        }
        const int32_t count = static_cast<int32_t>(LoadLE32(bytes));
        if (count < 0 || count > RangeSize()) {
            CriticalMsg("ID list in stream is damaged: bad count");
            return E_FAIL;
        }
        while (static_cast<int32_t>(stored->size()) < count) {
            const int32_t want = std::min<int32_t>(kReadSlice, count - static_cast<int32_t>(stored->size()));
            const int32_t got = stream->Read(bytes, 4 * want);
            *bytesRead += got;
            if (got != 4 * want) {
                CriticalMsg("ID list in stream is cut short");
                return E_FAIL;
            }
            for (int32_t i = 0; i < want; ++i)
                stored->push_back(static_cast<int32_t>(LoadLE32(bytes + 4 * i)));
        }
        // A list that a save wrote is in order already: checked as it stands.
        std::vector<int32_t> copy;
        const std::vector<int32_t>* ordered = stored;
        if (!std::is_sorted(stored->begin(), stored->end())) {
            copy = *stored;
            std::sort(copy.begin(), copy.end());
            ordered = &copy;
        }
        const std::vector<int32_t>& sorted = *ordered;
        const bool outOfRange = !sorted.empty() && (!InRange(sorted.front()) || !InRange(sorted.back()));
        if (outOfRange || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
            CriticalMsg("ID list in stream is damaged: ID out of range or repeated");
            return E_FAIL;
        }
        return S_OK;
    }

    const int32_t m_FirstID;
    const int32_t m_LastID;
    // The issuable IDs: last -> first of each range, inclusive.
    std::map<int32_t, int32_t> m_Free;
    int64_t m_FreeCount = 0;
    // IDs whose destruction may be undone -> whether the ID is in use.
    std::unordered_map<int32_t, bool> m_HeldBack;
    // The stored IDs of the last Read that got another value.
    std::unordered_map<int32_t, int32_t> m_StoredToLive;
    // The live IDs the last Read took, in ascending order, until its load
    // ends.
    std::vector<int32_t> m_Loaded;
    // Where IsLoadedID looks first: just after the ID it found last.
    size_t m_LoadedHint = 0;
};

}  // namespace

IIDManager* CreateIDManager(eIDSpaceType /*type*/, int32_t firstID, int32_t lastID) {
    if (firstID < 0 || lastID < firstID)
        return nullptr;
    return new cIDManager(firstID, lastID);
}
