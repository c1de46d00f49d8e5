// The signature computation against numpy: the height words of pixels, windows and the reference
// matrix, the sphere's levels, and the initial orientation set once.
#include "polsig_record.h"
#include "test_support.h"

#include "kestrum/platform/memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kestrum_test::TempDir;

// The window keeps its record for the life of the process; a test frees its own.
void release(polsig_record *r) {
    safe_free(r->file_name);
    safe_free(r->co_sig);
    safe_free(r->cross_sig);
    safe_free(r);
}

class SignatureComputation : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        kestrum_test::checked_command_output(
            "/usr/bin/python3 " +
            kestrum_test::shell_quote(std::string(std::getenv("KESTRUM_SOURCE_DIR")) +
                                      "/tests/platform/radar/polarimetric_fixtures.py") +
            " " + kestrum_test::shell_quote(dir_->path()));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::vector<uint32_t> words(const std::string &name) {
        std::vector<uint32_t> v(961);
        std::ifstream in(dir_->file(name), std::ios::binary);
        in.read(reinterpret_cast<char *>(v.data()), 961 * 4);
        EXPECT_TRUE(in.good()) << name;
        return v;
    }
    static void expect_levels(const std::vector<uint32_t> &got, const std::vector<uint32_t> &want,
                              const std::string &what) {
        for (size_t k = 0; k < 961; ++k)
            ASSERT_EQ(got[k], want[k]) << what << " row " << k / 31 << " column " << k % 31;
    }
    static TempDir *dir_;
};
TempDir *SignatureComputation::dir_ = nullptr;

TEST_F(SignatureComputation, HeightWordsAgreeWithNumpy) {
    polsig_record *r = polsig_create_record();
    r->file_name = strsave(dir_->file("targets.kss").c_str());
    std::vector<uint32_t> h(961);
    int x0, x1, y0, y1, z0, z1;
    const struct {
        int cell, type;
        const char *expect;
    } cases[] = {{0, 0, "sphere_co.u32"},        {0, 1, "sphere_cross.u32"},
                 {1, 0, "dihedral0_co.u32"},     {2, 0, "dihedral22_co.u32"},
                 {2, 1, "dihedral22_cross.u32"}, {3, 0, "dipole_co.u32"}};
    for (const auto &c : cases) {
        r->cell = c.cell;
        r->sig_type = c.type;
        EXPECT_EQ(polsig_compute_signature(r, 31, 31, h.data(), &x0, &x1, &y0, &y1, &z0, &z1), 0);
        expect_levels(h, words(c.expect), c.expect);
    }
    EXPECT_EQ(x1, 30);
    EXPECT_EQ(y1, 30);
    EXPECT_EQ(z1, 255);
    // The sphere: the maximum (up to rounding) in column 15, 0 at columns 0 and 30 of every row.
    r->cell = 0;
    r->sig_type = 0;
    polsig_compute_signature(r, 31, 31, h.data(), &x0, &x1, &y0, &y1, &z0, &z1);
    for (int row = 0; row < 31; ++row) {
        EXPECT_GE(h[static_cast<size_t>(row * 31 + 15)] >> 24, 254u);
        EXPECT_EQ(h[static_cast<size_t>(row * 31)] >> 24, 0u);
        EXPECT_EQ(h[static_cast<size_t>(row * 31 + 30)] >> 24, 0u);
    }
    // The first computation set the initial orientation: base = R0 . T(-15.5, -15.5, 0).
    EXPECT_NEAR(r->base[0], 0.939015, 1e-6);
    EXPECT_NEAR(r->base[3], 0.939015 * -15.5 + 0.340741 * -15.5, 1e-4);
    EXPECT_NEAR(r->base[7], -0.09061 * -15.5 + 0.375138 * -15.5, 1e-4);
    EXPECT_FLOAT_EQ(r->base[15], 1.0f);
    // Later computations keep the orientation the user has set.
    r->base[0] = 0.5f;
    polsig_compute_signature(r, 31, 31, h.data(), &x0, &x1, &y0, &y1, &z0, &z1);
    EXPECT_FLOAT_EQ(r->base[0], 0.5f);
    release(r);
}

TEST_F(SignatureComputation, WindowsAndTheReferenceSignature) {
    polsig_record *r = polsig_create_record();
    r->file_name = strsave(dir_->file("random.kss").c_str());
    std::vector<uint32_t> h(961);
    int x0, x1, y0, y1, z0, z1;
    r->cell = 1;
    r->line = 1;
    r->window_size = 3;
    EXPECT_EQ(polsig_compute_signature(r, 31, 31, h.data(), &x0, &x1, &y0, &y1, &z0, &z1), 0);
    expect_levels(h, words("random_w3_at_1_1_co.u32"), "3 x 3 window");
    // A window that leaves the file, and a missing file: the reference matrix's signature.
    r->cell = 0;
    EXPECT_EQ(polsig_compute_signature(r, 31, 31, h.data(), &x0, &x1, &y0, &y1, &z0, &z1), 1);
    expect_levels(h, words("reference_co.u32"), "window outside the file");
    safe_free(r->file_name);
    r->file_name = strsave(dir_->file("missing.kss").c_str());
    r->window_size = 1;
    r->sig_type = 1;
    EXPECT_EQ(polsig_compute_signature(r, 31, 31, h.data(), &x0, &x1, &y0, &y1, &z0, &z1), 1);
    expect_levels(h, words("reference_cross.u32"), "missing file");
    release(r);
}

} // namespace
