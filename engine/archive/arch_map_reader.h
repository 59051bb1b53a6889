// The archive map reader as the archive browser sees it: asks the server for
// the time map of a range and hands out the reply parts one by one.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <vector>

#include "runtime/app/object_block.h"

class CArchMapReader {
public:
    // Not virtual: objects are destroyed through the deleting destructor slot.
    ~CArchMapReader() = default;

    // Destroys the reader; bit 0 of flags also frees its memory.
    virtual void STDMETHODCALLTYPE DeletingDestructor(UINT flags) { RunDeletingDestructor(this, flags); }
    // On: the reader answers and the video connection hands it the map
    // replies; entries it delivers are ANDed with cameraMask. Off: neither.
    virtual void STDMETHODCALLTYPE Enable(BOOL on, uint32_t cameraMask) = 0;
    // Part `index` (0..9) of the map of `bins` bins from `from` to `to`: 1
    // with the part's span, its three mask arrays and its recording start
    // times; 0 while it has not arrived (the request goes out once).
    virtual int STDMETHODCALLTYPE GetPart(int index, int bins, int64_t from, int64_t to, int64_t* partFrom,
                                          int64_t* partTo, std::vector<uint32_t>* masksA,
                                          std::vector<uint32_t>* masksB, std::vector<uint32_t>* masksC,
                                          std::vector<int64_t>* times) = 0;
    // Waits for a reply being stored to finish; returns 0.
    virtual int STDMETHODCALLTYPE Sync() = 0;

protected:
    CArchMapReader() = default;
    CArchMapReader(const CArchMapReader&) = delete;
    CArchMapReader& operator=(const CArchMapReader&) = delete;
};
