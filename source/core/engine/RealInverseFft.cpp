#include "core/engine/RealInverseFft.h"

#include <fftw3.h>

#include <algorithm>
#include <new>

namespace
{
// FFTW's planner keeps global state, so two plans made or destroyed at once on two threads corrupt
// it. The engine, every offline render and the editor's wave display each plan their own transform,
// JUCE's FFT plans for the sample analysis under a lock of its own, and another plug-in in the same
// host may share the library: FFTW's own planner lock covers all of them. It is switched on when the
// library loads, before anything can plan.
[[maybe_unused]] const bool plannerIsThreadSafe = []
{
    fftwf_make_planner_thread_safe();
    return true;
}();
} // namespace

void RealInverseFft::FftwFree::operator() (float* p) const noexcept
{
    fftwf_free (p);
}

// fftwf_malloc aligns the buffers as the plan's vector code wants them.
RealInverseFft::FftwFloats RealInverseFft::allocate (int count)
{
    FftwFloats p (static_cast<float*> (fftwf_malloc (sizeof (float) * (size_t) count)));
    if (p == nullptr)
        throw std::bad_alloc();
    std::fill (p.get(), p.get() + count, 0.0f);
    return p;
}

RealInverseFft::RealInverseFft (int sizeToUse)
    : size (sizeToUse), bins (allocate (getNumBinFloats())), signal (allocate (sizeToUse))
{
    // Estimating (rather than measuring) gives the same plan, and so the same rounding, every time.
    // Out of place and unbuffered, executing it never allocates scratch memory.
    plan = fftwf_plan_dft_c2r_1d (size, reinterpret_cast<fftwf_complex*> (bins.get()), signal.get(),
                                  FFTW_ESTIMATE | FFTW_DESTROY_INPUT | FFTW_NO_BUFFERING);
}

RealInverseFft::~RealInverseFft()
{
    if (plan != nullptr)
        fftwf_destroy_plan (plan);
}

// Runs on the audio thread.
void RealInverseFft::perform() noexcept
{
    if (plan != nullptr) // a planner that found nothing leaves the signal silent
        fftwf_execute (plan);
}
