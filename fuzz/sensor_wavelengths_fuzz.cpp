// Sensor headers as the Cell Profile reads its wavelengths from them: a header whose band
// identifiers do not all begin with a digit leaves the table as it was; otherwise the table holds
// one wavelength per band, the number at the start of each identifier.
#include "cell_profile_data.h"
#include "scratch_directory.h"

#include "kestrum/records/dshdr.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = fuzz_files::scratch_directory("sensor") + "/sensor.kss";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);
    DatasetHeader *header = nullptr;
    if (eg_dshdr(&header, path.c_str()) != 0 || !header)
        return 0;
    WavelengthTable table;
    table.wavelength = {-1.0, -2.0};
    const bool numeric = profile_wavelengths_from_header(header, &table);
    const RasterInfo &r = header->rasterinfo;
    bool digits = true;
    for (int b = 0; b < r.NrOfBands && r.bandids; b++)
        if (const char *v = r.bandids[b].Value)
            digits = digits && isdigit(static_cast<unsigned char>(v[0]));
    if (numeric != digits)
        abort();
    if (!numeric && (table.wavelength.size() != 2 || table.wavelength[0] != -1.0 ||
                     table.wavelength[1] != -2.0))
        abort();
    if (numeric) {
        if (table.wavelength.size() != static_cast<size_t>(r.NrOfBands > 0 ? r.NrOfBands : 0))
            abort();
        for (size_t b = 0; b < table.wavelength.size() && r.bandids; b++)
            if (r.bandids[b].Value && !(table.wavelength[b] >= 0))
                abort(); // a leading digit reads as a number that is not negative
    }
    ef_dshdr(header);
    return 0;
}
