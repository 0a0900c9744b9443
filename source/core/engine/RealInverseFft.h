#pragma once

#include <memory>

struct fftwf_plan_s;

/** A real-output inverse FFT of one fixed size, planned once when it is made, over two buffers it
    owns: the complex bins going in and the real signal coming out.

    FFTW's execution of a plan made for other arrays, or in place, allocates scratch memory on every
    call; this plan is made out of place for its own aligned buffers, without buffering, so running it
    touches no heap and takes no lock. Making and destroying one plans through FFTW's planner, which
    allocates and is serialised process-wide: never do either on the audio thread. Each object is
    used by one thread at a time. */
class RealInverseFft
{
public:
    /** Plans the transform of `size` real samples (a power of two). Allocates. */
    explicit RealInverseFft (int size);
    ~RealInverseFft();

    RealInverseFft (const RealInverseFft&) = delete;
    RealInverseFft& operator= (const RealInverseFft&) = delete;

    /** The input: size / 2 + 1 complex bins, interleaved (re, im). perform() overwrites them. */
    float* getBins() noexcept { return bins.get(); }
    int getNumBinFloats() const noexcept { return 2 * (size / 2 + 1); }

    /** The output of the last perform(): size samples, unnormalised (a bin of 1 at k gives 2 cos). */
    const float* getSignal() const noexcept { return signal.get(); }

    /** Turns the bins into the signal. Runs on the audio thread; allocates nothing. */
    void perform() noexcept;

private:
    struct FftwFree
    {
        void operator() (float* p) const noexcept;
    };
    using FftwFloats = std::unique_ptr<float[], FftwFree>;

    static FftwFloats allocate (int count);

    int size;
    FftwFloats bins, signal;
    fftwf_plan_s* plan = nullptr;
};
