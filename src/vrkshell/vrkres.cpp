// The program's resources: the splash bitmap, drawn at build time
// (vrk_splashgen), is embedded here and filed with the windows layer under the
// program's module handle before the program's main code runs.
#include <cstddef>

#include "vrkshell.h"
#include "windows/windows.h"

#ifndef VRK_SPLASH_BMP
#error "VRK_SPLASH_BMP must name the generated splash bitmap"
#endif

__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    ".global vrk_splash_bmp\n"
    ".hidden vrk_splash_bmp\n"
    "vrk_splash_bmp:\n"
    ".incbin \"" VRK_SPLASH_BMP
    "\"\n"
    ".global vrk_splash_bmp_end\n"
    ".hidden vrk_splash_bmp_end\n"
    "vrk_splash_bmp_end:\n"
    ".previous\n");

extern "C" const unsigned char vrk_splash_bmp[];
extern "C" const unsigned char vrk_splash_bmp_end[];

namespace {

struct sResourceRegistration {
    sResourceRegistration() {
        WinRegisterResource(GetModuleHandleA(nullptr), kSplashBitmapResource, vrk_splash_bmp,
                            static_cast<size_t>(vrk_splash_bmp_end - vrk_splash_bmp));
    }
} g_ResourceRegistration;

}  // namespace
