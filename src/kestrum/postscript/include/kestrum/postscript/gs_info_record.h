#pragma once
// The interpreter record that follows "-ksm_gs_info" on the interpreter's command line: one
// argument, enclosed in double quotes, holding a word and twelve numbers separated by blanks.

#include <cstddef>

struct KsmGsInfo;

extern "C" {

struct KsmGsRecord {
    char display_name[256];
    long window_id;
    long backing_id;
    long extra_id;
    int extra_value;
    int area_x0, area_y0, area_x1, area_y1;
    double dpi_x, dpi_y;
    int width, height;
};

// Writes the record of an interpreter child, quotes included; the length it needs (as
// snprintf), or -1 when the display name is not one word (empty, blanks or double quotes).
int ksmgs_format_gs_info(const KsmGsInfo *info, char *buffer, size_t size);
// Reads a record (the enclosing quotes may be left out); 0, or -1 when it is not a word followed
// by exactly twelve numbers of their types, or a resolution is not finite.
int ksmgs_parse_gs_info(const char *text, KsmGsRecord *record);

} // extern "C"
