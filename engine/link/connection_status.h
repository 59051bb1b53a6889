// One server connection's state record: the connection state with its first
// error, the login and alive flags of the video and control links, what the
// server told at login (login value, protocol version, name, time limit) and
// the stored connection parameters, with three notifiers.
//
// Written by the socket threads, read by the engine and host calls. Every
// operation takes the record's critical section (recursive); the alive and
// state notifiers fire while it is held, the time-limit notifier right after
// it is released. Subscribers without a dispatcher therefore run under this
// lock on the firing thread (usually a socket thread).
#pragma once

#include <windows.h>
#include <string>

#include "engine/link/connect_params.h"
#include "runtime/notify/notify.h"
#include "afx/afx_sync.h"

class CConnectionStatus {
public:
    enum State { kIdle = 1, kConnecting = 2, kConnected = 3, kFailed = 4 };
    enum Link { kVideoLink = 0, kControlLink = 1 };

    CConnectionStatus();
    ~CConnectionStatus() = default;
    CConnectionStatus(const CConnectionStatus&) = delete;
    CConnectionStatus& operator=(const CConnectionStatus&) = delete;

    // Every field back to its initial value; fires what changed (alive flags
    // back to 1, state back to idle).
    void Reset();
    // Idle -> connecting; any other state goes through Reset first.
    void SetConnecting();
    void SetConnectParams(const ConnectParams& params, int word);
    ConnectParams GetConnectParams();

    // which: kVideoLink or kControlLink. Both set: connected.
    void SetLoggedIn(int which);
    // Only the first non-zero error of an attempt (connecting or connected)
    // counts; it moves the state to failed.
    void SetFailed(int error);
    int GetState();
    BOOL IsConnected();
    int GetError();
    int GetLoginFlag(int which);

    void SetLoginValues(int value, int version);
    int GetLoginValue();
    int GetProtocolVersion();
    void SetServerName(const std::string& name);
    std::string GetServerName();
    // Seconds the server grants from the connect time.
    void SetTimeLimit(int seconds);
    int GetTimeLimit();
    int GetSecondsLeft();
    void SetChallengeValue(int value);
    int GetChallengeValue();
    // Millisecond tick count of the last status-mask message.
    void SetLastStatusTick(DWORD tick);
    DWORD GetLastStatusTick();
    LONGLONG GetConnectTime();
    int GetParameterWord();

    void SetVideoAlive(int flag);
    void SetControlAlive(int flag);
    int GetVideoAlive();
    int GetControlAlive();
    BOOL IsBothAlive();

    // Fired with no values when either alive flag changes.
    CNotify& AliveNotifier() { return m_aliveNotify; }
    // Fired with the new state as its parameter on every state change.
    CNotify& StateNotifier() { return m_stateNotify; }
    // Fired with no values on every time-limit update.
    CNotify& TimeLimitNotifier() { return m_timeLimitNotify; }

private:
    void SetAliveLocked(int* field, int flag);
    void SetStateLocked(int state);

    CCriticalSection m_lock;
    int m_state = kIdle;
    int m_videoLoggedIn = 0;
    int m_controlLoggedIn = 0;
    int m_firstError = 0;
    int m_loginValue = 0;
    int m_protocolVersion = 0;
    LONGLONG m_connectTime = 0;   // local time, 100-ns units
    int m_timeLimit = 0;          // seconds
    int m_challengeValue = 0;
    DWORD m_lastStatusTick = 0;   // ms tick count
    int m_videoAlive = 1;
    int m_controlAlive = 1;
    ConnectParams m_params;
    int m_parameterWord = 0;
    std::string m_serverName;
    CNotify m_aliveNotify;
    CNotify m_stateNotify;
    CNotify m_timeLimitNotify;
};
