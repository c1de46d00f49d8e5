/*
 * Carries the six coefficients A to F of an affine transform from a dataset header to a world
 * file. GetAffineTransform fills the object from the header, SetParms stores the values in the
 * order the header record uses, and WriteWorldFile puts them out in the different order a world
 * file needs. A header whose projection or datum is missing or RAW fails the first step, so no
 * file is written.
 */
#include "kestrum_ng/ksm_affine.h"

#include "kestrum_ng/ksm_dataset_header.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/coords/world_file_header.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/memory.h"

#include <cstdio>
#include <string>

CKSMAffineTransform::CKSMAffineTransform(double A, double B, double C, double D, double E,
                                         double F) {
    SetParms(A, B, C, D, E, F);
}

CKSMAffineTransform &CKSMAffineTransform::operator=(const CKSMAffineTransform &other) {
    for (int i = 0; i < 6; ++i)
        m_values[i] = other.m_values[i];
    return *this;
}

void CKSMAffineTransform::SetParms(double A, double B, double C, double D, double E, double F) {
    m_values[0] = B;
    m_values[1] = D;
    m_values[2] = A;
    m_values[3] = E;
    m_values[4] = C;
    m_values[5] = F;
}

bool CKSMAffineTransform::WriteWorldFile(const CKSMString &path) const {
    std::string text;
    const double lines[6] = {A(), D(), B(), E(), C(), F()};
    for (int i = 0; i < 6; ++i) {
        char number[64];
        // Seventeen significant digits let a finite double be read back unchanged, and the longest
        // such text stays well below 64 characters.
        std::snprintf(number, sizeof number, "%.17g", lines[i]);
        text += number;
        if (i < 5)
            text += '\n';
    }
    return kestrum::replace_file(path.GetStdString().c_str(), text) == kestrum::ReplaceStep::none;
}

CKSMString CKSMAffineTransform::CreateWorldFileExtBasedOnImageFileExt(const CKSMString &imageExt) {
    std::u16string result = u".wld";
    const std::u16string &ext = imageExt.GetStdWString();
    if (ext.size() >= 4) {
        // Both ".tif" and ".tiff" give ".tfw": first letter, last letter, then w. Index 1 relies
        // on a leading dot; an extension under four characters keeps ".wld".
        result[1] = ext[1];
        result[2] = ext.back();
        result[3] = u'w';
    }
    return CKSMString(result);
}

bool CKSMDatasetHeader::GetAffineTransform(CKSMAffineTransform &out) const {
    if (m_header == nullptr)
        return false;
    const CoordSpace &cs = m_header->coordspace;
    if (cs.projection == nullptr || cs.datum == nullptr ||
        KSS_strcasecmp(cs.projection, "RAW") == 0 || KSS_strcasecmp(cs.datum, "RAW") == 0 ||
        cs.coordinate_type == CoordSys_RAW)
        return false;
    double t[6] = {};
    if (KSM_get_affine_transform_from_dshdr(m_header, t) != 0)
        return false;
    char *units = get_units_from_datum_proj(cs.datum, cs.projection, "");
    const double factor = get_meter_factor_from_datum_proj(cs.datum, cs.projection, units);
    // Only A, B, D and E are divided; the offsets C and F stay as read. With a factor of 0.3048, a
    // term of 3.048 becomes 10. A factor of 0 is skipped to avoid dividing by zero.
    if (factor != 1.0 && factor != 0.0)
        for (int i = 0; i < 4; ++i)
            t[i] /= factor;
    // The record's order is B, D, A, E, C, F.
    out.SetParms(t[2], t[0], t[4], t[1], t[3], t[5]);
    safe_free(units);
    return true;
}

bool CKSMDatasetHeader::WriteWorldFile(const CKSMString &path) const {
    CKSMAffineTransform transform;
    if (!GetAffineTransform(transform))
        return false;
    return transform.WriteWorldFile(path);
}
