#pragma once
// The file commands of the window: 导入文件 (a file chosen in the import
// dialog, dropped, or named on the command line becomes the document) and
// 保存 (the document written to a file chosen in the save dialog). Each
// runs as long work on a large file; the document's save point and the
// recovery journal's base follow; the notice says what was done.

#include <filesystem>
#include <memory>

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
    CommandContext c_;
    std::unique_ptr<FileDialog> open_dialog_;
    std::unique_ptr<FileDialog> save_dialog_;
};

}  // namespace wexlor
