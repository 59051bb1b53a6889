// A camera's live stream-format state: the stream parameters last sent to
// the server, the picture size last sent, and the state of the camera's
// stream (0 idle, 1 connecting, 2 connected, 3 failed).
//
// Written by the camera's send operations (UI and host threads) and by the
// connection or the camera's stream connection (socket threads); every
// operation holds the object's lock and notifiers fire under it, except the
// whole-record notifier of Reset, which fires after it.
#pragma once

#include <afx/afx_sync.h>

#include "engine/camera/stream_params.h"
#include "runtime/notify/notify.h"

class CCameraStreamState final {
public:
    enum Code { kIdle = 0, kConnecting = 1, kConnected = 2, kFailed = 3 };

    // Builds the default record, then runs Reset.
    CCameraStreamState();
    ~CCameraStreamState() = default;
    CCameraStreamState(const CCameraStreamState&) = delete;
    CCameraStreamState& operator=(const CCameraStreamState&) = delete;

    // When v differs from the stored field: stores v through the record's
    // clamped setter and fires the field's notifier. The comparison is with
    // the argument as given, so SetValue4(150) over 100 fires again.
    void SetValue4(int v);
    void SetValue5(int v);
    void SetValue3(int v);
    void SetValue2(int v);
    void SetLevel(int v);
    void SetSizeCode(int v);
    int GetSizeCode();
    void CopyRecord(CStreamParams& out);
    // Picture size last sent; no notification.
    void SetSize(int width, int height);
    StreamSize GetSize();
    // When it differs: stores it and fires with the code as parameter.
    void SetStreamStateCode(int code);
    int GetStreamStateCode();
    // Record {0, 0, 1, 0, 0, 0} (fires whole-record when that changed it),
    // the four ints and the size 0, code 0 (fires when it was not).
    void Reset();

    CNotify& Value4Notifier() { return m_value4Notify; }
    CNotify& Value5Notifier() { return m_value5Notify; }
    CNotify& Value3Notifier() { return m_value3Notify; }
    CNotify& RecordNotifier() { return m_recordNotify; }
    CNotify& Value2Notifier() { return m_value2Notify; }
    CNotify& LevelNotifier() { return m_levelNotify; }
    CNotify& SizeCodeNotifier() { return m_sizeCodeNotify; }
    CNotify& StreamStateNotifier() { return m_streamStateNotify; }

private:
    // Stores v into field through setter and fires notify when v differs
    // from the stored value.
    void SetField(int CStreamParams::*field, void (CStreamParams::*setter)(int), CNotify& notify, int v);

    CCriticalSection m_lock;
    CNotify m_value4Notify;
    CNotify m_value5Notify;
    CNotify m_value3Notify;
    CNotify m_recordNotify;
    CNotify m_value2Notify;
    CNotify m_levelNotify;
    CNotify m_sizeCodeNotify;
    CNotify m_streamStateNotify;
    int m_reserved[4] = {};
    int m_width = 0;
    int m_height = 0;
    int m_code = kIdle;
    CStreamParams m_record;
};
