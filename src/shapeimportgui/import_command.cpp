// The rules of the shape import dialog that need no window.

#include "import_command.h"

#include "kestrum/util/angles.h"

#include <strings.h>

#include <cstdio>
#include <fstream>

namespace shapeimportgui {

namespace {

const std::vector<std::string> kPostScriptNames = {
    "AvantGarde-Book",
    "AvantGarde-BookOblique",
    "AvantGarde-Demi",
    "AvantGarde-DemiOblique",
    "Bookman-Demi",
    "Bookman-DemiItalic",
    "Bookman-Light",
    "Bookman-LightItalic",
    "Courier",
    "Courier-Bold",
    "Courier-BoldOblique",
    "Courier-Oblique",
    "Cyrillic",
    "Cyrillic-Italic",
    "Helvetica",
    "Helvetica-Bold",
    "Helvetica-BoldOblique",
    "Helvetica-Narrow",
    "Helvetica-Narrow-Bold",
    "Helvetica-Narrow-BoldOblique",
    "Helvetica-Narrow-Oblique",
    "Helvetica-Oblique",
    "NewCenturySchlbk-Bold",
    "NewCenturySchlbk-BoldItalic",
    "NewCenturySchlbk-Italic",
    "NewCenturySchlbk-Roman",
    "NimbusRomanNo9L-Regular",
    "NimbusSansL-Regular",
    "Palatino-Bold",
    "Palatino-BoldItalic",
    "Palatino-Italic",
    "Palatino-Roman",
    "Symbol",
    "Times-Bold",
    "Times-BoldItalic",
    "Times-Italic",
    "Times-Roman",
    "URWAntiquaT-RegularCondensed",
    "URWGroteskT-Bold",
    "ZapfChancery-MediumItalic",
    "ZapfDingbats",
};

// In the order the font list has always shown them, repeats included.
const std::vector<std::string> kTrueTypeNames = {
    "Arial-Black",
    "Arial-Black-Italic",
    "Arial-Narrow",
    "Arial-Narrow-Bold",
    "Arial-Narrow-Bold-Italic",
    "Arial-Narrow-Italic",
    "Arial-Unicode-MS",
    "Batang",
    "Book-Antiqua",
    "Book-Antiqua-Bold",
    "Book-Antiqua-Bold-Italic",
    "Book-Antiqua-Italic",
    "Bookman-Old-Style",
    "Bookman-Old-Style-Bold",
    "Bookman-Old-Style-Bold-Italic",
    "Bookman-Old-Style-Italic",
    "Century",
    "Century-Gothic",
    "Bank-Gothic-Light-BT",
    "Century-Gothic",
    "Century-Gothic-Bold",
    "Century-Gothic-Bold-Italic",
    "Arial",
    "Arial-Bold-Italic",
    "Century-Gothic-Bold",
    "Century-Gothic-Bold-Italic",
    "Century-Gothic-Italic",
    "Comic-Sans-MS",
    "Comic-Sans-MS-Bold",
    "Commercial-Script-BT",
    "Complex",
    "Courier-New",
    "Century-Schoolbook-Monospace-BT",
    "Courier-New-Bold",
    "Courier-New-Bold-Italic",
    "Courier-New-Italic",
    "Dutch-801-Bold-BT",
    "Bookshelf-Symbol-2",
    "Bookshelf-Symbol-4",
    "Commercial-Pi-BT",
    "Courier-New-Bold-Italic",
    "Courier-New-Italic",
    "Dutch-801-Bold-BT",
    "Dutch-801-Bold-Italic-BT",
    "Dutch-801-Extra-Bold-BT",
    "CountryBlueprint",
    "Dutch-801-Italic-BT",
    "Dutch-801-Roman-BT",
    "Dutch-801-Roman-BT",
    "ESRI-Cartography",
    "ESRI-Crime-Analysis",
    "ESRI-Environmental-&-Icons",
    "ESRI-Geology",
    "ESRI-Geometric-Symbols",
    "ESRI-Oil,-Gas,-&-Water",
    "ESRI-Transportation-&-Civic",
    "ESRI-Transportation-&-Municipal",
    "ESRI-Weather",
    "EuroRoman",
    "EuroRoman-Oblique-Italic",
    "GDT",
    "Garamond",
    "Garamond-Bold",
    "Garamond-Italic",
    "GothicE",
    "GothicG",
    "GothicI",
    "GreekC",
    "GreekS",
    "Haettenschweiler",
    "ISOCP",
    "ISOCP2",
    "ISOCP3",
    "ISOCPEUR",
    "ISOCPEUR-Italic",
    "ISOCT",
    "ISOCT2",
    "ISOCT3",
    "ISOCTEUR",
    "ISOCTEUR-Italic",
    "Impact",
    "Italic",
    "ItalicC",
    "ItalicT",
    "Lucida-Console",
    "Lucida-Sans-Unicode",
    "MS-Outlook",
    "MT-Extra",
    "Map-Symbols",
    "MapInfo-Arrows",
    "MapInfo-Cartographic",
    "MapInfo-Miscellaneous",
    "MapInfo-Oil&Gas",
    "MapInfo-Real-Estate",
    "MapInfo-Symbols",
    "MapInfo-Transportation",
    "MapInfo-Weather",
    "MapSheets",
    "Marlett",
    "Monospace-821-BT-Roman",
    "Monospace-821-Bold-BT",
    "Monospace-821-Bold-Italic-BT",
    "Monospace-821-Italic-BT",
    "Monotxt",
    "Monotype-Corsiva-Italic",
    "Monotype-Sorts",
    "PMingLiU",
    "PanRoman",
    "Proxy-1",
    "Proxy-2",
    "Proxy-3",
    "Proxy-4",
    "Proxy-5",
    "Proxy-6",
    "Proxy-7",
    "Proxy-8",
    "Proxy-9",
    "RomanC",
    "RomanD",
    "RomanS",
    "RomanT",
    "Romantic",
    "Romantic-Bold",
    "Romantic-Italic",
    "SansSerif",
    "SansSerif-Bold",
    "SansSerif-BoldOblique-Italic",
    "SansSerif-Oblique-Italic",
    "ScriptC",
    "ScriptS",
    "SimSun",
    "Simplex",
    "Stylus-BT-Roman",
    "SuperFrench",
    "Swiss-721-BT-Roman",
    "Swiss-721-Black-BT",
    "Swiss-721-Black-Condensed-BT",
    "Swiss-721-Black-Condensed-Italic-BT",
    "Swiss-721-Black-Extended-BT",
    "Swiss-721-Black-Italic-BT",
    "Swiss-721-Black-Outline-BT",
    "Swiss-721-Bold-BT",
    "Swiss-721-Bold-Condensed-BT",
    "Swiss-721-Bold-Condensed-Italic-BT",
    "Swiss-721-Bold-Condensed-Outline-BT",
    "Swiss-721-Bold-Extended-BT",
    "Swiss-721-Bold-Italic-BT",
    "Swiss-721-Bold-Outline-BT",
    "Swiss-721-Condensed-BT-Roman",
    "Swiss-721-Condensed-Italic-BT",
    "Swiss-721-Extended-BT-Roman",
    "Swiss-721-Italic-BT",
    "Swiss-721-Light-BT",
    "Swiss-721-Light-Condensed-BT",
    "Swiss-721-Light-Condensed-Italic-BT",
    "Swiss-721-Light-Extended-BT",
    "Swiss-721-Light-Italic-BT",
    "Syastro",
    "Symap",
    "Symath",
    "Symbol",
    "Symeteo",
    "Symusic",
    "Tahoma",
    "Tahoma-Bold",
    "Technic",
    "TechnicBold",
    "TechnicLite",
    "Times-New-Roman",
    "Times-New-Roman-Bold",
    "Times-New-Roman-Bold-Italic",
    "Times-New-Roman-Condensed",
    "Times-New-Roman-Italic",
    "Trebuchet-MS",
    "Trebuchet-MS-Bold",
    "Trebuchet-MS-Bold-Italic",
    "Trebuchet-MS-Italic",
    "Txt",
    "Universal-Math-1-BT",
    "Verdana",
    "Verdana-Bold",
    "Verdana-Bold-Italic",
    "Verdana-Italic",
    "Vineta-BT",
    "Webdings",
    "Wingdings",
    "Wingdings-2",
    "Wingdings-3",
};

} // namespace

const char *const kFontTypes[3] = {"TrueType", "PostScript Stroke", "PostScript Bitmap"};

const std::vector<std::string> &font_names(int type) {
    return type == 0 ? kTrueTypeNames : kPostScriptNames;
}

int font_type_index(const std::string &type) {
    for (int i = 1; i < 3; ++i)
        if (type == kFontTypes[i])
            return i;
    return 0;
}

std::string option_string(const ImportChoices &c) {
    std::string s;
    if (!c.attribute.empty())
        s += "importattribute=" + c.attribute;
    if (c.create_label) {
        // imp_shape knows the PostScript types as one word each.
        static const char *const kWritten[3] = {"TrueType", "PostScriptStroke", "PostScriptBitmap"};
        s += "|createlabel=yes|labelfont=" + std::string(kWritten[font_type_index(c.font_type)]) +
             ":" + c.font_name + ":" + c.font_size;
    }
    if (!c.filter_attribute.empty() && c.filter_attribute != "NONE" && !c.filter_value.empty())
        s += "|filter=" + c.filter_attribute + "=" + c.filter_value;
    char tail[96];
    std::snprintf(tail, sizeof tail, "|color=%d,%d,%d|style=%d,%d", c.red, c.green, c.blue,
                  c.line_style, c.fill_style);
    return s + tail;
}

std::vector<std::string> import_arguments(const ImportChoices &c) {
    std::vector<std::string> a = {"-w"};
    if (c.verbose)
        a.push_back("-v");
    char rotation[64];
    std::snprintf(rotation, sizeof rotation, "%lf", dmsstr_to_d(c.rotation.c_str()));
    a.insert(a.end(), {"-r", rotation, "-P", c.projection, "-D", c.datum, "-Q", option_string(c),
                       c.input, c.output});
    return a;
}

bool option_values_safe(const ImportChoices &c) {
    for (const std::string *s : {&c.attribute, &c.filter_attribute, &c.filter_value})
        if (s->find('|') != std::string::npos)
            return false;
    return true;
}

std::vector<std::string> table_names(const std::string &path) {
    std::vector<std::string> names;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!std::getline(in, line))
        return names;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '#')
            continue;
        std::string name = line.substr(0, line.find(','));
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        names.push_back(name);
    }
    return names;
}

std::string completed_output(const std::string &text) {
    return text.empty() || text.find('.') != std::string::npos ? text : text + ".ksv";
}

bool shape_takes_line_style(int type) {
    return type == 3 || type == 13 || type == 23 || shape_takes_fill_style(type);
}

bool shape_takes_fill_style(int type) {
    return type == 5 || type == 15 || type == 25;
}

bool shape_is_known(int type) {
    for (int t : {1, 8, 11, 18, 21, 28, 3, 13, 23, 5, 15, 25})
        if (t == type)
            return true;
    return false;
}

} // namespace shapeimportgui
