// The -Q option string of the shape-file import: each part's effect and its malformed forms.

#include "shape_options.h"

#include <gtest/gtest.h>

namespace kestrum::imp {
namespace {

struct Case {
    const char *text;
    bool geodetic;
    // Expected options as one line: attribute|font|size|filter attribute|filter value|r,g,b|
    // line,fill|labels|filter on; or, for a malformed string, "!" and the message's first words.
    const char *expected;
};

std::string summary(const ShapeOptions &o) {
    char size[32];
    std::snprintf(size, sizeof size, "%g", double(o.label_size));
    return o.attribute + "|" + o.font + "|" + size + "|" + o.filter_attribute + "|" +
           o.filter_value + "|" + std::to_string(o.red) + "," + std::to_string(o.green) + "," +
           std::to_string(o.blue) + "|" + std::to_string(o.line_style) + "," +
           std::to_string(o.fill_style) + "|" + (o.create_labels ? "labels" : "-") + "|" +
           (o.filter_on ? "filter" : "-");
}

TEST(ShapeOptions, PartsAndTheirMalformedForms) {
    const Case cases[] = {
        {"", false, "|Arial|8|||-1,-1,-1|0,0|-|-"},
        {"  unknown=1|| ", false, "|Arial|8|||-1,-1,-1|0,0|-|-"},
        {" importattribute=NAME|createlabel=yes|labelfont=PostScriptStroke:Times-Roman:12|"
         "filter=POP=1.0|color=1,2,3|style=2,5",
         false, "NAME|Times-Roman|120|POP|1.0|1,2,3|2,5|labels|filter"},
        {"IMPORTATTRIBUTE=name|CreateLabel=YES|LABELFONT=truetype:Verdana:10", true,
         "name|TrueType:Verdana|2.5|||-1,-1,-1|0,0|labels|-"},
        {"labelfont=PostScriptStroke:Times-Roman:12", true, "|Times-Roman|3|||-1,-1,-1|0,0|-|-"},
        {"labelfont=PostScriptBitmap:Courier:0", false, "|PSBitmap:Courier|80|||-1,-1,-1|0,0|-|-"},
        {"labelfont=Courier", false, "|TrueType:Arial|80|||-1,-1,-1|0,0|-|-"},
        {"labelfont=PostScript Stroke:Times-Roman:12", false,
         "|TrueType:Arial|80|||-1,-1,-1|0,0|-|-"},
        {"labelfont=Hershey:Times:9", false, "|TrueType:Arial|90|||-1,-1,-1|0,0|-|-"},
        {"filter=KIND=a=b", false, "|Arial|8|KIND|a=b|-1,-1,-1|0,0|-|filter"},
        {"createlabel=no", false, "|Arial|8|||-1,-1,-1|0,0|-|-"},
        {"color=1,2", false, "!The is an error in the color option"},
        {"color=1, 2,x", false, "!The is an error in the color option"},
        {"color=1,2,40000", false, "!The is an error in the color option"},
        {"style=3", false, "!The is an error in the style option"},
        {"style=1,99999999999", false, "!The is an error in the style option"},
        {"importattribute=", false, "!The is an error in the importattribute option"},
        {"importattribute=ABCDEFGHIJKLM", false, "!The is an error in the importattribute"},
        {"filter=POP", false, "!The is an error in the filter option"},
        {"filter==1", false, "!The is an error in the filter option"},
        {"filter=POP=", false, "!The is an error in the filter option"},
        {"filter=ABCDEFGHIJKLM=1", false, "!The is an error in the filter option"},
        {"labelfont=", false, "!"},
        {"color=1,2,3|style=1", false, "!The is an error in the style option"},
    };
    for (const Case &c : cases) {
        ShapeOptions o;
        std::string message;
        const bool ok = read_shape_options(c.text, c.geodetic, &o, &message);
        const std::string expected = c.expected;
        if (expected[0] == '!') {
            EXPECT_FALSE(ok) << c.text;
            EXPECT_EQ(message.substr(0, expected.size() - 1), expected.substr(1)) << c.text;
        } else {
            EXPECT_TRUE(ok) << c.text << ": " << message;
            EXPECT_EQ(summary(o), expected) << c.text;
        }
    }
}

TEST(ShapeOptions, FieldWidthsHoldTheirLongestValues) {
    const std::string value(256, 'v'), name(12, 'N'), font(249, 'f');
    ShapeOptions o;
    std::string message;
    ASSERT_TRUE(read_shape_options("importattribute=" + name + "|filter=" + name + "=" + value +
                                       "|labelfont=TrueType:" + font + ":8",
                                   false, &o, &message));
    EXPECT_EQ(o.attribute, name);
    EXPECT_EQ(o.filter_value, value);
    EXPECT_EQ(o.font.size(), 258u);
    EXPECT_FALSE(read_shape_options("filter=A=" + value + "v", false, &o, &message));
    EXPECT_FALSE(read_shape_options("labelfont=TrueType:" + font + "f:8", false, &o, &message));
    EXPECT_TRUE(message.empty());
}

} // namespace
} // namespace kestrum::imp
