#include "core/processor/WavExport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <memory>

namespace
{
constexpr int fileBufferBytes = 16384;
constexpr int bitsPerSample = 24;

/** What the writes through a CheckedStreamView came to. */
struct WriteRecord
{
    bool refused = false;     // a write or seek reported failure
    juce::int64 furthest = 0; // the end of the furthest byte written: the file's size once flushed
};

/** Hands writes and seeks on to a file stream that the caller keeps, and records them. A WAV
    writer deletes its stream and ignores the results of its header writes, so writing through
    this view leaves the file stream alive for a final, checked flush. */
class CheckedStreamView : public juce::OutputStream
{
public:
    CheckedStreamView (juce::OutputStream& targetStream, WriteRecord& writeRecord) : target (targetStream), record (writeRecord) {}

    void flush() override { target.flush(); }
    bool setPosition (juce::int64 position) override { return note (target.setPosition (position)); }
    juce::int64 getPosition() override { return target.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return note (target.write (data, numBytes)); }
    bool writeRepeatedByte (juce::uint8 byte, size_t numTimes) override { return note (target.writeRepeatedByte (byte, numTimes)); }

private:
    bool note (bool ok)
    {
        record.refused = record.refused || ! ok;
        record.furthest = std::max (record.furthest, target.getPosition());
        return ok;
    }

    juce::OutputStream& target;
    WriteRecord& record;
};

bool writeThroughWavWriter (const juce::AudioBuffer<float>& buffer, double sampleRate, juce::FileOutputStream& stream,
                            const juce::File& file)
{
    WriteRecord record;
    auto view = std::make_unique<CheckedStreamView> (stream, record);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (view.get(), sampleRate, juce::AudioChannelSet::canonicalChannelSet (buffer.getNumChannels()),
                             bitsPerSample, {}, 0));

    if (writer == nullptr)
        return false; // the view, which the writer did not take, goes with this scope

    view.release(); // the writer owns it now
    const bool written = writer->writeFromFloatArrays (buffer.getArrayOfReadPointers(), buffer.getNumChannels(),
                                                       buffer.getNumSamples());
    writer.reset(); // writes the final header

    // A stream reports a failed write to disk in its status, but a short one (a full disk, a file
    // size limit) only shows as a file smaller than what was written.
    stream.flush();
    return written && ! record.refused && stream.getStatus().wasOk() && file.getSize() == record.furthest;
}
} // namespace

juce::File getExportFolder()
{
    return resolveExportFolder ("Ostrel Prism Weld Exports", "PrismKiln Exports");
}

juce::File resolveExportFolder (const juce::String& currentName, const juce::String& legacyName)
{
    auto base = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    if (base.getFullPathName().isEmpty())
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    const auto legacyFolder = base.getChildFile (legacyName);
    const auto currentFolder = base.getChildFile (currentName);

    // A file that merely carries one of the names is no folder to export into.
    return legacyFolder.isDirectory() && ! currentFolder.isDirectory() ? legacyFolder : currentFolder;
}

bool writeWavFile (const juce::AudioBuffer<float>& buffer, double sampleRate, const juce::File& file)
{
    if (buffer.getNumChannels() <= 0 || file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    // The stream appends to a file that is already there, so one that cannot go must not be written.
    if (file.exists() && ! file.deleteFile())
        return false;

    bool ok = false;
    {
        juce::FileOutputStream stream (file, fileBufferBytes);
        if (stream.failedToOpen())
            return false;

        ok = writeThroughWavWriter (buffer, sampleRate, stream, file);
    }

    if (! ok)
        file.deleteFile();

    return ok;
}
