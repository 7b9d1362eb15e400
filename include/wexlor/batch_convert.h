#pragma once
// Whole folders of text files converted to GBK, or back to UTF-8, in one
// go, and never a character lost: what each file is is found as the
// import finds it (its mark, the decoding rule), a file is rewritten only
// when its encoding is not the target one, and a file whose characters the
// target cannot all hold is skipped, never written with '?'.
//
// Rules: line breaks stay as they are; UTF-8 is written without a mark;
// UTF-16 (either byte order) converts like the others; a file with a zero
// byte is not text and is skipped; every write is the save's own
// (WriteFileBytes: identity, mode and links kept, an interruption leaves
// the old file whole), and only when the file is still as it was read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "wexlor/file_identity.h"
#include "wexlor/textfile.h"

namespace wexlor {

enum class ConvertTarget : std::uint8_t { Gbk, Utf8 };

// The files to convert among `paths`: a file as it is (a link named here
// is followed), a folder walked whole, in name order. Inside a folder a
// symbolic link is followed only to a file inside the same folder's tree;
// each file comes once (a hard link or a link to a file already listed is
// left out). What cannot be listed comes as a file whose `trouble` says why
// (a folder that cannot be read, a link out of the tree, not a regular
// file, a path that does not exist).
struct FoundFile {
    std::filesystem::path path;
    // Empty: a regular file to look at. Else what became of it, as the
    // command line says it: "skipped: ..." or "failed: ...".
    std::string trouble;
    bool Failed() const noexcept { return trouble.rfind("failed", 0) == 0; }
};
std::vector<FoundFile> FindFiles(const std::vector<std::filesystem::path>& paths);

// What became of one file.
struct ConvertReport {
    enum class Outcome : std::uint8_t {
        Converted,  // written in the target encoding (with `dry_run`: would be)
        Already,  // in the target encoding already (ASCII and empty files too): not rewritten
        Lacking,  // skipped: characters the target cannot hold (`lacking`, the first at line/column)
        Malformed,  // skipped: a byte or unit at line/column that is no character of its encoding (`reason`)
        NotText,  // skipped: a zero byte at `zero_at` (counted from 1)
        Failed,  // `reason` says why (the system's words, or what was wrong)
    };
    Outcome outcome = Outcome::Failed;
    // What was found: the encoding as the import reads it, whether the text
    // is all ASCII (then it is the same in both), and its line breaks.
    TextEncoding found = TextEncoding::Gbk;
    bool ascii = false;
    bool empty = false;
    bool crlf = false;
    bool lf = false;  // a lone LF
    bool cr = false;  // a lone CR
    std::size_t lacking = 0;  // characters, one each (an emoji is one)
    std::size_t line = 0;  // where the first of them is, counted from 1;
    std::size_t column = 0;  // columns in characters
    std::uint64_t zero_at = 0;
    std::string reason;

    // Whether the file is in the target encoding afterwards.
    bool InTarget() const noexcept { return outcome == Outcome::Converted || outcome == Outcome::Already; }
};

// Looks at one file and, unless `dry_run`, converts it. Never throws: the
// file's own trouble, or memory running out, is Failed with its reason.
ConvertReport ConvertFile(const std::filesystem::path& path, ConvertTarget target, bool dry_run);

// The files by what became (or would become) of them, as the summaries
// count them: skipped is Lacking, Malformed, NotText and a listing's
// "skipped: ..."; failed is Failed and a listing's "failed: ...".
struct ConvertTally {
    std::size_t converted = 0;
    std::size_t already = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;
    void Add(ConvertReport::Outcome outcome) noexcept;
    void Add(const FoundFile& trouble) noexcept { ++(trouble.Failed() ? failed : skipped); }
};

// The bytes of `content` after its mark as the target encoding, as
// ConvertFile writes them, or why not (the report). Exposed for tests and
// benchmarks: `report` has what was found.
ConvertReport ConvertContent(const TextFileContent& file, ConvertTarget target, std::string* converted);

// The report as one line (English, without the path): "GBK, CR LF: converted to UTF-8".
std::string DescribeReport(const ConvertReport& report, ConvertTarget target, bool dry_run);

// The command line's conversion: `wexlor --convert=gbk|utf-8 [--dry-run] PATH...`.
// `arguments` are the program's arguments after its name. Writes a line
// per file and a summary to `out`; returns the exit status: 0 when every
// file is in the target encoding afterwards, 1 when any was skipped or
// failed (or the run was stopped), 2 for a usage error (said on `err`).
// `stopped` is asked between files (Ctrl+C).
int RunConvertCommand(const std::vector<std::filesystem::path>& arguments, std::FILE* out, std::FILE* err,
                      const std::function<bool()>& stopped = {});

// Whether the program's arguments ask for the conversion (one begins with
// "--convert").
bool AsksForConversion(const std::vector<std::filesystem::path>& arguments);

// The program's arguments after its name, as the system gave them (on
// Windows as UTF-16, whatever the code page).
std::vector<std::filesystem::path> ProgramArguments(int argc, char** argv);

// Makes stdout and stderr reach the console the program was started from:
// on Windows a windowed program has none of its own, so it attaches to its
// parent's (UTF-8 output) unless its output already goes somewhere (a pipe,
// a file). Nothing to do elsewhere.
void UseParentConsole();

}  // namespace wexlor
