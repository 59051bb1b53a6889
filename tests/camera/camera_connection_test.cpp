// The cameras as the parts of a server connection: the connection's
// stream-state step on its state changes and its data watchdog reach the
// cameras, and what the cameras send goes into the connection's queues.
#include <gtest/gtest.h>

#include "camera_test_util.h"
#include "engine/server/appc_connection_video_parts.h"
#include "engine/server/appc_core_connection.h"
#include "engine/server/engine_seams.h"
#include "runtime/tasks/tarn_task_queue.h"

namespace {

// Runs a whole connection without any login: the tests write the states into its status record and
// pump until the effect shows in the cameras.
class CameraConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui = new CTarnTaskQueue(nullptr);
        ui->AddRef();
        env.uiScheduler = ui;
        // The seam has to be set before the connection is constructed: the static_cast of
        // GetParts() below holds only if this factory made the parts.
        CEngineSeams seams;
        seams.createConnectionParts = &CAppcConnectionVideoParts::Create;
        SetEngineSeams(seams);
        connection = new CAppcCoreConnection(0, nullptr, &env);
        parts = static_cast<CAppcConnectionVideoParts*>(&connection->GetParts());
        for (int i = 0; i < 32; ++i)
            Camera(i).GetView().SetScreenSize(1280, 1024);
        ASSERT_TRUE(connection->Start());
    }
    // The connection goes first, because its environment points at the task queue. Release gives
    // back the reference taken in SetUp, and the deleting destructor then frees the queue.
    void TearDown() override {
        connection->Stop();
        CAppObjectEx::DeleteNode(connection);
        SetEngineSeams(CEngineSeams());
        ui->Release();
        ui->DeletingDestructor(DELETE_FREE_MEMORY);
    }

    CAppcCoreVideoCamera& Camera(int i) { return *parts->Video().GetCamera(i); }
    int Code(int i) { return Camera(i).GetState().Stream().GetStreamStateCode(); }

    // The status record through connecting to connected, as both logins do.
    void BecomeConnected(int modeFlags, int version) {
        // The protocol version is stored before the logins are marked, and both links must be
        // logged in before the state is kConnected. A failed ASSERT here leaves only this helper,
        // not the calling test.
        ConnectParams params;
        params.host = "127.0.0.1";
        params.modeFlags = modeFlags;
        CConnectionStatus& status = connection->GetStatus();
        status.SetConnectParams(params, 0);
        status.SetConnecting();
        status.SetLoginValues(0, version);
        status.SetLoggedIn(CConnectionStatus::kVideoLink);
        status.SetLoggedIn(CConnectionStatus::kControlLink);
        ASSERT_EQ(CConnectionStatus::kConnected, status.GetState());
    }

    CTarnTaskQueue* ui = nullptr;
    CAppEnvironment env;
    CAppcCoreConnection* connection = nullptr;
    CAppcConnectionVideoParts* parts = nullptr;
};

TEST_F(CameraConnectionTest, TheConnectionsCamerasAreTheVideoNode) {
    // Both sides are compared as CAppObjectEx pointers, so the same base subobject is meant on
    // each side.
    EXPECT_EQ(static_cast<CAppObjectEx*>(&parts->Video()), connection->GetConnectionState().GetVideo());
    EXPECT_EQ(32, connection->GetVideoChannelCount());
    ITarnVideoChannel* channel = connection->GetVideoChannel(31);
    ASSERT_NE(nullptr, channel);
    EXPECT_EQ(31, channel->GetIndex());
    EXPECT_EQ(connection->GetInterface(), channel->GetServer());
    EXPECT_EQ(nullptr, connection->GetVideoChannel(32));
    EXPECT_TRUE(Camera(0).IsActive()) << "started with the connection";
    LONG before = connection->Block().refCount;
    channel->AddRef();
    EXPECT_EQ(before + 1, connection->Block().refCount) << "a camera reference counts on the connection";
    channel->Release();
}

TEST_F(CameraConnectionTest, ConnectedFailedAndIdleReachThePresentCameras) {
    parts->Video().SetPresentMask((1u << 2) | (1u << 7));
    BecomeConnected(2, 25);
    // The state change reaches the cameras by way of the task queue, so the codes are polled while
    // pumping instead of being read at once.
    ASSERT_TRUE(PumpUntil([&] { return Code(2) == 2 && Code(7) == 2; }));
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(i == 2 || i == 7 ? 2 : 0, Code(i)) << "camera " << i;
    // Each present camera sent its stream record and active flag (176
    // bytes), the start-up resynchronised both (10 bytes each) and enabled
    // the video (12 bytes).
    ASSERT_TRUE(PumpUntil([&] { return connection->GetVideoQueue().GetQueuedBytes() >= 2 * 176 + 2 * 10 + 12; }));
    // The wait above asks for at least 2 * 176 + 2 * 10 + 12 = 384 queued bytes; it is a lower
    // bound, so further messages do not fail it.
    CStreamParams sent;
    Camera(7).GetState().Stream().CopyRecord(sent);
    EXPECT_EQ(95, sent.value4) << "the stored record of mode 2 went out";
    EXPECT_EQ(1, sent.sizeCode);

    connection->GetStatus().SetFailed(10054);
    ASSERT_TRUE(PumpUntil([&] { return Code(2) == 3; }));
    EXPECT_EQ(3, Code(7));
    EXPECT_EQ(0, Code(3)) << "absent cameras keep their code";
    // Camera 7 is taken out of the mask while its code is still 3. Its return to 0 therefore shows
    // that idle also reaches absent cameras, unlike the failure, which left camera 3 alone.
    parts->Video().SetPresentMask(1u << 2);
    connection->GetStatus().Reset();   // idle
    ASSERT_TRUE(PumpUntil([&] { return Code(2) == 0; }));
    EXPECT_EQ(0, Code(7)) << "code 0 reaches every camera";
}

TEST_F(CameraConnectionTest, PerCameraStreamModeLeavesTheCodesToTheStreamConnections) {
    parts->Video().SetPresentMask(1u << 4);
    BecomeConnected(8 | 2, 25);
    // Nothing is expected to happen, so there is no condition to wait for; the test gives a wrong
    // code change half a second to appear.
    PumpFor(500);
    EXPECT_EQ(0, Code(4));
}

TEST_F(CameraConnectionTest, DataWatchdogMarksStaleCameras) {
    parts->Video().SetPresentMask(1u << 1);
    BecomeConnected(2, 25);
    ASSERT_TRUE(PumpUntil([&] { return Code(1) == 2; }));
    CFiringRecorder recorder;
    // Camera 20 is watched because it is not in the mask, which holds camera 1 only.
    recorder.Watch(Camera(20).GetState().DataFlagNotifier(), "data");
    // Backdates the last status by 20 s instead of waiting for it. The 12 s limit below leaves
    // room for two of the 5-s ticks.
    connection->GetStatus().SetLastStatusTick(GetTickCount() - 20000);
    ASSERT_TRUE(PumpUntil([&] { return Camera(20).GetState().GetDataFlag() == 0; }, 12000))
        << "the 5-s tick finds no status data for 20 s";
    EXPECT_EQ(0, Camera(1).GetState().GetDataFlag()) << "every camera, present or not";
    // Exactly one name: the notifier fired once, not again for a flag already cleared.
    EXPECT_EQ("data", Joined(recorder.Names()));
}

}  // namespace
