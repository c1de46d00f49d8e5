// Landmark well exports: blocks of "key: value" lines, each block begun by a "Well Master Block"
// line; a well with both coordinates becomes a circle around it and its name beside the circle.

#include "ascii_lines.h"

#include "vector_output.h"

#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/text.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_object.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace kestrum::imp {

namespace {

constexpr double kDefaultDiameter = 1000.0;

// One block of the export. The optional fields separate "not given" from a value of 0 or an empty
// name: keep() needs both coordinates, and write_well skips the text without a warning when no
// name was set.
struct Well {
    std::string description;
    std::optional<std::string> name;
    std::optional<double> x, y;
};

std::string trim(const std::string &text) {
    const size_t a = text.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    return text.substr(a, text.find_last_not_of(" \t\r") - a + 1);
}

// Compares without regard to case and only over the length of text, so the key "X Coordinate (m)"
// also matches "X Coordinate". A key shorter than text does not match.
bool key_is(const std::string &key, const char *text) {
    return strncasecmp(key.c_str(), text, std::strlen(text)) == 0;
}

// Bounds of the values read: the first value sets both.
struct Range {
    bool any = false;
    double low = 0, high = 0;
    void add(double v) {
        if (!any || v < low)
            low = v;
        if (!any || v > high)
            high = v;
        any = true;
    }
};

// Both coordinates must be set, which keep() ensures. For a diameter of 1000 and a well at (5000,
// 2000), the circle's box runs from (4500, 2500) to (5500, 1500), and the name is placed at (5500,
// 1500) with a size of 670.
void write_well(const Well &well, double diameter, int coordtype, ObjectSink *sink) {
    const double h = diameter / 2, x = *well.x, y = *well.y;
    VectorObject *oval = nullptr;
    // Without a circle the well is given up and its name is not written either. Trouble with the
    // name further down costs only the name.
    if (vs_oval(&oval, coordtype, x - h, y + h, x + h, y - h) != 0 || !oval) {
        ix_error_text("%s: ERROR: Could not create well symbol\n", progname);
        return;
    }
    VectorObject *text = nullptr;
    if (well.name) {
        if (well.name->empty()) {
            ix_error_text("WARNING: No characters for text string; Element ignored\n");
        } else if (vs_vtext(&text, coordtype, x + h, y - h, diameter * 0.67) != 0 || !text) {
            ix_error_text("%s: WARNING: Error occurred during creation of TEXT object\n", progname);
            text = nullptr;
        } else if (vs_string(text, coordtype, well.name->c_str(), 0) != 0) {
            ix_error_text("%s: WARNING: Error occurred during set of STRING to TEXT object\n",
                          progname);
            // The text object exists but has no string, so it is freed, and the null pointer keeps
            // it from the sink below.
            vf_obj(text);
            text = nullptr;
        }
    }
    if (!well.description.empty())
        v_set_attrib(oval, well.description.c_str(), 0);
    v_set_bounds(oval, coordtype);
    sink->put(oval);
    if (text) {
        v_set_bounds(text, coordtype);
        sink->put(text);
    }
}

} // namespace

int read_landmark_wells(FILE *in, double diameter, int coordtype, ObjectSink *sink,
                        Extremes *extremes) {
    std::vector<Well> wells;
    Well current;
    bool open = false; // no block before the first
    Range xs, ys;
    // Stores the block if it is complete and resets the state. The assignment of a new Well is
    // needed after the move, and it also stops the name, coordinates or description of one block
    // from reaching the next.
    const auto keep = [&]() {
        if (open && current.x && current.y)
            wells.push_back(std::move(current));
        current = Well();
        open = false;
    };
    std::string line;
    while (read_joined_line(in, &line, 1024)) {
        if (blank_line(line))
            continue;
        const size_t colon = line.find(':');
        // Without a colon the whole line is the key and the value stays empty.
        const std::string key = trim(line.substr(0, colon));
        std::string value;
        if (colon != std::string::npos) {
            // The value ends at a second colon: "Spud: 12:30" gives the key "Spud" and the value
            // "12".
            const size_t end = line.find(':', colon + 1);
            value = trim(line.substr(colon + 1, end == std::string::npos ? end : end - colon - 1));
        }
        // The block line is recognised only with no value after it. It must be tested before the
        // check for an open block, or the first block could never begin.
        if (value.empty() && key_is(key, "Well Master Block")) {
            keep();
            open = true;
            continue;
        }
        if (!open)
            continue;
        // A line without a value counts as an empty name if none is set yet. Since the first name
        // stays, a later "Common Well Name" does not replace it.
        if (colon == std::string::npos || value.empty()) {
            if (!current.name)
                current.name = std::string();
        } else if (key_is(key, "Common Well Name")) {
            if (!current.name)
                current.name = value;
        } else if (key_is(key, "X Coordinate")) {
            current.x = std::atof(value.c_str());
            xs.add(*current.x);
        } else if (key_is(key, "Y Coordinate")) {
            current.y = std::atof(value.c_str());
            ys.add(*current.y);
        } else {
            // Other keys are gathered as the description, one per line, which write_well attaches
            // to the circle as its attribute.
            if (!current.description.empty())
                current.description += '\n';
            current.description += " " + key + ": " + value;
        }
    }
    // The last block has no block line after it to store it.
    keep();
    const double h = diameter / 2;
    if (xs.any || ys.any) {
        extremes->add(xs.low - h, ys.low - h);
        extremes->add(xs.high + h, ys.high + h);
    }
    for (const Well &well : wells)
        write_well(well, diameter, coordtype, sink);
    return static_cast<int>(wells.size());
}

double ask_well_diameter(const char *program) {
    if (!ix_get_answer(
            "Do you wish to enter the diameter of the well symbols (coords) ?  Default: 1000m"))
        return kDefaultDiameter;
    ix_verbose_text("Recommended sizes:\n\n");
    ix_verbose_text("\tScale 1:20 000 000\tWell size 50000m\n");
    ix_verbose_text("\tScale 1:10 000 000\tWell size 25000m\n");
    ix_verbose_text("\tScale 1:5 000 000\tWell size 12500m\n");
    ix_verbose_text("\tScale 1:1 000 000\tWell size 2500m\n");
    ix_verbose_text("\tScale 1:500 000\t\tWell size 1250m\n");
    ix_verbose_text("\tScale 1:100 000\t\tWell size 250m\n\n");
    const double size =
        ix_get_double("Please enter the diameter of the well symbols in ground coords (eg 1000.0)");
    // Zero, a negative number and NaN all fail this test and lead to the warning and the default.
    if (size > 0)
        return size;
    ix_error_text("%s: WARNING: Well size (%lf) not valid; Setting to %lf\n", program, size,
                  kDefaultDiameter);
    return kDefaultDiameter;
}

} // namespace kestrum::imp
