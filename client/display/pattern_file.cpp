/*
 * Turns the sections of an ini file into display patterns. LoadPatternFile walks the section names
 * and has ParsePatternSection fill a fresh pattern for each match; the bracketed values go through
 * ParsePoint and ParsePointPair. Missing or malformed values become zeros or defaults instead of
 * errors, so a matching section is skipped only when it cannot be read.
 */
#include "client/display/pattern_file.h"

#include <stdio.h>

#include <algorithm>
#include <vector>

#include "runtime/settings/ini_file.h"
#include "runtime/settings/settings.h"
#include "runtime/settings/text_utils.h"

std::string GetPatternFilePath() {
    return GetAppFolder() + "\\kelx_display_4x3.ini";
}

POINT ParsePoint(const std::string& text) {
    POINT point = {0, 0};
    int x = 0, y = 0;
    // Read into locals first, so "(3,x)" gives (0, 0) and not (3, 0). The count is 2 before the
    // closing bracket is looked at, so "(3,4" is accepted.
    if (sscanf(text.c_str(), " ( %d , %d ) ", &x, &y) == 2) {
        point.x = x;
        point.y = y;
    }
    return point;
}

RECT ParsePointPair(const std::string& text) {
    RECT rect = {0, 0, 0, 0};
    std::vector<std::string> pieces;
    SplitString(pieces, text, ';');
    if (pieces.size() == 2) {
        POINT first = ParsePoint(pieces[0]);
        POINT second = ParsePoint(pieces[1]);
        rect.left = first.x;
        rect.top = first.y;
        rect.right = second.x;
        rect.bottom = second.y;
    }
    return rect;
}

static LONG Clamp(LONG value, LONG low, LONG high) {
    return value < low ? low : (value > high ? high : value);
}

BOOL ParsePatternSection(CDisplayPattern* pattern, const std::string& path, const char* section) {
    // The pattern is reset before the section is read, so its former content is given up even when
    // the result is FALSE.
    pattern->Reset();
    pattern->ClearAreas();
    CIniFile file(path);
    CIniSection values;
    if (!file.ReadSection(section, values))
        return FALSE;

    pattern->SetIcon(values.GetInt("ICON", 0));
    pattern->SetName(values.GetString("NAME", "L1"));
    POINT lattice = ParsePoint(values.GetString("LATTICE", ""));
    int columns = lattice.x > 0 ? lattice.x : 0;
    int rows = lattice.y > 0 ? lattice.y : 0;
    pattern->SetLattice(columns, rows);
    pattern->SetPanel(ParsePointPair(values.GetString("PANEL", "")));
    POINT sidebar = ParsePoint(values.GetString("SIDEBAR", ""));
    // Only -1 is replaced, by the largest LONG; other negative values pass through unchanged.
    pattern->SetSidebar(sidebar.x, sidebar.y == -1 ? 0x7FFFFFFF : sidebar.y);

    // Both factors may reach 2^31 - 1: the product is taken in 64 bits, and
    // no more areas are read than the cell map has cells.
    long long cells = static_cast<long long>(columns) * rows;
    long long limit = std::min<long long>(cells, CDisplayPattern::kMaxAreas);
    for (int i = 0; i < limit; ++i) {
        char key[32];
        snprintf(key, sizeof key, "AREA_%02d", i);
        RECT area = ParsePointPair(values.GetString(key, ""));
        // Left is clamped before right because it is right's lower bound. With 2 columns, 3..5
        // becomes 2..2, which is empty.
        area.left = Clamp(area.left, 0, columns);
        area.right = Clamp(area.right, area.left, columns);
        area.top = Clamp(area.top, 0, rows);
        area.bottom = Clamp(area.bottom, area.top, rows);
        // The first missing, malformed or empty area ends the list: without AREA_02, AREA_03 is
        // not read.
        if (IsRectEmpty(&area))
            break;
        pattern->AddArea(area);
    }
    return TRUE;
}

BOOL LoadPatternFile(CDisplayPatternList* list, const std::string& path) {
    list->RemoveAll();
    CIniFile file(path);
    std::vector<std::string> names;
    file.GetSectionNames(names);
    for (const std::string& name : names) {
        int number = 0;
        // Text after the digits is not checked, so PATTERN_07x matches too.
        if (sscanf(name.c_str(), " PATTERN_%02d ", &number) != 1)
            continue;
        CDisplayPattern pattern;
        if (ParsePatternSection(&pattern, path, name.c_str()))
            list->Add(pattern);
    }
    return TRUE;
}
