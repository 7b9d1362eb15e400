// `wexlor --convert=gbk|utf-8 [--dry-run] PATH...`: the files found, a
// line for each as it is done, a summary, and the exit status.

#include <cctype>
#include <string>
#include <string_view>

#include "console.h"
#include "wexlor/batch_convert.h"

namespace wexlor {
namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// An argument as UTF-8, to be compared with the options.
std::string OptionText(const std::filesystem::path& argument)
{
    const std::u8string text = argument.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

// Scans up to a "--" argument, which ends the options, and reports whether any argument begins
// with "--convert". For example, ["a.txt", "--convert=gbk"] gives true, but ["--",
// "--convert=gbk"] gives false because the second argument is then a path.
bool AsksForConversion(const std::vector<std::filesystem::path>& arguments)
{
    for (const std::filesystem::path& argument : arguments) {
        const std::string text = OptionText(argument);
        if (text == "--")
            return false;
        if (text.rfind("--convert", 0) == 0)
            return true;
    }
    return false;
}

int RunConvertCommand(const std::vector<std::filesystem::path>& arguments, std::FILE* out, std::FILE* err,
                      const std::function<bool()>& stopped)
{
    // Prints the problem and the usage line to err and returns 2, an exit status apart from the 1
    // given when files are not all in the target encoding.
    const auto usage = [err](const std::string& problem) {
        std::fprintf(err,
                     "wexlor: %s\n"
                     "Usage: wexlor --convert=gbk|utf-8 [--dry-run] PATH...\n",
                     problem.c_str());
        return 2;
    };
    std::optional<ConvertTarget> target;
    bool dry_run = false;
    std::vector<std::filesystem::path> paths;
    bool options = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string text = OptionText(arguments[i]);
        // Once "--" has been seen, every argument is a path; before it, an empty argument, one not
        // starting with '-', and a lone "-" are paths too.
        if (!options || text.empty() || text[0] != '-' || text == "-") {
            paths.push_back(arguments[i]);
            continue;
        }
        if (text == "--") {
            options = false;
        } else if (text == "--dry-run") {
            dry_run = true;
        } else if (text.rfind("--convert", 0) == 0) {
            std::string value;
            // The value comes after the ten characters of "--convert=", or from the next argument,
            // which ++i consumes. A bare "--convert" at the end, or any other argument starting
            // with "--convert", gets the usage message.
            if (text.rfind("--convert=", 0) == 0)
                value = text.substr(10);
            else if (text == "--convert" && i + 1 < arguments.size())
                value = OptionText(arguments[++i]);
            else
                return usage("--convert needs gbk or utf-8");
            // Lowercasing lets "GBK" and "UTF-8" match, and "utf8" is taken as well.
            value = Lower(value);
            if (value == "gbk")
                target = ConvertTarget::Gbk;
            else if (value == "utf-8" || value == "utf8")
                target = ConvertTarget::Utf8;
            else
                return usage("--convert takes gbk or utf-8, not \"" + value + "\"");
        } else {
            return usage("unknown option " + text);
        }
    }
    // Both checks exit before any file is looked at.
    if (!target)
        return usage("--convert=gbk or --convert=utf-8 is needed");
    if (paths.empty())
        return usage("no file or folder to convert");

    const std::vector<FoundFile> files = FindFiles(paths);
    const std::string target_name = *target == ConvertTarget::Gbk ? "GBK" : "UTF-8";
    ConvertTally counts;
    std::size_t done = 0;
    bool interrupted = false;
    for (const FoundFile& file : files) {
        // Checked before each file, so no file is stopped midway; an empty function never stops
        // the loop.
        if (stopped && stopped()) {
            interrupted = true;
            break;
        }
        std::string line;
        // A file FindFiles flagged (missing, unreadable, a link out of the folder) is reported and
        // tallied with its trouble, and ConvertFile never sees it.
        if (!file.trouble.empty()) {
            line = file.trouble;
            counts.Add(file);
        } else {
            const ConvertReport report = ConvertFile(file.path, *target, dry_run);
            line = DescribeReport(report, *target, dry_run);
            counts.Add(report.outcome);
        }
        ++done;
        std::fprintf(out, "%s: %s\n", console::PathText(file.path).c_str(), line.c_str());
        // Flushed after each line so that each file shows as soon as it is done.
        std::fflush(out);
    }
    // For example, "Stopped after 3 of 10 files: " when interrupted, otherwise "1 file: " or "10
    // files: ".
    const std::string head =
        interrupted ? "Stopped after " + std::to_string(done) + " of " + std::to_string(files.size()) + " files: "
                    : std::to_string(files.size()) + (files.size() == 1 ? " file: " : " files: ");
    std::string summary = head + std::to_string(counts.converted) + (dry_run ? " to convert, " : " converted, ") +
                          std::to_string(counts.already) + " already " + target_name + ", " +
                          std::to_string(counts.skipped) + " skipped, " + std::to_string(counts.failed) + " failed.";
    if (dry_run)
        summary += " Dry run: nothing was written.";
    if (interrupted)
        summary += " No file was left half written.";
    std::fprintf(out, "%s\n", summary.c_str());
    std::fflush(out);
    // Files already in the target still count as success. For example, 5 converted and 2 already
    // in the target give 0, while a single skipped file gives 1.
    const bool all_in_target = !interrupted && counts.skipped == 0 && counts.failed == 0;
    return all_in_target ? 0 : 1;
}

}  // namespace wexlor
