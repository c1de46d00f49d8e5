/*
 * Holds algorithm pointers and keeps one reference count for each non-null entry while it is
 * stored: copying and adding count up, while overwriting, shrinking and destruction count down.
 * Null entries are allowed and keep their place. Pointers handed out carry no count of their own,
 * so they rely on the one held by the list.
 */
#include "kestrum_ng/ksm_smart_list.h"

#include "kestrum_ng/ksm_algorithm.h"

#include <iterator>

CKSMSmartAlgPtrList::CKSMSmartAlgPtrList() = default;

CKSMSmartAlgPtrList::CKSMSmartAlgPtrList(const CKSMSmartAlgPtrList &other) {
    for (CKSMAlgorithm *a : other.m_items) {
        if (a != nullptr)
            a->upcount();
        m_items.push_back(a);
    }
}

// Reuses the places already present, then trims or extends. For [A, B] assigned from [B], B is
// counted up and A down, giving [B, B]; the second place is then counted down and erased, leaving
// [B] with one count.
CKSMSmartAlgPtrList &CKSMSmartAlgPtrList::operator=(const CKSMSmartAlgPtrList &other) {
    if (this == &other)
        return *this;
    auto mine = m_items.begin();
    auto theirs = other.m_items.begin();
    for (; mine != m_items.end() && theirs != other.m_items.end(); ++mine, ++theirs) {
        if (*mine == *theirs)
            continue;
        if (*theirs != nullptr)
            (*theirs)->upcount(); // first, so an algorithm held twice is not deleted between
        if (*mine != nullptr)
            (*mine)->downcount();
        *mine = *theirs;
    }
    while (mine != m_items.end()) {
        if (*mine != nullptr)
            (*mine)->downcount();
        mine = m_items.erase(mine);
    }
    for (; theirs != other.m_items.end(); ++theirs) {
        if (*theirs != nullptr)
            (*theirs)->upcount();
        m_items.push_back(*theirs);
    }
    return *this;
}

CKSMSmartAlgPtrList::~CKSMSmartAlgPtrList() {
    for (CKSMAlgorithm *a : m_items)
        if (a != nullptr)
            a->downcount();
}

bool CKSMSmartAlgPtrList::ContainsDataset(const CKSMString &name) const {
    for (const CKSMAlgorithm *a : m_items)
        if (a != nullptr && a->ContainsDataset(name))
            return true;
    return false;
}

CKSMError CKSMSmartAlgPtrList::AddDataset(const CKSMString &name) {
    auto *algorithm = new CKSMAlgorithm;
    CKSMError error = algorithm->Load(name);
    if (!error.Success()) {
        // No count has been taken yet, so the failed object is deleted directly.
        delete algorithm;
        return error;
    }
    algorithm->upcount();
    m_items.push_back(algorithm);
    return error;
}

// A null result means either an index past the end or a stored null.
CKSMAlgorithm *CKSMSmartAlgPtrList::at(size_t index) const {
    if (index >= m_items.size())
        return nullptr;
    return *std::next(m_items.begin(), static_cast<long>(index));
}
