// The randomizer: a small deterministic generator (SplitMix64), so that the
// same kind always gives the same sequence.
#include <cstdint>

#include "comtools/apis/objmodel.h"
#include "quillon/misc.h"

cAutoIPtr<IRandomizer> g_pRand;

namespace {

class cRandomizer final : public cCTSAO1<IRandomizer, &IID_IRandomizer> {
public:
    explicit cRandomizer(uint32_t seed) { Seed(seed); }

    int32_t Next() override {
        m_State += 0x9E3779B97F4A7C15ull;
        uint64_t z = m_State;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<int32_t>(z >> 33);
    }

    void Seed(uint32_t seed) override { m_State = seed; }

private:
    uint64_t m_State = 0;
};

}  // namespace

IRandomizer* CreateRandomizer(int kind) { return new cRandomizer(static_cast<uint32_t>(kind)); }
