#pragma once

#include <cstddef>

/** Four floats side by side for the audio thread's parallel sums: the two channels of a voice's filter,
    four reverb combs. Every lane computes exactly what a single float computes with the same operations;
    where the compiler offers vector types they map onto one vector register. */
struct PortableLanes
{
    float lane[4];

    float operator[] (std::size_t i) const noexcept { return lane[i]; }

    template <typename Operation>
    static PortableLanes apply (const PortableLanes& a, const PortableLanes& b, Operation op) noexcept
    {
        return { { op (a.lane[0], b.lane[0]), op (a.lane[1], b.lane[1]), op (a.lane[2], b.lane[2]), op (a.lane[3], b.lane[3]) } };
    }

    static PortableLanes broadcast (float x) noexcept { return { { x, x, x, x } }; }

    friend PortableLanes operator+ (PortableLanes a, PortableLanes b) noexcept { return apply (a, b, [] (float x, float y) { return x + y; }); }
    friend PortableLanes operator- (PortableLanes a, PortableLanes b) noexcept { return apply (a, b, [] (float x, float y) { return x - y; }); }
    friend PortableLanes operator* (PortableLanes a, PortableLanes b) noexcept { return apply (a, b, [] (float x, float y) { return x * y; }); }
    friend PortableLanes operator/ (PortableLanes a, PortableLanes b) noexcept { return apply (a, b, [] (float x, float y) { return x / y; }); }

    friend PortableLanes operator+ (PortableLanes a, float b) noexcept { return a + broadcast (b); }
    friend PortableLanes operator+ (float a, PortableLanes b) noexcept { return broadcast (a) + b; }
    friend PortableLanes operator- (PortableLanes a, float b) noexcept { return a - broadcast (b); }
    friend PortableLanes operator- (float a, PortableLanes b) noexcept { return broadcast (a) - b; }
    friend PortableLanes operator* (PortableLanes a, float b) noexcept { return a * broadcast (b); }
    friend PortableLanes operator* (float a, PortableLanes b) noexcept { return broadcast (a) * b; }
    friend PortableLanes operator/ (PortableLanes a, float b) noexcept { return a / broadcast (b); }

    PortableLanes& operator+= (float b) noexcept { return *this = *this + b; }
    PortableLanes& operator-= (float b) noexcept { return *this = *this - b; }
};

#if defined(__GNUC__) || defined(__clang__)
using FloatLanes = float __attribute__ ((vector_size (16)));
#else
using FloatLanes = PortableLanes;
#endif

/** Four values into lanes, portably. */
inline FloatLanes makeLanes (float a, float b, float c, float d) noexcept
{
    return FloatLanes { a, b, c, d };
}
