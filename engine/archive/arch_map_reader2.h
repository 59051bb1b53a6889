// The archive map reader of a server connection: sends the map request
// (message 16) of the range the archive browser polls for and keeps up to ten
// reply parts (message 17) until the browser collects them.
//
// Poll side: the connection's archive timer thread. Reply side: the video
// socket thread, through the reader registered on the video send queue.
// Lock order: this reader's lock, then the queue's; the socket thread fetches
// the reader under the queue's lock and calls it after releasing that lock.
#pragma once

#include "engine/archive/arch_map_reader.h"
#include "afx/afx_sync.h"

class CSocketVideoBuffer;

// One cached reply part; filled when both span ends are non-zero.
struct ArchMapPart {
    int64_t partFrom = 0;
    int64_t partTo = 0;
    std::vector<uint32_t> masksA;
    std::vector<uint32_t> masksB;
    std::vector<uint32_t> masksC;
    std::vector<int64_t> times;   // recording start times, as the server sent them

    bool IsFilled() const { return partFrom != 0 && partTo != 0; }
    void Clear();
};

class CArchMapReader2 : public CArchMapReader {
public:
    static const int kPartCount = 10;

    CArchMapReader2();
    ~CArchMapReader2();

    void STDMETHODCALLTYPE DeletingDestructor(UINT flags) override;
    void STDMETHODCALLTYPE Enable(BOOL on, uint32_t cameraMask) override;
    int STDMETHODCALLTYPE GetPart(int index, int bins, int64_t from, int64_t to, int64_t* partFrom, int64_t* partTo,
                                  std::vector<uint32_t>* masksA, std::vector<uint32_t>* masksB,
                                  std::vector<uint32_t>* masksC, std::vector<int64_t>* times) override;
    int STDMETHODCALLTYPE Sync() override;

    // The connection's video send queue, once, before the reader is enabled.
    void SetQueue(CSocketVideoBuffer* queue);

    // A message 17 payload whose size the socket has checked (56 + the byte
    // count at +44). A part that does not belong to the current request, or
    // whose counts or coded arrays are invalid, is not stored. Returns 0.
    int OnMapReply(const BYTE* payload, int length);

    // Parts stored for the current request (tests and diagnostics).
    int GetStoredPartCount();

private:
    void ClearParts();
    // Reads and checks a reply part into *part; false when it is invalid.
    bool ReadPart(const BYTE* payload, int length, ArchMapPart* part);

    CCriticalSection m_lock;             // guards everything below
    BOOL m_enabled = FALSE;
    CSocketVideoBuffer* m_queue = nullptr;
    uint32_t m_lastSent[5] = {};         // bins word, from (two words), to (two words) of the last 16 sent
    int32_t m_requestBins = 0;
    int32_t m_partCount = 0;
    int64_t m_requestFrom = 0;
    int64_t m_requestTo = 0;
    ArchMapPart m_parts[kPartCount];     // in arrival order
    uint32_t m_cameraMask = 0;
};
