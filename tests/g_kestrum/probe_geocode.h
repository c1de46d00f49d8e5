#pragma once
// The probe's steps for the geocoding wizard:
//   tab <n>                  clicks the tab of step n (from 1) of the wizard's notebook
//   geo-filter <extensions> <description>
//                            selects a filter of the input chooser, as its "Files of Type:" list
//   geo-state                prints the wizard: "geo-title: <title>", "geo-open: yes|no",
//                            "geo-tab: <tab>[ current]"
//                            per page in notebook order, "geo-mode: <mode> dirty <0|1>", the
//                            input's warp control ("geo-warp: type <t> order <o> sampling <s>
//                            extents <choice> <tl x> <tl y> <br x> <br y>", "geo-cell: <x> <y>",
//                            "geo-null: <has> <value>", "geo-output: <file>", "geo-out-space:
//                            <datum> <projection> <type> <units> <rotation>", "geo-map-space:
//                            ..." when it has one), the dataset's space ("geo-space: ...") and
//                            registration ("geo-reg: <x> <y> <cell x> <cell y>"), the GCP
//                            editor's links ("geo-gcp: dshdr set|null warp set|null fiducials
//                            set|null"), and
//                            "rectify-jobs: <n>" (numbers %.17g)
//   geo-menu <item> <index>  chooses an entry of an option menu of the wizard, as the user does
//   geo-shown <item>         prints "geo-shown: <item> shown|hidden|missing" of an item of the
//                            wizard
//   list-pick <name>         picks the row of the open datum or projection chooser that names
//                            it (as a double click); prints "list-pick: picked|not found"
//   gcp-read <path>, gcp-save <path>
//                            points the GCP editor at the input header as the GCP pages do, then
//                            runs the read or save chooser's notify; prints "gcp-read: <result>"
//   gcp-read-timed <path>    the same read, then runs the event loop until the points a worker
//                            read are in the list and drawn; prints "gcp-read-timed: <result>
//                            <ms> ms" (or "<result> unfinished" after two minutes)
//   kill-watcher             calls the kill-request handler's job kill from another thread, then
//                            prints "rectify-jobs: <n>"
//   geo-env <name> [value]   sets (or without a value unsets) a variable of the environment that
//                            programs started from here on inherit
//   progress-stop            presses Stop of the newest rectification's progress dialog
//   wait-rectify <seconds>   runs the event loop until no rectification job is left (or the
//                            time is up), then prints "rectify-jobs: <n>"
//   window-state <title>     prints "window: <title>|geolink <mode>|size <w> <h>|tl <x> <y>|br <x>
//                            <y>|history <depth>|marks <0|1>" of a GCP window (the displayed
//                            corners %.17g; marks 1 while its GCP marks are placed), or
//                            "window: none"
//   window-dump <title> <ppm>
//                            writes the window's picture as shown, overlay included
//   pointer-in <title> <x> <y> <kind>
//                            makes the window current and sends a pointer event at a picture
//                            pixel from the top-left (kind 0 pressed, 1 released, 2 dragged)
//   marker-toggle            draws the GCP pointer markers where they are (hides or shows them)
// Notices of the wizard come through the probe's notice log.
#include <sstream>
#include <string>

// Runs a step of the list; false for any other step.
bool geocode_probe_step(const std::string &step, std::istringstream &words);
