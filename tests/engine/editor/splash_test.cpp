/*
 * Checks which bitmaps the editor splash accepts and what it logs on showing and hiding.
 * MakeBitmap builds an image in memory from a sBitmapShape, Register files it under a fresh number
 * in a module private to the test, and EditorCreateSplash then loads it by that number. The
 * parameterized cases each bend one property of a fitting 400x300, 8-bit image. Results are read
 * both from the return codes and from the captured log.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "editor/splash.h"
#include "quillon/log.h"
#include "windows/windows.h"

namespace {

// The defaults describe a bitmap that is accepted, so a case needs to state just the field it
// changes.
struct sBitmapShape {
    int32_t width = 400;
    int32_t height = 300;
    uint16_t bitsPerPixel = 8;
    uint32_t compression = 0;
    const char* magic = "BM";
    int64_t sizeChange = 0;  // bytes added to (or cut from) the end
    uint32_t pixelOffsetChange = 0;
};

// Writes the lowest byte first, the order BMP headers use, whatever the host's own order. The
// caller must leave four bytes of room at `at`.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Lays out a 14-byte file header, a 40-byte info header, a palette of 256 four-byte entries and
// the pixel rows. The default shape has its pixels at 1078 and is 1078 + 400 * 300 = 121078 bytes
// long.
std::vector<uint8_t> MakeBitmap(const sBitmapShape& shape) {
    const uint32_t pixelOffset = 14 + 40 + 1024 + shape.pixelOffsetChange;
    // A negative height marks a top-down bitmap; the row count needs its magnitude, while the
    // header below keeps the sign.
    const int32_t rows = shape.height < 0 ? -shape.height : shape.height;
    // Rows are padded to a multiple of four bytes: a width of 399 at 8 bits gives (399 + 3) & ~3 =
    // 400.
    const size_t rowBytes = (static_cast<size_t>(shape.width) * shape.bitsPerPixel / 8 + 3) & ~size_t{3};
    std::vector<uint8_t> bytes(14 + 40 + 1024 + rowBytes * rows);
    // Resizing comes before the header is written, so the size field states the changed length. At
    // least 34 bytes must remain for the writes below; OnlyAHeader leaves 44.
    bytes.resize(static_cast<size_t>(static_cast<int64_t>(bytes.size()) + shape.sizeChange));
    bytes[0] = static_cast<uint8_t>(shape.magic[0]);
    bytes[1] = static_cast<uint8_t>(shape.magic[1]);
    PutU32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    PutU32(bytes, 10, pixelOffset);
    PutU32(bytes, 14, 40);
    PutU32(bytes, 18, static_cast<uint32_t>(shape.width));
    PutU32(bytes, 22, static_cast<uint32_t>(shape.height));
    bytes[26] = 1;
    bytes[28] = static_cast<uint8_t>(shape.bitsPerPixel);
    PutU32(bytes, 30, shape.compression);
    return bytes;
}

// A module of the test's own, so that its resources do not meet the program's.
char g_TestModule;
// The variable's address is the handle; its content is never used.
HMODULE TestModule() { return &g_TestModule; }

// Registered resources must outlive every lookup.
std::list<std::vector<uint8_t>> g_Kept;

int Register(const std::vector<uint8_t>& bytes) {
    // Numbers start at 1000 and are not reused, which keeps 129 free for the missing-resource
    // test.
    static int next = 1000;
    g_Kept.push_back(bytes);
    WinRegisterResource(TestModule(), next, g_Kept.back().data(), g_Kept.back().size());
    return next++;
}

struct sSplashCase {
    const char* name;
    sBitmapShape shape;
    bool shown;
};

class cSplashTest : public ::testing::TestWithParam<sSplashCase> {
protected:
    // Hides a splash that a failed test left up, so that it does not reach the next case.
    void TearDown() override { EditorDestroySplash(); }
    cConsoleCapture m_Log{cConsoleCapture::kLog};
};

TEST_P(cSplashTest, OnlyAFittingBitmapIsShown) {
    const int id = Register(MakeBitmap(GetParam().shape));

    const HRESULT hr = EditorCreateSplash(TestModule(), id);

    const bool shown = m_Log.Text().find("Editor splash shown") != std::string::npos;
    EXPECT_EQ(hr == S_OK, GetParam().shown);
    EXPECT_EQ(shown, GetParam().shown) << m_Log.Text();
    // Destroying returns S_OK only if something was up, which confirms independently of the log
    // whether the splash was shown.
    EXPECT_EQ(EditorDestroySplash() == S_OK, GetParam().shown);
}

// Takes a plain function pointer, to which the lambdas below convert because they capture nothing.
sBitmapShape Shape(void (*change)(sBitmapShape&)) {
    sBitmapShape shape;
    change(shape);
    return shape;
}

INSTANTIATE_TEST_SUITE_P(
    Bitmaps, cSplashTest,
    ::testing::Values(
        sSplashCase{"Fitting", {}, true}, sSplashCase{"TopDown", Shape([](sBitmapShape& s) { s.height = -300; }), true},
        sSplashCase{"TrailingBytes", Shape([](sBitmapShape& s) { s.sizeChange = 16; }), true},
        sSplashCase{"Narrow", Shape([](sBitmapShape& s) { s.width = 399; }), false},
        sSplashCase{"Tall", Shape([](sBitmapShape& s) { s.height = 301; }), false},
        sSplashCase{"TrueColour", Shape([](sBitmapShape& s) { s.bitsPerPixel = 24; }), false},
        sSplashCase{"Compressed", Shape([](sBitmapShape& s) { s.compression = 1; }), false},
        sSplashCase{"NotABitmap", Shape([](sBitmapShape& s) { s.magic = "PK"; }), false},
        sSplashCase{"CutPixels", Shape([](sBitmapShape& s) { s.sizeChange = -1; }), false},
        sSplashCase{"PixelsPastTheEnd", Shape([](sBitmapShape& s) { s.pixelOffsetChange = 0x7FFFFFF0u; }), false},
        sSplashCase{"OnlyAHeader", Shape([](sBitmapShape& s) { s.sizeChange = -(1024 + 400 * 300 + 10); }), false}),
    [](const ::testing::TestParamInfo<sSplashCase>& info) { return info.param.name; });

TEST(SplashTest, AMissingResourceIsReportedAndNothingShown) {
    cConsoleCapture log(cConsoleCapture::kLog);
    EXPECT_EQ(EditorCreateSplash(TestModule(), 129), E_FAIL);
    EXPECT_NE(log.Text().find("bitmap 129 is missing"), std::string::npos) << log.Text();
    EXPECT_EQ(EditorDestroySplash(), S_FALSE);
    EXPECT_EQ(log.Text().find("hidden"), std::string::npos);
}

// The second destroy must return S_FALSE and log nothing; comparing the whole text also catches an
// extra line.
TEST(SplashTest, ShownThenHiddenOnce) {
    const int id = Register(MakeBitmap({}));
    cConsoleCapture log(cConsoleCapture::kLog);
    EXPECT_EQ(EditorCreateSplash(TestModule(), id), S_OK);
    EXPECT_EQ(EditorDestroySplash(), S_OK);
    EXPECT_EQ(EditorDestroySplash(), S_FALSE);
    EXPECT_EQ(log.Text(), "Editor splash shown (bitmap " + std::to_string(id) + ", 400x300).\nEditor splash hidden.\n");
}

}  // namespace
