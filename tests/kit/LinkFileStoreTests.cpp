/*
 * Tests the file side of the link on its own: naming and clearing temporary files, reading with a
 * size limit, turning a document into bytes, and writing by replacement. The same bound holds for
 * reading and formatting, so what format accepts can be read back. A write goes through a
 * temporary file beside the target, and the pattern of its name lets a later clean-up tell such
 * files from others in the folder.
 */
#include "kit/LinkFileStore.h"
#include "LinkTestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace linktest;

namespace
{
class LinkFileStoreTest : public FreshLinkFolderTest
{
protected:
    void SetUp() override
    {
        FreshLinkFolderTest::SetUp();
        // The tests put files straight into the folder, so it has to exist before they start.
        ASSERT_TRUE (folder().createDirectory());
    }

    static juce::File folder() { return linkFile().getParentDirectory(); }

    // Folders are listed too, so anything left beside the link file raises the count.
    static juce::Array<juce::File> filesInFolder()
    {
        return folder().findChildFiles (juce::File::findFilesAndDirectories, false);
    }

    // The byte count leaves out the terminating zero, so the block holds the text alone, as it
    // would stand in a file.
    static juce::MemoryBlock bytes (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }
};
} // namespace

TEST_F (LinkFileStoreTest, TemporaryNamesFollowOnePattern)
{
    struct Case
    {
        const char* name;
        bool temporary;
    };

    // A name fits if the link file's own name is followed by "_temp", one to eight lowercase hex
    // digits and ".xml", with nothing before or after. Letter case counts.
    const Case cases[] {
        { "Link_temp1a2b3c4d.xml", true },
        { "Link_tempffffffff.xml", true },
        { "Link_temp0.xml", true },
        { "Link_temp.xml", false },
        { "Link_temp123456789.xml", false }, // nine digits: no 32-bit number
        { "Link_tempABCD.xml", false },
        { "Link_temp1g.xml", false },
        { "Link_temp12 (2).xml", false },
        { "Link_temp12.xml.bak", false },
        { "Link_temp12.txt", false },
        { "link_temp12.xml", false },
        { "Other_temp12.xml", false },
        { "Link.xml", false },
        { "KilnAudioLink.lock", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kw::LinkFileStore::isTemporaryFileOf (linkFile(), c.name), c.temporary) << c.name;

    // The writer's own names, whatever number it draws, are the ones that are cleared later.
    for (int i = 0; i < 1000; ++i)
    {
        const auto made = kw::LinkFileStore::makeTemporaryFile (linkFile());
        ASSERT_EQ (made.getParentDirectory(), folder());
        ASSERT_TRUE (kw::LinkFileStore::isTemporaryFileOf (linkFile(), made.getFileName())) << made.getFileName();
    }
}

TEST_F (LinkFileStoreTest, OnlyLeftoverTemporaryFilesAreRemoved)
{
    const juce::StringArray leftovers { "Link_temp1a2b3c4d.xml", "Link_temp7.xml", "Link_tempdeadbeef.xml" };
    // Near misses of the pattern. Each holds a known text, so a file that was emptied or rewritten
    // would be noticed as well as a deleted one.
    const juce::StringArray kept { "Link.xml", "KilnAudioLink.lock", "Link_temp.xml", "Link_tempXYZ.xml",
                                   "Link_temp12.xml.bak", "Other_temp12.xml" };

    for (const auto& name : leftovers)
        folder().getChildFile (name).replaceWithText ("<KilnLink><Member id=\"half-writ");

    for (const auto& name : kept)
        folder().getChildFile (name).replaceWithText ("not ours");

    // Things that only look like leftovers: a folder, and a link to someone's file elsewhere.
    const auto folderLookalike = folder().getChildFile ("Link_temp99.xml");
    // The file inside shows whether the folder's contents were touched, not just whether the
    // folder is still there.
    ASSERT_TRUE (folderLookalike.getChildFile ("inside").create());
    const auto elsewhere = folder().getSiblingFile ("elsewhere.xml");
    ASSERT_TRUE (elsewhere.replaceWithText ("someone's"));
    // Its name fits the pattern, but it must be neither removed nor followed to the file it points
    // to.
    ASSERT_TRUE (elsewhere.createSymbolicLink (folder().getChildFile ("Link_temp42.xml"), false));

    kw::LinkFileStore::removeLeftovers (linkFile());

    for (const auto& name : leftovers)
        EXPECT_FALSE (folder().getChildFile (name).exists()) << name;

    for (const auto& name : kept)
        EXPECT_EQ (folder().getChildFile (name).loadFileAsString(), "not ours") << name;

    EXPECT_TRUE (folderLookalike.getChildFile ("inside").existsAsFile());
    EXPECT_TRUE (folder().getChildFile ("Link_temp42.xml").isSymbolicLink());
    EXPECT_EQ (elsewhere.loadFileAsString(), "someone's");
}

TEST_F (LinkFileStoreTest, ReadingIsBoundedAndNeverBlocks)
{
    enum class Kind { missing, file, folder, pipe };

    struct Case
    {
        const char* what;
        Kind kind;
        size_t size;
        std::optional<bool> readsWhole; // nothing: left alone; false: read as empty (damaged or missing)
    };

    const Case cases[] {
        { "no file", Kind::missing, 0, false },
        { "a small file", Kind::file, 100, true },
        { "a file of exactly the bound", Kind::file, kw::LinkFileStore::maxBytes, true },
        { "a file one byte over", Kind::file, kw::LinkFileStore::maxBytes + 1, false },
        { "a file of 5 MB", Kind::file, 5 << 20, false },
        { "a folder in the way", Kind::folder, 0, false },
        { "a pipe in the way", Kind::pipe, 0, std::nullopt },
    };

    for (const auto& c : cases)
    {
        // The previous row may have left a folder or a pipe under this name, and the new row needs
        // the place empty.
        linkFile().deleteRecursively();
        const juce::String text = juce::String::repeatedString ("x", (int) c.size);

        if (c.kind == Kind::file)
        {
            ASSERT_TRUE (linkFile().replaceWithText (text)) << c.what;
        }
        else if (c.kind == Kind::folder)
        {
            ASSERT_TRUE (linkFile().getChildFile ("inside").create()) << c.what;
        }
        else if (c.kind == Kind::pipe)
        {
            // No one ever writes to this pipe. An ordinary open for reading would wait for a
            // writer and hang the test, so getting past the read is part of the check.
            ASSERT_EQ (::mkfifo (linkFile().getFullPathName().toRawUTF8(), 0600), 0) << c.what;
        }

        const auto read = kw::LinkFileStore::read (linkFile());

        if (! c.readsWhole.has_value())
        {
            // No value differs from an empty text: empty stands for a file that may be replaced,
            // no value for one that must be left as it is.
            EXPECT_FALSE (read.has_value()) << c.what;
            continue;
        }

        ASSERT_TRUE (read.has_value()) << c.what;
        EXPECT_EQ (*read, *c.readsWhole ? text : juce::String()) << c.what;
    }
}

TEST_F (LinkFileStoreTest, FormatGivesTheFrameworksTextFormUpToTheBound)
{
    // The note is made of one-byte letters that need no escaping, so each one adds exactly one
    // byte to the text.
    const auto documentWithNoteOf = [] (size_t length)
    {
        juce::XmlElement root ("KilnLink");
        root.createNewChildElement ("Member")->setAttribute ("note", juce::String::repeatedString ("n", (int) length));
        return root;
    };

    // The size of everything but the note. If it were 100 bytes, a note of maxBytes - 100 would
    // fill the bound exactly and one more letter would exceed it, which is what the second and
    // third rows test.
    const auto frameOnly = documentWithNoteOf (0).toString().getNumBytesAsUTF8();

    struct Case
    {
        size_t noteLength;
        bool fits;
    };

    const Case cases[] { { 10, true }, { kw::LinkFileStore::maxBytes - frameOnly, true },
                         { kw::LinkFileStore::maxBytes - frameOnly + 1, false }, { 3 * kw::LinkFileStore::maxBytes, false } };

    for (const auto& c : cases)
    {
        const auto document = documentWithNoteOf (c.noteLength);
        const auto text = kw::LinkFileStore::format (document);
        // Stops the test on a mismatch, because the text is dereferenced below wherever the row
        // says that it fits.
        ASSERT_EQ (text.has_value(), c.fits) << c.noteLength;

        if (c.fits)
        {
            EXPECT_TRUE (*text == bytes (document.toString())) << c.noteLength;
        }
    }
}

TEST_F (LinkFileStoreTest, AWriteReplacesTheFileWholeAndLeavesNothingBeside)
{
    linkFile().replaceWithText ("<KilnLink old=\"1\"/>");
    const juce::String text ("<KilnLink new=\"1\"/>");

    EXPECT_TRUE (kw::LinkFileStore::write (linkFile(), bytes (text)));

    EXPECT_EQ (linkFile().loadFileAsString(), text);
    // One entry means that the temporary file became the link file and did not stay beside it.
    EXPECT_EQ (filesInFolder().size(), 1);
}

TEST_F (LinkFileStoreTest, AWriteThatCannotReplaceTheFileFailsOnceAndCleansUp)
{
    // A folder in the way cannot be replaced by a rename, not even by root.
    const auto inside = linkFile().getChildFile ("inside");
    // The file inside keeps the folder from being empty and shows afterwards that the failed write
    // left its contents alone.
    ASSERT_TRUE (inside.create() && inside.replaceWithText ("kept"));

    EXPECT_FALSE (kw::LinkFileStore::write (linkFile(), bytes ("<KilnLink/>")));

    // The single entry counted below is this folder itself.
    EXPECT_EQ (inside.loadFileAsString(), "kept");
    EXPECT_EQ (filesInFolder().size(), 1) << "the temporary file must not stay behind";
}
