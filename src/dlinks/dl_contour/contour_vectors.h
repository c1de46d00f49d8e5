#pragma once
// The contour link's vector dataset writer: each contour line a poly object with its level as
// attribute, each label a text object, in the coordinates of the area that was read.

#include "contour.h"

#include "kestrum/records/coordspace.h"

struct DatasetHeader;
struct VectorFile;
struct VectorObject;

namespace contour {

class VectorOutput : public Output {
  public:
    // `header` (the dataset's, for rotated spaces; may be null otherwise) stays the caller's.
    VectorOutput(const Params &p, const CoordSpace &space, const Dscoord &tl, const Dscoord &br,
                 const DatasetHeader *header, int width, int height)
        : p_(p), space_(space), tl_(tl), br_(br), header_(header), w_(width), h_(height) {}
    ~VectorOutput() override;
    // Opens the data file of `path` (a ".ksv" name) for writing; false with the message.
    bool open(const std::string &path, std::string *message);
    bool begin_level(int index, double value, int pen, double width,
                     const uint16_t *colour) override;
    bool start_line(double x, double y) override;
    bool add_point(double x, double y) override;
    bool end_line() override;
    bool label(double x, double y, int angle, double value) override;
    // Puts the data file in place and writes the header beside it; false with the message, and
    // then nothing of the run is left.
    bool close(std::string *message);
    // Gives up: nothing written is put in place, an old data file stays as it was.
    void abandon();
    const std::string &error() const { return error_; }

  private:
    bool to_coord(double x, double y, double *ox, double *oy);
    const Params &p_;
    CoordSpace space_;
    Dscoord tl_, br_;
    const DatasetHeader *header_;
    int w_, h_;
    DatasetHeader *vh_ = nullptr;
    VectorFile *file_ = nullptr;
    std::string path_;
    std::vector<double> points_;
    double value_ = 0;
    int pen_ = 0;
    double width_ = 0;
    int16_t clr_[3] = {0, 0, 0};
    std::string error_;
    bool existed_ = false;
};

} // namespace contour
