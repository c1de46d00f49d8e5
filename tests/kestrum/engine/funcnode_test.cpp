// The node graph framework: the pool, buffer records by buffer type, the walks and the set-up
// passes.

#include "engine/graph/pe_context.h"
#include "kestrum/engine/funcnode.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/rasterinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the node graph against a bare pe_context: first its memory pool, then the buffers of one
// node input, then the passes over a small graph. Each test makes a Context, whose destructor
// releases the segments and the pool, so nodes built with node() are not freed one by one. Tests
// compare blocks() before and after a set-up and its release to see that every piece went back.
// Visit order is seen through g_visits, which must point at a live vector whenever a walk calls
// record_visit.
struct Context {
    pe_context c{};
    ~Context() {
        kestrum::engine::release_segments(&c);
        kestrum::engine::release_pool(&c);
    }
    // Counts pool_blocks alone; memory handed over with pe_addmem is listed on pool_extra and does
    // not show here.
    int blocks() const {
        int n = 0;
        for (auto *b = c.pool_blocks; b != nullptr; b = b->next)
            ++n;
        return n;
    }
};

// Nodes record the order in which a walk visits them.
std::vector<int> *g_visits = nullptr;
int record_visit(funcnode *n) {
    g_visits->push_back(n->kind);
    return n->kind;
}

// Each input gets its own buffer record, 10 cells of 2 bytes, hence the 20 line_bytes expected
// below. A null entry in inputs still gets a buffer, with no node under it.
funcnode *node(Context &ctx, int kind, std::vector<funcnode *> inputs, int buffer_type = 3) {
    funcnode *n = alloc_funcnode(&ctx.c, static_cast<int32_t>(inputs.size()));
    n->kind = kind;
    for (size_t i = 0; i < inputs.size(); ++i)
        setup_fninput(&ctx.c, &n->inputs[i], inputs[i], 2, 10, CellType_Signed16BitInteger,
                      buffer_type);
    return n;
}

TEST(NodeGraph, PoolBlocks) {
    Context ctx;
    auto *one = static_cast<unsigned char *>(pe_malloc(&ctx.c, 0));
    one[0] = 9; // a usable byte
    auto *block = static_cast<unsigned char *>(pe_malloc(&ctx.c, 100));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(block[i], 0);
    char *text = pe_strsave(&ctx.c, "abc");
    EXPECT_STREQ(text, "abc");
    EXPECT_STREQ(pe_strsave(&ctx.c, nullptr), "");
    // The zero-byte request, the 100 bytes, "abc" and the empty string saved for null each take a
    // block of their own.
    EXPECT_EQ(ctx.blocks(), 4);
    pe_free(&ctx.c, block);
    EXPECT_EQ(ctx.blocks(), 3);
    int local = 0;
    pe_free(&ctx.c, &local); // unknown: ignored
    pe_free(&ctx.c, block);  // already returned: ignored
    EXPECT_EQ(ctx.blocks(), 3);
    void *outside = malloc_or_die(32);
    pe_addmem(&ctx.c, outside);
    void *second = malloc_or_die(32);
    pe_addmem(&ctx.c, second);
    // Taking out one of two added entries has to leave the other linked, so the list is checked to
    // be just `second`.
    pe_free(&ctx.c, outside); // freed with its entry; `second` goes with the pool
    ASSERT_NE(ctx.c.pool_extra, nullptr);
    EXPECT_EQ(ctx.c.pool_extra->data, second);
    EXPECT_EQ(ctx.c.pool_extra->next, nullptr);
}

TEST(NodeGraph, BuffersByType) {
    Context ctx;
    // `records` tells whether each lines[i] exists after set-up, `cells` whether its data does
    // too. The lines array itself is expected for every type.
    struct Case {
        int type;
        bool records, cells;
    } cases[] = {{BT_SETUP_BY_PARENT, false, false},
                 {BT_BUFFER_SETUP_BY_PARENT, true, false},
                 {BT_PARENT_AUTO_ALLOCATE, true, true},
                 {BT_NONE, true, true}};
    for (const Case &c : cases) {
        funcnode *n = node(ctx, FN_CLIP, {nullptr}, c.type);
        bufinfo *b = n->inputs[0].buf;
        EXPECT_EQ(b->cell_size, 2);
        EXPECT_EQ(b->line_bytes, 20);
        // Counted after the node is built, so that only what setup_fninput_buffers takes is
        // measured.
        const int before = ctx.blocks();
        setup_fninput_buffers(&ctx.c, &n->inputs[0]);
        ASSERT_NE(b->lines, nullptr) << c.type;
        for (int i = 0; i < b->count; ++i) {
            EXPECT_EQ(b->lines[i] != nullptr, c.records) << c.type;
            if (b->lines[i] != nullptr) {
                EXPECT_EQ(b->lines[i]->data != nullptr, c.cells) << c.type;
                if (b->lines[i]->data != nullptr)
                    std::memset(b->lines[i]->data, 1, 20); // line_bytes of memory
            }
        }
        free_fninput_buffers(&ctx.c, &n->inputs[0]);
        EXPECT_EQ(b->lines, nullptr);
        EXPECT_EQ(ctx.blocks(), before) << c.type; // every piece went back
    }
    bufinfo *b = alloc_bufinfo(&ctx.c, 1, 7, CellType_IEEE8ByteReal, BT_NONE);
    EXPECT_EQ(b->line_bytes, 56);
    // A new cell type keeps the 7 cells and works the sizes out again: 7 x 8 = 56 bytes become 7 x
    // 1 = 7.
    setup_bufinfo(b, CellType_Unsigned8BitInteger);
    EXPECT_EQ(b->cell_size, 1);
    EXPECT_EQ(b->line_bytes, 7);
}

TEST(NodeGraph, WalksAndSetUpPasses) {
    Context ctx;
    std::vector<int> visits;
    g_visits = &visits;
    EXPECT_EQ(walk_funcnodes(nullptr, record_visit), 0);
    EXPECT_TRUE(visits.empty());

    // FN_VREAD <- FN_SSYNC <- FN_CLIP <- FN_INPUT <- FN_GETINPUT, and FN_VREAD <- FN_READ
    funcnode *getinput = node(ctx, FN_GETINPUT, {});
    funcnode *input = node(ctx, FN_INPUT, {getinput});
    funcnode *clip = node(ctx, FN_CLIP, {input});
    funcnode *ssync = node(ctx, FN_SSYNC, {clip});
    funcnode *read = node(ctx, FN_READ, {nullptr});
    funcnode *root = node(ctx, FN_VREAD, {ssync, read});
    // Every node gets the callback, FN_GETINPUT included, so its absence from the later list shows
    // that init_funcnode stopped at FN_INPUT.
    for (funcnode *n : {getinput, input, clip, ssync, read, root})
        n->init_fn = record_visit;
    // Inputs come before the node that reads them, first input first, and the walk hands back the
    // root's own return value.
    EXPECT_EQ(walk_funcnodes(root, record_visit), FN_VREAD);
    EXPECT_EQ(visits,
              (std::vector<int>{FN_GETINPUT, FN_INPUT, FN_CLIP, FN_SSYNC, FN_READ, FN_VREAD}));

    visits.clear();
    init_funcnode(root, nullptr, nullptr);
    // The input node's own inputs belong to its dataset input: not visited.
    EXPECT_EQ(visits, (std::vector<int>{FN_INPUT, FN_CLIP, FN_SSYNC, FN_READ, FN_VREAD}));
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(root->output, nullptr);
    EXPECT_EQ(clip->parent, ssync);
    // A node writes straight into the buffer of its parent's input, so the two pointers must be
    // the same.
    EXPECT_EQ(clip->output, ssync->inputs[0].buf);
    EXPECT_EQ(getinput->parent, nullptr);

    init_pass4(&ctx.c, root);
    EXPECT_NE(root->inputs[0].buf->lines, nullptr); // the FN_SSYNC's own output
    EXPECT_NE(root->inputs[1].buf->lines, nullptr);
    EXPECT_EQ(ssync->inputs[0].buf->lines, nullptr); // nothing below FN_SSYNC yet
    EXPECT_EQ(read->inputs[0].buf->lines, nullptr);  // nor below FN_READ

    // The chain below FN_SSYNC gets its buffers only while it delivers lines.
    const int before = ctx.blocks();
    alloc_chain_buffers(&ctx.c, ssync);
    EXPECT_NE(ssync->inputs[0].buf->lines, nullptr);
    EXPECT_NE(clip->inputs[0].buf->lines, nullptr);
    EXPECT_EQ(input->inputs[0].buf->lines, nullptr); // stops at FN_INPUT
    free_chain_buffers(&ctx.c, ssync);
    EXPECT_EQ(ssync->inputs[0].buf->lines, nullptr);
    EXPECT_EQ(ctx.blocks(), before);

    visits.clear();
    for (funcnode *n : {getinput, input, clip, ssync, read, root})
        n->post_init_fn = record_visit;
    // Unlike init_funcnode, this pass also reaches the node below FN_INPUT, which makes six
    // visits; their order is not checked.
    init_pass5(root);
    EXPECT_EQ(visits.size(), 6u);
    // `visits` is local to the test, so the global must not outlive it.
    g_visits = nullptr;
}

} // namespace
