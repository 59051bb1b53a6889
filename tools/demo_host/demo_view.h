// The demo host's window: a top-level window filled by a video view of the
// library showing server 0's cameras 0..3 in the first layout with exactly
// four cells, and an audio player on server 0's audio channel 0. At the end
// the view's pixels are saved as a BMP file.
#pragma once

#include <tarn/audio_player.h>
#include <tarn/client.h>
#include <tarn/video_view.h>

#include <string>

class CDemoView {
public:
    CDemoView() = default;
    ~CDemoView() { Close(); }
    CDemoView(const CDemoView&) = delete;
    CDemoView& operator=(const CDemoView&) = delete;

    // Opens the window and the view on this thread (which pumps messages)
    // and starts the player. False when the library hands out no view.
    bool Open(ITarnClient* client, int width, int height);
    // The view's client area as read through its own DC, as a 24-bit BMP.
    bool SavePixels(const std::string& path);
    // The view and the player go before the client does.
    void Close();

    int Layout() const { return m_layout; }

private:
    HWND m_window = nullptr;
    ITarnVideoView* m_view = nullptr;
    ITarnAudioPlayer* m_player = nullptr;
    int m_layout = -1;
};

// Writes rows of 24-bit BGR pixels (bottom-up, each padded to 4 bytes) as a
// BMP file.
bool WriteBmp24(const std::string& path, int width, int height, const unsigned char* rows);
