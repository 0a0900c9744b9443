#pragma once

#include "core/generator/SoundDesign.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

/** The value of an ID in a design; fails the test when the ID is missing. */
inline float valueOf (const SoundDesign& design, const char* id)
{
    for (const auto& entry : design.values)
        if (entry.paramId == id)
            return entry.value;

    ADD_FAILURE() << "design has no " << id;
    return 0.0f;
}

/** A value printed to seven significant digits, the precision the reference sounds are quoted in. */
inline std::string sevenDigits (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.7g", (double) value);
    return text;
}

struct ReferenceValue
{
    const char* id;
    const char* expected;
};

template <typename Values>
void expectReferenceValues (const SoundDesign& design, const Values& references)
{
    for (const auto& ref : references)
        EXPECT_EQ (sevenDigits (valueOf (design, ref.id)), ref.expected) << ref.id;
}
