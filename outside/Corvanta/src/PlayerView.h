// A view of the media player: a child window that shows the current frame of
// its stream letterboxed with the picture's display aspect kept. Frames come
// from the player's threads; the window converts and paints the newest one on
// the GUI thread.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "Corvanta.h"
#include "YuvFrame.h"
#include "com/Server.h"
#include "win32/Windows.h"

namespace corvanta {

class MediaPlayer;

// The part of a client area of cw x ch where a picture of aspect (width /
// height) shows, centred; the whole area for an aspect of 0.
RECT FitRect(int cw, int ch, double aspect);

class PlayerView final : public com::Object<IPlayerView> {
public:
    PlayerView(MediaPlayer* player, HWND parent, const RECT& rect);
    ~PlayerView() override;

    HRESULT GetWindow(HWND* window) override;
    HRESULT SetStream(IMediaStream* stream, INT flag) override;

    // Called by the player (with its control lock held) ----------------------
    // The player is going away; later calls of SetStream fail.
    void Orphan() { m_player = nullptr; }
    void Attach(IMediaStream* stream, INT flag);
    IMediaStream* Stream() const { return m_stream.Get(); }
    bool IsMain() const { return m_stream && m_flag == PLAYER_VIEW_MAIN; }
    // Shows the frame at `seconds` read from the stream; false when it has none.
    bool ShowAt(double seconds);

    // Any thread -----------------------------------------------------------
    // Makes `frame`, of the stream's time `seconds`, the one shown.
    void Show(YuvFrame&& frame, double seconds);
    // A copy of the frame shown (empty before the first).
    YuvFrame CurrentFrame();
    // Time of the frame shown, or a negative number before the first.
    double ShownTime();

    // The window procedure's work (GUI thread).
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IPlayerView ? static_cast<IPlayerView*>(this) : nullptr;
    }

private:
    void Paint();
    // The picture of the current frame at width x height in m_bitmap; with the lock held.
    bool Render(int width, int height);

    MediaPlayer* m_player;
    HWND m_wnd = nullptr;
    com::ComPtr<IMediaStream> m_stream;
    INT m_flag = PLAYER_VIEW_SECOND;

    std::mutex m_lock; // what follows
    YuvFrame m_frame;
    double m_frameTime = -1;
    double m_aspect = 0;   // display width / height; 0 before a stream
    unsigned m_serial = 0; // counts the frames shown
    bool m_paintPosted = false;
    // The converted picture the window paints, and what it was made from.
    struct BitmapDeleter {
        void operator()(HBITMAP__* b) const { DeleteObject(b); }
    };
    std::unique_ptr<HBITMAP__, BitmapDeleter> m_bitmap;
    void* m_bits = nullptr;
    int m_bitmapWidth = 0, m_bitmapHeight = 0;
    unsigned m_bitmapSerial = ~0u;
    Converter m_converter;
    std::vector<uint8_t> m_bgra;
};

} // namespace corvanta
