// What a server's cameras need of their server connection: its protocol
// version and mode flags, its send queues and its archive side. The server
// connection implements it.
//
// Any thread may call: the queues and the status record lock themselves.
#pragma once

#include <tarn/server.h>

class ICoreConnection {
public:
    // Mode-flag bit 3: one stream connection per present camera.
    static const int kStreamModeFlag = 8;

    // The host's interface of the server (borrowed), or NULL.
    virtual ITarnServer* GetServer() = 0;
    // The server's protocol version, as its login reply gave it.
    virtual int GetProtocolVersion() = 0;
    // Mode flags of the stored connection parameters.
    virtual int GetModeFlags() = 0;
    // One framed message onto the video or control connection's send queue;
    // dropped unless the connection is connected.
    virtual void SendVideo(int type, const void* data, int length) = 0;
    virtual void SendControl(int type, const void* data, int length) = 0;
    // One framed message onto a camera's own send queue, which that camera's
    // stream connection drains.
    virtual void SendStream(int camera, int type, const void* data, int length) = 0;
    // The cameras that the archive side offers (bit i = camera i).
    virtual void SetArchiveCameraMask(DWORD mask) = 0;

protected:
    ICoreConnection() = default;
    ~ICoreConnection() = default;
};
