/*
 * Drives a classic import from its command line to the finished dataset and checks the record, the
 * files and the printed text on the way. The tests share one import record in a fixture: it is
 * filled by import_args or by hand, then settled by import_setup, after which import_create_ds,
 * import_open_ds, import_write_dshdr and import_close_ds work on it in that order. Tests with
 * several cases call TearDown and SetUp between them to start from a fresh record. Messages are
 * caught and compared word for word, and the kill trap is tried in a forked child because it ends
 * its process.
 */
#include "kestrum/import/import_framework.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/byte_order.h"
#include "kestrum/util/numbers.h"
#include "kestrum/util/options.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A classic import's record, freed at the end of each test.
class ClassicImport : public ::testing::Test {
  protected:
    // The program name is a global that the library puts before its messages, so it is fixed to
    // "prog" for the expected texts and kept for TearDown to restore.
    void SetUp() override {
        saved_progname_ = progname;
        progname = "prog";
        // Starting from an empty record matters when a test calls TearDown and SetUp itself:
        // pointers freed there must not be seen again. The loop below then sets the sizes to -1
        // for "not given", as 0 can be asked for, for instance by -c 0-200.
        info_ = import_info{};
        info_.kind = DataType_Raster;
        // As import_args leaves them.
        for (int32_t *n : {&info_.input_first_line, &info_.input_last_line, &info_.input_lines,
                           &info_.input_first_cell, &info_.input_last_cell, &info_.input_cells,
                           &info_.input_bands, &info_.output_first_line, &info_.output_last_line,
                           &info_.output_lines, &info_.output_first_cell, &info_.output_last_cell,
                           &info_.output_cells, &info_.output_bands})
            *n = -1;
        // Both names are heap copies, since set_text hands the old value to safe_free before it
        // stores a new one.
        info_.datum = strsave("RAW");
        info_.projection = strsave("RAW");
    }
    // Tests also call this between cases, always with SetUp right after it; otherwise the record
    // would be used after its contents were freed.
    void TearDown() override {
        ef_import_info_contents(&info_);
        progname = saved_progname_;
    }
    // import_args over the words (the program name first); what it printed.
    int args(std::vector<std::string> words) {
        words_ = std::move(words); // the record borrows some arguments
        std::vector<std::string> &words_ref = words_;
        std::vector<char *> argv;
        // The pointers lead into the strings of words_, so that member must not change while the
        // record is in use. The list ends with a null, as a real argv does.
        for (std::string &w : words_ref)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        // The option scanner keeps its position in this global. Without the reset a second call
        // would go on where the one before stopped.
        ksm_optind = 1;
        int rc = -1;
        output_ = kestrum_test::capture_library_output(
            [&] { rc = import_args(&info_, static_cast<int>(words_ref.size()), argv.data()); });
        return rc;
    }
    // An input of the given sizes, numbered from 1, already known to the program.
    void known_input(int lines, int cells, int bands) {
        info_.input_lines = lines;
        info_.input_cells = cells;
        info_.input_bands = bands;
    }
    const char *saved_progname_ = nullptr;
    import_info info_{};
    static void set_text(char **field, const char *value) {
        safe_free(*field);
        *field = strsave(value);
    }
    // Holds the argument texts beyond the call of args, until the next call replaces them.
    std::vector<std::string> words_;
    // What the last call of args printed; it is overwritten by the next one.
    std::string output_;
    // Unlike the record, the directory lasts for the whole test and is not renewed by TearDown and
    // SetUp, so files made by one case are still there for the next.
    kestrum_test::TempDir dir_;
};

TEST_F(ClassicImport, BandLists) {
    // A refused list leaves no bands behind, not the part read before the fault: "1,a" ends with
    // an empty list. Order faults are printed as output, a band 0 is reported as an error, and
    // malformed text fails without a word.
    struct Case {
        const char *text;
        bool ok;
        std::vector<int32_t> bands;
        const char *output;
        const char *errors;
    } cases[] = {
        {"1,3,5-7", true, {1, 3, 5, 6, 7}, "", ""},
        {"2, 4", true, {2, 4}, "", ""},
        {"3,1", false, {}, "prog: Band request not in strictly ascending order: '3,1'\n", ""},
        {"1,1", false, {}, "prog: Band request not in strictly ascending order: '1,1'\n", ""},
        {"0", false, {}, "", "Warning...Band Range cant be 0: Start From 1"},
        {"0-3", false, {}, "", "Warning...Band Range cant be 0: Start From 1"},
        {"7-5", false, {}, "prog: Band request invalid: '7-5'\n", ""},
        {"1,a", false, {}, "", ""},
        {"1;2", false, {}, "", ""},
        {"", false, {}, "", ""},
        {"-2-5", false, {}, "", ""}, // bands before the first
    };
    for (const Case &c : cases) {
        // The record is not renewed between cases, so they also show that a call starts its list
        // anew: "2, 4" after "1,3,5-7" leaves two bands, not seven.
        int ok = -1;
        std::string out, err;
        // The captures are nested because the two kinds of message take different ways: the inner
        // one gets printed output, the outer one the error text.
        err = kestrum_test::capture_library_errors([&] {
            out =
                kestrum_test::capture_library_output([&] { ok = fill_band_list(c.text, &info_); });
        });
        EXPECT_EQ(ok != 0, c.ok) << c.text;
        EXPECT_EQ(std::vector<int32_t>(info_.band_list, info_.band_list + info_.band_count),
                  c.bands)
            << c.text;
        EXPECT_EQ(out, c.output) << c.text;
        EXPECT_EQ(err, c.errors) << c.text;
    }
    // A long range stops at 4096 bands.
    EXPECT_TRUE(fill_band_list("1-100000", &info_));
    EXPECT_EQ(info_.band_count, 4096);
}

TEST_F(ClassicImport, UsageText) {
    // The whole text is compared with a stored copy, so a change of wording has to be made in the
    // data file as well.
    EXPECT_EQ(show_import_usage(),
              kestrum_test::read_file(kestrum_test::data_path("import/classic_usage.txt")));
}

TEST_F(ClassicImport, Switches) {
    // Neither file is created: import_args records the names without opening them.
    std::string in = dir_.file("in.raw"), out = dir_.file("out.kss");
    EXPECT_EQ(args({"prog",        "-w", "-v",   "-v", "-g",        "-q", "-4",     "-B",
                    "-M",          "-H", "x",    "-T", "t",         "-S", "9",      "-s",
                    "Landsat5_TM", "-C", "conf", "-e", "importgui", "-l", "15-750", "-c",
                    "0-200",       "-b", "1,3",  "-f", "2",         "-P", "NUTM55", "-D",
                    "WGS84",       "-r", "12.5", in,   out}),
              0)
        << output_;
    // A repeated -v counts up, so two of them give 2.
    EXPECT_EQ(info_.verbose, 2);
    EXPECT_EQ(info_.debug, 1);
    EXPECT_EQ(info_.query, 1);
    EXPECT_STREQ(info_.sensor_name, "Landsat5_TM");
    EXPECT_STREQ(info_.config_file, "conf");
    EXPECT_STREQ(info_.front_end, "importgui");
    EXPECT_EQ(info_.output_first_line, 15);
    EXPECT_EQ(info_.output_last_line, 750);
    // Cell 0 is stored as given; it is import_setup that later turns it into 1.
    EXPECT_EQ(info_.output_first_cell, 0);
    EXPECT_EQ(info_.output_last_cell, 200);
    EXPECT_EQ(info_.band_count, 2);
    EXPECT_EQ(info_.files_to_skip, 2);
    EXPECT_STREQ(info_.projection, "NUTM55");
    EXPECT_STREQ(info_.datum, "WGS84");
    EXPECT_EQ(info_.datum_or_projection_given, 1);
    EXPECT_EQ(info_.rotation, 12.5);
    EXPECT_EQ(info_.rotation_given, 1);
    // The -l and -c ranges choose what is written. The size of the input stays unknown until the
    // program or a front end supplies it.
    EXPECT_EQ(info_.input_lines, -1);
    EXPECT_STREQ(info_.input_name, in.c_str());
    EXPECT_STREQ(info_.output_header_name, out.c_str());

    std::string usage = show_import_usage();
    // Most refusals are followed by the usage text, but a repeated sensor name prints its message
    // alone. An extra word gives the same message as a missing output name, because exactly two
    // names are accepted.
    struct Case {
        std::vector<std::string> words;
        std::string output;
    } refused[] = {
        {{"prog", "-u", in, out}, "prog: Illegal switch 'u'.\n" + usage},
        {{"prog", "-z", in, out}, "prog: Illegal switch 'z'.\n" + usage},
        {{"prog", "-?"}, usage},
        {{"prog", "-s", "a", "-s", "b", in, out}, "prog: Sensor name specified more than once.\n"},
        {{"prog", "-l", "15", in, out}, "prog: error in LINE command-line switch\n" + usage},
        {{"prog", "-c", "x-1", in, out}, "prog: error in CELL command-line switch\n" + usage},
        {{"prog"}, "prog: Input and Output filenames must be specified\n" + usage},
        {{"prog", in}, "prog: Output filename must be specified\n" + usage},
        {{"prog", in, out, "extra"}, "prog: Output filename must be specified\n" + usage},
    };
    for (Case &c : refused) {
        TearDown();
        SetUp();
        EXPECT_EQ(args(c.words), 1) << c.words[1];
        EXPECT_EQ(output_, c.output) << c.words[1];
    }
    // -t needs no output; -V makes a vector import; -x frames the messages.
    TearDown();
    SetUp();
    EXPECT_EQ(args({"prog", "-t", "-V", in}), 0);
    EXPECT_EQ(info_.kind, DataType_Vector);
    TearDown();
    SetUp();
    EXPECT_EQ(args({"prog", "-x", "-?"}), 1);
    EXPECT_EQ(output_, "MESSAGE: \n" + usage + "ENDMSG:\n");
}

TEST_F(ClassicImport, SetupSettlesSizesAndNames) {
    // Of 500 lines, 10 to 20 are wanted: 20 - 10 + 1 = 11 to write, 9 to skip before them and 500
    // - 20 = 480 after. Cells and bands were not limited, so all 300 and all 4 are taken.
    known_input(500, 300, 4);
    info_.output_first_line = 10;
    info_.output_last_line = 20;
    // The extension is replaced, not added to: out.txt gives the header out.kss and the data file
    // out.
    info_.output_header_name = strsave(dir_.file("out.txt").c_str());
    ASSERT_EQ(import_setup(&info_), 0);
    EXPECT_STREQ(info_.output_header_name, dir_.file("out.kss").c_str());
    EXPECT_STREQ(info_.output_data_name, dir_.file("out").c_str());
    EXPECT_EQ(info_.input_first_line, 1);
    EXPECT_EQ(info_.input_last_line, 500);
    EXPECT_EQ(info_.output_lines, 11);
    EXPECT_EQ(info_.output_first_cell, 1);
    EXPECT_EQ(info_.output_cells, 300);
    EXPECT_EQ(info_.output_bands, 4);
    EXPECT_EQ(info_.lines_skipped_before, 9);
    EXPECT_EQ(info_.lines_skipped_after, 480);
    // A header for the input exists after setup even if the program supplied none.
    EXPECT_NE(info_.input_header, nullptr);

    // An empty message marks a case that must succeed. For 600 to 700 the last line is what gets
    // reported, though the first is too high as well. The reversed range passes the limit check on
    // its last line and fails on the count, 10 - 20 + 1 = -9.
    struct Case {
        int first_line, last_line, first_cell, bands;
        const char *message;
    } cases[] = {
        {600, 700, -1, -1, "prog: Bad last line 700 (maximum 500)\n"},
        {1, 501, -1, -1, "prog: Bad last line 501 (maximum 500)\n"},
        {-1, -1, 0, -1, ""}, // cell 0 becomes 1
        {-1, -1, -1, 5, "prog: Bad number of bands 5 (maximum 4)\n"},
        {20, 10, -1, -1, "prog: Bad number of lines -9 (maximum 500)\n"}, // reversed
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        known_input(500, 300, 4);
        info_.output_first_line = c.first_line;
        info_.output_last_line = c.last_line;
        info_.output_first_cell = c.first_cell;
        info_.output_bands = c.bands;
        info_.output_data_name = strsave(dir_.file("data").c_str());
        int rc = -1;
        EXPECT_EQ(kestrum_test::capture_library_output([&] { rc = import_setup(&info_); }),
                  c.message);
        EXPECT_EQ(rc, *c.message ? 1 : 0) << c.message;
    }
    // The record is the one of the last case, which failed on its lines. The header name was
    // derived from the data name all the same, so names are settled before that check.
    EXPECT_STREQ(info_.output_header_name, dir_.file("data.kss").c_str());

    // A band list naming a band the input lacks.
    TearDown();
    SetUp();
    known_input(5, 5, 3);
    info_.output_data_name = strsave(dir_.file("data").c_str());
    // The list has two bands, which three could hold; it is the highest band, 4, that is compared
    // with the input and named in the message.
    ASSERT_TRUE(fill_band_list("2,4", &info_));
    EXPECT_EQ(kestrum_test::capture_library_output([&] { EXPECT_EQ(import_setup(&info_), 1); }),
              "prog: Bad number of bands 4 (maximum 3)\n");

    // An existing header is not replaced without -w (which, once given, holds for the process).
    TearDown();
    SetUp();
    known_input(5, 5, 1);
    kestrum_test::write_file(dir_.file("taken.kss"), "x");
    info_.output_header_name = strsave(dir_.file("taken.kss").c_str());
    // The Switches test passes -w, and if it ran earlier in this process the existing header would
    // be accepted here. A process of its own keeps the result independent of the order of tests.
    kestrum_test::in_fresh_process([&] {
        EXPECT_EQ(kestrum_test::capture_library_output([&] { EXPECT_EQ(import_setup(&info_), 1); }),
                  "Output dataset header file already exists, and no overwrite switch.\nPlease "
                  "specify overwrite switch -w, and rerun the import.\n");
    });

    // Sizes from a front end, and none when it has gone.
    TearDown();
    SetUp();
    // With a front end, sizes that are still unknown are asked for by GETLCB, and the answer gives
    // lines, cells and bands in that order.
    info_.gui = 1;
    info_.output_data_name = strsave(dir_.file("data").c_str());
    EXPECT_EQ(
        kestrum_test::converse_with_library("7,8,2\n", [&] { EXPECT_EQ(import_setup(&info_), 0); }),
        "GETLCB:\n");
    EXPECT_EQ(info_.output_lines, 7);
    EXPECT_EQ(info_.output_cells, 8);
    EXPECT_EQ(info_.output_bands, 2);
    TearDown();
    SetUp();
    info_.gui = 1;
    info_.output_data_name = strsave(dir_.file("data").c_str());
    // Empty input plays a front end that has closed its side. The sizes stay at -1 and setup must
    // fail with a framed message rather than wait or go on.
    std::string out =
        kestrum_test::converse_with_library("", [&] { EXPECT_EQ(import_setup(&info_), 1); });
    EXPECT_EQ(out, "GETLCB:\nMESSAGE: \nprog: Unknown input size: lines -1, cells -1, bands -1\n"
                   "ENDMSG:\n");
}

TEST_F(ClassicImport, DatasetWrittenAndRead) {
    known_input(3, 4, 3);
    // Cell type 2 takes one byte a cell, which makes the file 3 lines * 4 cells * 2 bands = 24
    // bytes.
    info_.output_cell_type = 2;
    info_.title = strsave("A title");
    info_.registration_eastings = 500000;
    info_.registration_northings = 6000000;
    info_.cell_size_x = 25;
    info_.cell_size_y = 30;
    info_.rotation = 90;
    info_.rotation_given = 1;
    info_.output_header_name = strsave(dir_.file("scene.kss").c_str());
    // Bands are numbered from 1, while the arrays of ids and band pointers start at 0: band 3 of
    // the input becomes the output's index 1.
    ASSERT_TRUE(fill_band_list("1,3", &info_));
    // An input header with band ids: the selected bands' ids are copied.
    ea_dshdr(&info_.input_header);
    info_.input_header->DataType = DataType_Raster;
    info_.input_header->rasterinfo.NrOfBands = 3;
    info_.input_header->rasterinfo.bandids =
        static_cast<BandId *>(malloc_or_die(3 * sizeof(BandId)));
    for (int i = 0; i < 3; ++i)
        info_.input_header->rasterinfo.bandids[i].Value =
            strsave(("in" + std::to_string(i + 1)).c_str());
    // Setup must come first, since creating the dataset needs the settled names and sizes. Opening
    // gives the descriptor that the lines are written to below.
    ASSERT_EQ(import_setup(&info_), 0);
    ASSERT_EQ(import_create_ds(&info_), 0);
    ASSERT_EQ(import_open_ds(&info_), 0);
    import_signal_set_filenames("prog", info_.output_header_name, info_.output_data_name);
    ASSERT_EQ(import_write_dshdr(&info_), 0);
    // The line buffer holds one line of all output bands, band after band, and the band pointers
    // lead into it. Filling 4 bytes through each of the two pointers therefore completes the 8
    // bytes that a single write sends out.
    for (int line = 0; line < 3; ++line) {
        for (int band = 0; band < info_.output_bands; ++band)
            memset(info_.band_pointers[band], line * 10 + band, 4);
        ASSERT_EQ(write(info_.raster.fd, info_.line_buffer, info_.line_buffer_size),
                  info_.line_buffer_size);
    }
    ASSERT_EQ(import_close_ds(&info_), 0);
    // Closing gives the buffer back and clears the pointer. The output length is worked out from
    // the sizes in the record, so it can still be asked for.
    EXPECT_EQ(info_.line_buffer, nullptr);
    EXPECT_EQ(calc_output_len(&info_), 3 * 4 * 2);

    std::string data = kestrum_test::read_file(dir_.file("scene"));
    ASSERT_EQ(data.size(), 24u);
    EXPECT_EQ(data.substr(0, 8), std::string(4, '\0') + std::string(4, '\1'));
    EXPECT_EQ(data.substr(16, 8), std::string(4, '\24') + std::string(4, '\25'));

    DatasetHeader *read = nullptr;
    ASSERT_EQ(eg_dshdr(&read, dir_.file("scene.kss").c_str()), 0);
    EXPECT_STREQ(read->Description, "A title");
    // The record still had RAW for datum and projection. As a registration in eastings and
    // northings was given, the header gets USINT24 and LOCAL instead; names chosen by the user are
    // kept, as HeaderChecks shows.
    EXPECT_STREQ(read->coordspace.datum, "USINT24");
    EXPECT_STREQ(read->coordspace.projection, "LOCAL");
    EXPECT_EQ(read->coordspace.coordinate_type, CoordSys_EN);
    EXPECT_STREQ(read->coordspace.units, "natural");
    // The record has the rotation in degrees, the header in radians: 90 becomes pi / 2.
    EXPECT_DOUBLE_EQ(read->coordspace.rotation, 1.5707963267948966);
    EXPECT_EQ(read->rasterinfo.RegistrationCoord.x, 500000);
    EXPECT_EQ(read->rasterinfo.RegistrationCoord.y, 6000000);
    EXPECT_EQ(read->rasterinfo.cellinfo.Xdimension, 25);
    EXPECT_EQ(read->rasterinfo.NrOfBands, 2);
    EXPECT_STREQ(read->rasterinfo.bandids[0].Value, "in1");
    EXPECT_STREQ(read->rasterinfo.bandids[1].Value, "in3");
    // No byte order was selected, so the header names the machine's own, and this line expects a
    // little-endian host.
    EXPECT_EQ(read->ByteOrder, ByteOrder_LSBFirst);
    // The header read back belongs to the test and not to the record, so TearDown does not free
    // it.
    ef_dshdr(read);
}

TEST_F(ClassicImport, HeaderNamesTheSelectedDataByteOrder) {
    // The machine's order when the program selected none, else the one it selected.
    struct Case {
        int selected;
        int expected;
    };
    const int machine = byteorder();
    // Whatever the host is, the other order differs from it, so the second case can't pass by the
    // header simply naming the machine.
    const int other = machine == ByteOrder_LSBFirst ? ByteOrder_MSBFirst : ByteOrder_LSBFirst;
    int n = 0;
    for (const Case &c : {Case{0, machine}, Case{other, other}, Case{machine, machine}}) {
        TearDown();
        SetUp();
        // The selection is global and has to be in place before the header is made.
        set_byteorder(machine, c.selected);
        known_input(1, 1, 1);
        info_.output_cell_type = 3;
        // A new name for each case, because the header written by the one before is still in the
        // directory and would be refused without -w.
        info_.output_data_name = strsave(dir_.file("order" + std::to_string(++n)).c_str());
        ASSERT_EQ(import_setup(&info_), 0);
        ASSERT_EQ(import_create_ds(&info_), 0);
        ASSERT_EQ(import_write_dshdr(&info_), 0);
        // The selection is taken back before reading, so that it affects neither the read nor
        // later tests.
        set_byteorder(machine, 0);
        DatasetHeader *read = nullptr;
        ASSERT_EQ(eg_dshdr(&read, info_.output_header_name), 0);
        EXPECT_EQ(read->ByteOrder, c.expected) << "selected " << c.selected;
        ef_dshdr(read);
    }
}

TEST_F(ClassicImport, HeaderChecks) {
    known_input(2, 2, 2);
    info_.output_data_name = strsave(dir_.file("bad").c_str());
    ASSERT_EQ(import_setup(&info_), 0);
    // Setup has already passed without looking at the cell type; the fault shows up when the
    // dataset is created.
    info_.output_cell_type = 1;
    EXPECT_EQ(kestrum_test::capture_library_output([&] { EXPECT_EQ(import_create_ds(&info_), 1); }),
              "prog: Internal error: Bad cell type\n");
    // Without band ids of the input, bands are named by number.
    TearDown();
    SetUp();
    known_input(2, 2, 2);
    // Type 9 takes 8 bytes a cell, so a line buffer for 2 cells in 2 bands has 2 * 2 * 8 = 32
    // bytes.
    info_.output_cell_type = 9;
    info_.output_data_name = strsave(dir_.file("named").c_str());
    ASSERT_EQ(import_setup(&info_), 0);
    ASSERT_EQ(import_create_ds(&info_), 0);
    EXPECT_STREQ(info_.output_header->rasterinfo.bandids[1].Value, "band 2");
    EXPECT_EQ(info_.output_header->rasterinfo.CellSize, 8);
    EXPECT_EQ(info_.line_buffer_size, 2 * 2 * 8);
    // A vector import.
    TearDown();
    SetUp();
    // A vector import needs no lines, cells or bands, so none are set. The header's extension
    // changes from .kss to .ksv, and the output length counts as 0.
    info_.kind = DataType_Vector;
    info_.output_header_name = strsave(dir_.file("lines.kss").c_str());
    ASSERT_EQ(import_setup(&info_), 0);
    EXPECT_STREQ(info_.output_header_name, dir_.file("lines.ksv").c_str());
    ASSERT_EQ(import_create_ds(&info_), 0);
    EXPECT_EQ(info_.output_header->vectorinfo.Type, VecType_KSVEC);
    EXPECT_EQ(info_.output_header->vectorinfo.FileFormat, VecFormat_BINARY);
    EXPECT_EQ(info_.output_header->vectorinfo.extents.BottomRightCorner.x, 1);
    ASSERT_EQ(import_open_ds(&info_), 0);
    EXPECT_EQ(import_close_ds(&info_), 0);
    EXPECT_EQ(calc_output_len(&info_), 0);
    // A registration in a datum of the record keeps it.
    TearDown();
    SetUp();
    known_input(2, 2, 1);
    info_.output_cell_type = 2;
    // These replace RAW before the registration is given. With names of its own the record keeps
    // them, where RAW would have become USINT24 and LOCAL.
    set_text(&info_.datum, "WGS84");
    set_text(&info_.projection, "NUTM55");
    info_.registration_eastings = 1;
    info_.registration_northings = 2;
    info_.output_data_name = strsave(dir_.file("en").c_str());
    ASSERT_EQ(import_setup(&info_), 0);
    ASSERT_EQ(import_create_ds(&info_), 0);
    EXPECT_STREQ(info_.output_header->coordspace.datum, "WGS84");
    EXPECT_STREQ(info_.output_header->coordspace.projection, "NUTM55");
}

TEST_F(ClassicImport, OutputSizesAre64Bit) {
    // 50000 * 50000 is 2.5 * 10^9, already above the largest signed 32-bit number, 2147483647. The
    // product must therefore be widened before the first multiplication, not just stored in 64
    // bits at the end.
    info_.output_bands = 1;
    info_.output_cells = 50000;
    info_.output_lines = 50000;
    info_.output_cell_type = 4; // 4 bytes
    EXPECT_EQ(calc_output_len(&info_), int64_t{10000000000});
    // With no output type the size of an input cell is used: 2.5 * 10^9 cells of 2 bytes make 5 *
    // 10^9.
    info_.output_cell_type = 0; // the input's cell size instead
    info_.input_bytes_per_cell = 2;
    EXPECT_EQ(calc_output_len(&info_), int64_t{5000000000});
}

TEST_F(ClassicImport, QueryDumpListsWhatIsPresent) {
    known_input(10, 20, 3);
    // With query set, creating the dataset first lists the settings and asks; the answer "no"
    // makes it return 1.
    info_.query = 1;
    info_.output_cell_type = 2;
    info_.input_name = strsave("/dev/nst0");
    info_.output_data_name = strsave(dir_.file("q").c_str());
    ASSERT_EQ(import_setup(&info_), 0);
    std::string out = kestrum_test::converse_with_library(
        "no\n", [&] { EXPECT_EQ(import_create_ds(&info_), 1); });
    // The full text is compared, with its column layout. Title, debug level, bands and tape lines
    // are missing because their values were not set. The size, 10 * 20 * 3 = 600 bytes, rounds to
    // 0.0 Mbytes.
    std::string want = "\n========prog information========\n"
                       " --------GENERIC values--------\n"
                       " Sensor name               : NULL\n"
                       " Show Table of contents?   : no\n"
                       " Query user before import? : YES\n"
                       " Verbose level for import  : 0\n"
                       " --------IMPORT (input) values---------\n"
                       " Import file name          : /dev/nst0\n"
                       " First, Last (Count) Lines :     1,    10 (10)\n"
                       " First, Last (Count) Cells :     1,    20 (20)\n"
                       " Number of bands to read   : 3\n"
                       " --------EXPORT (output) values--------\n"
                       " Output Dataset hdr f_name : " +
                       dir_.file("q.kss") +
                       "\n"
                       " Output Dataset file name  : " +
                       dir_.file("q") +
                       "\n"
                       " First, Last (Count) Lines :     1,    10 (10)\n"
                       " First, Last (Count) Cells :     1,    20 (20)\n"
                       " Number of bands to write  : 3\n"
                       " OUTPUT size in Mbytes     : 0.0\n"
                       "Enter Y(es) to continue, or N(o) to quit : \n";
    EXPECT_EQ(out, want);
    // Optional lines appear with their values, and a front end may confirm.
    TearDown();
    SetUp();
    known_input(10, 20, 3);
    info_.query = 1;
    info_.gui = 1;
    info_.debug = 2;
    info_.rewind = 1;
    info_.files_to_skip = 4;
    info_.output_cell_type = 2;
    info_.title = strsave("T");
    info_.output_data_name = strsave(dir_.file("q").c_str());
    ASSERT_TRUE(fill_band_list("1,3", &info_));
    ASSERT_EQ(import_setup(&info_), 0);
    out = kestrum_test::converse_with_library("yes\n",
                                              [&] { EXPECT_EQ(import_create_ds(&info_), 0); });
    // Here pieces are looked for instead of the full text. The last one also fixes the order: the
    // message frame is closed before the question goes to the front end.
    for (const char *line :
         {"MESSAGE: \n\n====", " Debug level               : 2\n",
          " Files to skip before open : 4\n", " Rewind tape device before import: Yes\n",
          " Title                     : T\n", " Bands selected to write    : \n 1 3 \n",
          "ENDMSG:\nGETYN: Enter"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST_F(ClassicImport, TextHelpers) {
    // The width limits the characters read: "12345" at 3 gives 123, and at 0 gives 0. Blanks are
    // skipped and another character ends the number, so "x12" gives 0. A minus counts even between
    // digits, which makes "1-2" into -12, and too large a value stops at 2147483647.
    struct Case {
        const char *text;
        int width;
        int value;
    } cases[] = {
        {" -12a", 5, -12},
        {"12345", 3, 123},
        {"12345", 0, 0},
        {"  7  ", 5, 7},
        {"1-2", 3, -12},
        {"x12", 3, 0},
        {"99999999999999", 14, 2147483647},
    };
    for (const Case &c : cases)
        EXPECT_EQ(get_int(c.text, c.width), c.value) << c.text;
    // The text is changed in place by dropping its first character, so it has to be a writable
    // array and not a literal. An empty text stays empty.
    char text[] = "xabc";
    EXPECT_STREQ(shuffle(text), "abc");
    char empty[] = "";
    EXPECT_STREQ(shuffle(empty), "");
}

TEST_F(ClassicImport, SensorHeaders) {
    // The test relies on KESTRUM being set to a tree that has the sensor headers.
    KSM_set_kestrum_dir(getenv("KESTRUM"));
    ASSERT_EQ(load_sensor(&info_, "Landsat5_TM"), 0);
    ASSERT_NE(info_.input_header, nullptr);
    EXPECT_EQ(info_.input_header->rasterinfo.NrOfBands, 7);
    EXPECT_STREQ(info_.input_header->rasterinfo.bandids[3].Value, "0.83");
    EXPECT_EQ(info_.input_header->rasterinfo.cellinfo.Xdimension, 30);
    std::string out = kestrum_test::capture_library_output(
        [&] { EXPECT_EQ(load_sensor(&info_, "NoSuchSensor"), 1); });
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // beginning of the message and leaves open what follows "Message: ".
    EXPECT_EQ(out.rfind("prog: Unable to open sensor '" + std::string(getenv("KESTRUM")) +
                            "/cameras_and_sensors/Sensors/NoSuchSensor.kss'.\nMessage: ",
                        0),
              0u)
        << out;
    // The sensor path is looked up in the environment at every load: the directory set above and
    // the earlier successful load do not help once the variable is gone.
    kestrum_test::EnvGuard unset("KESTRUM", nullptr);
    EXPECT_EQ(kestrum_test::capture_library_output(
                  [&] { EXPECT_EQ(load_sensor(&info_, "Landsat5_TM"), 1); }),
              "prog: Error. Could not find sensor path '$KESTRUM/cameras_and_sensors/Sensors'\n");
}

TEST_F(ClassicImport, RelativeDataFilesRetryAgainstTheParent) {
    ASSERT_EQ(mkdir(dir_.file("sub").c_str(), 0700), 0);
    // The parent directory has "sub" but not "nodir". A path ending in a slash names no file and
    // gets an error of its own, different from that of a file that can't be opened.
    struct Case {
        const char *data_file;
        int rc;
        const char *error;
    } cases[] = {
        {"sub/made", 0, ""},
        {"sub/", 1, "Cannot open file \"No dataset file name specified\""},
        {"nodir/made", 1, "Cannot open file \"Could not open file\""},
        {"nodir/x/y", 1, "Cannot open file \"Could not open file\""},
    };
    for (const Case &c : cases) {
        DatasetHeader *h = nullptr;
        df_raster_dshdr(&h, c.data_file, 2, 2, 1, 2);
        safe_free(h->DataFile);
        h->DataFile = strsave(c.data_file); // relative to the parent, not to this directory
        // The handle starts zeroed because ec_raster below is called on it after failed opens as
        // well.
        RasterHandle handle{};
        EXPECT_EQ(im_eow_raster(&handle, h, dir_.path().c_str()), c.rc) << c.data_file;
        if (c.rc == 0) {
            // On success the header holds the joined path instead of the relative one, so the
            // header file written next lands beside the data as sub/made.kss.
            EXPECT_STREQ(h->DataFile, dir_.file(c.data_file).c_str());
            EXPECT_TRUE(kestrum_test::read_file(dir_.file(c.data_file)).empty());
            EXPECT_EQ(im_ep_dshdr(h), 0);
            DatasetHeader *back = nullptr;
            EXPECT_EQ(eg_dshdr(&back, dir_.file("sub/made.kss").c_str()), 0);
            ef_dshdr(back);
        } else {
            EXPECT_STREQ(KSS_error_text(), c.error);
        }
        ec_raster(&handle);
        ef_dshdr(h);
    }
    DatasetHeader *h = nullptr;
    // The directory "none" does not exist, so the header can't be written. The message is searched
    // for inside the error text, which may hold more than this one line.
    df_raster_dshdr(&h, dir_.file("none/x").c_str(), 2, 2, 1, 2);
    EXPECT_EQ(im_ep_dshdr(h), 1);
    EXPECT_NE(
        std::string(KSS_error_text())
            .find("\nERROR: Unable to open dshdr '" + dir_.file("none/x.kss") + "' for writing\n"),
        std::string::npos)
        << KSS_error_text();
    ef_dshdr(h);
}

// The status of a process that sets the kill trap on the three names and is then killed; -1
// when the trap did not end it.
int killed_with_trap(const std::string &first, const std::string &header, const std::string &data) {
    const pid_t pid = fork();
    if (pid == 0) {
        // If the trap hangs, the alarm ends the child by a signal, and the parent gets -1 instead
        // of waiting forever.
        alarm(30);
        import_signal_set_trap();
        import_signal_set_filenames(first.c_str(), header.c_str(), data.c_str());
        // The child waits in a loop after signalling itself, so it can never return into the test
        // runner and go on with the remaining tests as a second copy.
        kill(getpid(), SIGTERM);
        for (;;)
            pause();
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    // An exit with status 15 is told apart from death by SIGTERM, whose number is also 15: without
    // a working trap the child does not exit by itself and the result is -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The file type under a name, not followed; 0 when nothing is there.
mode_t type_of(const std::string &path) {
    struct stat st {};
    // With stat a link would show the type of its target, and a link that had been removed by
    // mistake could not be told from one left in place.
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// A kill request takes away the header and data file named to the trap when they are plain
// files and ends the import with 15; a device, a pipe or a link the data went through stays, and
// so does whatever the first name names.
TEST_F(ClassicImport, KillTrapRemovesOnlyPlainFiles) {
    const std::string first = dir_.file("first"), target = dir_.file("target");
    kestrum_test::write_file(first, "kept");
    kestrum_test::write_file(target, "kept");
    const struct {
        const char *name;
        mode_t type;
    } cases[] = {{"plain", S_IFREG}, {"pipe", S_IFIFO}, {"device", S_IFCHR}, {"link", S_IFLNK}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Names differ from case to case, so nothing left by one, such as the pipe that must
        // survive, gets in the way of the next.
        const std::string data = dir_.file(c.name), header = data + ".kss";
        kestrum_test::write_file(header, "DatasetHeader Begin\n");
        if (c.type == S_IFREG)
            kestrum_test::write_file(data, "cells");
        else if (c.type == S_IFIFO)
            ASSERT_EQ(mkfifo(data.c_str(), 0600), 0);
        else if (c.type == S_IFLNK)
            ASSERT_EQ(symlink(target.c_str(), data.c_str()), 0);
        else if (mknod(data.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
            // Only a privileged process makes a device node, and only it could remove one.
            ASSERT_EQ(errno, EPERM);
            // Without the right to make device nodes this case is passed over; any other reason
            // for the failure still fails the test.
            continue;
        }
        EXPECT_EQ(killed_with_trap(first, header, data), 15);
        EXPECT_EQ(type_of(header), 0u);
        // A type of 0 means that the name is gone, expected for the plain file alone. The others
        // must still be of the type they were made with.
        EXPECT_EQ(type_of(data), c.type == S_IFREG ? 0u : c.type);
        EXPECT_EQ(kestrum_test::read_file(first), "kept");
        // In the link case the data name leads here, so this shows that the target was neither
        // removed nor emptied through the link.
        EXPECT_EQ(kestrum_test::read_file(target), "kept");
    }
}

} // namespace
