/*
 * Answers the three getters through ConfigInt, which asks g_pConfig anew each time and caches
 * nothing.
 */
#include "editor/editconfig.h"

#include "comtools/apis/aggmember.h"
#include "quillon/appmember.h"
#include "quillon/config.h"

namespace {

// The integer value of a configuration key, or the fallback.
int ConfigInt(const char* key, int fallback) {
    int value = 0;
    // Without a configuration object the fallback is used too. A value that is found goes back
    // unchecked: a solid_side_count of 0 gives 0, not 8.
    if (g_pConfig != nullptr && g_pConfig->GetInt(key, &value))
        return value;
    return fallback;
}

class cEditConfig final : public cCTCM1<IEditConfig, &IID_IEditConfig> {
public:
    int GetSolidCreateMode() override { return ConfigInt("solid_create_mode", kDefaultSolidCreateMode); }
    int GetSideCount() override { return ConfigInt("solid_side_count", kDefaultSideCount); }
    int GetDefaultMaterial() override { return ConfigInt("default_material", kDefaultMaterial); }
};

}  // namespace

HRESULT EditConfigCreate() { return AppRegisterMember(new cEditConfig, "Editor Config", 0x8000); }
