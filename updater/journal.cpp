/*
 * Writes and reads the plan and the manifest as line-based text. Names go out as EntryName text
 * and come back through checkEntryName, so an altered file cannot bring in a name those checks
 * refuse. The two readers differ in strictness: one bad line voids a whole plan, while a manifest
 * loses just that line.
 */
#include "journal.h"

namespace updater {

namespace {

constexpr std::string_view kPlanHeader = "tavri-update-plan 1";
constexpr std::string_view kPlanEnd = "end";

// The views point into `text`, which must outlive them. A final newline adds no empty line:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        result.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return result;
}

const char *kindWord(Step::Kind kind) {
    switch (kind) {
    case Step::Replace:
        return "replace";
    case Step::Add:
        return "add";
    case Step::Remove:
        return "remove";
    }
    // Reached only by a value outside the enum; the plan line then starts with a space, and
    // parsePlan refuses it.
    return "";
}

} // namespace

std::string formatPlan(const std::vector<Step> &steps) {
    std::string text = std::string(kPlanHeader) + "\n";
    for (const Step &step : steps)
        text += std::string(kindWord(step.kind)) + " " + step.name.text + "\n";
    return text + std::string(kPlanEnd) + "\n";
}

std::optional<std::vector<Step>> parsePlan(std::string_view text) {
    const std::vector<std::string_view> all = lines(text);
    // The closing line shows that the text was not cut short. A header and an end alone form a
    // valid plan without steps, returned as an empty vector rather than as nothing.
    if (all.size() < 2 || all.front() != kPlanHeader || all.back() != kPlanEnd)
        return std::nullopt;
    std::vector<Step> steps;
    for (size_t i = 1; i + 1 < all.size(); ++i) {
        const std::string_view line = all[i];
        // Only the first space separates, so "add my file.txt" keeps "my file.txt" as its name.
        const size_t space = line.find(' ');
        if (space == std::string_view::npos)
            return std::nullopt;
        Step step;
        const std::string_view word = line.substr(0, space);
        if (word == "replace")
            step.kind = Step::Replace;
        else if (word == "add")
            step.kind = Step::Add;
        else if (word == "remove")
            step.kind = Step::Remove;
        else
            return std::nullopt;
        std::string why;
        std::optional<EntryName> name = checkEntryName(line.substr(space + 1), why);
        if (!name || name->folder)
            return std::nullopt;
        step.name = std::move(*name);
        steps.push_back(std::move(step));
    }
    return steps;
}

std::string formatManifest(const std::vector<EntryName> &files) {
    std::string text;
    for (const EntryName &file : files)
        text += file.text + "\n";
    return text;
}

std::vector<EntryName> parseManifest(std::string_view text) {
    std::vector<EntryName> files;
    for (std::string_view line : lines(text)) {
        std::string why;
        if (std::optional<EntryName> name = checkEntryName(line, why); name && !name->folder)
            files.push_back(std::move(*name));
    }
    return files;
}

} // namespace updater
