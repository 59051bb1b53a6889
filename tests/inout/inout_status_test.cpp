// Input and output state records and the inout node without a connection.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <oleauto.h>

#include "counting_callback.h"
#include "engine/inout/appc_core_inout.h"
#include "tarn_test_util.h"

namespace {

// Counters on an input's alarm, active, any-change and values notifiers.
struct InputCounters {
    // Counter i belongs to notifier i, and Counts prints the counters in that order. The digits
    // are only readable by position while each count stays below 10.
    explicit InputCounters(CInputStatus& status) : s(status) {
        for (int i = 0; i < 4; ++i) Notifier(i)->Register(&c[i], nullptr, 0);
    }
    // Needs the status to be still alive. The tests declare the counters after the status, so they
    // are destroyed first.
    ~InputCounters() {
        for (int i = 0; i < 4; ++i) Notifier(i)->Unregister(&c[i], nullptr, 0);
    }
    INotifyCallbackEx* Notifier(int i) {
        CNotify* n[] = {&s.AlarmNotifier(), &s.ActiveNotifier(), &s.AnyNotifier(), &s.ValuesNotifier()};
        return n[i]->GetCallbackExNotifier();
    }
    // alarm, active, any, values
    std::string Counts() const {
        std::string out;
        for (const CCountingCallback& one : c) out += std::to_string(one.Calls());
        return out;
    }
    CInputStatus& s;
    CCountingCallback c[4];
};

TEST(InputStatus, AlarmLatchAndReset) {
    CInputStatus status;
    InputCounters counters(status);
    EXPECT_EQ(0, status.GetAlarmTime());
    status.SetAlarm(1);
    EXPECT_NE(0, status.GetAlarmTime());
    status.SetAlarm(0);
    // Raising and ending the alarm each fire alarm and any-change, hence 2, 0, 2, 0.
    EXPECT_EQ("2020", counters.Counts());
    EXPECT_EQ(0, status.GetAlarm());
    EXPECT_EQ(1, status.GetLatch()) << "the latch keeps every alarm since the last reset";
    // The alarm is already off, so only the latch and the alarm time are left to clear. That adds
    // one any-change and no alarm call.
    status.Reset();
    EXPECT_EQ("2030", counters.Counts()) << "the reset clears the latch and fires any-change";
    EXPECT_EQ(0, status.GetLatch());
    EXPECT_EQ(0, status.GetAlarmTime());
    status.Reset();
    EXPECT_EQ("2030", counters.Counts()) << "a second reset has nothing to fire";
}

TEST(InputStatus, SettersAndResetFireWhatChanged) {
    CInputStatus status;
    InputCounters counters(status);
    status.SetActive(1);
    status.SetActive(1);
    status.SetPresent(1);
    status.SetName("Door");
    status.SetName("Door");
    // Active fired once, and any-change three times: for active, present and name. The repeated
    // active and name calls changed nothing and fired nothing.
    EXPECT_EQ("0130", counters.Counts());
    const LONGLONG values[10] = {1, -2, 3, 0, 0, 0, 0, 0, 0, 0x7FFFFFFFFFFFFFFFLL};
    // SetValues moves only the last digit; any-change stays at 3.
    status.SetValues(values);
    status.SetValues(values);
    EXPECT_EQ("0132", counters.Counts()) << "the values notifier fires even with unchanged values";
    LONGLONG got[10];
    status.GetValues(got);
    EXPECT_EQ(0x7FFFFFFFFFFFFFFFLL, got[9]);
    // Gives the alarm something to reset as well. The counters are then cleared, so the digits
    // below come from Reset alone.
    status.SetAlarm(1);
    counters.c[0].Clear();
    counters.c[1].Clear();
    counters.c[2].Clear();
    counters.c[3].Clear();
    status.Reset();
    // Alarm, active, presence and name all go back at once, yet any-change fires a single time.
    EXPECT_EQ("1111", counters.Counts()) << "alarm, active, then one any-change, then values";
    EXPECT_EQ("", status.GetName());
    EXPECT_EQ(0, status.GetPresent());
}

TEST(OutputStatus, NotifiersAndReset) {
    COutputStatus status;
    CCountingCallback on, present;
    status.OnNotifier().GetCallbackExNotifier()->Register(&on, nullptr, 0);
    status.PresentNotifier().GetCallbackExNotifier()->Register(&present, nullptr, 0);
    status.Reset();
    EXPECT_EQ(0, on.Calls() + present.Calls()) << "the reset of an empty output fires nothing";
    status.SetOn(1);
    status.SetOn(1);
    status.SetName("Siren");
    status.SetPresent(1);
    EXPECT_EQ(1, on.Calls());
    EXPECT_EQ(2, present.Calls()) << "name and presence share the present notifier";
    // Presence and name are cleared together, so the shared notifier goes from 2 to 3, not to 4.
    status.Reset();
    EXPECT_EQ(2, on.Calls());
    EXPECT_EQ(3, present.Calls());
    status.OnNotifier().GetCallbackExNotifier()->Unregister(&on, nullptr, 0);
    status.PresentNotifier().GetCallbackExNotifier()->Unregister(&present, nullptr, 0);
}

TEST(AppcCoreInout, MasksReachEveryObject) {
    CAppcCoreInout inout(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(32, inout.GetInputCount());
    EXPECT_EQ(32, inout.GetOutputCount());
    // Valid indexes run from 0 to 31; anything outside gives a null pointer, so callers have to
    // check.
    EXPECT_EQ(nullptr, inout.GetInput(-1));
    EXPECT_EQ(nullptr, inout.GetInput(32));
    EXPECT_EQ(nullptr, inout.GetOutput(32));
    CCountingCallback alarms[32];
    for (int i = 0; i < 32; ++i) inout.GetInput(i)->GetAlarmNotifier()->Register(&alarms[i], nullptr, 0);
    // 0x5 is 1 + 4, bits 0 and 2. Every input has its own counter, so an alarm raised on a wrong
    // one is caught too.
    inout.SetInputAlarmMask(0x5);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(i == 0 || i == 2 ? 1 : 0, alarms[i].Calls()) << "input " << i;
    const LONGLONG first = inout.GetInput(2)->GetStatus()->GetAlarmTime();
    Sleep(30);
    inout.SetInputAlarmMask(0x5);
    EXPECT_EQ(1, alarms[0].Calls()) << "the same mask again changes nothing";
    EXPECT_GT(inout.GetInput(2)->GetStatus()->GetAlarmTime(), first) << "but refreshes the alarm time";
    // Input 1 is outside the mask, so its alarm time was never stamped.
    EXPECT_EQ(0, inout.GetInput(1)->GetStatus()->GetAlarmTime());
    for (int i = 0; i < 32; ++i) inout.GetInput(i)->GetAlarmNotifier()->Unregister(&alarms[i], nullptr, 0);

    // Bits 0 and 31 are the two ends of the mask; output 1 stays off, which the SetState check
    // below relies on.
    inout.SetOutputOnMask(0x80000001u);
    EXPECT_EQ(1, inout.GetOutput(0)->IsOn());
    EXPECT_EQ(1, inout.GetOutput(31)->IsOn());
    EXPECT_EQ(0, inout.GetOutput(1)->IsOn());
    inout.SetInputPresentMask(0x2);
    inout.SetOutputPresentMask(0x4);
    EXPECT_EQ(1, inout.GetInput(1)->IsPresent());
    EXPECT_EQ(1, inout.GetOutput(2)->IsPresent());

    // Without a connection SetState sends nothing and the flag stays.
    ITarnOutput* output = inout.GetOutput(1)->GetInterface();
    output->SetState(1);
    EXPECT_EQ(0, output->IsOn());
    EXPECT_EQ(nullptr, output->GetServer());

    ITarnInput* input = inout.GetInput(1)->GetInterface();
    inout.GetInput(1)->GetStatus()->SetName("Gate");
    // Starts as a junk pointer, so the comparison can only succeed if GetName stores a real
    // string.
    BSTR name = reinterpret_cast<BSTR>(static_cast<UINT_PTR>(kSentinel));
    input->GetName(&name);
    EXPECT_STREQ(L"Gate", name);
    SysFreeString(name);
    // A null result pointer has to be tolerated.
    input->GetName(nullptr);
    EXPECT_EQ(1, input->GetIndex());
    // The public state notifier is the any-change notifier itself, so its subscribers hear of
    // alarm, active, presence and name changes but not of new values.
    EXPECT_EQ(input->GetStateNotifier(), inout.GetInput(1)->GetStatus()->AnyNotifier().GetCallbackExNotifier());

    // The junk value proves that a refused query writes null instead of leaving the pointer alone.
    void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(kSentinel));
    EXPECT_EQ(E_NOINTERFACE, input->QueryInterface(IID_ITarnOutput, &out));
    EXPECT_EQ(nullptr, out);
    // The output answers with its own address and adds a reference, which the Release below gives
    // back.
    ASSERT_EQ(S_OK, output->QueryInterface(IID_ITarnOutput, &out));
    EXPECT_EQ(static_cast<void*>(output), out);
    EXPECT_EQ(0u, output->Release()) << "counts go to the inout node, which Release never frees";
    EXPECT_EQ(nullptr, inout.GetOutput(1)->GetParent()) << "an output answers no parent";
    EXPECT_EQ(&inout, inout.GetInput(1)->GetParent());

    // One call reaches all the objects: it undoes the presence of input 1, the on flag of output 0
    // and the alarm of input 2, all set above.
    inout.Reset();
    EXPECT_EQ(0, inout.GetInput(1)->IsPresent());
    EXPECT_EQ(0, inout.GetOutput(0)->IsOn());
    EXPECT_EQ(0, inout.GetInput(2)->GetAlarm());
}

}  // namespace
