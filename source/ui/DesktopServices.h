#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ui
{
/** What the editor asks of the desktop outside its own window: an open-file chooser, the
    system's file browser showing a file, and a drag of files out to another application.

    Each service is a replaceable function object. The editor always calls them through
    DesktopServices::get(), which holds the system's own services unless a test has put
    stand-ins there (juce::ScopedValueSetter suits), so a test run never opens a dialog or a
    file browser and never starts a system drag. Message thread only. */
struct DesktopServices
{
    /** An open-file chooser for one existing file. */
    struct OpenFileRequest
    {
        juce::String title;
        juce::File initialLocation; // empty: the system's default folder
        juce::String patterns;      // e.g. "*.wav;*.aif"
    };

    /** Receives the chosen file, or an empty file when the chooser was cancelled. */
    using FileChosen = std::function<void (const juce::File&)>;

    /** Opens the chooser asynchronously and returns at once. The chooser it makes is kept in
        `holder` (which destroys any previous one), so it lives exactly as long as its owner. */
    using OpenFileChooser = std::function<void (std::unique_ptr<juce::FileChooser>& holder,
                                                const OpenFileRequest& request, FileChosen onChosen)>;

    /** Shows the file selected in the system's file browser. */
    using RevealFile = std::function<void (const juce::File& file)>;

    /** Starts an external drag of the files (the target copies them) from `source`, which must
        be under the mouse press that asked for it; false when no drag could start. */
    using DragFilesOut = std::function<bool (const juce::StringArray& paths, juce::Component& source)>;

    OpenFileChooser openFileChooser;
    RevealFile revealFile;
    DragFilesOut dragFilesOut;

    /** The system's own services: the native chooser, juce::File::revealToUser and
        juce::DragAndDropContainer::performExternalDragDropOfFiles. */
    static DesktopServices system();

    /** The services the editor uses now. */
    static DesktopServices& get();
};
} // namespace ui
