// Writes the fuzz seeds into the folder given as the only argument: a small tone in every
// sample format JUCE writes here (the build adds an MP3 of it), and real saved states with and
// without a sample for the processor, the VST3 bundle and the CLAP plug-in, and a link file.
#include "FuzzEnvironment.h"

#include "ClapState.h"
#include "core/processor/PrismKilnAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

namespace
{
juce::AudioBuffer<float> tone()
{
    juce::AudioBuffer<float> buffer (1, 11025);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) i / 22050.0f));
    return buffer;
}

void writeTone (juce::AudioFormat& format, const juce::File& file, int bitsPerSample)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), 22050.0, 1, bitsPerSample, {}, format.getQualityOptions().isEmpty() ? 0 : 4));
    if (writer == nullptr)
        throw std::runtime_error ("no writer for " + file.getFullPathName().toStdString());
    stream.release(); // the writer owns it now

    const auto buffer = tone();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

void save (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getSize());
}

juce::MemoryBlock processorState (PrismKilnAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// The bytes JUCE's VST3 wrapper keeps: the instrument's state, then its private trailer.
juce::MemoryBlock vst3ComponentState (PrismKilnAudioProcessor& processor)
{
    juce::MemoryOutputStream out;
    out << processorState (processor);
    out.writeInt64 (0);
    juce::ValueTree privateData ("JUCEPrivateData");
    privateData.setProperty ("Bypass", false, nullptr);
    juce::MemoryOutputStream privateBytes;
    privateData.writeToStream (privateBytes);
    out << privateBytes.getMemoryBlock();
    out.writeInt64 ((juce::int64) privateBytes.getDataSize());
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

int64_t writeTo (const clap_ostream_t* stream, const void* data, uint64_t size)
{
    static_cast<juce::MemoryOutputStream*> (stream->ctx)->write (data, (size_t) size);
    return (int64_t) size;
}

// The first byte tells the fuzzer how many bytes each read may move; 0 is "as many as asked".
juce::MemoryBlock clapState (PrismKilnAudioProcessor& processor)
{
    juce::MemoryOutputStream out;
    out.writeByte (0);
    const clap_ostream_t stream { &out, writeTo };
    if (! clapwrap::saveState (processor, stream))
        throw std::runtime_error ("CLAP state not saved");
    return out.getMemoryBlock();
}

void writeStates (PrismKilnAudioProcessor& processor, const juce::File& seeds, const juce::String& name)
{
    save (seeds.getChildFile ("processor_state").getChildFile (name), processorState (processor));
    save (seeds.getChildFile ("vst3_state").getChildFile (name), vst3ComponentState (processor));
    save (seeds.getChildFile ("clap_state").getChildFile (name), clapState (processor));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: fuzz_seed_maker <seed folder>\n";
        return 2;
    }

    prismfuzz::startEnvironment();
    const juce::File seeds (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto samples = seeds.getChildFile ("sample_file");
    samples.createDirectory();

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    writeTone (wav, samples.getChildFile ("tone.wav"), 16);
    writeTone (aiff, samples.getChildFile ("tone.aiff"), 16);
    writeTone (flac, samples.getChildFile ("tone.flac"), 16);
    writeTone (ogg, samples.getChildFile ("tone.ogg"), 16);

    {
        PrismKilnAudioProcessor processor;
        writeStates (processor, seeds, "plain");

        juce::String status;
        if (! processor.loadSampleIntoSlot (0, samples.getChildFile ("tone.wav"), status))
            throw std::runtime_error (status.toStdString());
        writeStates (processor, seeds, "with_sample");
    }

    {
        PrismKilnAudioProcessor first, second;
        first.keyLink.sync (false);
        second.keyLink.sync (false);
        const auto linkSeeds = seeds.getChildFile ("link_file");
        linkSeeds.createDirectory();
        kw::KilnLink::getLinkFile().copyFileTo (linkSeeds.getChildFile ("two_members.xml"));
    }

    return 0;
}
