#pragma once
// The output of the ix-framework vector imports: the ".ksv" header and its data file, opened
// with the text input, objects written one by one while the extremes of their points are kept,
// and the header written at the end. Failures after the files were named remove both.

#include "import_common.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct DatasetHeader;
struct Extents;
struct VectorFile;
struct VectorObject;

namespace kestrum::imp {

class IxRun;

// The smallest and largest x and y seen; the first point sets all four.
struct Extremes {
    bool any = false;
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    void add(double x, double y);
    // Top-left (min x, max y) and bottom-right (max x, min y) when top_is_max_y, else (min x,
    // min y) and (max x, max y); a file without points gives (0, 0) and (0, 0).
    void set(Extents *extents, bool top_is_max_y) const;
};

// Where readers put the objects they make: the sink takes each object and frees it.
class ObjectSink {
  public:
    virtual ~ObjectSink() = default;
    // False when the object could not be written.
    virtual bool put(VectorObject *object) = 0;
};

class VectorOutput final : public ObjectSink {
  public:
    explicit VectorOutput(IxRun &run) : run_(run) {}
    ~VectorOutput() override;
    VectorOutput(const VectorOutput &) = delete;
    VectorOutput &operator=(const VectorOutput &) = delete;

    // Names the files (DataFile and DataFile + ".ksv"), refuses an existing header without -w,
    // opens the vector data file and the text input (input_kind in "Unable to open the %s data
    // file"), prints the verbose names, and names the files to the kill trap. False after
    // "%s: ERROR: Unable to open files\n".
    bool open(const char *input_kind);
    // DataType 3 and fill_dshdr_import; false after "%s: ERROR: Occurred during fill of data
    // structure\n".
    bool fill();
    bool put(VectorObject *object) override;
    // Extents, header and data file; 0, or 1 with both files removed.
    int finish(const Extremes &extremes, bool top_is_max_y);
    // Removes both files after a failure.
    void abandon();

    FILE *in = nullptr;
    int coordtype() const;

  private:
    IxRun &run_;
    VectorFile *file_ = nullptr;
    std::string header_name_;
    Outputs outputs_;
};

// Reads one text line in pieces of up to piece - 1 characters, joined until the line end; the
// line end is removed. False at the end of the input.
bool read_joined_line(FILE *in, std::string *line, int piece);

// True when the text holds only blanks and tabs (or nothing).
bool blank_line(const std::string &line);

} // namespace kestrum::imp
