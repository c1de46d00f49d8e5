#pragma once
// Point extractors: plug-in libraries in the installation's point extractor directory
// (KSMBIN/point_extractors, files ending in ".so") that read height points (x, y, z) for
// gridding from data sources of one kind each. The core library lists them once per process,
// binds their entry points by name, chooses the extractor for a data source and unloads them.
//
// Entry points of a plug-in (extern "C", each returns 0 or the code it recorded with
// KSS_setup_error): GetExtractorInfo (required to be listed), InitDataSource (required to be
// chosen), CheckIsValidDataSource, GetDataSourceSpecifications,
// EditDataSourceSpecificationsWithNotify, EditDataSourceSpecifications, OpenDataSource,
// ReadDataSource, CloseDataSource. An entry point a library lacks stays null in its record.

#include <cstdint>

struct KSMProjectgridlayerinputinfo;
struct Extents;

extern "C" {

struct point_extractor;

// Fills description, extension and version with strings made by strsave.
typedef int (*PE_GetExtractorInfo)(point_extractor *extractor);
// InitDataSource, CheckIsValidDataSource, EditDataSourceSpecifications, OpenDataSource and
// CloseDataSource take the data source only.
typedef int (*PE_DataSourceFunction)(KSMProjectgridlayerinputinfo *source);
// The calling file chooser's own data, passed through unchanged.
typedef int (*PE_GetDataSourceSpecifications)(void *chooser);
// Called with the edited data source, or with the first of a chain of new ones.
typedef void (*PE_DataSourceNotify)(KSMProjectgridlayerinputinfo *source);
typedef int (*PE_EditDataSourceSpecificationsWithNotify)(KSMProjectgridlayerinputinfo *source,
                                                         PE_DataSourceNotify notify);
// Sets the data source's points (C heap, realloc), leaving out those at its null height and,
// when extents are given, those outside the box of the two corners (edges included).
typedef int (*PE_ReadDataSource)(KSMProjectgridlayerinputinfo *source, Extents *extents);

struct point_extractor {
    point_extractor *next;
    void *library_handle;    // null while the library is not bound
    char *library_file_name; // without directory
    char *description;       // kind of data source, for file-type lists
    char *extension;         // with its dot
    char *version;
    PE_EditDataSourceSpecificationsWithNotify EditDataSourceSpecificationsWithNotify;
    PE_GetExtractorInfo GetExtractorInfo;
    PE_DataSourceFunction CheckIsValidDataSource;
    PE_DataSourceFunction InitDataSource;
    PE_GetDataSourceSpecifications GetDataSourceSpecifications;
    PE_DataSourceFunction EditDataSourceSpecifications;
    PE_DataSourceFunction OpenDataSource;
    PE_DataSourceFunction CloseDataSource;
    PE_ReadDataSource ReadDataSource;
};

// The process-wide list, built on the first call that finds extractors (null while there are
// none); the list and its records belong to the library.
point_extractor *ksm_point_extractor_get_extractor_list(void);
// Chooses the first extractor, in list order, whose InitDataSource accepts the data source and
// binds it to the data source. Error 24 when there are none, or none accepts it (the text then
// names every library tried with its own error text).
int eg_point_extractor(KSMProjectgridlayerinputinfo *source);
// Loads the record's library and binds its entry points, unless bound already.
int ksm_point_extractor_load_symbols(point_extractor *extractor);
int ksm_point_extractor_load_symbols_for_all_extractors(void);
// Unloads every bound library; the list stays. Also run when the core library unloads.
int ksm_point_extractor_unload_symbols(void);

int ea_point_extractor(point_extractor **extractor);
int df_point_extractor(point_extractor **extractor);
int ef_point_extractor(point_extractor *extractor);
// Frees the strings and the record; does not unload the library.
int ksm_point_extractor_free_contents(point_extractor *extractor);

} // extern "C"
