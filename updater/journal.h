#pragma once

#include "entry_name.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text files through which an interrupted update is finished or undone.
//
// The plan lists, before the first file moves, every step of the swap:
//   tavri-update-plan 1
//   replace lib/core.dll     (an installed file; the old one goes to backup, the staged one in)
//   add qml/New.qml          (no such file before; the staged one goes in)
//   remove old/Gone.qml      (listed by the last update, absent now; the old one goes to backup)
// The manifest lists, one per line, the files the last update installed.
namespace updater {

struct Step {
    enum Kind { Replace, Add, Remove } kind = Add;
    EntryName name;
};

std::string formatPlan(const std::vector<Step> &steps);
// Nothing when the text is not a whole plan; every name is checked again.
std::optional<std::vector<Step>> parsePlan(std::string_view text);

std::string formatManifest(const std::vector<EntryName> &files);
// Lines that are not acceptable entry names are skipped.
std::vector<EntryName> parseManifest(std::string_view text);

} // namespace updater
