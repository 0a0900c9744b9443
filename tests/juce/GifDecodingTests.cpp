#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

// JUCE decodes its own drag-hand cursor, a GIF, whenever a component shows that cursor (the
// render tiles do). The reader's first refill of its code buffer used to copy the two bytes
// before the buffer; the sanitized test run catches that read, this run checks the pixels.

namespace
{
constexpr int paletteSize = 128; // LZW codes of 8 bits: 7-bit pixels, clear code 128, end code 129
constexpr int width = 40, height = 30;

int pixelIndex (int x, int y) { return (x * 7 + y * 3) % paletteSize; }
juce::Colour paletteColour (int i) { return juce::Colour ((juce::uint8) (2 * i), (juce::uint8) (255 - 2 * i), (juce::uint8) i); }

/** A GIF whose LZW stream never compresses: a clear code before every 100 pixels keeps every
    code at 8 bits, one byte each, so the image needs several data blocks of 255 bytes. */
juce::MemoryBlock uncompressedGif()
{
    juce::MemoryOutputStream out;
    out.write ("GIF89a", 6);
    out.writeShort (width);
    out.writeShort (height);
    out.writeByte ((char) 0xf6); // a global palette of 2^7 colours
    out.writeByte (0);
    out.writeByte (0);

    for (int i = 0; i < paletteSize; ++i)
    {
        const auto c = paletteColour (i);
        out.writeByte ((char) c.getRed());
        out.writeByte ((char) c.getGreen());
        out.writeByte ((char) c.getBlue());
    }

    out.writeByte (',');
    out.writeShort (0);
    out.writeShort (0);
    out.writeShort (width);
    out.writeShort (height);
    out.writeByte (0);
    out.writeByte (7); // the smallest code size

    juce::MemoryOutputStream codes;
    for (int p = 0; p < width * height; ++p)
    {
        if (p % 100 == 0)
            codes.writeByte ((char) paletteSize);
        codes.writeByte ((char) pixelIndex (p % width, p / width));
    }
    codes.writeByte ((char) (paletteSize + 1));

    const auto* bytes = static_cast<const char*> (codes.getData());
    for (size_t start = 0; start < codes.getDataSize(); start += 255)
    {
        const auto n = juce::jmin ((size_t) 255, codes.getDataSize() - start);
        out.writeByte ((char) n);
        out.write (bytes + start, n);
    }
    out.writeByte (0);
    out.writeByte (';');
    return out.getMemoryBlock();
}
} // namespace

TEST (GifDecoding, ReadsAnImageSpreadOverSeveralDataBlocks)
{
    const auto gif = uncompressedGif();
    ASSERT_GT (gif.getSize(), 4u * 255u);

    juce::MemoryInputStream in (gif, false);
    const auto image = juce::GIFImageFormat().decodeImage (in);
    ASSERT_EQ (image.getWidth(), width);
    ASSERT_EQ (image.getHeight(), height);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), paletteColour (pixelIndex (x, y))) << x << ", " << y;
}
