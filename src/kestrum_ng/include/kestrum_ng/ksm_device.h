#pragma once
// The drawing surface of the renderer: a device context with what the renderer asks of a
// display (technology, depth, clip box, current palette, single pixels, block transfers) and a
// bitmap section of 8, 15, 16, 24 or 32 bits that it fills. The memory device holds its pixels
// in the layer itself, so drawing needs no toolkit; a window system wraps its own images in the
// same interface.

#include <cstddef>
#include <cstdint>
#include <vector>

// A rectangle of device pixels: left and top inside, right and bottom outside.
struct KSMRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// One palette entry.
struct KSMPaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;
};

// A device-independent bitmap: rows top row first, each padded to a multiple of 4 bytes. Depth
// 15 and 16 hold one 16-bit word a pixel, 24 blue, green, red bytes, 32 one 32-bit word, 8 an
// index into the colour table (blue, green, red, 0 per entry).
struct CKSMBitmapSection {
    int width = 0;
    int height = 0; // negative: top-down rows
    int depth = 0;
    uint32_t masks[3] = {0, 0, 0}; // red, green, blue (bit-field compression at 16 bits)
    uint8_t colours[256][4] = {};
    std::vector<uint8_t> pixels;

    CKSMBitmapSection(int width, int height, int depth);
    int Stride() const;
    int Rows() const { return height < 0 ? -height : height; }
    uint8_t *Row(int y) { return pixels.data() + static_cast<size_t>(y) * Stride(); }
    const uint8_t *Row(int y) const { return pixels.data() + static_cast<size_t>(y) * Stride(); }
};

class CKSMDeviceContext {
  public:
    enum E_Technology : int { RasterDisplay = 1, RasterPrinter = 2 };

    virtual ~CKSMDeviceContext();
    virtual E_Technology Technology() const = 0;
    virtual int BitsPerPixel() const = 0;
    virtual int Planes() const = 0;
    virtual KSMRect ClipBox() const = 0;
    // The 256 entries of the current palette; false when no palette can be selected.
    virtual bool GetCurrentPalette(KSMPaletteEntry *entries) = 0;
    // Colours as 0x00bbggrr values; a pixel keeps only what the depth holds.
    virtual uint32_t GetPixel(int x, int y) const = 0;
    virtual void SetPixel(int x, int y, uint32_t colour) = 0;
    // The red, green and blue bits of pixel format `index` (from 1); false when the device cannot
    // describe its formats (then a test pixel tells 15 from 16 bits).
    virtual bool DescribePixelFormat(int index, int &rgbBits) const = 0;
    virtual bool BitBlt(int x, int y, int width, int height, const CKSMBitmapSection &source,
                        int sx, int sy) = 0;
    virtual bool StretchBlt(int x, int y, int width, int height, const CKSMBitmapSection &source,
                            int sx, int sy, int sw, int sh) = 0;
};

// A device of memory pixels in the layout of a top-down bitmap section of its depth.
class CKSMMemoryDevice : public CKSMDeviceContext {
  public:
    // Depth 8, 15, 16, 24 or 32; `describes`: whether pixel formats can be described.
    CKSMMemoryDevice(int width, int height, int depth, bool describes = true);
    ~CKSMMemoryDevice() override;

    void SetPalette(const KSMPaletteEntry *entries, bool available);
    void SetTechnology(E_Technology technology) { m_technology = technology; }
    const CKSMBitmapSection &Pixels() const { return m_pixels; }

    E_Technology Technology() const override { return m_technology; }
    int BitsPerPixel() const override;
    int Planes() const override { return 1; }
    KSMRect ClipBox() const override;
    bool GetCurrentPalette(KSMPaletteEntry *entries) override;
    uint32_t GetPixel(int x, int y) const override;
    void SetPixel(int x, int y, uint32_t colour) override;
    bool DescribePixelFormat(int index, int &rgbBits) const override;
    bool BitBlt(int x, int y, int width, int height, const CKSMBitmapSection &source, int sx,
                int sy) override;
    bool StretchBlt(int x, int y, int width, int height, const CKSMBitmapSection &source, int sx,
                    int sy, int sw, int sh) override;

  private:
    void copy_pixel(int x, int y, const CKSMBitmapSection &source, int sx, int sy);

    CKSMBitmapSection m_pixels;
    E_Technology m_technology = RasterDisplay;
    bool m_describes;
    bool m_paletteAvailable = false;
    KSMPaletteEntry m_palette[256];
};
