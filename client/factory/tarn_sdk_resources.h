// Resource numbers of tarn_sdk.dll (client/factory/tarn_sdk.rc). The numbers are
// part of the library's contract with its own windows: they must not change.
#pragma once

// The video window's dialog: an empty child dialog the host sizes afterwards.
#define IDD_VIDEO_WINDOW 107
// The cell icon bitmap used when the host gives none: a 16 x 16 dark grey tile.
#define IDB_CELL_TILE 101
// The archive time map's axis strip: 153 x 19, a grey gradient over a dark
// and a light line.
#define IDB_ARCH_MAP_AXIS 12263
