// imp_translator reads the input's header and lines through the raster access of the engine
// (which picks the translator plug-in of the file) and writes them as a native dataset whose
// header is a copy of the input's. The reader delivers cells in this machine's byte order.

#include "imp_translator.h"

#include "import_common.h"
#include "ix_run.h"

#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/import/import_control.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/import/output_name.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <bit>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace kestrum::imp {

namespace {

constexpr uint32_t kSwitches = 0x230F;

void print_contents(const char *input, const DatasetHeader *h) {
    ix_verbose_text("\n----Import Raster Translated File Table of Contents----\n\n");
    ix_verbose_text("Raster File\t\t\t=\t%s\n", input);
    if (const RasterTranslator *t = h->rasterinfo.translator) {
        const char *dll = t->dll ? t->dll : "";
        const char *slash = strrchr(dll, '/');
        ix_verbose_text("Translator Library\t\t=\t%s\n", slash ? slash + 1 : dll);
        ix_verbose_text("Translator Description\t=\t%s\n", t->description ? t->description : "");
        ix_verbose_text("Translator Version\t\t=\t%s\n", t->version ? t->version : "");
        ix_verbose_text("Supported Extensions\t=\t%s\n", t->extensions ? t->extensions : "");
    }
    const RasterInfo &r = h->rasterinfo;
    ix_verbose_text("Number of lines        =   %d\n", r.NrOfLines);
    ix_verbose_text("Number of cells        =   %d\n", r.NrOfCellsPerLine);
    ix_verbose_text("Number of bands        =   %d\n", r.NrOfBands);
    ix_verbose_text("\n---------------------------------------------------\n");
}

// Whether a translator's failure on an existing file (error 171) comes from no translator that
// claims the file: each has been asked whether the file is of its format, and none said so. A
// translator that turns down a file of another format for what it lacks of its own (an ENVI
// header is no ARC/INFO header) would otherwise speak for a format it does not read.
bool refused_by_every_translator(int rc, const char *input) {
    if (rc != KSS_ERR_RASTER_ERROR || !fileexists(input))
        return false;
    DatasetHeader *trial = nullptr;
    ea_dshdr(&trial);
    const int claimed = ksm_raster_get_file_attrs(trial, input);
    ef_dshdr(trial);
    return claimed == KSS_ERR_RASTER_FILETYPE_UNKNOWN;
}

struct Run {
    IxRun &run;
    DatasetHeader *input = nullptr;
    DatasetHeader *output = nullptr;
    RasterHandle in{};
    RasterHandle out{};
    std::vector<std::string> band_names;
    std::vector<char *> names;
    std::vector<std::vector<unsigned char>> lines;
    std::vector<void *> buffers;

    explicit Run(IxRun &r) : run(r) {}
    ~Run() {
        ec_raster(&in);
        ec_raster(&out);
        ef_dshdr(input);
        ef_dshdr(output);
    }
    int copy(const std::string &header_name, Outputs &outputs);
};

int Run::copy(const std::string &header_name, Outputs &outputs) {
    const RasterInfo &ri = input->rasterinfo;
    if (!cells_fit(ri.NrOfLines, ri.NrOfCellsPerLine, ri.NrOfBands)) {
        ix_error_text("%s: %d lines of %d cells in %d bands are more than can be imported\n",
                      run.program, ri.NrOfLines, ri.NrOfCellsPerLine, ri.NrOfBands);
        return 1;
    }
    cp_dshdr(&output, input);
    output->DataSetType = DataSetType_KSStorage;
    output->HeaderOffset = 0;
    output->ByteOrder =
        std::endian::native == std::endian::little ? ByteOrder_LSBFirst : ByteOrder_MSBFirst;
    RasterInfo &ro = output->rasterinfo;
    ro.translator = nullptr;
    safe_free(output->DataFile);
    output->DataFile = strsave(header_name.substr(0, header_name.size() - 4).c_str());

    const int32_t bands = ri.NrOfBands;
    const size_t line_bytes =
        static_cast<size_t>(ri.NrOfCellsPerLine) * static_cast<size_t>(celltypesize(ri.CellType));
    for (int32_t b = 0; b < bands; ++b)
        band_names.push_back(std::to_string(b + 1));
    for (std::string &n : band_names)
        names.push_back(n.data());
    lines.assign(static_cast<size_t>(bands), std::vector<unsigned char>(line_bytes));
    for (auto &l : lines)
        buffers.push_back(l.data());
    if (!output_is_not_input(run.control->file_name, header_name.c_str(), output->DataFile))
        return 1;
    if (eo_raster(&in, input, 0, ri.NrOfLines, 0, ri.NrOfCellsPerLine, 1, bands, names.data()) !=
            0 ||
        eow_raster(&out, output) != 0) {
        ix_error_text("%s\n", KSS_error_text());
        return 1;
    }
    outputs.name(run.program, header_name, output->DataFile);
    for (int32_t j = 0; j < ri.NrOfLines; ++j) {
        if (in.read_lines(&in, buffers.data(), j, 1) != 0 || ep_raster(&out, buffers.data(), 1)) {
            ix_error_text("%s\n", KSS_error_text());
            return 1;
        }
        ix_update_gauge(static_cast<int>(int64_t{j} * 100 / ri.NrOfLines));
    }
    ix_update_gauge(100);
    // The data are on the disk before the header that names them is.
    if (ec_raster(&out) != 0 || ep_dshdr(output, header_name.c_str()) != 0 || ec_raster(&in) != 0) {
        ix_error_text("%s\n", KSS_error_text());
        return 1;
    }
    return 0;
}

int run_translator(IxRun &run, int argc, char **argv) {
    if (int status = run.parse(argc, argv); status >= 0)
        return status;
    const char *input = run.control->file_name;
    const bool toc = ix_selected_toc() != 0;
    Outputs outputs;
    std::string header_name;
    if (run.header->DataFile && !toc) {
        header_name = kestrum::import::ix_output_name().header;
        // The header is made before anything is read; one made here goes again if the import
        // fails.
        if (!fileexists(header_name.c_str())) {
            // Named first: the header held is the one that was not there.
            outputs.name(run.program, header_name, "");
            int fd = open(header_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0)
                close(fd);
        }
        if (access(header_name.c_str(), W_OK) != 0) {
            ix_error_text("File %s is Read-Only. Permission to file denied.", header_name.c_str());
            return 1;
        }
    }
    Run r(run);
    const int rc = eg_dshdr(&r.input, input);
    if (rc != 0 || !r.input) {
        if (rc == KSS_ERR_RASTER_FILETYPE_UNKNOWN || refused_by_every_translator(rc, input))
            ix_error_text("Kestrum does not directly support files of this type %s.\n", input);
        else
            ix_error_text("%s\n", KSS_error_text());
        outputs.remove();
        return 1;
    }
    if (toc) {
        print_contents(input, r.input);
        return 0;
    }
    if (r.input->DataType != DataType_Raster) {
        ix_error_text("Kestrum does not directly support files of this type %s.\n", input);
        outputs.remove();
        return 1;
    }
    if (TranslatorGetCaps(r.input) & TRANSLATOR_CAPS_ROWS_TURNED) {
        ix_output_text("%s: the rows of %s run from south to north; they are written north "
                       "first, registered at the north-west corner\n",
                       run.program, input);
        ix_show_text();
    }
    const int status = r.copy(header_name, outputs);
    if (status != 0)
        outputs.remove();
    return status;
}

} // namespace

int imp_translator_main(int argc, char **argv) {
    return run_ix_program(argc, argv, "imp_translator", kSwitches, run_translator);
}

} // namespace kestrum::imp
