// The process-wide DirectSound device.
#include "client/sound/global_direct_sound.h"
#include "sound_test_util.h"

namespace {

TEST(GlobalDirectSoundTest, MadeOnTheDesktopWindowAndReleasedOnce) {
    ASSERT_EQ(GetGlobalDirectSound(), nullptr);
    ASSERT_TRUE(CreateGlobalDirectSound(GetDesktopWindow()));
    IDirectSound* device = GetGlobalDirectSound();
    ASSERT_NE(device, nullptr);
    // DirectSound requires the structure's size to be filled in before GetCaps.
    DSCAPS caps = {sizeof(caps)};
    EXPECT_HRESULT_SUCCEEDED(device->GetCaps(&caps)) << "an initialised device";
    // The process holds one reference.
    device->AddRef();
    // AddRef raises the count to 2, so a Release that returns 1 proves exactly one other
    // reference.
    EXPECT_EQ(device->Release(), 1u);
    ReleaseGlobalDirectSound();
    EXPECT_EQ(GetGlobalDirectSound(), nullptr);
    ReleaseGlobalDirectSound();
    EXPECT_EQ(GetGlobalDirectSound(), nullptr);
}

TEST(GlobalDirectSoundTest, MakingItAgainReplacesTheDevice) {
    ASSERT_TRUE(CreateGlobalDirectSound(GetDesktopWindow()));
    IDirectSound* first = GetGlobalDirectSound();
    // This reference keeps the first device valid across the replacement. The final Release can
    // return 0 only if the second creation dropped the process's own reference.
    first->AddRef();
    ASSERT_TRUE(CreateGlobalDirectSound(GetDesktopWindow()));
    EXPECT_NE(GetGlobalDirectSound(), nullptr);
    EXPECT_EQ(first->Release(), 0u) << "the first device was not released";
    ReleaseGlobalDirectSound();
}

}  // namespace
