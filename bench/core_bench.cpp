// Each operation of the core against its anchor, in one run. At the end a
// table gives every ratio with its goal. Run: scripts/bench.sh
//
// Peak memory of an import is measured in a fresh process of this same
// program (--import-peak FILE), so that nothing else sits in its memory.

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "peak_memory.h"
#include "wexlor/codepage936.h"
#include "wexlor/support/overwrite.h"
#include "wexlor/textfile.h"
#include "wexlor/textops.h"

using namespace wexlor;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMB = 1 << 20;

// ---- inputs ---------------------------------------------------------------

// Common Chinese characters (GB2312 level 1, the full rows B0..D6), seeded.
std::string ChineseText(std::size_t bytes, unsigned seed = 1)
{
    std::mt19937 random(seed);
    std::string text;
    text.reserve(bytes + 2);
    while (text.size() < bytes) {
        text += static_cast<char>(0xB0 + random() % 39);
        text += static_cast<char>(0xA1 + random() % 94);
    }
    text.resize(bytes & ~std::size_t{1});
    return text;
}

std::string AsciiText(std::size_t bytes)
{
    static const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "Text", "file"};
    std::mt19937 random(2);
    std::string text;
    text.reserve(bytes + 16);
    while (text.size() < bytes) {
        text += words[random() % 10];
        text += random() % 12 == 0 ? "\r\n" : " ";
    }
    text.resize(bytes);
    return text;
}

// Chinese sentences with ASCII words between them.
std::string MixedText(std::size_t bytes)
{
    std::mt19937 random(3);
    const std::string chinese = ChineseText(4096, 4);
    const std::string ascii = AsciiText(4096);
    std::string text;
    text.reserve(bytes + 64);
    while (text.size() < bytes) {
        const std::size_t c = (random() % 16) * 2;
        text.append(chinese, (random() % 2000) * 2, c + 2);
        text += ' ';
        text.append(ascii, random() % 4000, 1 + random() % 24);
        text += random() % 8 == 0 ? "\r\n" : " ";
    }
    text.resize(bytes);
    return text;
}

// 中文 repeated: 形 (D0 CE) occurs only across character boundaries.
std::string PureChineseWorstCase(std::size_t bytes)
{
    std::string text;
    text.reserve(bytes);
    while (text.size() + 4 <= bytes)
        text += "\xD6\xD0\xCE\xC4";
    return text;
}

// The anchor: one iconv call over the whole input into `out`, which has
// room for `capacity` bytes; returns the bytes written.
std::size_t IconvInto(const char* to, const char* from, const std::string& in, char* out, std::size_t capacity)
{
    iconv_t cd = iconv_open(to, from);
    char* inp = const_cast<char*>(in.data());
    std::size_t inleft = in.size();
    char* outp = out;
    std::size_t outleft = capacity;
    iconv(cd, &inp, &inleft, &outp, &outleft);
    iconv_close(cd);
    return capacity - outleft;
}

// The same into a new string (not cleared first, like ours).
std::string Iconv(const char* to, const char* from, const std::string& in, std::size_t out_capacity)
{
    std::string out;
    ResizeAndOverwrite(out, out_capacity,
                       [&](char* data, std::size_t) { return IconvInto(to, from, in, data, out_capacity); });
    return out;
}

// Plain UTF-16 of narrow text (line breaks as they are), made by iconv.
std::u16string ToUtf16(const std::string& narrow)
{
    const std::string bytes = Iconv("UTF-16LE", "CP936", narrow, narrow.size() * 2);
    return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
}

const std::string& Input(const std::string& name)
{
    static std::map<std::string, std::string> inputs;
    auto it = inputs.find(name);
    if (it != inputs.end())
        return it->second;
    std::string text;
    if (name == "chinese16")
        text = ChineseText(16 * kMB);
    else if (name == "ascii16")
        text = AsciiText(16 * kMB);
    else if (name == "mixed64")
        text = MixedText(64 * kMB);
    else if (name == "chinese64")
        text = ChineseText(64 * kMB);
    else if (name == "worst1")
        text = PureChineseWorstCase(1 * kMB);
    else if (name == "worst64")
        text = PureChineseWorstCase(64 * kMB);
    return inputs.emplace(name, std::move(text)).first->second;
}

fs::path BenchFolder()
{
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("wexlor-bench-" + std::to_string(getpid()));
        fs::create_directories(p);
        return p;
    }();
    return folder;
}

fs::path BenchFile(const std::string& name, const std::string& bytes)
{
    const fs::path path = BenchFolder() / name;
    if (!fs::exists(path))
        std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

const std::string& Utf8Of(const std::string& name)
{
    static std::map<std::string, std::string> utf8;
    auto it = utf8.find(name);
    if (it == utf8.end()) {
        const std::string& narrow = Input(name);
        it = utf8.emplace(name, Iconv("UTF-8", "CP936", narrow, narrow.size() * 2)).first;
    }
    return it->second;
}

// Runs `body` once per iteration; `bytes` of input are processed each time.
template <class Body>
void Throughput(benchmark::State& state, std::size_t bytes, Body body)
{
    for (auto _ : state)
        body();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// ---- conversions ----------------------------------------------------------
// Ours and the anchor both write into a buffer kept across iterations: the
// first touch of fresh memory is measured apart (see FreshUpper).

void NarrowToUtf16(benchmark::State& state, const char* input)
{
    const std::string& text = Input(input);
    std::u16string out(text.size(), u'\0');
    Throughput(state, text.size(), [&] { benchmark::DoNotOptimize(NarrowToEditor(text, out.data())); });
}

void IconvNarrowToUtf16(benchmark::State& state, const char* input)
{
    const std::string& text = Input(input);
    std::string out(text.size() * 2, '\0');
    Throughput(state, text.size(),
               [&] { benchmark::DoNotOptimize(IconvInto("UTF-16LE", "CP936", text, out.data(), out.size())); });
}

void Utf16ToNarrow(benchmark::State& state, const char* input)
{
    const std::u16string units = ToUtf16(Input(input));
    std::string out(units.size() * 2, '\0');
    Throughput(state, Input(input).size(),
               [&] { benchmark::DoNotOptimize(WideToNarrow(units.data(), units.size(), out.data())); });
}

void IconvUtf16ToNarrow(benchmark::State& state, const char* input)
{
    const std::u16string units = ToUtf16(Input(input));
    const std::string bytes(reinterpret_cast<const char*>(units.data()), units.size() * 2);
    std::string out(bytes.size(), '\0');
    Throughput(state, Input(input).size(),
               [&] { benchmark::DoNotOptimize(IconvInto("CP936", "UTF-16LE", bytes, out.data(), out.size())); });
}

// ---- text operations ------------------------------------------------------

void CountOp(benchmark::State& state, const char* input, const char* source)
{
    const std::string& text = Input(input);
    Throughput(state, text.size(), [&] { benchmark::DoNotOptimize(Count(text, source)); });
}

void ReplaceOp(benchmark::State& state, const char* input, const char* source)
{
    const std::string& text = Input(input);
    Throughput(state, text.size(), [&] { benchmark::DoNotOptimize(Replace(text, source, "\xCC\xE6")); });
}

// Replace into a buffer kept across iterations: the algorithm alone, so that
// its cost per MB can be compared across sizes without the first touch of
// fresh memory, which only the larger size pays.
void ReplaceKeptOp(benchmark::State& state, const char* input, const char* source)
{
    const std::string& text = Input(input);
    std::string out(ReplacedSize(text, source, "\xCC\xE6"), '\0');
    Throughput(state, text.size(), [&] { benchmark::DoNotOptimize(Replace(text, source, "\xCC\xE6", out.data())); });
}

// Anchors: a plain memmem byte count and a memmem-based replace, both
// without the character-start rule.
void MemmemCount(benchmark::State& state, const char* input, const char* source)
{
    const std::string& text = Input(input);
    const std::size_t len = std::strlen(source);
    Throughput(state, text.size(), [&] {
        std::size_t n = 0;
        const char* p = text.data();
        const char* end = text.data() + text.size();
        while (const void* hit = memmem(p, static_cast<std::size_t>(end - p), source, len)) {
            ++n;
            p = static_cast<const char*>(hit) + len;
        }
        benchmark::DoNotOptimize(n);
    });
}

void MemmemReplace(benchmark::State& state, const char* input, const char* source)
{
    const std::string& text = Input(input);
    const std::size_t len = std::strlen(source);
    Throughput(state, text.size(), [&] {
        std::string out;
        out.reserve(text.size());
        const char* p = text.data();
        const char* end = text.data() + text.size();
        while (const void* hit = memmem(p, static_cast<std::size_t>(end - p), source, len)) {
            const char* h = static_cast<const char*>(hit);
            out.append(p, h);
            out.append("\xCC\xE6");
            p = h + len;
        }
        out.append(p, end);
        benchmark::DoNotOptimize(out);
    });
}

void UpperOp(benchmark::State& state, const char* input)
{
    const std::string& text = Input(input);
    std::string out(text.size(), '\0');
    Throughput(state, text.size(), [&] {
        ToUpperCase(text, out.data());
        benchmark::DoNotOptimize(out.data());
    });
}

void LowerOp(benchmark::State& state, const char* input)
{
    const std::string& text = Input(input);
    std::string out(text.size(), '\0');
    Throughput(state, text.size(), [&] {
        ToLowerCase(text, out.data());
        benchmark::DoNotOptimize(out.data());
    });
}

// The same upper case into fresh memory every time (the NarrowText form):
// what the first touch of a new buffer adds.
void FreshUpper(benchmark::State& state, const char* input)
{
    const std::string& text = Input(input);
    Throughput(state, text.size(), [&] { benchmark::DoNotOptimize(ToUpperCase(text)); });
}

// Anchor: the plain byte-wise toupper loop.
void TransformToupper(benchmark::State& state, const char* input)
{
    const std::string& text = Input(input);
    std::string out(text.size(), '\0');
    Throughput(state, text.size(), [&] {
        std::transform(text.begin(), text.end(), out.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        benchmark::DoNotOptimize(out.data());
    });
}

void ListingOp(benchmark::State& state, const char* input)
{
    const std::string& text = Input(input);
    std::string out(CodeListingCapacity(text.size()), '\0');
    Throughput(state, text.size(), [&] { benchmark::DoNotOptimize(CodeListing(text, out.data())); });
}

// The commands as the window runs them (into new text), with a progress
// that is told how far they got and never stops them, or without one: what
// telling the window costs.
void CommandOp(benchmark::State& state, const char* input, const std::string& command, bool told)
{
    const std::string& text = Input(input);
    const Progress progress = told ? Progress([](std::uint64_t, std::uint64_t) { return true; }) : Progress();
    const char* source = std::string_view(input).starts_with("mixed") ? "fox" : "\xB0\xA1";
    Throughput(state, text.size(), [&] {
        if (command == "upper")
            benchmark::DoNotOptimize(ToUpperCase(text, progress));
        else if (command == "listing")
            benchmark::DoNotOptimize(CodeListing(text, progress));
        else if (command == "replace")
            benchmark::DoNotOptimize(Replace(text, source, "\xCC\xE6", progress));
        else
            benchmark::DoNotOptimize(Count(text, source, progress));
    });
}

// Anchor: snprintf("%u ") per byte.
void SnprintfListing(benchmark::State& state, const char* input)
{
    const std::string& text = Input(input);
    std::string out(text.size() * 4 + 4, '\0');
    Throughput(state, text.size(), [&] {
        char* o = out.data();
        for (unsigned char c : text)
            o += std::snprintf(o, 5, "%u ", static_cast<unsigned>(c));
        benchmark::DoNotOptimize(o);
    });
}

// ---- files ----------------------------------------------------------------

void LoadFile(benchmark::State& state, const fs::path& path)
{
    Throughput(state, fs::file_size(path), [&] { benchmark::DoNotOptimize(LoadTextFile(path)); });
}

// The import as the window makes it, telling a progress that never stops
// it, or without one.
void ImportFile(benchmark::State& state, const fs::path& path, bool told)
{
    const Progress progress = told ? Progress([](std::uint64_t, std::uint64_t) { return true; }) : Progress();
    Throughput(state, fs::file_size(path), [&] { benchmark::DoNotOptimize(ImportTextFile(path, progress)); });
}

// Anchor: reading the file into memory, nothing else.
void PlainRead(benchmark::State& state, const fs::path& path)
{
    Throughput(state, fs::file_size(path), [&] {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::string bytes(fs::file_size(path), '\0');
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        benchmark::DoNotOptimize(bytes);
    });
}

// Anchor: iconv converting the same bytes from UTF-8 to CP936 into a kept buffer.
void IconvUtf8ToNarrow(benchmark::State& state, const std::string& utf8)
{
    std::string out(utf8.size(), '\0');
    Throughput(state, utf8.size(),
               [&] { benchmark::DoNotOptimize(IconvInto("CP936", "UTF-8", utf8, out.data(), out.size())); });
}

// The decoding alone, content in memory and result into a kept buffer.
void DecodeContent(benchmark::State& state, const std::string& utf8)
{
    std::string out(DecodedCapacity(utf8.size()), '\0');
    Throughput(state, utf8.size(), [&] { benchmark::DoNotOptimize(DecodeTextContent(mkNone, utf8, out.data())); });
}

// Anchor of the whole import: a plain read of the file, then iconv.
void PlainReadIconv(benchmark::State& state, const fs::path& path)
{
    Throughput(state, fs::file_size(path), [&] {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::string bytes(fs::file_size(path), '\0');
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        benchmark::DoNotOptimize(Iconv("CP936", "UTF-8", bytes, bytes.size()));
    });
}

// The same cost as the valid UTF-8 import plus one copy of the content.
void CopyOfContent(benchmark::State& state, const std::string& name)
{
    const std::string& utf8 = Utf8Of(name);
    Throughput(state, utf8.size(), [&] {
        std::string copy(utf8);
        benchmark::DoNotOptimize(copy);
    });
}

// Each write benchmark starts with everything earlier on disk and after one
// untimed write of the same size, so that neither the write-back of files
// made before (the import's inputs) nor the system's first reclaiming of
// memory for 64 MB of new file pages falls on whichever write runs first.
void SettleDisk()
{
    const std::string& text = Input("mixed64");
    const fs::path scratch = BenchFolder() / "scratch.txt";
    if (std::FILE* f = std::fopen(scratch.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fflush(f);
        fsync(fileno(f));
        std::fclose(f);
    }
    fs::remove(scratch);
    ::sync();
}

void WriteFile(benchmark::State& state, bool told = false)
{
    SettleDisk();
    const std::string& text = Input("mixed64");
    const fs::path path = BenchFolder() / "written.txt";
    const Progress progress = told ? Progress([](std::uint64_t, std::uint64_t) { return true; }) : Progress();
    Throughput(state, text.size(), [&] { WriteTextFile(path, text, progress); });
}

// The same written in place: the file has a second name (a hard link), so
// replacing it by a new file would split the two; the old text is copied
// first.
void WriteFileInPlace(benchmark::State& state)
{
    SettleDisk();
    const std::string& text = Input("mixed64");
    const fs::path path = BenchFolder() / "linked.txt";
    const fs::path other = BenchFolder() / "linked-too.txt";
    WriteTextFile(path, text);
    if (!fs::exists(other))
        fs::create_hard_link(path, other);
    Throughput(state, text.size(), [&] { WriteTextFile(path, text); });
}

// Anchor: write the bytes to a file and fsync it.
void PlainWriteFsync(benchmark::State& state)
{
    SettleDisk();
    const std::string& text = Input("mixed64");
    const fs::path path = BenchFolder() / "plain.txt";
    Throughput(state, text.size(), [&] {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fflush(f);
        fsync(fileno(f));
        std::fclose(f);
    });
}

// ---- registration and the ratio table ------------------------------------

void Register()
{
    auto reg = [](const std::string& name, auto fn) {
        // Three repetitions, of which the median counts: this machine is shared,
        // and a stall in one repetition must not decide a ratio.
        return benchmark::RegisterBenchmark(name.c_str(), fn)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    };
    for (const char* in : {"chinese16", "ascii16"}) {
        const std::string s = in;
        reg("narrow_to_utf16/" + s, [in](benchmark::State& st) { NarrowToUtf16(st, in); });
        reg("iconv_cp936_to_utf16/" + s, [in](benchmark::State& st) { IconvNarrowToUtf16(st, in); });
        reg("utf16_to_narrow/" + s, [in](benchmark::State& st) { Utf16ToNarrow(st, in); });
        reg("iconv_utf16_to_cp936/" + s, [in](benchmark::State& st) { IconvUtf16ToNarrow(st, in); });
    }
    reg("count_worst/1MB", [](benchmark::State& st) { CountOp(st, "worst1", "\xD0\xCE"); });
    reg("count_worst/64MB", [](benchmark::State& st) { CountOp(st, "worst64", "\xD0\xCE"); });
    reg("replace_worst/1MB", [](benchmark::State& st) { ReplaceKeptOp(st, "worst1", "\xD0\xCE"); });
    reg("replace_worst/64MB", [](benchmark::State& st) { ReplaceKeptOp(st, "worst64", "\xD0\xCE"); });
    for (const char* in : {"mixed64", "chinese64"}) {
        const std::string s = in;
        const char* source = s == "mixed64" ? "fox" : "\xB0\xA1";
        reg("count/" + s, [in, source](benchmark::State& st) { CountOp(st, in, source); });
        reg("memmem_count/" + s, [in, source](benchmark::State& st) { MemmemCount(st, in, source); });
        reg("replace/" + s, [in, source](benchmark::State& st) { ReplaceOp(st, in, source); });
        reg("memmem_replace/" + s, [in, source](benchmark::State& st) { MemmemReplace(st, in, source); });
        reg("upper/" + s, [in](benchmark::State& st) { UpperOp(st, in); });
        reg("upper_fresh/" + s, [in](benchmark::State& st) { FreshUpper(st, in); });
        reg("lower/" + s, [in](benchmark::State& st) { LowerOp(st, in); });
        reg("transform_toupper/" + s, [in](benchmark::State& st) { TransformToupper(st, in); });
        reg("listing/" + s, [in](benchmark::State& st) { ListingOp(st, in); });
        reg("snprintf_listing/" + s, [in](benchmark::State& st) { SnprintfListing(st, in); });
        for (const std::string command : {"upper", "listing", "replace", "count"}) {
            reg("command/" + command + "/" + s,
                [in, command](benchmark::State& st) { CommandOp(st, in, command, false); });
            reg("command_told/" + command + "/" + s,
                [in, command](benchmark::State& st) { CommandOp(st, in, command, true); });
        }
    }
    // Imports of 64 MB files.
    static const std::string ascii64 = AsciiText(64 * kMB);
    const fs::path utf8_chinese = BenchFile("utf8-chinese.txt", Utf8Of("chinese64"));
    const fs::path utf8_ascii = BenchFile("ascii.txt", ascii64);
    const fs::path gbk_early = BenchFile("gbk-early.txt", Input("chinese64"));
    const fs::path utf8_late = BenchFile("utf8-late.txt", Utf8Of("chinese64") + "\xFF");
    reg("decode_utf8/chinese64", [](benchmark::State& st) { DecodeContent(st, Utf8Of("chinese64")); });
    reg("iconv_utf8_to_cp936/chinese64", [](benchmark::State& st) { IconvUtf8ToNarrow(st, Utf8Of("chinese64")); });
    reg("decode_utf8/ascii64", [](benchmark::State& st) { DecodeContent(st, ascii64); });
    reg("load_utf8/chinese64", [utf8_chinese](benchmark::State& st) { LoadFile(st, utf8_chinese); });
    reg("plain_read_iconv/chinese64", [utf8_chinese](benchmark::State& st) { PlainReadIconv(st, utf8_chinese); });
    reg("load_utf8/ascii64", [utf8_ascii](benchmark::State& st) { LoadFile(st, utf8_ascii); });
    reg("iconv_utf8_to_cp936/ascii64", [](benchmark::State& st) { IconvUtf8ToNarrow(st, ascii64); });
    reg("load_gbk_breaks_early/chinese64", [gbk_early](benchmark::State& st) { LoadFile(st, gbk_early); });
    reg("plain_read/gbk64", [gbk_early](benchmark::State& st) { PlainRead(st, gbk_early); });
    reg("load_utf8_breaks_at_end/chinese64", [utf8_late](benchmark::State& st) { LoadFile(st, utf8_late); });
    reg("copy_of_content/chinese64", [](benchmark::State& st) { CopyOfContent(st, "chinese64"); });
    reg("import/chinese64", [utf8_chinese](benchmark::State& st) { ImportFile(st, utf8_chinese, false); });
    reg("import_told/chinese64", [utf8_chinese](benchmark::State& st) { ImportFile(st, utf8_chinese, true); });
    reg("write_text_file/mixed64", [](benchmark::State& st) { WriteFile(st); });
    reg("write_text_file_told/mixed64", [](benchmark::State& st) { WriteFile(st, true); });
    reg("write_text_file_in_place/mixed64", [](benchmark::State& st) { WriteFileInPlace(st); });
    reg("plain_write_fsync/mixed64", [](benchmark::State& st) { PlainWriteFsync(st); });
}

class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median" || run.iterations == 0)
                continue;
            seconds_[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Seconds(const std::string& name) const
    {
        auto it = seconds_.find(name);
        return it == seconds_.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> seconds_;
};

// Peak resident memory of one import, in a process of its own.
int ImportPeak(const char* file)
{
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const NarrowText text = LoadTextFile(file);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const double size = static_cast<double>(fs::file_size(file));
    std::printf("%.0f\n", static_cast<double>(after.ru_maxrss - before.ru_maxrss) * 1024.0 / size * 1000.0);
    return text.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--import-peak") == 0)
        return ImportPeak(argv[2]);

    benchmark::Initialize(&argc, argv);
    Register();
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    struct Ratio {
        std::string what;
        double value;
        double goal;  // 0: shown for information, no goal
        bool at_most;  // the goal is an upper bound
    };
    auto t = [&](const std::string& name) { return collector.Seconds(name); };
    auto speedup = [&](const std::string& ours, const std::string& anchor) {
        return t(ours) > 0 ? t(anchor) / t(ours) : 0;
    };
    std::vector<Ratio> ratios = {
        {"cp936->UTF-16 vs iconv, Chinese", speedup("narrow_to_utf16/chinese16", "iconv_cp936_to_utf16/chinese16"), 2,
         false},
        {"cp936->UTF-16 vs iconv, ASCII", speedup("narrow_to_utf16/ascii16", "iconv_cp936_to_utf16/ascii16"), 5, false},
        {"UTF-16->cp936 vs iconv, Chinese", speedup("utf16_to_narrow/chinese16", "iconv_utf16_to_cp936/chinese16"), 2,
         false},
        {"UTF-16->cp936 vs iconv, ASCII", speedup("utf16_to_narrow/ascii16", "iconv_utf16_to_cp936/ascii16"), 5, false},
        {"count worst case, time/MB 64MB vs 1MB", t("count_worst/64MB") / 64 / t("count_worst/1MB"), 1.5, true},
        {"replace worst case, time/MB 64MB vs 1MB", t("replace_worst/64MB") / 64 / t("replace_worst/1MB"), 1.5, true},
    };
    for (const char* in : {"mixed64", "chinese64"}) {
        const std::string s = in;
        ratios.push_back({("count vs memmem count, " + s), speedup("count/" + s, "memmem_count/" + s), 0.8, false});
        ratios.push_back(
            {("replace vs memmem replace, " + s), speedup("replace/" + s, "memmem_replace/" + s), 0.5, false});
        ratios.push_back(
            {("upper vs transform toupper, " + s), speedup("upper/" + s, "transform_toupper/" + s), 2, false});
        ratios.push_back(
            {("lower vs transform toupper, " + s), speedup("lower/" + s, "transform_toupper/" + s), 2, false});
        ratios.push_back(
            {("listing vs snprintf loop, " + s), speedup("listing/" + s, "snprintf_listing/" + s), 20, false});
        ratios.push_back({("first touch: upper into fresh memory / kept buffer, " + s),
                          t("upper/" + s) > 0 ? t("upper_fresh/" + s) / t("upper/" + s) : 0, 0, true});
        for (const std::string command : {"upper", "listing", "replace", "count"})
            ratios.push_back({(command + " telling its progress / without, " + s),
                              t("command/" + command + "/" + s) > 0
                                  ? t("command_told/" + command + "/" + s) / t("command/" + command + "/" + s)
                                  : 0,
                              1.02, true});
        ratios.push_back({("listing GB/s of input, " + s),
                          t("listing/" + s) > 0 ? 64.0 * kMB / 1e9 / t("listing/" + s) : 0, 1, false});
    }
    ratios.push_back({"decode UTF-8 Chinese vs iconv UTF-8->CP936",
                      speedup("decode_utf8/chinese64", "iconv_utf8_to_cp936/chinese64"), 2, false});
    ratios.push_back({"decode ASCII vs iconv UTF-8->CP936",
                      speedup("decode_utf8/ascii64", "iconv_utf8_to_cp936/ascii64"), 5, false});
    ratios.push_back({"import UTF-8 Chinese file vs plain read + iconv",
                      speedup("load_utf8/chinese64", "plain_read_iconv/chinese64"), 1.0, false});
    ratios.push_back({"import GBK (rule breaks early) vs plain read",
                      t("load_gbk_breaks_early/chinese64") / t("plain_read/gbk64"), 1.5, true});
    ratios.push_back(
        {"import breaking at the end vs UTF-8 import + one copy",
         t("load_utf8_breaks_at_end/chinese64") / (t("load_utf8/chinese64") + t("copy_of_content/chinese64")), 1.0,
         true});
    // In place it writes twice: a copy of the old text first, then the new one.
    ratios.push_back({"WriteTextFile in place (with its copy) vs plain write + fsync",
                      t("write_text_file_in_place/mixed64") / t("plain_write_fsync/mixed64"), 2.2, true});
    ratios.push_back({"WriteTextFile vs plain write + fsync",
                      t("write_text_file/mixed64") / t("plain_write_fsync/mixed64"), 1.2, true});
    ratios.push_back({"import telling its progress / without, UTF-8 Chinese",
                      t("import/chinese64") > 0 ? t("import_told/chinese64") / t("import/chinese64") : 0, 1.02, true});
    ratios.push_back(
        {"save telling its progress / without",
         t("write_text_file/mixed64") > 0 ? t("write_text_file_told/mixed64") / t("write_text_file/mixed64") : 0, 1.02,
         true});
    const double peak_utf8 = MeasurePeak(argv[0], BenchFolder() / "utf8-chinese.txt");
    const double peak_gbk = MeasurePeak(argv[0], BenchFolder() / "gbk-early.txt");
    ratios.push_back({"peak memory of import / file size, UTF-8 Chinese", peak_utf8, 3, true});
    ratios.push_back({"peak memory of import / file size, GBK", peak_gbk, 3, true});

    std::printf("\n%-58s %10s %8s\n", "ratio (same run)", "measured", "goal");
    int missed = 0;
    for (const Ratio& r : ratios) {
        if (!(r.value > 0)) {  // a benchmark it needs was filtered out
            std::printf("%-58s %10s\n", r.what.c_str(), "not run");
            continue;
        }
        if (r.goal == 0) {
            std::printf("%-58s %10.2f %s\n", r.what.c_str(), r.value, "(information)");
            continue;
        }
        const bool met = r.at_most ? r.value <= r.goal : r.value >= r.goal;
        missed += met ? 0 : 1;
        std::printf("%-58s %10.2f %s%-6.4g %s\n", r.what.c_str(), r.value, r.at_most ? "<=" : ">=", r.goal,
                    met ? "ok" : "MISSED");
    }
    std::printf("%d goals missed\n", missed);
    fs::remove_all(BenchFolder());
    benchmark::Shutdown();
    return 0;
}
