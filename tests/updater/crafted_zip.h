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
    std::uint64_t zeros = 0;          // instead of `data`: this many zero bytes, made as read
    bool rawName = false;             // the name's bytes as they are, not marked as UTF-8
};

// A zip of the given entries, in order.
Bytes craftZip(const std::vector<CraftedEntry> &entries, const fs::path &scratch);
// `zip` with `entries` added after its own.
Bytes withEntries(const Bytes &zip, const std::vector<CraftedEntry> &entries,
                  const fs::path &scratch);
// `zip` with the unpacked size of the entry `name` made to read `size` in both its local and its
// central header: an archive that lies about what it holds.
Bytes withDeclaredSize(Bytes zip, const std::string &name, std::uint32_t size);

} // namespace updtest
