/*
 * Builds the services from JUCE's native calls and keeps one mutable set per process, so a
 * replacement assigned through get() serves later callers until it is put back.
 */
#include "ui/DesktopServices.h"

namespace ui
{
namespace
{
void openNativeFileChooser (std::unique_ptr<juce::FileChooser>& holder, const DesktopServices::OpenFileRequest& request,
                            DesktopServices::FileChosen onChosen)
{
    holder.reset(); // the previous chooser goes before the next one opens
    holder = std::make_unique<juce::FileChooser> (request.title, request.initialLocation, request.patterns, true);
    // Returns before the user chooses, so the lambda must own the callback.
    holder->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                         [onChosen = std::move (onChosen)] (const juce::FileChooser& chooser)
                         { onChosen (chooser.getResult()); });
}

bool dragFilesWithTheSystem (const juce::StringArray& paths, juce::Component& source)
{
    // False tells the target to copy, not move, so the source files stay.
    return juce::DragAndDropContainer::performExternalDragDropOfFiles (paths, false, &source, nullptr);
}
} // namespace

DesktopServices DesktopServices::system()
{
    // Positional: the order must follow the struct's member declarations.
    return { openNativeFileChooser, [] (const juce::File& file) { file.revealToUser(); }, dragFilesWithTheSystem };
}

DesktopServices& DesktopServices::get()
{
    static DesktopServices services = system();
    return services;
}
} // namespace ui
