/*
 * Runs the cameras of one server against a recording connection and compares what they send by
 * link, type and payload. The stream setters store a record per view mode and send nothing;
 * ApplySettings and the handlers for mode, flag B, size and stream state turn records into
 * messages whose types depend on connection.version, and the camera's stream state keeps the
 * record last applied. Most tests call the handlers by hand; the scheduler fixture at the end lets
 * notifiers reach them through a UI-thread queue between Start and Stop. Set the version before
 * the call under test.
 */
#include <gtest/gtest.h>

#include <afx/module_state.h>

#include "camera_test_util.h"
#include "engine/camera/appc_core_video.h"
#include "engine/camera/appc_core_video_camera.h"
#include "engine/wire/wire_messages.h"
#include "runtime/tasks/tarn_task_queue.h"
#include "slot_of.h"

namespace {

using Message = CRecordingConnection::Message;

// "V43" (video), "C48" (control), "S3:43" (stream connection of camera 3).
std::string Label(const Message& m) {
    switch (m.link) {
    case CRecordingConnection::kVideo: return "V" + std::to_string(m.type);
    case CRecordingConnection::kControl: return "C" + std::to_string(m.type);
    default: return "S" + std::to_string(m.camera) + ":" + std::to_string(m.type);
    }
}

std::string Labels(const std::vector<Message>& messages) {
    std::vector<std::string> labels;
    for (const Message& m : messages)
        labels.push_back(Label(m));
    return Joined(labels);
}

const Message* FindType(const std::vector<Message>& messages, int type, int nth = 0) {
    // nth counts down on matching types alone, because && stops before nth-- for the others; nth =
    // 1 is the second message of the type. The result points into the vector and must not outlive
    // it.
    for (const Message& m : messages)
        if (m.type == type && nth-- == 0)
            return &m;
    return nullptr;
}

std::vector<uint32_t> WordsOf(const std::vector<Message>& messages, int type, int nth = 0) {
    const Message* m = FindType(messages, type, nth);
    // A missing message yields one marker word, so the comparison fails and prints it where a null
    // pointer would have crashed the run.
    return m ? Words(m->payload) : std::vector<uint32_t>{0xdeadbeef};
}

std::vector<uint32_t> W(std::initializer_list<uint32_t> words) { return words; }

// The cameras of one server with a recording connection; no scheduler, so
// handlers are called by hand.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With limits of 440 x 362 on all 32 cameras, the mode does not depend on the display of
        // the machine.
        for (int i = 0; i < 32; ++i)
            video.GetCamera(i)->GetView().SetScreenSize(1280, 1024);
    }

    CAppcCoreVideoCamera& Camera(int index) { return *video.GetCamera(index); }

    // Stream record `stream` of the camera: value4 60, value5 70, value3 8,
    // value2 12, level 3, size code 5 (640 x 480).
    void StoreRecord(CAppcCoreVideoCamera& camera, UINT stream) {
        // Each value is within its range and unlike the default of its field, so it is stored as
        // given and a payload shows which record it came from.
        camera.SetStreamValue4(stream, 60);
        camera.SetStreamValue5(stream, 70);
        camera.SetStreamValue3(stream, 8);
        camera.SetStreamValue2(stream, 12);
        camera.SetStreamLevel(stream, 3);
        camera.SetStreamSize(stream, 5);
    }

    CRecordingConnection connection;
    CAppcCoreVideo video{nullptr, &connection, nullptr};
};

// The two tables are not inverses. Values above 12 give level 0, 7 to 12 level 1, 4 to 6 level 2,
// 3 level 3 and the lower ones level 4; so 2 becomes level 4 and comes back as 1. Levels outside 0
// to 4 give 1.
TEST(CameraTablesTest, LevelTable) {
    struct Case {
        int level, value;
    } toValue[] = {{0, 50}, {1, 12}, {2, 6}, {3, 3}, {4, 1}, {5, 1}, {-1, 1}};
    for (const Case& c : toValue)
        EXPECT_EQ(c.value, StreamLevelToValue(c.level)) << "level " << c.level;
    Case toLevel[] = {{0, 50}, {0, 13}, {1, 12}, {1, 7}, {2, 6}, {2, 4}, {3, 3}, {4, 2}, {4, 1}, {4, -5}};
    for (const Case& c : toLevel)
        EXPECT_EQ(c.level, StreamValueToLevel(c.value)) << "value " << c.value;
}

// Channel methods count from 3, after the three of IUnknown. Code that calls through the table
// relies on these positions, so a new method belongs at the end.
TEST_F(CameraTest, ChannelSlotOrder) {
    struct Case {
        int slot, expected;
    } cases[] = {
        {SlotOf(&ITarnVideoChannel::GetIndex), 3},        {SlotOf(&ITarnVideoChannel::GetServer), 4},
        {SlotOf(&ITarnVideoChannel::GetName), 5},         {SlotOf(&ITarnVideoChannel::GetStatusA), 6},
        {SlotOf(&ITarnVideoChannel::GetStatusB), 7},      {SlotOf(&ITarnVideoChannel::GetStatusC), 8},
        {SlotOf(&ITarnVideoChannel::IsPresent), 9},       {SlotOf(&ITarnVideoChannel::GetStateNotifier), 10},
        {SlotOf(&ITarnVideoChannel::SetStreamSize), 11},  {SlotOf(&ITarnVideoChannel::GetStreamSize), 12},
        {SlotOf(&ITarnVideoChannel::SetStreamValue2), 13}, {SlotOf(&ITarnVideoChannel::GetStreamValue2), 14},
        {SlotOf(&ITarnVideoChannel::SetStreamValue4), 15}, {SlotOf(&ITarnVideoChannel::SetStreamValue5), 16},
        {SlotOf(&ITarnVideoChannel::GetStreamValue4), 17}, {SlotOf(&ITarnVideoChannel::GetStreamValue5), 18},
        {SlotOf(&ITarnVideoChannel::SetStreamValue3), 19}, {SlotOf(&ITarnVideoChannel::GetStreamValue3), 20},
        {SlotOf(&ITarnVideoChannel::SetStreamLevel), 21}, {SlotOf(&ITarnVideoChannel::GetStreamLevel), 22},
        {SlotOf(&ITarnVideoChannel::ApplySettings), 23},  {SlotOf(&ITarnVideoChannel::GetPTZ), 24},
        {SlotOf(&ITarnVideoChannel::SendCameraCommand), 25}, {SlotOf(&ITarnVideoChannel::GetStatusD), 26},
        {SlotOf(&ITarnVideoChannel::SetLevelA), 27},      {SlotOf(&ITarnVideoChannel::GetLevelA), 28},
        {SlotOf(&ITarnVideoChannel::SetFlags), 29},       {SlotOf(&ITarnVideoChannel::GetFlags), 30},
        {SlotOf(&ITarnVideoChannel::SetValueC), 31},      {SlotOf(&ITarnVideoChannel::GetValueC), 32},
        {SlotOf(&ITarnVideoChannel::Enable), 33},         {SlotOf(&ITarnVideoChannel::Disable), 34},
        {SlotOf(&ITarnVideoChannel::GetFrameNotifier), 35},
        {SlotOf(&ITarnVideoChannel::GetDecodedFrameNotifier), 36},
        {SlotOf(&ITarnVideoChannel::GetFrame), 37},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.slot);
}

// The node table has no IUnknown part and starts at 0. Camera and video agree on GetParent at 3
// and NonDelegatingQueryInterface at 5, but 4, 6 and 7 hold different methods, so a slot means
// nothing without its type.
TEST_F(CameraTest, EngineNodeSlotOrder) {
    struct Case {
        int slot, expected;
    } cases[] = {
        {SlotOf(&CAppcCoreVideoCamera::Start), 0},          {SlotOf(&CAppcCoreVideoCamera::Stop), 1},
        {SlotOf(&CAppcCoreVideoCamera::DeletingDestructor), 2}, {SlotOf(&CAppcCoreVideoCamera::GetParent), 3},
        {SlotOf(&CAppcCoreVideoCamera::GetVideo), 4},
        {SlotOf(&CAppcCoreVideoCamera::NonDelegatingQueryInterface), 5},
        {SlotOf(&CAppcCoreVideoCamera::GetCameraIndex), 6}, {SlotOf(&CAppcCoreVideoCamera::GetState), 7},
        {SlotOf(&CAppcCoreVideoCamera::GetSettings), 8},    {SlotOf(&CAppcCoreVideoCamera::GetDomeControl), 9},
        {SlotOf(&CAppcCoreVideoCamera::GetFrameBuffer), 10},
        {SlotOf(&CAppcCoreVideo::GetParent), 3},            {SlotOf(&CAppcCoreVideo::GetConnectionState), 4},
        {SlotOf(&CAppcCoreVideo::NonDelegatingQueryInterface), 5}, {SlotOf(&CAppcCoreVideo::GetCameraCount), 6},
        {SlotOf(&CAppcCoreVideo::GetCamera), 7},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_EQ(cases[i].expected, cases[i].slot) << "case " << i;
    CAppcCoreVideoCamera& camera = Camera(3);
    EXPECT_EQ(static_cast<void*>(&camera), static_cast<void*>(static_cast<CAppObjectEx*>(&camera)))
        << "the node table comes first";
    EXPECT_EQ(&video, camera.GetParent());
    EXPECT_EQ(3, camera.GetCameraIndex());
}

// Channel and settings pass their references on to the camera's parent: AddRef on each makes 1 and
// 2, the query makes 3, and three releases lead back to 0. At 0 the camera must still answer,
// since its lifetime belongs to video.
TEST_F(CameraTest, ReferencesGoToTheParentAndNeverFreeTheCamera) {
    ITarnVideoChannel* channel = &Camera(4);
    EXPECT_EQ(1u, channel->AddRef()) << "the parent's count";
    ICameraSettings* settings = &Camera(4).GetSettings();
    EXPECT_EQ(2u, settings->AddRef()) << "the settings count on the camera";
    void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(kSentinel));
    EXPECT_EQ(S_OK, settings->QueryInterface(IID_ITarnVideoChannel, &out));
    EXPECT_EQ(static_cast<void*>(channel), out);
    EXPECT_EQ(3, video.Block().refCount);
    EXPECT_EQ(2u, channel->Release());
    EXPECT_EQ(1u, settings->Release());
    EXPECT_EQ(0u, channel->Release());
    EXPECT_EQ(4, channel->GetIndex()) << "the camera lives on";
    out = reinterpret_cast<void*>(static_cast<UINT_PTR>(kSentinel));
    EXPECT_EQ(E_NOINTERFACE, channel->QueryInterface(IID_ICameraStateView, &out));
    EXPECT_EQ(nullptr, out);
}

TEST_F(CameraTest, GettersOfTheChannel) {
    CAppcCoreVideoCamera& camera = Camera(9);
    EXPECT_EQ(reinterpret_cast<ITarnServer*>(&connection), camera.GetServer());
    EXPECT_EQ(camera.GetDomeControl().Ptz(), camera.GetPTZ());
    EXPECT_EQ(camera.GetState().AnyChangeNotifier().GetCallbackExNotifier(), camera.GetStateNotifier());
    EXPECT_EQ(&camera.FrameNotifier(), camera.GetFrameNotifier());
    EXPECT_EQ(&camera.DecodedFrameNotifier(), camera.GetDecodedFrameNotifier());
    EXPECT_NE(camera.GetFrameNotifier(), camera.GetDecodedFrameNotifier());
    IFrame* frame = reinterpret_cast<IFrame*>(static_cast<UINT_PTR>(kSentinel));
    EXPECT_TRUE(camera.GetFrame(&frame)) << "the frame buffer's answer";
    EXPECT_EQ(nullptr, frame) << "no picture yet";
    EXPECT_FALSE(camera.GetFrame(nullptr));
    EXPECT_EQ(nullptr, video.GetCamera(32));
    EXPECT_EQ(nullptr, video.GetCamera(-1));
    EXPECT_EQ(32, video.GetCameraCount());

    // Arguments run B, A, C, so this sets B to 0 and the other two to 1.
    camera.GetState().SetStatus(0, 1, 1, TRUE);
    camera.GetState().SetStatusD(1, TRUE);
    EXPECT_EQ(1, camera.GetStatusA());
    EXPECT_EQ(0, camera.GetStatusB());
    EXPECT_EQ(1, camera.GetStatusC());
    EXPECT_EQ(1, camera.GetStatusD());
    camera.SetLevelA(23);
    camera.SetFlags(0x41);
    camera.SetValueC(-4);
    EXPECT_EQ(3, camera.GetLevelA());
    EXPECT_EQ(0x41u, camera.GetFlags());
    EXPECT_EQ(-4, camera.GetValueC());
    CModuleState* before = GetCurrentModuleState();
    camera.GetName(nullptr);
    camera.IsPresent();
    EXPECT_EQ(before, GetCurrentModuleState()) << "each call restores the caller's module state";
}

TEST_F(CameraTest, StreamSettersClampAndOnlyStore) {
    CAppcCoreVideoCamera& camera = Camera(2);
    camera.SetStreamValue4(1, 250);
    EXPECT_EQ(100, camera.GetStreamValue4(1));
    camera.SetStreamLevel(0, -1);
    EXPECT_EQ(0, camera.GetStreamLevel(0));
    // Past index 2 nothing is stored and a read gives the defaults of a new record: 95 here and
    // size code 0 below, where record 1 or 2 would start with 1.
    EXPECT_EQ(95, camera.GetStreamValue5(3)) << "another index reads the defaults";
    camera.SetStreamValue5(3, 5);
    camera.SetStreamSize(0xFFFFFFFFu, 4);
    EXPECT_EQ(95, camera.GetStreamValue5(3));
    EXPECT_EQ(0, camera.GetStreamSize(0xFFFFFFFFu));
    camera.SetStreamSize(2, 9);
    EXPECT_EQ(6, camera.GetStreamSize(2));
    camera.SetStreamValue2(2, 77);
    EXPECT_EQ(50, camera.GetStreamValue2(2));
    camera.SetStreamValue3(2, -3);
    EXPECT_EQ(0, camera.GetStreamValue3(2));
    EXPECT_EQ(1, camera.GetStreamSize(1)) << "records 1 and 2 start with the views' size";
    EXPECT_TRUE(connection.Messages().empty()) << "setters send nothing";
}

// One round of camera traffic at a protocol version: the stored record of
// the view's mode, a camera command, a resync, video enable, the flag-B
// handler with the camera enabled, and a PTZ command.
class CameraVersionTest : public CameraTest {
protected:
    // The steps map to message groups: ApplySettings gives type 25 or the five types 41 to 45,
    // SendCameraCommand 48, Resync 5 and the two 60s, SendVideoEnable 11, the flag-B handler 13 or
    // 40, and Command9 24. Which of them appear depends on the version.
    std::vector<Message> Round(int version, int index, int modeFlags) {
        connection.version = version;
        connection.modeFlags = modeFlags;
        connection.Clear();
        CAppcCoreVideoCamera& camera = Camera(index);
        video.SetPresentMask(1u << index);
        // The view has no size and is not enabled yet, so its mode is small and ApplySettings
        // picks this record; Enable comes later because it switches the mode to full.
        StoreRecord(camera, CAMERA_VIEW_MODE_SMALL);
        EXPECT_EQ(CAMERA_VIEW_MODE_SMALL, camera.GetView().GetMode());
        camera.ApplySettings();
        camera.SendCameraCommand(77);
        camera.Resync();
        video.SendVideoEnable(1);
        camera.Enable();
        camera.OnViewFlagBChanged();
        camera.GetPTZ()->Command9();
        return connection.Take();
    }
};

// The table shows where the traffic steps: type 25 appears at 9, 48 at 19, five separate messages
// and 40 replace 25 and 13 at 23, and the 60s join at 25. At version 2 the record is not sent at
// all.
TEST_F(CameraVersionTest, MessagesByProtocolVersion) {
    struct Case {
        int version;
        const char* labels;
    } cases[] = {
        {2, "V5, V11, V13, C24"},
        {9, "V25, V5, V11, V13, C24"},
        {18, "V25, V5, V11, V13, C24"},
        {19, "V25, C48, V5, V11, V13, C24"},
        {20, "V25, C48, V5, V11, V13, C24"},
        {22, "V25, C48, V5, V11, V13, C24"},
        {23, "V43, V41, V42, V44, V45, C48, V5, V11, V40, C24"},
        {24, "V43, V41, V42, V44, V45, C48, V5, V11, V40, C24"},
        {25, "V43, V41, V42, V44, V45, C48, V5, C60, C60, V11, V40, C24"},
    };
    for (int index : {3, 17}) {
        for (const Case& c : cases) {
            std::vector<Message> sent = Round(c.version, index, 2);
            const std::string where = "version " + std::to_string(c.version) + ", camera " + std::to_string(index);
            EXPECT_EQ(c.labels, Labels(sent)) << where;
            const uint32_t cam = static_cast<uint32_t>(index);
            if (FindType(sent, 25)) {
                // Up to version 20 a camera number above 15 goes out as 15, so camera 17 gives 15
                // at version 19 and 17 at version 22.
                uint32_t carried = c.version <= 20 && index > 15 ? 15 : cam;
                EXPECT_EQ(W({carried, 60, 70, 0}), WordsOf(sent, 25)) << where;
            }
            if (c.version >= 23) {
                EXPECT_EQ(W({cam, 60, 70, 0, 0}), WordsOf(sent, 43)) << where;
                EXPECT_EQ(W({cam, 8, 0, 0}), WordsOf(sent, 41)) << where;
                EXPECT_EQ(W({cam, 12, 0, 0}), WordsOf(sent, 42)) << where;
                EXPECT_EQ(W({cam, 640, 480, 0, 0, 0, 0, 0, 0, 0, 0}), WordsOf(sent, 44)) << where;
                EXPECT_EQ(W({cam, 3, 0, 0}), WordsOf(sent, 45)) << where << ": level 3 is sent as 3";
                EXPECT_EQ(W({cam, 1, 0, 0}), WordsOf(sent, 40)) << where;
            } else {
                // Type 13 carries one bit for each shown camera, here 1 << 17 = 0x20000 for camera
                // 17, where type 40 names a single camera.
                EXPECT_EQ(W({1u << index}), WordsOf(sent, 13)) << where;
            }
            if (c.version >= 19) {
                EXPECT_EQ(W({1, cam, 77, 0, 0}), WordsOf(sent, 48)) << where;
            }
            if (c.version >= 25) {
                EXPECT_EQ(W({2, cam, 0, 0}), WordsOf(sent, 60, 0)) << where;
                EXPECT_EQ(W({1, cam, 0, 0}), WordsOf(sent, 60, 1)) << where;
            }
            const Message* resync = FindType(sent, 5);
            ASSERT_NE(nullptr, resync) << where;
            // Two single bytes, not 32-bit words, so the payload is compared as it is.
            EXPECT_EQ((std::vector<BYTE>{1, static_cast<BYTE>(index)}), resync->payload) << where;
            EXPECT_EQ(W({1}), WordsOf(sent, 11)) << where;
            EXPECT_EQ(1u << index, connection.archiveMask) << where;

            CStreamParams state;
            Camera(index).GetState().Stream().CopyRecord(state);
            EXPECT_EQ(60, state.value4) << where << ": the stream state follows whatever was sent";
            EXPECT_EQ(70, state.value5) << where;
            EXPECT_EQ(5, state.sizeCode) << where;
            // No message below version 23 carries the level or value3, so these stay at the reset
            // 0, while value4, value5 and the size code are kept even at version 2, which sends no
            // record.
            EXPECT_EQ(c.version >= 23 ? 3 : 0, state.level) << where;
            EXPECT_EQ(c.version >= 23 ? 8 : 0, state.value3) << where;
            // Takes back the Enable of Round. With one user left the mode would stay full, and the
            // next Round would fail its check for small mode.
            Camera(index).Disable();
            Camera(index).Reset();
        }
    }
}

// The mode flag 8 moves the stream settings and type 40 to the link of camera 17. Types 5, 11, 24,
// 48 and 60 stay where they were, and so does 13, whose mask covers several cameras.
TEST_F(CameraVersionTest, PerCameraStreamModeUsesTheCamerasOwnQueue) {
    struct Case {
        int version;
        const char* labels;
    } cases[] = {
        {25, "S17:43, S17:41, S17:42, S17:44, S17:45, C48, V5, C60, C60, V11, S17:40, C24"},
        {22, "S17:25, C48, V5, V11, V13, C24"},
    };
    for (const Case& c : cases) {
        std::vector<Message> sent = Round(c.version, 17, 8 | 2);
        EXPECT_EQ(c.labels, Labels(sent)) << "version " << c.version;
        Camera(17).Disable();
        Camera(17).Reset();
    }
}

// Level 3 maps to 3 and cannot tell the level from its table value; level 4 maps to 1 and can. The
// message carries the table value, the stream state keeps the level.
TEST_F(CameraVersionTest, LevelFourIsSentAsOne) {
    connection.version = 23;
    Camera(1).SetStreamLevel(CAMERA_VIEW_MODE_SMALL, 4);
    Camera(1).ApplySettings();
    std::vector<Message> sent = connection.Take();
    EXPECT_EQ(W({1, 1, 0, 0}), WordsOf(sent, 45));
    CStreamParams state;
    Camera(1).GetState().Stream().CopyRecord(state);
    EXPECT_EQ(4, state.level);
}

TEST_F(CameraVersionTest, SizeCodeOneSendsTheViewsSizeAndZeroNoLimit) {
    connection.version = 25;
    CAppcCoreVideoCamera& camera = Camera(6);
    LONGLONG window = camera.GetView().AddView();
    camera.GetView().SetSize(window, 352, 288);
    camera.SendSizeCode(1);
    camera.SendSizeCode(0);
    // 9 is outside the table and is sent as 32000 x 32000, yet the stream state keeps it clamped
    // to 6, a code that stands for 1024 x 768.
    camera.SendSizeCode(9);
    std::vector<Message> sent = connection.Take();
    EXPECT_EQ(W({6, 352, 288, 0, 0, 0, 0, 0, 0, 0, 0}), WordsOf(sent, 44, 0));
    EXPECT_EQ(W({6, 32000, 32000, 0, 0, 0, 0, 0, 0, 0, 0}), WordsOf(sent, 44, 1));
    EXPECT_EQ(W({6, 32000, 32000, 0, 0, 0, 0, 0, 0, 0, 0}), WordsOf(sent, 44, 2));
    EXPECT_EQ(6, camera.GetState().Stream().GetSizeCode()) << "the clamped code of the last one";
}

TEST_F(CameraVersionTest, NothingGoesOutWhileDisconnectedExceptTheCamerasOwnQueue) {
    connection.connected = false;
    std::vector<Message> sent = Round(25, 3, 2);
    EXPECT_EQ("(nothing)", Labels(sent));
    EXPECT_EQ(1, Camera(3).GetDomeState().GetPending());
}

// Both calls return the number of users left: 1, 2, 1, 0. The flags of the camera's own entry are
// set by the first Enable and cleared by the Disable that reaches 0; flag A also brings full mode.
TEST_F(CameraTest, EnableTwiceDisableOnceKeepsTheOwnEntrysFlags) {
    CAppcCoreVideoCamera& camera = Camera(5);
    CCameraStateView& view = camera.GetView();
    ASSERT_EQ(1, view.EntryCount()) << "the camera's own entry";
    EXPECT_FALSE(view.GetFlagB());
    EXPECT_EQ(1, camera.Enable());
    EXPECT_EQ(2, camera.Enable());
    EXPECT_TRUE(view.GetFlagA());
    EXPECT_TRUE(view.GetFlagB());
    EXPECT_EQ(CAMERA_VIEW_MODE_FULL, view.GetMode());
    EXPECT_EQ(1, camera.Disable());
    EXPECT_TRUE(view.GetFlagA()) << "one user is left";
    EXPECT_TRUE(view.GetFlagB());
    EXPECT_EQ(0, camera.Disable());
    EXPECT_FALSE(view.GetFlagA());
    EXPECT_FALSE(view.GetFlagB());
    EXPECT_EQ(CAMERA_VIEW_MODE_SMALL, view.GetMode());
}

TEST_F(CameraTest, ModeHandlerSendsOnlyARecordThatDiffersFromTheLastSent) {
    connection.version = 25;
    CAppcCoreVideoCamera& camera = Camera(8);
    // value4 and value5 are 0 in the stream state and 95 in the stored record, so all five
    // messages go out and the stream state takes over the record. That is what the second call
    // compares with.
    camera.OnViewModeChanged();
    EXPECT_EQ("V43, V41, V42, V44, V45", Labels(connection.Take()))
        << "the reset stream state differs from the stored defaults";
    camera.OnViewModeChanged();
    EXPECT_EQ("(nothing)", Labels(connection.Take())) << "the same record again";
    camera.Enable();   // mode 0: record 0 asks for no size limit
    camera.OnViewModeChanged();
    std::vector<Message> sent = connection.Take();
    EXPECT_EQ(W({8, 32000, 32000, 0, 0, 0, 0, 0, 0, 0, 0}), WordsOf(sent, 44));
}

TEST_F(CameraTest, StreamStateHandlerNeedsStateTwoAndAPresentCamera) {
    connection.version = 25;
    CAppcCoreVideoCamera& camera = Camera(11);
    camera.GetState().Stream().SetStreamStateCode(2);
    camera.OnStreamStateChanged();
    EXPECT_EQ("(nothing)", Labels(connection.Take())) << "not present";
    video.SetPresentMask(1u << 11);
    camera.GetState().Stream().SetStreamStateCode(1);
    camera.OnStreamStateChanged();
    EXPECT_EQ("(nothing)", Labels(connection.Take())) << "state 1";
    camera.GetState().Stream().SetStreamStateCode(2);
    camera.OnStreamStateChanged();
    EXPECT_EQ("V43, V41, V42, V44, V45, V40", Labels(connection.Take()));
}

TEST_F(CameraTest, LegacyActiveMaskFollowsEveryCamerasFlagB) {
    connection.version = 22;
    Camera(1).Enable();
    Camera(30).Enable();
    // Camera 1 is shown but absent, camera 30 is both shown and present. One handler call for
    // camera 1 gathers flag B of the others too, giving 0x40000002, while the archive mask drops
    // the absent one and keeps 1 << 30.
    video.SetPresentMask(1u << 30);
    Camera(1).OnViewFlagBChanged();
    std::vector<Message> sent = connection.Take();
    EXPECT_EQ("V13", Labels(sent));
    EXPECT_EQ(W({(1u << 1) | (1u << 30)}), WordsOf(sent, 13)) << "shown cameras, present or not";
    EXPECT_EQ(1, Camera(1).GetState().GetActive());
    EXPECT_EQ(0, Camera(2).GetState().GetActive());
    EXPECT_EQ(1u << 30, connection.archiveMask) << "the archive side gets the present ones only";
}

TEST_F(CameraTest, CameraInfoAndStatusMasks) {
    CFiringRecorder recorder;
    recorder.Watch(Camera(6).GetDomeControl().CapabilityNotifier(), "capability");
    // 0x0F sets the four low bits, and the four values checked below all become 1, so this case
    // does not show which bit feeds which value.
    EXPECT_TRUE(video.OnCameraInfo(6, 0x0F, "Lobby"));
    EXPECT_FALSE(video.OnCameraInfo(32, 0, "x"));
    EXPECT_EQ("Lobby", Camera(6).GetState().GetName());
    EXPECT_EQ("Lobby", Camera(6).GetSettings().GetName());
    EXPECT_TRUE(Camera(6).GetDomeControl().IsPtzCapable());
    EXPECT_TRUE(Camera(6).GetDomeControl().GetCapabilityB());
    EXPECT_EQ(1, Camera(6).GetDomeState().GetValue());
    EXPECT_EQ(1, Camera(6).GetStatusD());
    EXPECT_EQ("capability", Joined(recorder.Names()));

    // The masks run A, B, C, unlike the B, A, C of SetStatus. The second has all bits but 3, so
    // camera 3 loses B and camera 31 keeps it; bit 31 checks the top of the mask.
    video.OnStatusMasks(1u << 3, ~(1u << 3), 1u << 31);
    EXPECT_EQ(1, Camera(3).GetStatusA());
    EXPECT_EQ(0, Camera(3).GetStatusB());
    EXPECT_EQ(1, Camera(31).GetStatusC());
    EXPECT_EQ(1, Camera(31).GetStatusB());
    video.OnDomeStateEvent(6, 0);
    video.OnStatusDEvent(6, 0);
    video.OnDomeStateEvent(-1, 1);
    EXPECT_EQ(0, Camera(6).GetDomeState().GetValue());
    EXPECT_EQ(0, Camera(6).GetStatusD());
    EXPECT_EQ(0u, video.GetCameraMask()) << "presence comes only from the login reply";
}

TEST_F(CameraTest, ResetAndPresence) {
    video.SetPresentMask(0x80000001u);
    EXPECT_EQ(0x80000001u, video.GetCameraMask());
    Camera(0).GetSettings().SetName("Old");
    Camera(0).GetDomeControl().SetCameraInfo(TRUE, TRUE, FALSE);
    connection.version = 25;
    video.Resync();
    EXPECT_EQ("V5, C60, C60, V5, C60, C60", Labels(connection.Take())) << "present cameras only";
    video.ResetAll();
    EXPECT_EQ(0u, video.GetCameraMask());
    EXPECT_EQ("", Camera(0).GetSettings().GetName());
    EXPECT_FALSE(Camera(0).GetDomeControl().IsPtzCapable());
}

// The handlers through the UI-thread scheduler on this thread.
class CameraSchedulerTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        ui = new CTarnTaskQueue(nullptr);
        ui->AddRef();
        env.uiScheduler = ui;
        // A second engine beside the inherited video, which has no environment; these tests must
        // use scheduled, or no handler runs.
        scheduled.reset(new CAppcCoreVideo(nullptr, &connection, &env));
        for (int i = 0; i < 32; ++i)
            scheduled->GetCamera(i)->GetView().SetScreenSize(1280, 1024);
    }
    void TearDown() override {
        // Goes first because its cameras can still reach the queue through env. The queue itself
        // is freed by the explicit DeletingDestructor after the reference is given back.
        scheduled.reset();
        ui->Release();
        ui->DeletingDestructor(DELETE_FREE_MEMORY);
    }

    CTarnTaskQueue* ui = nullptr;
    CAppEnvironment env;
    std::unique_ptr<CAppcCoreVideo> scheduled;
};

TEST_F(CameraSchedulerTest, StreamComingUpSendsTheWholeRecordOnTheUiThread) {
    connection.version = 25;
    CAppcCoreVideoCamera& camera = *scheduled->GetCamera(12);
    ASSERT_TRUE(scheduled->Start());
    EXPECT_TRUE(camera.IsActive());
    scheduled->SetPresentMask(1u << 12);
    // The notifier queues the handler on the scheduler of this very thread, so nothing is sent
    // until the test pumps messages.
    camera.GetState().Stream().SetStreamStateCode(2);
    EXPECT_EQ("(nothing)", Labels(connection.Messages())) << "the handler runs on the scheduler's thread";
    ASSERT_TRUE(PumpUntil([&] { return connection.Messages().size() >= 6; }));
    EXPECT_EQ("V43, V41, V42, V44, V45, V40", Labels(connection.Take()));
    ASSERT_TRUE(scheduled->Stop());
    EXPECT_FALSE(camera.IsActive());
    // Through 0 first, because setting 2 over 2 fires nothing and the test would pass without
    // trying the stopped camera.
    camera.GetState().Stream().SetStreamStateCode(0);
    camera.GetState().Stream().SetStreamStateCode(2);
    PumpFor(200);
    EXPECT_EQ(nullptr, FindType(connection.Take(), 43)) << "stopped cameras do not send their record";
}

TEST_F(CameraSchedulerTest, ThreeSizeChangesWithinTwoSecondsGiveOneSizeMessage) {
    connection.version = 25;
    CAppcCoreVideoCamera& camera = *scheduled->GetCamera(3);
    // Leaves size code 1 in the stream state, without which a size change sends nothing.
    camera.ApplySettings();   // record 2: size code 1, the views' size
    ASSERT_EQ(1, camera.GetState().Stream().GetSizeCode());
    ASSERT_TRUE(camera.Start());
    PumpFor(2500);   // the debounce call that Start armed has run
    connection.Clear();

    LONGLONG window = camera.GetView().AddView();
    camera.GetView().SetSize(window, 320, 240);
    // The pauses add up to 1000 ms, well within the 2 s. All three sizes fit 440 x 362, so the
    // mode stays small and no record is sent for a mode change.
    PumpFor(300);
    camera.GetView().SetSize(window, 400, 300);
    PumpFor(300);
    camera.GetView().SetSize(window, 352, 288);
    PumpFor(400);
    EXPECT_EQ("(nothing)", Labels(connection.Messages())) << "still within the 2 s";
    ASSERT_TRUE(PumpUntil([&] { return !connection.Messages().empty(); }, 8000));
    // Waits past another 2 s period, so a second size message from the earlier changes would be
    // caught.
    PumpFor(2500);
    std::vector<Message> sent = connection.Take();
    EXPECT_EQ("V44", Labels(sent));
    EXPECT_EQ(W({3, 352, 288, 0, 0, 0, 0, 0, 0, 0, 0}), WordsOf(sent, 44)) << "the size at the time it fires";
    camera.Stop();
    camera.GetView().RemoveView(window);
}

TEST_F(CameraSchedulerTest, NoSizeMessageUnlessTheSentCodeIsOne) {
    connection.version = 25;
    CAppcCoreVideoCamera& camera = *scheduled->GetCamera(4);
    // Code 3 is fixed at 320 x 240, so the size of the views has no bearing on it; the 2600 ms
    // below then outlast the 2 s delay.
    camera.SetStreamSize(CAMERA_VIEW_MODE_SMALL, 3);
    camera.ApplySettings();
    connection.Clear();
    camera.OnViewSizeChanged();
    PumpFor(2600);
    EXPECT_EQ("(nothing)", Labels(connection.Take()));
}

}  // namespace
