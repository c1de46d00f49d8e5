/*
 * Runs the shared film recorder code with the marked kind chosen.
 */
#include "hc_filmrec2.h"

#include "hc/film_recorder.h"

namespace kestrum::hc {

int hc_filmrec2_main(int argc, char **argv, const Io &io) {
    return film_recorder_main(argc, argv, io, FilmKind::Marked);
}

} // namespace kestrum::hc
