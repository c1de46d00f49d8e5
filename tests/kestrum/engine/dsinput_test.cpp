// Dataset inputs: sharing by name and flags, registration to the output grid, widening by
// margins, band clients, the read tree, and the small nodes that keep inputs in step, convert
// cell types and end layer chains.

#include "engine/graph/dsinput.h"
#include "engine/graph/init_alg.h"
#include "engine/graph/layers.h"
#include "engine/graph/pe_context.h"
#include "kestrum/engine/funcnode.h"
#include "kestrum/engine/null_nodes.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/convtype.h"
#include "node_chain.h"
#include "raster_twins.h"
#include "raw_space.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kestrum_test::Chain;
using kestrum_test::Segs;
using kestrum_test::SourceLine;

using kestrum_test::raw_header;

// A context over an output grid of 100 x 50 cells of one unit from (0, 0).
struct Fixture {
    pe_context c{};
    Algorithm a{};
    std::vector<Stream *> layers;
    std::vector<streaminfo *> infos;
    Fixture() {
        c.algorithm = &a;
        c.out_cells = 100;
        c.out_lines = 50;
        c.out_header = raw_header(100, 50, 1.0);
        c.guard = 1;
    }
    ~Fixture() {
        close_dsinputs(c.dsinputs);
        ef_dshdr(c.out_header);
        for (Stream *l : layers) {
            ef_dshdr(l->dshdr);
            safe_free(l->Dataset);
            safe_free(l);
        }
        kestrum::engine::release_segments(&c);
        kestrum::engine::release_pool(&c);
    }
    // A layer reading `name`, whose header (owned by the layer) is `h`.
    streaminfo *layer(const char *name, DatasetHeader *h, bool full = false) {
        auto *l = static_cast<Stream *>(malloc_or_die(sizeof(Stream)));
        l->Dataset = strsave(name);
        l->dshdr = h;
        layers.push_back(l);
        auto *si = static_cast<streaminfo *>(pe_malloc(&c, sizeof(streaminfo)));
        si->stream = l;
        si->full_resolution = full;
        return si;
    }
};

TEST(DatasetInputs, SharedByExactNameAndFlags) {
    Fixture s;
    dsinput *a = find_dsinput(&s.c, s.layer("/d/x.kss", raw_header(10, 10, 10)));
    EXPECT_EQ(find_dsinput(&s.c, s.layer("/d/x.kss", raw_header(10, 10, 10))), a);
    dsinput *b = find_dsinput(&s.c, s.layer("/d/X.kss", raw_header(10, 10, 10)));
    dsinput *full = find_dsinput(&s.c, s.layer("/d/x.kss", raw_header(10, 10, 10), true));
    EXPECT_NE(b, a);
    EXPECT_NE(full, a);
    EXPECT_EQ(s.c.dsinputs, full);                   // newest first
    EXPECT_NE(a->header->rasterinfo.dshdr, nullptr); // a real header describing the stored data
    EXPECT_EQ(a->cell_type, CellType_Unsigned8BitInteger);
}

TEST(DatasetInputs, SetUpErrorsOfTheHeader) {
    struct Case {
        void (*change)(DatasetHeader *);
        const char *want;
    } cases[] = {
        {[](DatasetHeader *h) { h->DataType = DataType_Vector; },
         "/d/x.kss is not a raster dataset\n"},
        {[](DatasetHeader *h) { h->rasterinfo.NrOfLines = 0; },
         "The Dataset \"/d/x.kss\" has zero height.\n\n"},
        {[](DatasetHeader *h) { h->rasterinfo.NrOfCellsPerLine = 0; },
         "The Dataset \"/d/x.kss\" has zero width.\n\n"},
        {[](DatasetHeader *h) {
             h->rasterinfo.NrOfLines = h->rasterinfo.NrOfCellsPerLine = INT32_MAX;
         },
         "The Dataset \"/d/x.kss\" has 2147483647 cells per line, more than the 536870399 the "
         "processing engine can read.\n"},
        {[](DatasetHeader *h) { h->rasterinfo.CellType = 12; },
         "Unknown data type 12 in dataset /d/x.kss\n"},
    };
    for (const Case &c : cases) {
        Fixture s;
        DatasetHeader *h = raw_header(10, 10, 10);
        c.change(h);
        streaminfo *si = s.layer("/d/x.kss", h);
        int result = 0;
        EXPECT_EQ(kestrum::engine::guarded(
                      &s.c, [&] { return find_dsinput(&s.c, si), 0; }, &result),
                  1);
        EXPECT_STREQ(s.c.messages, c.want);
    }
}

// A block larger than the pool can hold abandons the open that asks for it, with a message,
// instead of ending the program.
TEST(DatasetInputs, AnImpossibleBlockAbandonsTheOpen) {
    Fixture s;
    int result = 0;
    EXPECT_EQ(kestrum::engine::guarded(
                  &s.c, [&] { return pe_malloc(&s.c, size_t{1} << 33) != nullptr; }, &result),
              1);
    EXPECT_STREQ(s.c.messages, "Could not allocate memory for the processing engine\n");
}

TEST(DatasetInputs, RegistrationToTheOutputGrid) {
    struct Case {
        const char *what;
        int cells, lines;
        double size, x, y;
        bool full;
        bool registered;
        int first_cell, window_cells, in_cells, out_first_cell, out_cells;
    } cases[] = {
        // Ten dataset cells to an output cell: the window runs over the output cells' centres.
        {"larger", 1000, 500, 0.1, 0, 0, false, true, 5, 991, 100, 0, 100},
        {"larger, full", 1000, 500, 0.1, 0, 0, true, true, 5, 991, 991, 0, 100},
        {"same", 100, 50, 1, 0, 0, false, true, 0, 100, 100, 0, 100},
        {"right half", 50, 50, 1, 50, 0, false, true, 0, 50, 50, 50, 50},
        {"within half a cell", 10, 10, 1, 99.6, 0, false, false, 0, 0, 0, 100, 0},
        {"beyond", 10, 10, 1, 300, 0, false, false, 0, 0, 0, 100, 0},
    };
    for (const Case &k : cases) {
        Fixture s;
        dsinput *d = find_dsinput(
            &s.c, s.layer("/d/x.kss", raw_header(k.cells, k.lines, k.size, k.x, k.y), k.full));
        raster_registration_calculations(&s.c, d);
        EXPECT_EQ(d->registered, k.registered) << k.what;
        if (!k.registered)
            continue;
        EXPECT_EQ(d->first_cell, k.first_cell) << k.what;
        EXPECT_EQ(d->cells, k.window_cells) << k.what;
        EXPECT_EQ(d->in_cells, k.in_cells) << k.what;
        EXPECT_EQ(d->out_first_cell, k.out_first_cell) << k.what;
        EXPECT_EQ(d->out_cells, k.out_cells) << k.what;
        setup_dsi_subsample_arrays(&s.c, d);
        // Each delivered cell takes the dataset cell under the centre of its output cell (of
        // one unit).
        for (int j = 0; j < d->delivered_cells; ++j)
            EXPECT_EQ(d->first_cell + dsinput_cell_at(d, j),
                      d->in_cells < k.window_cells ? static_cast<int>((j + 0.5) / k.size)
                                                   : d->first_cell + j)
                << k.what << " " << j;
    }
    // An input that reads no cells covers the whole output.
    Fixture s;
    streaminfo *si = s.layer("/d/none.kss", raw_header(5, 5, 1));
    si->no_input = 1;
    dsinput *d = find_dsinput(&s.c, si);
    raster_registration_calculations(&s.c, d);
    EXPECT_TRUE(d->registered);
    EXPECT_EQ(d->in_cells, 100);
    EXPECT_EQ(d->in_lines, 50);
}

TEST(DatasetInputs, BandClientsAndTheReadTree) {
    Fixture s;
    dsinput *d = find_dsinput(&s.c, s.layer("/d/x.kss", raw_header(100, 50, 1)));
    raster_registration_calculations(&s.c, d);
    setup_dsi_subsample_arrays(&s.c, d);
    add_client_to_dsi(&s.c, d, "3", 0);
    add_client_to_dsi(&s.c, d, "1", 1);
    add_client_to_dsi(&s.c, d, "3", 0);
    finish_setting_up_dsinputs(&s.c);
    ASSERT_EQ(d->band_count, 2);
    EXPECT_EQ(d->bands[0], 0);
    EXPECT_EQ(d->bands[1], 2);
    std::vector<int> indexes;
    for (dsiclient *k = d->clients; k; k = k->next)
        indexes.push_back(k->index);
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 1})); // clients in band order: 1, 3, 3
    EXPECT_TRUE(d->want_segments);
    ASSERT_NE(d->tree, nullptr);
    EXPECT_EQ(d->tree->kind, FN_GETINPUT);
    EXPECT_EQ(d->tree->inputs[0].node->kind, FN_READ);
    EXPECT_EQ(d->reader, nullptr); // opened only at the first line read
    // The header has one band and band 3 is asked for: the read fails as a read error.
    d->tree->inputs[0].buf->lines[0] = &d->ring[0][0];
    d->tree->inputs[0].buf->lines[1] = &d->ring[1][0];
    VDataset vds{};
    s.c.vds = &vds;
    s.c.guard = 0;
    int result = 0;
    EXPECT_EQ(
        kestrum::engine::guarded(
            &s.c, [&] { return d->tree->line_fn(d->tree, nullptr, nullptr, nullptr); }, &result),
        1);
    EXPECT_STREQ(vds.error_text, "Invalid band number");
    safe_free(vds.error_text);
}

// A window that reaches past the dataset is refused when the line reader is to open, as an
// internal error of the read.
TEST(DatasetInputs, AWindowPastTheDatasetIsNotOpened) {
    const struct {
        int more_lines, more_cells;
        std::string text;
    } cases[] = {
        {1, 0, "Lines specified outside dataset range"},
        {0, 1, "Cells specified are outside dataset range"},
    };
    for (const auto &k : cases) {
        Fixture s;
        dsinput *d = find_dsinput(&s.c, s.layer("/d/x.kss", raw_header(100, 50, 1)));
        raster_registration_calculations(&s.c, d);
        d->lines += k.more_lines;
        d->cells += k.more_cells;
        VDataset vds{};
        s.c.vds = &vds;
        s.c.guard = 0;
        int result = 0;
        EXPECT_EQ(kestrum::engine::guarded(
                      &s.c, [&] { return pe_open_raster(&s.c, d), 0; }, &result),
                  1);
        const std::string text = vds.error_text ? vds.error_text : "";
        EXPECT_EQ(text.rfind("Internal Error:\nFile: dsinput\nLine: ", 0), 0u) << text;
        EXPECT_GT(text.size(), k.text.size());
        EXPECT_EQ(text.substr(text.size() - k.text.size()), k.text) << text;
        EXPECT_EQ(d->reader, nullptr);
        safe_free(vds.error_text);
    }
}

// The read tree of an input over a stored dataset (the output grid is the dataset's): the line
// reader opens at the first line read and closes right after the window's last line, and each
// line is the dataset's.
class DatasetReads : public kestrum_test::TwinRasters {};

TEST_F(DatasetReads, TheLineReaderOpensAtTheFirstLineAndClosesAfterTheLast) {
    Fixture s;
    DatasetHeader *h = header("ks_s16_msb");
    ASSERT_NE(h, nullptr);
    ef_dshdr(s.c.out_header);
    cp_dshdr(&s.c.out_header, h);
    s.c.out_cells = kestrum_test::kTwinCells;
    s.c.out_lines = kestrum_test::kTwinLines;
    dsinput *d = find_dsinput(&s.c, s.layer("twin", h));
    raster_registration_calculations(&s.c, d);
    ASSERT_TRUE(d->registered);
    ASSERT_EQ(d->lines, kestrum_test::kTwinLines);
    setup_dsi_subsample_arrays(&s.c, d);
    add_client_to_dsi(&s.c, d, "2", 0);
    finish_setting_up_dsinputs(&s.c);
    LineRec *line = &d->ring[0][0];
    d->tree->inputs[0].buf->lines[0] = line;
    VDataset vds{};
    s.c.vds = &vds;
    EXPECT_EQ(d->reader, nullptr);
    for (int k = 0; k < kestrum_test::kTwinLines; ++k) {
        int result = 0;
        ASSERT_EQ(kestrum::engine::guarded(
                      &s.c, [&] { return d->tree->line_fn(d->tree, nullptr, nullptr, nullptr); },
                      &result),
                  0)
            << k << ": " << (vds.error_text ? vds.error_text : "");
        EXPECT_EQ(d->reader != nullptr, k + 1 < kestrum_test::kTwinLines) << "after line " << k;
        for (int i = 0; i < d->cells; ++i) {
            double v = 0;
            convtype1(static_cast<const char *>(line->data) + 2 * i, d->cell_type, &v,
                      CellType_IEEE8ByteReal);
            ASSERT_EQ(v, kestrum_test::twin_value("s16", 1, k, i)) << k << "," << i;
        }
    }
    safe_free(vds.error_text);
}

// A line that the dataset cannot give ends the read with the input's name and the reader's
// message: a file of the test translator's format that holds two of its four lines.
TEST(DatasetInputs, ALineTheDatasetCannotGiveEndsTheRead) {
    kestrum_test::TempDir dir;
    const std::string path = dir.file("short.tbil");
    std::string file = "KTST";
    const uint32_t cells = 3, lines = 4;
    const uint16_t bands = 1;
    file.append(reinterpret_cast<const char *>(&cells), 4);
    file.append(reinterpret_cast<const char *>(&lines), 4);
    file.append(reinterpret_cast<const char *>(&bands), 2);
    file += static_cast<char>(CellType_Unsigned8BitInteger);
    file += 'L';
    file += std::string(2 * cells, '\x07');
    kestrum_test::write_file(path, file);
    DatasetHeader *h = nullptr;
    ASSERT_EQ(eg_dshdr(&h, path.c_str()), 0) << KSS_error_text();
    Fixture s;
    ef_dshdr(s.c.out_header);
    cp_dshdr(&s.c.out_header, h);
    s.c.out_cells = 3;
    s.c.out_lines = 4;
    dsinput *d = find_dsinput(&s.c, s.layer(path.c_str(), h));
    raster_registration_calculations(&s.c, d);
    ASSERT_TRUE(d->registered);
    setup_dsi_subsample_arrays(&s.c, d);
    add_client_to_dsi(&s.c, d, "1", 0);
    finish_setting_up_dsinputs(&s.c);
    d->tree->inputs[0].buf->lines[0] = &d->ring[0][0];
    VDataset vds{};
    s.c.vds = &vds;
    int failed_at = -1;
    for (int k = 0; k < 4 && failed_at < 0; ++k) {
        int result = 0;
        if (kestrum::engine::guarded(
                &s.c, [&] { return d->tree->line_fn(d->tree, nullptr, nullptr, nullptr); },
                &result) != 0)
            failed_at = k;
    }
    EXPECT_EQ(failed_at, 2);
    const std::string text = vds.error_text ? vds.error_text : "";
    const std::string head = "Error reading virtual dataset: " + path + "\n";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_GT(text.size(), head.size()) << text;
    safe_free(vds.error_text);
}

TEST(LayerNodes, TypeConversionAndItsRemoval) {
    Chain same(CellType_Unsigned8BitInteger, {{{1, 2}, {{0, 1}}}});
    setup_tconvnode(same.slot(), same.context(), 2, CellType_Unsigned8BitInteger);
    same.finish(2);
    EXPECT_EQ(same.sink()->inputs[0].node, same.source()); // gone from the tree
    EXPECT_EQ(same.source()->parent, same.sink());
    EXPECT_EQ(same.next().first, (std::vector<double>{1, 2}));

    Chain wide(CellType_Signed16BitInteger, {{{-5, 300, 7, 9}, {{0, 2}}}});
    setup_tconvnode(wide.slot(), wide.context(), 4, CellType_Unsigned8BitInteger);
    wide.finish(4);
    EXPECT_EQ(wide.sink_cell_type(), CellType_Unsigned8BitInteger);
    auto [cells, segs] = wide.next();
    EXPECT_EQ(std::vector<double>(cells.begin(), cells.begin() + 3),
              (std::vector<double>{0, 255, 7})); // clamped; the cell outside stays unwritten
    EXPECT_EQ(segs, (Segs{{0, 2}}));
}

TEST(LayerNodes, SyncSkipsLeadingLines) {
    std::vector<SourceLine> lines;
    for (int l = 0; l < 6; ++l)
        lines.push_back({{double(l)}, {{0, 0}}});
    Chain chain(CellType_Unsigned8BitInteger, lines);
    setup_syncnode(chain.slot(), chain.context(), 1, 2);
    chain.finish(1);
    EXPECT_EQ(chain.next().first[0], 2);
    EXPECT_EQ(chain.next().first[0], 3);
}

// A layer of 3 cells placed at cell 3 of an 8-cell output on its lines 1 and 2; its chain has
// buffers only while it delivers.
TEST(LayerNodes, StreamSyncPlacesTheLayerAndFillsNulls) {
    std::vector<SourceLine> lines = {{{1, 2, 3}, {{0, 2}}}, {{4, 5, 6}, {{1, 1}}}};
    Chain chain(CellType_Unsigned8BitInteger, lines);
    setup_clipnode(chain.slot(), chain.context(), 3, 0, 0); // a chain with buffers of its own
    setup_ssync_node(chain.slot(), chain.context(), nullptr, 3, 1, 2, 3, 9);
    chain.finish(8);
    const int before = chain.blocks();
    auto [l0, s0] = chain.next();
    EXPECT_EQ(l0, std::vector<double>(8, 9));
    EXPECT_TRUE(s0.empty());
    auto [l1, s1] = chain.next();
    EXPECT_EQ(l1, (std::vector<double>{9, 9, 9, 1, 2, 3, 9, 9}));
    EXPECT_EQ(s1, (Segs{{3, 5}}));
    EXPECT_GT(chain.blocks(), before); // the chain's buffers while it delivers
    auto [l2, s2] = chain.next();
    EXPECT_EQ(l2, (std::vector<double>{9, 9, 9, 4, 5, 6, 9, 9}));
    EXPECT_EQ(s2, (Segs{{4, 4}}));
    EXPECT_EQ(chain.blocks(), before); // released after its last line
    auto [l3, s3] = chain.next();
    EXPECT_TRUE(s3.empty());
}

} // namespace
