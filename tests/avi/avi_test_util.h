// Shared pieces of the AVI tests: the output folder that the native checker
// reads, expectation files for it, frames of every kind, and a reader over
// the system's own AVI file functions.
#pragma once

#include <windows.h>
#include <vfw.h>

#include <cstdio>
#include <string>
#include <vector>

#include <tarn/frames.h>

#include "runtime/frames/frame_utils.h"
#include "runtime/settings/md5.h"
#include "tarn_test_util.h"

// bin\avi_out: every file the tests write, beside its expectations
// (<name>.expect.json) for tools/avi_check.
inline std::string AviOutFolder() {
    std::string folder = TestProgramFolder() + "\\avi_out";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}
inline std::wstring AviOutPath(const std::string& name) {
    std::string path = AviOutFolder() + "\\" + name;
    return std::wstring(path.begin(), path.end());
}
inline std::string AviOutPathA(const std::string& name) {
    return AviOutFolder() + "\\" + name;
}

inline std::string Md5Hex(const void* data, size_t size) {
    CMd5 md5;
    md5.Update(data, size);
    BYTE digest[CMd5::kDigestBytes];
    md5.Final(digest);
    char text[33];
    for (int i = 0; i < 16; ++i)
        snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

inline void WriteBytesFile(const std::string& path, const void* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
}

// What the independent reader must find in one file: streams in file order
// with ffprobe's field values, non-empty packets per stream (pts, size, key,
// MD5 of the payload or empty for "any"), the sound decoded sample for
// sample, and checks on the decoded pictures.
class CAviExpectation {
public:
    struct Packet {
        long long pts;
        int size;   // -1: any
        bool key;
        std::string md5;
    };
    explicit CAviExpectation(std::string name) : m_name(std::move(name)) {}

    // fields: ffprobe stream fields with their expected texts, e.g.
    // {"codec_type", "video"}, {"codec_tag_string", "MJPG"}.
    void Stream(const std::vector<std::pair<std::string, std::string>>& fields) { m_streams.push_back(fields); }
    void AddPacket(int stream, long long pts, const void* data, int size, bool key) {
        Packets(stream).push_back({pts, size, key, data ? Md5Hex(data, static_cast<size_t>(size)) : ""});
    }
    void AddPacketAnySize(int stream, long long pts, bool key) { Packets(stream).push_back({pts, -1, key, ""}); }
    // The sound stream decoded to 16-bit samples must equal these.
    void Pcm(const std::vector<short>& samples) {
        WriteBytesFile(AviOutPathA(m_name + ".pcm"), samples.data(), samples.size() * 2);
        m_pcm = true;
    }
    // Decoding the video must give no error; luma PSNR against the source
    // pictures (planar 4:2:0 at width x height, one per packet) at least
    // minDb outside the caption rectangle; with whiteCaption, bright pixels
    // inside it in every picture.
    void Pictures(const std::vector<BYTE>& source, int width, int height, int frames, double minDb,
                  RECT caption, bool whiteCaption) {
        WriteBytesFile(AviOutPathA(m_name + ".yuv"), source.data(), source.size());
        char text[256];
        snprintf(text, sizeof text,
                 "{\"width\": %d, \"height\": %d, \"frames\": %d, \"min_db\": %.1f, \"caption\": [%ld, %ld, "
                 "%ld, %ld], \"white_caption\": %s}",
                 width, height, frames, minDb, caption.left, caption.top, caption.right, caption.bottom,
                 whiteCaption ? "true" : "false");
        m_pictures = text;
    }
    void Save() const {
        std::string json = "{\n  \"file\": \"" + m_name + ".avi\",\n  \"streams\": [";
        for (size_t s = 0; s < m_streams.size(); ++s) {
            json += s ? ",\n    {" : "\n    {";
            for (size_t i = 0; i < m_streams[s].size(); ++i)
                json += (i ? ", \"" : "\"") + m_streams[s][i].first + "\": \"" + m_streams[s][i].second + "\"";
            json += "}";
        }
        json += "],\n  \"packets\": {";
        for (size_t s = 0; s < m_packets.size(); ++s) {
            char head[32];
            snprintf(head, sizeof head, "%s\n    \"%d\": [", s ? "," : "", static_cast<int>(s));
            json += head;
            for (size_t i = 0; i < m_packets[s].size(); ++i) {
                const Packet& p = m_packets[s][i];
                char item[160];
                snprintf(item, sizeof item, "%s[%lld, %d, %s, \"%s\"]", i ? ", " : "", p.pts, p.size,
                         p.key ? "true" : "false", p.md5.c_str());
                json += item;
            }
            json += "]";
        }
        json += "}";
        if (m_pcm)
            json += ",\n  \"pcm\": \"" + m_name + ".pcm\"";
        if (!m_pictures.empty())
            json += ",\n  \"pictures\": " + m_pictures + ", \"yuv\": \"" + m_name + ".yuv\"";
        json += "\n}\n";
        WriteBytesFile(AviOutPathA(m_name + ".expect.json"), json.data(), json.size());
    }

private:
    std::vector<Packet>& Packets(int stream) {
        if (m_packets.size() <= static_cast<size_t>(stream))
            m_packets.resize(stream + 1);
        return m_packets[stream];
    }

    std::string m_name;
    std::vector<std::vector<std::pair<std::string, std::string>>> m_streams;
    std::vector<std::vector<Packet>> m_packets;
    bool m_pcm = false;
    std::string m_pictures;
};

// One file opened with the system's AVI file functions.
class CVfwReader {
public:
    explicit CVfwReader(const std::wstring& path) {
        AVIFileInit();
        if (AVIFileOpenW(&m_file, path.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr) != 0)
            m_file = nullptr;
    }
    ~CVfwReader() {
        for (PAVISTREAM s : m_streams)
            AVIStreamRelease(s);
        if (m_file)
            AVIFileRelease(m_file);
        AVIFileExit();
    }
    CVfwReader(const CVfwReader&) = delete;
    CVfwReader& operator=(const CVfwReader&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    AVIFILEINFOW FileInfo() const {
        AVIFILEINFOW info = {};
        AVIFileInfoW(m_file, &info, sizeof info);
        return info;
    }
    PAVISTREAM Stream(int index) {
        PAVISTREAM s = nullptr;
        if (AVIFileGetStream(m_file, &s, 0, index) != 0)
            return nullptr;
        m_streams.push_back(s);
        return s;
    }
    static AVISTREAMINFOW Info(PAVISTREAM s) {
        AVISTREAMINFOW info = {};
        AVIStreamInfoW(s, &info, sizeof info);
        return info;
    }
    static std::vector<BYTE> Format(PAVISTREAM s) {
        LONG size = 0;
        AVIStreamReadFormat(s, 0, nullptr, &size);
        std::vector<BYTE> format(size > 0 ? size : 0);
        if (size > 0)
            AVIStreamReadFormat(s, 0, format.data(), &size);
        return format;
    }
    // Bytes of `samples` samples from `position`.
    static std::vector<BYTE> Read(PAVISTREAM s, LONG position, LONG samples) {
        LONG bytes = 0, got = 0;
        AVIStreamRead(s, position, samples, nullptr, 0, &bytes, &got);
        std::vector<BYTE> data(bytes > 0 ? bytes : 0);
        if (bytes > 0)
            AVIStreamRead(s, position, samples, data.data(), bytes, &bytes, &got);
        return data;
    }
    static bool IsKey(PAVISTREAM s, LONG position) {
        return AVIStreamFindSample(s, position, FIND_KEY | FIND_PREV) == position;
    }

private:
    PAVIFILE m_file = nullptr;
    std::vector<PAVISTREAM> m_streams;
};

inline DWORD FourccOf(const char* text) {
    return mmioFOURCC(text[0], text[1], text[2], text[3]);
}
