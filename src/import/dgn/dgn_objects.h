#pragma once
// Design-file elements as vector objects: the import writes them, the extents role of the map
// composition only gathers their extents. Complex chains and shapes become groups.

#include "dgn_reader.h"

struct VectorFile;
struct VectorObject;
struct Extents;

namespace kestrum::imp::dgn {

enum class Role { import, extents };

class ObjectConverter final : public Converter {
  public:
    // file: where the import writes (null in the extents role); extents: the header's, widened
    // with every finished object.
    ObjectConverter(Role role, int coordtype, const Options &options, VectorFile *file,
                    Extents *extents, const Reader &reader, int elements);
    ~ObjectConverter() override;
    ObjectConverter(const ObjectConverter &) = delete;
    ObjectConverter &operator=(const ObjectConverter &) = delete;

    void begin(const Element &element) override;
    void element(const Element &element, const Decoded *decoded) override;
    void deleted() override;
    void end() override;

    // False once a complex group could not be made: the conversion failed.
    bool ok() const { return ok_; }
    int objects() const { return objects_; }

  private:
    VectorObject *build(const Element &e, const Decoded &d);
    VectorObject *lines(const Element &e, const Decoded &d, bool polygon, bool curved);
    VectorObject *points(const Element &e, const Decoded &d);
    VectorObject *oval(const Element &e, double x1, double y1, double x2, double y2);
    VectorObject *text(const Element &e, const Decoded &d);
    void style(VectorObject *o, const Display &display, bool colour_only = false);
    void finish(VectorObject *o);
    void progress();

    Role role_;
    int coordtype_;
    Options o_;
    VectorFile *file_;
    Extents *extents_;
    const Reader &reader_;
    int elements_, seen_ = 0;
    bool inside_ = false, ok_ = true, warned_ = false, any_ = false;
    VectorObject *group_ = nullptr;
    int objects_ = 0;
};

// The pen number of a line style (0 to 7).
int pen_of_style(int style);

} // namespace kestrum::imp::dgn
