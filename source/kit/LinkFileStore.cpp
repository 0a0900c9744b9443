#include "kit/LinkFileStore.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kw
{

namespace
{
constexpr const char* temporaryInfix = "_temp";
constexpr int maxTemporaryDigits = 8;

juce::String temporaryPrefix (const juce::File& linkFile)
{
    return linkFile.getFileNameWithoutExtension() + temporaryInfix;
}

/** Reads up to `limit` bytes; nothing on a read error. Memory grows with what is there, not
    with the limit. */
std::optional<juce::MemoryBlock> readUpTo (int descriptor, size_t limit)
{
    juce::MemoryOutputStream out;
    char chunk[16384];

    while (out.getDataSize() < limit)
    {
        const auto got = ::read (descriptor, chunk, juce::jmin (sizeof (chunk), limit - out.getDataSize()));

        if (got == 0)
            break;

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            return std::nullopt;
        }

        out.write (chunk, (size_t) got);
    }

    return out.getMemoryBlock();
}

/** Keeps what is written up to a limit and only counts the rest, so that a document whose text
    would run to many megabytes costs no more memory than the limit. */
class CappedOutputStream : public juce::OutputStream
{
public:
    explicit CappedOutputStream (size_t limitToUse) : limit (limitToUse) {}

    bool write (const void* data, size_t size) override
    {
        if (fits (size))
            kept.write (data, size);

        written += size;
        return true;
    }

    bool writeRepeatedByte (juce::uint8 byte, size_t times) override
    {
        if (fits (times))
            kept.writeRepeatedByte (byte, times);

        written += times;
        return true;
    }

    juce::int64 getPosition() override     { return (juce::int64) written; }
    bool setPosition (juce::int64) override { return false; }
    void flush() override                   {}

    /** The whole text, or nothing when it ran past the limit. */
    std::optional<juce::MemoryBlock> getText() const
    {
        return written <= limit ? std::optional<juce::MemoryBlock> (kept.getMemoryBlock()) : std::nullopt;
    }

private:
    bool fits (size_t size) const { return written <= limit && size <= limit - written; }

    juce::MemoryOutputStream kept;
    size_t limit;
    size_t written = 0;
};

bool writeAll (int descriptor, const juce::MemoryBlock& data)
{
    for (size_t done = 0; done < data.getSize();)
    {
        const auto put = ::write (descriptor, static_cast<const char*> (data.getData()) + done, data.getSize() - done);

        if (put < 0 && errno == EINTR)
            continue;

        if (put <= 0)
            return false;

        done += (size_t) put;
    }

    return true;
}
} // namespace

std::optional<juce::String> LinkFileStore::read (const juce::File& linkFile)
{
    const auto path = linkFile.getFullPathName();
    struct stat info {};

    // Nothing readable there (a folder in the way included): a fresh document takes its place.
    if (::stat (path.toRawUTF8(), &info) != 0 || S_ISDIR (info.st_mode))
        return juce::String();

    // A pipe would block the message thread until someone writes to it, a device might never end.
    if (! S_ISREG (info.st_mode))
        return std::nullopt;

    if ((size_t) info.st_size > maxBytes)
        return juce::String();

    // Non-blocking, in case something other than a file was put there since the look above.
    const auto descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

    if (descriptor < 0)
        return std::nullopt;

    // One byte more than allowed tells a file that grew past the bound since the look above.
    const auto block = readUpTo (descriptor, maxBytes + 1);
    ::close (descriptor);

    if (! block.has_value())
        return std::nullopt;

    if (block->getSize() > maxBytes)
        return juce::String();

    return juce::String::createStringFromData (block->getData(), (int) block->getSize());
}

std::optional<juce::MemoryBlock> LinkFileStore::format (const juce::XmlElement& root)
{
    CappedOutputStream out (maxBytes);
    root.writeTo (out);
    return out.getText();
}

bool LinkFileStore::write (const juce::File& linkFile, const juce::MemoryBlock& text)
{
    const auto temporary = makeTemporaryFile (linkFile);
    const auto temporaryPath = temporary.getFullPathName();

    // Exclusive creation: never write into a file that someone else made under this name.
    const auto descriptor = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

    if (descriptor < 0)
        return false;

    // No forced sync before the rename: it would cost a busy disk tens to hundreds of milliseconds
    // twice a second, on the message thread and with every other process waiting on the lock. The
    // rename alone keeps readers from seeing half a file, and should a crash of the system leave it
    // torn or empty, the next cycle reads that as damage and writes a fresh document.
    const bool written = writeAll (descriptor, text);
    const bool closed = ::close (descriptor) == 0;

    if (written && closed && ::rename (temporaryPath.toRawUTF8(), linkFile.getFullPathName().toRawUTF8()) == 0)
        return true;

    ::unlink (temporaryPath.toRawUTF8());
    return false;
}

void LinkFileStore::removeLeftovers (const juce::File& linkFile)
{
    const auto wildcard = temporaryPrefix (linkFile) + "*" + linkFile.getFileExtension();

    for (const auto& entry : juce::RangedDirectoryIterator (linkFile.getParentDirectory(), false, wildcard,
                                                              juce::File::findFiles))
    {
        const auto& file = entry.getFile();

        // A link to a file elsewhere was put there by someone, not left by a write.
        if (isTemporaryFileOf (linkFile, file.getFileName()) && ! file.isSymbolicLink())
            file.deleteFile();
    }
}

bool LinkFileStore::isTemporaryFileOf (const juce::File& linkFile, const juce::String& fileName)
{
    const auto prefix = temporaryPrefix (linkFile);
    const auto extension = linkFile.getFileExtension();

    if (! fileName.startsWith (prefix) || ! fileName.endsWith (extension))
        return false;

    const auto digits = fileName.substring (prefix.length(), fileName.length() - extension.length());
    return digits.isNotEmpty() && digits.length() <= maxTemporaryDigits && digits.containsOnly ("0123456789abcdef");
}

juce::File LinkFileStore::makeTemporaryFile (const juce::File& linkFile)
{
    // The name the framework's own replacing writer used, so that what older versions left is
    // recognised by removeLeftovers too. A Random of its own: the system's one is not thread-safe.
    const auto digits = juce::String::toHexString (juce::Random().nextInt());
    return linkFile.getSiblingFile (temporaryPrefix (linkFile) + digits + linkFile.getFileExtension());
}

} // namespace kw
