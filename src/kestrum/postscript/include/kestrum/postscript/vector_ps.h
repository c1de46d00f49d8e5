#pragma once
// Vector datasets as PostScript pages: the page of a dynamic link (its corners, rotation, canvas
// size and resolutions) is mapped onto the canvas, every object of the dataset that lies on the
// page is drawn, the map items the objects name are written, and the text goes to every given
// descriptor at once. One generation runs at a time in a process; a failed write ends it with 5
// and everything it opened closed.
#include "kestrum/postscript/ps_writer.h"

extern "C" {

// The vector dataset the link's parameter string names (with the algorithm it names when none
// is given: two quoted file names). A header the generation read is freed and the record's slot
// cleared before return. 0 or an error code.
int ksvec_to_ps(const char *parent, Algorithm *algorithm, LinkInitData *link, int *fds,
                int fd_count);
// The same for one object (the caller's) instead of a dataset.
int vecobj_to_ps(Algorithm *algorithm, LinkInitData *link, const char *parent, VectorObject *object,
                 int *fds, int fd_count);
// The common worker; *header_read is 1 when the header was read here.
int vector_ps_generate(Algorithm *algorithm, LinkInitData *link, const char *parent,
                       VectorObject *object, int *fds, int fd_count, int *header_read);
// One object: groups member by member, map boxes and map polygons as map items, others drawn
// when on the page box (or collected, for old maps). An object the step took leaves the slot
// null.
int vector_ps_object(psinfo *ps, VectorObject **slot, int kind, double left, double top,
                     double right, double bottom, const char *parent);
// Draws the deferred objects.
int process_vec(psinfo *ps);

} // extern "C"
