/*
 * Has df_vector_dshdr create a header for the data file, then replaces its coordinate space's
 * strings and type; the caller must free the result.
 */
#include "vector_test_util.h"

namespace kestrum_test {

DatasetHeader *vector_header(const std::string &data, int type, const char *datum,
                             const char *projection, const char *units) {
    DatasetHeader *h = nullptr;
    df_vector_dshdr(&h, data.c_str());
    CoordSpace &cs = h->coordspace;
    // Pairing each field's address with its value lets the loop replace the header's own pointers.
    for (auto [field, value] : {std::pair{&cs.datum, datum}, std::pair{&cs.projection, projection},
                                std::pair{&cs.units, units}}) {
        safe_free(*field);
        *field = strsave(value);
    }
    cs.coordinate_type = type;
    return h;
}

} // namespace kestrum_test
