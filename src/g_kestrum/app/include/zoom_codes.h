#pragma once
// Zoom command codes of the image windows (callback data of the menu and toolbar items), which
// the shell's zoom commands carry out and the feature floors hand to canvas_service(); 1 records
// the extents in the zoom history, 16 to 19 pan diagonally (up-left, up-right, down-left,
// down-right).
enum : int {
    ZOOM_BUTTON_PREVIOUS = 2,
    ZOOM_BUTTON_ALLDS = 3,
    ZOOM_BUTTON_CURRENTDS = 4,
    ZOOM_BUTTON_ALLVECDS = 5,
    ZOOM_BUTTON_ALLRASTDS = 6,
    ZOOM_BUTTON_CONTENTS = 7,
    ZOOM_BUTTON_PAGE = 8,
    ZOOM_BUTTON_ZOOMIN = 9,
    ZOOM_BUTTON_ZOOMOUT = 10,
    ZOOM_BUTTON_ZOOM_TO_WINDOW = 11,
    ZOOM_BUTTON_PAN_LEFT = 12,
    ZOOM_BUTTON_PAN_RIGHT = 13,
    ZOOM_BUTTON_PAN_UP = 14,
    ZOOM_BUTTON_PAN_DOWN = 15,
    ZOOM_BUTTON_GEOLINK_NONE = 20,
    ZOOM_BUTTON_GEOLINK_OVERVIEW_ROAM = 24,
    ZOOM_BUTTON_ZOOMIN_50 = 25,
    ZOOM_BUTTON_ZOOMIN_100 = 26,
    ZOOM_BUTTON_ZOOMIN_200 = 27,
    ZOOM_BUTTON_ZOOMOUT_50 = 28,
    ZOOM_BUTTON_ZOOMOUT_100 = 29,
    ZOOM_BUTTON_ZOOMOUT_200 = 30,
};
