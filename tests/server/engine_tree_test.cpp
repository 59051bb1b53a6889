// The engine tree without a server: child lists, start and stop orders,
// references that climb to the client, table slots, the core's frame-pool
// tick and status texts, the connection's stored parameters and its camera
// stream-state step.
#include "engine_test_util.h"

#include <tarn/camera.h>
#include <tarn/server.h>

#include "afx/module_state.h"
#include "engine/server/callback_proxy.h"
#include "engine/server/timer_proxy.h"
#include "runtime/settings/settings.h"
#include "slot_of.h"
#include "tarn_test_util.h"

namespace {

// Writes key=value into the settings file beside this program (its folder is
// its own); a null value removes the file.
void WriteSetting(const char* section, const char* key, const char* value) {
    const std::string path = GetKelsIniPath();
    // Section and key play no part here. If the file does not exist, DeleteFileA fails and the
    // result is ignored, so removing twice does no harm.
    if (!value) {
        DeleteFileA(path.c_str());
        return;
    }
    WritePrivateProfileStringA(section, key, value, path.c_str());
    // A call with null section, key and value makes Windows flush its cached copy of the file, so
    // that later reads see the value just written.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
}

// Keeps the lines that contain a or b anywhere, in their logged order. The default for b is a
// control character that the log lines do not contain, so a call with one text filters on that
// text alone.
std::vector<std::string> Only(const std::vector<std::string>& lines, const char* a, const char* b = "\x01") {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.find(a) != std::string::npos || l.find(b) != std::string::npos) out.push_back(l);
    return out;
}

TEST(ChildList, StartsEveryChildInOrderStopsInReverseAndAndsTheResults) {
    // In the second case the middle child fails, yet the expected log still holds "start c": a
    // failure turns the combined result FALSE without ending the round.
    struct Case { BOOL results[3]; BOOL expected; } cases[] = {
        {{TRUE, TRUE, TRUE}, TRUE}, {{TRUE, FALSE, TRUE}, FALSE}, {{FALSE, FALSE, FALSE}, FALSE}};
    for (const Case& c : cases) {
        EngineLog().Clear();
        CRecordingNode a(nullptr, nullptr, "a"), b(nullptr, nullptr, "b"), d(nullptr, nullptr, "c");
        a.m_startResult = c.results[0];
        b.m_startResult = c.results[1];
        d.m_startResult = c.results[2];
        // The list is declared after the nodes, so it is destroyed before them and never holds
        // pointers to dead nodes.
        CAppObjectExListEx list;
        list.Add(&a);
        list.Add(nullptr);
        list.Add(&b);
        list.Add(&d);
        EXPECT_EQ(3, list.Count()) << "a null node is not added";
        EXPECT_EQ(c.expected, list.StartAll());
        // The list counts as started even when a child returned FALSE, so StopAll still reaches
        // every child, including the one that failed.
        EXPECT_TRUE(list.IsStarted());
        EXPECT_TRUE(list.StopAll());
        EXPECT_FALSE(list.IsStarted());
        EXPECT_EQ((std::vector<std::string>{"start a", "start b", "start c", "stop c", "stop b", "stop a"}),
                  EngineLog().Lines());
        list.RemoveAll();
        EXPECT_EQ(0, list.Count());
    }
}

TEST(EngineTree, StartsEventsThenServersZeroToFifteenAndStopsInReverse) {
    EngineTree tree;
    tree.Start();
    // Start is expected to give 65 lines: one for the events node, then four for each of the 16
    // servers, whose archive bind follows the start of its three nodes.
    std::vector<std::string> expected = {"start events"};
    for (int i = 0; i < 16; ++i) {
        const std::string s = "s" + std::to_string(i) + " ";
        expected.insert(expected.end(), {"start " + s + "inout", "start " + s + "video", "start " + s + "audio",
                                         s + "archive.Bind"});
    }
    // Starting may log other calls too, so only node starts and archive binds are compared. The
    // stop log below is compared whole.
    EXPECT_EQ(expected, Only(EngineLog().Lines(), "start ", "Bind"));
    // Clearing here leaves only what Stop logs: seven lines for each server and one for the events
    // node, 113 in all.
    EngineLog().Clear();
    tree.Stop();
    expected.clear();
    for (int i = 15; i >= 0; --i) {
        const std::string s = "s" + std::to_string(i) + " ";
        // Stop disconnects first (archive closed, parts reset), then stops the children.
        expected.insert(expected.end(), {s + "archive.CloseIfOpen", s + "video.ResetAll", s + "audio.Reset",
                                         s + "inout.Reset", "stop " + s + "audio", "stop " + s + "video",
                                         "stop " + s + "inout"});
    }
    expected.push_back("stop events");
    EXPECT_EQ(expected, EngineLog().Lines());
}

TEST(EngineTree, EveryReferenceIsCountedOnTheClient) {
    EngineTree tree;
    ASSERT_EQ(1, tree.client.Refs());
    CAppcCoreConnection* connection = tree.Server(7);
    ITarnServer* server = connection->GetInterface();
    // AddRef on the server returns the client's new count, 2, because the server passes the call
    // up the tree and keeps no separate count.
    EXPECT_EQ(2u, server->AddRef());
    EXPECT_EQ(2, tree.client.Refs());
    EXPECT_EQ(1u, server->Release());
    EXPECT_EQ(0u, server->Release()) << "the client's count: the server is never freed by Release";
    EXPECT_EQ(0, tree.client.Refs());
    server->AddRef();   // back to 1

    void* out = reinterpret_cast<void*>(kSentinel);
    ASSERT_EQ(S_OK, server->QueryInterface(IID_ITarnServer, &out));
    EXPECT_EQ(static_cast<void*>(server), out);
    EXPECT_EQ(2, tree.client.Refs());
    server->Release();
    out = reinterpret_cast<void*>(kSentinel);
    ASSERT_EQ(S_OK, server->QueryInterface(IID_IUnknown, &out));
    EXPECT_EQ(static_cast<void*>(server), out);
    server->Release();
    out = reinterpret_cast<void*>(kSentinel);
    // A refused query must clear the pointer and add no reference. The count of 1 checked below
    // would expose a reference leaked by either failing query.
    EXPECT_EQ(E_NOINTERFACE, server->QueryInterface(IID_ITaskQueue, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(E_POINTER, server->QueryInterface(IID_ITarnServer, nullptr));
    EXPECT_EQ(1, tree.client.Refs());

    // Further down the tree: the connection state and a child of it.
    IUnknown* deep[] = {tree.Network()->GetInterface(), connection->GetConnectionState().GetInterface(),
                        tree.appc->GetCore()->GetInterface(), tree.appc->GetInterface()};
    // Each node is raised and released in turn, so every pass starts from a client count of 1 and
    // must read 2, whatever the node's depth in the tree.
    for (IUnknown* node : deep) {
        node->AddRef();
        EXPECT_EQ(2, tree.client.Refs());
        node->Release();
    }
    EXPECT_EQ(1, tree.client.Refs());
    EXPECT_EQ(reinterpret_cast<ITarnClient*>(&tree.client), server->GetClient());
    EXPECT_EQ(7, server->GetIndex());
    // The index is padded to three digits in the name, so server 7 becomes connection007.
    EXPECT_EQ(L"connection007", connection->GetName());
    EXPECT_EQ(connection, connection->GetConnectionState().GetParent());
    EXPECT_EQ(tree.Network(), connection->GetParent());
    EXPECT_EQ(tree.appc->GetCore(), tree.Network()->GetParent());
    EXPECT_EQ(tree.appc.get(), tree.appc->GetCore()->GetParent());
    EXPECT_EQ(nullptr, tree.appc->GetParent());
}

TEST(EngineTree, TheCamerasAreTheServersVideoChannelsAndCountOnTheClient) {
    // The second argument clears the seams, so the tree builds its own cameras. No recording parts
    // exist in this mode, and tree.Parts would return null.
    EngineTree tree(nullptr, false);
    ITarnServer* server = tree.Server(3)->GetInterface();
    ASSERT_EQ(32, server->GetVideoChannelCount());
    CAppcCore* core = tree.appc->GetCore();
    for (int i = 0; i < 32; ++i) {
        ITarnVideoChannel* channel = server->GetVideoChannel(i);
        ASSERT_NE(nullptr, channel) << "camera " << i;
        // The same camera is reached by two routes, the server's public channel list and the
        // core's lookup by server and camera. Both must give the same interface pointer.
        EXPECT_EQ(core->GetCamera(3, i)->GetInterface(), channel) << "camera " << i;
    }
    ITarnVideoChannel* channel = server->GetVideoChannel(5);
    EXPECT_EQ(2u, channel->AddRef());
    EXPECT_EQ(2, tree.client.Refs());
    EXPECT_EQ(1u, channel->Release());
    EXPECT_EQ(1, tree.client.Refs()) << "Release never frees the camera";
    // Valid servers are 0 to 15 and valid cameras 0 to 31. These calls step just past each end:
    // server 16, server -1 and camera 32.
    EXPECT_EQ(nullptr, core->GetCamera(16, 0));
    EXPECT_EQ(nullptr, core->GetCamera(-1, 0));
    EXPECT_EQ(nullptr, core->GetCamera(3, 32));
    EXPECT_NE(nullptr, tree.Server(3)->GetConnectionState().GetVideo());
    EXPECT_NE(nullptr, tree.Network()->GetEvents()) << "the event listener is the network's first node";
    // Nothing is checked after these calls; they show that a tree with its own cameras gets
    // through a start and a stop.
    tree.Start();
    tree.Stop();
}

TEST(EngineTree, LookupsOutsideTheirRangeGiveNull) {
    EngineTree tree;
    EXPECT_EQ(16, tree.Network()->GetConnectionCount());
    EXPECT_EQ(nullptr, tree.Network()->GetConnection(-1));
    EXPECT_EQ(nullptr, tree.Network()->GetConnection(16));
    EXPECT_NE(nullptr, tree.Network()->GetEvents());
    ITarnServer* server = tree.Server(0)->GetInterface();
    EXPECT_EQ(32, server->GetVideoChannelCount());
    EXPECT_EQ(32, server->GetAudioChannelCount());
    EXPECT_EQ(32, server->GetInputCount());
    EXPECT_EQ(32, server->GetOutputCount());
    EXPECT_EQ(nullptr, server->GetVideoChannel(-1));
    EXPECT_EQ(nullptr, server->GetVideoChannel(32));
    EXPECT_EQ(nullptr, server->GetInput(32));
    EXPECT_EQ(nullptr, server->GetAudioChannel(-1));
    // The public getter must hand out the very notifier held by the connection's status, since a
    // client that registers on any other object would miss the state changes.
    EXPECT_EQ(tree.Server(0)->GetStatus().StateNotifier().GetCallbackExNotifier(), server->GetStateNotifier());
    EXPECT_EQ(1, tree.appc->GetCore()->SetStatusText(16, L"x", FALSE)) << "no such server";
}

TEST(EngineTables, SlotsInTheirPublishedOrder) {
    // SlotOf gives a virtual method's position in its table. ITarnServer begins at 3 because
    // IUnknown takes slots 0 to 2, while the node classes begin at 0 with Start. Adding, removing
    // or moving a virtual method shifts every later slot, and callers built against the old order
    // would then call the wrong method.
    struct Slot { int got; int expected; const char* name; } slots[] = {
        {SlotOf(&ITarnServer::GetIndex), 3, "GetIndex"}, {SlotOf(&ITarnServer::GetClient), 4, "GetClient"},
        {SlotOf(&ITarnServer::Connect), 5, "Connect"}, {SlotOf(&ITarnServer::Disconnect), 6, "Disconnect"},
        {SlotOf(&ITarnServer::GetHost), 7, "GetHost"}, {SlotOf(&ITarnServer::GetPort), 8, "GetPort"},
        {SlotOf(&ITarnServer::GetUser), 9, "GetUser"}, {SlotOf(&ITarnServer::GetPassword), 10, "GetPassword"},
        {SlotOf(&ITarnServer::GetArchiveFlag), 11, "GetArchiveFlag"}, {SlotOf(&ITarnServer::GetState), 12, "GetState"},
        {SlotOf(&ITarnServer::GetStateNotifier), 13, "GetStateNotifier"},
        {SlotOf(&ITarnServer::GetServerName), 14, "GetServerName"},
        {SlotOf(&ITarnServer::GetSecondsLeft), 15, "GetSecondsLeft"},
        {SlotOf(&ITarnServer::GetArchBrowser), 16, "GetArchBrowser"},
        {SlotOf(&ITarnServer::GetVideoChannelCount), 17, "GetVideoChannelCount"},
        {SlotOf(&ITarnServer::GetVideoChannel), 18, "GetVideoChannel"},
        {SlotOf(&ITarnServer::GetInputCount), 19, "GetInputCount"}, {SlotOf(&ITarnServer::GetInput), 20, "GetInput"},
        {SlotOf(&ITarnServer::GetOutputCount), 21, "GetOutputCount"}, {SlotOf(&ITarnServer::GetOutput), 22, "GetOutput"},
        {SlotOf(&ITarnServer::GetAudioChannelCount), 23, "GetAudioChannelCount"},
        {SlotOf(&ITarnServer::GetAudioChannel), 24, "GetAudioChannel"},
        // Primary tables of the nodes.
        {SlotOf(&CAppObjectEx::Start), 0, "Start"}, {SlotOf(&CAppObjectEx::Stop), 1, "Stop"},
        {SlotOf(&CAppObjectEx::DeletingDestructor), 2, "deleting destructor"},
        {SlotOf(&CAppObjectEx::GetParent), 3, "GetParent"},
        {SlotOf(&CAppc::GetCore), 4, "CAppc::GetCore"},
        {SlotOf(&CAppc::NonDelegatingQueryInterface), 5, "CAppc query"},
        {SlotOf(&CAppcCore::GetAppc), 4, "CAppcCore parent"}, {SlotOf(&CAppcCore::GetNetwork), 5, "GetNetwork"},
        {SlotOf(&CAppcCore::NonDelegatingQueryInterface), 6, "CAppcCore query"},
        {SlotOf(&CAppcCoreNetwork::GetCore), 4, "network parent"},
        {SlotOf(&CAppcCoreNetwork::NonDelegatingQueryInterface), 5, "network query"},
        {SlotOf(&CAppcCoreNetwork::GetConnectionCount), 6, "GetConnectionCount"},
        {SlotOf(&CAppcCoreNetwork::GetConnection), 7, "GetConnection"},
        {SlotOf(&CAppcCoreNetwork::GetEvents), 8, "GetEvents"},
        {SlotOf(&CAppcCoreConnection::GetNetwork), 4, "connection parent"},
        {SlotOf(&CAppcCoreConnection::NonDelegatingQueryInterface), 5, "connection query"},
        {SlotOf(&CAppcCoreConnectionState::NonDelegatingQueryInterface), 4, "state query"},
        {SlotOf(&CAppcCoreConnectionState::GetStatus), 5, "GetStatus"},
        {SlotOf(&CAppcCoreConnectionState::GetInout), 6, "GetInout"},
        {SlotOf(&CAppcCoreConnectionState::GetVideo), 7, "GetVideo"},
        {SlotOf(static_cast<CAppObjectEx* (STDMETHODCALLTYPE CAppcCoreConnectionState::*)()>(
                    &CAppcCoreConnectionState::GetAudio)), 8, "GetAudio"},
        {SlotOf(&CAppcCoreConnectionState::GetProtocols), 9, "first protocols"},
        {SlotOf(&CAppcCoreConnectionState::GetSecondProtocols), 10, "second protocols"},
        {SlotOf(&CTimerProxy<CAppcCore>::Invoke), 3, "timer Invoke"},
        {SlotOf(&CTimerProxy<CAppcCore>::NonDelegatingQueryInterface), 4, "timer query"},
        {SlotOf(&CCallbackProxyBase::Invoke), 3, "callback Invoke"},
        {SlotOf(&CCallbackProxyBase::BeforeCall), 4, "before-call hook"},
        {SlotOf(&CCallbackProxyBase::AfterCall), 5, "after-call hook"},
        {SlotOf(&CCallbackProxyBase::NonDelegatingQueryInterface), 6, "callback query"},
    };
    for (const Slot& s : slots) EXPECT_EQ(s.expected, s.got) << s.name;
}

// Receives the calls of both proxy kinds. The proxies keep a plain pointer to it, so it must
// outlive them; the test declares it first for that reason.
struct ProxyTarget {
    void Tick() { ++ticks; }
    void Keyed(int key) { keys.push_back(key); }
    int ticks = 0;
    std::vector<int> keys;
};

TEST(EngineProxies, CallTheirHandlerAndAnswerOnlyTheCallbackInterface) {
    CTarnTaskQueue ui(nullptr);
    ProxyTarget target;
    // The template arguments name which Invoke arguments reach the handler. Only the second is
    // marked int, so Keyed gets the key and the rest are dropped.
    CCallbackProxy<ProxyTarget, _not_used_, int, _not_used_, _not_used_, _not_used_> keyed(&ui, &target,
                                                                                        &ProxyTarget::Keyed);
    // The handler takes the key's low 32 bits.
    keyed.Invoke(nullptr, 0x123456789LL, nullptr, 0, 0, 0, 0);
    // The first key, 0x123456789, loses its top digit and arrives as 0x23456789. For -2 the low 32
    // bits are 0xFFFFFFFE, which read as an int is still -2.
    keyed.Invoke(nullptr, -2, nullptr, 0, 0, 0, 0);
    EXPECT_EQ((std::vector<int>{0x23456789, -2}), target.keys);
    void* out = reinterpret_cast<void*>(kSentinel);
    EXPECT_EQ(S_OK, keyed.QueryInterface(IID_ICallbackEx, &out));
    EXPECT_EQ(static_cast<void*>(static_cast<ICallbackEx*>(&keyed)), out);
    // The proxy starts at count 0, so the one reference comes from the successful query. Releasing
    // it brings back 0, and the stack object lives on.
    EXPECT_EQ(1, keyed.RefCount());
    EXPECT_EQ(0u, keyed.Release()) << "never freed";
    out = reinterpret_cast<void*>(kSentinel);
    EXPECT_EQ(E_NOINTERFACE, keyed.QueryInterface(IID_ITaskQueue, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(static_cast<ITaskQueue*>(&ui), keyed.GetDispatcher());

    // The scheduler's count is compared with this baseline, not with a fixed number, so references
    // held by others do not matter.
    LONG before = ui.RefCount();
    {
        CTimerProxy<ProxyTarget> timer(&ui, &target, &ProxyTarget::Tick);
        EXPECT_EQ(before + 1, ui.RefCount()) << "the timer holds the scheduler";
        ASSERT_TRUE(timer.Arm(10));
        ASSERT_TRUE(PumpUntil([&] { return target.ticks == 1; }, 3000));
        // The first wait ends as soon as one tick arrives. Pumping for another 100 ms, ten times
        // the armed delay, gives a repeating timer the chance to show itself.
        PumpUntil([] { return false; }, 100);
        EXPECT_EQ(1, target.ticks) << "one-shot";
        // One minute is far longer than the test runs, so the call is still waiting when the timer
        // leaves its scope. The destructor must then withdraw it, or the scheduler would later
        // call a dead object.
        timer.Arm(60000);
        EXPECT_EQ(1u, ui.TimedCalls());
    }
    EXPECT_EQ(0u, ui.TimedCalls()) << "a destroyed timer leaves no waiting call";
    EXPECT_EQ(before, ui.RefCount());
}

TEST(CoreTick, CleansTheFramePoolAtTheFirstTickThenAfterTheInterval) {
    // The setting is in seconds: "3" gives 3000 ms. With 3000 or the default 10000 only the
    // clean-up of the first tick falls inside the 2500 ms window, so both expect 1. Zero turns
    // cleaning off.
    struct Case { const char* setting; DWORD intervalMs; LONG cleanupsIn2500Ms; } cases[] = {
        {nullptr, 10000, 1}, {"0", 0, 0}, {"3", 3000, 1}};
    for (const Case& c : cases) {
        // The setting has to be in place before the tree is built, because the interval is already
        // checked before Start.
        WriteSetting("KELS", "frame_pool_cleanup_interval", c.setting);
        EngineTree tree;
        EXPECT_EQ(c.intervalMs, tree.appc->GetCore()->GetCleanupIntervalMs()) << (c.setting ? c.setting : "default");
        tree.Start();
        const DWORD start = GetTickCount();
        // The unsigned difference stays right even if the tick counter wraps round. The 3000 ms
        // limit lies above the 2500 ms target, so the condition normally ends the wait.
        PumpUntil([&] { return GetTickCount() - start > 2500; }, 3000);
        EXPECT_EQ(c.cleanupsIn2500Ms, tree.allocator.Cleanups()) << (c.setting ? c.setting : "default");
        tree.Stop();
        // The count is read after Stop, so a clean-up made before or during the stop is not
        // mistaken for one that came after it.
        const LONG after = tree.allocator.Cleanups();
        PumpUntil([] { return false; }, 1500);
        EXPECT_EQ(after, tree.allocator.Cleanups()) << "Stop cancels the tick";
    }
    // Removes the settings file so that later tests run with the defaults again.
    WriteSetting("KELS", "frame_pool_cleanup_interval", nullptr);
}

TEST(CoreStatusTexts, EachConnectionStateShowsItsTextOnEveryCamera) {
    EngineTree tree;
    tree.Start();
    // The test drives the status object directly, with no server or socket involved, and watches
    // what the core shows on the cameras.
    CConnectionStatus& status = tree.Server(3)->GetStatus();
    CRecordingParts* parts = tree.Parts(3);
    // The code passed with the text is 1 while connecting or connected and 0 after an expiry or
    // another failure.
    struct Step { const char* what; const wchar_t* text; int code; } steps[] = {
        {"connecting", L"Connecting ...", 1}, {"connected", L"Connected", 1},
        {"expired", L"Connection has expired.", 0}, {"connecting", L"Connecting ...", 1},
        {"failed 22", L"Error", 0}};
    // Number of rounds already seen. The history grows only when camera 31, the last of a round,
    // gets its text, so a larger size means that all 32 cameras have been served.
    size_t shown = 0;
    for (const Step& s : steps) {
        const std::string what = s.what;
        if (what == "connecting") {
            // The second "connecting" step follows a failure, so the status is first taken back to
            // idle.
            status.Reset();
            status.SetConnecting();
        } else if (what == "connected") {
            // Both logins, 0 and 1, are reported before the connected text is expected.
            status.SetLoggedIn(0);
            status.SetLoggedIn(1);
        } else if (what == "expired") {
            // The failure code picks the text: 1931 shows the expiry message, while 22 in the last
            // step gives the plain "Error".
            status.SetFailed(1931);
        } else {
            status.SetFailed(22);
        }
        ASSERT_TRUE(PumpUntil([&] { return parts->TextHistory().size() > shown; })) << what;
        // A reset before connecting shows nothing: the idle state has no text.
        PumpUntil([] { return false; }, 100);
        // Taken after the extra pumping, so a late round counts for this step and cannot satisfy
        // the wait of the next one.
        shown = parts->TextHistory().size();
        EXPECT_EQ(std::wstring(s.text), parts->TextHistory().back()) << what;
        std::map<int, std::wstring> texts = parts->StatusTexts();
        std::map<int, int> codes = parts->StatusCodes();
        ASSERT_EQ(32u, texts.size());
        for (int i = 0; i < 32; ++i) {
            EXPECT_EQ(std::wstring(s.text), texts[i]) << what << " camera " << i;
            EXPECT_EQ(s.code, codes[i]) << what << " camera " << i;
        }
    }
    status.Reset();
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(shown, parts->TextHistory().size()) << "idle shows no text";
    EXPECT_TRUE(tree.Parts(2)->TextHistory().empty()) << "other servers' cameras stay untouched";
}

TEST(ServerParameters, ConnectStoresTheRequestAndTheGettersReadIt) {
    EngineTree tree;
    tree.Start();
    ITarnServer* server = tree.Server(0)->GetInterface();
    // GetHost must overwrite this marker: TakeBstr frees whatever it is given, and freeing the
    // marker would be an error.
    BSTR text = reinterpret_cast<BSTR>(static_cast<UINT_PTR>(kSentinel));
    EXPECT_EQ(9000, server->GetPort()) << "nothing stored";
    server->GetHost(&text);
    // TakeBstr turns a null BSTR into "<null>", so this also proves that the getter returns a
    // real, empty string when nothing is stored.
    EXPECT_EQ("", TakeBstr(text));
    server->GetHost(nullptr);   // writes nothing, and does not crash

    CTestBstr host("127.0.0.1"), user("operator"), password("pa55");
    // Port 9 (discard) on loopback: the attempt fails, the request stays.
    server->Connect(host, 9000, user, password, 8, 1);
    // Connect has already stored the request when it returns. The display name is built as
    // user@host:port, with " (arch)" added for this request; the plain request further down gets
    // no suffix.
    const ConnectParams params = tree.Server(0)->GetStatus().GetConnectParams();
    EXPECT_EQ("operator@127.0.0.1:9000 (arch)", params.displayName);
    EXPECT_EQ("9000", params.portText);
    EXPECT_EQ(8, params.modeFlags);
    EXPECT_EQ(0, params.option);
    EXPECT_EQ(9000, server->GetPort());
    EXPECT_EQ(1, server->GetArchiveFlag());
    server->GetHost(&text);
    EXPECT_EQ("127.0.0.1", TakeBstr(text));
    server->GetUser(&text);
    EXPECT_EQ("operator", TakeBstr(text));
    server->GetPassword(&text);
    EXPECT_EQ("pa55", TakeBstr(text));
    EXPECT_TRUE(tree.Server(0)->HasStoredRequest());
    EXPECT_TRUE(tree.Server(0)->HasSocketThreads());

    // Connecting again without a Disconnect replaces the stored request. With every string empty
    // and port 0, the display name shrinks to its separators, "@:0".
    server->Connect(nullptr, 0, nullptr, nullptr, 2, 0);   // NULL strings read as empty
    EXPECT_EQ("@:0", tree.Server(0)->GetStatus().GetConnectParams().displayName);
    server->Disconnect();
    EXPECT_FALSE(tree.Server(0)->HasStoredRequest());
    EXPECT_FALSE(tree.Server(0)->HasSocketThreads());
    EXPECT_EQ(1, server->GetState());
    // The last request stored port 0, so reading 9000 here proves that the default came back and
    // is not a leftover.
    EXPECT_EQ(9000, server->GetPort()) << "Disconnect resets the stored parameters";
    server->GetUser(&text);
    EXPECT_EQ("", TakeBstr(text));
}

// Records the module state current on the calling thread at every call.
class CModuleStateProbe : public CStandInClient, public ICallbackEx {
public:
    // Both bases bring in the IUnknown methods. Forwarding all three to CStandInClient gives the
    // probe a single count and one answer to queries, whichever base it is called through.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return CStandInClient::QueryInterface(iid, out); }
    ULONG STDMETHODCALLTYPE AddRef() override { return CStandInClient::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CStandInClient::Release(); }
    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG, IUnknown*, DWORD state, DWORD, DWORD, DWORD) override {
        // Calls on other threads are ignored. The checks concern only the thread that made the
        // probe, and m_seen can do without a lock because one thread alone touches it.
        if (GetCurrentThreadId() == m_hostThread) m_seen.push_back({static_cast<int>(state), GetCurrentModuleState()});
        return 0;
    }
    // Set when the probe is constructed, so the probe has to be created on the thread that calls
    // Connect and Disconnect.
    DWORD m_hostThread = GetCurrentThreadId();
    std::vector<std::pair<int, CModuleState*>> m_seen;
};

TEST(ServerModuleState, ConnectAndDisconnectRunInTheLibrarysModuleState) {
    EngineTree tree;
    ITarnServer* server = tree.Server(2)->GetInterface();
    CModuleStateProbe probe;
    server->GetStateNotifier()->Register(&probe, nullptr, 0);
    CModuleState* caller = GetCurrentModuleState();
    // If the two module states were the same, the later checks would pass without proving any
    // switch, so the test ends here in that case.
    ASSERT_NE(GetLibraryModuleState(), caller);
    CTestBstr empty("");
    server->Connect(empty, 9000, empty, empty, 2, 0);   // the notifier fires 2 on this thread
    EXPECT_EQ(caller, GetCurrentModuleState()) << "the caller's state is back";
    server->Disconnect();   // the reset fires 1 on this thread
    EXPECT_EQ(caller, GetCurrentModuleState());
    // Other states may be reported between the two calls. The test therefore fixes only the first,
    // 2 from Connect, and the last, 1 from Disconnect, and asks for at least those two.
    ASSERT_GE(probe.m_seen.size(), 2u);
    EXPECT_EQ(2, probe.m_seen.front().first);
    EXPECT_EQ(1, probe.m_seen.back().first);
    for (const auto& s : probe.m_seen) EXPECT_EQ(GetLibraryModuleState(), s.second) << "state " << s.first;
    // The probe is declared after the tree and dies before it, so it must be unregistered here or
    // the notifier would keep a pointer to a dead object.
    server->GetStateNotifier()->Unregister(&probe, nullptr, 0);
}

TEST(ServerStreamState, EachStateGivesTheCamerasTheirStreamCodeOutsideStreamMode) {
    // A code of -1 means that no stream code may be set at all, which is expected in mode 8. The
    // last field tells whether all 32 cameras get the code or just the present ones.
    struct Case { int modeFlags; const char* step; int code; bool everyCamera; } cases[] = {
        {2, "connected", 2, false}, {2, "failed", 3, false}, {2, "idle", 0, true},
        {8, "connected", -1, false}, {8, "failed", -1, false}};
    for (const Case& c : cases) {
        EngineTree tree;
        tree.Start();
        CRecordingParts* parts = tree.Parts(5);
        // 0x105 is binary 1 0000 0101, so bits 0, 2 and 8 are set.
        parts->SetPresentMask(0x00000105);   // cameras 0, 2 and 8
        CConnectionStatus& status = tree.Server(5)->GetStatus();
        ConnectParams params;
        params.modeFlags = c.modeFlags;
        // The mode must be stored before the state changes, because it decides whether the change
        // touches the cameras.
        status.SetConnectParams(params, 0);
        status.SetConnecting();
        // Connecting may set stream codes of its own. They are given time to arrive and are then
        // cleared, so the records below come from the tested step alone.
        PumpUntil([] { return false; }, 200);
        parts->ClearRecords();
        const std::string step = c.step;
        if (step == "connected") {
            status.SetLoggedIn(0);
            status.SetLoggedIn(1);
        } else if (step == "failed") {
            status.SetFailed(5);
        } else {
            status.Reset();   // also the stored mode goes back to its default (2)
        }
        // A fixed wait is used because some cases expect no call, and the absence of a call gives
        // no condition to wait for.
        PumpUntil([] { return false; }, 300);
        std::map<int, int> states = parts->StreamStates();
        if (c.code < 0) {
            EXPECT_TRUE(states.empty()) << "stream mode: the stream connections set the codes; " << step;
            continue;
        }
        if (c.everyCamera) {
            // Going idle resets absent cameras too, so the records hold all 32 cameras and not
            // just the three in the mask.
            EXPECT_EQ(32u, states.size()) << step;
        } else {
            EXPECT_EQ((std::map<int, int>{{0, c.code}, {2, c.code}, {8, c.code}}), states) << step;
        }
        for (const auto& s : states) EXPECT_EQ(c.code, s.second) << step << " camera " << s.first;
    }
}

}  // namespace
