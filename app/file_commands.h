#pragma once
// The file commands of the window: 导入文件 (a file chosen in the import
// dialog, dropped, or named on the command line becomes the document) and
// 保存 (the document written to a file chosen in the save dialog). Each
// runs as long work on a large file; the document's save point and the
// recovery journal's base follow; the notice says what was done (the
// import: the encoding it read and the line breaks it found). A file cut at
// a zero byte is told of at once, and the first save over it asks.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "command_context.h"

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
    // A file whose text a zero byte cut at the import: saving over it asks
    // first, until it has been saved over.
    struct CutFile {
        std::filesystem::path name;
        std::uint64_t cut_at;
        std::uint64_t left_out;
    };
    // True unless `file` is the cut file and the user would rather not.
    bool CutFileMayBeWritten(const std::filesystem::path& file);

    CommandContext c_;
    std::optional<CutFile> cut_file_;
    std::unique_ptr<FileDialog> open_dialog_;
    std::unique_ptr<FileDialog> save_dialog_;
};

}  // namespace wexlor
