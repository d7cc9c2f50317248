// Saves a working copy over a target, as the program's Save does, so that a
// test can kill it part-way (see faultshim.c). Prints the number of disk
// calls the save made and its result.
#include "inventory/inventoryfile.h"

#include <cstdio>
#include <dlfcn.h>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WORKING-COPY TARGET\n", argv[0]);
        return 2;
    }
    InventoryFile::ignoreFileSizeLimitSignal();
    using Arm = void (*)();
    using Disarm = long (*)();
    const auto arm = reinterpret_cast<Arm>(dlsym(RTLD_DEFAULT, "hoardwell_fault_arm"));
    const auto disarm = reinterpret_cast<Disarm>(dlsym(RTLD_DEFAULT, "hoardwell_fault_disarm"));
    if (!arm || !disarm) {
        std::fprintf(stderr, "the fault shim is not preloaded\n");
        return 3;
    }
    arm();
    const InventoryFile::Result result =
        InventoryFile::writeFile(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    const long calls = disarm();
    std::printf("%ld\n%s\n", calls, result.ok() ? "ok" : qPrintable(result.error()));
    return result.ok() ? 0 : 1;
}
