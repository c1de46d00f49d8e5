#pragma once
// AS2482 coded digital map data: a definition record with the coordinate system and the field
// layout, then feature records of line and annotation segments. imp_as2482 writes the objects
// as vector records; imp_as2482b (one record per read of a tape) as old binary elements.

#include "vector_output.h"

#include <cstdint>
#include <functional>
#include <string>

struct VecObj;
struct ksm_generic_file;

namespace kestrum::imp {

// The coordinate system an essential segment sets.
struct As2482Space {
    int32_t coordinate_type =
        0; // 0: not set by the data (the output's own), else 1 RAW, 2 EN, 3 LL
    std::string datum, projection; // empty: unchanged
};

// The field layout and the state of one file's records.
class As2482Reader {
  public:
    // binary_writer: the b program's rules (a bad segment length fails, bad tuples are
    // reported with any verbose level).
    As2482Reader(int verbose, bool binary_writer) : verbose_(verbose), binary_(binary_writer) {}
    // Reads one record; each line segment and annotation goes to `element` as an old-format
    // element (owned by the reader, valid during the call). False after a message when the
    // record fails the import.
    bool record(const std::string &text, const std::function<bool(VecObj *)> &element);
    const As2482Space &space() const { return space_; }
    bool space_changed() const { return space_changed_; }
    void clear_space_changed() { space_changed_ = false; }
    int segments() const { return segments_; }
    const Extremes &extremes() const { return extremes_; }

  private:
    bool definition(const std::string &r);
    bool feature(const std::string &r, const std::function<bool(VecObj *)> &element);
    bool essential(const char *s);

    int verbose_;
    bool binary_;
    int x_length_ = 7, y_length_ = 7, z_length_ = 7;
    double x_offset_ = 0, y_offset_ = 0, z_offset_ = 0, xy_scale_ = 1, z_scale_ = 1;
    As2482Space space_;
    bool space_changed_ = false;
    int segments_ = 0;
    Extremes extremes_;
};

// The records of an input: 4-digit-length framing when the first byte is a digit (with "^"
// file separators at 2048-byte boundaries), else text lines; with one_per_read (a tape), each
// read is one record.
class As2482Records {
  public:
    As2482Records(ksm_generic_file *in, bool one_per_read, int verbose)
        : in_(in), one_per_read_(one_per_read), verbose_(verbose) {}
    // The next record; false at the end (or on a failed read, with *failed set).
    bool next(std::string *record, bool *failed);
    int64_t bytes_read() const { return read_; }

  private:
    bool fill();
    int get();
    ksm_generic_file *in_;
    bool one_per_read_;
    int verbose_;
    int framing_ = -1; // -1 unknown, 0 text, 1 fixed
    std::string buffer_;
    size_t at_ = 0;
    int64_t read_ = 0;
    bool end_ = false, failed_ = false;
};

// The field parsers: an integer from digits and a minus sign (blanks skipped), and the real
// parser that reads a field from its right end to its first non-digit ("-" there negates).
double as2482_digits(const char *text, int width);
double as2482_real(const char *text, int width);

int imp_as2482_main(int argc, char **argv, bool binary);

} // namespace kestrum::imp
