// A server's connection parameters, as ITarnServer::Connect was given them.
// A value record: the engine, the socket threads, the status record and the
// stored login request each keep their own copy.
#pragma once

#include <string>

struct ConnectParams {
    int archiveFlag = 0;          // 1: the connection is opened for archive access
    std::string displayName;      // user "@" host ":" port text [" (arch)"]
    std::string user;             // 8-bit text, thread's ANSI code page
    std::string password;         // 8-bit text; never logged or shown
    std::string portText = "9000";// the video port as decimal text
    std::string host;             // host name or dotted address
    int option = 0;               // login option; non-zero sets login flag 0x10
    int modeFlags = 2;            // bit 1: flag 0x20; bits 2, 3: video flag 0x80; bit 3: stream mode

    // Mode-flag bit 3: one stream connection per present camera.
    bool IsStreamMode() const { return (modeFlags & 8) != 0; }
};

// Text from a caller that may pass NULL: NULL reads as empty.
inline std::string TextOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

// The TCP port of a link: the port text's decimal value plus `offset` (1 for
// the control connection). The video port must lie in 1..65534 so that both
// links have a real port. The text is read as atoi reads it (digits up to
// the first other character), but any value outside that range, an empty
// text or an overflow gives false: the attempt fails instead of connecting
// to a wrapped port.
bool GetLinkPort(const ConnectParams& params, int offset, unsigned* port);
