// The background music of a slideshow as its editor sets it: one music clip
// on the slideshow's audio track with its kept section (trim), fades, volume
// and the "AutoRepeat" value. How the music covers the pictures (copies back
// to back, the last one cut) is the media source manager's layout, run each
// time the audio track is handed out; the editor only sets the values it
// reads and hands the track out again.
#pragma once

#include "Project/TitleEntries.h"

namespace project {

// The trim bar's scale: a bar of 0 .. TrimBarUnits covers the whole music.
inline constexpr int TrimBarUnits = 10000;
// Fades the editor writes for a checked box, in milliseconds.
inline constexpr INT MusicFadeMs = 3000;
// The volume a slideshow without a stored volume gets.
inline constexpr int DefaultMusicVolume = 85;

// The trim markers on the bar after one of them was dragged: the kept section
// never longer than the slideshow (`slideshowUnits`) nor shorter than
// `minimumUnits` (0.1 s), and never ending before it starts.
struct TTrimMarkers {
    int Start = 0;
    int End = 0;
    bool operator==(const TTrimMarkers&) const = default;
};
TTrimMarkers AdjustTrim(TTrimMarkers markers, bool startMoved, int slideshowUnits, int minimumUnits);

class TSlideMusic {
public:
    explicit TSlideMusic(TMediaSrcEntry& source) : m_source(source) {}

    // Reads the music clip and its values from the slideshow; false without music.
    bool Load();
    bool HasMusic() const { return static_cast<bool>(m_clip); }
    const String& Path() const { return m_path; }

    // The file becomes the only music clip, kept from 0 for at most
    // `slideshowSeconds`, with both fades and repeat on. False (the old music
    // kept) when the file cannot be opened.
    bool SetMusic(const String& path, double slideshowSeconds);
    // Takes every clip off the audio track.
    void Delete();

    // The kept section of the music file; an end before the start is moved
    // to 0.1 s after it, and a start before 0 to 0.
    bool SetTrim(double startSeconds, double endSeconds);
    double TrimStart() const { return m_trimStart; }
    double TrimEnd() const { return m_trimEnd; }
    // The whole file's length (0 without music).
    double FileLength() const { return m_fileLength; }

    bool SetFades(bool fadeIn, bool fadeOut);
    bool FadeIn() const { return m_fadeIn; }
    bool FadeOut() const { return m_fadeOut; }
    bool SetVolume(int volume);
    int Volume() const { return m_volume; }
    bool SetRepeat(bool on);
    bool Repeat() const { return m_repeat; }

    // Hands the audio track out again, so that the manager lays the music
    // over the pictures' current length (after durations changed or slides went).
    void Relayout();

private:
    com::ComPtr<IAudioClipProcessor> Processor() const;
    void ReadTrim();

    TMediaSrcEntry& m_source;
    com::ComPtr<IClip> m_clip;
    String m_path;
    double m_trimStart = 0;
    double m_trimEnd = 0;
    double m_fileLength = 0;
    bool m_fadeIn = false;
    bool m_fadeOut = false;
    bool m_repeat = false;
    int m_volume = DefaultMusicVolume;
};

} // namespace project
