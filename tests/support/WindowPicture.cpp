/*
 * Copies a window's pixels into client memory over a short-lived X connection, then answers every
 * probe from that copy. Probes go through one lookup that adds the origin and yields an impossible
 * colour where there is no pixel, so the comparisons need no bounds checks of their own. The PNG
 * screenshot is separate: it runs an external program on the live window.
 */
#include "support/WindowPicture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{
int ignoreErrors (Display*, XErrorEvent*) { return 0; } // a window gone meanwhile gives no picture
} // namespace

WindowPicture::WindowPicture (unsigned long window, int originX, int originY) : x0 (originX), y0 (originY)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    // Xlib's default handler ends the process on a protocol error. The handler is shared by the
    // whole process, so the previous one is put back below.
    const auto previousHandler = XSetErrorHandler (ignoreErrors);
    XSync (display, False);
    XWindowAttributes attributes {};
    // XGetImage raises an error for a window that is not viewable, hence the check first. The
    // image lives in client memory and outlasts the connection.
    if (XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable)
        image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    // Lets any outstanding error arrive while the ignoring handler is still installed.
    XSync (display, False);
    XSetErrorHandler (previousHandler);
    XCloseDisplay (display);
}

WindowPicture::~WindowPicture()
{
    if (image != nullptr)
        XDestroyImage (image);
}

WindowPicture::WindowPicture (WindowPicture&& other) noexcept : image (other.image), x0 (other.x0), y0 (other.y0)
{
    // Leaves one owner, so the image is destroyed once.
    other.image = nullptr;
}

int WindowPicture::width() const noexcept { return image != nullptr ? image->width : 0; }
int WindowPicture::height() const noexcept { return image != nullptr ? image->height : 0; }

WindowPicture::Rgb WindowPicture::at (int x, int y) const
{
    // With origin (10, 20), position (0, 0) reads window pixel (10, 20).
    const auto px = x0 + x, py = y0 + y;
    if (image == nullptr || px < 0 || py < 0 || px >= image->width || py >= image->height)
        return { -1000, -1000, -1000 }; // near nothing

    const auto p = XGetPixel (image, px, py);
    return { (int) ((p >> 16) & 0xff), (int) ((p >> 8) & 0xff), (int) (p & 0xff) };
}

int WindowPicture::differences (const WindowPicture& other, Area area, int tolerance) const
{
    // A pixel missing from one picture counts as different at ordinary tolerances; one missing
    // from both compares equal.
    int count = 0;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x)
            if (! near (at (x, y), other.at (x, y), tolerance))
                ++count;
    return count;
}

bool WindowPicture::near (Rgb a, Rgb b, int tolerance)
{
    return std::abs (a.r - b.r) <= tolerance && std::abs (a.g - b.g) <= tolerance && std::abs (a.b - b.b) <= tolerance;
}

int WindowPicture::brightness (Rgb c)
{
    return std::max ({ c.r, c.g, c.b });
}

bool WindowPicture::showsTheInstrumentsEditor() const
{
    const Rgb buttonOrange { 0xff, 0x6a, 0x13 }, viewGrey { 0xd9, 0xdc, 0xdf };
    return near (at (26, 532), buttonOrange, 8)                 // GENERATE, left of its text
        && brightness (at (344 + 60, 230 + 320)) < 0x40           // the pad's field
        && near (at (9, 300), viewGrey, 12);                      // the margin, under its texture
}

bool saveWindowScreenshot (unsigned long window, const std::string& pngPath)
{
    std::vector<std::string> command { "import", "-window", std::to_string (window), pngPath };
    std::vector<char*> argv;
    for (auto& a : command)
        argv.push_back (a.data());
    // posix_spawnp needs a null-terminated list; the pointers lead into the strings of command,
    // which must stay unchanged until the spawn.
    argv.push_back (nullptr);

    pid_t pid = 0;
    int status = 0;
    // Success needs a started process, a completed wait and a normal exit with code 0; a failed
    // spawn skips the wait.
    return posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 && waitpid (pid, &status, 0) == pid
        && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
