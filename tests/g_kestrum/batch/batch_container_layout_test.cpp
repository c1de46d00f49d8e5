// Container options and item settings of script dialogs: options applied in order, a newline
// position that holds for one item, the misplaced-word reports, and the hardcopy chooser item.
#include "batch_script.h"
#include "be_container_layout.h"
#include "be_exec.h"

#include "kestrum/platform/memory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using batch_test::run_text;

namespace {

BeValue *option(int kind, int code) {
    BeValue *v = be_value_new(kind);
    v->v.code = code;
    return v;
}

// Runs `inside` at the first line end of a one-line script, as a statement's action would.
std::function<void()> inside;
void step() {
    if (auto f = std::exchange(inside, nullptr))
        f();
}

struct Posted {
    bool wizard;
    std::string label;
    int mode;
    int position, justification, placement;
};
std::vector<Posted> posted;
void record(bool wizard, const char *label, const BeValue *mode, const BeDialogState &l) {
    posted.push_back({wizard, label, mode && mode->kind == BE_NUMBER ? int(mode->v.number) : -1,
                      l.item_position, l.justification, l.label_placement});
}

class BatchContainerLayout : public ::testing::Test {
  protected:
    kestrum_test::TempDir dir;
    void SetUp() override {
        be_dialog = BeDialogState{};
        be_step_observer = &step;
        be_filechooser_item_hook = &record;
        posted.clear();
    }
    void TearDown() override {
        be_step_observer = nullptr;
        be_filechooser_item_hook = nullptr;
        be_container_reset();
        be_dialog = BeDialogState{};
        be_run_release();
    }
    batch_test::Run run(std::function<void()> f) {
        inside = std::move(f);
        return run_text(dir, "$x = 1\n$y = 2\n");
    }
};

TEST_F(BatchContainerLayout, OptionsApplyInOrderAndNewlineHoldsForOneItem) {
    const batch_test::Run r = run([] {
        be_container_params(option(BE_ITEMS_KEYWORD, 0), option(BE_ITEM_POSITION, 0),
                            option(BE_JUSTIFICATION, 2), option(BE_LABEL_PLACEMENT, 0),
                            option(BE_CONTAINER_POSITION, 1), option(BE_CONTAINER_SIZE, 0),
                            option(BE_JUSTIFICATION, 1));
    });
    ASSERT_EQ(r.result, 0) << r.output;
    EXPECT_EQ(be_dialog.item_position, 0);
    EXPECT_EQ(be_dialog.justification, 1); // the later option wins
    EXPECT_EQ(be_dialog.label_placement, 0);
    // Horizontal, then newline: the first item after it starts a row, the next goes on
    // horizontally; two newlines in a row each hold for one item.
    be_item_placed();
    be_container_param(1, 1, option(BE_ITEM_POSITION, 2));
    std::vector<int> positions;
    for (int i = 0; i < 2; i++) {
        positions.push_back(be_dialog.item_position);
        be_item_placed();
    }
    be_container_param(1, 1, option(BE_ITEM_POSITION, 2));
    positions.push_back(be_dialog.item_position);
    be_item_placed();
    be_container_param(1, 1, option(BE_ITEM_POSITION, 2));
    positions.push_back(be_dialog.item_position);
    be_item_placed();
    positions.push_back(be_dialog.item_position);
    EXPECT_EQ(positions, (std::vector<int>{2, 0, 2, 2, 0}));
}

TEST_F(BatchContainerLayout, MisplacedWordsStopWithTheirReportAndEmptyThePending) {
    const struct {
        int kind;
        const char *report; // null: no stop
    } cases[] = {
        {BE_STRING, "Container string keyword must be preceded by container position keyword "
                    "(above, below, left, or right)."},
        {BE_NUMBER, "Container number must be preceded by container size keyword (width_pct, "
                    "width_pixels, height_pct, or height_pixels)."},
        {BE_ITEMS_KEYWORD, "Keyword \"item\" must be followed by an item position keyword "
                           "(horizontal, vertical, or newline)."},
        {BE_ITEM_POSITION, "Item position keyword (horizontal, vertical, or newline) must be "
                           "preceded by keyword \"items\"."},
        {BE_CONTAINER_POSITION, "Container position keyword (above, below, left, or right) must "
                                "be followed by a container name"},
        {BE_CONTAINER_SIZE, "Container size keyword (width_pct, width_pixels, height_pct, or "
                            "height_pixels) must be followed by a number."},
        {BE_ALGORITHM, "Incorrect container parameter type."},
        {BE_JUSTIFICATION, nullptr},
        {BE_LABEL_PLACEMENT, nullptr},
    };
    for (const auto &c : cases) {
        be_dialog.container_name = strsave("A");
        be_dialog.left = strsave("B");
        be_dialog.width = 200;
        const batch_test::Run r = run([&] { be_container_error(c.kind); });
        if (!c.report) {
            EXPECT_EQ(r.result, 0) << c.kind << r.output;
            EXPECT_STREQ(be_dialog.container_name, "A") << c.kind;
            be_container_reset();
            continue;
        }
        EXPECT_NE(r.result, 0) << c.kind;
        EXPECT_EQ(r.output.rfind(c.report, 0), 0u) << c.kind << r.output;
        EXPECT_EQ(be_dialog.container_name, nullptr) << c.kind;
        EXPECT_EQ(be_dialog.left, nullptr) << c.kind;
        EXPECT_EQ(be_dialog.width, -1) << c.kind;
    }
}

TEST_F(BatchContainerLayout, TheHardcopyChooserGoesToTheDialogBeingBuilt) {
    // Outside both blocks nothing is posted, no error, and the settings stay.
    be_dialog.item_position = 2;
    batch_test::Run r = run([] { be_filechooser_label(be_num(1), be_str(be_strdup("Printer"))); });
    ASSERT_EQ(r.result, 0) << r.output;
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(be_dialog.item_position, 2);
    // In a wizard, with the settings in force; the newline then ends.
    be_dialog.in_wizard = true;
    be_dialog.justification = 2;
    r = run([] { be_filechooser_label(be_num(0), be_str(be_strdup("Printer"))); });
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].wizard);
    EXPECT_EQ(posted[0].label, "Printer");
    EXPECT_EQ(posted[0].mode, 0);
    EXPECT_EQ(posted[0].position, 2);
    EXPECT_EQ(posted[0].justification, 2);
    EXPECT_EQ(be_dialog.item_position, 1);
    // An ask block takes it in the ask dialog.
    be_dialog.in_ask = true;
    r = run([] { be_filechooser_label(be_num(3), be_str(be_strdup("File"))); });
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_FALSE(posted[1].wizard);
    EXPECT_EQ(posted[1].mode, 3);
    // A label that is no string stops the script and empties the pending container.
    be_dialog.container_name = strsave("A");
    r = run([] { be_filechooser_label(be_num(0), be_num(5)); });
    EXPECT_EQ(r.output.rfind("Filechooser label must be a string", 0), 0u) << r.output;
    EXPECT_EQ(be_dialog.container_name, nullptr);
    EXPECT_EQ(posted.size(), 2u);
}

} // namespace
