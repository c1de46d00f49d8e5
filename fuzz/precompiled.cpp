// The fuzz targets' precompiled headers are compiled with this library's options.
