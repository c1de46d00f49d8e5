// Record wrappers and pointer lists: who owns which record, how lists relink their chain, and
// the band-identifier and formula-argument wrappers. The sanitizers judge every case: a record
// freed twice or never fails the test program.

#include "kestrum_ng/ksm_band_id.h"
#include "kestrum_ng/ksm_wrappers.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An owner of a kernel chain, as the layer class is one: a layer record that it owns.
class KernelOwner {
  public:
    KernelOwner() { ea_stream(&m_layer); }
    ~KernelOwner() { ef_stream(m_layer); }
    KernelOwner(const KernelOwner &) = delete;
    KernelOwner &operator=(const KernelOwner &) = delete;

    Stream *GetPtr() { return m_layer; }
    void GetFirstListObjPtr(Kernel **first) {
        if (m_layer != nullptr)
            *first = m_layer->kernels;
    }
    void UpdateFirstPtr(CKSMKernel &element) {
        if (m_layer != nullptr && element.GetPtr() != nullptr)
            m_layer->kernels = element.GetPtr();
    }
    void Free(CKSMKernel &element) { kestrum_ng::unlink_and_free(m_layer->kernels, element); }

    // Appends a kernel record named `name` to the chain.
    void add(const char *name) {
        Kernel *k = nullptr;
        ea_kernel(&k);
        k->Name = strsave(name);
        Kernel **end = &m_layer->kernels;
        Kernel *before = nullptr;
        while (*end != nullptr) {
            before = *end;
            end = &(*end)->next;
        }
        k->prev = before;
        *end = k;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        const Kernel *before = nullptr;
        for (const Kernel *k = m_layer->kernels; k != nullptr; before = k, k = k->next) {
            EXPECT_EQ(k->prev, before) << "broken back link at " << k->Name;
            out.push_back(k->Name ? k->Name : "");
        }
        return out;
    }

  private:
    Stream *m_layer = nullptr;
};

using KernelList = CKSMPtrList<CKSMKernel, KernelOwner, Kernel>;
using Names = std::vector<std::string>;

Names list_names(KernelList &list) {
    Names out;
    for (CKSMKernel *k : list)
        out.push_back(k->GetPtr()->Name);
    return out;
}

CKSMKernel *named_kernel(const char *name) {
    auto *k = new CKSMKernel; // owns a fresh record
    k->GetPtr()->Name = strsave(name);
    return k;
}

TEST(CKSMRecordWrapper, AttachesByTheOwnershipRule) {
    CKSMKernel fresh;
    EXPECT_TRUE(fresh.OwnTheMem());
    ASSERT_NE(fresh.GetPtr(), nullptr);

    Kernel *mine = nullptr;
    ea_kernel(&mine);
    mine->Name = strsave("mine");
    {
        CKSMKernel view(mine);
        EXPECT_FALSE(view.OwnTheMem());
        EXPECT_EQ(view.GetPtr(), mine);
        CKSMKernel copy(mine, false, true);
        EXPECT_TRUE(copy.OwnTheMem());
        EXPECT_NE(copy.GetPtr(), mine);
        EXPECT_STREQ(copy.GetPtr()->Name, "mine");
    } // the view leaves the record alone, the copy frees its own
    EXPECT_STREQ(mine->Name, "mine");
    {
        CKSMKernel adopted(mine, true, false);
        EXPECT_TRUE(adopted.OwnTheMem());
        EXPECT_EQ(adopted.GetPtr(), mine);
        adopted.Release();
        EXPECT_TRUE(adopted.IsEmpty());
        EXPECT_TRUE(adopted.OwnTheMem()); // the flag stays
    }
    CKSMKernel reset;
    reset.SetKssRecord(nullptr, false, false);
    EXPECT_TRUE(reset.OwnTheMem());
    EXPECT_FALSE(reset.IsDerived());
}

TEST(CKSMPtrList, ListsOverNoOwnerOrAnEmptyOwnerAreEmpty) {
    KernelList none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.GetOwner(), nullptr);
    EXPECT_EQ(none.erase(none.end(), true), none.end());
    KernelOwner owner;
    KernelList empty(&owner);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.GetOwner(), &owner);
}

TEST(CKSMPtrList, ViewsTheChainAndFreesThroughTheOwner) {
    KernelOwner owner;
    for (const char *n : {"a", "b", "c"})
        owner.add(n);
    {
        KernelList list(&owner);
        EXPECT_EQ(list_names(list), (Names{"a", "b", "c"}));
        for (CKSMKernel *k : list)
            EXPECT_FALSE(k->OwnTheMem());

        // Freeing the first makes the second the chain's first.
        list.erase(list.begin(), true);
        EXPECT_EQ(owner.names(), (Names{"b", "c"}));
        // Erasing without record freeing leaves the record in the chain.
        list.erase(list.begin(), false);
        EXPECT_EQ(owner.names(), (Names{"b", "c"}));
        EXPECT_EQ(list_names(list), (Names{"c"}));
        EXPECT_TRUE(list.Rebuild(&owner, false));
        EXPECT_EQ(list_names(list), (Names{"b", "c"}));
        // A copy has views of its own over the same records and frees none of them.
        KernelList copy(list);
        EXPECT_EQ(list_names(copy), (Names{"b", "c"}));
        EXPECT_NE(*copy.begin(), *list.begin());
        EXPECT_EQ(copy.GetOwner(), nullptr);
        copy.erase(copy.begin(), true);
        EXPECT_EQ(owner.names(), (Names{"b", "c"}));
        list.erase(std::next(list.begin()), true);
        list.erase(list.begin(), true);
        EXPECT_EQ(owner.names(), Names{});
    } // destroying the lists deletes views only
    EXPECT_EQ(owner.names(), Names{});
}

TEST(CKSMPtrList, InsertionRelinksTheChain) {
    KernelOwner owner;
    owner.add("b");
    KernelList list(&owner);
    list.insert(list.begin(), named_kernel("a")); // before the first: the owner's new first
    EXPECT_EQ(owner.names(), (Names{"a", "b"}));
    list.insert(list.end(), named_kernel("d"));
    list.insert(std::prev(list.end()), named_kernel("c"));
    EXPECT_EQ(owner.names(), (Names{"a", "b", "c", "d"}));
    EXPECT_EQ(list_names(list), (Names{"a", "b", "c", "d"}));
    for (CKSMKernel *k : list)
        EXPECT_FALSE(k->OwnTheMem()); // the layer record holds them now
    list.splice(list.begin(), std::prev(list.end()), list.end());
    EXPECT_EQ(list_names(list), (Names{"d", "a", "b", "c"}));
    list.insert(list.end(), nullptr);
    EXPECT_EQ(list.size(), 4u);

    // Into an empty chain: the record becomes the owner's first.
    KernelOwner other;
    KernelList fresh(&other);
    fresh.insert(fresh.end(), named_kernel("only"));
    EXPECT_EQ(other.names(), Names{"only"});
    fresh.erase(fresh.begin(), true);
    EXPECT_EQ(other.names(), Names{});

    // Without an owner nothing else holds the record: the wrapper keeps it and frees it.
    KernelList loose;
    loose.insert(loose.end(), named_kernel("loose"));
    EXPECT_TRUE((*loose.begin())->OwnTheMem());
}

TEST(CKSMBandId, OwnershipCopiesAndContents) {
    BandId *record = nullptr;
    ea_bandid(&record);
    record->Value = strsave("red");
    {
        CKSMBandId view(record);
        EXPECT_FALSE(view.HasContentsMem()); // only a Value
        view.FreeContents();
        EXPECT_STREQ(record->Value, "red");
        CKSMBandId copy(view);
        EXPECT_TRUE(copy.OwnTheMem());
        EXPECT_NE(copy.GetPtr(), record);
        EXPECT_EQ(copy.GetDescription().GetStdString(), "red");
        CKSMBandId assigned;
        assigned = view;
        CKSMBandId &alias = assigned;
        assigned = alias; // self-assignment
        EXPECT_STREQ(assigned.GetPtr()->Value, "red");
        CKSMBandId same(record);
        same = view; // the same record: nothing happens
        EXPECT_FALSE(same.OwnTheMem());

        // A copy over an identifier that holds some of its texts frees them first.
        BandId *other = nullptr;
        ea_bandid(&other);
        other->Value = strsave("nir");
        other->Units = strsave("um");
        CKSMBandId source(other, true);
        EXPECT_TRUE(view.DuplicatedAndSet(source));
        EXPECT_EQ(view.GetDescription().GetStdString(), "nir_um");
        EXPECT_TRUE(view.HasContentsMem());
        EXPECT_TRUE(view.DuplicatedAndSet(view));
        EXPECT_EQ(view.GetDescription().GetStdString(), "nir_um");
        view.FreeContents();
        EXPECT_EQ(record->Value, nullptr);
    }
    ef_bandid(record);
}

TEST(CKSMBandId, Arrays) {
    BandId *a = nullptr, *b = nullptr;
    ASSERT_TRUE(CKSMBandId::CreateBandIDs(&a, 3));
    ASSERT_TRUE(CKSMBandId::CreateBandIDs(&b, 3));
    EXPECT_EQ(a[2].Value, nullptr);
    a[0].Value = strsave("x");
    a[2].Comment = strsave("z");
    b[0].Value = strsave("old");
    CKSMBandId::CopyBandIDs(b, a, 3);
    EXPECT_STREQ(b[0].Value, "x");
    EXPECT_STREQ(b[2].Comment, "z");
    CKSMBandId::FreeBandIDs(a, 3);
    CKSMBandId::FreeBandIDs(b, 3);
    CKSMBandId::FreeBandIDs(nullptr, 3);
    BandId *none = reinterpret_cast<BandId *>(0x1);
    EXPECT_TRUE(CKSMBandId::CreateBandIDs(&none, 0));
    EXPECT_EQ(none, nullptr);
}

TEST(CKSMFormulaArg, SetBandIdReplacesNumberAndIdentifier) {
    CKSMFormulaArg arg;
    arg.GetPtr()->BandNumber = strsave("9");
    arg.GetPtr()->bandid.Value = strsave("stale");
    CKSMBandId band;
    band.GetPtr()->Value = strsave("green");
    EXPECT_TRUE(arg.SetBandId(band, 2));
    EXPECT_STREQ(arg.GetPtr()->BandNumber, "2");
    EXPECT_STREQ(arg.GetPtr()->bandid.Value, "green");
    CKSMFormulaArg copy(arg);
    EXPECT_STREQ(copy.GetPtr()->BandNumber, "2");
    EXPECT_NE(copy.GetPtr(), arg.GetPtr());
    FormulaArg *raw = copy.GetPtr();
    CKSMFormulaArg view(raw);
    EXPECT_FALSE(view.OwnTheMem());
}

} // namespace
