#pragma once
// Geodetic tables of a test's own: written into a temporary directory, which the geodetic
// library then reads from a fresh start, until the test hands it back to the installation's.

#include "test_support.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace kestrum_test {

class GdtTables {
  public:
    // Each table by its name (without ".dat") and its text; the datum-change tables the library
    // requires are written empty unless given.
    GdtTables(std::initializer_list<std::pair<const char *, const char *>> tables);
    // Starts the geodetic library afresh on these tables (every system forgotten). The caller
    // holds KSM_GLOBAL_GDT_MUTEX.
    void use() const;
    // Forgets every system and gives the library back the installation's tables.
    static void release();
    const std::string &path() const { return dir_.path(); }

  private:
    TempDir dir_;
};

} // namespace kestrum_test
