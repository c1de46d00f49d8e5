/*
 * Runs the shared film recorder code with the colour kind chosen.
 */
#include "hc_filmrec.h"

#include "hc/film_recorder.h"

namespace kestrum::hc {

int hc_filmrec_main(int argc, char **argv, const Io &io) {
    return film_recorder_main(argc, argv, io, FilmKind::Colour);
}

} // namespace kestrum::hc
