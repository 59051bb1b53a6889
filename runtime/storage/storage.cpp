/*
 * Holds the key prefix and reduces DWORD, WORD and bit-set properties to the exchanges that a
 * derived store implements. Each wrapper exchanges a local copy and writes it back in both modes.
 */
#include "runtime/storage/storage.h"

void CStorage::SetPrefix(const char* prefix) {
    m_prefix = prefix ? prefix : "";
}

std::string* CStorage::GetPrefix(std::string* out) {
    *out = m_prefix;
    return out;
}

void CStorage::ExchangeDword(const char* key, DWORD* value, DWORD min, DWORD max, const char* help) {
    unsigned copy = *value;
    ExchangeUInt(key, &copy, min, max, help);
    *value = copy;
}

void CStorage::ExchangeWord(const char* key, WORD* value, DWORD min, DWORD max, const char* help) {
    unsigned copy = *value;
    // The limits lose their upper 16 bits: a max of 0x10000 becomes 0.
    ExchangeUInt(key, &copy, static_cast<WORD>(min), static_cast<WORD>(max), help);
    *value = static_cast<WORD>(copy);
}

void CStorage::ExchangeBitSet(const char* key, DWORD* bits, int count, const char* help) {
    std::vector<DWORD> list;
    for (int i = 0; i < count && i < 32; ++i) {
        if (*bits & (1u << i))
            list.push_back(static_cast<DWORD>(i));
    }
    ExchangeIndexList(key, &list, count, help);
    *bits = 0;
    // Indexes 0 and 3 give 0x9; the remainder keeps the shift below 32, where it is defined.
    for (DWORD index : list)
        *bits |= 1u << (index % 32);
}
