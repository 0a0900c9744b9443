#pragma once

#include "kit/KilnLink.h"
#include "support/ParameterHost.h"

/** A parameter tree with a link bound to it, set up as the instrument does; the link leaves first. */
struct LinkedInstance
{
    explicit LinkedInstance (const juce::String& name, bool linkOn = true)
        : link (name)
    {
        setLinkSwitch (linkOn);
        link.bindParameters (&processor.get ("key"), &processor.get ("scale"), &processor.get ("link"));
    }

    int key() const    { return link.getKeyIndex(); }
    int scale() const  { return link.getScaleIndex(); }

    void setKey (int index)        { kw::KilnLink::setChoiceIndex (processor.get ("key"), index); }
    void setScale (int index)      { kw::KilnLink::setChoiceIndex (processor.get ("scale"), index); }
    void setLinkSwitch (bool on)   { processor.get ("link").setValueNotifyingHost (on ? 1.0f : 0.0f); }

    ParameterHost processor;
    kw::KilnLink link;
};
