#pragma once
// The affine transform of a world file: map x = A column + B row + C, map y = D column + E row
// + F (the centre of the top-left cell at C, F). World files hold six lines A, D, B, E, C, F,
// each "%.17g", the last without a line end; they are written through the one way this system
// replaces a file.

#include "kestrum_ng/ksm_string.h"

class CKSMAffineTransform {
  public:
    CKSMAffineTransform(double A = 1, double B = 0, double C = 0, double D = 0, double E = 1,
                        double F = 0);
    CKSMAffineTransform(const CKSMAffineTransform &other) = default;
    CKSMAffineTransform &operator=(const CKSMAffineTransform &other);

    void SetParms(double A, double B, double C, double D, double E, double F);
    double A() const { return m_values[2]; }
    double B() const { return m_values[0]; }
    double C() const { return m_values[4]; }
    double D() const { return m_values[1]; }
    double E() const { return m_values[3]; }
    double F() const { return m_values[5]; }
    double &A() { return m_values[2]; }
    double &B() { return m_values[0]; }
    double &C() { return m_values[4]; }
    double &D() { return m_values[1]; }
    double &E() { return m_values[3]; }
    double &F() { return m_values[5]; }

    // False when the file cannot be written.
    bool WriteWorldFile(const CKSMString &path) const;
    // ".tif" gives ".tfw": the extension's first letter, its last character and 'w'; an
    // extension under 4 characters gives ".wld".
    static CKSMString CreateWorldFileExtBasedOnImageFileExt(const CKSMString &imageExtension);

  private:
    double m_values[6]; // B, D, A, E, C, F, as the core library's affine record
};
