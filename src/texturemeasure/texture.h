#pragma once
// Grey-level co-occurrence measures of a window around each cell.
#include <cstdint>

struct TextureSettings {
    int window = 5;  // -w: side of the window in cells
    int vx = 2;      // -v: x of the position vector (to the right)
    int vy = 2;      // -y: y of the position vector (down)
    int greys = 256; // -g: number of grey levels
    int measure = 0; // -m: 0 to 13
};

constexpr int kTextureMeasures = 14;

// levels: cells * lines quantised values (0 .. greys - 1); out: one measure per cell. progress
// (may be null) gets each finished line.
void texture_measure(const TextureSettings &s, const int32_t *levels, int64_t cells, int64_t lines,
                     float *out, void (*progress)(int64_t line, int64_t lines));
