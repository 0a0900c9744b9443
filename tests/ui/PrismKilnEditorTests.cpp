#include "ViewTestSupport.h"

#include "support/AudioFixtures.h"

#include <limits>

using viewtest::viewOf;

namespace
{
std::unique_ptr<juce::AudioProcessorEditor> openEditor (PrismKilnAudioProcessor& processor)
{
    return std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditorIfNeeded());
}
} // namespace

TEST (PrismKilnEditor, EveryDeliverableGetsThisEditor)
{
    PrismKilnAudioProcessor processor;
    auto editor = openEditor (processor);
    ASSERT_NE (dynamic_cast<PrismKilnEditor*> (editor.get()), nullptr);
    EXPECT_EQ (processor.getActiveEditor(), editor.get());
    EXPECT_NO_THROW (viewOf (*editor));
}

TEST (PrismKilnEditor, OpensAtTheStoredScaleAndWritesTheScaleItShowsBack)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case { float stored; int width, height; float written; };
    const Case cases[] = {
        { 0.5f, 810, 562, 0.75f },
        { 0.75f, 810, 562, 0.75f },  // 562.5 rounds to the even 562
        { 1.0f, 1080, 750, 1.0f },
        { 1.3f, 1404, 975, 1.3f },
        { 2.0f, 2160, 1500, 2.0f },
        { 3.0f, 2160, 1500, 2.0f },
        { std::numeric_limits<float>::quiet_NaN(), 1080, 750, 1.0f }, // not finite counts as 1
        { inf, 1080, 750, 1.0f },
        { -inf, 1080, 750, 1.0f },
        { 0.0f, 810, 562, 0.75f },
    };

    for (const auto& c : cases)
    {
        PrismKilnAudioProcessor processor;
        processor.uiScale = c.stored;
        auto editor = openEditor (processor);

        EXPECT_EQ (editor->getWidth(), c.width) << c.stored;
        EXPECT_EQ (editor->getHeight(), c.height) << c.stored;
        EXPECT_EQ (processor.uiScale.load(), c.written) << c.stored;

        // The view keeps its own size; only its transform follows the window.
        auto& view = viewOf (*editor);
        EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (0, 0, 1080, 750)) << c.stored;
        EXPECT_EQ (view.getTransform().mat00, c.written) << c.stored;
        EXPECT_EQ (view.getTransform().mat11, c.written) << c.stored;
        EXPECT_EQ (view.getTransform().mat01, 0.0f);
        EXPECT_EQ (view.getTransform().mat02, 0.0f);
    }
}

TEST (PrismKilnEditor, KeepsItsRatioAndLimitsWhenTheUserDrags)
{
    PrismKilnAudioProcessor processor;
    auto editor = openEditor (processor);
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (editor->isResizable());
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 1.44);
    EXPECT_EQ (constrainer->getMinimumWidth(), 810);
    EXPECT_EQ (constrainer->getMinimumHeight(), 562);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2160);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1500);

    editor->setBoundsConstrained ({ 0, 0, 5000, 5000 });
    EXPECT_EQ (editor->getBounds().getWidth(), 2160);
    EXPECT_EQ (processor.uiScale.load(), 2.0f);
}

TEST (PrismKilnEditor, AHostResizeStoresTheNewWidthOver1080)
{
    PrismKilnAudioProcessor processor;
    auto editor = openEditor (processor);

    editor->setSize (1000, 694);
    EXPECT_EQ (processor.uiScale.load(), 0.9259259f);
    EXPECT_EQ (viewOf (*editor).getTransform().mat00, 0.9259259f);
    EXPECT_EQ (viewOf (*editor).getBounds(), juce::Rectangle<int> (0, 0, 1080, 750));

    // A window of no width stores nothing and keeps the last transform.
    editor->setSize (0, 0);
    EXPECT_EQ (processor.uiScale.load(), 0.9259259f);
    EXPECT_EQ (viewOf (*editor).getTransform().mat00, 0.9259259f);
    EXPECT_FALSE (viewOf (*editor).getTransform().isSingularity());
}

TEST (PrismKilnEditor, TheNextEditorOpensAtTheSizeLastShown)
{
    PrismKilnAudioProcessor processor;
    openEditor (processor)->setSize (1404, 975);
    auto again = openEditor (processor);
    EXPECT_EQ (again->getWidth(), 1404);
    EXPECT_EQ (processor.uiScale.load(), 1.3f);
}

TEST (PrismKilnEditor, OpeningAndClosingFiftyTimesLeaksNothingAndLeavesNoGestureOpen)
{
    PrismKilnAudioProcessor processor;
    viewtest::GestureCounter gestures (processor);

    // JUCE frees a posted notification only once it is dispatched: what a closed editor left
    // in the queue is not a leak, so the queue is emptied after every close.
    const auto openPaintAndClose = [&processor] {
        {
            auto editor = openEditor (processor);
            editor->createComponentSnapshot (editor->getLocalBounds());
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        return processor.getActiveEditor() == nullptr;
    };

    // Fonts, glyph caches, the noise texture and the style table are made once per process, and
    // the glyph caches take a few dozen paints to fill.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE (openPaintAndClose());

    const auto before = fixtures::heapBytesInUse();
    size_t footprint = 0;
    {
        auto editor = openEditor (processor);
        footprint = fixtures::heapBytesInUse() - before;
    }
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE (openPaintAndClose());
    const auto after = fixtures::heapBytesInUse();

    // One editor holds a few hundred kilobytes. What may grow besides is the run's own noise
    // (the timers that ran while the queue emptied): far less than 1 % of an editor per open.
    EXPECT_GT (footprint, 100000u);
    EXPECT_LT (after, before + footprint / 4) << "before " << before << ", after " << after << ", one editor " << footprint;
    EXPECT_EQ (gestures.begins, 0);
    EXPECT_EQ (gestures.ends, 0);
}
