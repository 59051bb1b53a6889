/*
 * Hands out pointers into a vector, so one from GetPattern holds only until the array changes; a
 * bad index gets the separate default pattern.
 */
#include "client/display/display_pattern_list.h"

CDisplayPatternList::CDisplayPatternList() {
    m_patterns.emplace_back();
}

CDisplayPattern* CDisplayPatternList::GetPattern(int index) {
    if (index < 0 || index >= GetCount())
        return &m_default;
    return &m_patterns[static_cast<size_t>(index)];
}

BOOL CDisplayPatternList::Copy(const CDisplayPatternList* other) {
    if (!other)
        return FALSE;
    if (other == this)
        return TRUE;
    m_patterns = other->m_patterns;
    return TRUE;
}
