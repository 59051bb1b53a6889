/*
 * Sends dome and PTZ commands through the device and PTZ interfaces of one camera, then feeds PTZ
 * messages to the collection of cameras, and checks the results. A command travels from an
 * interface call through the dome control into the recording connection, where PtzCommands takes
 * it out and decodes it; each command that gets that far also raises the pending count in the
 * camera's dome state. In the other direction, availability, name and done messages change the
 * command tables and pending counts of the camera they address. Taking the messages empties the
 * connection, so a check sees just what was sent since the previous one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "camera_test_util.h"
#include "engine/camera/appc_core_video.h"
#include "engine/camera/appc_core_video_camera.h"
#include "engine/camera/dome_control.h"
#include "engine/wire/wire_messages.h"
#include "slot_of.h"

namespace {

// Holds plain values copied out of the payload, so it stays valid after the recorded message is
// gone.
struct SentPtz {
    int camera;
    int code;
    double parameters[6];
};

// The MsgPtzCommand messages among what the connection recorded.
std::vector<SentPtz> PtzCommands(CRecordingConnection& connection) {
    std::vector<SentPtz> out;
    for (const CRecordingConnection::Message& m : connection.Take()) {
        EXPECT_EQ(CRecordingConnection::kControl, m.link);
        EXPECT_EQ(wire::control::PtzCommand, m.type);
        EXPECT_EQ(52u, m.payload.size());
        // The EXPECT checks above record a failure but do not stop, so this skip is what keeps a
        // short payload from being read past its end.
        if (m.type != wire::control::PtzCommand || m.payload.size() != 52)
            continue;
        const auto* message = LayoutAt<wire::control::MsgPtzCommand>(m.payload.data());
        SentPtz p;
        p.camera = message->camera.Get();
        p.code = message->command.Get();
        // All six values are copied, including those the command does not use, so the tests can
        // check that unused ones are sent as zero.
        for (int i = 0; i < 6; ++i)
            p.parameters[i] = message->values[i].Get();
        out.push_back(p);
    }
    return out;
}

// Both numbers have exact binary forms, so they can be compared with EXPECT_EQ after the trip
// through the message without a tolerance.
const double kA = 1.5, kB = -2.25;
// Shows how 32-bit arguments become doubles: the tables expect 4294967295.0, so a signed
// conversion, which would give -1.0, fails.
const DWORD kAllOnes = 0xFFFFFFFFu;   // -1 as a 32-bit value

// One command slot: how to call it, and the message it must send.
struct CommandCase {
    const char* name;
    int slot;           // SlotOf the operation
    int expectedSlot;   // its place in the table
    std::function<void(void*)> call;
    int code;
    // Entries list just the leading values; aggregate initialization sets the rest to zero, so a
    // stray value in an unused parameter fails the comparison.
    double parameters[6];
};

// `args` is a parenthesized argument list pasted after the method name, and the trailing arguments
// are the expected parameters, possibly none. The lambda turns the void* back with static_cast,
// which adjusts no address, so the pointer handed in must have been an IDomeDevice* when it became
// a void*.
#define DEVICE(op, slot, code, args, ...) \
    {#op, SlotOf(&IDomeDevice::op), slot, [](void* d) { static_cast<IDomeDevice*>(d)->op args; }, code, {__VA_ARGS__}}
// The same for the other interface: here the void* must come from an ITarnPTZ*, since the two
// interface pointers of a dome are not interchangeable.
#define PTZ(op, slot, code, args, ...) \
    {#op, SlotOf(&ITarnPTZ::op), slot, [](void* d) { static_cast<ITarnPTZ*>(d)->op args; }, code, {__VA_ARGS__}}

// Some arguments are deliberately absent from the expected parameters: Command19(12345), Command20
// and Command18(9) must send six zeros. CommandExt adds its first argument to 46, so (5, 2.5)
// gives code 51 with 2.5 as the first parameter.
const CommandCase kDeviceCommands[] = {
    DEVICE(Command1, 13, 1, (kA, kB), kA, kB),     DEVICE(Command8, 14, 8, (kA), kA),
    DEVICE(Command6, 15, 6, (kA), kA),             DEVICE(Command7, 16, 7, (kA), kA),
    DEVICE(Command2, 17, 2, (kA, kB), kA, kB),     DEVICE(Command45, 18, 45, (kA), kA),
    DEVICE(Command25, 19, 25, (kA, kB), kA, kB),   DEVICE(Command24, 20, 24, (kA, kB), kA, kB),
    DEVICE(Command28, 21, 28, (kA), kA),           DEVICE(Command10, 22, 10, ()),
    DEVICE(Command9, 23, 9, ()),                   DEVICE(Command11, 25, 11, (kAllOnes), 4294967295.0),
    DEVICE(Command12, 26, 12, (7), 7.0),           DEVICE(Command13, 27, 13, (kAllOnes), 4294967295.0),
    DEVICE(Command22, 28, 22, ()),                 DEVICE(Command19, 30, 19, (12345)),
    DEVICE(Command20, 31, 20, (kAllOnes)),         DEVICE(Command21, 32, 21, ()),
    DEVICE(Command23, 33, 23, ()),                 DEVICE(Command16, 35, 16, (kAllOnes), 4294967295.0),
    DEVICE(Command17, 36, 17, ()),                 DEVICE(Command18, 37, 18, (9)),
    DEVICE(Command31, 38, 31, (0x80000000u), 2147483648.0), DEVICE(Command32, 39, 32, (1), 1.0),
    DEVICE(Command33, 40, 33, ()),                 DEVICE(Command34, 41, 34, ()),
    DEVICE(Command35, 42, 35, ()),                 DEVICE(Command36, 43, 36, ()),
    DEVICE(Command37, 44, 37, ()),                 DEVICE(Command38, 45, 38, ()),
    DEVICE(Command39, 46, 39, (kA), kA),           DEVICE(Command30, 47, 30, (kA), kA),
    DEVICE(Command41, 48, 41, (kA), kA),           DEVICE(Command42, 49, 42, (kA), kA),
    DEVICE(Command43, 50, 43, (kA), kA),           DEVICE(Command44, 51, 44, (kA), kA),
    DEVICE(Command14, 52, 14, ()),                 DEVICE(Command15, 53, 15, ()),
    DEVICE(CommandExt, 54, 51, (5, 2.5), 2.5),
};

// The codes match those of the device table although the slots differ: Command1 is slot 4 here and
// slot 13 there. CommandExt(200, -1.0) gives code 46 + 200 = 246.
const CommandCase kPtzCommands[] = {
    PTZ(Command1, 4, 1, (kA, kB), kA, kB),     PTZ(Command6, 5, 6, (kA), kA),
    PTZ(Command8, 6, 8, (kA), kA),             PTZ(Command7, 7, 7, (kA), kA),
    PTZ(Command9, 8, 9, ()),                   PTZ(Command10, 9, 10, ()),
    PTZ(Command11, 10, 11, (kAllOnes), 4294967295.0), PTZ(Command12, 11, 12, (3), 3.0),
    PTZ(Command13, 12, 13, (kAllOnes), 4294967295.0), PTZ(Command25, 14, 25, (kA, kB), kA, kB),
    PTZ(Command24, 15, 24, (kA, kB), kA, kB),  PTZ(Command28, 16, 28, (kA), kA),
    PTZ(CommandExt, 17, 246, (200, -1.0), -1.0),
};

class DomeControlTest : public ::testing::Test {
protected:
    // Must be declared before the camera, which receives its address: members are destroyed in
    // reverse order, so the connection outlives the camera.
    CRecordingConnection connection;
    CAppcCoreVideoCamera camera{3, nullptr, &connection, nullptr};
    CDomeControl& dome = camera.GetDomeControl();
    // Taking these two pointers adds no reference, which the counts in
    // BothTablesShareOneIdentityAndCount depend on.
    IDomeDevice* device = dome.Device();
    ITarnPTZ* ptz = dome.Ptz();

    // `object` must be the interface pointer the case's macro casts to, device for DEVICE and ptz
    // for PTZ.
    void ExpectSends(const CommandCase& c, void* object) {
        c.call(object);
        std::vector<SentPtz> sent = PtzCommands(connection);
        // Guards the sent[0] accesses below. A failed ASSERT leaves only this helper, so the
        // calling loop still goes on to the next case.
        ASSERT_EQ(1u, sent.size()) << c.name;
        EXPECT_EQ(3, sent[0].camera) << c.name;
        EXPECT_EQ(c.code, sent[0].code) << c.name;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(c.parameters[i], sent[0].parameters[i]) << c.name << " parameter " << i + 1;
    }
};

TEST_F(DomeControlTest, EveryDeviceCommandSlotSendsItsCodeAndParameters) {
    std::set<int> codes;
    for (const CommandCase& c : kDeviceCommands) {
        EXPECT_EQ(c.expectedSlot, c.slot) << c.name;
        ExpectSends(c, device);
        codes.insert(c.code);
    }
    // With these seven left out, the table covers the codes 1 to 45, plus 51 from CommandExt.
    // Adding an operation for one of them means changing this list too.
    for (int never : {3, 4, 5, 26, 27, 29, 40})
        EXPECT_EQ(0u, codes.count(never)) << "code " << never << " has no operation";
    // Nothing in this test acknowledges a command, so the count grows by one per call and ends at
    // the table's 39 entries.
    EXPECT_EQ(static_cast<int>(sizeof(kDeviceCommands) / sizeof(kDeviceCommands[0])),
              camera.GetDomeState().GetPending())
        << "every sent command is outstanding";
}

TEST_F(DomeControlTest, EveryPtzSlotForwardsToTheDevice) {
    for (const CommandCase& c : kPtzCommands) {
        EXPECT_EQ(c.expectedSlot, c.slot) << c.name;
        ExpectSends(c, ptz);
    }
    // These four fill the gaps between the command slots, so together with kPtzCommands the slots
    // 3 to 19 are all checked; 0 to 2 belong to IUnknown.
    struct Slot {
        int slot, expected;
    } others[] = {{SlotOf(&ITarnPTZ::IsPtzCapable), 3}, {SlotOf(&ITarnPTZ::GetCapabilityB), 13},
                  {SlotOf(&ITarnPTZ::IsCommandAvailable), 18}, {SlotOf(&ITarnPTZ::GetCommandEntry), 19}};
    for (const Slot& s : others)
        EXPECT_EQ(s.expected, s.slot);
}

// The int slots must return the listed constant, 0 or 99. For the void ones the lambda itself
// supplies the 0, so there the result check says nothing and only the silence of the connection
// counts.
TEST_F(DomeControlTest, SlotsWithoutACommandSendNothing) {
    struct Case {
        const char* name;
        int slot, expectedSlot;
        std::function<int()> call;
        int result;
    } cases[] = {
        {"Unused8", SlotOf(&IDomeDevice::Unused8), 8, [&] { return device->Unused8(); }, 0},
        {"Unused10", SlotOf(&IDomeDevice::Unused10), 10, [&] { return device->Unused10(); }, 0},
        {"Unused11", SlotOf(&IDomeDevice::Unused11), 11, [&] { return device->Unused11(); }, 0},
        {"Unused57", SlotOf(&IDomeDevice::Unused57), 57, [&] { return device->Unused57(); }, 0},
        {"Unused24", SlotOf(&IDomeDevice::Unused24), 24, [&] { return device->Unused24(); }, 99},
        {"Unused29", SlotOf(&IDomeDevice::Unused29), 29, [&] { return device->Unused29(); }, 99},
        {"Unused34", SlotOf(&IDomeDevice::Unused34), 34, [&] { return device->Unused34(); }, 99},
        {"Unused3", SlotOf(&IDomeDevice::Unused3), 3, [&] { device->Unused3(1); return 0; }, 0},
        {"Unused6", SlotOf(&IDomeDevice::Unused6), 6, [&] { device->Unused6(1, 2); return 0; }, 0},
        {"Unused7", SlotOf(&IDomeDevice::Unused7), 7, [&] { device->Unused7(1); return 0; }, 0},
        {"Unused9", SlotOf(&IDomeDevice::Unused9), 9, [&] { device->Unused9(1); return 0; }, 0},
        {"Unused62", SlotOf(&IDomeDevice::Unused62), 62, [&] { device->Unused62(); return 0; }, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expectedSlot, c.slot) << c.name;
        EXPECT_EQ(c.result, c.call()) << c.name;
        EXPECT_TRUE(connection.Take().empty()) << c.name << " sent something";
    }
    // The pending count is checked as well because a command can be counted without reaching the
    // connection.
    EXPECT_EQ(0, camera.GetDomeState().GetPending());
}

// With the command slots and the Unused ones, these account for each slot from 3 to 63, so
// inserting or moving a virtual method shows up as a wrong number in one of the three tests.
TEST_F(DomeControlTest, OtherSlotsOfTheDeviceTable) {
    struct Slot {
        int slot, expected;
    } slots[] = {
        {SlotOf(&IDomeDevice::IsPtzCapable), 4},       {SlotOf(&IDomeDevice::GetCapabilityNotifier), 5},
        {SlotOf(&IDomeDevice::GetCapabilityB), 12},    {SlotOf(&IDomeDevice::IsCommandAvailable), 55},
        {SlotOf(&IDomeDevice::GetCommandEntry), 56},   {SlotOf(&IDomeDevice::GetClientName), 58},
        {SlotOf(&IDomeDevice::QueryObject), 59},       {SlotOf(&IDomeDevice::DeletingDestructor), 60},
        {SlotOf(&IDomeDevice::GetDomeState), 61},      {SlotOf(&IDomeDevice::NonDelegatingQueryInterface), 63},
    };
    for (const Slot& s : slots)
        EXPECT_EQ(s.expected, s.slot);
    EXPECT_STREQ(L"KEL-C", device->GetClientName());
    // QueryObject returns a void*, so the expected address must be that of the IDomeState part;
    // the address of the whole object may differ from it.
    EXPECT_EQ(static_cast<void*>(static_cast<IDomeState*>(&camera.GetDomeState())),
              device->QueryObject(PTZ_OBJECT_DOME_STATE));
    EXPECT_EQ(nullptr, device->QueryObject(101));
    EXPECT_EQ(static_cast<IDomeState*>(&camera.GetDomeState()), device->GetDomeState());
    EXPECT_EQ(static_cast<INotify*>(&dome.CapabilityNotifier()), device->GetCapabilityNotifier());
}

TEST_F(DomeControlTest, BothTablesShareOneIdentityAndCount) {
    // Starts as a non-null marker, so a call that returns S_OK without writing the output is
    // noticed.
    void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(kSentinel));
    EXPECT_EQ(S_OK, ptz->QueryInterface(IID_IDomeDevice, &out));
    EXPECT_EQ(static_cast<void*>(device), out);
    EXPECT_EQ(S_OK, device->QueryInterface(IID_ITarnPTZ, &out));
    EXPECT_EQ(static_cast<void*>(ptz), out);
    // COM identity requires the same IUnknown pointer whichever interface is asked, so the PTZ
    // side must hand out the device pointer and not its own.
    EXPECT_EQ(S_OK, ptz->QueryInterface(IID_IUnknown, &out));
    EXPECT_EQ(static_cast<void*>(device), out) << "IUnknown is the device table";
    // Set again so that the NULL check below proves the failed query cleared the output.
    out = reinterpret_cast<void*>(static_cast<UINT_PTR>(kSentinel));
    EXPECT_EQ(E_NOINTERFACE, device->QueryInterface(IID_ITarnVideoChannel, &out));
    EXPECT_EQ(nullptr, out);
    // The three successful queries added one reference each to a count of 0, and the failed one
    // added none. The calls below alternate between the interfaces and go 4, 3, 2, 1, 0, which
    // works only if both use one counter.
    EXPECT_EQ(3, dome.RefCount());
    EXPECT_EQ(4u, ptz->AddRef());
    EXPECT_EQ(3u, device->Release());
    EXPECT_EQ(2u, ptz->Release());
    EXPECT_EQ(1u, device->Release());
    EXPECT_EQ(0u, ptz->Release()) << "the camera still owns it";
}

// The code is 46 + preset and must fit in 16 bits: 65489 gives 65535, the last one sent, and 65490
// would give 65536. The two largest presets overflow 32-bit addition as well: 0xFFFFFFF2 + 46
// wraps to 32 and 0xFFFFFFFF + 46 to 45, both codes of real commands, so a range check made after
// the addition would let them through.
TEST_F(DomeControlTest, PresetCodesAreComputedWithoutWrapping) {
    struct Case {
        UINT preset;
        int code;   // -1: nothing is sent
    } cases[] = {
        {0, 46}, {95, 141}, {200, 246}, {65489, 65535}, {65490, -1}, {0xFFFFFFF2u, -1}, {0xFFFFFFFFu, -1},
    };
    for (const Case& c : cases) {
        ptz->CommandExt(c.preset, 0.5);
        std::vector<SentPtz> sent = PtzCommands(connection);
        if (c.code < 0) {
            EXPECT_TRUE(sent.empty()) << "preset " << c.preset << " must not wrap onto code "
                                      << ((46u + c.preset) & 0xFFFF);
            continue;
        }
        ASSERT_EQ(1u, sent.size()) << "preset " << c.preset;
        EXPECT_EQ(c.code, sent[0].code) << "preset " << c.preset;
        EXPECT_EQ(0.5, sent[0].parameters[0]);
    }
}

// Unlike a command for a disconnected server, code 0 is dropped before it is counted.
TEST_F(DomeControlTest, CodeZeroIsDropped) {
    PtzCommand command = {{1, 2, 3, 4, 5, 6}, 0};
    dome.Dispatch(command);
    EXPECT_TRUE(connection.Take().empty());
    EXPECT_EQ(0, camera.GetDomeState().GetPending());
}

TEST_F(DomeControlTest, ACommandOfADisconnectedServerIsCountedButNotSent) {
    connection.connected = false;
    // The recording connection discards control messages while `connected` is false, so the dome
    // has already counted the command when it is lost.
    device->Command9();
    EXPECT_TRUE(connection.Take().empty());
    EXPECT_EQ(1, camera.GetDomeState().GetPending()) << "counted before the queue drops it";
    camera.Reset();
    EXPECT_EQ(0, camera.GetDomeState().GetPending()) << "the camera's reset clears the count";
}

// The cases sit on both sides of each boundary: codes 0 to 45 start available with second value 0,
// 46 to 141 start unavailable with second value 1, and from 142 on there is no entry. For codes
// past the table the loop checks availability only, so their value2 is not used.
TEST_F(DomeControlTest, CommandTableAtConstruction) {
    struct Case {
        UINT code;
        BOOL available;
        int value2;
    } cases[] = {{0, 1, 0}, {3, 1, 0}, {45, 1, 0}, {46, 0, 1}, {60, 0, 1}, {141, 0, 1}, {142, 0, 0},
                 {0xFFFFFFFFu, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.available, ptz->IsCommandAvailable(c.code)) << "code " << c.code;
        if (c.code >= PTZ_COMMAND_COUNT)
            continue;
        BSTR name = nullptr;
        int value2 = static_cast<int>(kSentinel);
        ptz->GetCommandEntry(c.code, &name, &value2);
        EXPECT_EQ(c.value2, value2) << "code " << c.code;
        // SysStringLen also returns 0 for NULL, so this check is needed to tell an allocated empty
        // string from no string.
        ASSERT_NE(nullptr, name);
        EXPECT_EQ(0u, SysStringLen(name));
        // The caller owns the returned string and has to free it, even when it is empty.
        SysFreeString(name);
    }
}

TEST_F(DomeControlTest, CommandEntryOutputs) {
    dome.SetCommandEntry(60, TRUE, 7, "Gate");
    // Not a real string, only a recognizable pointer: it may be compared but must not be read or
    // freed.
    BSTR sentinelName = reinterpret_cast<BSTR>(static_cast<UINT_PTR>(kSentinel));
    BSTR name = sentinelName;
    int value2 = static_cast<int>(kSentinel);
    ptz->GetCommandEntry(142, &name, &value2);
    EXPECT_EQ(sentinelName, name) << "codes above 141 leave the outputs untouched";
    EXPECT_EQ(static_cast<int>(kSentinel), value2);
    ptz->GetCommandEntry(60, nullptr, &value2);
    EXPECT_EQ(7, value2) << "a NULL name still gives the value";
    ptz->GetCommandEntry(60, &name, nullptr);
    // Has to be an ASSERT: if the name were still the marker, the comparison and SysFreeString
    // below would work on an invalid pointer.
    ASSERT_NE(sentinelName, name) << "a NULL value still gives the name";
    EXPECT_STREQ(L"Gate", name);
    SysFreeString(name);
}

TEST_F(DomeControlTest, CameraInfoBitsAndCapabilityNotifications) {
    // A local of the test body, so its destructor unsubscribes before the fixture destroys the
    // camera and its notifiers.
    CFiringRecorder recorder;
    recorder.Watch(dome.CapabilityNotifier(), "capability");
    recorder.Watch(camera.GetDomeState().ValueNotifier(), "value");
    // The three calls turn on one flag at a time. The first and third change a capability and fire
    // that notifier; the second changes only the middle flag, which sets the dome state's value to
    // 1. The third call passes that flag again unchanged, so the value does not fire twice.
    dome.SetCameraInfo(TRUE, FALSE, FALSE);
    EXPECT_TRUE(device->IsPtzCapable());
    EXPECT_FALSE(ptz->GetCapabilityB());
    dome.SetCameraInfo(TRUE, TRUE, FALSE);
    EXPECT_EQ(1, camera.GetDomeState().GetValue());
    dome.SetCameraInfo(TRUE, TRUE, TRUE);
    EXPECT_TRUE(ptz->GetCapabilityB());
    EXPECT_EQ("capability, value, capability", Joined(recorder.Names()))
        << "the same bits 0 and 2 fire no capability notification; bit 1 still sets the value";
    std::vector<CFiringRecorder::Firing> firings = recorder.Firings();
    EXPECT_EQ(1, firings[1].value) << "the value notifier carries the new value";
    recorder.Clear();
    // One entry below code 46 and one above, because Reset treats them differently: entry 50 must
    // return to unavailable, value 1 and no name, while entry 3 keeps what was set.
    dome.SetCommandEntry(3, TRUE, 4, "Basic");
    dome.SetCommandEntry(50, TRUE, 9, "Preset");
    dome.Reset();
    // Fixes the order as well: Reset must fire the value notifier before the capability notifier.
    EXPECT_EQ("value, capability", Joined(recorder.Names()));
    EXPECT_FALSE(device->IsPtzCapable());
    EXPECT_EQ(0, dome.GetEntry(50).available) << "presets go back";
    EXPECT_EQ(1, dome.GetEntry(50).value2);
    EXPECT_EQ("", dome.GetEntry(50).name);
    EXPECT_EQ("Basic", dome.GetEntry(3).name) << "basic entries stay";
    EXPECT_EQ(4, dome.GetEntry(3).value2);
}

// The server messages of the PTZ table, handled for all cameras of a server.
class PtzMessagesTest : public ::testing::Test {
protected:
    CRecordingConnection connection;
    CAppcCoreVideo video{nullptr, &connection, nullptr};

    // The camera pointer is used without a check, so callers must pass an existing index, 0 to 31.
    CDomeControl& Dome(int camera) { return video.GetCamera(camera)->GetDomeControl(); }

    // Packs the records back to back and appends `extra` bytes of 0xEE, which stand for a record
    // cut off at the end.
    static std::vector<BYTE> NameRecords(const std::vector<wire::control::PtzNameRecord>& records, int extra) {
        std::vector<BYTE> payload(records.size() * sizeof(wire::control::PtzNameRecord) + extra, 0xEE);
        if (!records.empty())
            memcpy(payload.data(), records.data(), records.size() * sizeof(records[0]));
        return payload;
    }
    static wire::control::PtzNameRecord NameRecord(uint32_t camera, uint32_t code, uint32_t value,
                                                   const wchar_t* name) {
        wire::control::PtzNameRecord r;
        memset(&r, 0, sizeof(r));
        r.camera.Set(camera);
        r.command.Set(code);
        r.secondValue.Set(value);
        // A non-zero filler, so a handler that took this field for one of its neighbours would
        // store a visibly wrong value.
        r.unread12.Set(0x5A5A5A5A);
        // Copies at most 32 characters. A shorter name is followed by zeros from the memset; one
        // of exactly 32 leaves the field without a terminator.
        for (int i = 0; i < 32 && name[i]; ++i)
            r.name[i].Set(static_cast<uint16_t>(name[i]));
        return r;
    }
};

TEST_F(PtzMessagesTest, AvailabilityBitFieldCoversAll142Commands) {
    wire::control::MsgPtzAvailable message;
    memset(&message, 0, sizeof(message));
    message.camera.Set(17);
    message.unread4.Set(0xFFFFFFFF);
    const UINT available[] = {0, 7, 8, 60, 141};
    // Code n is bit n % 8 of byte n / 8: 60 is bit 4 of byte 7, and 141 is bit 5 of byte 17. Codes
    // 7 and 8 lie on either side of a byte boundary.
    for (UINT code : available)
        message.bits[code / 8] |= static_cast<BYTE>(1 << (code % 8));
    message.bits[17] |= 0xC0;   // bits of codes 142 and 143: no such commands
    // Code 3 starts available and its bit is not set in the message, so the loop below also proves
    // that a clear bit takes availability away.
    EXPECT_EQ(1, Dome(17).IsCommandAvailable(3));
    video.OnPtzAvailable(reinterpret_cast<const BYTE*>(&message), sizeof(message));
    // Runs two codes past the table, where the extra bits set above must have no effect.
    for (UINT code = 0; code < 144; ++code) {
        BOOL expected = std::find(std::begin(available), std::end(available), code) != std::end(available);
        EXPECT_EQ(expected, Dome(17).IsCommandAvailable(code)) << "code " << code;
    }
    EXPECT_EQ(1, Dome(16).IsCommandAvailable(3)) << "other cameras keep their table";
}

// The bit field is all zero, so applying any of these messages would make code 3 unavailable. Each
// call has one defect: an unknown camera, a size one byte short, or a null pointer with a full
// size.
TEST_F(PtzMessagesTest, BadAvailabilityMessagesChangeNothing) {
    wire::control::MsgPtzAvailable message;
    memset(&message, 0, sizeof(message));
    message.camera.Set(40);   // no such camera
    video.OnPtzAvailable(reinterpret_cast<const BYTE*>(&message), sizeof(message));
    message.camera.Set(2);
    video.OnPtzAvailable(reinterpret_cast<const BYTE*>(&message), sizeof(message) - 1);
    video.OnPtzAvailable(nullptr, sizeof(message));
    // Looks at all 32 cameras so that an unknown number folded onto a real one is noticed, for
    // instance 40 % 32 = 8.
    for (int camera = 0; camera < 32; ++camera)
        EXPECT_EQ(1, Dome(camera).IsCommandAvailable(3)) << "camera " << camera;
}

TEST_F(PtzMessagesTest, NamesMarkEntriesAvailableAndIgnoreATrailingPart) {
    wchar_t longName[40];
    for (int i = 0; i < 32; ++i)
        longName[i] = static_cast<wchar_t>(L'a' + i % 26);
    longName[32] = 0;
    std::vector<BYTE> payload = NameRecords({NameRecord(5, 60, 7, L"North"), NameRecord(5, 2, 3, longName)}, 10);
    // Two records of 80 bytes plus 10 trailing bytes; those 10 must be ignored without losing the
    // records before them.
    ASSERT_EQ(170u, payload.size());
    EXPECT_EQ(0, Dome(5).IsCommandAvailable(60));
    video.OnPtzNames(payload.data(), static_cast<int>(payload.size()));
    EXPECT_EQ(1, Dome(5).IsCommandAvailable(60));
    CDomeControl::COMMAND_ENTRY entry = Dome(5).GetEntry(60);
    EXPECT_EQ("North", entry.name);
    EXPECT_EQ(7, entry.value2);
    entry = Dome(5).GetEntry(2);
    // The 32 characters have no terminator in the message, so the reader has to stop at the end of
    // the field by its length.
    EXPECT_EQ(32u, entry.name.size()) << "a name that fills its field";
    EXPECT_EQ(3, entry.value2);
}

TEST_F(PtzMessagesTest, NamesForUnknownCamerasOrCodesChangeNothing) {
    // Each record is out of range in one field: camera 32 is the first after 31, code 142 the
    // first after 141, and 0xFFFFFFFF would be -1 in a signed comparison and pass an upper limit.
    std::vector<BYTE> payload =
        NameRecords({NameRecord(32, 60, 1, L"x"), NameRecord(1, 142, 1, L"y"), NameRecord(1, 0xFFFFFFFF, 1, L"z")},
                    0);
    video.OnPtzNames(payload.data(), static_cast<int>(payload.size()));
    video.OnPtzNames(payload.data(), 79);   // shorter than one record
    EXPECT_EQ(0, Dome(1).IsCommandAvailable(60));
    EXPECT_EQ("", Dome(1).GetEntry(0).name);
}

// A done message takes one off the pending count of its camera. For camera 0 with nothing pending
// it goes to a camera that has some: {0, 2, 0} becomes {0, 1, 0}, while {1, 2, 0} becomes {0, 2,
// 0} because camera 0 can take it itself. With nothing pending at all the counts stay at 0 and do
// not go negative.
TEST_F(PtzMessagesTest, PtzDoneWithTheCameraZeroFallback) {
    struct Case {
        int pendingBefore[3];   // cameras 0, 5, 9
        int doneFor;
        int pendingAfter[3];
    } cases[] = {
        {{0, 2, 0}, 0, {0, 1, 0}},   // camera 0 has none: the first camera with one
        {{1, 2, 0}, 0, {0, 2, 0}},
        {{0, 0, 2}, 5, {0, 0, 2}},   // only camera 0 falls back
        {{0, 2, 1}, 9, {0, 2, 0}},
        {{0, 0, 0}, 0, {0, 0, 0}},
        {{0, 1, 0}, 40, {0, 1, 0}},  // no such camera
    };
    const int cameras[3] = {0, 5, 9};
    for (const Case& c : cases) {
        // Clears all 32 cameras, not just the three compared, because the fallback may pick any
        // camera with a count left over from the previous case.
        for (int i = 0; i < 32; ++i)
            video.GetCamera(i)->GetDomeState().Reset();
        for (int i = 0; i < 3; ++i)
            for (int n = 0; n < c.pendingBefore[i]; ++n)
                video.GetCamera(cameras[i])->GetDomeState().AddPending();
        video.OnPtzDone(c.doneFor);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.pendingAfter[i], video.GetCamera(cameras[i])->GetDomeState().GetPending())
                << "done for " << c.doneFor << ", camera " << cameras[i];
    }
}

}  // namespace
