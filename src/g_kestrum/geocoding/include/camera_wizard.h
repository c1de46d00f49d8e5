#pragma once
// The camera details wizard: six pages that describe a metric aerial camera from its calibration
// report (identification, calibration date, focal length, principal point, fiducial marks) and
// write it as a camera file. Modeless; GUI thread only.
#include <cstdint>

struct vobject;
struct vdialog;
struct SensorInfo;

// The menu entry (and the orthorectification page's "Camera Wizard" button): builds the dialog
// on first use and opens it on page 1.
void camera_wizard_cb(vobject *);

// The wizard's dialog once built (else null).
vdialog *camera_wizard_dialog();
// The record the pages show and edit, or null.
SensorInfo *camera_wizard_current();

// The calendar date of a time value in the process's time zone (false when it cannot be
// converted), and the time value of a date keeping the time of day of `previous`: false when a
// signed 32-bit time value cannot hold it.
bool cam_local_date(int64_t time, int *year, int *month, int *day);
bool cam_date_to_time(int64_t previous, int year, int month, int day, int64_t *out);
// Days of a month (1 to 12) of a Gregorian year.
int cam_days_in_month(int year, int month);
