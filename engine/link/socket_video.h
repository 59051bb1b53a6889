// The video connection of a server (the server's port): logs in, learns
// which cameras, inputs, outputs and audio channels the server has, their
// names, the server's name, protocol version and time limit, and carries live
// frames, input and output states and the archive replies.
//
// Created, connected and deleted by the video socket thread, on which
// everything here runs.
#pragma once

#include "engine/link/socket_login_link.h"

class CAppcCoreConnectionState;
class CSocketVideoBuffer;

class CSocketVideo : public CSocketLoginLink {
public:
    CSocketVideo(CSocketVideoBuffer* queue, CAppcCoreConnectionState* state);
    ~CSocketVideo();

    // Link kinds of the video and the stream connections (same numbers).
    static const LINK_KIND& VideoLinkKind();
    static const LINK_KIND& StreamLinkKind();

protected:
    int HandleLinkMessage(int type, const BYTE* payload, int length) override;

private:
    int OnLoginReply(const BYTE* payload);
    int OnCameraInfo(const BYTE* payload);

    CSocketVideoBuffer* const m_videoQueue;   // Queue() as the video queue, where the archive readers register
};
