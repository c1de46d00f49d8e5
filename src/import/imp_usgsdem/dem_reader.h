#pragma once
// The USGS DEM reader of imp_usgsdem: the type A record, the extent of the grid it describes,
// and the type B profiles (one a column, from the south) read into that grid. Fields have fixed
// widths; a file whose records are broken by line feeds is read again with fields taken as
// blank-separated words.

#include <cstdint>
#include <cstdio>
#include <string>

namespace kestrum::imp {

class GridImage;

// The null cell of the dataset and the format's void elevation.
constexpr int16_t kDemNull = 32767;
constexpr int16_t kDemVoid = -32767;

struct DemHeader {
    std::string description;
    int32_t pattern = 0, system = 0, zone = 0, units = 0, sides = 0;
    double corners[8] = {}; // south-west x, y; north-west; north-east; south-east
    double angle = 0;
    double resolution[3] = {};
    int32_t rows = 0, columns = 0;
    // The horizontal datum code (1 NAD27, 2 WGS72, 3 WGS84, 4 NAD83, ...; 0 blank) and the
    // stream position after its field: the code counts only when that lies before the first B
    // record (an older, shorter A record has no such field).
    int32_t horizontal_datum = 0;
    long datum_field_end = 0;
    // The extent: edges as read, aligned edges, and the grid's size.
    double east = 0, west = 0, north = 0, south = 0;
    double east_aligned = 0, west_aligned = 0, north_aligned = 0, south_aligned = 0;
    int64_t cells = 0, lines = 0;
};

// Fields of fixed width, words, and the seek to the next B record, over a stream.
class DemStream {
  public:
    explicit DemStream(FILE *in) : in_(in) {}
    bool line_feeds() const { return line_feeds_; }
    void set_line_feeds() { line_feeds_ = true; }
    std::string fixed(int width);
    std::string word();
    // The next elevation: words of the file, a word split where a sign follows a digit (a
    // negative elevation that fills its field abuts the one before it). False at the end of
    // the input or where the text is not a number.
    bool elevation(long *value);
    void clear() { pending_.clear(); }
    int32_t integer(int width);
    double real(int width);
    // Stands at the start of the right-justified "1" field that begins the next B record.
    bool next_record();
    void skip_white();
    FILE *file() const { return in_; }

  private:
    std::string line_feed_word(size_t width);
    FILE *in_;
    bool line_feeds_ = false;
    std::string pending_;
};

// Reads the A record and works out the extent (posts on multiples of the resolution). False
// when the file ends first.
bool read_dem_header(DemStream &in, DemHeader *header);

// The installation's name of a horizontal datum code of the A record; null for a code it has
// no datum of (or none).
const char *dem_datum_name(int32_t code);

// Works out the aligned edges and the grid's size for posts on the grid through (x0, y0).
void align_dem_extent(DemHeader *header, double x0, double y0);

// Reads the start point of the B record where the stream stands (the caller seeks back).
bool first_profile_start(DemStream &in, double *x, double *y);

// Reads the profiles of the grid (lines x cells, lines from the north, filled with kDemNull).
// 0 when every profile was read, 1 when a profile number did not match (the caller reads the
// file again from the data start in line-feed mode), 2 when the values ended or were not
// numbers. Messages go to message(); progress (0 to 100) to progress().
struct DemProfileSink {
    virtual ~DemProfileSink() = default;
    virtual void message(const char *text) = 0;
    virtual void progress(int percent) = 0;
    int debug = 0;
};
int read_dem_profiles(DemStream &in, const DemHeader &header, GridImage *grid,
                      DemProfileSink *sink);

int imp_usgsdem_main(int argc, char **argv);

} // namespace kestrum::imp
