// The keyword listing of a DOQ header: each field on a line of its keyword, its values, the word
// of a coded value and a comment with its element number and description, in four sections.

#include "imp_doq.h"

#include "doq_reader.h"

#include <cstdio>
#include <string>

namespace kestrum::imp {

namespace {

// The order of the rows is the order of the listing. Element numbers have gaps because a field of
// several values takes up several of them: States starts at 5 and State 1 Counties at 9.
struct Entry {
    doq::Field field;
    int element; // its number within its section
    const char *description;
    const char *precision; // of reals: "%-10.2lf" or "%-10.7lf"
};

// Both align to the left in ten characters, with two decimals for measures and seven for the
// transform coefficients and the angle, where two would lose too much.
constexpr const char *k2 = "%-10.2lf", *k7 = "%-10.7lf";

// clang-format off
const Entry kEntries[] = {
    {doq::QUADNAME, 1, "Quadrant Name", k2}, {doq::QUADRANT, 2, "Quadrant", k2},
    {doq::NATIONS, 3, "Nations", k2}, {doq::STATES, 5, "States", k2},
    {doq::ST1COS, 9, "State 1 Counties", k2}, {doq::ST2COS, 14, "State 2 Counties", k2},
    {doq::ST3COS, 19, "State 3 Counties", k2}, {doq::ST4COS, 24, "State 4 Counties", k2},
    {doq::FILLER, 29, "Filler", k2}, {doq::PRODUCER, 30, "Producer", k2},
    {doq::DATORDER, 31, "Data Order", k2}, {doq::NLNS, 32, "Number of Lines and Samples", k2},
    {doq::BANDTYPS, 34, "Band Types", k2}, {doq::ELEVSTOR, 35, "Elevation Storage", k2},
    {doq::BESTORE, 36, "Band Storage", k2}, {doq::VERTDAT, 37, "Vertical Datum", k2},
    {doq::PRHORDAT, 38, "Primary Horizontal Datum", k2},
    {doq::SDHORDAT, 39, "Secondary Horizontal Datum", k2}, {doq::ANGLE, 40, "Rotation Angle", k7},
    {doq::GRID, 41, "Coordinate System", k2}, {doq::ZONE, 42, "Coordinate Zone", k2},
    {doq::XYUNITS, 43, "Coordinate Units", k2}, {doq::PRQCORSW, 44, "Pri SW Quad Corner", k2},
    {doq::PRQCORNW, 46, "Pri NW Quad Corner", k2}, {doq::PRQCORNE, 48, "Pri NE Quad Corner", k2},
    {doq::PRQCORSE, 50, "Pri SE Quad Corner", k2},
    {doq::PRXFORMA, 1, "Primary Transform a", k7}, {doq::PRXFORMB, 2, "Primary Transform b", k7},
    {doq::PRXFORMC, 3, "Primary Transform c", k7}, {doq::PRXFORMD, 4, "Primary Transform d", k7},
    {doq::PRXFORME, 5, "Primary Transform e", k7}, {doq::PRXFORMF, 6, "Primary Transform f", k7},
    {doq::PRXFORMX, 7, "Primary Transform x", k7}, {doq::PRXFORMY, 8, "Primary Transform y", k7},
    {doq::SDQCORSW, 9, "Sec SW Quad Corner", k2}, {doq::SDQCORNW, 11, "Sec NW Quad Corner", k2},
    {doq::SDQCORNE, 13, "Sec NE Quad Corner", k2}, {doq::SDQCORSE, 15, "Sec SE Quad Corner", k2},
    {doq::SDXFORMA, 1, "Secondary Transform a", k7}, {doq::SDXFORMB, 2, "Secondary Transform b", k7},
    {doq::SDXFORMC, 3, "Secondary Transform c", k7}, {doq::SDXFORMD, 4, "Secondary Transform d", k7},
    {doq::SDXFORME, 5, "Secondary Transform e", k7}, {doq::SDXFORMF, 6, "Secondary Transform f", k7},
    {doq::SDXFORMX, 7, "Secondary Transform x", k7}, {doq::SDXFORMY, 8, "Secondary Transform y", k7},
    {doq::PRQCLSSW, 9, "Pri SW Corner Line,Sample", k2},
    {doq::PRQCLSNW, 9, "Pri NW Corner Line,Sample", k2},
    {doq::PRQCLSNE, 9, "Pri NE Corner Line,Sample", k2},
    {doq::PRQCLSSE, 9, "Pri SE Corner Line,Sample", k2},
    {doq::SDQCLSSW, 9, "Sec SW Corner Line,Sample", k2},
    {doq::SDQCLSNW, 9, "Sec NW Corner Line,Sample", k2},
    {doq::SDQCLSNE, 9, "Sec NE Corner Line,Sample", k2},
    {doq::SDQCLSSE, 9, "Sec SE Corner Line,Sample", k2},
    {doq::X1Y1P, 10, "Pri X,Y of Pixel 1,1", k2}, {doq::X1Y1S, 11, "Sec X,Y of Pixel 1,1", k2},
    {doq::ELEVUNIT, 1, "Elevation Units", k2}, {doq::MINELEV, 2, "Minimum Elevation", k2},
    {doq::MAXELEV, 3, "Maximum Elevation", k2}, {doq::XGRNDRES, 4, "X Ground Resolution", k2},
    {doq::YGRNDRES, 5, "Y Ground Resolution", k2}, {doq::ZGRNDRES, 6, "Z Ground Resolution", k2},
    {doq::XPIXRES, 7, "X Pixel Resolution", k2}, {doq::YPIXRES, 8, "Y Pixel Resolution", k2},
    {doq::ZPIXRES, 9, "Z Pixel Resolution", k2}, {doq::MAXCONIN, 10, "Maximum Contour Interval", k2},
    {doq::MAXCONUN, 11, "Maximum Contour Units", k2},
    {doq::MINCONIN, 12, "Minimum Contour Interval", k2},
    {doq::MINCONUN, 13, "Minimum Contour Units", k2}, {doq::SUSAREAC, 14, "Suspect Areas", k2},
    {doq::HORIZACC, 15, "Horizontal Accuracy", k2}, {doq::VERTACC, 16, "Vertical Accuracy", k2},
    {doq::NUMHORTP, 17, "Number of Control Points", k2},
    {doq::PIXPROAL, 18, "Resampling Method", k2}, {doq::PRODSYST, 19, "Production System", k2},
    {doq::PRODDATE, 20, "Production Date", k2}, {doq::FILMTYPE, 21, "Film Type", k2},
    {doq::PHOTOID, 22, "Photo Identifier", k2}, {doq::MOSCODE, 23, "Mosaic Code", k2},
    {doq::LOFFFLAG, 24, "Leaf Condition", k2}, {doq::PHOTODAT, 25, "Photo Date", k2},
    {doq::FOCALLEN, 26, "Focal Length", k2}, {doq::FLYHGT, 27, "Flying Height", k2},
    {doq::SCANTYPE, 28, "Scanner Type", k2}, {doq::XYSCRES, 29, "Scanning Resolution", k2},
    {doq::XYSSRES, 30, "Scanning Sample Resolution", k2},
    {doq::RADRES, 31, "Radiometric Resolution", k2}, {doq::RESMPRES, 32, "Resample Resolution", k2},
    {doq::COMPFLAG, 33, "Compression", k2}, {doq::COMPSIZE, 34, "Compressed Size", k2},
    {doq::COMPSFTW, 35, "Compression Software", k2}, {doq::COMPLOSS, 36, "Compression Loss", k2},
    {doq::COMPQUAL, 37, "Compression Quality", k2},
};
// clang-format on

struct Word {
    // A field may have many rows, one for each of its values. word_of searches them all, so their
    // order doesn't matter as long as no pair of field and value occurs twice.
    doq::Field field;
    int value;
    const char *word;
};
constexpr Word kWords[] = {
    {doq::DATORDER, 1, "S/N-S L/W-E"},
    {doq::DATORDER, 2, "S/W-E L/N-S"},
    {doq::BANDTYPS, 1, "1/BW"},
    {doq::BANDTYPS, 2, "1/RED"},
    {doq::BANDTYPS, 3, "1/GRN"},
    {doq::BANDTYPS, 4, "1/BLU"},
    {doq::BANDTYPS, 5, "3/RGB"},
    {doq::BANDTYPS, 6, "3/RGB-1/BW"},
    {doq::BANDTYPS, 7, "1/BW-1/EL"},
    {doq::BANDTYPS, 8, "3/RGB-1/EL"},
    {doq::BANDTYPS, 9, "3/RGB-1/BW-1/EL"},
    {doq::ELEVSTOR, 0, "NOTSTORED"},
    {doq::ELEVSTOR, 1, "BYPROFILE"},
    {doq::ELEVSTOR, 2, "BYPIXEL"},
    {doq::BESTORE, 0, "SEPFILES"},
    {doq::BESTORE, 1, "BANDSEQ"},
    {doq::BESTORE, 2, "BANDBAND"},
    {doq::BESTORE, 3, "BANDLINE"},
    {doq::BESTORE, 4, "BANDPIX"},
    {doq::VERTDAT, 1, "LOCMEANSEALEV"},
    {doq::VERTDAT, 2, "NATGEOVERT29"},
    {doq::VERTDAT, 3, "NORAMVERT88"},
    {doq::GRID, 0, "GEOGRAPHIC"},
    {doq::GRID, 1, "UTM"},
    {doq::GRID, 2, "SPCS"},
    {doq::XYUNITS, 0, "RADIANS"},
    {doq::XYUNITS, 1, "FEET"},
    {doq::XYUNITS, 2, "METERS"},
    {doq::XYUNITS, 3, "ARCSEC"},
    {doq::ELEVUNIT, 1, "FEET"},
    {doq::ELEVUNIT, 2, "METERS"},
    {doq::SUSAREAC, 0, "NONE"},
    {doq::SUSAREAC, 1, "SUSPECT"},
    {doq::SUSAREAC, 2, "VOID"},
    {doq::SUSAREAC, 3, "SUSPECT/VOID"},
    {doq::PIXPROAL, 0, "NEAREST"},
    {doq::PIXPROAL, 1, "BILINEAR"},
    {doq::PIXPROAL, 2, "CUBICCONV"},
    {doq::RADRES, 1, "8BITS"},
    {doq::RADRES, 2, "16BITS"},
};
// Datum codes count from 1, so code 4 is "NAD83". The range test in word_of has to follow the
// length of this table.
constexpr const char *kDatums[] = {"NAD27", "WGS72", "WGS84", "NAD83", "OLDHAWAII", "PUERTORICO"};

// The word of a coded value; null for fields without words, "" for a value without one.
const char *word_of(const doq::Header &h, doq::Field f) {
    const int v = h.integer(f);
    switch (f) {
    case doq::PRHORDAT:
    case doq::SDHORDAT:
        return v >= 1 && v <= 6 ? kDatums[v - 1] : "";
    case doq::MOSCODE:
        // Tests for 1 or more, so larger numbers are also shown as a mosaic.
        return v >= 1 ? "MOSAICKED" : "NOTMOSAICKED";
    case doq::LOFFFLAG:
        // substr(0, 1) of an empty text is empty and doesn't throw. Whatever doesn't start with L,
        // a blank field included, is listed as LEAFON.
        return h.text(f).substr(0, 1) == "L" ? "LEAFOFF" : "LEAFON";
    case doq::COMPFLAG: {
        const std::string c = h.text(f).substr(0, 1);
        return c == "S" ? "UNCOMPRESSED" : c == "C" ? "COMPRESSED" : "";
    }
    case doq::COMPLOSS: {
        const std::string c = h.text(f).substr(0, 1);
        return c == "R" ? "LOSSLESS" : c == "I" ? "LOSSY" : "";
    }
    default:
        break;
    }
    // Tells a field without words from a value without one. GRID has rows in the table, so a code
    // of 7 gives ""; ZONE has none and gives null. line_of sets out the two cases differently.
    bool coded = false;
    for (const Word &w : kWords)
        if (w.field == f) {
            coded = true;
            if (w.value == v)
                return w.word;
        }
    return coded ? "" : nullptr;
}

// Builds one line from the field's specification and values. The keyword takes 10 characters, a
// value of 10 and the word column of 15 bring the line to 35, and so the comment starts in column
// 36.
std::string line_of(const doq::Header &h, const Entry &e) {
    const doq::FieldSpec &spec = doq::kFields[e.field];
    char keyword[16];
    std::snprintf(keyword, sizeof keyword, " %-8s ", spec.keyword);
    std::string line = keyword;
    // Each value is formatted here by itself, and snprintf cuts one of more than 63 characters.
    char value[64];
    for (int k = 0; k < spec.count; ++k) {
        if (k > 0)
            line += ' ';
        if (spec.kind == doq::kText) {
            const std::string &t = h.values[e.field].texts[size_t(k)];
            // Only the quadrangle name is padded, to 40 characters; other texts are written at
            // their own length.
            std::snprintf(value, sizeof value, e.field == doq::QUADNAME ? "%-40s" : "%s",
                          t.c_str());
        } else if (spec.kind == doq::kInteger) {
            // A first width of 0 means the field has no widths of its own, and 10 is used. A width
            // of 6 is printed as 4, so 31 becomes "31" and two blanks. More digits than the width
            // are printed in full.
            const int width = spec.widths[0] ? spec.widths[k] : 10;
            std::snprintf(value, sizeof value, "%-*d", width == 6 ? 4 : width,
                          h.integer(e.field, k));
        } else {
            std::snprintf(value, sizeof value, e.precision, h.real(e.field, k));
        }
        line += value;
    }
    // The comment begins in column 36, or after a blank behind longer values.
    if (const char *word = word_of(h, e.field)) {
        // An empty word still fills its 15 characters with blanks, so a coded field with an
        // unknown value keeps the layout.
        std::snprintf(value, sizeof value, " %-14s", word);
        line += value;
    } else {
        line += ' ';
    }
    // The test matters because resize would also cut a longer line down to 35 characters.
    if (line.size() < 35)
        line.resize(35, ' ');
    line += "/* [" + std::to_string(e.element) + "]" + e.description + " */";
    return line;
}

} // namespace

// Writes the entries in table order and puts a heading wherever the record number changes. Entries
// of one record must therefore stay together in kEntries, or its heading would appear twice.
std::string doq_header_listing(const doq::Header &h) {
    std::string out;
    int section = 0;
    for (const Entry &e : kEntries) {
        const int s = doq::kFields[e.field].record;
        if (s != section) {
            section = s;
            char opening[80];
            // Printing an empty string in a width of 27 gives 27 blanks. With the 8 characters of
            // " COMMENT" that makes 35, so the headings start in the same column as the comments
            // of the fields.
            std::snprintf(opening, sizeof opening, " COMMENT%27s/* Section %d */", "", s);
            out += " COMMENT\n" + std::string(opening) + "\n COMMENT\n";
        }
        out += line_of(h, e) + "\n";
    }
    out += " END\n";
    return out;
}

} // namespace kestrum::imp
