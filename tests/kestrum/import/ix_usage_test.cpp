/*
 * Pins down the import usage text, the bit sets of accepted and selected switches behind it, and
 * the defaults and release of ImportControl. The switch sets are shared state that outlives a
 * call, so the fixture resets them before and after its tests. What a test accepts or selects then
 * decides the text that ix_usage writes, which is captured as a string.
 */
#include "import/ix_state.h"
#include "kestrum/import/import_control.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/platform/memory.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class IxUsage : public ::testing::Test {
  protected:
    void SetUp() override {
        kestrum::import::reset_selection();
        // The name outlasts a reset: OnlyAcceptedSwitchesAreShown resets again halfway and still
        // expects "prog" in the text.
        ix_set_imp_progname("prog");
    }
    void TearDown() override { kestrum::import::reset_selection(); }
};

std::string usage() {
    return kestrum_test::capture_library_output([] { ix_usage(); });
}

TEST_F(IxUsage, EverySwitchAccepted) {
    ix_set_accepted_inputs(0xffffffffu);
    EXPECT_EQ(usage(),
              kestrum_test::read_file(kestrum_test::data_path("import/usage_all_switches.txt")));
    // Selecting export changes the text even though the accepted set stays the same, hence a
    // second expected file.
    ix_set_selected_export();
    EXPECT_EQ(usage(), kestrum_test::read_file(
                           kestrum_test::data_path("import/usage_all_switches_export.txt")));
}

TEST_F(IxUsage, OnlyAcceptedSwitchesAreShown) {
    ix_accept_all_inputs_v();
    std::string text = usage();
    for (const char *shown : {"-D datum", "-R", "-Q \"importattribute", "\t-x\tUsing",
                              "   -Q  import_specific_options"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
    for (const char *hidden : {"-l line_range", "-c cell_range", "-b band_range", "-s sensor_type",
                               "-d data_type", "-w", "Overwrite"})
        EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
    // Nothing accepted: the first line holds the name, blanks and the file arguments only.
    kestrum::import::reset_selection();
    text = usage();
    // "Usage:\n" takes 7 characters, so the search from index 7 skips its line end and finds the
    // end of the line after it; the + 1 keeps that line end in the compared part.
    EXPECT_EQ(text.substr(0, text.find('\n', 7) + 1),
              "Usage:\nprog" + std::string(23, ' ') +
                  " [mag_tape|disk_filename] ds_header_file \n");
    EXPECT_NE(text.find("Switches:\n\n"), std::string::npos);
}

TEST_F(IxUsage, AcceptedAndSelectedSets) {
    ix_accept_all_inputs_r();
    EXPECT_EQ(kestrum::import::accepted(), 0x1010ffffu);
    ix_accept_all_inputs_v();
    // The v set replaces the r set instead of adding to it: bits 0xf0 are gone.
    EXPECT_EQ(kestrum::import::accepted(), 0x1010ff0fu);
    ix_set_accepted_inputs(0x40);
    // This setter adds to what is accepted: 0x1010ff0f | 0x40 is 0x1010ff4f.
    EXPECT_EQ(kestrum::import::accepted(), 0x1010ff4fu);

    struct Setter {
        void (*set)();
        uint32_t (*read)();
        uint32_t bit;
    } setters[] = {
        {ix_set_selected_gui, ix_selected_gui, 0x1},
        {ix_set_selected_verbose, ix_selected_verbose, 0x2},
        {ix_set_selected_debug, ix_selected_debug, 0x4},
        {ix_set_selected_toc, ix_selected_toc, 0x8},
        {ix_set_selected_datum, ix_selected_datum, 0x100},
        {ix_set_selected_proj, ix_selected_projection, 0x200},
        {ix_set_selected_rot, ix_selected_rotation, 0x400},
        {ix_set_selected_export, ix_selected_export, 0x80000},
    };
    // Collects the bits set so far, which shows that a setter leaves the earlier selections in
    // place.
    uint32_t all = 0;
    for (const Setter &s : setters) {
        EXPECT_EQ(s.read(), 0u);
        s.set();
        EXPECT_EQ(s.read(), s.bit);
        all |= s.bit;
        EXPECT_EQ(kestrum::import::selected(), all);
    }
}

TEST(ImportControl, DefaultsAndRelease) {
    ImportControl *control = df_ioc_import();
    EXPECT_EQ(control->input_lines, -1);
    EXPECT_EQ(control->input_cells, -1);
    EXPECT_EQ(control->input_bands, -1);
    EXPECT_EQ(control->first_line, 0);
    EXPECT_EQ(control->last_cell, 0);
    EXPECT_EQ(control->file_name, nullptr);
    // ef_ioc releases these members together with the control, so they are given heap memory, not
    // literals.
    control->file_name = strsave("in.raw");
    control->band_list = strsave("1,3");
    control->band_indexes = static_cast<int32_t *>(malloc_or_die(8));
    control->import_options = strsave("x");
    ef_ioc(control); // the leak checker sees anything left behind
    ef_ioc(nullptr);
    ImportControl *zero = ea_ioc();
    // ea_ioc gives a zeroed control, while df_ioc_import marks unknown sizes with -1.
    EXPECT_EQ(zero->input_lines, 0);
    ef_ioc(zero);
}

} // namespace
