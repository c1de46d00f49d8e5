#pragma once
// What the shape import dialog hands to imp_shape: the option string and the argument vector
// built from the user's choices, and the name lists the dialog offers.

#include <string>
#include <vector>

namespace shapeimportgui {

struct ImportChoices {
    std::string input, output;
    std::string projection, datum;
    std::string rotation = "0:0:0.00"; // degrees:minutes:seconds
    std::string attribute;             // empty until a browse; "NONE" for none
    bool create_label = false;
    std::string font_type = "TrueType", font_name = "Arial", font_size = "8";
    std::string filter_attribute, filter_value;
    int red = 254, green = 254, blue = 254;
    int line_style = 0, fill_style = 0;
    bool verbose = false;
};

// The -Q option string.
std::string option_string(const ImportChoices &c);
// The arguments after the program's path.
std::vector<std::string> import_arguments(const ImportChoices &c);
// False when a filter value or an attribute name holds "|", which would add options.
bool option_values_safe(const ImportChoices &c);

// The names of a table of the geodetic data folder: of every line after the first, except
// comment lines, the text before the first comma without trailing blanks. A file that cannot be
// read gives what was read.
std::vector<std::string> table_names(const std::string &path);

// An output name typed without any dot gets ".ksv".
std::string completed_output(const std::string &text);

// The font types as the lists show them and the names each offers.
extern const char *const kFontTypes[3];
const std::vector<std::string> &font_names(int type);
// The index of a font type's text in kFontTypes, 0 (TrueType) for any other.
int font_type_index(const std::string &type);

// The shape types (shapelib's numbers) whose objects take line and fill styles.
bool shape_takes_line_style(int type);
bool shape_takes_fill_style(int type);
bool shape_is_known(int type);

} // namespace shapeimportgui
