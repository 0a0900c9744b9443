// JUCE's LV2 hosting (juce::LV2PluginFormat), compiled for this benchmark alone: the rest of
// juce_audio_processors comes from the instrument library, which is built without it. The
// preamble is the one juce_audio_processors.cpp gives the file (the X11 helpers its editor
// code uses on Linux).
#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_processors/format_types/juce_LV2PluginFormat.cpp>
