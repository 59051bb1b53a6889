// CDisplayPatternList: the screen patterns of one display surface, with the
// default pattern (a single cell) that stands in wherever a layout names a
// pattern the list does not have. A new list holds one default pattern in its
// array; LoadPatternFile replaces that. Built once, read only afterwards.
#pragma once

#include <vector>

#include "client/display/display_pattern.h"

class CDisplayPatternList {
public:
    CDisplayPatternList();

    int GetCount() const { return static_cast<int>(m_patterns.size()); }
    // Pattern `index`; the default pattern for an index outside the array.
    CDisplayPattern* GetPattern(int index);
    CDisplayPattern* GetDefault() { return &m_default; }

    void RemoveAll() { m_patterns.clear(); }
    void Add(const CDisplayPattern& pattern) { m_patterns.push_back(pattern); }
    // Empties the array and appends a copy of each of the other's patterns in
    // order; FALSE only for a NULL other.
    BOOL Copy(const CDisplayPatternList* other);

private:
    CDisplayPattern m_default;
    std::vector<CDisplayPattern> m_patterns;
};
