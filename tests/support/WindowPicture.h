#pragma once

#include <memory>
#include <string>

/** What an X window shows at one moment, read back from the X server, with the window's
    inner windows (an embedded plug-in editor) as they appear on screen. Positions are taken
    from an origin inside the window, so a test can probe an editor wherever its frame puts it.

    It keeps Xlib's headers to itself: their macros (None, Bool, Status) clash with gtest's and
    JUCE's names. */
class WindowPicture
{
public:
    struct Rgb
    {
        int r, g, b;
    };

    struct Area
    {
        int x, y, w, h;
    };

    /** Reads the whole window through a connection of its own (the display DISPLAY names); an
        unmapped or unknown window gives an invalid picture. */
    explicit WindowPicture (unsigned long window, int originX = 0, int originY = 0);
    ~WindowPicture();
    WindowPicture (WindowPicture&&) noexcept;

    bool valid() const noexcept { return image != nullptr; }
    int width() const noexcept;
    int height() const noexcept;

    Rgb at (int x, int y) const;

    /** The pixels of the area that differ from the other picture's by more than `tolerance` in a channel. */
    int differences (const WindowPicture& other, Area area, int tolerance = 0) const;

    /** The instrument's own editor at scale 1 from the origin: GENERATE's orange pill, the blend
        pad's dark field and the view's grey, each where the editor's layout puts them (the
        framework's generic editor shows none of them). */
    bool showsTheInstrumentsEditor() const;

    static bool near (Rgb a, Rgb b, int tolerance);
    static int brightness (Rgb c);

private:
    struct _XImage* image = nullptr;
    int x0, y0;
};

/** Writes what the window shows as a PNG file (ImageMagick's import); false when it could not. */
bool saveWindowScreenshot (unsigned long window, const std::string& pngPath);
