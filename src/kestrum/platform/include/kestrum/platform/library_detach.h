#pragma once
// Clean-up steps of the layers above the platform, run first when the core library unloads
// (before the platform deletes its locks and releases its threads and streams), in the order of
// their slots. A layer registers its step when the library loads; a slot without a step is
// skipped.

extern "C" {

enum KsmDetachStep {
    KSM_DETACH_RASTER_TRANSLATORS = 0, // unloads the raster translator plug-ins
    KSM_DETACH_POINT_EXTRACTORS = 1,   // unloads the point extractor plug-ins
    KSM_DETACH_STEPS = 2
};

// Sets the step of a slot (null clears it); the step's result is not used.
void ksm_register_detach_step(int slot, int (*step)(void));

} // extern "C"
