/*
 * Holds a colour of four bytes and the choice of which output size setting rules the others. The
 * cell options keep two states: nDominance for the kind (equal, rows and columns, cell size) and
 * nDominantSetting for the single value. The setters for a single value write both states, while
 * the setters for a kind leave nDominantSetting as it was.
 */
#include "kestrum_ng/ksm_color.h"

CKSMColor::CKSMColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
    : m_red(red), m_green(green), m_blue(blue), m_alpha(alpha) {}

CKSMColor::CKSMColor(const CKSMColor &other) = default;

CKSMColor &CKSMColor::operator=(const CKSMColor &other) = default;

CKSMColor::~CKSMColor() = default;

uint8_t CKSMColor::GetRed() const {
    return m_red;
}
uint8_t CKSMColor::GetGreen() const {
    return m_green;
}
uint8_t CKSMColor::GetBlue() const {
    return m_blue;
}
uint8_t CKSMColor::GetAlpha() const {
    return m_alpha;
}

uint32_t CKSMColor::GetARGB() const {
    // Alpha is widened before the shift, because as a promoted int a value from 128 up would reach
    // the sign bit. Alpha 255, red 16, green 32 and blue 48 give 0xFF102030.
    return uint32_t{m_alpha} << 24 | uint32_t{m_red} << 16 | uint32_t{m_green} << 8 | m_blue;
}

CKSMColor::operator uint8_t *() {
    // Writes through this pointer change the colour itself, and it is valid no longer than the
    // object.
    return &m_red;
}
CKSMColor::operator const uint8_t *() const {
    return &m_red;
}

TOutputCellOption::TOutputCellOption()
    : nDominance(0), nDominantSetting(2), nOutSizeX(1), nOutSizeY(1), fCellIncrementX(1.0),
      fCellIncrementY(1.0), nCellSizeUnits(1), fUnitFactor(1.0) {}

TOutputCellOption &TOutputCellOption::operator=(const TOutputCellOption &other) = default;

void TOutputCellOption::SetEqualDominant() {
    nDominance = 0;
}
void TOutputCellOption::SetRowColDominant() {
    nDominance = 1;
}
void TOutputCellOption::SetCellSizeDominant() {
    nDominance = 2;
}
void TOutputCellOption::SetOutSizeXDominant() {
    nDominantSetting = 0;
    nDominance = 1;
}
void TOutputCellOption::SetOutSizeYDominant() {
    nDominantSetting = 1;
    nDominance = 1;
}
void TOutputCellOption::SetCellIncrementXDominant() {
    nDominantSetting = 2;
    nDominance = 2;
}
void TOutputCellOption::SetCellIncrementYDominant() {
    nDominantSetting = 3;
    nDominance = 2;
}
bool TOutputCellOption::EqualDominant() const {
    return nDominance == 0;
}
bool TOutputCellOption::RowColDominant() const {
    return nDominance == 1;
}
bool TOutputCellOption::CellSizeDominant() const {
    return nDominance == 2;
}
bool TOutputCellOption::OutSizeXDominant() const {
    // Tests the single setting alone, whatever nDominance says; a new object, for instance,
    // reports both EqualDominant and CellIncrementXDominant.
    return nDominantSetting == 0;
}
bool TOutputCellOption::OutSizeYDominant() const {
    return nDominantSetting == 1;
}
bool TOutputCellOption::CellIncrementXDominant() const {
    return nDominantSetting == 2;
}
bool TOutputCellOption::CellIncrementYDominant() const {
    return nDominantSetting == 3;
}
double TOutputCellOption::fAspect() const {
    // Width over height of the whole output: 200 by 100 cells of 1.0 by 2.0 give 1.0. The height
    // must not be 0.
    return (nOutSizeX * fCellIncrementX) / (nOutSizeY * fCellIncrementY);
}
double TOutputCellOption::fPixelAspect() const {
    return fCellIncrementX / fCellIncrementY;
}
