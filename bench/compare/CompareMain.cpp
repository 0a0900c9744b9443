// Renders the same held chords through this instrument and through the peer synthesizers,
// one after the other in this process, each in its default sound, and prints what each cost.
//
//     compare_bench [repetitions]      (default 3; the table shows the median of each cell)
//
// Pin it to one core (taskset -c N): the figures are CPU times, but a loaded machine still
// moves them.
#include "HeldChordRender.h"
#include "PeerInstruments.h"
#include "QuietOutput.h"

#include "core/processor/PrismKilnAudioProcessor.h"
#include "support/ScratchHome.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace
{
struct Chord
{
    const char* name;
    std::vector<int> notes;
};

// C major voicings around middle C, wider as they grow: the same notes for every instrument.
const std::vector<Chord> chords {
    { "1 note", { 60 } },
    { "4 notes", { 48, 55, 60, 64 } },
    { "12 notes", { 36, 43, 48, 52, 55, 59, 60, 64, 67, 71, 74, 79 } },
};

// The peers as their LV2 bundles name them.
const std::vector<juce::String> peerNames { "ZynAddSubFX", "synthv1" };

struct Instrument
{
    juce::String name;
    std::function<std::unique_ptr<juce::AudioProcessor> (juce::String& error)> make;
};

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

/** Every render of one instrument and one chord. */
struct Cell
{
    std::vector<HeldChordRender> renders;

    template <typename Measure>
    double medianOf (Measure measure) const
    {
        std::vector<double> values;
        for (const auto& r : renders)
            values.push_back (measure (r));
        return median (values);
    }

    double medianOf (double HeldChordRender::*field) const
    {
        return medianOf ([field] (const HeldChordRender& r) { return r.*field; });
    }

    double realTimeFactor() const
    {
        return medianOf ([] (const HeldChordRender& r) { return r.realTimeFactor(); });
    }

    /** The least disturbed render: load on the machine only ever makes a render slower. */
    double bestRealTimeFactor() const
    {
        double best = 0.0;
        for (const auto& r : renders)
            best = std::max (best, r.realTimeFactor());
        return best;
    }
};

void printRenders (const std::vector<Instrument>& instruments, std::map<std::pair<int, int>, Cell>& cells)
{
    std::printf ("\n%-9s %-20s %9s %6s %8s %10s %11s %9s\n", "chord", "instrument", "RMS dBFS", "peak",
                 "wall s", "thread s", "process s", "RTF");
    for (int c = 0; c < (int) chords.size(); ++c)
        for (int i = 0; i < (int) instruments.size(); ++i)
        {
            const auto& cell = cells[{ c, i }];
            std::printf ("%-9s %-20s %9.1f %6.3f %8.3f %10.3f %11.3f %8.1fx%s\n", chords[(size_t) c].name,
                         instruments[(size_t) i].name.toRawUTF8(), cell.renders.front().rmsDb,
                         cell.renders.front().peak, cell.medianOf (&HeldChordRender::wallSeconds),
                         cell.medianOf (&HeldChordRender::threadCpuSeconds),
                         cell.medianOf (&HeldChordRender::processCpuSeconds), cell.realTimeFactor(),
                         cell.renders.front().rmsDb < -80.0 ? "  SILENT" : "");
        }
}

void printRatios (const std::vector<Instrument>& instruments, std::map<std::pair<int, int>, Cell>& cells)
{
    std::printf ("\nreal-time factor (audio s per process CPU s), and ours divided by each peer's:"
                 " median (best) of the repetitions\n%-9s", "chord");
    for (const auto& instrument : instruments)
        std::printf (" %20s", instrument.name.toRawUTF8());
    for (size_t i = 1; i < instruments.size(); ++i)
        std::printf (" %20s", ("/ " + instruments[i].name).toRawUTF8());
    std::printf ("\n");

    for (int c = 0; c < (int) chords.size(); ++c)
    {
        const auto& ours = cells[{ c, 0 }];
        std::printf ("%-9s", chords[(size_t) c].name);
        for (int i = 0; i < (int) instruments.size(); ++i)
            std::printf ("   %7.1fx (%6.1fx)", cells[{ c, i }].realTimeFactor(), cells[{ c, i }].bestRealTimeFactor());
        for (int i = 1; i < (int) instruments.size(); ++i)
        {
            const auto& peer = cells[{ c, i }];
            std::printf ("   %7.2fx (%6.2fx)", ours.realTimeFactor() / peer.realTimeFactor(),
                         ours.bestRealTimeFactor() / peer.bestRealTimeFactor());
        }
        std::printf ("\n");
    }
}
} // namespace

int main (int argc, char** argv)
{
    const ScratchHome home;
    const juce::ScopedJuceInitialiser_GUI juce;
    const RenderSettings settings;
    // synthv1 makes a Qt application when it is instantiated, and Qt ends the process when it
    // finds no display; the benchmark needs none.
    setenv ("QT_QPA_PLATFORM", "offscreen", 0);
    const int repetitions = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 3;

    std::vector<Instrument> instruments {
        { "Ostrel Prism Weld", [] (juce::String&) { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); } }
    };

    PeerInstruments peers;
    int missing = 0;
    for (const auto& name : peerNames)
    {
        const auto* description = peers.find (name);
        if (description == nullptr)
        {
            std::printf ("%s: no LV2 instrument of that name is installed (tools/prism.sh installs it)\n",
                         name.toRawUTF8());
            ++missing;
            continue;
        }
        std::printf ("%s: %s\n", name.toRawUTF8(), description->fileOrIdentifier.toRawUTF8());
        instruments.push_back ({ description->name, [&peers, description, &settings] (juce::String& error) {
            auto instance = peers.create (*description, settings.sampleRate, settings.blockSize, error);
            if (instance == nullptr && error.isEmpty())
                error = "the plug-in could not be instantiated";
            return std::unique_ptr<juce::AudioProcessor> (std::move (instance));
        } });
    }

    std::printf ("held chords, %.0f s at %.0f Hz in %d-sample blocks, velocity %d, %d repetitions\n",
                 settings.seconds, settings.sampleRate, settings.blockSize, settings.velocity, repetitions);

    // Repetitions go round every instrument and chord in turn, so a change of load on the
    // machine falls on all of them alike.
    std::map<std::pair<int, int>, Cell> cells;
    for (int repetition = 0; repetition < repetitions; ++repetition)
        for (int c = 0; c < (int) chords.size(); ++c)
            for (int i = 0; i < (int) instruments.size(); ++i)
            {
                juce::String error;
                {
                    const QuietOutput quiet;
                    auto instrument = instruments[(size_t) i].make (error);
                    if (instrument != nullptr)
                        cells[{ c, i }].renders.push_back (renderHeldChord (*instrument, chords[(size_t) c].notes, settings));
                }
                if (error.isNotEmpty())
                {
                    std::printf ("%s: %s\n", instruments[(size_t) i].name.toRawUTF8(), error.toRawUTF8());
                    return 1;
                }
            }

    printRenders (instruments, cells);
    printRatios (instruments, cells);
    return missing == 0 ? 0 : 1;
}
