// A demo host: uses the library as a customer's host would, through the
// public headers and the one export only. It initialises the library on its
// main thread (which pumps messages for the library's UI-thread queue),
// connects server 0, and for a set time prints once a second the server's
// state and, per camera, its name, status, frames per second and picture
// size, and per audio channel its name and the sound blocks decoded. Its
// window shows cameras 0..3 in a video view, and an audio player plays audio
// channel 0. At the end it saves the view's pixels as "view.bmp" and the newest
// decoded picture of each camera as "camera_<n>.bmp", and shuts the library
// down.
//   tarn_demo_host.exe <host> <port> [seconds] [cameras] [output folder]
#include <initguid.h>
#include <tarn/audio.h>
#include <tarn/camera.h>
#include <tarn/client.h>
#include <tarn/frames.h>
#include <tarn/notify.h>
#include <tarn/server.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "demo_recorder.h"
#include "demo_view.h"

namespace {

// The largest camera count the command line accepts; a larger one falls back to 4, not to 32.
const int kMaxCameras = 32;

// Counts notifier events (frames received or decoded) of one camera; called
// on the library's threads.
class CFrameCounter : public ICallbackEx {
public:
    // Hands out the object without AddRef, because its reference count is a constant and the
    // camera or audio record that holds it decides its lifetime.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICallbackEx)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // A member of the host's camera record: it lives longer than every
    // subscription, so it counts nothing.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Ignores all its arguments, since one call is one event. The increment is interlocked because
    // library threads may call while the main thread reads the count.
    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG, IUnknown*, DWORD, DWORD, DWORD, DWORD) override {
        InterlockedIncrement(&count);
        return 0;
    }
    // The notifier may be NULL (nothing to count).
    void Subscribe(INotifyCallbackEx* to, LONGLONG key) {
        notifier = to;
        subscription = key;
        if (notifier)
            notifier->Register(this, nullptr, subscription);
    }
    // Passes the same callback, context and key as Register did, so the notifier can find the
    // entry. Clearing the pointer afterwards turns a second call into a no-op. It must run while
    // the channel that lends the notifier still exists.
    void Unsubscribe() {
        if (notifier)
            notifier->Unregister(this, nullptr, subscription);
        notifier = nullptr;
    }
    // Events since the last call.
    LONG TakeNew() {
        // Reads the count once, so an event arriving between these lines is reported next time
        // instead of being lost. With count 75 and reported 50 it returns 25 and remembers 75.
        LONG now = count;
        LONG added = now - reported;
        reported = now;
        return added;
    }
    // Grows for the whole subscription and is never reset; the difference to the last report is
    // kept apart in a field that the callback does not touch.
    volatile LONG count = 0;
    LONG reported = 0;
    INotifyCallbackEx* notifier = nullptr;   // borrowed from the channel
    LONGLONG subscription = 0;
};

// The channel stays NULL until the server has one for this index. The counters are registered by
// address, so a record must not move in memory once it is subscribed.
struct Camera {
    ITarnVideoChannel* channel = nullptr;   // borrowed from the server
    CFrameCounter received;
    CFrameCounter decoded;
};

struct Audio {
    ITarnAudioChannel* channel = nullptr;   // borrowed from the server
    CFrameCounter decoded;
};

std::string Narrow(BSTR text) {
    if (!text)
        return std::string();
    // The length includes the closing zero: for "Hof" it is 4, so the string gets 3 characters and
    // the second call writes its zero onto the string's own terminator. A length of 1 is empty
    // text and needs no second call.
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], length, nullptr, nullptr);
    return out;
}

const char* StateName(int state) {
    switch (state) {
    case TARN_SERVER_IDLE: return "idle";
    case TARN_SERVER_CONNECTING: return "connecting";
    case TARN_SERVER_CONNECTED: return "connected";
    case TARN_SERVER_FAILED: return "failed";
    default: return "?";
    }
}

// Keeps the main thread waiting without blocking the messages the library posts to it. The body
// runs at least once, even for 0 ms. The unsigned subtraction stays right when the tick counter
// wraps around.
void PumpFor(DWORD ms) {
    DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Sleeps until a message arrives, but for 10 ms at most, so the end of the period is
        // noticed even when the queue stays empty.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
}

// Needed because the colour conversion can leave the byte range: -1 becomes 0 and 300 becomes 255
// instead of wrapping around.
BYTE Clamp(int value) {
    return static_cast<BYTE>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// A decoded picture (planar YUV 4:2:0, type 16) as a bottom-up 24-bit BMP.
bool SavePicture(IFrame* frame, const std::string& path) {
    IFrameMeta* meta = frame->GetMeta();
    IFrameRaw* raw = frame->GetRaw();
    if (!meta || !raw || meta->GetType() != 16)
        return false;
    int width = meta->GetWidth();
    int height = meta->GetHeight();
    // The upper limit also keeps the later int arithmetic in range: 8192 x 8192 pixels of 3 bytes
    // are about 201 million bytes.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return false;
    const BYTE* data = frame->GetData();
    int size = frame->GetSize();
    int offsets[3], pitches[3];
    for (UINT i = 0; i < 3; ++i) {
        offsets[i] = raw->GetPlane(i);
        pitches[i] = raw->GetPitch(i);
    }
    // Every row the conversion reads lies inside the frame's data.
    int chromaHeight = (height + 1) / 2;
    // Rounded up, so an odd last column or row still has its colour sample: a width of 5 needs 3
    // samples, the last one read at x / 2 = 2.
    int chromaWidth = (width + 1) / 2;
    // A negative pitch fails the width test as well. The sums use long long because pitch times
    // height could overflow an int before it is compared with the size.
    if (offsets[0] < 0 || pitches[0] < width ||
        static_cast<long long>(offsets[0]) + static_cast<long long>(pitches[0]) * height > size)
        return false;
    for (int i = 1; i < 3; ++i) {
        if (offsets[i] < 0 || pitches[i] < chromaWidth ||
            static_cast<long long>(offsets[i]) + static_cast<long long>(pitches[i]) * chromaHeight > size)
            return false;
    }

    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded up to 16.
    int rowBytes = (width * 3 + 3) & ~3;
    std::vector<BYTE> pixels(static_cast<size_t>(rowBytes) * height);
    for (int y = 0; y < height; ++y) {
        const BYTE* Y = data + offsets[0] + pitches[0] * y;
        const BYTE* U = data + offsets[1] + pitches[1] * (y / 2);
        const BYTE* V = data + offsets[2] + pitches[2] * (y / 2);
        // The top picture row goes to the end of the buffer, because a bottom-up BMP stores its
        // lowest row first.
        BYTE* out = &pixels[static_cast<size_t>(rowBytes) * (height - 1 - y)];
        for (int x = 0; x < width; ++x) {
            // BT.601, studio range.
            int c = (Y[x] - 16) * 298;
            int d = U[x / 2] - 128;
            int e = V[x / 2] - 128;
            // Bytes go out as blue, green, red. The factors are scaled by 256, and adding 128
            // rounds before the shift. For Y 81, U 90, V 240, blue comes to -1 and is clamped to
            // 0, green is 0 and red 255.
            out[3 * x + 0] = Clamp((c + 516 * d + 128) >> 8);
            out[3 * x + 1] = Clamp((c - 100 * d - 208 * e + 128) >> 8);
            out[3 * x + 2] = Clamp((c + 409 * e + 128) >> 8);
        }
    }

    return WriteBmp24(path, width, height, pixels.data());
}

}  // namespace

int main(int argc, char** argv) {
    // Unbuffered output, so each line appears at once even when it goes to a pipe or a file.
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 3) {
        printf("usage: tarn_demo_host <host> <port> [seconds] [cameras] [output folder]\n");
        return 2;
    }
    const char* host = argv[1];
    int port = atoi(argv[2]);
    int seconds = argc > 3 ? atoi(argv[3]) : 10;
    int cameraCount = argc > 4 ? atoi(argv[4]) : 4;
    std::string folder = argc > 5 ? argv[5] : ".";
    // Text that is not a number becomes 0 in atoi and so ends up as the default here. For the
    // camera count, 0 is a valid value and means no cameras and no audio channels.
    if (seconds < 1 || seconds > 600)
        seconds = 10;
    if (cameraCount < 0 || cameraCount > kMaxCameras)
        cameraCount = 4;

    HMODULE library = LoadLibraryA("tarn_sdk.dll");
    if (!library) {
        printf("tarn_sdk.dll does not load (error %lu)\n", GetLastError());
        return 1;
    }
    // A missing export gives a null pointer, which the next line turns into a null factory, so
    // both failures end in the same message.
    auto getFactory = reinterpret_cast<PFN_GetTarnClientFactory>(
        reinterpret_cast<void*>(GetProcAddress(library, "GetTarnClientFactory")));
    ITarnClientFactory* factory = getFactory ? getFactory() : nullptr;
    if (!factory) {
        printf("no GetTarnClientFactory export\n");
        return 1;
    }
    if (!factory->Init(nullptr, nullptr, nullptr, nullptr)) {
        printf("Init failed: are kelx_sound_*.dll and kelx_video_*.dll beside the program?\n");
        // Shutdown is called after a failed Init too, and before FreeLibrary, since the factory's
        // code lives in the DLL.
        factory->Shutdown();
        FreeLibrary(library);
        return 1;
    }
    printf("library started\n");

    ITarnClient* client = nullptr;
    factory->CreateClient(&client);
    if (!client) {
        printf("no client\n");
        factory->Shutdown();
        FreeLibrary(library);
        return 1;
    }
    printf("client with %ld server slots\n", client->GetServerCount());
    ITarnServer* server = client->GetServer(0);
    if (!server) {
        printf("no server 0\n");
        client->Release();
        factory->Shutdown();
        FreeLibrary(library);
        return 1;
    }

    wchar_t wideHost[256];
    MultiByteToWideChar(CP_ACP, 0, host, -1, wideHost, 256);
    BSTR bHost = SysAllocString(wideHost);
    BSTR bUser = SysAllocString(L"demo");
    BSTR bPassword = SysAllocString(L"demo");
    server->Connect(bHost, port, bUser, bPassword, 0, 0);
    SysFreeString(bHost);
    SysFreeString(bUser);
    SysFreeString(bPassword);
    printf("connecting to %s:%d for %d s\n", host, port, seconds);

    CDemoView window;
    window.Open(client, 640, 480);

    // Sized once and never resized, because the library holds the addresses of the counters inside
    // the elements.
    std::vector<Camera> cameras(cameraCount);
    std::vector<Audio> audios(cameraCount);
    CDemoRecorder recorder;
    int recordUntil = 0;
    // No state has been printed yet; starting at -1 makes the first differing state count as a
    // change.
    int lastState = -1;
    for (int second = 1; second <= seconds; ++second) {
        // Pumping comes first in each pass, so the figures printed below cover about one second.
        PumpFor(1000);
        int state = server->GetState();
        if (state != lastState) {
            BSTR name = nullptr;
            server->GetServerName(&name);
            printf("server 0: %s, name \"%s\", %d s left\n", StateName(state), Narrow(name).c_str(),
                   server->GetSecondsLeft());
            SysFreeString(name);
            lastState = state;
        }
        printf("[%2d s] server %s, %d cameras, %d audio channels\n", second, StateName(state),
               server->GetVideoChannelCount(), server->GetAudioChannelCount());
        for (int i = 0; i < cameraCount; ++i) {
            Camera& camera = cameras[i];
            // Channels may appear late, so a missing one is asked for again in each pass.
            // Subscribing comes before Enable, so the first frames are counted too.
            if (!camera.channel) {
                camera.channel = server->GetVideoChannel(i);
                if (!camera.channel)
                    continue;
                camera.received.Subscribe(camera.channel->GetFrameNotifier(), i);
                camera.decoded.Subscribe(camera.channel->GetDecodedFrameNotifier(), i);
                camera.channel->Enable();
            }
            BSTR name = nullptr;
            camera.channel->GetName(&name);
            int width = 0, height = 0;
            IFrame* picture = nullptr;
            if (camera.channel->GetFrame(&picture) && picture) {
                if (IFrameMeta* meta = picture->GetMeta()) {
                    width = meta->GetWidth();
                    height = meta->GetHeight();
                }
                // GetFrame hands over a reference that is given back here; the size was copied out
                // before that.
                picture->Release();
            }
            printf("  camera %d \"%s\": present %d, status %d/%d/%d, %ld frames/s received, %ld decoded, %dx%d\n",
                   i, Narrow(name).c_str(), camera.channel->IsPresent(), camera.channel->GetStatusA(),
                   camera.channel->GetStatusB(), camera.channel->GetStatusC(), camera.received.TakeNew(),
                   camera.decoded.TakeNew(), width, height);
            SysFreeString(name);
        }
        for (int i = 0; i < cameraCount; ++i) {
            Audio& audio = audios[i];
            if (!audio.channel) {
                audio.channel = server->GetAudioChannel(i);
                if (!audio.channel)
                    continue;
                // The same late lookup as for the cameras, with the channel index as the
                // subscription key.
                audio.decoded.Subscribe(audio.channel->GetDecodedFrameNotifier(), i);
                audio.channel->Enable();
            }
            BSTR name = nullptr;
            audio.channel->GetName(&name);
            printf("  audio %d \"%s\": present %d, %ld sound blocks decoded\n", i, Narrow(name).c_str(),
                   audio.channel->IsPresent(), audio.decoded.TakeNew());
            SysFreeString(name);
        }
        // Five seconds of camera 0 and audio channel 0 into AVI files.
        if (!recorder.IsRecording() && !recordUntil && !cameras.empty() && cameras[0].channel &&
            audios[0].channel && recorder.Start(client, cameras[0].channel, audios[0].channel, folder))
            recordUntil = second + 5;
        // A start in pass 3 sets the limit to 8, so the files end in pass 8. The limit stays
        // nonzero afterwards, which prevents a second recording.
        if (recorder.IsRecording() && second >= recordUntil)
            recorder.Stop();
    }
    // Ends a recording that the run time cut short and does nothing otherwise. It cannot be left
    // to the destructor, which runs only after the library has been freed.
    recorder.Stop();

    const std::string viewPath = folder + "\\view.bmp";
    if (window.SavePixels(viewPath))
        printf("saved %s\n", viewPath.c_str());
    window.Close();

    int saved = 0;
    for (int i = 0; i < cameraCount; ++i) {
        Camera& camera = cameras[i];
        if (!camera.channel)
            continue;
        IFrame* picture = nullptr;
        if (camera.channel->GetFrame(&picture) && picture) {
            std::string path = folder + "\\camera_" + std::to_string(i) + ".bmp";
            if (SavePicture(picture, path)) {
                printf("saved %s\n", path.c_str());
                ++saved;
            }
            picture->Release();
        }
        // The counters leave the notifiers while the channel is still usable, before Disable and
        // before the client is released.
        camera.received.Unsubscribe();
        camera.decoded.Unsubscribe();
        camera.channel->Disable();
    }
    printf("%d pictures saved\n", saved);
    for (int i = 0; i < cameraCount; ++i) {
        Audio& audio = audios[i];
        if (!audio.channel)
            continue;
        // This is the total since the subscription, not the share since the last report.
        printf("audio %d: %ld sound blocks decoded in all\n", i, audio.decoded.count);
        audio.decoded.Unsubscribe();
        audio.channel->Disable();
    }

    server->Disconnect();
    // Lets messages still queued for this thread be handled before the client goes away.
    PumpFor(100);
    // Release returns the references that remain; anything but 0 means something still holds the
    // client, and the program then exits with 1.
    ULONG left = client->Release();
    factory->Shutdown();
    BOOL unloaded = FreeLibrary(library);
    printf("client released (%lu references left), library shut down and %s\n", left,
           unloaded ? "unloaded" : "NOT unloaded");
    return left == 0 && unloaded ? 0 : 1;
}
