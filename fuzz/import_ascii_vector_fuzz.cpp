// The text vector readers: ground truth (plane and geographic), the three line forms and well
// exports; the first byte chooses the reader.
#include "import_fuzz.h"

#include "ascii_lines.h"
#include "ground_truth.h"
#include "vector_output.h"

#include "kestrum/vector/vector_object.h"

namespace {

class Discard final : public kestrum::imp::ObjectSink {
  public:
    bool put(VectorObject *object) override {
        vf_obj(object);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const int choice = data[0] % 6;
    const int coordtype = 1 + (data[0] / 6) % 3;
    import_fuzz::Stream in(data + 1, size - 1);
    if (!in.get())
        return 0;
    Discard sink;
    kestrum::imp::Extremes extremes;
    using kestrum::imp::LineForm;
    switch (choice) {
    case 0:
    case 1:
        kestrum::imp::read_ground_truth(in.get(), choice == 1, coordtype, &sink, &extremes);
        break;
    case 2:
        kestrum::imp::read_ascii_lines(in.get(), LineForm::contour, coordtype, &sink, &extremes,
                                       -1);
        break;
    case 3:
        kestrum::imp::read_ascii_lines(in.get(), LineForm::free, coordtype, &sink, &extremes,
                                       static_cast<int64_t>(size));
        break;
    case 4:
        kestrum::imp::read_ascii_lines(in.get(), LineForm::coded, coordtype, &sink, &extremes, -1);
        break;
    default:
        kestrum::imp::read_landmark_wells(in.get(), 1000.0, coordtype, &sink, &extremes);
        break;
    }
    return 0;
}
