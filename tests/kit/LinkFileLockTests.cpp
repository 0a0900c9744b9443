/*
 * Checks the lock that a link's cycle takes around the shared file: where it lies, that two
 * holders in one process exclude each other, and what happens when it cannot be had. The last test
 * also runs a whole instance, to show that a refused lock delays a change but does not lose it.
 */
#include "kit/KilnLink.h"
#include "kit/LinkFileLock.h"
#include "LinkTestFiles.h"
#include "LinkedInstance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
juce::File freshLockFile()
{
    // Clears whatever an earlier test left behind, a folder in place of the lock file included,
    // and creates the folder anew so that a lock file can be made in it.
    const auto folder = linktest::linkFile().getParentDirectory();
    folder.deleteRecursively();
    folder.createDirectory();
    return kw::LinkFileLock::lockFileFor (linktest::linkFile());
}
} // namespace

TEST (LinkFileLock, LivesBesideTheLinkFileUnderTheSharedName)
{
    const auto lockFile = kw::LinkFileLock::lockFileFor (linktest::linkFile());
    EXPECT_EQ (lockFile.getParentDirectory(), linktest::linkFile().getParentDirectory());
    EXPECT_TRUE (lockFile.getFileName().contains ("KilnAudioLink"));
}

TEST (LinkFileLock, TwoHoldersInOneProcessExcludeEachOther)
{
    const auto lockFile = freshLockFile();
    std::atomic<bool> secondHeld { false };
    // Declared outside the block so that it is joined after the first lock is released. Joining
    // inside would wait forever, as the thread itself waits for that lock.
    std::thread second;

    {
        const kw::LinkFileLock first (lockFile);
        ASSERT_TRUE (first.isHeld());

        second = std::thread ([&] {
            const kw::LinkFileLock lock (lockFile);
            secondHeld = lock.isHeld();
        });

        // Give the second holder every chance to get in while the first still holds.
        for (int i = 0; i < 20 && ! secondHeld; ++i)
            juce::Thread::sleep (1);

        EXPECT_FALSE (secondHeld.load());
    }

    second.join();
    EXPECT_TRUE (secondHeld.load()) << "released, the lock goes to the one waiting";
}

TEST (LinkFileLock, ARefusedLockSkipsTheCycle)
{
    const auto lockFile = freshLockFile();
    ASSERT_TRUE (lockFile.createDirectory()); // nothing can open a folder as its lock file

    {
        const kw::LinkFileLock lock (lockFile);
        EXPECT_FALSE (lock.isHeld());
    }

    LinkedInstance a ("A");
    a.setKey (4); // made while no cycle can run: it must still be published once one can
    a.link.sync (false);
    EXPECT_FALSE (linktest::linkFile().exists()) << "no cycle may touch the file without the lock";

    // With the folder gone the lock can be taken again, and the next cycle publishes key 4,
    // although the change was made before the refused one.
    lockFile.deleteRecursively();
    a.link.sync (false);
    auto root = linktest::readRoot();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("key"), "4");
    EXPECT_NE (linktest::findMember (*root, a.link.getMemberId()), nullptr);
}
