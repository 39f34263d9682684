// Draws the program's splash picture and writes it as a Windows bitmap file:
// 400 by 300 pixels, 8 bits per pixel, bottom-up rows. A twilight gradient,
// a painted stroke that ends in a paintbrush, and the name "vrk".
//
// Usage: vrk_splashgen <output.bmp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr double kPi = 3.14159265358979323846;

// Palette ranges: each is a ramp from a dark to a light colour.
struct sRamp {
    int first, count;
    double from[3], to[3];
};
constexpr sRamp kSky = {0, 128, {26, 30, 74}, {240, 170, 122}};
constexpr sRamp kPaint = {128, 64, {16, 92, 108}, {150, 236, 222}};
constexpr sRamp kWood = {192, 32, {86, 46, 22}, {206, 146, 84}};
constexpr sRamp kMetal = {224, 16, {96, 100, 108}, {232, 234, 238}};
constexpr sRamp kCream = {240, 16, {200, 190, 170}, {255, 250, 236}};

std::vector<uint8_t> g_Pixels(kWidth* kHeight);  // top row first

// The ramp's entry at t in [0, 1].
uint8_t Shade(const sRamp& ramp, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return static_cast<uint8_t>(ramp.first + static_cast<int>(std::lround(t * (ramp.count - 1))));
}

void Put(int x, int y, uint8_t index) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
        g_Pixels[y * kWidth + x] = index;
}

void DrawSky() {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            Put(x, y, Shade(kSky, (y + 0.25 * x) / (kHeight + 0.25 * kWidth)));
}

double StrokeCentre(double x) { return 200.0 + 28.0 * std::sin(x / kWidth * 2.0 * kPi + 0.6); }

constexpr double kStrokeStart = 36.0;
constexpr double kStrokeEnd = 318.0;

// A wavy band of paint, thick in the middle and thin at both ends, with
// bristle streaks along it.
void DrawStroke() {
    for (int x = static_cast<int>(kStrokeStart); x <= static_cast<int>(kStrokeEnd); ++x) {
        const double along = (x - kStrokeStart) / (kStrokeEnd - kStrokeStart);
        const double half = 4.0 + 16.0 * std::sin(kPi * std::pow(along, 0.8));
        const double centre = StrokeCentre(x);
        for (int y = static_cast<int>(centre - half); y <= static_cast<int>(centre + half); ++y) {
            const double across = (y - centre) / half;  // -1 to 1
            if (std::fabs(across) > 1.0)
                continue;
            const double streak = 0.12 * std::sin(across * 23.0 + along * 3.0);
            Put(x, y, Shade(kPaint, 0.85 - 0.55 * (across + 1.0) / 2.0 + streak));
        }
    }
}

// The paintbrush, its bristle tip at the end of the stroke, its handle rising
// to the upper right: bristles, metal ferrule, wooden handle.
void DrawBrush() {
    const double tipX = kStrokeEnd + 4.0, tipY = StrokeCentre(kStrokeEnd) - 2.0;
    const double dirX = std::cos(-1.05), dirY = std::sin(-1.05);  // towards the handle
    const double length = 190.0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double dx = x - tipX, dy = y - tipY;
            const double t = dx * dirX + dy * dirY;   // along the brush
            const double s = -dx * dirY + dy * dirX;  // across it
            if (t < 0.0 || t > length)
                continue;
            double half;
            const sRamp* ramp;
            if (t < 36.0) {
                half = 2.5 + 5.5 * std::sqrt(t / 36.0);
                ramp = &kPaint;
            } else if (t < 62.0) {
                half = 8.5;
                ramp = &kMetal;
            } else {
                half = 6.5 - 2.0 * (t - 62.0) / (length - 62.0);
                const double end = length - t;  // round the handle's end
                if (end < half)
                    half = std::sqrt(std::max(0.0, half * half - (half - end) * (half - end)));
                ramp = &kWood;
            }
            const double across = s / half;
            if (std::fabs(across) > 1.0)
                continue;
            // Lit from the upper left: a cylinder's highlight off its middle.
            double light = 0.35 + 0.65 * std::sqrt(1.0 - across * across) - 0.2 * across;
            if (ramp == &kPaint)
                light = 0.25 + 0.5 * light + 0.1 * std::sin(s * 2.2);
            Put(x, y, Shade(*ramp, light));
        }
    }
}

// "vrk" in a 5 by 7 pixel font, scaled, with a shadow.
void DrawName() {
    static const char* const kGlyphs[3][7] = {
        {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."},
        {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."},
        {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."},
    };
    constexpr int kScale = 7, kLeft = 34, kTop = 34, kAdvance = 6 * kScale;
    for (int pass = 0; pass < 2; ++pass) {
        const int offset = pass == 0 ? 4 : 0;
        for (int g = 0; g < 3; ++g)
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col) {
                    if (kGlyphs[g][row][col] != '#')
                        continue;
                    for (int py = 0; py < kScale; ++py)
                        for (int px = 0; px < kScale; ++px) {
                            const int x = kLeft + g * kAdvance + col * kScale + px + offset;
                            const int y = kTop + row * kScale + py + offset;
                            Put(x, y, pass == 0 ? Shade(kSky, 0.02) : Shade(kCream, 1.0 - 0.5 * py / kScale));
                        }
                }
    }
}

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

std::vector<uint8_t> EncodeBitmap() {
    constexpr uint32_t kPaletteSize = 256 * 4;
    constexpr uint32_t kPixelOffset = 14 + 40 + kPaletteSize;
    constexpr uint32_t kRowBytes = (kWidth + 3) & ~3u;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    PutU32(out, kPixelOffset + kRowBytes * kHeight);
    PutU32(out, 0);
    PutU32(out, kPixelOffset);
    PutU32(out, 40);
    PutU32(out, kWidth);
    PutU32(out, kHeight);
    PutU16(out, 1);
    PutU16(out, 8);
    PutU32(out, 0);  // no compression
    PutU32(out, kRowBytes * kHeight);
    PutU32(out, 2835);  // 72 dots per inch
    PutU32(out, 2835);
    PutU32(out, 256);
    PutU32(out, 0);
    std::vector<uint8_t> palette(kPaletteSize, 0);
    for (const sRamp& ramp : {kSky, kPaint, kWood, kMetal, kCream})
        for (int i = 0; i < ramp.count; ++i) {
            const double t = ramp.count > 1 ? static_cast<double>(i) / (ramp.count - 1) : 0.0;
            for (int c = 0; c < 3; ++c)  // stored blue, green, red
                palette[(ramp.first + i) * 4 + (2 - c)] =
                    static_cast<uint8_t>(std::lround(ramp.from[c] + t * (ramp.to[c] - ramp.from[c])));
        }
    out.insert(out.end(), palette.begin(), palette.end());
    for (int y = kHeight - 1; y >= 0; --y) {
        out.insert(out.end(), g_Pixels.begin() + y * kWidth, g_Pixels.begin() + (y + 1) * kWidth);
        out.insert(out.end(), kRowBytes - kWidth, 0);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vrk_splashgen <output.bmp>\n");
        return 2;
    }
    DrawSky();
    DrawStroke();
    DrawBrush();
    DrawName();
    const std::vector<uint8_t> bitmap = EncodeBitmap();
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(bitmap.data(), 1, bitmap.size(), file) != bitmap.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "vrk_splashgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
