// Objects of batch scripts: making, finding and copying them, the current objects, switching
// layers, and the page statements.
#include "batch_script.h"
#include "be_objects.h"
#include "proj_tools.h"

#include "kestrum/algorithms/vds_description.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/transform.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using batch_test::run_text;
using batch_test::var;

namespace {

// Shared by the tests below: run_text gets a fresh temporary directory, and what a script leaves
// behind stays readable after the run. Tests therefore look at variables and objects through var
// and be_var_get once run_text has returned.
class BatchObjects : public ::testing::Test {
  protected:
    kestrum_test::TempDir dir;
    // The release has to wait until the test body is done. Pointers taken from be_var_get point at
    // objects of the job, so none of them may be used after this call.
    void TearDown() override { be_run_release(); }
};

TEST_F(BatchObjects, NavigationFindsOrReportsThroughTheErrorVariables) {
    // Without a current surface FIRST LAYER fails softly; the default layer of a new
    // algorithm's surface is found, and NEXT LAYER after the last one fails.
    batch_test::Run r = run_text(dir, "FIRST LAYER\n$e = $ERROR\n"
                                      "$t = $ERROR_TEXT\n$a = NEW ALGORITHM\nFIRST LAYER\n"
                                      "$e2 = $ERROR\nLAST LAYER\nNEXT LAYER\n$e3 = $ERROR\n"
                                      "$t3 = $ERROR_TEXT\n$same = LAYER == LAYER\n");
    // Two searches in this script fail, yet the result is 0: as a statement of its own, a failed
    // search only sets $ERROR and $ERROR_TEXT, and the script goes on.
    EXPECT_EQ(r.result, 0) << r.output;
    EXPECT_EQ(var("$e"), "n:1");
    EXPECT_EQ(var("$t"), "s:FIRST LAYER Failed");
    EXPECT_EQ(var("$e2"), "n:0");
    EXPECT_EQ(var("$e3"), "n:1");
    EXPECT_EQ(var("$same"), "n:1");
    // IF with a query: no jump when nothing is found, and $ERROR is set either way.
    r = run_text(dir, "IF FIRST LAYER THEN GOTO found\n$no = $ERROR\n"
                      "EXIT 5\nfound:\nEXIT 6\n");
    // The two exits tell the paths apart: 5 means the IF fell through, 6 would mean that it jumped
    // to found.
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(var("$no"), "n:1");
    // Navigation on the right-hand side stops when it finds nothing.
    r = run_text(dir, "$w = CURRENT WINDOW\n");
    // rfind with position 0 can match only at the very start, so this asks whether the output
    // begins with the message. Text after it, and its exact ending, are left open. The message
    // checks below use the same form.
    EXPECT_EQ(r.output.rfind("No Current Object", 0), 0u) << r.output;
    // No algorithm is current here although the first script made one: the current objects do not
    // carry over from one run_text to the next. The tables of failing scripts below depend on
    // that.
    r = run_text(dir, "$l = FIRST LAYER\n");
    EXPECT_EQ(r.output.rfind("No First Object", 0), 0u) << r.output;
    // The error variable is set even though the script was stopped, and it can still be read after
    // the run.
    EXPECT_EQ(var("$ERROR"), "n:1");
    // SELECT of a value that is no object abandons without a message.
    r = run_text(dir, "SELECT 5\n");
    // A result of 1 stands for an abandoned script. It has to be checked here because the empty
    // output alone would look the same as success.
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.output, "");
}

// LAYER ACTIVE is read after each switch, so both directions are seen. The last rows show that the
// switch must be the word ON or OFF and that the operand must be a layer.
TEST_F(BatchObjects, TurningALayerOffAndOn) {
    batch_test::Run r =
        run_text(dir, "$a = NEW ALGORITHM\nTURN LAYER OFF\n$off = LAYER ACTIVE\n"
                      "TURN LAYER ON\n$on = LAYER ACTIVE\n$surf = SURFACE ACTIVE\n");
    EXPECT_EQ(r.result, 0) << r.output;
    EXPECT_EQ(var("$off"), "n:0");
    EXPECT_EQ(var("$on"), "n:1");
    // No statement names the surface, so this is the state it has from being made with the
    // algorithm.
    EXPECT_EQ(var("$surf"), "n:1");
    // The quoted "on" is a string and not the keyword, and it is refused although the text reads
    // the same.
    r = run_text(dir, "$a = NEW ALGORITHM\nTURN LAYER \"on\"\n");
    EXPECT_EQ(r.output.rfind("Layer-shading must be ON/OFF", 0), 0u) << r.output;
    r = run_text(dir, "TURN 5 ON\n");
    EXPECT_EQ(r.output.rfind("Cannot turn on/off non-Layer object", 0), 0u) << r.output;
}

// The searches at the end also fix the order of the algorithms: FIRST gives $a and NEXT gives its
// copy $b, so a copy is found after its source. The formula, transform, filter and layer made in
// between do not disturb that search.
TEST_F(BatchObjects, RegisteredObjectsAreFreedWithTheJob) {
    // Made, copied and stored in arrays: LeakSanitizer would report any left behind.
    batch_test::Run r =
        run_text(dir, "$a = NEW ALGORITHM\n$b = COPY $a\n$k[\"x\"] = SURFACE\n"
                      "$same = $k[\"x\"] == SURFACE\n$f = NEW FORMULA\n"
                      "$t = NEW LINEAR TRANSFORM\n$c = NEW CONVOLUTION FILTER\n"
                      "$l = NEW RED LAYER\nFIRST ALGORITHM\n$first = ALGORITHM == $a\n"
                      "NEXT ALGORITHM\n$next = ALGORITHM == $b\n");
    EXPECT_EQ(r.result, 0) << r.output;
    // An array element holds a reference: $k["x"] compares equal to the current surface because
    // both name the same object, not because their contents match.
    EXPECT_EQ(var("$same"), "n:1");
    EXPECT_EQ(var("$first"), "n:1");
    EXPECT_EQ(var("$next"), "n:1");
    // A filter is 3 x 3 with the 1 at its centre, whatever its type.
    BeValue *c = be_var_get("$c");
    // The pointer is used on the next lines, so a missing variable has to end the test here.
    ASSERT_NE(c, nullptr);
    auto *k = static_cast<Kernel *>(c->v.object);
    EXPECT_EQ(k->Rows, 3);
    EXPECT_EQ(k->Columns, 3);
    // Array holds the 3 x 3 cells in one run, indices 0 to 8. The centre is row 1, column 1, that
    // is 1 * 3 + 1 = 4.
    EXPECT_EQ(k->Array[4], 1);
    // 2 is the number behind the word CONVOLUTION; ATypeVariableTakesTheTypeItNames sees the same
    // number through a variable.
    EXPECT_EQ(k->Type, 2);
}

// The script writes page values and reads them back, partly in another unit or type than they were
// given in. The table then covers a missing algorithm, a wrong object and values of the wrong
// type.
TEST_F(BatchObjects, PageStatementsWriteThePageSetUp) {
    batch_test::Run r = run_text(
        dir, "$a = NEW ALGORITHM\nSET PAGE WIDTH 254 MM\n$w = GET PAGE WIDTH\n"
             "SET PAGE ABOVE BORDER 1 INCHES\n$right = GET PAGE RIGHT BORDER INCHES\n"
             "SET PAGE TOP BORDER 2 INCHES\n$top = GET PAGE TOP BORDER\n"
             "SET PAGE SIZE \"Fit to Hardcopy\"\n$w2 = GET PAGE WIDTH\n"
             "SET PAGE SCALE \"2500\"\n$s = GET PAGE SCALE\n"
             "SET $a PAGE CONSTRAINTS BORDER\n$c = GET PAGE CONSTRAINTS\n$cb = $c == BORDER\n"
             "SET $a VIEW MODE PERSPECTIVE\nSET $a PAGE VIEW MODE LAYOUT\n");
    EXPECT_EQ(r.result, 0) << r.output;
    // 254 mm / 25.4 = 10: a GET without a unit answers in inches, whatever unit the SET used.
    EXPECT_EQ(var("$w"), "n:10");
    EXPECT_EQ(var("$right"), "n:1");
    EXPECT_EQ(var("$top"), "n:2");
    // Choosing the page size "Fit to Hardcopy" leaves the width set before it as it was.
    EXPECT_EQ(var("$w2"), "n:10");
    // The scale was given as the string "2500" and comes back as a number.
    EXPECT_EQ(var("$s"), "n:2500");
    EXPECT_EQ(var("$cb"), "n:1");
    auto *a = static_cast<Algorithm *>(be_var_get("$a")->v.object);
    // The view mode and the page view mode are separate fields. PERSPECTIVE is stored as 2 in the
    // one and LAYOUT as 1 in the other, so neither statement may overwrite the other's value.
    EXPECT_EQ(a->ViewMode, 2);
    EXPECT_EQ(a->PageViewMode, 1);
    // Each row is a job of its own, with the beginning of the message it must stop with. RED is a
    // keyword where a number is needed. LAYOUT is accepted by PAGE VIEW MODE above but not by VIEW
    // MODE. A plain 2 is no substitute for a page constraint word.
    struct Stop {
        const char *script, *report;
    } stops[] = {
        {"SET PAGE WIDTH 1 MM\n", "Cannot set Page width - No current algorithm"},
        {"SET 5 PAGE WIDTH 1 MM\n", "Cannot set Page width on non-Algorithm object"},
        {"$a = NEW ALGORITHM\nSET PAGE WIDTH RED MM\n", "Page width must be set to a number"},
        {"$a = NEW ALGORITHM\nSET PAGE SIZE 5\n", "Page size must be a string"},
        {"$a = NEW ALGORITHM\nSET $a VIEW MODE LAYOUT\n",
         "Cannot set Viewmode - incorrect mode specified"},
        {"$a = NEW ALGORITHM\nSET PAGE CONSTRAINTS 2\n",
         "Cannot set Page Constraints to non-PageSize object"},
        {"SET 5 TOPLEFT EASTINGS 1\n", "Cannot set Extent on non-Algorithm object"},
        {"$a = NEW ALGORITHM\nSET $a TOPLEFT EASTINGS \"x\"\n", "Extent must be a number"},
    };
    for (const Stop &s : stops) {
        r = run_text(dir, s.script);
        // The script is added to the failure text because the loop gives no other hint which row
        // failed.
        EXPECT_EQ(r.output.rfind(s.report, 0), 0u) << s.script << r.output;
    }
}

} // namespace

namespace {

// The position of the green layer is shown from both sides: NEXT LAYER fails, so nothing follows
// it, and PREV LAYER gives $first, so it stands directly behind that layer.
TEST_F(BatchObjects, AddPlacesObjectsAndRefusesWithTheChecksMessages) {
    // A new layer goes after the current one and becomes current; a transform twice is refused.
    batch_test::Run r =
        run_text(dir, "$a = NEW ALGORITHM\nFIRST LAYER\n$first = LAYER\nADD GREEN LAYER\n"
                      "$green = LAYER\nNEXT LAYER\n$e = $ERROR\nPREV LAYER\n"
                      "$back = LAYER == $first\nADD LINEAR TRANSFORM\n$t = TRANSFORM\n"
                      "ADD LOG TRANSFORM\n$after = TRANSFORM != $t\n");
    EXPECT_EQ(r.result, 0) << r.output;
    // This is the failed NEXT LAYER. The search leaves the green layer current, which is why the
    // PREV LAYER after it can reach $first.
    EXPECT_EQ(var("$e"), "n:1");
    EXPECT_EQ(var("$back"), "n:1");
    // Adding the log transform makes it the current one, so TRANSFORM no longer equals $t.
    EXPECT_EQ(var("$after"), "n:1");
    // The order of the checks matters in the transform rows. Where $u is made before ADD $t, the
    // script gets past the message about the current transform and reaches the later checks:
    // already part of an algorithm, or no current layer. Removing the seemingly idle $u would test
    // a different message.
    struct Stop {
        const char *script, *report;
    } stops[] = {
        {"$s = NEW SURFACE\nADD $s\n", "No Current Algorithm"},
        {"$a = NEW ALGORITHM\n$t = NEW LINEAR TRANSFORM\nADD $t\nADD $t\n",
         "Cannot Add Current Transform to a Layer"},
        {"$a = NEW ALGORITHM\nADD LINEAR TRANSFORM\n$t = TRANSFORM\n$u = NEW LINEAR TRANSFORM\n"
         "ADD $t\n",
         "Transform is already part of an Algorithm"},
        {"$l = NEW RED LAYER\nADD $l\n", "No Current Algorithm"},
        {"$t = NEW LINEAR TRANSFORM\n$u = NEW LINEAR TRANSFORM\nADD $t\n",
         "Could not add Transform - no Current Layer"},
        {"$a = NEW ALGORITHM\nADD LINEAR TRANSFORM LAYER INPUT 9\n",
         "Current Layer has no Layer Inputs"},
        // A type without a default transform: refused, and nothing is left behind (LeakSanitizer).
        {"$a = NEW ALGORITHM\n$z = 0\nADD $z TRANSFORM\n", "NEW TRANSFORM Failed"},
        {"$z = 0\nNEW $z TRANSFORM\n", "NEW TRANSFORM Failed"},
        {"$a = NEW ALGORITHM\n$f = NEW FORMULA\nFIRST LAYER\nDELETE LAYER\n$x = {\n",
         "Invalid character"}, // the only layer stays: DELETE goes on
        // Objects alone in their lists have no links, yet belong to an algorithm: adding them
        // again would link them into a second list (or into their own).
        {"$a = NEW ALGORITHM\nADD LAYER\n", "Layer is already part of an Algorithm"},
        {"$a = NEW ALGORITHM\nADD SURFACE\n", "Surface is already part of an Algorithm"},
        {"$a = NEW ALGORITHM\n$s = SURFACE\n$b = NEW ALGORITHM\nADD $s\n",
         "Surface is already part of an Algorithm"},
        {"$a = NEW ALGORITHM\n$t = FIRST TRANSFORM\nADD GREEN LAYER\nADD $t\n",
         "Transform is already part of an Algorithm"},
    };
    for (const Stop &s : stops) {
        r = run_text(dir, s.script);
        // The message has to open the output, so anything that an earlier statement of the row had
        // written would fail the check too.
        EXPECT_EQ(r.output.rfind(s.report, 0), 0u) << s.script << r.output;
    }
}

// A new surface is the current one until it is added: it goes after the algorithm's current
// surface, as does a surface added while another algorithm's surface is current, and every surface
// stays in the algorithm's one list (LeakSanitizer finds one that does not).
TEST_F(BatchObjects, AddedSurfacesJoinTheAlgorithmsList) {
    // $b is made first so that a second algorithm exists. Near the end SELECT $a and then SELECT
    // $bs leave $a as the current algorithm while the current surface belongs to $b, which is the
    // mixed state in which $u is added.
    const batch_test::Run r =
        run_text(dir, "$b = NEW ALGORITHM\n$a = NEW ALGORITHM\n$first = SURFACE\n"
                      "$s = NEW SURFACE\nADD $s\n$cur = SURFACE == $s\n$t = NEW SURFACE\nADD $t\n"
                      "SELECT $b\nSELECT $a\n$u = NEW SURFACE\nSELECT $b\n$bs = SURFACE\n"
                      "SELECT $a\nSELECT $bs\nADD $u\n$n = GET $a SURFACE COUNT\n"
                      "$m = GET $b SURFACE COUNT\n");
    ASSERT_EQ(r.result, 0) << r.output;
    EXPECT_EQ(var("$cur"), "n:1");
    // The algorithm's own surface plus $s, $t and $u make 4. The count of $b stays at 1, so $u did
    // not land in the list of the surface that was current.
    EXPECT_EQ(var("$n"), "n:4");
    EXPECT_EQ(var("$m"), "n:1");
    auto *a = static_cast<Algorithm *>(be_var_get("$a")->v.object);
    std::vector<void *> order;
    // The list should have 4 entries. The limit of 10 ends the walk if a wrong link has closed the
    // list into a ring, so the test fails instead of running forever.
    for (Surface *s = a->surfaces; s && order.size() < 10; s = s->next) {
        // Inserting in the middle has to set the links in both directions; a walk along next alone
        // would not notice a wrong previous.
        if (s->next)
            EXPECT_EQ(s->next->previous, s);
        order.push_back(s);
    }
    // Each surface goes directly behind $first, so later ones stand before earlier ones: first;
    // first, s; first, t, s; first, u, t, s. The addresses are kept as void pointers to compare
    // them with v.object.
    const std::vector<void *> expected = {be_var_get("$first")->v.object,
                                          be_var_get("$u")->v.object, be_var_get("$t")->v.object,
                                          be_var_get("$s")->v.object};
    EXPECT_EQ(order, expected);
}

// Three kinds of DELETE are covered: layers, single files and a directory tree. For files the disk
// is checked as well as $ERROR, since the variable only tells what the statement reported.
TEST_F(BatchObjects, DeleteKeepsTheOnlyLayerAndReportsFiles) {
    batch_test::Run r = run_text(dir, "$a = NEW ALGORITHM\n$l = LAYER\nDELETE LAYER\n"
                                      "FIRST LAYER\n$kept = LAYER == $l\nADD RED LAYER\n"
                                      "$r = LAYER\nDELETE $r\n$back = LAYER == $l\n");
    EXPECT_EQ(r.result, 0) << r.output;
    // The first DELETE LAYER meets the only layer: it changes nothing and does not stop the
    // script.
    EXPECT_EQ(var("$kept"), "n:1");
    // Once the current red layer is deleted, the remaining layer $l becomes current.
    EXPECT_EQ(var("$back"), "n:1");
    auto *a = static_cast<Algorithm *>(be_var_get("$a")->v.object);
    // Counted in the structure itself: one default layer, one red layer added, one deleted, which
    // leaves 1.
    EXPECT_EQ(nr_streams_in_surface(a->surfaces), 1);
    // Files: an existing one goes with $ERROR 0, a missing one gives 1 and the text.
    const std::string file = dir.file("gone.txt");
    kestrum_test::write_file(file, "x");
    // The same path is deleted twice, so the second statement is certain to meet a missing file.
    // $ERROR is copied after each one because the next statement sets it anew.
    r = run_text(dir, "DELETE \"" + file + "\"\n$e = $ERROR\nDELETE \"" + file +
                          "\"\n$e2 = $ERROR\n$t2 = $ERROR_TEXT\n");
    EXPECT_EQ(var("$e"), "n:0");
    EXPECT_EQ(var("$e2"), "n:1");
    EXPECT_EQ(var("$t2"), "s:Could not remove file");
    // access returns 0 only when the path can be reached, so a value other than 0 means that the
    // file is gone.
    EXPECT_NE(access(file.c_str(), F_OK), 0);
    // A dataset header or vector file takes its data file along; other files keep theirs.
    for (const char *name : {"img.kss", "map.KSV", "notes.txt"})
        kestrum_test::write_file(dir.file(name), "header");
    // The data files carry the header's name without its extension: img belongs to img.kss. The
    // capital letters in map.KSV check that the case of the extension makes no difference.
    for (const char *name : {"img", "map", "notes"})
        kestrum_test::write_file(dir.file(name), "data");
    r = run_text(dir, "DELETE \"" + dir.file("img.kss") + "\"\nDELETE \"" + dir.file("map.KSV") +
                          "\"\nDELETE \"" + dir.file("notes.txt") + "\"\n$e = $ERROR\n");
    EXPECT_EQ(var("$e"), "n:0") << r.output;
    // $e holds the result of the last DELETE alone, so the files of the first two are confirmed
    // one by one on the disk.
    for (const char *name : {"img.kss", "img", "map.KSV", "map", "notes.txt"})
        EXPECT_NE(access(dir.file(name).c_str(), F_OK), 0) << name;
    // notes.txt is no dataset header, so the file named notes beside it is not taken for its data
    // and must survive.
    EXPECT_EQ(access(dir.file("notes").c_str(), F_OK), 0);
    // A directory goes with its contents; a symbolic link in it is removed, not followed.
    kestrum_test::TempDir outside;
    // This file lies in a directory of its own, outside the tree to be deleted. It would be lost
    // if the deletion went through the link.
    kestrum_test::write_file(outside.file("keep"), "k");
    const std::string tree = dir.file("tree");
    // Without the directory and the link the checks below would prove nothing, so a failure to
    // make either of them ends the test.
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    kestrum_test::write_file(tree + "/a", "a");
    ASSERT_EQ(symlink(outside.path().c_str(), (tree + "/link").c_str()), 0);
    r = run_text(dir, "DELETE \"" + tree + "\"\n$e = $ERROR\n");
    EXPECT_EQ(var("$e"), "n:0") << r.output;
    EXPECT_NE(access(tree.c_str(), F_OK), 0);
    // Both halves count: the tree is gone, link included, while the link's target still has its
    // file.
    EXPECT_EQ(access(outside.file("keep").c_str(), F_OK), 0);
}

} // namespace

namespace {

// Values are set and read back through the script. Type words are compared inside the script,
// giving 1 for a match, so the test does not depend on the numbers behind the words.
TEST_F(BatchObjects, PropertiesAreSetAndReadBack) {
    batch_test::Run r = run_text(
        dir, "$a = NEW ALGORITHM\nSET $a DESCRIPTION TO \"test\"\n$d = GET $a DESCRIPTION\n"
             "SET $a DATUM \"WGS84\"\n$datum = GET $a DATUM\nSET $a COORDSYS EN\n"
             "$cs = (GET $a COORDSYS) == EN\nSET $a MOSAIC TYPE FEATHER\n"
             "$m = (GET $a MOSAIC TYPE) == FEATHER\nSET $a BACKGROUND 0 0 128\n"
             "$b = GET $a BACKGROUND\nSET LAYER COLOUR COLOURVAL 10, 20, 30\n$c = GET COLOUR\n"
             "SET LAYER AZIMUTH 45\n$az = GET LAYER AZIMUTH\nSET SURFACE MODE HSI\n"
             "$mode = (GET SURFACE MODE) == HSI\n$n = GET $a LAYER COUNT\n"
             "$sc = GET $a SURFACE COUNT\nADD LINEAR TRANSFORM\n"
             "$v = SET TRANSFORM OUTPUT MAX TO 200\n$max = GET TRANSFORM OUTPUT MAX\n"
             "$tt = (GET TRANSFORM TYPE) == LINEAR\n");
    EXPECT_EQ(r.result, 0) << r.output;
    EXPECT_EQ(var("$d"), "s:test");
    EXPECT_EQ(var("$datum"), "s:WGS84");
    EXPECT_EQ(var("$cs"), "n:1");
    EXPECT_EQ(var("$m"), "n:1");
    // A colour comes back as one value of its own kind, shown as c: with red, green and blue.
    // BACKGROUND takes the three parts separated by spaces, COLOURVAL by commas.
    EXPECT_EQ(var("$b"), "c:0,0,128");
    // GET COLOUR names no object and reads the colour that was set on the current layer.
    EXPECT_EQ(var("$c"), "c:10,20,30");
    EXPECT_EQ(var("$az"), "n:45");
    EXPECT_EQ(var("$mode"), "n:1");
    EXPECT_EQ(var("$n"), "n:1");
    EXPECT_EQ(var("$sc"), "n:1");
    // SET can stand on the right-hand side too. Its value is 0 here, where the setting succeeded,
    // and not the 200 that was set.
    EXPECT_EQ(var("$v"), "n:0");
    EXPECT_EQ(var("$max"), "n:200");
    EXPECT_EQ(var("$tt"), "n:1");
    auto *a = static_cast<Algorithm *>(be_var_get("$a")->v.object);
    // Dark blue has a white stipple (Y = 14); yellow a black one (Y = 226).
    EXPECT_EQ(a->StippleColour24[0], 255);
    r = run_text(dir, "$a = NEW ALGORITHM\nSET $a BACKGROUND 255 255 0\n");
    // The pointer has to be fetched again: $a now names the algorithm made by the second script,
    // not the one from the first.
    a = static_cast<Algorithm *>(be_var_get("$a")->v.object);
    EXPECT_EQ(a->StippleColour24[0], 0);
    // The limits row names a layer where a transform is needed; the limits do not pass on to the
    // layer's transform. The last row has an empty report, which matches whatever is printed, so
    // only the result is tested for it.
    struct Stop {
        const char *script, *report;
    } stops[] = {
        {"SET 5 DESCRIPTION \"x\"\n",
         "Can only set description for algorithms,surfaces, layers and filters"},
        {"$a = NEW ALGORITHM\nSET $a DESCRIPTION 5\n", "Description must be a string"},
        {"$a = NEW ALGORITHM\nSET SURFACE MODE RED\n",
         "Surface Color Mode must be one of pseudo, rgb or hsi"},
        {"$a = NEW ALGORITHM\nSET $a BACKGROUND 1 \"x\" 3\n", "RGB values must be numbers"},
        {"$a = NEW ALGORITHM\nSET LAYER OUTPUT MAX 3\n",
         "Cannot set Transform limits on a non-Transform object"},
        {"MOVE 5 UP\n", ""},
    };
    for (const Stop &s : stops) {
        r = run_text(dir, s.script);
        // The result is compared as well as the message, so a script that printed its complaint
        // and then went on would fail.
        EXPECT_EQ(r.result, 1) << s.script;
        EXPECT_EQ(r.output.rfind(s.report, 0), 0u) << s.script << r.output;
    }
}

// With the end of the list written last: one, two after the ADD; two, one after MOVE LAST; one,
// two again after MOVE TO FIRST. The word TO may be left out, as the first MOVE does.
TEST_F(BatchObjects, MoveReordersLayers) {
    // FIRST moves a layer to the end of its surface's list and LAST to its head, as the list
    // functions do.
    batch_test::Run r = run_text(dir, "$a = NEW ALGORITHM\nFIRST LAYER\n$one = LAYER\n"
                                      "ADD GREEN LAYER\n$two = LAYER\nMOVE $two LAST\n"
                                      "FIRST LAYER\n$head = LAYER == $two\nMOVE $two TO FIRST\n"
                                      "LAST LAYER\n$end = LAYER == $two\nFIRST LAYER\n"
                                      "$back = LAYER == $one\n");
    EXPECT_EQ(r.result, 0) << r.output;
    EXPECT_EQ(var("$head"), "n:1");
    EXPECT_EQ(var("$end"), "n:1");
    // Checked in addition to $end, because both layers must have changed places: $two at the end
    // and $one at the head.
    EXPECT_EQ(var("$back"), "n:1");
}

} // namespace

namespace {

// $a was made first, so FIRST ALGORITHM would find it if DELETE left it among the algorithms that
// are searched. Finding $b shows that it was taken out.
TEST_F(BatchObjects, ADeletedAlgorithmIsNoLongerFoundAndIsFreedWithTheJob) {
    // LeakSanitizer reports the algorithm when the job's end does not free it.
    const batch_test::Run r = run_text(dir, "$a = NEW ALGORITHM\n$b = NEW ALGORITHM\nDELETE $a\n"
                                            "FIRST ALGORITHM\n$first = ALGORITHM == $b\n");
    EXPECT_EQ(r.result, 0) << r.output;
    EXPECT_EQ(var("$first"), "n:1");
}

} // namespace

namespace {

// The steps have an order: MATRIX is used while the filter is still a convolution, and USERFUNC
// comes after TYPE USER. The table shows that a user filter refuses a matrix read and that a
// convolution filter refuses a user file.
TEST_F(BatchObjects, FiltersAndFormulaeAreSetAndRead) {
    batch_test::Run r = run_text(
        dir, "$k = NEW CONVOLUTION FILTER\nSET $k ROWS 5\nSET $k COLS \"3\"\n"
             "SET $k MATRIX 2 4 7.5\n$m = GET $k MATRIX 2 4\n$m2 = GET $k MATRIX 2.9 4.9\n"
             "$rows = GET $k ROWS\n"
             "SET $k SCALE 0.5\n$s = GET $k SCALE\nSET $k TYPE USER\nSET $k USERFUNC \"f\"\n"
             "$u = GET $k USERFUNC\n$t = NEW LINEAR TRANSFORM\nSET $t TYPE LOG\n"
             "$log = (GET $t TYPE) == LOG\n$a = NEW ALGORITHM\nSET LAYER FORMULA \"i1 + 1\"\n");
    EXPECT_EQ(r.result, 0) << r.output;
    // The filter has 5 rows and 3 columns, given once as a number and once as a string. An index
    // of 4 fits only the rows, so the pair 2 4 also shows that X counts columns and Y counts rows.
    EXPECT_EQ(var("$m"), "n:7.5");
    // 2.9 and 4.9 lie within the limits of 3 and 5 and are then cut to 2 and 4, which leads to the
    // same element.
    EXPECT_EQ(var("$m2"), "n:7.5");
    EXPECT_EQ(var("$rows"), "n:5");
    EXPECT_EQ(var("$s"), "n:0.5");
    EXPECT_EQ(var("$u"), "s:f");
    EXPECT_EQ(var("$log"), "n:1");
    // In a 3 x 3 filter 3.5 is refused although cutting it first would give 3. The row with SQRT
    // -1 covers a value that is no number: it fails any comparison of order, so the check has to
    // ask whether the index is inside the range. USER is a type for filters but not for
    // transforms.
    struct Stop {
        const char *script, *report;
    } stops[] = {
        {"$k = NEW CONVOLUTION FILTER\nSET $k ROWS 4\n",
         "Filter Rows/Columns  must be an odd value"},
        {"$k = NEW CONVOLUTION FILTER\nSET $k MATRIX 4 1 1\n",
         "X index for Matrix is out of range"},
        // Reading, the indices are compared before they are cut to whole numbers.
        {"$k = NEW CONVOLUTION FILTER\n$m = GET $k MATRIX 3.5 1\n",
         "X index for Matrix is out of range"},
        {"$k = NEW CONVOLUTION FILTER\n$m = GET $k MATRIX 1 3.5\n",
         "Y index for Matrix is out of range"},
        {"$k = NEW CONVOLUTION FILTER\n$m = GET $k MATRIX (SQRT -1) 1\n",
         "X index for Matrix is out of range"},
        {"$k = NEW CONVOLUTION FILTER\nSET $k TYPE USER\n$m = GET $k MATRIX 1 1\n",
         "Cannot get a Matrix element from a non-Convolution/Threshold Filter"},
        {"$k = NEW CONVOLUTION FILTER\nSET $k USERFILE \"x\"\n",
         "Cannot set a Filter UserCode File on a non-User Filter"},
        {"$t = NEW LINEAR TRANSFORM\nSET $t TYPE USER\n", "Invalid Transform Type"},
        {"SET 5 FORMULA \"i1\"\n", "Cannot set a formula on a non-Layer object"},
    };
    for (const Stop &s : stops) {
        r = run_text(dir, s.script);
        EXPECT_EQ(r.output.rfind(s.report, 0), 0u) << s.script << r.output;
    }
}

} // namespace

namespace {

// The first DELETE TRANSFORM is needed because a new algorithm's layer already has a transform;
// without it the search that is meant to fail would succeed.
TEST_F(BatchObjects, TransformAndFilterSearches) {
    batch_test::Run r = run_text(
        dir,
        "$a = NEW ALGORITHM\nDELETE TRANSFORM\nFIRST TRANSFORM\n$e = $ERROR\n$t = $ERROR_TEXT\n"
        "IF FIRST TRANSFORM THEN GOTO wrong\nADD LINEAR TRANSFORM\n$one = TRANSFORM\n"
        "ADD LOG TRANSFORM\n$two = TRANSFORM\nFIRST TRANSFORM\n$f = TRANSFORM == $one\n"
        "NEXT TRANSFORM\n$n = TRANSFORM == $two\nNEXT TRANSFORM\n$e2 = $ERROR\n"
        "FIRST LOG TRANSFORM\n$typed = TRANSFORM == $two\nEXIT 0\nwrong:\nEXIT 9\n");
    EXPECT_EQ(r.result, 0) << r.output;
    // The label wrong stands at the end, behind EXIT 0. Code 9 would mean that the IF jumped
    // although there was no transform.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(var("$e"), "n:1");
    EXPECT_EQ(var("$t"), "s:FIRST TRANSFORM Failed - no Output Transforms in Layer");
    EXPECT_EQ(var("$f"), "n:1");
    EXPECT_EQ(var("$n"), "n:1");
    // The list is linear, log. The second NEXT TRANSFORM starts from the log transform, the last
    // one, and so finds nothing.
    EXPECT_EQ(var("$e2"), "n:1");
    // The search by type passes over the linear transform at the head and stops at the log
    // transform.
    EXPECT_EQ(var("$typed"), "n:1");
    // Input 0 is not found, while input 1 is accepted in
    // ParenthesisedQueriesAndAnInputIndexThatIsNoWholeNumber. The texts are not uniform: FIRST has
    // a separate wording for a search by type and LAST has not, so they are matched as they stand.
    struct Stop {
        const char *script, *report;
    } stops[] = {
        {"FIRST TRANSFORM\n", "No Current Layer for FIRST TRANSFORM"},
        {"$a = NEW ALGORITHM\nFIRST INPUT 0 TRANSFORM\n",
         "Could not get Layer Input for FIRST INPUT n TRANSFORM"},
        {"$a = NEW ALGORITHM\nFIRST INPUT 0 LINEAR TRANSFORM\n",
         "Could not get Layer Input for FIRST INPUT n type TRANSFORM"},
        {"$a = NEW ALGORITHM\nLAST INPUT 0 LINEAR TRANSFORM\n",
         "Could not get Layer Input for LAST INPUT n TRANSFORM"},
        {"$a = NEW ALGORITHM\nFIRST INPUT 0 FILTER\n",
         "Could not get Layer Input for FIRST INPUT n FILTER"},
        {"$a = NEW ALGORITHM\nFIRST INPUT 0 CONVOLUTION FILTER\n",
         "Could not get Layer Input for FIRST INPUT n type FILTER"},
        {"$a = NEW ALGORITHM\nLAST INPUT 0 CONVOLUTION FILTER\n",
         "Could not get Layer Input for LAST INPUT n FILTER"},
        {"$x = COPY \"text\"\n", "Attempt to copy non-reference object"},
        {"$a = NEW ALGORITHM\nCOPY $a TO 5\n",
         "Cannot copy an Algorithm object to a non-Window object"},
        {"$a = COPY ALGORITHM FROM 5\n", "Attempt to copy an Algorithm from a non-Window object"},
    };
    for (const Stop &s : stops) {
        r = run_text(dir, s.script);
        EXPECT_EQ(r.output.rfind(s.report, 0), 0u) << s.script << r.output;
    }
}

// A variable that names the type of a new transform or filter holds that type afterwards, so it
// compares with the type words; what it held before does not matter.
TEST_F(BatchObjects, ATypeVariableTakesTheTypeItNames) {
    // Three starting values are tried: a plain number, a word of the right kind, and RED, a word
    // of another kind. Each is used for its number alone.
    const batch_test::Run r =
        run_text(dir, "$t = 3\n$x = NEW $t TRANSFORM\n$exp = $t == EXP\n$lin = $t == LINEAR\n"
                      "$k = CONVOLUTION\n$f = NEW $k FILTER\n$conv = $k == CONVOLUTION\n"
                      "$u = RED\n$y = NEW $u TRANSFORM\n$kind = GET $y TYPE\n");
    EXPECT_EQ(r.result, 0) << r.output;
    // The text after k gives the kind of the value and then the value. $t started as the plain
    // number 3 and is now 3 as a transform type, which is why it equals EXP and not LINEAR.
    EXPECT_EQ(var("$t"), "k14:3");
    EXPECT_EQ(var("$exp"), "n:1");
    EXPECT_EQ(var("$lin"), "n:0");
    // Filter types are a kind of their own: this 2 carries 16, while the 2 of $u below carries 14.
    EXPECT_EQ(var("$k"), "k16:2");
    EXPECT_EQ(var("$conv"), "n:1");
    EXPECT_EQ(var("$u"), "k14:2");
    // The type read back from the new transform is the one that $u took on, in kind and in number.
    EXPECT_EQ(var("$kind"), "k14:2");
}

} // namespace

namespace {

// The ranges have to be set before the first point, which is stored as a fraction of them. The
// script then empties the output range and adds another point, which must neither stop the script
// nor change the curve.
TEST_F(BatchObjects, DuplicateAndTransformPoints) {
    batch_test::Run r = run_text(
        dir, "$a = NEW ALGORITHM\nFIRST LAYER\n$l = LAYER\n$d = DUPLICATE LAYER\n"
             "FIRST LAYER\n$front = LAYER == $d\n$cur = LAYER == $d\n$n = GET $a LAYER COUNT\n"
             "DELETE TRANSFORM\nADD LINEAR TRANSFORM\nSET TRANSFORM INPUT MIN 0\n"
             "SET TRANSFORM INPUT MAX 255\nSET TRANSFORM OUTPUT MIN 0\n"
             "SET TRANSFORM OUTPUT MAX 255\nADD TRANSFORM POINT 127.5 63.75\n"
             "SET TRANSFORM OUTPUT MAX 0\nADD TRANSFORM POINT 10 10\n");
    EXPECT_EQ(r.result, 0) << r.output;
    // The copy goes before its original, so FIRST LAYER finds $d and not $l.
    EXPECT_EQ(var("$front"), "n:1");
    EXPECT_EQ(var("$n"), "n:2");
    auto *a = static_cast<Algorithm *>(be_var_get("$a")->v.object);
    Stream *last = a->surfaces->streams; // the copy, current when the transform was added
    ASSERT_NE(last, nullptr);
    // The definition belongs to the transform, so the head of the list must be the linear one;
    // that holds because DELETE TRANSFORM cleared the copied layer before the ADD.
    const LinearDef *def = transform_lineardef(last->transforms);
    ASSERT_NE(def, nullptr);
    // (0.5, 0.25) between (0, 0) and (1, 1); nothing into an empty output range.
    ASSERT_EQ(def->NumberOfPoints, 3);
    // 127.5 / 255 = 0.5 on the input side and 63.75 / 255 = 0.25 on the output side. Setting the
    // output maximum to 0 afterwards leaves the stored fraction alone. The point 10 10 then has a
    // range of 0 - 0 = 0 to be divided by and is left out, so the count stays at two ends and one
    // point.
    EXPECT_DOUBLE_EQ(def->Points[1].x, 0.5);
    EXPECT_DOUBLE_EQ(def->Points[1].y, 0.25);
    // Layers can be duplicated, a formula cannot, although NEW has made it a proper object.
    r = run_text(dir, "$f = NEW FORMULA\nDUPLICATE $f\n");
    EXPECT_EQ(r.output.rfind("Cannot duplicate that type", 0), 0u) << r.output;
}

} // namespace

namespace {

// Output chains are counted before and after one ADD, and extents are copied from the algorithm to
// its contents. The input index 7 at the end lies beyond what the default layer has.
TEST_F(BatchObjects, CountsOfALayersChains) {
    batch_test::Run r = run_text(dir, "$a = NEW ALGORITHM\n$t0 = GET LAYER OUTPUT TRANSFORM COUNT\n"
                                      "ADD LOG TRANSFORM\n$t1 = GET LAYER OUTPUT TRANSFORM COUNT\n"
                                      "$f0 = GET LAYER OUTPUT FILTER COUNT\n"
                                      "SET $a TOPLEFT EASTINGS 10\nSET $a BOTTOMRIGHT EASTINGS 30\n"
                                      "SET CONTENTS EXTENTS TO $a EXTENTS\n"
                                      "$cx = GET $a CONTENTS BOTTOMRIGHT EASTINGS\n");
    EXPECT_EQ(r.result, 0) << r.output;
    const std::string t0 = var("$t0");
    // The prefix is checked first because stod throws on text that does not begin with a number,
    // and substr(2) relies on n: being there.
    ASSERT_EQ(t0.rfind("n:", 0), 0u);
    // Only the difference is tested, so the test does not depend on how many transforms a new
    // layer starts with.
    EXPECT_EQ(std::stod(var("$t1").substr(2)), std::stod(t0.substr(2)) + 1);
    EXPECT_EQ(var("$f0"), "n:0");
    // The contents got no value of their own: 30 was set on the algorithm's extents and arrives
    // here through the copy.
    EXPECT_EQ(var("$cx"), "n:30");
    r = run_text(dir, "$a = NEW ALGORITHM\n$n = GET LAYER INPUT 7 TRANSFORM COUNT\n");
    EXPECT_EQ(r.output.rfind("Layer Input index is invalid", 0), 0u) << r.output;
}

} // namespace

namespace {

// The layer is reached through its variable alone; no algorithm is made, so these properties must
// not need a current one.
TEST_F(BatchObjects, LinkLayerProperties) {
    batch_test::Run r = run_text(dir, "$l = NEW LINK LAYER\nSET $l EDIT PROGRAM \"ed\"\n"
                                      "SET $l LINK EXTENSION \".x\"\nSET $l EDITABLE TRUE\n"
                                      "SET $l LINK TYPE TRUECOLOR\n$e = GET $l EDIT PROGRAM\n"
                                      "$x = GET $l LINK EXTENSION\n$ed = GET $l EDITABLE\n"
                                      "$b = GET $l BAND COUNT\n");
    EXPECT_EQ(r.result, 0) << r.output;
    EXPECT_EQ(var("$e"), "s:ed");
    EXPECT_EQ(var("$x"), "s:.x");
    EXPECT_EQ(var("$ed"), "n:1");
    EXPECT_EQ(var("$b"), "n:1"); // a dynamic link has one band
    // TRUECOLOR is stored as the number 1, which is read from the layer itself.
    EXPECT_EQ(static_cast<Stream *>(be_var_get("$l")->v.object)->LinkType, 1);
    // A red layer is no link layer, so the programs of a link cannot be set on it.
    r = run_text(dir, "$l = NEW RED LAYER\nSET $l INIT PROGRAM \"p\"\n");
    EXPECT_EQ(r.output.rfind("Cannot set init program on a non-Link layer", 0), 0u) << r.output;
}

} // namespace

namespace {

// The algorithm has just its default layer, and FIRST LAYER makes that one current. The searches
// ask for a neighbour, or for a kind that this layer is not, so each of them fails and leaves its
// text.
TEST_F(BatchObjects, LayerSearchMessagesFollowTheirTable) {
    struct Case {
        const char *search, *text;
    } cases[] = {
        {"NEXT LAYER", "NEXT RASTER LAYER Failed - no raster layer after current layer"},
        {"NEXT ACTIVE LAYER", "NEXT ACTIVE LAYER Failed - no active layer after current layer"},
        {"PREV RED LAYER",
         "PREV LAYER Failed - no vector layers before current layer of given type"},
        {"FIRST VECTOR LAYER", "FIRST VECTOR LAYER Failed - no vector layers"},
        {"LAST GREEN LAYER", "LAST LAYER Failed - no layer of given type"},
        {"FIRST ACTIVE HEIGHT LAYER", "FIRST ACTIVE LAYER Failed - no active layer of given type"},
    };
    for (const Case &c : cases) {
        run_text(dir, std::string("$a = NEW ALGORITHM\nFIRST LAYER\n") + c.search + "\n");
        // Here the whole text is compared, not only its beginning. Some texts do not match the
        // words of the search, such as RASTER for a plain NEXT LAYER or vector for a red one;
        // scripts can read them, so a change of wording shows up here.
        EXPECT_EQ(var("$ERROR_TEXT"), std::string("s:") + c.text) << c.search;
    }
    // This run makes no algorithm, and that reason is reported instead of the missing layer.
    run_text(dir, "LAST RASTER LAYER\n");
    EXPECT_EQ(var("$ERROR_TEXT"), "s:LAST RASTER LAYER Failed - no current Algorithm");
}

} // namespace

namespace {

// Deleting the default transform first leaves the log transform as the one that CLIP works on. It
// must come out as LINEAR, and both ways of equalising must then accept it.
TEST_F(BatchObjects, EqualiseAndClipMakeTheTransformLinear) {
    batch_test::Run r = run_text(dir, "$a = NEW ALGORITHM\nDELETE TRANSFORM\nADD LOG TRANSFORM\n"
                                      "SET TRANSFORM CLIP 95\n$t = (GET TRANSFORM TYPE) == LINEAR\n"
                                      "SET LINEAR EQUALIZE\nSET GAUSSIAN EQUALIZE 2\n");
    EXPECT_EQ(r.result, 0) << r.output;
    EXPECT_EQ(var("$t"), "n:1");
    // A missing transform and an object of the wrong kind have separate messages. SET LAYER CLIP
    // falls under the second: the layer is not replaced by its transform.
    struct Stop {
        const char *script, *report;
    } stops[] = {
        {"SET CLIP\n", "Cannot set Transform Clip - no Transform object"},
        {"SET 5 LIMITS ACTUAL\n", "Cannot set Transform Limits on a non-Transform object"},
        {"$a = NEW ALGORITHM\nSET TRANSFORM CLIP \"x\"\n",
         "Transform Clip percentage must be a number"},
        {"$a = NEW ALGORITHM\nSET LAYER CLIP\n",
         "Cannot set Transform Clip on a non-Transform object"},
    };
    for (const Stop &s : stops) {
        r = run_text(dir, s.script);
        EXPECT_EQ(r.output.rfind(s.report, 0), 0u) << s.script << r.output;
    }
}

} // namespace

namespace {

// Loads a layer's dataset header as the program's loader does: the name and the header.
int load_header_into_layer(Algorithm *, Stream *layer, const char *dataset) {
    // Starts as null and is filled by the reader. The layer is not touched until the reader has
    // succeeded, so a failed load returns 1 and leaves the old name and header in place.
    DatasetHeader *header = nullptr;
    if (eg_dshdr(&header, dataset) != 0)
        return 1;
    safe_free(layer->Dataset);
    // The layer gets a copy of its own, so the name does not depend on how long the caller's
    // string lives.
    layer->Dataset = strsave(dataset);
    layer->dshdr = header;
    return 0;
}

// For tests that need a layer with a dataset. It installs the loader above as the hook and writes
// a small header file, so that SET DATASET in a script gives the layer a real header.
class BatchLayerQueries : public BatchObjects {
  protected:
    void SetUp() override {
        // The hook is a global pointer and would stay in force for later tests, which is why
        // TearDown sets it back to null.
        be_load_layer_hook = &load_header_into_layer;
        header = dir.file("bands.kss");
        // Only the header is written, without any cell data; the queries tested here need no more.
        // It describes 10 lines of 20 cells with two bands, and the second band has no Value,
        // which gives the case of an empty description.
        kestrum_test::write_file(
            header, "DatasetHeader Begin\n\tVersion = \"7.1\"\n\tDataSetType = KSStorage\n"
                    "\tDataType = Raster\n\tByteOrder = LSBFirst\n"
                    "\tCoordinateSpace Begin\n\t\tDatum = \"RAW\"\n\t\tProjection = \"RAW\"\n"
                    "\t\tCoordinateType = RAW\n\tCoordinateSpace End\n"
                    "\tRasterInfo Begin\n\t\tCellType = Unsigned8BitInteger\n"
                    "\t\tCellInfo Begin\n\t\t\tXdimension = 2\n\t\t\tYdimension = 3\n"
                    "\t\tCellInfo End\n\t\tNrOfLines = 10\n\t\tNrOfCellsPerLine = 20\n"
                    "\t\tRegistrationCoord Begin\n\t\t\tMetersX = 100\n\t\t\tMetersY = 50\n"
                    "\t\tRegistrationCoord End\n\t\tNrOfBands = 2\n"
                    "\t\tBandId Begin\n\t\t\tValue = \"red: day\"\n\t\tBandId End\n"
                    "\t\tBandId Begin\n\t\tBandId End\n\tRasterInfo End\nDatasetHeader End\n");
    }
    void TearDown() override {
        be_load_layer_hook = nullptr;
        // An override replaces the base version, so the release of the job has to be called
        // explicitly.
        BatchObjects::TearDown();
    }
    std::string header;
    // The common beginning of the scripts: it leaves the algorithm in $a and its first layer, with
    // the dataset set, in $l. It reads header, so it can be used only after SetUp.
    std::string loaded() const {
        return "$a = NEW ALGORITHM\n$l = FIRST LAYER\nSET $l DATASET \"" + header + "\"\n";
    }
};

// Cell positions of a UTM zone 55 dataset in an algorithm of longitudes and latitudes (radians),
// against PROJ's own conversion of the cells' eastings and northings.
TEST_F(BatchLayerQueries, CellCoordinatesInTheAlgorithmsSpaceAgreeWithCs2cs) {
    // Besides the corner there are fractions of a cell and a negative position left of the
    // dataset, since the conversion is not limited to whole cells.
    const double cells[][2] = {{0, 0}, {10.5, 20}, {80, 40}, {-3.25, 100.5}};
    std::string script = "$a = NEW ALGORITHM\nSET $a DATUM \"WGS84\"\nSET $a PROJECTION "
                         "\"GEODETIC\"\nSET $a COORDSYS LL\n$l = FIRST LAYER\nSET $l DATASET \"" +
                         kestrum_test::data_path("g_kestrum/utm55.kss") + "\"\n";
    std::vector<kestrum_test::Point3> en;
    for (size_t i = 0; i < std::size(cells); i++) {
        char line[160];
        // Two decimals are enough to print these positions exactly, so the script and the PROJ
        // comparison start from the same numbers. A position with more decimals would be rounded
        // in the script only.
        snprintf(line, sizeof line,
                 "$x[%zu] = GET $l X_COORD FROM %.2f %.2f\n"
                 "$y[%zu] = GET $l Y_COORD FROM %.2f %.2f\n",
                 i, cells[i][0], cells[i][1], i, cells[i][0], cells[i][1]);
        script += line;
        // The dataset's cells are 10 metres, its top-left corner at 500000 E, 6000000 N.
        en.push_back({500000 + 10 * cells[i][0], 6000000 - 10 * cells[i][1], 0});
    }
    const batch_test::Run r = run_text(dir, script);
    ASSERT_EQ(r.result, 0) << r.output;
    const auto lonlat =
        kestrum_test::cs2cs("+proj=utm +zone=55 +datum=WGS84", "+proj=longlat +datum=WGS84", en);
    // The loop below indexes lonlat by cell, so a short answer from the conversion has to stop the
    // test here.
    ASSERT_EQ(lonlat.size(), std::size(cells));
    for (size_t i = 0; i < std::size(cells); i++) {
        BeElement sub{};
        std::string key = std::to_string(i);
        // Elements are looked up by the text of their subscript: $x[0] in the script is found
        // under "0". The string key has to live until both lookups are done, because sub only
        // points into it.
        sub.subscript = key.data();
        BeElement *x = be_array_get("$x", &sub), *y = be_array_get("$y", &sub);
        ASSERT_TRUE(x && y) << i;
        // 1e-8 degrees: a millimetre on the ground, as the conversions are held to.
        EXPECT_NEAR(x->v.number * 180 / M_PI, lonlat[i][0], 1e-8) << i;
        // The algorithm's space gives radians and PROJ gives degrees, so the script's value is
        // multiplied by 180 / pi before the comparison.
        EXPECT_NEAR(y->v.number * 180 / M_PI, lonlat[i][1], 1e-8) << i;
    }
}

// Queries on a layer with a dataset are set against a link layer that has none. Coordinates and
// visibility are compared with direct calls of the library on the same layer and algorithm.
TEST_F(BatchLayerQueries, BandsFormulaVisibilityAndCellCoordinates) {
    batch_test::Run r = run_text(
        dir, loaded() + "$b1 = GET $l BAND 1 DESCRIPTION\n$b2 = GET $l BAND 2.9 DESCRIPTION\n"
                        "$f = GET $l FORMULA\n$cur = FORMULA == $f\n"
                        "$x = GET $l X_COORD FROM 1.5 2\n$y = GET $l Y_COORDINATE FROM 1.5 2\n"
                        "$v = GET $l VISIBILITY\n$ln = NEW LINK LAYER\n"
                        "$lb = GET $ln BAND 7 DESCRIPTION\n$lv = GET $ln VISIBILITY\n");
    ASSERT_EQ(r.result, 0) << r.output;
    EXPECT_EQ(var("$b1"), "s:red: day");
    // The index 2.9 is cut to 2, and band 2 has no Value in the header, so the description is an
    // empty string and not an error.
    EXPECT_EQ(var("$b2"), "s:");
    // GET FORMULA makes the copy it returns the current formula, so FORMULA and $f are the same
    // object.
    EXPECT_EQ(var("$cur"), "n:1");
    // A link layer answers 1 even for band 7, without the range check that the dataset layer gets
    // below.
    EXPECT_EQ(var("$lb"), "s:1");
    EXPECT_EQ(var("$lv"), "n:0");
    auto *layer = static_cast<Stream *>(be_var_get("$l")->v.object);
    auto *alg = static_cast<Algorithm *>(be_var_get("$a")->v.object);
    // The copy is a formula of its own, registered and freed with the job.
    EXPECT_NE(be_var_get("$f")->v.object, &layer->formula);
    Dscoord at{};
    // The expected position comes from the same cell and the algorithm's own coordinate space, the
    // space in which the script must answer.
    ASSERT_EQ(cvt_cell_to_any_coord(layer->dshdr, 1.5, 2, &alg->coordspace, &at), 0);
    EXPECT_EQ(var("$x"), batch_test::number_text(at.x));
    EXPECT_EQ(var("$y"), batch_test::number_text(at.y));
    // If both coordinates were equal, an exchange of X and Y would go unnoticed above.
    EXPECT_NE(at.x, at.y);
    EXPECT_EQ(var("$v"),
              batch_test::number_text(KSM_check_algorithm_dataset_visibility(alg, layer) ? 1 : 0));

    // The dataset has two bands, so 0 and 3 are the nearest numbers outside the range on either
    // side. The scripts are strings here because loaded() puts them together with the path of the
    // temporary header.
    const struct {
        std::string script;
        const char *report;
    } stops[] = {
        {loaded() + "$x = GET $l BAND 0 DESCRIPTION\n", "Invalid band number"},
        {loaded() + "$x = GET $l BAND 3 DESCRIPTION\n", "Invalid band number"},
        {loaded() + "$x = GET $l BAND \"1\" DESCRIPTION\n", "A Band index must be a number"},
        {"$x = GET 5 BAND 1 DESCRIPTION\n", "Cannot get a band description from a non-layer"},
        {"$a = NEW ALGORITHM\n$x = GET LAYER BAND 1 DESCRIPTION\n",
         "Could not load dataset header - no dataset name"},
        {"$x = GET 5 FORMULA\n", "Cannot get formula from a non-Layer object"},
        {"$l = NEW RED LAYER\n$x = GET $l VISIBILITY\n",
         "Cannot get layer visibility - No current algorithm"},
        {"$a = NEW ALGORITHM\n$x = GET 1 VISIBILITY\n",
         "Cannot get layer visibility from a non-layer object"},
        {"$x = GET 1 X_COORD FROM 1 1\n", "Cannot get Extent of non-Layer object"},
        {loaded() + "$x = GET $l X_COORD FROM \"1\" 1\n", "Cannot get Extent - no cell_x"},
        {loaded() + "$x = GET $l Y_COORD FROM 1 RED\n", "Cannot get Extent - no cell_y"},
        {"$l = NEW RED LAYER\n$x = GET $l X_COORD FROM 1 1\n", "Cannot get Extent - no algorithm"},
        {"$a = NEW ALGORITHM\n$x = GET LAYER X_COORD FROM 1 1\n", "Cannot get Extent - no layer"},
    };
    for (const auto &s : stops) {
        r = run_text(dir, s.script);
        EXPECT_EQ(r.output.rfind(s.report, 0), 0u) << s.script << r.output;
    }
}

// Brackets may stand around a search as a statement, as a value (even doubled) and as the
// condition of an IF, and each must act as it does without them.
TEST_F(BatchObjects, ParenthesisedQueriesAndAnInputIndexThatIsNoWholeNumber) {
    batch_test::Run r =
        run_text(dir, "$a = NEW ALGORITHM\n(FIRST LAYER)\n$e = $ERROR\n$l = ((LAST LAYER))\n"
                      "$same = $l == LAYER\nIF (CURRENT LAYER) THEN GOTO yes\nEXIT 4\n"
                      "yes:\n$n = GET LAYER INPUT 1 TRANSFORM COUNT\n");
    ASSERT_EQ(r.result, 0) << r.output;
    EXPECT_EQ(var("$e"), "n:0");
    EXPECT_EQ(var("$same"), "n:1");
    // Unlike a band number, where 2.9 counts as 2, an input index with a fraction is refused and
    // not cut to 1.
    r = run_text(dir, "$a = NEW ALGORITHM\n$n = GET LAYER INPUT 1.5 TRANSFORM COUNT\n");
    EXPECT_EQ(r.output.rfind("Layer Input index is invalid", 0), 0u) << r.output;
}

// The bottom right corner is worked out from page size, borders, scale and the contents' top left
// corner, so the page statements have to run before the FROM TOPLEFT statement.
TEST_F(BatchObjects, ContentsBottomRightFromThePage) {
    // Printable page 8 x 6 in at 1:1000: 203.2 x 152.4 m of ground.
    const std::string page = "SET PAGE WIDTH 10 INCHES\nSET PAGE HEIGHT 8 INCHES\n"
                             "SET PAGE LEFT BORDER 1 INCHES\nSET PAGE RIGHT BORDER 1 INCHES\n"
                             "SET PAGE TOP BORDER 1 INCHES\nSET PAGE BOTTOM BORDER 1 INCHES\n"
                             "SET PAGE SCALE 1000\n"
                             "SET $a CONTENTS TOPLEFT EASTINGS 500\n"
                             "SET $a CONTENTS TOPLEFT NORTHINGS 7000\n";
    const std::string read = "$x = GET $a CONTENTS BOTTOMRIGHT EASTINGS\n"
                             "$y = GET $a CONTENTS BOTTOMRIGHT NORTHINGS\n";
    // Width 10 - 1 - 1 = 8 in and height 8 - 1 - 1 = 6 in give the offsets. With EN the corner is
    // (703.2, 6847.6). Turned by 90 degrees, the offset (203.2, -152.4) becomes (-152.4, -203.2),
    // giving (347.6, 6796.8). In the raw space (203.2, 152.4) becomes (-152.4, 203.2), giving
    // (347.6, 7203.2).
    struct Case {
        const char *space, *form;
        double x, y;
    } cases[] = {
        {"", "SET CONTENTS TOPLEFT FROM TOPLEFT\n", 500 + 203.2, 7000 + 152.4}, // RAW: y grows
        {"SET $a COORDSYS EN\n", "SET $a CONTENTS BOTTOMRIGHT FROM TOPLEFT\n", 500 + 203.2,
         7000 - 152.4},
        {"SET $a COORDSYS EN\nSET $a ROTATION 90\n", "SET $a CONTENTS TOPLEFT FROM TOPLEFT\n",
         500 - 152.4, 7000 - 203.2},
        // A raw space turns the offset with y downwards.
        {"SET $a ROTATION 90\n", "SET CONTENTS TOPLEFT FROM TOPLEFT\n", 500 - 152.4, 7000 + 203.2},
    };
    for (const Case &c : cases) {
        // The coordinate space and the rotation are set first, then the page, then the statement
        // under test, and the corner is read last.
        batch_test::Run r =
            run_text(dir, std::string("$a = NEW ALGORITHM\n") + c.space + page + c.form + read);
        ASSERT_EQ(r.result, 0) << c.space << c.form << r.output;
        // The expected values are decimal fractions and the script's come from unit conversions,
        // so they are compared within a tolerance and not for equality.
        EXPECT_NEAR(be_var_get("$x")->v.number, c.x, 1e-6) << c.space << c.form;
        EXPECT_NEAR(be_var_get("$y")->v.number, c.y, 1e-6) << c.space << c.form;
    }
    batch_test::Run r = run_text(dir, "SET CONTENTS TOPLEFT FROM TOPLEFT\n");
    EXPECT_EQ(r.output.rfind("Cannot set bottom right contents coordinate from non-Algorithm", 0),
              0u)
        << r.output;
    r = run_text(dir, "$a = NEW ALGORITHM\nSET $a COORDSYS CHANGEABLE TRUE\n");
    ASSERT_EQ(r.result, 0) << r.output;
    // The word TRUE is stored as 1; the string "yes" in the next script is not taken as a flag.
    EXPECT_EQ(static_cast<Algorithm *>(be_var_get("$a")->v.object)->CoordSysChangeable, 1);
    r = run_text(dir, "$a = NEW ALGORITHM\nSET $a COORDSYS CHANGEABLE \"yes\"\n");
    EXPECT_EQ(r.output.rfind("Flag must be TRUE or FALSE", 0), 0u) << r.output;
    r = run_text(dir, "SET 3 COORDSYS CHANGEABLE TRUE\n");
    EXPECT_EQ(r.output.rfind("Cannot set Algorithm CoorsSys Changeable on non-Algorithm", 0), 0u)
        << r.output;
}

} // namespace

namespace {

// This test calls the engine directly and not through a script, so it prepares the engine, loads
// the algorithm and frees it itself.
TEST_F(BatchObjects, GoRunsAnAlgorithmAndHandsItsTransformsTheHistograms) {
    ASSERT_EQ(PE_initialise("g_kestrum_batch_test"), 0) << KSS_error_text();
    Algorithm *a = nullptr;
    ASSERT_EQ(eg_algorithm(&a, kestrum_test::data_path("ksmde/rgb.alg").c_str()), 0);
    // The return values differ here: be_go_alg gives 1 for success, while the two calls before it
    // give 0.
    ASSERT_EQ(be_go_alg(a, 320, 256), 1) << var("$ERROR_TEXT");
    EXPECT_EQ(var("$ERROR"), "n:0");
    // Each layer's transform holds the histogram of its band over every cell; the band's range
    // is the one gdalinfo computes.
    int status = -1;
    // With -mm gdalinfo computes the range from the cells and prints a line with Min/Max for each
    // band, which gives expected values that do not come from the code under test.
    const std::string info = kestrum_test::command_output(
        "gdalinfo -mm '" + kestrum_test::data_path("ksmde/rgb") + "' | grep Computed", status);
    std::vector<std::pair<double, double>> ranges;
    // Each search starts one character behind the last match; starting at the match itself would
    // find it again without end.
    for (size_t at = info.find("Min/Max="); at != std::string::npos;
         at = info.find("Min/Max=", at + 1)) {
        double lo = -1, hi = -1;
        if (sscanf(info.c_str() + at, "Min/Max=%lf,%lf", &lo, &hi) == 2)
            ranges.emplace_back(lo, hi);
    }
    // The loop over the layers indexes ranges by band up to 2, so all three pairs have to be
    // there.
    ASSERT_EQ(ranges.size(), 3u) << info;
    int band = 0;
    for (Stream *l = a->surfaces->streams; l; l = l->next, ++band) {
        // Checked before band is used as an index, so a fourth layer fails the test instead of
        // reading past the end of ranges.
        ASSERT_LT(band, 3);
        ASSERT_NE(l->transforms, nullptr);
        const Histogram *h = l->transforms->histogram;
        ASSERT_NE(h, nullptr) << band;
        // 320 * 256 = 81920, the size passed to be_go_alg: the histogram has counted each cell
        // once.
        EXPECT_EQ(h->NrOfCells, 320 * 256) << band;
        EXPECT_EQ(h->MinimumValue, ranges[band].first) << band;
        EXPECT_EQ(h->MaximumValue, ranges[band].second) << band;
    }
    // The loop alone would also pass with fewer layers, so the number of layers is checked
    // afterwards.
    EXPECT_EQ(band, 3);
    // The algorithm was loaded by the test and not made by a script, so the test frees it, after
    // the last use of its layers and histograms.
    ef_algorithm(a);
    // A null algorithm is reported as a failure with 0 and a text in $ERROR_TEXT, and is not
    // dereferenced.
    EXPECT_EQ(be_go_alg(nullptr, 1, 1), 0);
    EXPECT_EQ(var("$ERROR_TEXT"), "s:NULL Algorithmn pointer passed to be_go_alg()");
}

} // namespace
