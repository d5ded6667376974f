#pragma once

#include "harness.h"

#include <cstdint>
#include <string>
#include <vector>

// Zip archives with entries no release would hold, written with libzip as an attacker could.
namespace updtest {

struct CraftedEntry {
    std::string name;
    std::string data;
    std::uint32_t unixMode = 0100644; // type and permission bits, as in st_mode
    bool store = false;               // no compression, so the data appears as it is
};

// A zip of the given entries, in order.
Bytes craftZip(const std::vector<CraftedEntry> &entries, const fs::path &scratch);
// `zip` with `entries` added after its own.
Bytes withEntries(const Bytes &zip, const std::vector<CraftedEntry> &entries,
                  const fs::path &scratch);

} // namespace updtest
