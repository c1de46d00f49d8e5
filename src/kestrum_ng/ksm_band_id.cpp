/*
 * Gives the engine's BandId and FormulaArg records constructors, assignment and cleanup through a
 * common record wrapper, which gets the adopt and copy flags of the caller. Free, Copy and
 * AllocMem name the engine functions that suit the record type. A formula argument holds a BandId
 * inside itself, so SetBandId wraps that part and lets the band class replace its texts. The array
 * functions work on plain BandId arrays, where the caller keeps the count and passes the same one
 * to copy and free.
 */
#include "kestrum_ng/ksm_band_id.h"

#include "kestrum/engine/samples_and_bands.h"
#include "kestrum/platform/memory.h"

#include <cstdio>

// ---- CKSMBandId ----

CKSMBandId::CKSMBandId(BandId *record, bool adopt, bool copy) {
    SetKssBandId(record, adopt, copy);
}

CKSMBandId::CKSMBandId(const CKSMBandId &other) : CKSMRecordWrapper<BandId>() {
    SetKssBandId(nullptr, false, false);
    *this = other;
}

CKSMBandId &CKSMBandId::operator=(const CKSMBandId &other) {
    AssignCopyOf(other);
    return *this;
}

CKSMBandId::~CKSMBandId() {
    Release();
}

void CKSMBandId::Free(BandId *record) {
    ef_bandid(record);
}

void CKSMBandId::Copy(BandId **target, BandId *source) {
    ReplaceWithCopy(target, source, cp_bandid_noalloc);
}

void CKSMBandId::AllocMem(BandId **target) {
    ea_bandid(target);
}

void CKSMBandId::SetKssBandId(BandId *record, bool adopt, bool copy) {
    SetKssRecord(record, adopt, copy);
}

bool CKSMBandId::HasContentsMem() const {
    return m_record != nullptr && m_record->Value != nullptr && m_record->Units != nullptr &&
           m_record->Comment != nullptr;
}

// The three pointers are cleared after the engine frees the texts, so a second call finds no
// contents and returns at once.
void CKSMBandId::FreeContents() {
    if (!HasContentsMem())
        return;
    ef_bandid_contents(m_record);
    m_record->Value = m_record->Units = m_record->Comment = nullptr;
}

CKSMString CKSMBandId::GetDescription() {
    char text[1024];
    pr_band_info(text, sizeof text, m_record);
    return CKSMString(text);
}

bool CKSMBandId::DuplicatedAndSet(CKSMBandId &other) {
    if (m_record == nullptr || other.m_record == nullptr)
        return false;
    if (m_record == other.m_record)
        return true;
    // Every text the record holds is freed, also when only some are set: the copy replaces all
    // three pointers.
    ef_bandid_contents(m_record);
    cp_bandid_noalloc(m_record, other.m_record);
    return true;
}

// A count of 0 or less succeeds with a null array, so false means that the allocation failed. The
// entries start zeroed, which gives CopyBandIDs defined pointers to free before its first copy.
bool CKSMBandId::CreateBandIDs(BandId **array, int n) {
    *array = nullptr;
    if (n <= 0)
        return true;
    *array = static_cast<BandId *>(calloc_or_null(static_cast<size_t>(n), sizeof(BandId)));
    return *array != nullptr;
}

void CKSMBandId::FreeBandIDs(BandId *array, int n) {
    if (array == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        ef_bandid_contents(&array[i]);
    safe_free(array);
}

// Both arrays must hold n entries. Going from the last entry down allows a shift upwards within
// one array: with destination equal to source + 1, source[2] is copied to source[3] before
// source[2] itself is overwritten.
void CKSMBandId::CopyBandIDs(BandId *destination, BandId *source, int n) {
    for (int i = n - 1; i >= 0; --i) {
        ef_bandid_contents(&destination[i]);
        cp_bandid_noalloc(&destination[i], &source[i]);
    }
}

// ---- CKSMFormulaArg ----

CKSMFormulaArg::CKSMFormulaArg(FormulaArg *record, bool adopt, bool copy) {
    SetKssFormulaArg(record, adopt, copy);
}

CKSMFormulaArg::CKSMFormulaArg(const CKSMFormulaArg &other) : CKSMRecordWrapper<FormulaArg>() {
    SetKssFormulaArg(nullptr, false, false);
    *this = other;
}

CKSMFormulaArg &CKSMFormulaArg::operator=(const CKSMFormulaArg &other) {
    AssignCopyOf(other);
    return *this;
}

CKSMFormulaArg::~CKSMFormulaArg() {
    Release();
}

void CKSMFormulaArg::Free(FormulaArg *record) {
    ef_formulaarg(record);
}

void CKSMFormulaArg::Copy(FormulaArg **target, FormulaArg *source) {
    ReplaceWithCopy(target, source, cp_formulaarg_noalloc);
}

void CKSMFormulaArg::AllocMem(FormulaArg **target) {
    ea_formulaarg(target);
}

void CKSMFormulaArg::SetKssFormulaArg(FormulaArg *record, bool adopt, bool copy) {
    SetKssRecord(record, adopt, copy);
}

bool CKSMFormulaArg::SetBandId(CKSMBandId &bandId, int band) {
    if (m_record == nullptr)
        return false;
    char number[16];
    // An int needs at most 11 characters, as in -2147483648, so 16 bytes are enough.
    std::snprintf(number, sizeof number, "%d", band);
    safe_free(m_record->BandNumber);
    m_record->BandNumber = strsave(number);
    // The bandid is part of m_record and no allocation of its own, so it is wrapped without
    // adopting or copying. BandNumber has already changed when this copy returns false for an
    // empty bandId.
    CKSMBandId own(&m_record->bandid, false, false);
    return own.DuplicatedAndSet(bandId);
}
