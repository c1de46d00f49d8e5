// Digitized positions: the transform through a session's control points and each tablet record
// announced as a pointer change, in eastings and northings and in latitude and longitude (judged
// by cs2cs); collinear and missing control points deliver nothing.
#include "current_window.h"
#include "dig_serial.h"

#include "glue_fixture.h"
#include "notify.h"
#include "proj_tools.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/digitizer.h"
#include "kestrum/records/warp_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The fields are copied out of the event, so the checks do not depend on how long it lives.
struct Announced {
    int flag, kind, button, modifiers;
    double x, y;
};
std::vector<Announced> announced;

// A plain function with a global vector, as notify_register is given only flags and a function.
// The cast holds for the two flags it is registered with.
void listen(int flag, void *data) {
    auto *ev = static_cast<CanvasPointerEvent *>(data);
    announced.push_back({flag, ev->kind, ev->button, ev->modifiers, ev->world.x, ev->world.y});
}

// A right angle on the tablet maps to the same angle on the ground by a plain shift: x + 500000
// and y + 4000000. A reading at (5, 5) therefore belongs at (500005, 4000005).
const double kTabletX[3] = {0, 10, 0}, kTabletY[3] = {0, 0, 10};
const double kEast[3] = {500000, 500010, 500000}, kNorth[3] = {4000000, 4000000, 4000010};

class DigDelivery : public testing::Test {
  protected:
    void SetUp() override {
        glue_test::start();
        ea_digsessioninfo(&session);
        ea_warp_control(&session->warp_control);
        CoordSpace &space = session->warp_control->CoordinateSpace;
        // The strings already in the record are released before new ones take their place.
        safe_free(space.datum);
        safe_free(space.projection);
        safe_free(space.units);
        space.datum = strsave("NAD27");
        space.projection = strsave("NUTM11");
        space.units = strsave("METERS");
        space.coordinate_type = CoordSys_EN;
        // The digitizer state only borrows the session. TearDown takes the pointer back before the
        // session is released.
        dig_state().session = session;
        // -1 means that no control point is being digitized, and records are announced only then.
        dig_state().selected_point = -1;
        announced.clear();
        notify_register(CHANGE_POINTER | CHANGE_DIGITIZER, listen);
    }
    void TearDown() override {
        notify_register(0, listen);
        dig_state().session = nullptr;
        // The state outlives the fixture, and the first test expects no coordinate space before it
        // computes a transform.
        dig_state().transform_valid = false;
        dig_state().selected_point = -1;
        ef_digsessioninfo(session);
    }
    // x and y are tablet positions, u and v map positions. The array has room for three points, so
    // n must not exceed 3.
    void set_points(const double *x, const double *y, const double *u, const double *v, int n) {
        WarpControl *w = session->warp_control;
        w->ControlPoints = static_cast<ControlPoint *>(malloc_or_die(sizeof(ControlPoint) * 3));
        w->NrControlPoints = n;
        for (int i = 0; i < n; ++i)
            w->ControlPoints[i] = {x[i], y[i], u[i], v[i], 0, nullptr, 1, 0};
    }
    DigSessionInfo *session = nullptr;
    glue_test::NoticeLog notices;
};

TEST_F(DigDelivery, ARecordIsAnnouncedAtItsMapPosition) {
    set_points(kTabletX, kTabletY, kEast, kNorth, 3);
    EXPECT_EQ(dig_get_coordspace(), nullptr);
    ASSERT_EQ(dig_compute_transform(), 1);
    ASSERT_EQ(dig_get_coordspace(), session->warp_control);
    // The third value, 1, is the record's flag and comes back as the event's modifiers.
    TabletRecord r{5, 5, 1, 0};
    dig_process_record(r);
    // One record makes two events at the same position, of kind 0 and then kind 1.
    ASSERT_EQ(announced.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(announced[i].flag, CHANGE_POINTER);
        EXPECT_EQ(announced[i].kind, i);
        EXPECT_EQ(announced[i].button, 0);
        EXPECT_EQ(announced[i].modifiers, 1);
        EXPECT_NEAR(announced[i].x, 500005, 1e-6);
        EXPECT_NEAR(announced[i].y, 4000005, 1e-6);
    }
    // A current window in another space takes only digitizer listeners.
    Algorithm alg{};
    alg.coordspace.datum = const_cast<char *>("RAW");
    alg.coordspace.projection = const_cast<char *>("RAW");
    alg.coordspace.coordinate_type = CoordSys_RAW;
    DestStruct dest{};
    dest.algorithm = &alg;
    DestStruct *saved = current_dest;
    current_dest = &dest;
    dig_process_record(r);
    // Put back before the next ASSERT, which could return and leave current_dest pointing at a
    // local that is gone.
    current_dest = saved;
    ASSERT_EQ(announced.size(), 4u);
    EXPECT_EQ(announced[2].flag, CHANGE_DIGITIZER);
    EXPECT_EQ(announced[3].flag, CHANGE_DIGITIZER);
    // The two digitizer events are dropped, so a count of 2 below means that nothing was added.
    announced.resize(2);

    // While a control point is being digitized nothing is announced.
    dig_state().selected_point = 1;
    dig_process_record(r);
    EXPECT_EQ(announced.size(), 2u);
}

TEST_F(DigDelivery, CollinearOrTooFewPointsDeliverNothing) {
    // The points (0,0), (10,10) and (20,20) enclose no area, so they do not determine a plane
    // transform.
    const double line[3] = {0, 10, 20};
    set_points(line, line, kEast, kNorth, 3);
    EXPECT_EQ(dig_compute_transform(), 0);
    EXPECT_EQ(dig_get_coordspace(), nullptr);
    ASSERT_FALSE(notices.texts().empty());
    EXPECT_NE(notices.texts().back().find("Digitizer control points are collinear: the tablet "
                                          "transform cannot be computed."),
              std::string::npos);
    dig_process_record(TabletRecord{5, 5, 1, 0});
    EXPECT_TRUE(announced.empty());

    // Only the count drops to 2. The points are still collinear, yet the last notice is now about
    // their number.
    session->warp_control->NrControlPoints = 2;
    EXPECT_EQ(dig_compute_transform(), 0);
    EXPECT_NE(notices.texts().back().find("Not enough digitizer control points."),
              std::string::npos);
}

TEST_F(DigDelivery, LatitudeLongitudeSessionsDeliverLatitudeAndLongitude) {
    // NAD27 is based on the Clarke 1866 ellipsoid. Both strings use it, so cs2cs changes only the
    // projection and shifts no datum.
    const std::string utm = "+proj=utm +zone=11 +ellps=clrk66";
    const std::string ll = "+proj=longlat +ellps=clrk66";
    std::vector<kestrum_test::Point3> en;
    for (int i = 0; i < 3; ++i)
        en.push_back({kEast[i], kNorth[i], 0});
    // The fourth point is where the reading should land, so geo[3] is the expected answer.
    en.push_back({500005, 4000005, 0});
    auto geo = kestrum_test::cs2cs(utm, ll, en);
    ASSERT_EQ(geo.size(), 4u);
    double lon[3], lat[3];
    for (int i = 0; i < 3; ++i) {
        // cs2cs gives degrees, longitude first, while the session holds radians.
        lon[i] = geo[i][0] * M_PI / 180;
        lat[i] = geo[i][1] * M_PI / 180;
    }
    session->warp_control->CoordinateSpace.coordinate_type = CoordSys_LL;
    set_points(kTabletX, kTabletY, lon, lat, 3);
    ASSERT_EQ(dig_compute_transform(), 1);
    dig_process_record(TabletRecord{5, 5, 2, 0});
    ASSERT_EQ(announced.size(), 2u);
    // x carries the longitude and y the latitude. 1e-9 radian is about 6 mm on the ground, far
    // more than the curvature of the projection adds over 10 m.
    EXPECT_NEAR(announced[0].x, geo[3][0] * M_PI / 180, 1e-9);
    EXPECT_NEAR(announced[0].y, geo[3][1] * M_PI / 180, 1e-9);
}

} // namespace
