#pragma once
// A list of algorithms shared with other holders through their reference counts: each element
// holds one reference, and an algorithm is deleted when its last reference goes. Counts are not
// atomic across holders' operations: a list and its algorithms belong to one thread at a time.

#include "kestrum_ng/ksm_error.h"
#include "kestrum_ng/ksm_string.h"

#include <list>

class CKSMAlgorithm;

class CKSMSmartAlgPtrList {
  public:
    CKSMSmartAlgPtrList();
    CKSMSmartAlgPtrList(const CKSMSmartAlgPtrList &other);
    CKSMSmartAlgPtrList &operator=(const CKSMSmartAlgPtrList &other);
    virtual ~CKSMSmartAlgPtrList();

    bool ContainsDataset(const CKSMString &name) const;
    // Loads an algorithm file, or a dataset as its default algorithm, and appends it.
    CKSMError AddDataset(const CKSMString &name);

    size_t size() const { return m_items.size(); }
    CKSMAlgorithm *at(size_t index) const;

  private:
    std::list<CKSMAlgorithm *> m_items;
};
