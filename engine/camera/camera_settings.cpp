/*
 * Holds a camera's name and display values under one lock and hands out copies, so a reader on
 * another thread never sees a half-written name. Setters only store: no notifier fires here, and a
 * reader sees a change when it next asks. The wide and BSTR forms of the name convert to and from
 * the one narrow string, while interface queries and reference counts pass to the owning camera.
 */
#include "engine/camera/camera_settings.h"

#include "runtime/app/object_block.h"
#include "runtime/settings/text_utils.h"

namespace {
// Levels keep one decimal digit, with the sign of the value.
int LevelDigit(int v) { return v % 10; }
}

CCameraSettings::CCameraSettings(ITarnVideoChannel* owner) : m_owner(owner) {}

std::string STDMETHODCALLTYPE CCameraSettings::GetName() {
    CCriticalSectionLock hold(m_lock);
    return m_name;
}

int STDMETHODCALLTYPE CCameraSettings::GetLevelA() {
    CCriticalSectionLock hold(m_lock);
    return m_levelA;
}

DWORD STDMETHODCALLTYPE CCameraSettings::GetFlags() {
    CCriticalSectionLock hold(m_lock);
    return m_flags;
}

int STDMETHODCALLTYPE CCameraSettings::GetLevelB() {
    CCriticalSectionLock hold(m_lock);
    return m_levelB;
}

int STDMETHODCALLTYPE CCameraSettings::GetValueC() {
    CCriticalSectionLock hold(m_lock);
    return m_valueC;
}

void STDMETHODCALLTYPE CCameraSettings::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

void STDMETHODCALLTYPE CCameraSettings::SetNameW(const wchar_t* text) {
    SetName(NarrowString(text));
}

void STDMETHODCALLTYPE CCameraSettings::SetName(const std::string& text) {
    CCriticalSectionLock hold(m_lock);
    m_name = text;
}

// One signed digit is kept: 17 stores 7 and -13 stores -3. The test compares with the stored
// digit, so a second 17 simply stores 7 again.
void STDMETHODCALLTYPE CCameraSettings::SetLevelA(int level) {
    CCriticalSectionLock hold(m_lock);
    if (level != m_levelA)
        m_levelA = LevelDigit(level);
}

void STDMETHODCALLTYPE CCameraSettings::SetLevelB(int level) {
    CCriticalSectionLock hold(m_lock);
    if (level != m_levelB)
        m_levelB = LevelDigit(level);
}

void STDMETHODCALLTYPE CCameraSettings::SetFlags(DWORD flags) {
    CCriticalSectionLock hold(m_lock);
    m_flags = flags;
}

// Holding the lock from the read to the store keeps two threads that change different bits from
// losing one change. With flags 3, clearing mask 2 leaves 1.
void STDMETHODCALLTYPE CCameraSettings::SetFlag(DWORD mask, BOOL on) {
    CCriticalSectionLock hold(m_lock);   // recursive: SetFlags takes it again
    SetFlags(on ? (m_flags | mask) : (m_flags & ~mask));
}

void STDMETHODCALLTYPE CCameraSettings::SetValueC(int value) {
    CCriticalSectionLock hold(m_lock);
    m_valueC = value;
}

HRESULT STDMETHODCALLTYPE CCameraSettings::QueryInterface(REFIID iid, void** out) {
    if (!m_owner) {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    return m_owner->QueryInterface(iid, out);
}

ULONG STDMETHODCALLTYPE CCameraSettings::AddRef() {
    return m_owner ? m_owner->AddRef() : 1;
}

ULONG STDMETHODCALLTYPE CCameraSettings::Release() {
    return m_owner ? m_owner->Release() : 1;
}

void STDMETHODCALLTYPE CCameraSettings::GetName(BSTR* out) {
    if (!out)
        return;
    // The inner call copies the name under the lock; conversion and allocation then run without
    // it. The caller frees the BSTR.
    std::wstring wide = WidenString(GetName());
    *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

DWORD STDMETHODCALLTYPE CCameraSettings::TestFlags(DWORD mask) {
    return GetFlags() & mask;
}

// The stored stream records are not touched either.
void CCameraSettings::Reset() {
    CCriticalSectionLock hold(m_lock);
    m_name.clear();
    m_reserved = 0;
}
