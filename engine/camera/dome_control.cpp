/*
 * Turns PTZ calls into command records for the camera, and keeps the capability flags and the
 * command table that callers can query. The command methods meet in Send, which builds a
 * PtzCommand, and Dispatch passes it to the camera without taking the lock. The table only
 * informs: the send path never consults it. Table accessors check the code against
 * PTZ_COMMAND_COUNT first and then lock.
 */
#include "engine/camera/dome_control.h"

#include "engine/camera/appc_core_video_camera.h"
#include "runtime/settings/text_utils.h"

namespace {
// The largest code MsgPtzCommand carries (a 16-bit field).
const long long kMaxWireCode = 0xFFFF;
const wchar_t kClientName[] = L"KEL-C";
}

CDomeControl::CDomeControl(CAppcCoreVideoCamera* camera, CDomeState* domeState)
    : m_domeState(domeState), m_camera(camera) {
    // This loop must run before Reset, which rewrites only the entries from PTZ_PRESET_BASE up. In
    // the other order the presets would end up marked available.
    for (COMMAND_ENTRY& entry : m_entries) {
        entry.available = 1;
        entry.value2 = 0;
    }
    Reset();
}

HRESULT STDMETHODCALLTYPE CDomeControl::QueryInterface(REFIID iid, void** out) {
    return CUnknownObject::QueryInterface(iid, out);
}

ULONG STDMETHODCALLTYPE CDomeControl::AddRef() {
    return CUnknownObject::AddRef();
}

ULONG STDMETHODCALLTYPE CDomeControl::Release() {
    return CUnknownObject::Release();
}

HRESULT STDMETHODCALLTYPE CDomeControl::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The two bases sit at different addresses in the object, so each interface needs its own
    // cast. IUnknown goes through IDomeDevice whichever table was asked, which gives the one
    // identity pointer COM expects.
    if (IsEqualIidBytes(iid, IID_IUnknown) || IsEqualIidBytes(iid, IID_IDomeDevice))
        *out = static_cast<IDomeDevice*>(this);
    else if (IsEqualIidBytes(iid, IID_ITarnPTZ))
        *out = static_cast<ITarnPTZ*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

BOOL STDMETHODCALLTYPE CDomeControl::IsPtzCapable() {
    CCriticalSectionLock hold(m_lock);
    return m_ptzCapable;
}

BOOL STDMETHODCALLTYPE CDomeControl::GetCapabilityB() {
    CCriticalSectionLock hold(m_lock);
    return m_capabilityB;
}

void STDMETHODCALLTYPE CDomeControl::CommandExt(UINT preset, double a) {
    // In 64 bits: a preset near 2^32 must not wrap onto a basic command.
    Send(PTZ_PRESET_BASE + static_cast<long long>(preset), a, 0.0);
}

BOOL STDMETHODCALLTYPE CDomeControl::IsCommandAvailable(UINT code) {
    // The code is unsigned, so a negative int from a caller arrives as a huge number and is
    // refused here as well.
    if (code >= PTZ_COMMAND_COUNT)
        return 0;
    CCriticalSectionLock hold(m_lock);
    return m_entries[code].available;
}

void STDMETHODCALLTYPE CDomeControl::GetCommandEntry(UINT code, BSTR* name, int* value2) {
    // For a code out of range neither output is written, so callers should initialise both.
    if (code >= PTZ_COMMAND_COUNT)
        return;
    CCriticalSectionLock hold(m_lock);
    if (name) {
        // The name is converted under the lock because SetCommandEntry may replace the string on
        // another thread. The caller owns the new BSTR and frees it with SysFreeString.
        std::wstring wide = WidenString(m_entries[code].name);
        *name = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    }
    if (value2)
        *value2 = m_entries[code].value2;
}

const wchar_t* STDMETHODCALLTYPE CDomeControl::GetClientName() {
    return kClientName;
}

void* STDMETHODCALLTYPE CDomeControl::QueryObject(int id) {
    // The cast to IDomeState comes before the conversion to void*, so the receiver must cast back
    // to exactly that type. The pointer is handed out without a reference being added.
    return id == PTZ_OBJECT_DOME_STATE ? static_cast<IDomeState*>(m_domeState) : nullptr;
}

void CDomeControl::Dispatch(const PtzCommand& command) {
    // Send has already capped the code, but Dispatch is public and so checks the full range
    // itself.
    if (command.code <= 0 || command.code > kMaxWireCode || !m_camera)
        return;
    m_camera->SendPtz(command);
}

void CDomeControl::SetCameraInfo(BOOL bit0, BOOL bit1, BOOL bit2) {
    // Set before m_lock is taken, so the dome state's notifier does not fire from here while this
    // object's lock is held.
    if (m_domeState)
        m_domeState->SetValue(bit1 ? 1 : 0);
    // Any nonzero BOOL becomes 1, so a caller passing a masked bit such as 4 does not look like a
    // change against a stored 1.
    int capable = bit0 ? 1 : 0;
    int capabilityB = bit2 ? 1 : 0;
    CCriticalSectionLock hold(m_lock);
    // Both flags are tested together, so a call that changes both fires the notifier once.
    if (capable == m_ptzCapable && capabilityB == m_capabilityB)
        return;
    m_ptzCapable = capable;
    m_capabilityB = capabilityB;
    m_capabilityNotify.Fire();
}

void CDomeControl::SetCommandAvailable(UINT code, BOOL available) {
    if (code >= PTZ_COMMAND_COUNT)
        return;
    CCriticalSectionLock hold(m_lock);
    m_entries[code].available = available ? 1 : 0;
}

void CDomeControl::SetCommandEntry(UINT code, BOOL available, int value2, const std::string& name) {
    if (code >= PTZ_COMMAND_COUNT)
        return;
    CCriticalSectionLock hold(m_lock);
    m_entries[code].available = available ? 1 : 0;
    m_entries[code].value2 = value2;
    m_entries[code].name = name;
}

void CDomeControl::Reset() {
    if (m_domeState)
        m_domeState->SetValue(0);
    {
        CCriticalSectionLock hold(m_lock);
        if (m_ptzCapable || m_capabilityB) {
            m_ptzCapable = 0;
            m_capabilityB = 0;
            m_capabilityNotify.Fire();
        }
    }
    // This also clears the pending count. The value was set to 0 above, so it normally causes no
    // second value notification.
    if (m_domeState)
        m_domeState->Reset();
    CCriticalSectionLock hold(m_lock);
    for (int code = PTZ_PRESET_BASE; code < PTZ_COMMAND_COUNT; ++code) {
        m_entries[code].available = 0;
        m_entries[code].value2 = 1;
        m_entries[code].name.clear();
    }
}

CDomeControl::COMMAND_ENTRY CDomeControl::GetEntry(UINT code) {
    if (code >= PTZ_COMMAND_COUNT)
        return COMMAND_ENTRY{0, 0, std::string()};
    CCriticalSectionLock hold(m_lock);
    // The copy, name included, is made before the lock is released.
    return m_entries[code];
}

void CDomeControl::SendNone(int code) {
    Send(code, 0.0, 0.0);
}

void CDomeControl::SendOne(int code, double a) {
    Send(code, a, 0.0);
}

void CDomeControl::SendTwo(int code, double a, double b) {
    Send(code, a, b);
}

void CDomeControl::Send(long long code, double a, double b) {
    // The test has to precede the narrowing cast below: 2^32 + 5 would become 5 as an int. Zero
    // and negative codes are left to Dispatch.
    if (code > kMaxWireCode)
        return;
    PtzCommand command = {{a, b, 0.0, 0.0, 0.0, 0.0}, static_cast<int>(code)};
    Dispatch(command);
}
