#pragma once
// Record wrappers and the lists of wrappers over a chain of records.
//
// A wrapper holds one record of the algorithm format and says whether it owns it. Attaching a
// record (SetKssRecord and the constructors of the instances): none allocates a fresh record
// that the wrapper owns; `take` adopts the caller's record; `copy` makes an owned deep copy;
// otherwise the wrapper only views the record and never frees it. An instance's destructor
// calls Release, so that its own Free runs.
//
// A list holds one view wrapper per record of a chain that belongs to an owner wrapper. The
// owner supplies GetPtr (its record), GetFirstListObjPtr (Record**) (the chain's first record),
// UpdateFirstPtr (T&) (makes the element's record the chain's first) and Free (T&) (unlinks the
// element's record from the chain and frees it; unlink_and_free below does the unlinking).
// The list deletes the wrappers it holds; records leave the chain only through the owner.

#include "kestrum/records/kernel.h"

#include <iterator>
#include <list>
#include <memory>

template <class Record> class CKSMRecordWrapper {
  public:
    CKSMRecordWrapper() = default;
    CKSMRecordWrapper(const CKSMRecordWrapper &) = delete;
    CKSMRecordWrapper &operator=(const CKSMRecordWrapper &) = delete;
    // Instances release their record in their own destructor, where their Free still applies.
    virtual ~CKSMRecordWrapper() { m_record = nullptr; }

    // Frees an owned record; the wrapper then holds none. The ownership flag stays.
    virtual void Release() {
        if (m_ownTheMem && m_record != nullptr)
            Free(m_record);
        m_record = nullptr;
    }
    virtual bool IsDerived() const { return false; }
    virtual void Free(Record *record) = 0;
    virtual void Copy(Record **target, Record *source) = 0;
    virtual void AllocMem(Record **target) = 0;

    void SetKssRecord(Record *record, bool take, bool copy) {
        Release();
        if (record == nullptr) {
            AllocMem(&m_record);
            m_ownTheMem = true;
        } else if (take) {
            m_record = record;
            m_ownTheMem = true;
        } else if (copy) {
            Copy(&m_record, record);
            m_ownTheMem = true;
        } else {
            m_record = record;
            m_ownTheMem = false;
        }
    }

    Record *GetPtr() { return m_record; }
    const Record *GetPtr() const { return m_record; }
    bool &OwnTheMem() { return m_ownTheMem; }
    bool IsEmpty() const { return m_record == nullptr; }

  protected:
    // Assignment from another wrapper: nothing when both hold the same record, otherwise an owned
    // deep copy of the other's record.
    void AssignCopyOf(const CKSMRecordWrapper &other) {
        if (this == &other || m_record == other.m_record)
            return;
        Release();
        Copy(&m_record, other.m_record);
        m_ownTheMem = true;
    }
    // The body of a Copy: frees the record held at target, allocates a new one and copies the
    // source into it with the core's copier.
    void ReplaceWithCopy(Record **target, Record *source, int (*copier)(Record *, const Record *)) {
        if (*target != nullptr)
            Free(*target);
        AllocMem(target);
        if (source != nullptr && *target != nullptr)
            copier(*target, source);
    }

    bool m_ownTheMem = false;
    Record *m_record = nullptr;
};

namespace kestrum_ng {

// The link to the previous record of a chain (kernels call it prev, other records previous).
template <class Record> Record *&previous_link(Record *record) {
    if constexpr (requires { record->previous; })
        return record->previous;
    else
        return record->prev;
}

// The owner's part of Free: takes the element's record out of the chain that starts at `first`
// (a record not found in the chain is freed all the same), then lets the element free it.
template <class Record, class T> void unlink_and_free(Record *&first, T &element) {
    Record *record = element.GetPtr();
    if (record == nullptr || first == nullptr)
        return;
    for (Record *r = first; r != nullptr; r = r->next) {
        if (r != record)
            continue;
        if (Record *before = previous_link(record))
            before->next = record->next;
        if (record->next != nullptr)
            previous_link(record->next) = previous_link(record);
        if (first == record)
            first = record->next;
        record->next = nullptr;
        previous_link(record) = nullptr;
        break;
    }
    element.OwnTheMem() = true;
    element.Release();
}

} // namespace kestrum_ng

template <class T, class Owner, class Record, class Alloc = std::allocator<T *>> class CKSMPtrList {
    using Sequence = std::list<T *, Alloc>;

  public:
    using Iterator = typename Sequence::iterator;
    using Const_iterator = typename Sequence::const_iterator;

    explicit CKSMPtrList(Owner *owner = nullptr) { build(owner); }
    // A copy holds view wrappers of its own over the same records and no owner: it deletes only
    // its own wrappers and never frees a record that the other list views.
    CKSMPtrList(const CKSMPtrList &other) { copy_views(other); }
    CKSMPtrList &operator=(const CKSMPtrList &other) {
        if (this != &other) {
            clear(false);
            copy_views(other);
        }
        return *this;
    }
    virtual ~CKSMPtrList() { clear(true); }

    // Drops every element (freeing their records through the owner when asked) and builds a view
    // per record of the owner's chain; false, with the owner unchanged, for an owner without a
    // record.
    bool Rebuild(Owner *owner, bool freeRecords) {
        clear(freeRecords);
        return build(owner);
    }

    Iterator erase(Iterator position, bool freeRecord) {
        if (position == m_items.end() || *position == nullptr)
            return position;
        T *element = *position;
        if (freeRecord && m_owner != nullptr && m_owner->GetPtr() != nullptr)
            m_owner->Free(*element);
        delete element;
        return m_items.erase(position);
    }

    // Links the element's record into the chain before the record at `position` (at the end:
    // after the chain's last record) and adds the element there; the owner's record then holds
    // the record, so the element only views it.
    void insert(Iterator position, T *element) {
        if (element == nullptr)
            return;
        Record *record = element->GetPtr();
        if (position != m_items.end()) {
            if (position == m_items.begin() && m_owner != nullptr)
                m_owner->UpdateFirstPtr(*element);
            Record *at = *position != nullptr ? (*position)->GetPtr() : nullptr;
            if (record != nullptr && at != nullptr) {
                Record *before = kestrum_ng::previous_link(at);
                kestrum_ng::previous_link(record) = before;
                record->next = at;
                if (before != nullptr)
                    before->next = record;
                kestrum_ng::previous_link(at) = record;
            }
        } else if (!m_items.empty() && record != nullptr) {
            Record *last = m_items.back() != nullptr ? m_items.back()->GetPtr() : nullptr;
            while (last != nullptr && last->next != nullptr)
                last = last->next;
            if (last != nullptr) {
                last->next = record;
                kestrum_ng::previous_link(record) = last;
                record->next = nullptr;
            }
        } else if (m_items.empty() && m_owner != nullptr) {
            // The first record of an empty chain becomes the owner's first.
            m_owner->UpdateFirstPtr(*element);
        }
        m_items.insert(position, element);
        // The owner's record now holds the record; without an owner nothing else would free it.
        if (m_owner != nullptr && m_owner->GetPtr() != nullptr)
            element->OwnTheMem() = false;
    }

    void splice(Iterator position, Iterator first, Iterator last) {
        m_items.splice(position, m_items, first, last);
    }

    Iterator begin() { return m_items.begin(); }
    Iterator end() { return m_items.end(); }
    Const_iterator begin() const { return m_items.begin(); }
    Const_iterator end() const { return m_items.end(); }
    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    Owner *GetOwner() const { return m_owner; }

  protected:
    void clear(bool freeRecords) {
        while (!m_items.empty()) {
            Iterator first = m_items.begin();
            if (*first == nullptr)
                m_items.erase(first);
            else
                erase(first, freeRecords);
        }
    }

    bool build(Owner *owner) {
        if (owner == nullptr || owner->GetPtr() == nullptr)
            return false;
        Record *first = nullptr;
        owner->GetFirstListObjPtr(&first);
        for (Record *r = first; r != nullptr; r = r->next)
            m_items.push_back(new T(r));
        m_owner = owner;
        return true;
    }

    void copy_views(const CKSMPtrList &other) {
        m_owner = nullptr;
        for (T *element : other.m_items)
            if (element != nullptr && element->GetPtr() != nullptr)
                m_items.push_back(new T(element->GetPtr()));
    }

    Sequence m_items;
    Owner *m_owner = nullptr;
};

// A kernel record of a layer.
class CKSMKernel : public CKSMRecordWrapper<Kernel> {
  public:
    CKSMKernel(Kernel *record = nullptr, bool take = false, bool copy = false);
    ~CKSMKernel() override;
    void Free(Kernel *record) override;
    void Copy(Kernel **target, Kernel *source) override;
    void AllocMem(Kernel **target) override;
};

class CKSMLayer;

// The kernels of a layer record, in chain order (its constructor is defined with the layer).
class CKSMKernelList : public CKSMPtrList<CKSMKernel, CKSMLayer, Kernel> {
  public:
    explicit CKSMKernelList(CKSMLayer *owner = nullptr);
};
