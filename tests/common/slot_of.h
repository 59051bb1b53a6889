// The table slot of a virtual operation, read from its member pointer: with
// the GCC (Itanium) layout a pointer to a virtual member holds 1 + the byte
// offset of its slot.
#pragma once

#include <stddef.h>
#include <string.h>

template <class MemberPointer>
int SlotOf(MemberPointer member) {
    static_assert(sizeof(MemberPointer) == 2 * sizeof(ptrdiff_t), "a pointer to member function");
    ptrdiff_t raw[2];
    memcpy(raw, &member, sizeof raw);
    if ((raw[0] & 1) == 0)
        return -1;   // not a virtual operation
    return static_cast<int>((raw[0] - 1) / static_cast<ptrdiff_t>(sizeof(void*)));
}
