#pragma once
// Wrappers of a band identifier (Value, Width, Units, Comment) and of a formula argument (the
// input number, the band number as text and a band identifier). Assigning one wrapper to another
// gives the target an owned deep copy.

#include "kestrum_ng/ksm_string.h"
#include "kestrum_ng/ksm_wrappers.h"

#include "kestrum/records/formula.h"
#include "kestrum/records/header_basics.h"

class CKSMBandId : public CKSMRecordWrapper<BandId> {
  public:
    CKSMBandId(BandId *record = nullptr, bool adopt = false, bool copy = false);
    CKSMBandId(const CKSMBandId &other);
    CKSMBandId &operator=(const CKSMBandId &other);
    ~CKSMBandId() override;

    void Free(BandId *record) override;
    void Copy(BandId **target, BandId *source) override;
    void AllocMem(BandId **target) override;
    void SetKssBandId(BandId *record, bool adopt, bool copy);

    // A record is held and its Value, Units and Comment are all set.
    bool HasContentsMem() const;
    void FreeContents();
    // The identifier as the core library prints it ("value_units").
    CKSMString GetDescription();
    bool DuplicatedAndSet(CKSMBandId &other);

    // Arrays of n records, one per band: zero-filled; false (array null) without memory.
    static bool CreateBandIDs(BandId **array, int n);
    static void FreeBandIDs(BandId *array, int n);
    static void CopyBandIDs(BandId *destination, BandId *source, int n);
};

class CKSMFormulaArg : public CKSMRecordWrapper<FormulaArg> {
  public:
    CKSMFormulaArg(FormulaArg *record = nullptr, bool adopt = false, bool copy = false);
    CKSMFormulaArg(const CKSMFormulaArg &other);
    CKSMFormulaArg &operator=(const CKSMFormulaArg &other);
    ~CKSMFormulaArg() override;

    void Free(FormulaArg *record) override;
    void Copy(FormulaArg **target, FormulaArg *source) override;
    void AllocMem(FormulaArg **target) override;
    void SetKssFormulaArg(FormulaArg *record, bool adopt, bool copy);

    // The band number ("%d") and a copy of the band identifier.
    bool SetBandId(CKSMBandId &bandId, int band);
};
