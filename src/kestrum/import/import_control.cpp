// The import and export run-control record.

#include "kestrum/import/import_control.h"

#include "kestrum/platform/memory.h"

extern "C" {

ImportControl *ea_ioc(void) {
    return static_cast<ImportControl *>(malloc_or_die(sizeof(ImportControl)));
}

ImportControl *df_ioc_import(void) {
    ImportControl *control = ea_ioc();
    control->input_lines = -1;
    control->input_cells = -1;
    control->input_bands = -1;
    control->reserved1 = -1;
    return control;
}

void ef_ioc(ImportControl *control) {
    if (!control)
        return;
    safe_free(control->file_name);
    safe_free(control->config_file);
    safe_free(control->band_list);
    safe_free(control->band_indexes);
    safe_free(control->text1);
    safe_free(control->text2);
    safe_free(control->import_options);
    safe_free(control);
}

} // extern "C"
