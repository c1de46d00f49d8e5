/*
 * Wraps a Transform record in an object that either owns it or borrows it, and keeps the wrappers
 * of one layer in a list. One flag beside the record pointer decides whether Destroy frees the
 * record, so the calls that replace the record go through Destroy first and then set the flag
 * anew. Contrast and brightness changes start at the list, which finds the matching transform by
 * value or appends a linear one, and end in that transform, which rewrites its points and ranges.
 * The list's limit queries read the output range of the last transform and the input range of the
 * first.
 */
#include "kestrum_ng/ksm_transform.h"

#include "kestrum_ng/ksm_layer.h"

#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/memory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// ---- CKSMTransform ----

CKSMTransform::CKSMTransform() = default;

// Borrows the record: the wrapper will not free it, so the record must outlive the wrapper or be
// taken over through OwnTheMem().
CKSMTransform::CKSMTransform(Transform *record) {
    Create(record);
}

// Goes through the assignment, so the new wrapper gets a record of its own and not a shared
// pointer.
CKSMTransform::CKSMTransform(const CKSMTransform &other) {
    *this = other;
}

// Replaces the held record with an owned copy of the other's. An empty source leaves this wrapper
// empty, and a failed copy shows only in the resulting record, since no error is returned.
CKSMTransform &CKSMTransform::operator=(const CKSMTransform &other) {
    // Two wrappers may hold the same record. Without the second test, Destroy could free the very
    // record that is about to be copied. In that case the ownership flag also stays as it was.
    if (this == &other || m_record == other.m_record)
        return *this;
    Destroy();
    if (other.m_record != nullptr) {
        cp_transform(&m_record, other.m_record);
        if (m_record != nullptr) {
            // The copy belongs to no chain yet, so it must not point at the neighbours of the
            // record it came from.
            m_record->prev = nullptr;
            m_record->next = nullptr;
        }
    }
    m_ownTheMem = true;
    return *this;
}

CKSMTransform::~CKSMTransform() {
    Destroy();
}

// Frees an owned record and just forgets a borrowed one. The pointer ends up null either way, so a
// second call does nothing. The ownership flag is left alone, which is why callers set it again
// afterwards.
void CKSMTransform::Destroy() {
    if (m_ownTheMem && m_record != nullptr)
        ef_transform(m_record);
    m_record = nullptr;
}

CKSMError CKSMTransform::Create(Transform *record) {
    Destroy();
    m_record = record;
    m_ownTheMem = false;
    return CKSMError(0);
}

// Allocates an owned record and then fills it through SetTransformProperties, whose result is
// returned.
CKSMError CKSMTransform::Create(TransformType type, int min, int max) {
    Destroy();
    m_ownTheMem = true;
    ea_transform(&m_record);
    return SetTransformProperties(type, min, max);
}

// Redefines the held record in place, so pointers to it stay valid. An empty wrapper gets its
// record through Create first. The input range is written only after the definition succeeds.
CKSMError CKSMTransform::SetTransformProperties(TransformType type, int min, int max) {
    if (m_record == nullptr)
        return Create(type, min, max);
    int result = df_transform_noalloc(m_record, type, 1, 1, 1);
    if (result != 0)
        return CKSMError(result);
    m_record->MinimumInputValue = min;
    m_record->MaximumInputValue = max;
    return CKSMError(0);
}

// Ownership is taken before the read result is known, so Destroy can free what a failed read
// leaves behind.
CKSMError CKSMTransform::EgFromBuffer(char *buffer) {
    Destroy();
    m_ownTheMem = true;
    Transform *read = nullptr;
    int result = kestrum::eg_from_buffer_of<eg_transform>(buffer, &read);
    m_record = read; // the reader leaves a record to free also when it fails
    return CKSMError(result);
}

CKSMError CKSMTransform::EpToBuffer(char **buffer) {
    int result = kestrum::ep_to_buffer_of<ep_transform>(m_record, buffer);
    return CKSMError(result);
}

// The range and type accessors from here to IsHistogramOnly read the record without a null test.
// Check IsEmpty() first.
double CKSMTransform::MinX() const {
    return m_record->MinimumInputValue;
}
double CKSMTransform::MaxX() const {
    return m_record->MaximumInputValue;
}
double CKSMTransform::MinY() const {
    return m_record->MinimumOutputValue;
}
double CKSMTransform::MaxY() const {
    return m_record->MaximumOutputValue;
}
double CKSMTransform::RangeX() const {
    return MaxX() - MinX();
}
double CKSMTransform::RangeY() const {
    return MaxY() - MinY();
}
CKSMTransform::Type CKSMTransform::GetTransformType() const {
    return static_cast<Type>(m_record->Type);
}
bool CKSMTransform::IsHistogramOnly() const {
    return m_record->Type == Transform_HistogramOnly;
}
// Compares identity: two wrappers are equal here only when they hold the same record. Use Equal to
// compare contents.
bool CKSMTransform::operator==(const CKSMTransform &other) const {
    return m_record == other.m_record;
}
bool CKSMTransform::IsEmpty() const {
    return m_record == nullptr;
}
// Returns the flag itself, so a caller can hand ownership over by assigning to it. Setting it to
// false while nobody else holds the record leaks it.
bool &CKSMTransform::OwnTheMem() {
    return m_ownTheMem;
}
bool CKSMTransform::OwnTheMem() const {
    return m_ownTheMem;
}
Transform *CKSMTransform::GetPtr() {
    return m_record;
}
const Transform *CKSMTransform::GetPtr() const {
    return m_record;
}

// Compares by value. Two empty wrappers are equal, and an empty one never equals a filled one.
bool CKSMTransform::Equal(const CKSMTransform &other) const {
    if (m_record == other.m_record)
        return true;
    if (m_record == nullptr || other.m_record == nullptr)
        return false;
    return !transforms_differ(m_record, other.m_record);
}

// Both records must be non-null. Ranges and type have to match exactly before the definitions are
// looked at.
bool CKSMTransform::transforms_differ(const Transform *a, const Transform *b) {
    if (a->MinimumOutputValue != b->MinimumOutputValue ||
        a->MaximumOutputValue != b->MaximumOutputValue ||
        a->MinimumInputValue != b->MinimumInputValue ||
        a->MaximumInputValue != b->MaximumInputValue || a->Type != b->Type)
        return true;
    switch (a->Type) {
    case Transform_Linear: {
        const LinearDef *la = transform_lineardef(a);
        const LinearDef *lb = transform_lineardef(b);
        // Reached with at least one null pointer, so the comparison reports a difference unless
        // both are null. The points and the coefficients below follow the same pattern.
        if (la == nullptr || lb == nullptr)
            return la != lb;
        if (la->NumberOfPoints != lb->NumberOfPoints)
            return true;
        if (la->Points == nullptr || lb->Points == nullptr)
            return la->Points != lb->Points;
        // Points count as equal when both coordinates are closer than 5e-7: x values of 0.5 and
        // 0.5000001 match, 0.5 and 0.500001 do not.
        for (int i = 0; i < la->NumberOfPoints; ++i)
            if (std::fabs(la->Points[i].x - lb->Points[i].x) >= 5e-7 ||
                std::fabs(la->Points[i].y - lb->Points[i].y) >= 5e-7)
                return true;
        return false;
    }
    case Transform_Exponential:
    case Transform_Logarithmic: {
        // ExpDef and LogDef have the same six coefficients.
        const auto *da = static_cast<const ExpDef *>(a->definition);
        const auto *db = static_cast<const ExpDef *>(b->definition);
        if (da == nullptr || db == nullptr)
            return da != db;
        return da->A != db->A || da->B != db->B || da->C != db->C || da->AScaled != db->AScaled ||
               da->BScaled != db->BScaled || da->CScaled != db->CScaled;
    }
    // For the remaining types the ranges and the type alone decide; their definitions are not
    // compared.
    default:
        return false;
    }
}

// Rewrites the transform as the line y = contrast * x + brightness over the unit square, with
// corner points where it meets the bottom or top edge. Contrast 2 and brightness -0.5 give (0, 0),
// (0.25, 0), (0.75, 1), (1, 1); contrast 1 and brightness 0 give just (0, 0), (1, 1).
bool CKSMTransform::UpdateContrastBrightness(double contrast, double brightness, int min, int max) {
    LinearDef *def = transform_lineardef(m_record);
    if (def == nullptr || def->NumberOfPoints < 2 || def->Points == nullptr) {
        if (!SetTransformProperties(Transform_Linear, min, max).Success())
            return false;
        def = transform_lineardef(m_record);
        if (def == nullptr)
            return false;
    }
    const double c = contrast;
    const double b = brightness;
    // The height of the line at x = 1, which decides whether it has to be cut at the top.
    const double s = c + b;
    TransformPoint points[4];
    int n = 0;
    if (c == 0.0) {
        // A flat line at the brightness, kept inside the unit square.
        const double y = std::clamp(b, 0.0, 1.0);
        points[n++] = {0.0, y};
        points[n++] = {1.0, y};
    } else {
        if (b >= 0.0) {
            points[n++] = {0.0, b};
        } else {
            points[n++] = {0.0, 0.0};
            points[n++] = {-b / c, 0.0};
        }
        if (s <= 1.0) {
            points[n++] = {1.0, s};
        } else {
            points[n++] = {(1.0 - b) / c, 1.0};
            points[n++] = {1.0, 1.0};
        }
    }
    // The array is replaced only when the number of points changes. The new one is allocated
    // before the old one is freed, so a failed allocation leaves the old points and ranges intact.
    if (n != def->NumberOfPoints) {
        auto *fresh = static_cast<TransformPoint *>(std::malloc(sizeof(TransformPoint) * n));
        if (fresh == nullptr)
            return false;
        safe_free(def->Points);
        def->Points = fresh;
        def->NumberOfPoints = n;
    }
    std::copy(points, points + n, def->Points);
    m_record->MinimumInputValue = min;
    m_record->MaximumInputValue = max;
    m_record->MinimumOutputValue = min;
    m_record->MaximumOutputValue = max;
    return true;
}

// ---- CKSMTransformList ----

CKSMTransformList::CKSMTransformList(CKSMLayer *owner) : CKSMPtrList(owner) {}

// Returns the first entry equal to the key by value, skipping null entries. The result still
// belongs to the list.
CKSMTransform *CKSMTransformList::Search(const CKSMTransform &key) {
    for (CKSMTransform *t : m_items)
        if (t != nullptr && t->Equal(key))
            return t;
    return nullptr;
}

// The new wrapper is not in the list yet; the caller has to insert or delete it.
CKSMTransform *CKSMTransformList::CreateTransform(TransformType type, int min, int max) {
    auto *t = new CKSMTransform;
    if (!t->Create(type, min, max).Success()) {
        delete t;
        return nullptr;
    }
    return t;
}

// The key is matched by value, so once an update has changed a transform, its earlier contents no
// longer find it.
bool CKSMTransformList::UpdateContrastBrightness(double contrast, double brightness, int min,
                                                 int max, const CKSMTransform &key) {
    if (CKSMTransform *found = Search(key))
        return found->UpdateContrastBrightness(contrast, brightness, min, max);
    CKSMTransform *t = CreateTransform(Transform_Linear, min, max);
    if (t == nullptr)
        return false;
    // insert links the record after the chain's last record, or makes it the layer's first.
    // Linked after the chain's last record, or made the layer's first; without a layer record
    // the wrapper keeps owning it.
    insert(end(), t);
    return t->UpdateContrastBrightness(contrast, brightness, min, max);
}

// Returns false and leaves both outputs untouched when the list is empty or its last entry has no
// record. The three getters below turn that into 0.0, which a real limit can also be.
bool CKSMTransformList::GetLastTransformOutputLimits(double &min, double &max) const {
    if (m_items.empty() || m_items.back() == nullptr || m_items.back()->IsEmpty())
        return false;
    min = m_items.back()->MinY();
    max = m_items.back()->MaxY();
    return true;
}

double CKSMTransformList::GetLastTransformOutputMinY() const {
    double min = 0.0, max = 0.0;
    return GetLastTransformOutputLimits(min, max) ? min : 0.0;
}

double CKSMTransformList::GetLastTransformOutputMaxY() const {
    double min = 0.0, max = 0.0;
    return GetLastTransformOutputLimits(min, max) ? max : 0.0;
}

double CKSMTransformList::GetLastTransformOutputRangeY() const {
    double min = 0.0, max = 0.0;
    return GetLastTransformOutputLimits(min, max) ? max - min : 0.0;
}

bool CKSMTransformList::GetFirstTransformInputLimits(double &min, double &max) const {
    if (m_items.empty() || m_items.front() == nullptr || m_items.front()->IsEmpty())
        return false;
    min = m_items.front()->MinX();
    max = m_items.front()->MaxX();
    return true;
}
