#pragma once
// The map grid links: a dataset's cells, the canvas's cells, eastings and northings, or
// latitudes and longitudes drawn over a map item as grid lines or ticks with labels.

#include <string>

namespace dlinks::mapgrid {

enum Role {
    kCellGrid = 1,
    kCellTicks = 2,
    kImageGrid = 3,
    kImageTicks = 4,
    kEastingNorthingGrid = 5,
    kEastingNorthingTicks = 6,
    kLatLongGrid = 8,
    kLatLongTicks = 9,
};

// The role of a program name (its file-name part, in any case); the image grid for others.
int role_of_name(const std::string &program);

// The spacing a parameter string gives ("1,000", "2 minute", "30 seconds"), in the grid's units
// (degrees for latitude and longitude); 0 for automatic spacing.
double parameter_spacing(const std::string &parameters);

// The whole link: 0 and its PostScript (empty when the grid would have too few or too many
// ticks), or 1 with the message and whatever PostScript was made before the failure.
int run(int argc, char **argv, std::string *postscript, std::string *message);

} // namespace dlinks::mapgrid
