#pragma once
// What a program decides, from its user's preferences, for the core's own operations that follow
// a preference: whether a translated dataset's header written to a file writes its world file
// too (ep_dshdr, KSM_can_write_dshdr), and whether a layer whose coordinate space differs from
// its algorithm's is reprojected on the fly when an algorithm's layers are set up. The core reads
// no preference: each program fills this once at start-up (core_settings_from_preferences in
// src/write_options), and again where it changes the preference. Until then the values are the
// preferences' own defaults.

struct CoreSettings {
    bool world_file_on_header_update = false; // "WriteWorldFileOnHeaderUpdate", default off
    bool reproject_on_fly = true;             // "UseReprojectOnFly", default on
};

// The settings in force in this process; safe to call from any thread.
CoreSettings core_settings();
void set_core_settings(const CoreSettings &settings);
