// GEOSPOT description files: the same bytes read as each of the four file kinds, one after the
// other, by one reader with imp_geospot's keyword handlers (values of one file bound the next).
#include "import_fuzz.h"

#include "geospot_keywords.h"
#include "geospot_reader.h"

#include "kestrum/import/import_control.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/records/dshdr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kestrum::imp::geospot;
    static FILE *sink = std::fopen("/dev/null", "w");
    ImportControl *control = df_ioc_import();
    DatasetHeader *header = nullptr;
    df_dshdr_import(&header);
    DatasetHeader *sensor = nullptr;
    Product product;
    product.control = control;
    product.header = header;
    product.sensor = &sensor;
    product.sensor_given = true; // no sensor files are looked up
    product.output_stem = "out";
    Reader reader;
    reader.messages = sink;
    reader.initialise();
    install_handlers(reader, product);
    for (int kind = 0; kind < 4; ++kind) {
        import_fuzz::Stream in(data, size);
        if (in.get())
            reader.read_file(in.get(), "fuzz", kind);
    }
    ef_dshdr(sensor);
    ef_dshdr(header);
    ef_ioc(control);
    return 0;
}
