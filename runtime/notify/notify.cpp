#include "runtime/notify/notify.h"

void CNotify::FireAll(DWORD param, LONGLONG value, BOOL useParam, BOOL useValue) {
    const DWORD low = static_cast<DWORD>(static_cast<ULONGLONG>(value));
    const DWORD high = static_cast<DWORD>(static_cast<ULONGLONG>(value) >> 32);
    m_callbackEx.Fire(nullptr, param, 0, low, high);
    m_callback.Fire(nullptr, param, 0, low, high);
    m_message.PostEx(param, static_cast<LPARAM>(value), useParam, useValue);
}

void CNotify::Fire() {
    FireAll(0, 0, FALSE, FALSE);
}

void CNotify::FireParam(int param) {
    FireAll(static_cast<DWORD>(param), 0, TRUE, FALSE);
}

void CNotify::FireValue(int value) {
    FireAll(0, value, FALSE, TRUE);
}

void CNotify::FireParamValue(int param, int value) {
    FireAll(static_cast<DWORD>(param), value, TRUE, TRUE);
}
