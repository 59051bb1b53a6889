// The events that servers pushed to the client: the newest 21 records,
// oldest first, with the event-added and cleared notifiers.
//
// Lock: the list's own; the event thread adds, the host's thread reads and
// clears. Notifiers fire under the lock.
#pragma once

#include <deque>
#include <string>

#include "afx/afx_sync.h"
#include "runtime/notify/notify.h"

// One stored event; every text is 8-bit text as the server sent it.
struct CServerEventRecord {
    std::string textA;
    std::string peerAddress;   // of the connection the event came on
    int valueA = 0;
    std::string textB;
    std::string textC;
    int valueB = 0;
    std::string textD;
};

class CServerEventList {
public:
    static const int kMaxRecords = 21;

    CServerEventList() = default;
    CServerEventList(const CServerEventList&) = delete;
    CServerEventList& operator=(const CServerEventList&) = delete;

    // Drops the oldest when 21 are stored, appends, and fires event-added
    // with the new record's index as its value.
    void Add(const CServerEventRecord& record);
    // Empties the list and fires cleared, also when it was empty.
    void Clear();
    int GetCount();
    // A copy of record `index` (0 the oldest); false outside 0..count - 1.
    bool Get(int index, CServerEventRecord* out);

    CNotify& AddedNotifier() { return m_added; }
    CNotify& ClearedNotifier() { return m_cleared; }

private:
    CCriticalSection m_lock;
    CNotify m_added;
    CNotify m_cleared;
    std::deque<CServerEventRecord> m_records;
};
