#pragma once
// The geodetic coordinate systems that conversions use, created once and kept for the process,
// and single transformations through the geodetic library. Every function takes
// KSM_GLOBAL_GDT_MUTEX itself; a caller that needs several steps to see one state holds it too.

namespace kestrum::coords {

constexpr int kCacheSize = 400;

// The locked system of a (datum, projection, units) triple, created on first use; -1 when a name
// is missing or the system cannot be made (a failed triple is not retried while it is cached).
int cached_system(const char *datum, const char *projection, const char *units);
// The system of the datum in projection "GEODETIC" with units "radians"; one datum is remembered.
int geographic_system(const char *datum);
// Counts the deletions of systems that the two functions above made: an id they gave stays the
// same system while the count is unchanged. The caller holds KSM_GLOBAL_GDT_MUTEX.
unsigned long generation();
// Installs, once, the handler that records the geodetic library's messages as error 31.
void install_error_handler();
// One transformation from source to target system (mode 1, else 2), with the error handler
// installed. z is the height or the null
// value; the result's height is transformed only when it was given. 0, or 31.
int transform_point(int source, int target, double x, double y, double z, double *x_out,
                    double *y_out, double *z_out);

// For tests: the number of cache entries in use, the id cached for a triple (0 when absent), and
// emptying the cache (its systems are deleted).
int cache_entries();
int cache_lookup_id(const char *datum, const char *projection, const char *units);
void cache_clear();

} // namespace kestrum::coords
