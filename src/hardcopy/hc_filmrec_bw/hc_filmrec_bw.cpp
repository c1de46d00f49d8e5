/*
 * Runs the shared film recorder code with the grey kind chosen.
 */
#include "hc_filmrec_bw.h"

#include "hc/film_recorder.h"

namespace kestrum::hc {

int hc_filmrec_bw_main(int argc, char **argv, const Io &io) {
    return film_recorder_main(argc, argv, io, FilmKind::Grey);
}

} // namespace kestrum::hc
