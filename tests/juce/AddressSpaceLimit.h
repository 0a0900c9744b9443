#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <unistd.h>

/** Caps the process's address space a little above what it uses now, for one scope, so
    that a reader which asks for gigabytes fails there and then instead of getting lazily
    committed pages that hide the fault. */
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit (uint64_t headroomBytes)
    {
        getrlimit (RLIMIT_AS, &saved);
        auto limited = saved;
        limited.rlim_cur = (rlim_t) (currentSize() + headroomBytes);
        setrlimit (RLIMIT_AS, &limited);
    }

    ~AddressSpaceLimit() { setrlimit (RLIMIT_AS, &saved); }

    AddressSpaceLimit (const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator= (const AddressSpaceLimit&) = delete;

private:
    static uint64_t currentSize()
    {
        uint64_t pages = 0;
        std::ifstream ("/proc/self/statm") >> pages;
        return pages * (uint64_t) sysconf (_SC_PAGESIZE);
    }

    rlimit saved {};
};
