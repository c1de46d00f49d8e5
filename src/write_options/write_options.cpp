// The preferences that decide how a raster output is written, read for the program that opens it.

#include "write_options/write_options.h"

#include "kestrum/util/world_file.h"
#include "ksmguig/prefs.h"

RasterWriteOptions raster_write_options_from_preferences() {
    RasterWriteOptions options{};
    options.world_file = KSM_get_world_file_save_as_pref(0) ? 1 : 0;
    options.no_geotiff_georeferencing = g_load_bool_pref("savegeo", 1) ? 0 : 1;
    options.no_nitf_georeferencing = g_load_bool_pref("NITFSaveGeo", 1) ? 0 : 1;
    return options;
}
