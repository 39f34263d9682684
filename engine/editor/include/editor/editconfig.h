// The editor configuration: which solid new brushes start as, the number of
// sides of round solids and the material new faces get. The values come from
// the configuration keys "solid_create_mode", "solid_side_count" and
// "default_material", read on every call so that a change takes effect at
// once; a key that is missing or has no integer value gives the default.
#pragma once

#include "quillon/iids.h"
#include "quillon/types.h"

// The start primitive of new solid brushes.
enum eSolidCreateMode {
    kSCM_Box = 0,
    kSCM_Wedge = 1,
    kSCM_Cylinder = 2,
    kSCM_Cone = 3,
};

struct IEditConfig : IUnknown {
    // An eSolidCreateMode value, as configured (not checked here).
    virtual int GetSolidCreateMode() = 0;
    // The side count of cylinders and cones, as configured.
    virtual int GetSideCount() = 0;
    // The material that new faces of solid brushes get.
    virtual int GetDefaultMaterial() = 0;
};

inline constexpr int kDefaultSolidCreateMode = kSCM_Box;
inline constexpr int kDefaultSideCount = 8;
inline constexpr int kDefaultMaterial = 1;

// Creates the editor configuration and makes it a member of the application
// object, which then answers IID_IEditConfig.
HRESULT EditConfigCreate();
