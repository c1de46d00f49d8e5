// Canvas positions: the pixel grid over an algorithm's extents, its rebuilding when the extents
// change, the current layer's cells (the grid standing in for a dynamic-link layer), and the
// pointer-event record of a 3-D window.
#include "canvas_position.h"
#include "current_window.h"
#include "notify.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

#include <gtest/gtest.h>

namespace {

void set_space(CoordSpace &cs, const char *datum, const char *projection, int type) {
    safe_free(cs.datum);
    safe_free(cs.projection);
    safe_free(cs.units);
    cs.datum = strsave(datum);
    cs.projection = strsave(projection);
    cs.units = strsave("natural");
    cs.coordinate_type = type;
    cs.unit_factor = 1.0;
}

// One window on the primary display: a 400 x 200 canvas over eastings 500000..500800 and
// northings 6000000..5999600 of UTM 55, whose current layer is a dataset of 10 m cells
// registered 100 m east and 50 m south of the top-left corner.
class CanvasPosition : public testing::Test {
  protected:
    void SetUp() override {
        notify_free();
        ASSERT_EQ(ea_algorithm(&alg), 0);
        set_space(alg->coordspace, "WGS84", "NUTM55", CoordSys_EN);
        alg->TopLeftCorner = {500000, 6000000, 0};
        alg->BottomRightCorner = alg->AdjustedBottomRight = {500800, 5999600, 0};
        alg->CanvasWidth = 400;
        alg->CanvasHeight = 200;
        ASSERT_EQ(
            df_raster_dshdr(&layer_header, "layer", 100, 100, 1, CellType_Unsigned8BitInteger), 0);
        set_space(layer_header->coordspace, "WGS84", "NUTM55", CoordSys_EN);
        layer_header->rasterinfo.cellinfo.Xdimension = 10;
        layer_header->rasterinfo.cellinfo.Ydimension = 10;
        layer_header->rasterinfo.RegistrationCoord = {500100, 5999950, 0};
        ASSERT_EQ(ea_stream(&layer), 0);
        layer->Type = Stream_Pseudo;
        layer->dshdr = layer_header;
        alg->current_layer = layer;
        canvas.width = 400;
        canvas.height = 200;
        dest.canvas = &canvas;
        dest.algorithm = alg;
        device.first_dest = &dest;
        device_list = &device;
    }
    void TearDown() override {
        canvas_free_pixel_grid(&canvas);
        device_list = nullptr;
        current_dest = nullptr;
        alg->current_layer = nullptr;
        ef_stream(layer);
        ef_algorithm(alg);
        notify_free();
    }
    Algorithm *alg = nullptr;
    DatasetHeader *layer_header = nullptr;
    Stream *layer = nullptr;
    CanvasStruct canvas{};
    DestStruct dest{};
    DeviceStruct device{};
};

TEST_F(CanvasPosition, PixelsCellsAndWorldPositionsConvertThroughTheGrid) {
    Dscoord p{};
    ASSERT_EQ(canvas_pixel_to_coord(&canvas, 0, 0, &p), 0);
    EXPECT_DOUBLE_EQ(p.x, 500000);
    EXPECT_DOUBLE_EQ(p.y, 6000000);
    ASSERT_NE(canvas.pixel_grid, nullptr);
    EXPECT_EQ(canvas.pixel_grid->rasterinfo.NrOfCellsPerLine, 400);
    EXPECT_EQ(canvas.pixel_grid->rasterinfo.NrOfLines, 200);

    // {pixel x, y; world x, y; layer cell x, y}: 2 m per pixel, 10 m per layer cell.
    const struct {
        double px, py, wx, wy, cx, cy;
    } cases[] = {
        {400, 200, 500800, 5999600, 70, 35},
        {50, 25, 500100, 5999950, 0, 0},
        {55.5, 30, 500111, 5999940, 1.1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel " << c.px << " " << c.py);
        ASSERT_EQ(canvas_pixel_to_coord(&canvas, c.px, c.py, &p), 0);
        EXPECT_NEAR(p.x, c.wx, 1e-6);
        EXPECT_NEAR(p.y, c.wy, 1e-6);
        double cx = 0, cy = 0, px = 0, py = 0;
        ASSERT_EQ(canvas_pixel_to_cell(&canvas, c.px, c.py, &cx, &cy), 0);
        EXPECT_NEAR(cx, c.cx, 1e-9);
        EXPECT_NEAR(cy, c.cy, 1e-9);
        ASSERT_EQ(canvas_cell_to_pixel(&canvas, c.cx, c.cy, &px, &py), 0);
        EXPECT_NEAR(px, c.px, 1e-9);
        EXPECT_NEAR(py, c.py, 1e-9);
    }
    int ix = 0, iy = 0;
    const Dscoord q{500111, 5999940, 0};
    ASSERT_EQ(canvas_coord_to_pixel_int(&canvas, &q, &ix, &iy), 0);
    EXPECT_EQ(ix, 56); // 55.5 rounds up
    EXPECT_EQ(iy, 30);
}

TEST_F(CanvasPosition, TheGridFollowsTheExtentsAndTheRequestedCorner) {
    Dscoord p{};
    ASSERT_EQ(canvas_pixel_to_coord(&canvas, 400, 200, &p), 0);
    // A zoom moves the corners: the next conversion rebuilds the grid on its own.
    alg->TopLeftCorner = {500100, 5999950, 0};
    alg->BottomRightCorner = alg->AdjustedBottomRight = {500500, 5999750, 0};
    ASSERT_EQ(canvas_pixel_to_coord(&canvas, 400, 200, &p), 0);
    EXPECT_NEAR(p.x, 500500, 1e-6);
    EXPECT_NEAR(p.y, 5999750, 1e-6);
    // A requested corner halfway across: the canvas covers half the extents.
    alg->BottomRightCorner = {500900, 5999550, 0};
    alg->AdjustedBottomRight = {500500, 5999750, 0};
    ASSERT_EQ(canvas_pixel_to_coord(&canvas, 400, 200, &p), 0);
    EXPECT_NEAR(p.x, 500500, 1e-6);
    EXPECT_EQ(canvas.pixel_grid->rasterinfo.NrOfCellsPerLine, 800);
    EXPECT_EQ(canvas.pixel_grid->rasterinfo.NrOfLines, 400);
}

TEST_F(CanvasPosition, ADynamicLinkLayerReportsCellsOfTheGrid) {
    layer->Type = Stream_DynamicLink;
    double cx = 0, cy = 0;
    ASSERT_EQ(canvas_pixel_to_cell(&canvas, 123.25, 45.5, &cx, &cy), 0);
    EXPECT_NEAR(cx, 123.25, 1e-9);
    EXPECT_NEAR(cy, 45.5, 1e-9);
}

TEST_F(CanvasPosition, AWindowWithoutAlgorithmFailsAtOnce) {
    dest.algorithm = nullptr;
    Dscoord p{};
    double x = 0, y = 0;
    EXPECT_EQ(canvas_pixel_to_coord(&canvas, 1, 1, &p), 1);
    EXPECT_EQ(canvas_coord_to_pixel(&canvas, &p, &x, &y), 1);
    EXPECT_EQ(canvas.pixel_grid, nullptr);
    dest.algorithm = alg;
}

CanvasPointerEvent heard{};
int heard_count = 0;
void pointer_listener(int flag, void *data) {
    if (flag == CHANGE_POINTER && data) {
        heard = *static_cast<CanvasPointerEvent *>(data);
        heard_count++;
    }
}

TEST_F(CanvasPosition, PointerEventsCarryAllThreePositions) {
    notify_register(CHANGE_POINTER, &pointer_listener);
    heard_count = 0;
    canvas_pointer_event(&dest, 0, 0, 55.9, 30.2, 2, 0);
    ASSERT_EQ(heard_count, 1);
    EXPECT_EQ(heard.kind, 0);
    EXPECT_EQ(heard.modifiers, 2);
    EXPECT_EQ(heard.pixel_x, 55); // pixels are truncated before converting
    EXPECT_EQ(heard.pixel_y, 30);
    EXPECT_NEAR(heard.world.x, 500110, 1e-6);
    EXPECT_NEAR(heard.cell_x, 1, 1e-9);
    canvas_pointer_event(&dest, 2, 1, 7, 3, 0, 0); // a cell
    EXPECT_NEAR(heard.world.x, 500170, 1e-6);
    EXPECT_NEAR(heard.world.y, 5999920, 1e-6);
    EXPECT_EQ(heard.pixel_x, 85);
    EXPECT_EQ(heard.pixel_y, 40);
    const Dscoord w{500200, 5999800, 0};
    canvas_pointer_event(&dest, 1, 2, w.x, w.y, 0, 0); // a world position
    EXPECT_EQ(heard.pixel_x, 100);
    EXPECT_EQ(heard.pixel_y, 100);
    EXPECT_NEAR(heard.cell_y, 15, 1e-9);
    // A 3-D window outside pointer mode: the event comes without positions.
    canvas.view_mode = 2;
    canvas_pointer_event(&dest, 0, 0, 10, 10, 0, 0);
    EXPECT_EQ(heard_count, 4);
    EXPECT_EQ(heard.world.x, 0);
    EXPECT_EQ(heard.cell_x, 0);
    EXPECT_EQ(heard.pixel_x, 10);
}

} // namespace
