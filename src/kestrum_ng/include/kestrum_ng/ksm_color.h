#pragma once
// A colour with opacity, and the compressor's choice of output size and cell size.

#include <cstdint>

class CKSMColor {
  public:
    CKSMColor(uint8_t red = 0, uint8_t green = 0, uint8_t blue = 0, uint8_t alpha = 0);
    CKSMColor(const CKSMColor &other);
    CKSMColor &operator=(const CKSMColor &other);
    virtual ~CKSMColor();

    uint8_t GetRed() const;
    uint8_t GetGreen() const;
    uint8_t GetBlue() const;
    uint8_t GetAlpha() const;
    uint32_t GetARGB() const; // alpha, red, green, blue from the most significant byte down

  private:
    friend class CKSMAlgorithm;
    friend class CKSMRenderer;
    // Red, green and blue lie as the core library's three colour bytes (an algorithm's
    // BackGroundColour).
    operator uint8_t *();
    operator const uint8_t *() const;

    uint8_t m_red;
    uint8_t m_green;
    uint8_t m_blue;
    uint8_t m_alpha;
};

// Which of the requested output size and cell size leads when one is derived from the other.
struct TOutputCellOption {
    TOutputCellOption();
    TOutputCellOption &operator=(const TOutputCellOption &other);

    void SetEqualDominant();
    void SetRowColDominant();
    void SetCellSizeDominant();
    void SetOutSizeXDominant();
    void SetOutSizeYDominant();
    void SetCellIncrementXDominant();
    void SetCellIncrementYDominant();
    bool EqualDominant() const;
    bool RowColDominant() const;
    bool CellSizeDominant() const;
    bool OutSizeXDominant() const;
    bool OutSizeYDominant() const;
    bool CellIncrementXDominant() const;
    bool CellIncrementYDominant() const;
    double fAspect() const;      // (size x * increment x) / (size y * increment y)
    double fPixelAspect() const; // increment x / increment y

    int32_t nDominance;       // 0 all equal, 1 rows and columns lead, 2 cell size leads
    int32_t nDominantSetting; // 0 size x, 1 size y, 2 increment x, 3 increment y
    int32_t nOutSizeX;
    int32_t nOutSizeY;
    double fCellIncrementX;
    double fCellIncrementY;
    int32_t nCellSizeUnits; // the compression libraries' CellSizeUnits of the input
    double fUnitFactor;     // the input's metres per unit
};
