#include "abi_camera_shim.h"

#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "engine/camera/appc_core_video.h"

namespace {

struct SentMessage {
    int type;
    std::vector<unsigned char> payload;
};

class CKeepingConnection : public ICoreConnection {
public:
    ITarnServer* GetServer() override { return nullptr; }
    int GetProtocolVersion() override { return 25; }
    int GetModeFlags() override { return 2; }
    void SendVideo(int type, const void* data, int length) override { Keep(type, data, length); }
    void SendControl(int type, const void* data, int length) override { Keep(type, data, length); }
    void SendStream(int, int type, const void* data, int length) override { Keep(type, data, length); }
    void SetArchiveCameraMask(DWORD) override {}

    std::deque<SentMessage> sent;

private:
    void Keep(int type, const void* data, int length) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        sent.push_back({type, std::vector<unsigned char>(bytes, bytes + (length > 0 ? length : 0))});
    }
};

struct CameraSet {
    CKeepingConnection connection;
    CAppcCoreVideo video{nullptr, &connection, nullptr};
};

}  // namespace

extern "C" void* abi_new_cameras(void) {
    CameraSet* set = new (std::nothrow) CameraSet;
    if (set)
        for (int i = 0; i < CAppcCoreVideo::kCameraCount; ++i)
            set->video.GetCamera(i)->GetView().SetScreenSize(1280, 1024);
    return set;
}

extern "C" void abi_delete_cameras(void* cameras) {
    delete static_cast<CameraSet*>(cameras);
}

extern "C" void* abi_camera_channel(void* cameras, int index) {
    CAppcCoreVideoCamera* camera = static_cast<CameraSet*>(cameras)->video.GetCamera(index);
    return camera ? static_cast<ITarnVideoChannel*>(camera) : nullptr;
}

extern "C" void* abi_camera_state_view(void* cameras, int index) {
    CAppcCoreVideoCamera* camera = static_cast<CameraSet*>(cameras)->video.GetCamera(index);
    return camera ? static_cast<ICameraStateView*>(&camera->GetView()) : nullptr;
}

extern "C" int abi_cameras_take_message(void* cameras, int* type, unsigned char* payload, int capacity) {
    std::deque<SentMessage>& sent = static_cast<CameraSet*>(cameras)->connection.sent;
    if (sent.empty())
        return -1;
    SentMessage m = sent.front();
    sent.pop_front();
    *type = m.type;
    int length = static_cast<int>(m.payload.size());
    if (length && capacity > 0)
        memcpy(payload, m.payload.data(), length < capacity ? length : capacity);
    return length;
}
