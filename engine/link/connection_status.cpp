/*
 * Follows one connection attempt from connecting, through the logins of both links, to connected
 * or failed. SetConnecting opens the attempt and may wipe the record, so SetConnectParams has to
 * come after it or its values can be lost. SetLoggedIn and SetFailed then drive the state, and the
 * two Locked helpers do the comparing and firing for them and for Reset.
 */
#include "engine/link/connection_status.h"

#include "runtime/settings/time_utils.h"

CConnectionStatus::CConnectionStatus() {
    Reset();
}

// The caller must hold m_lock, since the pointer leads straight into the record. One notifier
// serves both flags, so a subscriber has to read them to learn which link changed.
void CConnectionStatus::SetAliveLocked(int* field, int flag) {
    if (*field == flag) return;
    *field = flag;
    m_aliveNotify.Fire();
}

// The caller must hold m_lock. The state is stored before the fire, so a subscriber that reads it
// back finds the value it was given.
void CConnectionStatus::SetStateLocked(int state) {
    if (m_state == state) return;
    m_state = state;
    m_stateNotify.FireParam(state);
}

void CConnectionStatus::Reset() {
    CCriticalSectionLock hold(m_lock);
    m_params = ConnectParams();
    m_serverName.clear();
    m_parameterWord = 0;
    m_firstError = 0;
    m_videoLoggedIn = 0;
    m_controlLoggedIn = 0;
    m_connectTime = 0;
    m_challengeValue = 0;
    m_loginValue = 0;
    m_protocolVersion = 0;
    m_timeLimit = 0;
    m_lastStatusTick = 0;
    // The helpers come after the plain fields, so a subscriber called from here already reads
    // those as cleared. The state goes last: during the alive notifications it still has its old
    // value.
    SetAliveLocked(&m_videoAlive, 1);
    SetAliveLocked(&m_controlAlive, 1);
    SetStateLocked(kIdle);
}

void CConnectionStatus::SetConnecting() {
    CCriticalSectionLock hold(m_lock);
    // Reset takes the lock again on the same thread, which the recursive critical section allows.
    // A retry after a failure reports state 1 and then 2; a start from idle reports only 2.
    if (m_state != kIdle) Reset();
    SetStateLocked(kConnecting);
}

void CConnectionStatus::SetConnectParams(const ConnectParams& params, int word) {
    CCriticalSectionLock hold(m_lock);
    m_params = params;
    m_parameterWord = word;
    // GetSecondsLeft counts from this moment, so the granted time runs from the storing of the
    // parameters, not from the completed login.
    m_connectTime = GetLocalNow();
}

ConnectParams CConnectionStatus::GetConnectParams() {
    CCriticalSectionLock hold(m_lock);
    return m_params;
}

void CConnectionStatus::SetLoggedIn(int which) {
    CCriticalSectionLock hold(m_lock);
    if (which == kVideoLink) m_videoLoggedIn = 1;
    else if (which == kControlLink) m_controlLoggedIn = 1;
    else return;
    // The links may log in in either order; the second one completes the connection, and a repeat
    // for the same link adds nothing.
    if (m_videoLoggedIn && m_controlLoggedIn) SetStateLocked(kConnected);
}

void CConnectionStatus::SetFailed(int error) {
    CCriticalSectionLock hold(m_lock);
    // With no attempt running there is nothing to fail. Within an attempt, error 5 followed by
    // 1238 leaves 5, which stays readable until Reset.
    if (m_state == kIdle || m_state == kFailed || error == 0 || m_firstError != 0) return;
    m_firstError = error;
    SetStateLocked(kFailed);
}

int CConnectionStatus::GetState() {
    CCriticalSectionLock hold(m_lock);
    return m_state;
}

BOOL CConnectionStatus::IsConnected() {
    CCriticalSectionLock hold(m_lock);
    return m_state == kConnected;
}

int CConnectionStatus::GetError() {
    CCriticalSectionLock hold(m_lock);
    return m_firstError;
}

int CConnectionStatus::GetLoginFlag(int which) {
    CCriticalSectionLock hold(m_lock);
    return which == kVideoLink ? m_videoLoggedIn : which == kControlLink ? m_controlLoggedIn : 0;
}

void CConnectionStatus::SetLoginValues(int value, int version) {
    CCriticalSectionLock hold(m_lock);
    m_loginValue = value;
    m_protocolVersion = version;
}

int CConnectionStatus::GetLoginValue() {
    CCriticalSectionLock hold(m_lock);
    return m_loginValue;
}

int CConnectionStatus::GetProtocolVersion() {
    CCriticalSectionLock hold(m_lock);
    return m_protocolVersion;
}

void CConnectionStatus::SetServerName(const std::string& name) {
    CCriticalSectionLock hold(m_lock);
    m_serverName = name;
}

std::string CConnectionStatus::GetServerName() {
    CCriticalSectionLock hold(m_lock);
    return m_serverName;
}

void CConnectionStatus::SetTimeLimit(int seconds) {
    {
        CCriticalSectionLock hold(m_lock);
        m_timeLimit = seconds;
    }
    // Fired outside the block so that subscribers do not run under the record's lock. An unchanged
    // limit fires too.
    m_timeLimitNotify.Fire();
}

int CConnectionStatus::GetTimeLimit() {
    CCriticalSectionLock hold(m_lock);
    return m_timeLimit;
}

int CConnectionStatus::GetSecondsLeft() {
    CCriticalSectionLock hold(m_lock);
    // Ten million 100-ns units make a second, and the division drops the fraction: a limit of 60
    // with 45.9 seconds gone leaves 15. If the local clock is set back, the elapsed time turns
    // negative and the result can exceed the limit, hence the upper clamp before narrowing to int.
    LONGLONG left = m_timeLimit - (GetLocalNow() - m_connectTime) / 10000000;
    if (left < 0) return 0;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

void CConnectionStatus::SetChallengeValue(int value) {
    CCriticalSectionLock hold(m_lock);
    m_challengeValue = value;
}

int CConnectionStatus::GetChallengeValue() {
    CCriticalSectionLock hold(m_lock);
    return m_challengeValue;
}

void CConnectionStatus::SetLastStatusTick(DWORD tick) {
    CCriticalSectionLock hold(m_lock);
    m_lastStatusTick = tick;
}

DWORD CConnectionStatus::GetLastStatusTick() {
    CCriticalSectionLock hold(m_lock);
    return m_lastStatusTick;
}

LONGLONG CConnectionStatus::GetConnectTime() {
    CCriticalSectionLock hold(m_lock);
    return m_connectTime;
}

int CConnectionStatus::GetParameterWord() {
    CCriticalSectionLock hold(m_lock);
    return m_parameterWord;
}

void CConnectionStatus::SetVideoAlive(int flag) {
    CCriticalSectionLock hold(m_lock);
    SetAliveLocked(&m_videoAlive, flag);
}

void CConnectionStatus::SetControlAlive(int flag) {
    CCriticalSectionLock hold(m_lock);
    SetAliveLocked(&m_controlAlive, flag);
}

int CConnectionStatus::GetVideoAlive() {
    CCriticalSectionLock hold(m_lock);
    return m_videoAlive;
}

int CConnectionStatus::GetControlAlive() {
    CCriticalSectionLock hold(m_lock);
    return m_controlAlive;
}

BOOL CConnectionStatus::IsBothAlive() {
    CCriticalSectionLock hold(m_lock);
    // Both flags are read under one lock hold, so the answer describes a single moment; calling
    // the two getters in turn could straddle a change.
    return m_videoAlive && m_controlAlive;
}
