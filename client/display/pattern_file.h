// The screen-pattern file "kelx_display_4x3.ini" beside the host executable:
// one section per pattern, named PATTERN_nn, read with the ini-file readers.
// Nothing in the library writes it.
//
//   [PATTERN_01]
//   ICON=1
//   NAME=2 x 2
//   LATTICE=(2,2)
//   PANEL=(0,0);(2,2)
//   SIDEBAR=(0,-1)
//   AREA_00=(0,0);(1,1)
//   AREA_01=(1,0);(2,1) ...
#pragma once

#include <windows.h>

#include <string>

#include "client/display/display_pattern_list.h"

// GetAppFolder() + "\kelx_display_4x3.ini".
std::string GetPatternFilePath();

// Empties the list's array, then appends one pattern per section whose name
// reads as " PATTERN_%02d ", in file order (the number is not used). Always
// TRUE; a missing file leaves the array empty.
BOOL LoadPatternFile(CDisplayPatternList* list, const std::string& path);

// Fills the pattern from one section; FALSE when the section cannot be read.
BOOL ParsePatternSection(CDisplayPattern* pattern, const std::string& path, const char* section);

// " ( %d , %d ) "; (0, 0) unless exactly two values are read.
POINT ParsePoint(const std::string& text);
// Two points separated by ';' as (left, top, right, bottom); any other number
// of pieces gives (0, 0, 0, 0).
RECT ParsePointPair(const std::string& text);
