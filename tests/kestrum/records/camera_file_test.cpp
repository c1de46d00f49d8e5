// Camera files: written as one-band raster headers holding only the sensor information, and read
// back as dataset headers.

#include "kestrum/records/camera_file.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "records_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>

using records_test::error_text;

namespace {

TEST(CameraFile, IsAHeaderThatCarriesTheSensor) {
    kestrum_test::TempDir dir;
    SensorInfo *sensor = nullptr;
    df_metric_camera_sensorinfo(&sensor);
    sensor->FocalLength = 152.817;
    const std::string path = dir.file("rc30.cam");
    ASSERT_EQ(ep_cam_file(sensor, path.c_str()), 0) << error_text();
    const std::string text = kestrum_test::read_file(path);
    EXPECT_EQ(text.rfind("DatasetHeader Begin\n\tVersion\t\t= \"7.1\"\n", 0), 0u) << text;
    EXPECT_NE(text.find("\t\tSensorInfo Begin\n"), std::string::npos) << text;

    DatasetHeader *h = nullptr;
    ASSERT_EQ(eg_dshdr(&h, path.c_str()), 0) << error_text();
    EXPECT_EQ(h->DataType, DataType_Raster);
    EXPECT_EQ(h->DataSetType, DataSetType_None);
    EXPECT_EQ(h->rasterinfo.NrOfBands, 1);
    EXPECT_EQ(h->rasterinfo.NrOfLines, 0);
    EXPECT_EQ(std::string(h->DataFile), dir.file("rc30"));
    ASSERT_NE(h->rasterinfo.sensor_info, nullptr);
    EXPECT_EQ(h->rasterinfo.sensor_info->FocalLength, 152.817);
    ef_dshdr(h);
    ef_sensorinfo(sensor);

    // A file that cannot be written is the header writer's error.
    EXPECT_EQ(ep_cam_file(nullptr, (dir.path() + "/missing/x.cam").c_str()), 27);
}

} // namespace
