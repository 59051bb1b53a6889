// CDisplaySurface: the model behind one video window. It holds 512 channels
// (16 server groups of 32 cameras; channel = group x 32 + camera), the
// layouts that put channels into the 64 cells, the screen patterns, each
// channel's decoration state, and the display back-end that draws; it decides
// what each cell shows and hands the back-end one DisplayCellInfo and one
// picture per cell.
//
// Threads: OnFrame runs on the worker threads that decode frames; everything
// else comes from the window's thread. Every operation takes the surface lock
// (recursive); drawing happens under it, and a picture is read under its
// camera buffer's read lock, taken after the surface lock. SetWindow and
// SetViewAdjust leave the lock before their final redraw.
//
// Channels are 0..511, cells 0..63, groups 0..15, streams 0..1: anything
// outside is ignored (getters answer -1, NULL or an empty rectangle).
#pragma once

#include <afx/afx_sync.h>
#include <tarn/camera_buffer.h>

#include <string>
#include <vector>

#include "client/display/display.h"
#include "client/display/display_cell_map.h"
#include "client/display/display_factory.h"
#include "client/display/display_layout.h"
#include "client/display/display_pattern_list.h"
#include "client/display/frame_rate_meter.h"
#include "client/display/multi_frame_buffer.h"
#include "client/display/view_adjust.h"
#include "runtime/frames/base_buffer.h"
#include "runtime/notify/notify.h"
#include "runtime/notify/notify_message.h"
#include "runtime/storage/base_object.h"

class CCameraSettings;

class CDisplaySurface : public CBaseObject, public IDisplay {
public:
    enum {
        kChannels = 512,
        kCells = 64,
        kGroups = 16,
        kGroupCameras = 32,
        kStreams = 2,
        kRateFormatChars = 31,
    };

    // patterns: the list to copy; NULL loads the pattern file beside the host
    // executable.
    explicit CDisplaySurface(const CDisplayPatternList* patterns);
    ~CDisplaySurface();
    CDisplaySurface(const CDisplaySurface&) = delete;
    CDisplaySurface& operator=(const CDisplaySurface&) = delete;

    // Property side: "<name>64", "Display surface.", and the layouts under
    // "<name>.layout<i>" (time, name, cameras, selected).
    void DeletingDestructor(UINT flags) override;
    std::string* GetName(std::string* out) override;
    std::string* GetHelp(std::string* out) override;
    void Exchange(CStorage* storage) override;

    // Set-up, from the video window while it initialises.
    void SetName(const char* name);
    // Takes ownership of the bitmap (the previous one is deleted). A live
    // back-end still draws the old one, so it is released first and built
    // again over the new bitmap.
    void SetBitmap(HBITMAP bitmap);
    // printf format of the frame-rate text (one int); at most 31 characters kept.
    void SetRateFormat(const char* format);
    // Borrowed; a back-end made by the previous factory is released through it.
    void SetFactory(IDisplayFactory* factory);
    // Borrowed; the settings read when the channel's cell is drawn.
    void SetChannelSettings(int channel, CCameraSettings* settings);
    // Borrowed; the camera's buffer for stream 0 or 1 of the channel.
    void SetChannelBuffer(int channel, ICameraBuffer* buffer, int stream);
    void SetGroupCameraCount(int group, int count);
    // Bit c set = camera c of the group is active (its cells are live).
    void SetGroupMask(int group, DWORD mask);
    int CountActiveChannels();
    int GetActiveChannelCount();
    BOOL SetWindow(HWND window, const RECT* rect);
    void SetShown(BOOL shown);
    void SetEnabled(BOOL enabled);

    // Layouts and cells.
    void SetCurrentLayout(int index);
    int GetCurrentLayout();
    int GetLayoutCount();
    void EnterSingleView();
    void ToggleSingleView();
    BOOL IsSingleView();
    void PutChannelInCell(int channel, int cell);
    CDisplayCellMap* GetCellMap(CDisplayCellMap* out);
    int CellOfChannel(int channel);
    int ChannelAtPoint(POINT point);
    RECT* GetChannelRect(RECT* out, int channel);
    RECT* GetWindowRect(RECT* out);
    // A copy of layout `index`; FALSE for an index outside the layouts.
    BOOL GetLayout(int index, CDisplayLayout* out);

    // Selection and decoration.
    void SelectChannel(int channel);
    int GetSelectedChannel();
    // -1 for none.
    void SetHighlightChannel(int channel);
    int GetHighlightChannel();
    void SetViewAdjust(int channel, const CViewAdjust& adjust);
    // Not zoomed for a channel outside 0..511.
    CViewAdjust* GetViewAdjust(CViewAdjust* out, int channel);

    // Drawing. OnFrame: one decoded frame of the channel (worker threads);
    // dot is the camera's status flag C.
    void OnFrame(int channel, BOOL dot);
    void RedrawChannel(int channel, BOOL force);
    void RedrawAll();

    // The back-end's life (also called by the operations above).
    BOOL InitDisplay();
    void ReleaseDisplay();
    BOOL HasDisplay();
    // The frame rate the channel's meter shows; 0 outside 0..511.
    int GetFrameRate(int channel);

    // Notifiers, without a reference: they live as long as the surface.
    // Layout: fired with the new layout index. Selection: fired with the new
    // selected channel. Layout applied and active count: posted, no values.
    CNotify& LayoutNotifier() { return m_layoutNotify; }
    CNotify& SelectionNotifier() { return m_selectionNotify; }
    CNotifyMessage& LayoutAppliedNotifier() { return m_layoutAppliedNotify; }
    CNotifyMessage& ActiveCountNotifier() { return m_activeCountNotify; }

private:
    struct Channel {
        BOOL dot = FALSE;               // status flag C of the last frame
        RECT zone1 = {0, 0, 0, 0};      // units of 0..10000 of the picture area
        RECT zone2 = {0, 0, 0, 0};
        int stream = 0;                 // nothing changes it: pictures come from stream 0
        CViewAdjust adjust;
        CFrameRateMeter meter;
        CCameraSettings* settings = nullptr;   // borrowed
    };
    struct Group {
        Group() : streams{CMultiFrameBuffer(kGroupCameras), CMultiFrameBuffer(kGroupCameras)} {}
        int cameraCount = 4;
        DWORD mask = 0;                 // bit c = camera c is active
        CMultiFrameBuffer streams[kStreams];
    };

    static bool IsChannel(int channel) { return channel >= 0 && channel < kChannels; }
    bool CanDraw() const { return m_shown && m_enabled && m_display; }
    // Lock held.
    void DrawChannel(int channel, BOOL present, BOOL force);
    void ApplyLayout();
    void RecountActiveChannels(bool postAlways);
    void RedrawAllLocked();
    // Shown or enabled changed: a back-end exactly while both are set.
    void SetShowFlag(BOOL* flag, BOOL value);
    void ShowFlagChanged();

    CCriticalSection m_lock;   // recursive; guards everything below
    std::string m_name;
    HBITMAP m_bitmap = nullptr;   // owned
    char m_rateFormat[kRateFormatChars + 1];
    BOOL m_shown = FALSE;
    BOOL m_enabled = FALSE;
    int m_highlighted = -1;
    int m_selected = 0;
    int m_activeCount = 0;
    Channel m_channels[kChannels];     // in channel order
    int m_currentLayout = 0;
    int m_returnLayout = -1;           // -1 = not in single view
    CDisplayCellMap m_cellMap;         // a copy of the back-end's
    std::vector<CDisplayLayout> m_layouts;
    CDisplayPatternList m_patterns;
    HWND m_window = nullptr;
    RECT m_windowRect = {0, 0, 0, 0};
    HWND m_panelWindow = nullptr;      // placed by the pattern's panel; nothing sets it
    IDisplayVideo* m_display = nullptr;    // made by m_factory, released through it
    IDisplayFactory* m_factory = nullptr;  // borrowed
    Group m_groups[kGroups];
    CBaseBuffer m_adjusted;            // the adjusted picture while a cell is drawn
    CNotify m_layoutNotify;
    CNotify m_selectionNotify;
    CNotifyMessage m_layoutAppliedNotify;
    CNotifyMessage m_activeCountNotify;
};
