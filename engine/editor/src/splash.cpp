// The editor splash: checks the program's splash bitmap and reports on the log
// when it is shown and hidden (there is no screen to draw it on).
#include <cstddef>
#include <cstdint>

#include "editor/splash.h"
#include "quillon/log.h"
#include "windows/windows.h"

namespace {

constexpr int32_t kSplashWidth = 400;
constexpr int32_t kSplashHeight = 300;
constexpr int kSplashBitsPerPixel = 8;
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

bool g_fSplashShown = false;

uint32_t ReadU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A bitmap file of the splash's size and depth whose pixel rows lie within
// the resource; every offset and size is checked against the resource size.
bool IsSplashBitmap(const sWinResource& resource) {
    const uint8_t* bytes = static_cast<const uint8_t*>(resource.data);
    const size_t size = resource.size;
    if (!bytes || size < kFileHeaderSize + kInfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    const uint32_t pixelOffset = ReadU32(bytes + 10);
    const uint8_t* info = bytes + kFileHeaderSize;
    const int32_t width = static_cast<int32_t>(ReadU32(info + 4));
    const int32_t height = static_cast<int32_t>(ReadU32(info + 8));
    if (ReadU32(info) < kInfoHeaderSize || width != kSplashWidth ||
        (height != kSplashHeight && height != -kSplashHeight) || ReadU16(info + 12) != 1 ||
        ReadU16(info + 14) != kSplashBitsPerPixel || ReadU32(info + 16) != 0)
        return false;
    const size_t rowBytes = (kSplashWidth * kSplashBitsPerPixel / 8 + 3) & ~size_t{3};
    return pixelOffset >= kFileHeaderSize + kInfoHeaderSize && pixelOffset <= size &&
           size - pixelOffset >= rowBytes * kSplashHeight;
}

}  // namespace

HRESULT EditorCreateSplash(HINSTANCE module, int bitmapID) {
    const sWinResource* resource = WinFindResource(module, bitmapID);
    if (!resource || !IsSplashBitmap(*resource)) {
        LogWriteFullFmtFileLine(kLogSeverityError, &cLogChannel::gm_Channels[0], __FILE__, __LINE__,
                                "Editor splash: bitmap %d is missing or not a %dx%d bitmap of %d bits per pixel\n",
                                bitmapID, kSplashWidth, kSplashHeight, kSplashBitsPerPixel);
        return E_FAIL;
    }
    g_fSplashShown = true;
    LogInfo("Editor splash shown (bitmap %d, %dx%d).\n", bitmapID, kSplashWidth, kSplashHeight);
    return S_OK;
}

HRESULT EditorDestroySplash() {
    if (!g_fSplashShown)
        return S_FALSE;
    g_fSplashShown = false;
    LogInfo("Editor splash hidden.\n");
    return S_OK;
}
