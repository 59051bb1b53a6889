// The engine tree under test: a UI-thread scheduler on the test thread, a
// stand-in client that counts references, a frame allocator stand-in that
// counts clean-ups, and recording stand-ins for the objects the connections
// call (cameras, audio, inputs/outputs, archive facade) and for the network's
// server-event listener. Every call to a stand-in is written to one log.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "afx/afx_sync.h"
#include "engine/server/app_environment.h"
#include "engine/server/appc.h"
#include "engine/server/appc_connection_parts.h"
#include "engine/server/appc_core.h"
#include "engine/server/appc_core_connection.h"
#include "engine/server/appc_core_network.h"
#include "engine/camera/appc_core_video_camera.h"
#include "engine/server/engine_seams.h"
#include "recording_reports.h"
#include "runtime/tasks/tarn_task_queue.h"
#include "test_server_client.h"
#include "uncounted_unknown.h"

// One shared log of "<who>: <what>" lines, in calling order (any thread).
class CEngineLog {
public:
    void Add(const std::string& line) {
        CCriticalSectionLock hold(m_lock);
        m_lines.push_back(line);
    }
    std::vector<std::string> Lines() {
        CCriticalSectionLock hold(m_lock);
        return m_lines;
    }
    // The lines that begin with prefix, in order.
    std::vector<std::string> Matching(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& l : Lines())
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        return out;
    }
    size_t Count(const std::string& line) {
        size_t n = 0;
        for (const std::string& l : Lines())
            if (l == line) ++n;
        return n;
    }
    void Clear() {
        CCriticalSectionLock hold(m_lock);
        m_lines.clear();
    }

private:
    CCriticalSection m_lock;
    std::vector<std::string> m_lines;
};

inline CEngineLog& EngineLog() {
    static CEngineLog log;
    return log;
}

// A leaf node that logs its Start and Stop.
class CRecordingNode : public CAppObjectExT<CRecordingNode, IUnknown> {
public:
    CRecordingNode(IUnknown* outer, CAppObjectEx* parent, std::string name)
        : CAppObjectExT(outer), m_parent(parent), m_name(std::move(name)) {
        EndConstruction();
    }
    BOOL STDMETHODCALLTYPE Start() override {
        EngineLog().Add("start " + m_name);
        m_active = TRUE;
        return m_startResult;
    }
    BOOL STDMETHODCALLTYPE Stop() override {
        EngineLog().Add("stop " + m_name);
        m_active = FALSE;
        return TRUE;
    }
    CAppObjectEx* STDMETHODCALLTYPE GetParent() override { return m_parent; }
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) {
        return AnswerNodeQuery(IID_IUnknown, iid, out);
    }
    BOOL m_startResult = TRUE;

private:
    CAppObjectEx* m_parent;
    std::string m_name;
};

// Recording stand-in for one connection's cameras, audio, inputs/outputs and
// archive facade: 32 cameras (present as the test sets them), 32 audio
// channels. Camera-wide calls are logged once per call, with the camera
// count they covered where they loop.
class CRecordingParts : public CAppcConnectionParts {
public:
    CRecordingParts(CAppcCoreConnectionState* state, int server) : m_server(server) {
        IUnknown* outer = state->GetInterface();
        const char* names[3] = {"inout", "video", "audio"};
        for (int i = 0; i < 3; ++i)
            m_nodes[i].reset(new CRecordingNode(outer, state, Who() + names[i]));
    }

    std::string Who() const { return "s" + std::to_string(m_server) + " "; }
    void Log(const std::string& what) { EngineLog().Add(Who() + what); }

    CAppObjectEx* GetNode(int which) override { return which >= 0 && which < 3 ? m_nodes[which].get() : nullptr; }
    void VideoResync() override { Log("video.Resync"); }
    void VideoResetAll() override { Log("video.ResetAll"); }
    void SendVideoEnable(int on) override { Log("video.SendVideoEnable " + std::to_string(on)); }
    void UpdateArchiveCameraMask() override { Log("video.UpdateArchiveCameraMask"); }
    int GetCameraCount() override { return 32; }
    bool HasCamera(int camera) override { return camera >= 0 && camera < 32; }
    bool IsCameraPresent(int camera) override {
        CCriticalSectionLock hold(m_lock);
        return camera >= 0 && camera < 32 && ((m_presentMask >> camera) & 1);
    }
    void SetCameraStreamStateCode(int camera, int code) override {
        CCriticalSectionLock hold(m_lock);
        m_streamState[camera] = code;
        ++m_streamStateCalls;
    }
    void SetCameraDataFlag(int camera, int fresh) override {
        CCriticalSectionLock hold(m_lock);
        m_dataFlag[camera] = fresh;
        ++m_dataFlagCalls;
    }
    void PostCameraStatusText(int camera, int code, const wchar_t* text) override {
        CCriticalSectionLock hold(m_lock);
        m_statusText[camera] = text;
        m_statusCode[camera] = code;
        if (camera == 31) m_statusTexts.push_back(text);
    }
    ITarnVideoChannel* GetVideoChannel(int) override { return nullptr; }
    void AudioResync() override { Log("audio.Resync"); }
    void AudioReset() override { Log("audio.Reset"); }
    void SendAudioEnable(int on) override { Log("audio.SendAudioEnable " + std::to_string(on)); }
    int GetAudioChannelCount() override { return 32; }
    bool HasAudioChannel(int channel) override { return channel >= 0 && channel < 32; }
    void SetAudioAlive(int channel, int fresh) override {
        CCriticalSectionLock hold(m_lock);
        m_audioAlive[channel] = fresh;
    }
    ITarnAudioChannel* GetAudioChannel(int) override { return nullptr; }
    void InoutResync() override { Log("inout.Resync"); }
    void InoutReset() override { Log("inout.Reset"); }
    int GetInputCount() override { return 32; }
    ITarnInput* GetInput(int) override { return nullptr; }
    int GetOutputCount() override { return 32; }
    ITarnOutput* GetOutput(int) override { return nullptr; }
    void ArchiveBind() override { Log("archive.Bind"); }
    void ArchiveCloseIfOpen() override { Log("archive.CloseIfOpen"); }
    void ArchiveOnConnected() override { Log("archive.OnConnected"); }
    ITarnArchBrowser* GetArchBrowser() override { return nullptr; }

    void SetPresentMask(DWORD mask) {
        CCriticalSectionLock hold(m_lock);
        m_presentMask = mask;
    }
    std::map<int, int> StreamStates() {
        CCriticalSectionLock hold(m_lock);
        return m_streamState;
    }
    std::map<int, int> DataFlags() {
        CCriticalSectionLock hold(m_lock);
        return m_dataFlag;
    }
    std::map<int, int> AudioAlive() {
        CCriticalSectionLock hold(m_lock);
        return m_audioAlive;
    }
    std::map<int, std::wstring> StatusTexts() {
        CCriticalSectionLock hold(m_lock);
        return m_statusText;
    }
    std::map<int, int> StatusCodes() {
        CCriticalSectionLock hold(m_lock);
        return m_statusCode;
    }
    // Every text camera 31 (the last of each round) was given, in order.
    std::vector<std::wstring> TextHistory() {
        CCriticalSectionLock hold(m_lock);
        return m_statusTexts;
    }
    void ClearRecords() {
        CCriticalSectionLock hold(m_lock);
        m_streamState.clear();
        m_dataFlag.clear();
        m_audioAlive.clear();
        m_statusText.clear();
        m_statusCode.clear();
        m_statusTexts.clear();
    }

private:
    int m_server;
    std::unique_ptr<CRecordingNode> m_nodes[3];
    CCriticalSection m_lock;
    DWORD m_presentMask = 0;
    std::map<int, int> m_streamState, m_dataFlag, m_audioAlive, m_statusCode;
    std::map<int, std::wstring> m_statusText;
    std::vector<std::wstring> m_statusTexts;
    int m_streamStateCalls = 0, m_dataFlagCalls = 0;
};

// The stand-ins that the tree's constructors made, by server index.
inline std::map<int, CRecordingParts*>& RecordingParts() {
    static std::map<int, CRecordingParts*> parts;
    return parts;
}

inline void InstallRecordingSeams() {
    CEngineSeams seams;
    seams.createNetworkEvents = [](CAppcCoreNetwork* network, CAppEnvironment*) -> CAppObjectEx* {
        return new CRecordingNode(network->GetInterface(), network, "events");
    };
    seams.createConnectionParts = [](CAppcCoreConnectionState* state, CAppcCoreConnection* connection,
                                     CAppEnvironment*) -> CAppcConnectionParts* {
        const int server = connection ? connection->GetIndex() : -1;
        CRecordingParts* parts = new CRecordingParts(state, server);
        RecordingParts()[server] = parts;
        return parts;
    };
    SetEngineSeams(seams);
}

// The client as the engine sees it: an IUnknown whose count the tests read.
class CStandInClient : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&m_refs)); }
    LONG Refs() const { return m_refs; }

private:
    volatile LONG m_refs = 1;
};

// Counts the clean-ups the core's tick asks for; hands out no frames.
class CCountingAllocator : public CUncountedUnknown<IFrameAllocator> {
public:
    IFrame* STDMETHODCALLTYPE AllocFrame(int) override { return nullptr; }
    IFrame* STDMETHODCALLTYPE CreateFrameRef(IFrame*) override { return nullptr; }
    int STDMETHODCALLTYPE GetInUseCount() override { return 0; }
    int STDMETHODCALLTYPE GetFreeCount() override { return 0; }
    int STDMETHODCALLTYPE GetPooledBytes() override { return 0; }
    int STDMETHODCALLTYPE Cleanup() override { return static_cast<int>(InterlockedIncrement(&m_cleanups)); }
    void STDMETHODCALLTYPE DeletingDestructor(UINT) override {}
    LONG Cleanups() const { return m_cleanups; }

private:
    volatile LONG m_cleanups = 0;
};

// A whole engine tree on the test thread's UI scheduler.
class EngineTree {
public:
    // ui: the UI-thread scheduler to use instead of the test thread's;
    // standIns false: the tree's own objects (the cameras) in place of the
    // recording stand-ins.
    explicit EngineTree(ITaskScheduler* ui = nullptr, bool standIns = true) : scheduler(nullptr) {
        EngineLog().Clear();
        RecordingParts().clear();
        if (standIns) InstallRecordingSeams();
        else SetEngineSeams(CEngineSeams());
        env.uiScheduler = ui ? ui : &scheduler;
        env.frameAllocator = &allocator;
        env.workerPool = env.uiScheduler;
        appc.reset(new CAppc(&env, reinterpret_cast<ITarnClient*>(&client)));
        // Without camera objects the records answer which cameras are present.
        if (standIns)
            for (int i = 0; i < CAppcCoreNetwork::kConnectionCount; ++i)
                reports[i].reset(new CRecordingReports(Server(i)->GetConnectionState()));
    }
    ~EngineTree() {
        if (started) appc->Stop();   // ends every socket thread
        for (auto& r : reports) r.reset();
        appc.reset();
        SetEngineSeams(CEngineSeams());
    }
    void Start() {
        appc->Start();
        started = true;
    }
    void Stop() {
        appc->Stop();
        started = false;
    }
    CAppcCoreNetwork* Network() { return appc->GetCore()->GetNetwork(); }
    CAppcCoreConnection* Server(int i) { return Network()->GetConnection(i); }
    CRecordingParts* Parts(int i) { return RecordingParts()[i]; }

    CStandInClient client;
    CTarnTaskQueue scheduler;   // runs on the test thread: tests pump messages
    CCountingAllocator allocator;
    CAppEnvironment env;
    std::unique_ptr<CAppc> appc;
    // Each server's reports, before the stand-ins.
    std::unique_ptr<CRecordingReports> reports[CAppcCoreNetwork::kConnectionCount];
    bool started = false;
};

// A BSTR from 8-bit text, freed by its holder.
class CTestBstr {
public:
    explicit CTestBstr(const char* text) {
        std::wstring wide(text, text + strlen(text));
        m_text = SysAllocString(wide.c_str());
    }
    ~CTestBstr() { SysFreeString(m_text); }
    operator BSTR() const { return m_text; }

private:
    BSTR m_text;
};

// The text of a BSTR the library handed out (then freed); "<null>" for none.
inline std::string TakeBstr(BSTR text) {
    if (!text) return "<null>";
    std::string out;
    for (UINT i = 0; i < SysStringLen(text); ++i) out.push_back(static_cast<char>(text[i]));
    SysFreeString(text);
    return out;
}
