#pragma once
// Grids in Fortran unformatted sequential files written most significant byte first: a grid of
// a CPS-1 savefile (imp_cps1) and an SVS grid file with run-length coded columns (imp_svs).
// Every record is framed by a 4-byte length word before and after it.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kestrum::imp {

struct SavedGrid {
    int32_t rows = 0, columns = 0;
    float x_min = 0, x_max = 0, y_min = 0, y_max = 0, x_increment = 1, y_increment = 1;
    float null_value = 1.0e30f;
    std::string title;
    // rows x columns 4-byte reals as the file holds them (most significant byte first), row 0
    // (the northern row) first.
    std::vector<unsigned char> cells;
};

// Search statuses of a savefile.
enum SavefileStatus {
    kSavefileFound = 0,
    kSavefileNotGrid = 1,
    kSavefileNextFree = 2,
    kSavefileInvalid = 3,
    kSavefileUnknownType = 4,
    kSavefileEnd = 5,
};
const char *savefile_status_text(int status);

// Finds savefile `number` from the start of the file and reads its grid. A status; the grid is
// complete only with kSavefileFound. A file that ends inside the grid gives kSavefileEnd.
int read_cps1_grid(FILE *in, int number, SavedGrid *grid);

// Reads the grid of an SVS file: 0, or 1 with the reason in *why.
int read_svs_grid(FILE *in, SavedGrid *grid, std::string *why);

int imp_cps1_main(int argc, char **argv);
int imp_svs_main(int argc, char **argv);

} // namespace kestrum::imp
