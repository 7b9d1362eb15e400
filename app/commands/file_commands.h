#pragma once
// The file commands of the window: 导入文件 (a file chosen in the import
// dialog, dropped, or named on the command line becomes the document) and
// 保存 (the document written to a file chosen in the save dialog). Each
// runs as long work on a large file; the document's save point and the
// recovery journal's base follow; the notice says what was done (the
// import: the encoding it read and the line breaks it found; the save: the
// encoding written). A file cut at a zero byte is told of at once. Saving
// over the file the document was imported from, or a file it was saved to
// since, asks first when another program changed it meanwhile (in any way:
// its identity tells), when a zero byte cut its text, and when it was not
// GBK (保存为 GBK or UTF-8): nothing in the file changes that the user was
// not told of.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "wexlor/textfile.h"
#include "window/command_context.h"

namespace wexlor {

class FileDialog;

class FileCommands {
public:
    explicit FileCommands(const CommandContext& context);
    ~FileCommands();

    // 导入文件: the import dialog, then Import.
    void ChooseAndImport();
    void Import(const std::filesystem::path& name);
    // 保存: the save dialog, then the write; true once the document is
    // written (nothing on an empty document).
    bool ChooseAndSave();

private:
    // A file the document was imported from or saved to, as it was then;
    // saving over it asks first where that would change it without a word.
    struct KnownFile {
        std::filesystem::path name;
        TextEncoding encoding = TextEncoding::Gbk;  // as read; once saved, as written
        bool encoding_chosen = false;  // written in the encoding the user chose: not asked again
        std::uint64_t cut_at = 0;  // left_out > 0: a zero byte cut the text there, until saved over
        std::uint64_t left_out = 0;
        std::optional<FileIdentity> identity;  // when read or written; none when it could not be had
    };
    // The known file `name` is, if it is one.
    KnownFile* Known(const std::filesystem::path& name);
    // Asks what saving over a known file needs (another program changed
    // it, a zero byte cut its text, it was not GBK); false when the user
    // would rather not. `write_as`: the encoding to write.
    bool ConfirmSaveOver(const KnownFile& known, TextEncoding& write_as);
    // Whether another program changed the file since it was read or
    // written, in any way (its identity is another); not when it is gone.
    static bool ChangedOnDisk(const KnownFile& known);

    CommandContext c_;
    // The file imported last and the files the document was saved to since.
    std::vector<KnownFile> known_;
    std::unique_ptr<FileDialog> open_dialog_;
    std::unique_ptr<FileDialog> save_dialog_;
};

}  // namespace wexlor
