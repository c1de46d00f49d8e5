// The 3-D view block of an algorithm copied into a view and back, and the single settings that a
// view's control panel changes.
#include "ksm3d_internal.h"
#include "surface.h"

#include "kestrum/records/algorithm.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

bool all_zero(const double *m) {
    return std::all_of(m, m + 16, [](double v) { return v == 0; });
}

bool all_zero(const float *m) {
    return std::all_of(m, m + 16, [](float v) { return v == 0; });
}

template <typename From, typename To> void copy(const From *from, To *to, int n) {
    for (int i = 0; i < n; ++i)
        to[i] = static_cast<To>(from[i]);
}

void flag_from(uint8_t block, int *flag) {
    if (block == 1)
        *flag = 1;
}

// A non-zero number (NaN, the mark of a missing value, counts as zero).
bool nonzero(double v) {
    return v != 0 && !std::isnan(v);
}

} // namespace

void reSurface(KSM3d_view *view, Algorithm *algorithm) {
    const Surface *current = algorithm ? algorithm->current_surface : nullptr;
    ksm3d_resurface(view, current ? current->buffer_id : 0);
}

void ksm3d_d3info_from_alg(KSM3d_view *view, Algorithm *algorithm) {
    ThreeDInfo &d = algorithm->threed;
    KSM3d_view_state *s = view->view;
    const bool fresh = d.DrawMode == 0;
    if (fresh) {
        computeProjectionView(view, algorithm);
        d.DrawMode = DrawMode_Colorfill;
    }
    view->draw_mode = view->draw_mode_in_effect = d.DrawMode;
    if (!all_zero(d.ViewMatrix))
        copy(d.ViewMatrix, s->view_matrix, 16);
    if (!all_zero(d.ModelMatrix))
        copy(d.ModelMatrix, s->model_matrix, 16);
    if (!all_zero(d.HeadMatrix))
        copy(d.HeadMatrix, s->head_matrix, 16);
    flag_from(d.AllLightsOff, &s->all_lights_off);
    flag_from(d.LineAntiAlias, &s->line_antialias);
    flag_from(d.DisplayAxes, &s->display_axes);
    flag_from(d.DisplayBBox, &s->display_bbox);
    flag_from(d.ScreenAxesRotn, &s->screen_axes_rotation);
    if (d.PointSize != 0)
        s->point_size = static_cast<float>(d.PointSize);
    if (d.LineWidth != 0)
        s->line_width = static_cast<float>(d.LineWidth);
    if (d.FlyThruMode == 0)
        s->fly_through = 0;
    flag_from(d.AutoPilot, &s->autopilot);
    s->direction = d.MoveForward == 1 ? 1 : -1;
    if (d.Velocity != 0)
        s->velocity = static_cast<float>(d.Velocity);
    if (d.TurnRate != 0)
        s->turn_rate = static_cast<float>(d.TurnRate);
    if (nonzero(d.EyeXYZ[0]) || nonzero(d.EyeXYZ[1]) || nonzero(d.EyeXYZ[2]))
        copy(d.EyeXYZ, s->eye, 3);
    if (d.Near != 0 || d.Far != 0) {
        s->left = static_cast<float>(d.Left);
        s->right = static_cast<float>(d.Right);
        s->bottom = static_cast<float>(d.Bottom);
        s->top = static_cast<float>(d.Top);
        s->near_view = static_cast<float>(d.Near);
        s->far_view = static_cast<float>(d.Far);
    }
    if (d.FlyNear != 0 || d.FlyFar != 0) {
        s->fly_near = static_cast<float>(d.FlyNear);
        s->fly_far = static_cast<float>(d.FlyFar);
        s->fly_fov = static_cast<float>(d.FlyFOV);
    }
    if (fresh) {
        s->rotate[2] = 15;
        s->rotate[0] = -75;
        setProjView(3, view);
        setProjView(2, view);
    }
    if (d.Fog == 1) {
        s->fog_on = 1;
        s->fog_density = static_cast<float>(d.FogDensity);
        copy(d.FogColor, s->fog_colour, 4);
    }
    if (d.MaterialShininess > 0) {
        copy(d.MaterialAmbient, s->material_ambient, 4);
        copy(d.MaterialDiffuse, s->material_diffuse, 4);
        copy(d.MaterialSpecular, s->material_specular, 4);
        s->material_shininess = static_cast<float>(d.MaterialShininess);
    }
    view->max_grid_width = d.LargestGridWidth;
    view->max_tiles_across = d.LargestTilesAcross;
    view->max_grid_height = d.LargestGridHeight;
    view->max_tiles_down = d.LargestTilesDown;
}

void ksm3d_d3info_to_alg(KSM3d_view *view, Algorithm *algorithm) {
    ThreeDInfo &d = algorithm->threed;
    const KSM3d_view_state *s = view->view;
    d.WirePercentage = view->wire_percent;
    d.WindowAspectRatio = view->height != 0 ? static_cast<double>(view->width) / view->height : 0;
    if (!all_zero(s->view_matrix))
        copy(s->view_matrix, d.ViewMatrix, 16);
    if (!all_zero(s->model_matrix))
        copy(s->model_matrix, d.ModelMatrix, 16);
    if (!all_zero(s->head_matrix))
        copy(s->head_matrix, d.HeadMatrix, 16);
    d.AllLightsOff = s->all_lights_off != 0;
    d.LineAntiAlias = s->line_antialias != 0;
    d.DisplayAxes = s->display_axes != 0;
    d.DisplayBBox = s->display_bbox != 0;
    d.ScreenAxesRotn = s->screen_axes_rotation != 0;
    d.PointSize = s->point_size;
    d.LineWidth = s->line_width;
    d.FlyThruMode = s->fly_through != 0;
    d.AutoPilot = s->autopilot != 0;
    d.DrawMode = view->draw_mode;
    d.MoveForward = s->direction == 1;
    d.Velocity = s->velocity;
    d.TurnRate = s->turn_rate;
    copy(s->eye, d.EyeXYZ, 3);
    d.Left = s->left, d.Right = s->right, d.Bottom = s->bottom, d.Top = s->top;
    d.Near = s->near_view, d.Far = s->far_view;
    d.FlyNear = s->fly_near, d.FlyFar = s->fly_far, d.FlyFOV = s->fly_fov;
    d.Fog = s->fog_on != 0;
    d.FogDensity = s->fog_density;
    copy(s->fog_colour, d.FogColor, 4);
    copy(s->material_ambient, d.MaterialAmbient, 4);
    copy(s->material_diffuse, d.MaterialDiffuse, 4);
    copy(s->material_specular, d.MaterialSpecular, 4);
    d.MaterialShininess = s->material_shininess;
    d.LargestGridWidth = view->max_grid_width;
    d.LargestTilesAcross = view->max_tiles_across;
    d.LargestGridHeight = view->max_grid_height;
    d.LargestTilesDown = view->max_tiles_down;
}

void toggleCB(KSM3d_view *view, int which) {
    if (!view)
        return;
    KSM3d_view_state *s = view->view;
    int *flags[5] = {&s->line_antialias, &s->all_lights_off, &s->display_bbox, &s->display_axes,
                     &s->screen_axes_rotation};
    if (which >= 0 && which <= 4)
        *flags[which] = !*flags[which];
    ksm3d_draw_scene(view);
}

void fogTypeCB(KSM3d_view *view, int type) {
    if (!view)
        return;
    KSM3d_view_state *s = view->view;
    static const int modes[3] = {GL_EXP, GL_LINEAR, GL_EXP2};
    if (type >= 0 && type <= 2)
        s->fog_mode = modes[type];
    if (ksm3d_make_current(view)) {
        defFog(view);
        glClearColor(s->fog_colour[0], s->fog_colour[1], s->fog_colour[2], 1.0f);
    }
    ksm3d_draw_scene(view);
}

void attribCB(KSM3d_view *view, int which) {
    if (!view)
        return;
    KSM3d_view_state *s = view->view;
    switch (which) {
    case 1:
        s->point_size = std::max(0.0f, s->point_size - 1);
        break;
    case 2:
        s->point_size = std::min(20.0f, s->point_size + 1);
        break;
    case 3:
        s->line_width = std::max(0.0f, s->line_width - 1);
        break;
    case 4:
        s->line_width = std::min(20.0f, s->line_width + 1);
        break;
    default:
        break;
    }
    ksm3d_draw_scene(view);
}

void controlCB(KSM3d_view *view, int which) {
    if (!view || which < 1 || which > 12)
        return;
    KSM3d_view_state *s = view->view;
    const double velocity_step = 0.01f, turn_step = 0.0001f;
    switch (which) {
    case 1:
        s->velocity = static_cast<float>(std::max(0.0, s->velocity - velocity_step));
        return;
    case 2:
        s->velocity = static_cast<float>(s->velocity + velocity_step);
        return;
    case 3:
        s->turn_rate = static_cast<float>(std::max(0.0, s->turn_rate - turn_step));
        return;
    case 4:
        s->turn_rate = static_cast<float>(s->turn_rate + turn_step);
        return;
    case 5:
        doTwist(view, 1);
        break;
    case 6:
        doTwist(view, -1);
        break;
    case 7:
        doSlide(view, -0.5f);
        break;
    case 8:
        doSlide(view, 0.5f);
        break;
    case 9:
        doElevation(view, -0.5f);
        break;
    case 10:
        doElevation(view, 0.5f);
        break;
    case 11:
    case 12:
        s->fly_fov =
            which == 11 ? std::max(10.0f, s->fly_fov - 1.5f) : std::min(150.0f, s->fly_fov + 1.5f);
        setProjView(1, view);
        setProjView(2, view);
        break;
    default:
        break;
    }
    ksm3d_draw_scene(view);
}

void dirnCB(KSM3d_view *view, int direction) {
    if (!view)
        return;
    view->view->direction = direction;
    ksm3d_draw_scene(view);
}

void viewResetCB(KSM3d_view *view) {
    if (!view)
        return;
    ksm3d_reset_view(view);
    ksm3d_draw_scene(view);
}

extern "C" {

void KSM3d_d3info_from_alg(KSM3d_view *view, Algorithm *algorithm) {
    if (view && algorithm)
        ksm3d_d3info_from_alg(view, algorithm);
}

void KSM3d_d3info_to_alg(KSM3d_view *view, Algorithm *algorithm) {
    if (view && algorithm)
        ksm3d_d3info_to_alg(view, algorithm);
}

void KSM3d_set_fog_type(KSM3d_view *view, int type) {
    fogTypeCB(view, type);
}

void KSM3d_autolevel(KSM3d_view *view, int flag) {
    if (view)
        ksm3d_autolevel(view, flag);
}

} // extern "C"
