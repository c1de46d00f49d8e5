#pragma once
// The balancing engine ("Balance Wizard"): over a list of images it checks and calculates the
// per-image statistics stored as regions in each image's dataset header, computes the clip
// regions that hide each image's overlap with its neighbours, and corrects the water areas of a
// saved balanced algorithm. The engine owns the header regions named "Image", "Image Clip" and
// those beginning "Balance Wizard"; headers are read and written through the core library (the
// writer replaces a file only once the new one is complete).
//
// Entries belong to the list and are freed with it (copies of a list share them); a copy of an
// engine shares the entries and loads a colour table of its own.

#include "kestrum_ng/ksm_frame.h"
#include "kestrum_ng/ksm_layer.h"
#include "kestrum_ng/ksm_string.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/lut.h"
#include "kestrum/records/transform.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KSM {
// Turned on, with a raster run-time header, and none of DynamicLink, Height,
// ClassificationDisplay and Classification.
bool IsBalanceableLayer(const Stream *layer);
// A region "Balance Wizard Version 30,[5,5]" with its source dataset set.
bool HasBalanceStatistics(const DatasetHeader *header);
// Vertex `index` (from 1) of the region's first polygon, or null.
RegionPoint *RegionVertex(const RegionInfo *region, int index);
} // namespace KSM

// The working statistics of one band over the 5 x 5 quads (q = 5 x row + column).
struct band_stats_struct {
    band_stats_struct();
    int32_t counts[25];
    double centre[25];
    double minimum[25];
    double maximum[25];
    int32_t histograms[25][256];
};

// One image of the list.
struct BalanceFileStruct {
    BalanceFileStruct();
    ~BalanceFileStruct();
    BalanceFileStruct(const BalanceFileStruct &) = delete;
    BalanceFileStruct &operator=(const BalanceFileStruct &) = delete;
    void free_arrays();

    char *name = nullptr;
    DatasetHeader *header = nullptr;
    RegionInfo *image_region = nullptr;
    int32_t has_stats = 0;
    std::vector<band_stats_struct *> band_stats;
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    int32_t clip_tl_y = 0, clip_tr_y = 0, clip_br_y = 0, clip_bl_y = 0;
    int32_t clip_left_x = 0, clip_right_x = 0;
    BalanceFileStruct *left_neighbour = nullptr, *right_neighbour = nullptr;
    BalanceFileStruct *top_neighbour = nullptr, *bottom_neighbour = nullptr;
    float left_distance = 0, right_distance = 0, top_distance = 0, bottom_distance = 0;
    std::vector<float *> image_array;
    int32_t array_width = 0, array_height = 0;
    float water_factor = 0.3f;
};

class BalanceFileList {
  public:
    BalanceFileList() = default;
    void SetLayerListPtr(CKSMLayerList *layers) { m_layers = layers; }
    CKSMLayerList *LayerListPtr() const { return m_layers; }
    void UpdateLayerListDatasetHeader(BalanceFileStruct &entry);
    void Clean() {}

    size_t size() const { return m_entries.size(); }
    BalanceFileStruct *operator[](size_t i) const { return m_entries[i].get(); }
    void push_back(BalanceFileStruct *entry) { m_entries.emplace_back(entry); }
    void push_front(BalanceFileStruct *entry);
    void clear() { m_entries.clear(); }

  private:
    std::vector<std::shared_ptr<BalanceFileStruct>> m_entries;
    CKSMLayerList *m_layers = nullptr;
};

class CKSMBalanceUt {
  public:
    explicit CKSMBalanceUt(IKSMStatusClient *client = nullptr);
    CKSMBalanceUt(const CKSMBalanceUt &other);
    CKSMBalanceUt &operator=(const CKSMBalanceUt &other);
    virtual ~CKSMBalanceUt();

    void SetStatusCallbackClientPtr(IKSMStatusClient *client) { m_client = client; }
    int CheckStats(const std::vector<CKSMString> &names);
    int CheckStats(CKSMLayerList *layers);
    int CalculateStats(const std::vector<CKSMString> &names);
    int CalculateStats(CKSMLayerList *layers);
    int CalculateClips(const std::vector<CKSMString> &names);
    int CalculateClips(CKSMLayerList *layers);
    int WaterMatchAdjust(const CKSMString &algorithm, float factor);
    int WaterMatchAdjust(CKSMLayer *layer, float factor);
    int CommandLine(int argc, char **argv);
    bool read_commandline(int argc, char **argv);

    // ---- Statistics ----
    int check_stats();
    int calculate_stats();
    void load_image_array(BalanceFileStruct *entry);
    Algorithm *construct_algorithm(BalanceFileStruct *entry);
    void find_and_trim_image_edges(BalanceFileStruct *entry);
    void update_stats(BalanceFileStruct *entry);
    void print_stats(BalanceFileStruct *entry, band_stats_struct **stats);

    // ---- Clip regions ----
    int calculate_clips();
    void get_image_edge(BalanceFileStruct *entry, RegionPoint *vertex, int *x, int *y);
    void compute_clip_region(BalanceFileStruct *entry);
    void validate_all_clip_regions();
    void get_center(BalanceFileStruct *a, BalanceFileStruct *b, double *x, double *y);
    void get_location(BalanceFileStruct *a, BalanceFileStruct *b, double x, double y, double *outX,
                      double *outY);
    int stretch_clip_left(BalanceFileStruct *entry, double x);
    int stretch_clip_right(BalanceFileStruct *entry, double x);
    void update_clip_region(BalanceFileStruct *entry, int position);

    // ---- Water correction ----
    int water_match_adjust();
    double water_factor(double f, Stream *layer, Dscoord *topLeft, Dscoord *bottomRight);
    void do_histograms(Algorithm *algorithm);
    static void linear_transform_merge(Transform *destination, Transform *source, double weight);
    static double get_corresp_yval(double x, const TransformPoint *p, const TransformPoint *q);
    static double linear_scale(double a, double b, double w);

    BalanceFileList &Files() { return m_files; }
    int Command() const { return m_command; }

  protected:
    int PrepareData(const std::vector<CKSMString> &names);
    int PrepareData(CKSMLayerList *layers);

  private:
    void report_error(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void report_message(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void report_status(int percent, const char *format, ...) __attribute__((format(printf, 3, 4)));
    void add_entry(const char *name);

    int m_command = 0;
    BalanceFileList m_files;
    LookUpTable *m_colours = nullptr;
    IKSMStatusClient *m_client = nullptr;
    CKSMString m_message;
};
