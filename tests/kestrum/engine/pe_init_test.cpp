// Engine start-up helpers: names, dumps, band-number order, reserved colours, null filling and
// the processor-time stamp.

#include "engine/graph/pe_context.h"
#include "kestrum/engine/funcnode.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/rlseg.h"
#include "kestrum/records/rasterinfo.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(EngineHelpers, NamesOfKindsAndBufferTypes) {
    EXPECT_STREQ(pe_fn_string(FN_ADDNULL), "FN_ADDNULL");
    EXPECT_STREQ(pe_fn_string(FN_SSYNC), "FN_SSYNC");
    EXPECT_STREQ(pe_fn_string(FN_OPTIM_TCONV), "FN_OPTIM_TCONV");
    EXPECT_STREQ(pe_fn_string(FN_VREAD), "FN_VREAD");
    EXPECT_STREQ(pe_fn_string(59), "unknown function node type");
    EXPECT_STREQ(pe_fn_string(-1), "unknown function node type");
    EXPECT_STREQ(bt_string(0), "None");
    EXPECT_STREQ(bt_string(1), "Setup by parent");
    EXPECT_STREQ(bt_string(2), "Buffer setup by parent");
    EXPECT_STREQ(bt_string(3), "Parent auto allocate");
    EXPECT_STREQ(bt_string(4), "unknown buffer type");
}

TEST(EngineHelpers, NodeTreeAndSegmentDumps) {
    pe_context c{};
    funcnode *read = alloc_funcnode(&c, 1);
    read->kind = FN_READ;
    setup_fninput(&c, &read->inputs[0], nullptr, 1, 5, CellType_Unsigned8BitInteger, 3);
    funcnode *tconv = alloc_funcnode(&c, 1);
    tconv->kind = FN_TCONV;
    setup_fninput(&c, &tconv->inputs[0], read, 1, 20, CellType_Unsigned8BitInteger, 3);
    funcnode *getinput = alloc_funcnode(&c, 0);
    getinput->kind = FN_GETINPUT;
    funcnode *root = alloc_funcnode(&c, 2);
    root->kind = FN_VREAD;
    setup_fninput(&c, &root->inputs[0], tconv, 1, 20, CellType_IEEE8ByteReal, 1);
    root->inputs[1].node = getinput; // a slot without buffer
    init_funcnode(root, nullptr, nullptr);
    EXPECT_EQ(kestrum_test::capture_library_errors([&] { dump_functree(root); }),
              "FUNC [in buff val sz, # in_vals; ... : output buff val sz, # out_val, setup]\n"
              "FN_VREAD[8,20;[No input buffer 1]: [No output buffer]]\n"
              " FN_TCONV[1,20;: 8,20,Setup by parent]\n"
              "  FN_READ[1,5;: 1,20,Parent auto allocate]\n"
              " FN_GETINPUT[[No input buffer]: [No output buffer]]\n");
    kestrum::engine::release_pool(&c);

    RasterLineSeg *list = create_rlseg(nullptr, 2, 4);
    list->next = create_rlseg(nullptr, 9, 9);
    EXPECT_EQ(kestrum_test::capture_library_output([&] { dump_rlsegs(list); }),
              "rlsegs:\n\t2\t4\n\t9\t9\n");
    EXPECT_EQ(kestrum_test::capture_library_output([&] { dump_rlsegs(nullptr); }),
              "rlsegs: NONE\n");
    free_rlsegs(&list);
}

TEST(EngineHelpers, BandNumberOrder) {
    struct Case {
        const char *a, *b;
        int want;
    } cases[] = {
        {"2", "10", -1},   {"1:3", "1:2", 1}, {"1", "1:0", 0},
        {"1:0:0", "1", 0}, {"3", "3", 0},     {"1", "1:1", -1},
        {"", "0", 0},      {"x", "1", -1},    {"99999999999", "5", 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(bandnumber_cmp(c.a, c.b), c.want) << c.a << " " << c.b;
        EXPECT_EQ(bandnumber_cmp(c.b, c.a), -c.want) << c.b << " " << c.a;
    }
}

TEST(EngineHelpers, ReservedColourTable) {
    uint8_t table[256];
    setup_rclut(table, 0, nullptr);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(table[i], i);
    const uint8_t zero[] = {0};
    setup_rclut(table, 1, zero);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(table[i], i * 255 / 256 + 1) << i;
    // Values spread in order over the free indices, never onto a reserved one.
    const uint8_t some[] = {3, 4, 100, 250, 255};
    setup_rclut(table, 5, some);
    for (int i = 0; i < 256; ++i) {
        for (uint8_t r : some)
            EXPECT_NE(table[i], r) << i;
        if (i > 0)
            EXPECT_GE(table[i], table[i - 1]);
    }
    // Every index reserved: no free one to go to, and no endless search.
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    setup_rclut(table, 256, all.data());
}

TEST(EngineHelpers, NullFillingOfEightBitLines) {
    std::vector<uint8_t> line(10, 7);
    RasterLineSeg *list = create_rlseg(nullptr, 2, 3);
    list->next = create_rlseg(nullptr, 6, 7);
    convnulls(list, line.data(), 10, 0);
    EXPECT_EQ(line, (std::vector<uint8_t>{0, 0, 7, 7, 0, 0, 7, 7, 0, 0}));
    std::vector<uint8_t> none(4, 7);
    convnulls(nullptr, none.data(), 4, 9);
    EXPECT_EQ(none, (std::vector<uint8_t>{9, 9, 9, 9}));
    free_rlsegs(&list);
}

TEST(EngineHelpers, ProcessorTimeAdvances) {
    const int64_t start = process_timestamp();
    volatile double x = 0;
    for (int i = 0; i < 20000000; ++i)
        x = x + i * 0.5;
    const int64_t end = process_timestamp();
    EXPECT_GT(end, start);
    EXPECT_GE(start, 0);
    static_assert(sizeof(process_timestamp()) == 8); // no wrap after 2^32 microseconds
}

} // namespace
