// A server that sends well-formed status reports as fast as the links take
// them: the host's dispatched subscriptions to the state records cost the
// UI thread one call per object that changed, however many reports came.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <tarn/audio.h>
#include <tarn/camera.h>
#include <tarn/inout.h>

#include "engine/inout/appc_core_input.h"
#include "connected_server_fixture.h"
#include "counting_callback.h"

namespace {

// An input value that only the end marker carries: the flood's values are 0.
constexpr BYTE kMarkValue = 77;

std::string Hex(const std::vector<BYTE>& bytes) { return HexOf(bytes.data(), bytes.size()); }

std::vector<BYTE> Le32(std::vector<BYTE> bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
    return bytes;
}

// "link:type:hex" for the director's flood.
std::string Spec(int link, int type, const std::vector<BYTE>& payload) {
    return " " + std::to_string(link) + ":" + std::to_string(type) + ":" + Hex(payload);
}

std::vector<BYTE> Named(BYTE index, const char* name, size_t size) {
    std::vector<BYTE> payload(size, 0);
    payload[0] = index;
    for (size_t i = 0; name[i] && 1 + i < size; ++i) payload[1 + i] = static_cast<BYTE>(name[i]);
    return payload;
}

class StatusFloodTest : public ConnectedServerTest {
protected:
    // One subscription, dispatched to the UI queue as a host would make it.
    void Subscribe(INotifyCallbackEx* notifier) {
        ASSERT_NE(nullptr, notifier);
        counters.emplace_back(new CCountingCallback);
        notifier->RegisterEx(counters.back().get(), nullptr, 0, ui, TRUE);
        notifiers.push_back(notifier);
    }
    void TearDown() override {
        for (size_t i = 0; i < notifiers.size(); ++i) notifiers[i]->Unregister(counters[i].get(), nullptr, 0);
        ConnectedServerTest::TearDown();
    }
    LONG Deliveries() const {
        LONG sum = 0;
        for (const auto& c : counters) sum += c->Calls();
        return sum;
    }
    // "camera 0: 1, input 0: 2, ..." in subscription order.
    std::string CallsText() const {
        static const char* const kinds[] = {"camera", "input", "output", "audio"};
        std::string text;
        for (size_t i = 0; i < counters.size(); ++i)
            text += std::string(i ? ", " : "") + kinds[i % 4] + " " + std::to_string(i / 4) + ": " +
                    std::to_string(counters[i]->Calls());
        return text;
    }
    int Reached() const {
        int reached = 0;
        for (const auto& c : counters) reached += c->Calls() > 0;
        return reached;
    }

    std::vector<std::unique_ptr<CCountingCallback>> counters;
    std::vector<INotifyCallbackEx*> notifiers;
};

TEST_F(StatusFloodTest, TheUiThreadRunsOneCallPerChangedObjectNotPerReport) {
    ASSERT_NO_FATAL_FAILURE(
        ConnectWith(25, "live=0xffffffff inputs=0xffffffff outputs=0xffffffff audio=0xffffffff"));
    for (int i = 0; i < 32; ++i) {
        Subscribe(connection->GetVideoChannel(i)->GetStateNotifier());
        Subscribe(connection->GetInput(i)->GetStateNotifier());
        Subscribe(connection->GetOutput(i)->GetOnNotifier());
        Subscribe(connection->GetAudioChannel(i)->GetStateNotifier());
    }
    Settle();
    for (auto& c : counters) c->Clear();

    // Every kind of status report, each value changing from one report to
    // the next, for every object.
    std::string specs;
    const std::vector<BYTE> ones(20, 0xFF), zeros(28, 0);
    std::vector<BYTE> allSet = ones;
    allSet.resize(28, 0);
    specs += Spec(controlLink, 43, allSet) + Spec(controlLink, 43, zeros);
    for (uint32_t index = 0; index < 32; ++index) {
        for (uint32_t code : {10u, 11u, 12u, 13u, 20u, 21u, 22u, 23u})
            specs += Spec(controlLink, 10, Le32(Le32({}, code), index));
        std::vector<BYTE> values(85, 0);
        values[0] = static_cast<BYTE>(index);
        specs += Spec(controlLink, 33, values);
        for (const char* name : {"East", "West"}) {
            std::vector<BYTE> info(35, 0);
            info[0] = static_cast<BYTE>(index);
            info[1] = name[0] == 'E' ? 8 : 0;
            for (int i = 0; name[i]; ++i) info[5 + i] = static_cast<BYTE>(name[i]);
            specs += Spec(videoLink, 6, info);
            specs += Spec(videoLink, 8, Named(static_cast<BYTE>(index), name, 31));
            specs += Spec(videoLink, 9, Named(static_cast<BYTE>(index), name, 31));
        }
    }
    specs += Spec(videoLink, 7, Le32(Le32({}, 0xFFFFFFFF), 0xFFFFFFFF)) + Spec(videoLink, 7, std::vector<BYTE>(8, 0));

    // The host's UI thread is busy for the whole flood; the reports keep
    // coming in on the socket threads.
    director.m_pump = false;
    const int sent = director.CallInt("flood 10" + specs);
    ASSERT_GT(sent, 20000) << "the flood reached the links";
    // A last report on each link marks the end of what the client still has
    // to read; the UI thread stays busy until both arrived. Each marker sets
    // a value no report of the flood touches, so no state the flood passes
    // through (status masks are applied one camera after the other) can be
    // taken for it.
    std::vector<BYTE> marked(85, 0);
    marked[0] = 31;
    marked[5] = kMarkValue;   // the first of input 31's values
    director.Call("send " + std::to_string(controlLink) + " 33 " + Hex(marked));
    std::vector<BYTE> done(35, 0);
    done[0] = 31;
    memcpy(&done[5], "Done", 4);
    director.Call("send " + std::to_string(videoLink) + " 6 " + Hex(done));
    director.m_pump = true;
    ITarnVideoChannel* camera31 = connection->GetVideoChannel(31);
    CInputStatus* input31 = static_cast<CAppcCoreInput*>(connection->GetInput(31))->GetStatus();
    const DWORD start = GetTickCount();
    for (;;) {
        BSTR name = nullptr;
        camera31->GetName(&name);
        const bool named = name && std::wstring(name) == L"Done";
        SysFreeString(name);
        LONGLONG values[CInputStatus::kValueCount];
        input31->GetValues(values);
        if (named && values[0] == kMarkValue) break;
        ASSERT_LT(GetTickCount() - start, 60000u) << "the client never read the end of the flood";
        Sleep(10);
    }
    const int subscriptions = static_cast<int>(counters.size());
    const std::string backlog = std::to_string(ui->QueuedCalls()) + " calls and " +
                                std::to_string(ui->TimedCalls()) + " timed calls waited for the UI thread, " +
                                std::to_string(GetTickCount() - start) + " ms after the flood";
    Settle(1000);

    EXPECT_EQ(subscriptions, Reached()) << "every object that changed is delivered at least once";
    EXPECT_LE(Deliveries(), 2 * subscriptions) << sent << " reports; " << backlog
                                         << "; calls per subscription: " << CallsText();
    EXPECT_EQ(TARN_SERVER_CONNECTED, connection->GetState()) << "the connection outlives the flood";

    // A change after the flood reaches every subscriber once more.
    for (auto& c : counters) c->Clear();
    director.Call("send " + std::to_string(controlLink) + " 43 " + Hex(allSet));
    director.Call("send " + std::to_string(controlLink) + " 43 " + Hex(zeros));
    ASSERT_TRUE(PumpUntil([&] { return counters[0]->Calls() > 0; }));
    Settle();
    EXPECT_GE(counters[0]->Calls(), 1);
    EXPECT_LE(counters[0]->Calls(), 2);
}

}  // namespace
