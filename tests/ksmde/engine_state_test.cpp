// The engine-wide record: features and callbacks ignore ids out of range, lists grow in chunks
// of 1024 elements, and driver kinds are found by name.

#include "ksmde/driver.h"
#include "ksmde/roam.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

TEST(EngineState, FeaturesAreStoredPerIdAndOtherIdsAreIgnored) {
    for (int id = 0; id < ROAM_FEATURE_COUNT; id++)
        KSMroam_disable(id);
    // Each feature on its own: only it answers true (the flags are stored out of id order).
    for (int id = 0; id < ROAM_FEATURE_COUNT; id++) {
        KSMroam_enable(id);
        for (int other = 0; other < ROAM_FEATURE_COUNT; other++)
            EXPECT_EQ(KSMroam_is_enabled(other), other == id) << id << " " << other;
        KSMroam_disable(id);
    }
    KSMroam_enable(12);
    KSMroam_enable(-1);
    for (int id = 0; id < ROAM_FEATURE_COUNT; id++)
        EXPECT_FALSE(KSMroam_is_enabled(id));
    EXPECT_FALSE(KSMroam_is_enabled(12));
}

void some_callback(KSMroam_info *) {}

TEST(EngineState, CallbacksOutsideTheTenSlotsAreIgnored) {
    auto f = reinterpret_cast<KSMroam_callback>(&some_callback);
    KSMroam_register_callback(10, f);
    KSMroam_register_callback(-1, f);
    for (int id = 0; id < ROAMCB_COUNT; id++)
        EXPECT_EQ(KSMroam_get_callback(id), nullptr);
    KSMroam_register_callback(ROAMCB_STATE_CHANGED, f);
    EXPECT_EQ(KSMroam_get_callback(ROAMCB_STATE_CHANGED), f);
    KSMroam_register_callback(ROAMCB_STATE_CHANGED, nullptr);
}

TEST(EngineState, ListsGrowInChunksOf1024) {
    uint32_t *list = nullptr;
    int32_t count = 0;
    // Counts 0, 1, 1023 and 1024: every element up to the count stays writable (ASan would
    // catch a list that is too short), and the contents survive the growth.
    for (int32_t i = 0; i < 2100; i++) {
        KSMroam_expand_list(reinterpret_cast<void **>(&list), &count, sizeof(uint32_t));
        ASSERT_EQ(count, i + 1);
        list[count - 1] = static_cast<uint32_t>(i);
    }
    for (int32_t i = 0; i < count; i++)
        ASSERT_EQ(list[i], static_cast<uint32_t>(i));
    free(list);
}

TEST(EngineState, NoWindowUsesNoMemory) {
    EXPECT_EQ(KSMroam_total_mem_inuse(), 0u);
}

bool fake_init(KSMroam_driver *table) {
    table->palette_flag = [](KSMroam_info *) -> uint8_t { return 7; };
    return true;
}

TEST(EngineState, DriverKindsAreFoundByName) {
    EXPECT_EQ(KSMroam_find_driver_kind("no_such_driver"), nullptr);
    KSMroam_define_driver("roam_state_test", fake_init, nullptr);
    const KSMroam_driver_kind *kind = KSMroam_find_driver_kind("roam_state_test");
    ASSERT_NE(kind, nullptr);
    EXPECT_STREQ(kind->name, "roam_state_test");
    EXPECT_EQ(kind->init, &fake_init);
}

TEST(EngineState, PalettesAreFreedWithTheirEntries) {
    KSMroam_device device{};
    auto *p = static_cast<KSMde_palette *>(calloc(1, sizeof(KSMde_palette)));
    p->count = 2;
    p->entries = static_cast<KSMde_palette_entry *>(calloc(2, sizeof(KSMde_palette_entry)));
    device.info.palette = p;
    KSMroam_retire_palette(&device); // current becomes previous
    EXPECT_EQ(device.info.palette, nullptr);
    EXPECT_EQ(device.info.previous_palette, p);
    KSMroam_retire_palette(&device); // the previous one is freed (LeakSanitizer checks)
    EXPECT_EQ(device.info.previous_palette, nullptr);
    KSMde_free_palette(nullptr);
}

} // namespace
