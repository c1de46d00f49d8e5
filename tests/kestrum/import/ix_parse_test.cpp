/*
 * Runs the argument parsers of the import and export programs on made-up command lines and checks
 * the return code, the printed text and what is left behind. A parse leaves its results in the
 * control record, the header and a selection that lives outside both, so starting afresh means
 * renewing all three. A case therefore calls fresh() when something ran before it, then states the
 * accepted switches, then parses, and only then reads the results. The last test calls the export
 * parser directly, because there the header is read from a file and not filled from switches.
 */
#include "import/ix_state.h"
#include "kestrum/import/import_control.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/output_name.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/options.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

namespace {

// One parse of the given words (the program name first) into fresh records.
class IxParse : public ::testing::Test {
  protected:
    // in.raw is really written, so the input exists. out.kss is just a name at this point, and the
    // overwrite check finds nothing until a test creates a file there.
    void SetUp() override {
        kestrum::import::reset_selection();
        control_ = df_ioc_import();
        df_dshdr_import(&header_);
        out_ = dir_.file("out.kss");
        in_ = dir_.file("in.raw");
        kestrum_test::write_file(in_, "raw");
    }
    // The selection outlives the fixture, so it is reset here as well; otherwise switches chosen
    // by this test would still be set in the next one.
    void TearDown() override {
        ef_ioc(control_);
        ef_dshdr(header_);
        kestrum::import::reset_selection();
    }
    // New records and empty switch sets, for the next case of a table.
    void fresh() {
        // dir_ is not renewed, so files written earlier in a test are still there after this call.
        // The overwrite tests depend on that.
        TearDown();
        SetUp();
    }
    // The words are taken by value because argv points into them: the parser gets writable strings
    // that live until it returns.
    int parse(std::vector<std::string> words) {
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        // The closing null follows the C convention for argv and is not counted in the argument
        // count passed below.
        argv.push_back(nullptr);
        // The option index is global and keeps its place from the last parse. Starting at 1, just
        // after the program name, lets one test parse several times.
        ksm_optind = 1;
        int rc = -1;
        errors_ = kestrum_test::capture_library_errors([&] {
            output_ = kestrum_test::capture_library_output([&] {
                rc = ix_parse_args(static_cast<int>(words.size()), argv.data(), control_, header_);
            });
        });
        return rc;
    }
    kestrum_test::TempDir dir_;
    ImportControl *control_ = nullptr;
    DatasetHeader *header_ = nullptr;
    std::string in_, out_, output_, errors_;
};

// The range "10-20" is stored from 0 as 9 to 19, both ends included, which makes 19 - 9 + 1 = 11
// lines.
TEST_F(IxParse, LineRangeCountsFromOne) {
    ix_set_accepted_inputs(0x27F7);
    EXPECT_EQ(parse({"prog", "-v", "-l", "10-20", in_, out_}), 0);
    // The low 16 bits are compared as a whole, so a further switch selected there by mistake would
    // fail the test as well.
    EXPECT_EQ(kestrum::import::selected() & 0xFFFF, 0x2u | 0x10u);
    EXPECT_EQ(control_->first_line, 9);
    EXPECT_EQ(control_->last_line, 19);
    EXPECT_EQ(header_->rasterinfo.NrOfLines, 11);
    EXPECT_EQ(output_, "Line range is 9 to 19\n");
    EXPECT_EQ(control_->file_name, in_);
    EXPECT_STREQ(header_->DataFile, dir_.file("out").c_str());
}

TEST_F(IxParse, RangesAndTheirErrors) {
    // Ranges normally count from 1, so "3-3" becomes 2 to 2. One that starts at 0 is taken as it
    // stands: "0-20" stays 0 to 20 and gives 21 cells. Refused ranges leave both ends at the 0 of
    // the new record.
    struct Case {
        const char *range;
        int rc;
        int first, last;
    } cases[] = {
        {"0-20", 0, 0, 20}, {"1-1", 0, 0, 0}, {"3-3", 0, 2, 2},
        {"5", 1, 0, 0},     {"x-4", 1, 0, 0}, {"20-10", 1, 0, 0}, // reversed
        {"-5-10", 1, 0, 0},                                       // before the first line
    };
    for (const Case &c : cases) {
        fresh();
        ix_accept_all_inputs_r();
        EXPECT_EQ(parse({"prog", "-c", c.range, in_, out_}), c.rc) << c.range;
        EXPECT_EQ(control_->first_cell, c.first) << c.range;
        EXPECT_EQ(control_->last_cell, c.last) << c.range;
        if (c.rc == 0) {
            EXPECT_EQ(header_->rasterinfo.NrOfCellsPerLine, c.last - c.first + 1);
            EXPECT_EQ(output_, "Cell range is " + std::to_string(c.first) + " to " +
                                   std::to_string(c.last) + "\n");
        } else {
            EXPECT_EQ(errors_, "prog: error in -c switch\n") << c.range;
            EXPECT_TRUE(ix_selected_show_usage());
        }
    }
}

// On its own "-z" is an error and missing file names are another, so a return code of 0 shows that
// neither was looked at.
TEST_F(IxParse, UsageRequestEndsTheParseAtOnce) {
    ix_accept_all_inputs_r();
    EXPECT_EQ(parse({"prog", "-?", "-z"}), 0); // no file names, later switches unread
    EXPECT_TRUE(ix_selected_show_usage());
    EXPECT_TRUE(ix_selected_usage_and_exit());
    EXPECT_EQ(errors_, "");
}

TEST_F(IxParse, RefusedSwitches) {
    // With a code of 0 the switch is reported and the parse goes on; with 1 the parse fails. The
    // message for "-l" goes to the output, not to the errors. The last case shows that parsing
    // continues past a refused switch and its argument, since both messages appear.
    struct Case {
        std::vector<std::string> switches;
        int rc;
        const char *errors;
        const char *output;
    } cases[] = {
        {{"-v"}, 0, "prog: -v: Switch not supported\n", ""},
        {{"-x"}, 1, "prog: -x: Switch not supported\n", ""},
        {{"-l", "1-2"}, 0, "", "-l: Line range option not supported\n"},
        {{"-c", "1-2"}, 0, "prog: -c: Cell range option not supported\n", ""},
        {{"-Q", "a"}, 1, "prog: -Q Switch not supported\n", ""},
        {{"-?"}, 1, "prog: -?: Switch not supported\n", ""},
        {{"-s", "x", "-b", "1"},
         0,
         "prog: -s: Switch not supported\nprog: -b: Band range option not supported\n",
         ""},
    };
    for (const Case &c : cases) {
        fresh();
        // Only the datum switch is accepted, and no case uses it, so each switch in the table
        // meets a refusal.
        ix_set_accepted_inputs(IX_DATUM);
        std::vector<std::string> words{"prog"};
        words.insert(words.end(), c.switches.begin(), c.switches.end());
        // Valid file names follow the switches, so a code of 1 comes from the switch and not from
        // a missing name.
        words.push_back(in_);
        words.push_back(out_);
        EXPECT_EQ(parse(words), c.rc) << c.switches[0];
        EXPECT_EQ(errors_, c.errors) << c.switches[0];
        EXPECT_EQ(output_, c.output) << c.switches[0];
        // Usage is asked for even where the parse returns 0, so the return code alone does not
        // tell whether a switch was refused.
        EXPECT_TRUE(ix_selected_show_usage()) << c.switches[0];
    }
    // -V is always taken and ignored; -w always accepted.
    fresh();
    // No accepted set is chosen after fresh(), yet neither switch is refused.
    EXPECT_EQ(parse({"prog", "-V", "-w", in_, out_}), 0);
    EXPECT_EQ(errors_, "");
    EXPECT_TRUE(ix_selected_overwrite());
    EXPECT_FALSE(ix_selected_show_usage());
}

TEST_F(IxParse, UnknownSwitchIsAnError) {
    ix_accept_all_inputs_r();
    EXPECT_EQ(parse({"prog", "-z", in_, out_}), 1);
    EXPECT_TRUE(ix_selected_show_usage());
    // An unknown switch asks for the usage text but does not count as a request for help, unlike
    // "-?" in the test above.
    EXPECT_FALSE(ix_selected_usage_and_exit());
    fresh();
    ix_accept_all_inputs_r();
    EXPECT_EQ(parse({"prog", in_, out_, "-l"}), 0); // switches end at the first file name
    // Parsed into the same records as the line before, without fresh(); that is enough because
    // only the return code is checked.
    EXPECT_EQ(parse({"prog", "-l"}), 1);            // a switch without its argument
}

TEST_F(IxParse, ValuesLandInTheRecords) {
    ix_accept_all_inputs_r();
    ix_set_accepted_inputs(0xffffffffu);
    // Here "-n" is followed by "-9999.5": the leading minus does not turn the value into a switch.
    EXPECT_EQ(parse({"prog",    "-g",  "-o",    "1",   "-d",     "8",   "-s", "Landsat5_TM", "-C",
                     "conf",    "-D",  "WGS84", "-P",  "NUTM55", "-r",  "90", "-f",          "3",
                     "-S",      "512", "-i",    "100", "-j",     "200", "-k", "7",           "-n",
                     "-9999.5", "-q",  "-Q",    "a=b", "-b",     "1,3", in_,  out_}),
              0)
        << errors_;
    EXPECT_TRUE(ix_selected_debug());
    EXPECT_TRUE(ix_selected_verbose()); // -g selects verbose too
    EXPECT_EQ(control_->input_byte_order, 1);
    // Order 1 means most significant byte first. The values 2 and 7, tried below, both give least
    // significant first.
    EXPECT_EQ(header_->ByteOrder, ByteOrder_MSBFirst);
    EXPECT_EQ(header_->rasterinfo.CellType, 8);
    EXPECT_STREQ(header_->SensorName, "Landsat5_TM");
    EXPECT_STREQ(control_->config_file, "conf");
    EXPECT_STREQ(header_->coordspace.datum, "WGS84");
    EXPECT_STREQ(header_->coordspace.projection, "NUTM55");
    // The switch takes degrees and the header keeps radians: 90 becomes half of pi.
    EXPECT_DOUBLE_EQ(header_->coordspace.rotation, 1.5707963267948966);
    EXPECT_EQ(header_->coordspace.coordinate_type, CoordSys_EN);
    EXPECT_STREQ(header_->coordspace.units, "natural");
    EXPECT_EQ(control_->files_to_skip, 3);
    EXPECT_EQ(control_->header_bytes_to_skip, 512);
    EXPECT_EQ(control_->input_lines, 100);
    EXPECT_EQ(control_->input_cells, 200);
    EXPECT_EQ(control_->input_bands, 7);
    EXPECT_EQ(header_->rasterinfo.NullCellValue, -9999.5);
    EXPECT_TRUE(header_->rasterinfo.null_value_set);
    EXPECT_TRUE(ix_selected_query());
    EXPECT_STREQ(control_->import_options, "a=b");
    // The band list is kept as the text given, and the output line below repeats it unchanged.
    EXPECT_STREQ(control_->band_list, "1,3");
    EXPECT_EQ(output_, "Band range is 1,3\n");
    for (const char *order : {"2", "7"}) {
        fresh();
        ix_accept_all_inputs_r();
        ix_set_accepted_inputs(IX_BYTE_ORDER);
        EXPECT_EQ(parse({"prog", "-o", order, in_, out_}), 0);
        EXPECT_EQ(header_->ByteOrder, ByteOrder_LSBFirst) << order;
    }
    // A "RAW" datum leaves the space as it is.
    fresh();
    ix_accept_all_inputs_r();
    // Set before the parse, so that the check below can tell an untouched space from one changed
    // to CoordSys_EN.
    header_->coordspace.coordinate_type = CoordSys_RAW;
    EXPECT_EQ(parse({"prog", "-D", "RAW", in_, out_}), 0);
    EXPECT_EQ(header_->coordspace.coordinate_type, CoordSys_RAW);
}

TEST_F(IxParse, FileNamesAndOverwrite) {
    ix_accept_all_inputs_r();
    EXPECT_EQ(parse({"prog", in_}), 1);
    EXPECT_EQ(errors_, "prog: Input and Output filenames must be specified\n");
    fresh();
    ix_accept_all_inputs_r();
    EXPECT_EQ(parse({"prog", "-t", in_}), 0); // a table of contents needs no output
    EXPECT_STREQ(control_->file_name, in_.c_str());
    fresh();
    ix_accept_all_inputs_r();
    EXPECT_EQ(parse({"prog", "-t"}), 1);
    EXPECT_EQ(errors_, "prog: Input filename must be specified\n");

    // An existing header is not replaced without -w, even one that cannot be read.
    kestrum_test::write_file(out_, "not a header");
    fresh();
    ix_accept_all_inputs_r();
    // The output is given as out.txt, but the message names out.kss: the extension is replaced by
    // the header's own before the check. The file there is not a valid header, so its mere
    // existence is enough to stop the import.
    EXPECT_EQ(parse({"prog", in_, dir_.file("out.txt")}), 1);
    EXPECT_EQ(errors_, "Output dataset header file " + out_ +
                           " already exists, and no overwrite switch.\t\nPlease specify "
                           "overwrite switch -w, and rerun the import.\n");
    fresh();
    ix_accept_all_inputs_r();
    EXPECT_EQ(parse({"prog", "-w", in_, dir_.file("out.txt")}), 0);
    // A relative output is made absolute against the current directory.
    fresh();
    ix_accept_all_inputs_r();
    // The directory "rel" is not created here; making the name absolute joins text and does not
    // need the path to exist.
    EXPECT_EQ(parse({"prog", in_, "rel/name.kss"}), 0);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(header_->DataFile), std::string(cwd) + "/rel/name");
}

TEST_F(IxParse, TheOutputIsNamedOnceForTheChecksAndTheFiles) {
    // The data file drops the extension of the last component only; the header the overwrite
    // check looks for is the one the import writes.
    const std::string d = dir_.file("");
    // Only the last dot of the last component counts: "out.tar.gz" loses ".gz", the dot in
    // "my.dir" stays, and ".out" is kept whole because a leading dot starts a name and not an
    // extension.
    const struct {
        std::string given, data;
    } cases[] = {
        {d + "out.kss", d + "out"},
        {d + "out", d + "out"},
        {d + "out.tar.gz", d + "out.tar"},
        {d + "my.dir/out", d + "my.dir/out"},
        {d + "my.dir/.out", d + "my.dir/.out"},
    };
    for (const auto &c : cases) {
        fresh();
        ix_accept_all_inputs_r();
        ASSERT_EQ(parse({"prog", in_, c.given}), 0) << c.given << ": " << errors_;
        // The name is read after the parse that set it. The data name has to agree with DataFile
        // in the header, or the import would check one file and write another.
        const kestrum::import::OutputName &name = kestrum::import::ix_output_name();
        EXPECT_EQ(name.data, c.data) << c.given;
        EXPECT_EQ(name.header, c.data + ".kss") << c.given;
        EXPECT_EQ(name.vector_header(), c.data + ".ksv") << c.given;
        EXPECT_EQ(std::string(header_->DataFile), c.data) << c.given;
    }
    // A header under another output's name stops nothing; the output's own does.
    kestrum_test::write_file(dir_.file("out.kss"), "");
    fresh();
    ix_accept_all_inputs_r();
    // This output's header is out.tar.kss, so the out.kss written above does not block it.
    EXPECT_EQ(parse({"prog", in_, d + "out.tar.gz"}), 0) << errors_;
    kestrum_test::write_file(dir_.file("out.tar.kss"), "");
    fresh();
    ix_accept_all_inputs_r();
    EXPECT_EQ(parse({"prog", in_, d + "out.tar.gz"}), 1);
    EXPECT_NE(errors_.find(d + "out.tar.kss already exists"), std::string::npos) << errors_;
    // A table of contents names no output.
    fresh();
    ix_accept_all_inputs_r();
    EXPECT_EQ(parse({"prog", "-t", in_}), 0);
    // The earlier cases did set a name, so an empty one here also shows that it does not carry
    // over.
    EXPECT_EQ(kestrum::import::ix_output_name().data, "");
}

TEST_F(IxParse, TapeSkipsAndRewinds) {
    // A device that cannot be opened: the rewind is reported and the parse goes on; the skip
    // reports its failure.
    ix_accept_all_inputs_r();
    std::string device = dir_.file("no-such-tape");
    // "-f 2" is only recorded by the parse; the skipping itself happens in skip_files() below.
    // That is why a device that does not open still lets the parse return 0.
    EXPECT_EQ(parse({"prog", "-R", "-f", "2", device, out_}), 0);
    EXPECT_EQ(output_.rfind("Rewinding Tape...\n", 0), 0u) << output_;
    EXPECT_NE(errors_, "");
    EXPECT_EQ(control_->files_to_skip, 2);
    int rc = 0;
    std::string out = kestrum_test::capture_library_output([&] { rc = skip_files(control_); });
    EXPECT_NE(rc, 0);
    // The message starts with "prog", the program name from the parse, although skip_files() is
    // given nothing but the control record.
    EXPECT_EQ(out.rfind("prog: Unable to skip 2 files on '" + device + "'\n", 0), 0u) << out;
}

TEST_F(IxParse, ExportReadsTheInputHeader) {
    // An input dataset written by an import of our own.
    DatasetHeader *source = nullptr;
    // 4 cells per line and 3 lines; the 3 is checked again below, after the header has been read
    // back.
    df_raster_dshdr(&source, dir_.file("source").c_str(), 4, 3, 2, 2);
    ASSERT_EQ(ep_dshdr(source, dir_.file("source.kss").c_str()), 0);
    ef_dshdr(source);

    ix_accept_all_inputs_r();
    std::vector<std::string> words{"prog", "-l", "2-3", dir_.file("source.kss"),
                                   dir_.file("export.tif")};
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    // This test does not go through parse(), so it has to reset the option index itself.
    ksm_optind = 1;
    DatasetHeader *read = nullptr;
    std::string out = kestrum_test::capture_library_output(
        [&] { EXPECT_EQ(ix_parse_export_args(5, argv.data(), control_, &read), 0); });
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->rasterinfo.NrOfLines, 3); // the dataset's, untouched by the line range
    // "2-3" counts from 1, so the first line is stored as 1. The range goes into the control
    // record and leaves the dataset's own size alone.
    EXPECT_EQ(control_->first_line, 1);
    // The roles are turned round for an export: the first name is the dataset to read, and the
    // control record holds the file to be written.
    EXPECT_STREQ(control_->file_name, dir_.file("export.tif").c_str());
    EXPECT_TRUE(ix_selected_export());
    EXPECT_NE(out.find("set pioc df to " + dir_.file("export.tif")), std::string::npos);
    ef_dshdr(read);

    // A missing input dataset.
    kestrum::import::reset_selection();
    ix_accept_all_inputs_r();
    words = {"prog", dir_.file("none.kss"), dir_.file("export2.tif")};
    // Assigning new words may move or replace the strings, so the old pointers are dropped and the
    // list is built again.
    argv.clear();
    for (std::string &w : words)
        argv.push_back(w.data());
    ksm_optind = 1;
    // The header read above has been released. Clearing the pointer makes the check below
    // meaningful: a failed parse must not hand back a header.
    read = nullptr;
    std::string errors = kestrum_test::capture_library_errors(
        [&] { EXPECT_EQ(ix_parse_export_args(3, argv.data(), control_, &read), 1); });
    EXPECT_NE(errors.find("Unable to Open : '"), std::string::npos) << errors;
    EXPECT_EQ(read, nullptr);
    EXPECT_TRUE(ix_selected_show_usage());
}

} // namespace
