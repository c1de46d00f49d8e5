// The shape import dialog's option string, argument vector and name tables.

#include "import_command.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace shapeimportgui {
namespace {

// Each case starts from a default ImportChoices and alters only the fields it names, so the
// expected string shows the effect of those fields alone. The comparison is on the whole string,
// which pins the order of the parts too: attribute, label, filter, colour, styles.
TEST(ShapeImportCommand, OptionStringParts) {
    const auto with = [](auto change) {
        ImportChoices c;
        change(c);
        return option_string(c);
    };
    const std::pair<std::string, std::string> cases[] = {
        {with([](ImportChoices &) {}), "|color=254,254,254|style=0,0"},
        {with([](ImportChoices &c) { c.attribute = "NONE"; }),
         "importattribute=NONE|color=254,254,254|style=0,0"},
        {with([](ImportChoices &c) {
             c.attribute = "NAME";
             c.create_label = true;
         }),
         "importattribute=NAME|createlabel=yes|labelfont=TrueType:Arial:8|color=254,254,254|"
         "style=0,0"},
        {with([](ImportChoices &c) {
             c.create_label = true;
             // The space in the type is dropped in the result, giving "PostScriptBitmap".
             c.font_type = "PostScript Bitmap";
             c.font_name = "Courier";
             c.font_size = "30";
         }),
         "|createlabel=yes|labelfont=PostScriptBitmap:Courier:30|color=254,254,254|style=0,0"},
        {with([](ImportChoices &c) {
             // A filter needs both an attribute and a value; with the value empty the whole filter
             // part is left out.
             c.filter_attribute = "POP";
             c.filter_value = "";
         }),
         "|color=254,254,254|style=0,0"},
        {with([](ImportChoices &c) {
             // "NONE" as filter attribute means no filter, whereas "NONE" as import attribute is
             // written out.
             c.filter_attribute = "NONE";
             c.filter_value = "1";
         }),
         "|color=254,254,254|style=0,0"},
        {with([](ImportChoices &c) {
             c.filter_attribute = "POP";
             c.filter_value = "1";
             c.red = 0;
             c.line_style = 23;
             c.fill_style = 19;
         }),
         "|filter=POP=1|color=0,254,254|style=23,19"},
    };
    for (const auto &[got, expected] : cases)
        EXPECT_EQ(got, expected);
}

TEST(ShapeImportCommand, ArgumentsAndRefusedValues) {
    ImportChoices c;
    c.input = "in.shp";
    c.output = "out.ksv";
    c.projection = "NUTM33";
    c.datum = "ED50";
    // The minus stands before a zero degree field, so the sign has to survive although -0 equals
    // 0: 30 minutes are 30/60 = 0.5 degrees, passed on as -0.500000.
    c.rotation = "-0:30:0";
    c.verbose = true;
    EXPECT_EQ(import_arguments(c), (std::vector<std::string>{
                                       "-w", "-v", "-r", "-0.500000", "-P", "NUTM33", "-D", "ED50",
                                       "-Q", "|color=254,254,254|style=0,0", "in.shp", "out.ksv"}));
    EXPECT_TRUE(option_values_safe(c));
    for (std::string ImportChoices::*field :
         {&ImportChoices::attribute, &ImportChoices::filter_attribute,
          &ImportChoices::filter_value}) {
        // A fresh copy for each field, so that one bad value at a time must be enough for a
        // refusal.
        ImportChoices bad = c;
        // "|" separates the options, so this value would smuggle a second colour into the option
        // string.
        bad.*field = "a|color=9,9,9";
        EXPECT_FALSE(option_values_safe(bad));
    }
}

TEST(ShapeImportCommand, TableNamesAndOutputNames) {
    kestrum_test::TempDir dir;
    const std::string path = dir.path() + "/project.dat";
    // The table mixes the cases that matter: a heading line, a comment holding a comma, blanks or
    // a tab before the comma, both kinds of line end, a line without a comma, and an empty line,
    // which yields an empty name.
    std::ofstream(path) << "projection,type\r\n# a comment, with a comma\r\nRAW ,raw\r\n"
                           "LOCAL\t,local\nno comma\n\n";
    EXPECT_EQ(table_names(path), (std::vector<std::string>{"RAW", "LOCAL", "no comma", ""}));
    EXPECT_TRUE(table_names(dir.path() + "/missing.dat").empty());

    EXPECT_EQ(completed_output("out"), "out.ksv");
    // With a dot in the directory name the path comes back unchanged, without an added extension.
    EXPECT_EQ(completed_output("dir.v1/out"), "dir.v1/out");
    EXPECT_EQ(completed_output("out.ksv"), "out.ksv");
    EXPECT_EQ(completed_output(""), "");
}

} // namespace
} // namespace shapeimportgui
