// The link file that every running instance of this user reads and rewrites: whatever another
// program (or a damaged disk) left there, one cycle must read, repair and write it back.
#include "FuzzEnvironment.h"
#include "SharedProcessor.h"


extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    prismfuzz::startEnvironment();
    prismfuzz::sharedProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto linkFile = kw::KilnLink::getLinkFile();
    linkFile.getParentDirectory().createDirectory();
    linkFile.replaceWithData (data, size);

    prismfuzz::sharedProcessor().keyLink.sync (false);

    prismfuzz::dispatchMessagesNowAndThen();
    return 0;
}
