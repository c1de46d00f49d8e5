#pragma once
// The core's settings from the user's preferences: "WriteWorldFileOnHeaderUpdate" for the world
// file written with a translated dataset's header, "UseReprojectOnFly" for the layers of an
// algorithm. Every program built by kestrum_add_program applies them when it starts; a program
// that changes one of these preferences applies them again.

#include "kestrum/util/core_settings.h"

CoreSettings core_settings_from_preferences();

// set_core_settings(core_settings_from_preferences()).
void apply_core_settings_from_preferences();
