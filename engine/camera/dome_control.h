// The pan-tilt-zoom control of one camera: the full device table
// (IDomeDevice, 64 slots) and the host's subset (ITarnPTZ, 20 slots) on one
// object with one reference count, the camera's capability flags and its
// table of 142 command entries.
//
// The table and the flags are written on the socket threads (camera info,
// PTZ availability and names) and read on host threads; every access holds
// the object's lock, the copy of a name included. Commands take no lock:
// they go to the camera, which queues them on its connection.
//
// The camera creates and deletes the object; Release never frees it.
#pragma once

#include <afx/afx_sync.h>
#include <tarn/ptz.h>

#include <string>

#include "engine/camera/dome_state.h"
#include "engine/camera/ptz_command.h"
#include "runtime/notify/notify.h"
#include "runtime/app/object_block.h"

class CAppcCoreVideoCamera;

class CDomeControl final : public CUnknownObject<CDomeControl, IDomeDevice>, public ITarnPTZ {
public:
    static REFIID Iid() { return IID_IDomeDevice; }

    struct COMMAND_ENTRY {
        int available;
        int value2;
        std::string name;   // 8-bit text
    };

    // camera and domeState are borrowed from the camera. Every entry starts
    // as {1, 0, empty}, then the reset makes the presets {0, 1, empty}.
    CDomeControl(CAppcCoreVideoCamera* camera, CDomeState* domeState);
    ~CDomeControl() = default;

    // One reference count for both tables.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    void STDMETHODCALLTYPE Unused3(DWORD) override {}
    BOOL STDMETHODCALLTYPE IsPtzCapable() override;
    INotify* STDMETHODCALLTYPE GetCapabilityNotifier() override { return &m_capabilityNotify; }
    void STDMETHODCALLTYPE Unused6(DWORD, DWORD) override {}
    void STDMETHODCALLTYPE Unused7(DWORD) override {}
    int STDMETHODCALLTYPE Unused8() override { return 0; }
    void STDMETHODCALLTYPE Unused9(DWORD) override {}
    int STDMETHODCALLTYPE Unused10() override { return 0; }
    int STDMETHODCALLTYPE Unused11() override { return 0; }
    BOOL STDMETHODCALLTYPE GetCapabilityB() override;
    void STDMETHODCALLTYPE Command1(double a, double b) override { SendTwo(1, a, b); }
    void STDMETHODCALLTYPE Command8(double a) override { SendOne(8, a); }
    void STDMETHODCALLTYPE Command6(double a) override { SendOne(6, a); }
    void STDMETHODCALLTYPE Command7(double a) override { SendOne(7, a); }
    void STDMETHODCALLTYPE Command2(double a, double b) override { SendTwo(2, a, b); }
    void STDMETHODCALLTYPE Command45(double a) override { SendOne(45, a); }
    void STDMETHODCALLTYPE Command25(double a, double b) override { SendTwo(25, a, b); }
    void STDMETHODCALLTYPE Command24(double a, double b) override { SendTwo(24, a, b); }
    void STDMETHODCALLTYPE Command28(double a) override { SendOne(28, a); }
    void STDMETHODCALLTYPE Command10() override { SendNone(10); }
    void STDMETHODCALLTYPE Command9() override { SendNone(9); }
    int STDMETHODCALLTYPE Unused24() override { return 99; }
    void STDMETHODCALLTYPE Command11(DWORD value) override { SendInt(11, value); }
    void STDMETHODCALLTYPE Command12(DWORD value) override { SendInt(12, value); }
    void STDMETHODCALLTYPE Command13(DWORD value) override { SendInt(13, value); }
    void STDMETHODCALLTYPE Command22() override { SendNone(22); }
    int STDMETHODCALLTYPE Unused29() override { return 99; }
    // The argument of commands 19, 20 and 18 does not travel.
    void STDMETHODCALLTYPE Command19(DWORD) override { SendNone(19); }
    void STDMETHODCALLTYPE Command20(DWORD) override { SendNone(20); }
    void STDMETHODCALLTYPE Command21() override { SendNone(21); }
    void STDMETHODCALLTYPE Command23() override { SendNone(23); }
    int STDMETHODCALLTYPE Unused34() override { return 99; }
    void STDMETHODCALLTYPE Command16(DWORD value) override { SendInt(16, value); }
    void STDMETHODCALLTYPE Command17() override { SendNone(17); }
    void STDMETHODCALLTYPE Command18(DWORD) override { SendNone(18); }
    void STDMETHODCALLTYPE Command31(DWORD value) override { SendInt(31, value); }
    void STDMETHODCALLTYPE Command32(DWORD value) override { SendInt(32, value); }
    void STDMETHODCALLTYPE Command33() override { SendNone(33); }
    void STDMETHODCALLTYPE Command34() override { SendNone(34); }
    void STDMETHODCALLTYPE Command35() override { SendNone(35); }
    void STDMETHODCALLTYPE Command36() override { SendNone(36); }
    void STDMETHODCALLTYPE Command37() override { SendNone(37); }
    void STDMETHODCALLTYPE Command38() override { SendNone(38); }
    void STDMETHODCALLTYPE Command39(double a) override { SendOne(39, a); }
    void STDMETHODCALLTYPE Command30(double a) override { SendOne(30, a); }
    void STDMETHODCALLTYPE Command41(double a) override { SendOne(41, a); }
    void STDMETHODCALLTYPE Command42(double a) override { SendOne(42, a); }
    void STDMETHODCALLTYPE Command43(double a) override { SendOne(43, a); }
    void STDMETHODCALLTYPE Command44(double a) override { SendOne(44, a); }
    void STDMETHODCALLTYPE Command14() override { SendNone(14); }
    void STDMETHODCALLTYPE Command15() override { SendNone(15); }
    void STDMETHODCALLTYPE CommandExt(UINT preset, double a) override;
    BOOL STDMETHODCALLTYPE IsCommandAvailable(UINT code) override;
    void STDMETHODCALLTYPE GetCommandEntry(UINT code, BSTR* name, int* value2) override;
    int STDMETHODCALLTYPE Unused57() override { return 0; }
    const wchar_t* STDMETHODCALLTYPE GetClientName() override;
    void* STDMETHODCALLTYPE QueryObject(int id) override;
    IDomeState* STDMETHODCALLTYPE GetDomeState() override { return m_domeState; }
    void STDMETHODCALLTYPE Unused62() override {}
    // IUnknown and IDomeDevice give the IDomeDevice table, ITarnPTZ its own.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // Drops code 0 and codes that do not fit the message's 16 bits; the
    // camera sends every other command, whatever the table says.
    void Dispatch(const PtzCommand& command);

    // Camera info flag bits 0, 1 and 2: bit 1 is the dome state's value;
    // bits 0 and 2 are the capability flags, and a change of either fires
    // the capability notifier.
    void SetCameraInfo(BOOL bit0, BOOL bit1, BOOL bit2);
    // Codes above 141 are ignored.
    void SetCommandAvailable(UINT code, BOOL available);
    void SetCommandEntry(UINT code, BOOL available, int value2, const std::string& name);
    // Dome state value 0; capability flags 0 (fires when either was set);
    // dome state reset; presets back to {0, 1, empty}. Basic entries stay.
    void Reset();

    COMMAND_ENTRY GetEntry(UINT code);
    CNotify& CapabilityNotifier() { return m_capabilityNotify; }
    IDomeDevice* Device() { return this; }
    ITarnPTZ* Ptz() { return this; }

private:
    void SendNone(int code);
    void SendOne(int code, double a);
    void SendTwo(int code, double a, double b);
    // The value as the unsigned number it holds.
    void SendInt(int code, DWORD value) { SendOne(code, static_cast<double>(value)); }
    void Send(long long code, double a, double b);

    CCriticalSection m_lock;
    int m_ptzCapable = 0;
    int m_capabilityB = 0;
    CNotify m_capabilityNotify;
    CDomeState* m_domeState;
    CAppcCoreVideoCamera* m_camera;
    COMMAND_ENTRY m_entries[PTZ_COMMAND_COUNT];
};
