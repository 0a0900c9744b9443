#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kw
{

/** Reads and writes the link file for KilnLink's cycles, always under the link file's lock.

    The file is shared with other programs and may hold anything, so both directions are bounded:
    a read takes at most `maxBytes`, and a larger file counts as damaged; a document is formatted
    only while its text stays within `maxBytes`, since its indentation can make it far larger than
    the file it was read from. A write goes to a temporary
    file beside the link file that then replaces it in one rename, so a reader never sees half a
    file. A write that fails is given up at once: the caller's next cycle writes again anyway, and
    waiting here would keep every other process waiting on the lock.

    Temporary files that a writer killed mid-write left behind are removed by removeLeftovers.
    Only the lock holder writes, so while the lock is held no temporary file is in use by anyone.
*/
class LinkFileStore
{
public:
    /** The most a link file may hold: far more than any number of real members needs. */
    static constexpr size_t maxBytes = 1 << 20;

    /** The file's text: empty when there is no file or it is damaged (larger than `maxBytes`),
        nothing when something that is not ours to replace stands there (a file this user may not
        read, a pipe or a device), in which case the cycle must leave it alone. */
    static std::optional<juce::String> read (const juce::File& linkFile);

    /** The document's text as the file holds it, in the framework's default text form (declaration,
        "\r\n" line ends, two spaces per level); nothing when it would be larger than `maxBytes`. */
    static std::optional<juce::MemoryBlock> format (const juce::XmlElement& root);

    /** One attempt to replace the link file with `text`; false when it failed, leaving the link
        file as it was and no temporary file behind. */
    static bool write (const juce::File& linkFile, const juce::MemoryBlock& text);

    /** Deletes the temporary files of earlier writes beside the link file. Call only under the lock. */
    static void removeLeftovers (const juce::File& linkFile);

    /** True for the name of a temporary file that a write of this link file makes: the link file's
        name, "_temp" and up to eight lower-case hexadecimal digits before its extension. */
    static bool isTemporaryFileOf (const juce::File& linkFile, const juce::String& fileName);

    /** A new name for the temporary file of one write, beside the link file. */
    static juce::File makeTemporaryFile (const juce::File& linkFile);
};

} // namespace kw
