// The object layer's frame: namespace KSM, reference counts, the status-client interface, and the
// colour and output-cell-option values.

#include "kestrum_ng/ksm_color.h"
#include "kestrum_ng/ksm_frame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counts destructions for the reference-count test, which resets it first and then checks running
// totals.
int g_destroyed = 0;

struct Counted : CKSMRefCount {
    ~Counted() override { ++g_destroyed; }
};

// Leaves OnFinished to the base class on purpose of the test below, which checks the inherited
// answer.
struct Client : IKSMStatusClient {
    bool OnStatus(unsigned char, CKSMString &) override { return true; }
    bool OnMessage(CKSMString &) override { return true; }
    bool OnError(CKSMString &) override { return true; }
};

TEST(KSM, VersionSeparatorsAndTemporaryNames) {
    // The version parts come back as characters, so they compare with '7' and not with the number
    // 7.
    char major = 0, minor = 0;
    KSM::GetVersion(&major, &minor);
    EXPECT_EQ(major, '7');
    EXPECT_EQ(minor, '1');
    EXPECT_EQ(KSM::GetNativeFileSep(), '/');
    EXPECT_EQ(KSM::GetNativePathSep(), ';');

    CKSMString dir = KSM::GetTempDir();
    ASSERT_FALSE(dir.GetStdString().empty());
    CKSMString prefix("ngt");
    const CKSMString a = KSM::GetTempFileNameA(dir, prefix);
    const CKSMString b = KSM::GetTempFileNameA(dir, prefix);
    ASSERT_FALSE(a.GetStdString().empty());
    EXPECT_NE(a.GetStdString(), b.GetStdString());
    // Searching backwards from position 0 can match only at the start, which makes this a "starts
    // with" check.
    EXPECT_EQ(a.GetStdString().rfind(dir.GetStdString(), 0), 0u) << a.GetStdString();
    EXPECT_NE(a.GetStdString().find("/ngt"), std::string::npos) << a.GetStdString();
    struct stat st;
    EXPECT_EQ(stat(a.GetCStr(), &st), 0); // created, so nobody else takes the name
    // The names come with real files, so the test has to remove them itself.
    unlink(a.GetCStr());
    unlink(b.GetCStr());

    CKSMString missing("/nonexistent/dir");
    EXPECT_EQ(KSM::GetTempFileNameA(missing, prefix).GetStdString(), "");
}

TEST(CKSMRefCount, CountsFromZeroAndDeletesAtZero) {
    g_destroyed = 0;
    // Has to be on the heap, since the downcount that reaches zero deletes the object. It must not
    // be touched after that.
    auto *a = new Counted;
    EXPECT_EQ(a->count(), 0);
    a->upcount();
    a->downcount();
    EXPECT_EQ(g_destroyed, 1);

    auto *b = new Counted;
    b->upcount();
    b->upcount();
    b->downcount();
    EXPECT_EQ(b->count(), 1);
    EXPECT_EQ(g_destroyed, 1);
    // The copy lives on the stack with an inherited count of 1. A downcount would reach zero and
    // delete it, so none is made.
    Counted copy(*b); // the copy starts with the source's count
    EXPECT_EQ(copy.count(), 1);
    b->downcount();
    EXPECT_EQ(g_destroyed, 2);

    Counted c;
    c.downcount(); // at 0: -1, not deleted
    EXPECT_EQ(c.count(), -1);
    EXPECT_EQ(g_destroyed, 2);
}

TEST(IKSMStatusClient, FinishedIsTrueUnlessOverridden) {
    auto *client = new Client;
    client->upcount();
    EXPECT_TRUE(client->OnFinished());
    IKSMStatusClient *base = client;
    // Releases the client through its interface and ends its life; neither pointer may be used
    // afterwards.
    base->downcount();
}

TEST(CKSMColor, ARGBAndDefaults) {
    // Alpha is the top byte, then red, green and blue: 4·2^24 + 1·2^16 + 2·2^8 + 3 = 67174915.
    EXPECT_EQ(CKSMColor(1, 2, 3, 4).GetARGB(), 67174915u);
    const CKSMColor black;
    EXPECT_EQ(black.GetARGB(), 0u);
    CKSMColor c(9, 8, 7, 6);
    CKSMColor d = c;
    EXPECT_EQ(d.GetRed(), 9);
    EXPECT_EQ(d.GetGreen(), 8);
    EXPECT_EQ(d.GetBlue(), 7);
    EXPECT_EQ(d.GetAlpha(), 6);
}

TEST(TOutputCellOption, DominanceAndAspects) {
    TOutputCellOption o;
    EXPECT_TRUE(o.EqualDominant());
    EXPECT_TRUE(o.CellIncrementXDominant());
    EXPECT_EQ(o.fAspect(), 1.0);
    EXPECT_EQ(o.fPixelAspect(), 1.0);
    EXPECT_EQ(o.nCellSizeUnits, 1);
    EXPECT_EQ(o.fUnitFactor, 1.0);

    o.SetOutSizeYDominant();
    // Choosing a group keeps the axis chosen before, here Y. The axis setters below also switch
    // the group: an output size selects rows and columns, a cell increment selects cell size.
    o.SetCellSizeDominant();
    EXPECT_TRUE(o.CellSizeDominant());
    EXPECT_TRUE(o.OutSizeYDominant());
    o.SetCellIncrementYDominant();
    EXPECT_TRUE(o.CellIncrementYDominant());
    o.SetOutSizeXDominant();
    EXPECT_TRUE(o.RowColDominant());
    EXPECT_TRUE(o.OutSizeXDominant());
    o.SetCellIncrementXDominant();
    EXPECT_TRUE(o.CellSizeDominant());
    o.SetRowColDominant();
    EXPECT_TRUE(o.RowColDominant());
    o.SetEqualDominant();
    EXPECT_TRUE(o.EqualDominant());

    o.nOutSizeX = 200;
    o.nOutSizeY = 100;
    o.fCellIncrementX = 1;
    o.fCellIncrementY = 2;
    // fAspect compares whole extents, (200 · 1) / (100 · 2) = 1, while fPixelAspect compares
    // single cells, 1 / 2 = 0.5.
    EXPECT_EQ(o.fAspect(), 1.0);
    EXPECT_EQ(o.fPixelAspect(), 0.5);
    TOutputCellOption copy;
    // Assigns to an existing object, so this exercises assignment and not copy construction.
    copy = o;
    EXPECT_EQ(copy.nOutSizeX, 200);
    EXPECT_EQ(copy.fCellIncrementY, 2.0);
}

} // namespace
