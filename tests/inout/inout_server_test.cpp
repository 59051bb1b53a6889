// Inputs and outputs of one engine connection against the test recording
// server: the video messages 7, 8 and 9, the control messages 10 and 33,
// the resync order and SetState.
#include "connected_server_fixture.h"
#include "counting_callback.h"
#include "engine/server/appc_connection_parts.h"
#include "engine/inout/appc_core_inout.h"

namespace {

// Drives one connection from both ends: the director makes the server send messages and reports
// what it received, while the accessors show what the engine made of them. Delivery is
// asynchronous, so a test has to wait for an effect before it checks a value.
class InoutServerTest : public ConnectedServerTest {
protected:
    CAppcCoreInout* Inout() { return connection->GetParts().GetInoutNode(); }
    ITarnInput* Input(int i) { return connection->GetInput(i); }
    ITarnOutput* Output(int i) { return connection->GetOutput(i); }
    // Video and Control use separate links, and a marker on one says nothing about messages on the
    // other. That is why each link has its own Sync helper.
    void Video(const std::string& rest) { director.Call("send-msg " + std::to_string(videoLink) + " " + rest); }
    void Control(const std::string& rest) { director.Call("send-msg " + std::to_string(controlLink) + " " + rest); }
    // A marker message that the control link handles after everything sent
    // before it: once output 31 is on, earlier control messages are in.
    void SyncControl() {
        Control("MsgStateEvent code=10 index=31");
        ASSERT_TRUE(PumpUntil([&] { return Output(31)->IsOn() == 1; }));
        // Switching the output off again readies the marker for the next call. If it stayed on,
        // the next wait for 1 would end at once, before the earlier messages were handled.
        Control("MsgStateEvent code=11 index=31");
        ASSERT_TRUE(PumpUntil([&] { return Output(31)->IsOn() == 0; }));
    }
    void SyncVideo(const std::string& name) {
        // The name must differ from the one output 30 already has, as "one" and "two" do below. A
        // repeated name would satisfy the wait before the message arrived.
        Video("MsgOutputName output=30 name=" + name);
        ASSERT_TRUE(PumpUntil([&] { return Inout()->GetOutput(30)->GetStatus()->GetName() == name; }));
    }
};

TEST_F(InoutServerTest, ResyncAsksForPresentInputsThenOutputs) {
    // Mask 0x22 has bits 1 and 5 set, so inputs 1 and 5 are present; 0x1 is output 0.
    ConnectWith(25, "inputs=0x22 outputs=0x1");
    WaitMessages(videoLink, 11, 1);
    Settle();
    std::vector<std::string> resyncs;
    for (const std::string& sent : Sent(videoLink))
        if (sent.compare(0, 2, "5:") == 0) resyncs.push_back(sent);
    // The second byte is the object's index: 0201 and 0205 ask for inputs 1 and 5, 0300 for output
    // 0. Comparing whole vectors also fixes the order and rules out requests for absent objects.
    EXPECT_EQ((std::vector<std::string>{"5:0400", "5:0201", "5:0205", "5:0300"}), resyncs);
    EXPECT_EQ(1, Input(1)->IsPresent());
    EXPECT_EQ(1, Input(5)->IsPresent());
    EXPECT_EQ(0, Input(0)->IsPresent());
    EXPECT_EQ(1, Output(0)->IsPresent());
}

TEST_F(InoutServerTest, SetStateWaitsForTheServer) {
    ConnectWith(25, "outputs=0x2");
    Settle();
    // Empties the record so that Sent lists only what the SetState calls below cause.
    director.Call("clear " + std::to_string(controlLink));
    Output(1)->SetState(1);
    WaitMessages(controlLink, 22, 1);
    // The payload is the output index followed by the wanted state, so switching output 1 off
    // later sends 0100.
    EXPECT_EQ(std::vector<std::string>{"22:0101"}, Sent(controlLink));
    // The pause gives a flag that was wrongly set on sending, or soon after, time to show.
    Settle(200);
    EXPECT_EQ(0, Output(1)->IsOn()) << "the local flag waits for the server's state event";
    CCountingCallback on;
    Output(1)->GetOnNotifier()->Register(&on, nullptr, 0);
    Control("MsgStateEvent code=10 index=1");
    EXPECT_TRUE(PumpUntil([&] { return Output(1)->IsOn() == 1; }));
    EXPECT_EQ(1, on.Calls());
    // The callback is a local of this test, so it has to leave the notifier before it goes out of
    // scope.
    Output(1)->GetOnNotifier()->Unregister(&on, nullptr, 0);
    Output(1)->SetState(0);
    WaitMessages(controlLink, 22, 2);
    EXPECT_EQ((std::vector<std::string>{"22:0101", "22:0100"}), Sent(controlLink));

    connection->Disconnect();
    ASSERT_TRUE(PumpUntil([&] { return connection->GetState() == TARN_SERVER_IDLE; }));
    EXPECT_EQ(0, Output(1)->IsOn()) << "a disconnect resets the outputs";
    Output(1)->SetState(1);   // not connected: dropped
}

TEST_F(InoutServerTest, StateEventCodes) {
    ConnectWith(25);
    struct Case {
        int code, index;
        const char* what;       // which flag of which object
        int expected;
    } cases[] = {
        {10, 3, "output 3 on", 1},   {11, 3, "output 3 on", 0},   {12, 4, "input 4 active", 1},
        {13, 4, "input 4 active", 0}, {22, 6, "input 6 alarm", 1}, {23, 6, "input 6 alarm", 0},
        {15, 6, "input 6 alarm", 0},  {12, 40, "input 4 active", 0},
    };
    // The cases share one connection and build on each other: code 11 clears what 10 set, and 23
    // clears what 22 raised. Index 40 is beyond the 32 inputs and must leave input 4 inactive, as
    // code 13 left it.
    for (const Case& c : cases) {
        Control("MsgStateEvent code=" + std::to_string(c.code) + " index=" + std::to_string(c.index));
        SyncControl();
        const std::string what = c.what;
        // Starts at a value no case expects, so a mistyped description fails instead of passing
        // unnoticed.
        int got = -1;
        if (what == "output 3 on") got = Output(3)->IsOn();
        if (what == "input 4 active") got = Input(4)->IsActive();
        if (what == "input 6 alarm") got = Input(6)->GetAlarm();
        EXPECT_EQ(c.expected, got) << "after code " << c.code << " index " << c.index << ": " << what;
    }
    // Codes 23 and 15 ended the alarm itself, yet the latch outlives them.
    EXPECT_EQ(1, Inout()->GetInput(6)->GetStatus()->GetLatch()) << "code 22 latched the alarm";
}

TEST_F(InoutServerTest, VideoMessagesReachTheObjects) {
    ConnectWith(25);
    CCountingCallback alarms[32], states[32];
    for (int i = 0; i < 32; ++i) {
        Input(i)->GetAlarmNotifier()->Register(&alarms[i], nullptr, 0);
        Input(i)->GetStateNotifier()->Register(&states[i], nullptr, 0);
    }
    // Input bits 0 and 2 raise alarms; output bits 1 and 31 switch on. Bit 31 shows that the top
    // bit of the mask isn't lost.
    Video("MsgInoutState input_mask=0x5 output_mask=0x80000002");
    Video("MsgInputName input=3 name=Door");
    Video("MsgOutputName output=1 name=Siren");
    SyncVideo("one");
    for (int i = 0; i < 32; ++i) {
        // An alarm fires both notifiers, a new name only the state one. So input 0 counts 1 and 1,
        // input 3 counts 0 and 1, and input 1 counts 0 and 0.
        const int raised = i == 0 || i == 2 ? 1 : 0;
        EXPECT_EQ(raised, alarms[i].Calls()) << "alarm notifications of input " << i;
        EXPECT_EQ(raised + (i == 3 ? 1 : 0), states[i].Calls()) << "state notifications of input " << i;
    }
    EXPECT_EQ(1, Output(1)->IsOn());
    EXPECT_EQ(1, Output(31)->IsOn());
    BSTR name = nullptr;
    Input(3)->GetName(&name);
    EXPECT_STREQ(L"Door", name);
    // GetName hands over a string that the caller has to free.
    SysFreeString(name);
    name = nullptr;
    Output(1)->GetName(&name);
    EXPECT_STREQ(L"Siren", name);
    SysFreeString(name);

    const LONGLONG before = Inout()->GetInput(0)->GetStatus()->GetAlarmTime();
    // The check below needs a strictly later time, so the clock must have moved on between the two
    // masks.
    Sleep(30);
    Video("MsgInoutState input_mask=0x5 output_mask=0x80000002");
    SyncVideo("two");
    EXPECT_EQ(1, alarms[0].Calls()) << "the same mask again fires nothing";
    EXPECT_GT(Inout()->GetInput(0)->GetStatus()->GetAlarmTime(), before) << "but refreshes the alarm time";
    for (int i = 0; i < 32; ++i) {
        Input(i)->GetAlarmNotifier()->Unregister(&alarms[i], nullptr, 0);
        Input(i)->GetStateNotifier()->Unregister(&states[i], nullptr, 0);
    }
}

TEST_F(InoutServerTest, InputValuesFireEvenWhenUnchanged) {
    ConnectWith(25);
    CCountingCallback values;
    Inout()->GetInput(2)->GetStatus()->ValuesNotifier().GetCallbackExNotifier()->Register(&values, nullptr, 0);
    // u8 index 2, four unread bytes, ten little-endian int64: 1, -1, 0, ...
    std::string payload = "02" "00000000" "0100000000000000" "ffffffffffffffff";
    // Eight zeros complete the ten values: 1 + 4 + 10 * 8 = 85 bytes in all.
    for (int i = 2; i < 10; ++i) payload += "0000000000000000";
    director.Call("send " + std::to_string(controlLink) + " 33 " + payload);
    // The second, identical message is the point of the test: it must still be counted.
    director.Call("send " + std::to_string(controlLink) + " 33 " + payload);
    SyncControl();
    EXPECT_EQ(2, values.Calls());
    LONGLONG got[10];
    Inout()->GetInput(2)->GetStatus()->GetValues(got);
    EXPECT_EQ(1, got[0]);
    EXPECT_EQ(-1, got[1]);
    Inout()->GetInput(2)->GetStatus()->ValuesNotifier().GetCallbackExNotifier()->Unregister(&values, nullptr, 0);
}

}  // namespace
