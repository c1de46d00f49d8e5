// The arrow item of the process diagram. Quarter turns are drawn as cubic curves that follow a
// circle of the turn's radius.
#include "diagram_arrow.h"

#include <cmath>

namespace {

struct ArrowFields {
    int direction;
};

vclass *arrow_class = nullptr;
int arrow_size = 40, arrow_half = 20;

void arrow_init(vobject *obj) {
    vclassSuper<vobjectInitMethod>(arrow_class, vobjectINIT)(obj);
    vobjectFields<ArrowFields>(obj, arrow_class)->direction = 0;
}

// A quarter circle from the current point (px, py) to (x, y) around (cx, cy).
void quarter_turn(double px, double py, const ArrowPiece &p) {
    constexpr double k = 0.5522847498; // control distance of a cubic quarter circle, per radius
    // Tangents at both ends are perpendicular to their radii.
    const double t0x = -(py - p.cy), t0y = px - p.cx; // counter-clockwise tangent at the start
    const double t1x = -(p.y - p.cy), t1y = p.x - p.cx;
    // Turning clockwise when the end lies clockwise of the start.
    const double cross = (px - p.cx) * (p.y - p.cy) - (py - p.cy) * (p.x - p.cx);
    const double s = cross > 0 ? 1 : -1;
    vdrawFCurveTo(px + s * k * t0x, py + s * k * t0y, p.x - s * k * t1x, p.y - s * k * t1y, p.x,
                  p.y);
}

void arrow_draw(vobject *obj) {
    auto *item = static_cast<vdialogItem *>(obj);
    int w = 0, h = 0;
    vdrawGetTargetSize(&w, &h);
    const auto path =
        diagram_arrow_path(0, 0, w, h, vobjectFields<ArrowFields>(obj, arrow_class)->direction);
    if (path.empty())
        return;
    vdrawSetColor(vdialogDetermineItemColor(item, vcolorATTR_FOREGROUND));
    vdrawSetLineWidth(1);
    vdrawNewPath();
    double px = path[0].x, py = path[0].y;
    vdrawFMoveTo(px, py);
    for (size_t i = 1; i < path.size(); i++) {
        if (path[i].turn)
            quarter_turn(px, py, path[i]);
        else
            vdrawFLineTo(path[i].x, path[i].y);
        px = path[i].x, py = path[i].y;
    }
    vdrawStroke();
    vdrawNewPath();
    vdrawFMoveTo(px, py);
    vdrawFLineTo(px - 4, py - 4);
    vdrawFLineTo(px - 4, py + 4);
    vdrawClosePath();
    vdrawFill();
}

} // namespace

const vclass *diagram_arrow_get_class() {
    if (!arrow_class) {
        arrow_class = vclassSpawn(vdialogGetDefaultItemClass(), sizeof(ArrowFields), 0);
        vclassSetName(arrow_class, "diagramArrow");
        vclassSet(arrow_class, vobjectINIT, &arrow_init);
        vclassSet(arrow_class, vobjectDRAW, &arrow_draw);
    }
    return arrow_class;
}

void diagram_arrow_set_direction(vdialogItem *arrow, int direction) {
    if (!arrow || !arrow_class || !vobjectIsKindOf(arrow, arrow_class))
        return;
    vobjectFields<ArrowFields>(arrow, arrow_class)->direction = direction ? 1 : 0;
    vdialogItemInval(arrow);
}

void diagram_arrow_set_size(int size) {
    if (size <= 0)
        return;
    arrow_size = size;
    arrow_half = size / 2;
}

int diagram_arrow_size() {
    return arrow_size;
}

std::vector<ArrowPiece> diagram_arrow_path(int x, int y, int w, int h, int direction) {
    const double s = arrow_size, r = arrow_half;
    if (h < 2 * arrow_size) {
        const double mid = y + h / 2; // integer division: the middle rounds down
        return {{false, double(x), mid, 0, 0}, {false, double(x + w), mid, 0, 0}};
    }
    if (direction == 0)
        return {{false, double(x), y + h - r, 0, 0},
                {true, x + r, y + h - 2 * r, double(x), y + h - 2 * r},
                {false, x + r, y + s, 0, 0},
                {true, x + 2 * r, y + r, x + 2 * r, y + s},
                {false, double(x + w), y + r, 0, 0}};
    return {{false, double(x), y + r, 0, 0},
            {false, x + w - s, y + r, 0, 0},
            {true, x + w - r, y + 2 * r, x + w - s, y + 2 * r},
            {false, x + w - r, y + h - s, 0, 0},
            {true, double(x + w), y + h - r, double(x + w), y + h - s}};
}
