/*
 * Checks the counting behind haptic playback when no device is present. Plays go through static
 * calls, while the counts live with the running engine, so they read zero once it is gone and
 * start afresh with the next one.
 */
#include "platform/haptics/Haptics.hpp"
#include "support/EngineFixture.hpp"

namespace ih::test {
namespace {

class HapticsTest : public EngineTest {};

TEST_F(HapticsTest, CountsEachPresetPlayedAndIgnoresNone) {
    HapticFeedback::Play();  // light impact by default
    HapticFeedback::Play(HapticPreset::LightImpact);
    HapticFeedback::Play(HapticPreset::HeavyImpact);
    HapticFeedback::Play(HapticPreset::None);
    HapticFeedback::Play(HapticPreset(42));  // not a preset
    // Of five calls three count: the default and the explicit light impact, and the heavy one.
    // None and the out-of-range value add nothing, even to the total.
    EXPECT_EQ(HapticFeedback::PlayCount(), 3);
    EXPECT_EQ(HapticFeedback::PlayCount(HapticPreset::LightImpact), 2);
    EXPECT_EQ(HapticFeedback::PlayCount(HapticPreset::HeavyImpact), 1);
    EXPECT_EQ(HapticFeedback::PlayCount(HapticPreset::None), 0);
}

TEST_F(HapticsTest, WithoutADeviceAPlayReachesNothing) {
    HapticFeedback::Play();
    EXPECT_FALSE(HapticFeedback::HasDevice());
    EXPECT_EQ(HapticFeedback::DeviceCount(), 0);
    EXPECT_EQ(HapticFeedback::PlayCount(), 1);
}

TEST_F(HapticsTest, EachEngineStartsFromZero) {
    HapticFeedback::Play();
    engine.reset();
    EXPECT_EQ(HapticFeedback::PlayCount(), 0);  // no engine: nothing counted, nothing played
    HapticFeedback::Play();
    engine = std::make_unique<Engine>(EngineConfig{1});
    EXPECT_EQ(HapticFeedback::PlayCount(), 0);
}

TEST_F(HapticsTest, PresetsAreNamedForContent) {
    // Starts from a different preset, so the checks below show that the lookup really wrote its
    // result.
    HapticPreset p = HapticPreset::Selection;
    ASSERT_TRUE(EnumFromName("LightImpact", p));
    EXPECT_EQ(int(p), 4);
    ASSERT_TRUE(EnumFromName("None", p));
    EXPECT_EQ(int(p), -1);
    EXPECT_EQ(EnumName(HapticPreset::SoftImpact), "SoftImpact");
}

}  // namespace
}  // namespace ih::test
