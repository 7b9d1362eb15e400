#include "file_commands.h"

#include <QFileDialog>

#include "dialogs.h"
#include "document_editor.h"
#include "editor_access.h"
#include "journal_keeper.h"
#include "long_work.h"
#include "qt_text.h"
#include "result_notice.h"
#include "wexlor/journal.h"
#include "wexlor/textfile.h"

namespace wexlor {

FileCommands::FileCommands(const CommandContext& context)
    : c_(context),
      open_dialog_(std::make_unique<FileDialog>(
          context.window, false,
          QStringLiteral("Text (*.txt)|*.txt|JS/CSS (*.js;*.css)|*.js;*.css|HTML (*.html;*.htm;*.shtml;*.xml;)|"
                         "*.html;*.htm;*.shtml;*.xml|All Files(*.*)|*.*"))),
      save_dialog_(
          std::make_unique<FileDialog>(context.window, true, QStringLiteral("Text (*.txt)|*.txt|All Files(*.*)|*.*")))
{
    open_dialog_->dialog()->setObjectName(QStringLiteral("OpenDialog1"));
    save_dialog_->dialog()->setObjectName(QStringLiteral("SaveDialog1"));
    save_dialog_->dialog()->setWindowTitle(QStringLiteral("已经完成合并。。保存起来吧！！！"));
    save_dialog_->dialog()->setDefaultSuffix(QStringLiteral("txt"));
}

FileCommands::~FileCommands() = default;

void FileCommands::ChooseAndImport()
{
    if (open_dialog_->Execute())
        Import(open_dialog_->FileName());
}

void FileCommands::Import(const std::filesystem::path& name)
{
    open_dialog_->Remember(name);
    const QString caption = c_.window->windowTitle();
    LoadedText loaded;
    {
        BusyCursor busy;
        std::error_code no_size;
        const std::uintmax_t size = std::filesystem::file_size(name, no_size);
        PreparedText text;
        std::uint64_t checksum = 0;
        if (!c_.work->Run(QStringLiteral("导入 %1").arg(QtFileName(name.filename())), no_size ? 0 : size,
                          [&](const Progress& progress) {
                              loaded = ImportTextFile(name, progress);
                              text = Document::Prepare(std::move(loaded.text).TakeBytes());
                              checksum = JournalChecksum(text.View());
                          }))
            return;
        {
            const JournalKeeper::NextText next(*c_.journal);
            WriteEditor(c_.document, std::move(text));
        }
        c_.document->MarkSaved();
        c_.journal->TextIsFile(name, checksum);
    }
    c_.notice->Tell(QStringLiteral("已导入 %1。").arg(QtFileName(name.filename())));
    if (loaded.replaced > 0) {
        // Saving now would write '?' over those characters of the original.
        ShowMessage(c_.window, NarrowFromQString(caption),
                    NarrowFromQString(QStringLiteral("有 %1 个字符无法用 GBK 表示，已替换为“?”。保存时请勿覆盖原文件。")
                                          .arg(loaded.replaced)));
    }
    if (!loaded.leftover_copy.empty()) {
        // An earlier save of this file was interrupted; its old text is there.
        ShowMessage(c_.window, NarrowFromQString(caption),
                    NarrowFromQString(QStringLiteral("此文件上次保存时被中断，保存前的内容留在副本中：\n%1\n"
                                                     "请查看后将副本移走，然后才能在原处保存此文件。")
                                          .arg(QtFileName(loaded.leftover_copy))));
    }
}

bool FileCommands::ChooseAndSave()
{
    if (EditorIsEmpty(c_.document))
        return false;
    if (!save_dialog_->Execute())
        return false;
    BusyCursor busy;
    const std::filesystem::path file = save_dialog_->FileName();
    std::uint64_t checksum = 0;
    {
        const Document::Freeze frozen = c_.document->FreezeText();
        const std::string_view text = frozen.Text();
        if (!c_.work->Run(QStringLiteral("保存 %1").arg(QtFileName(file.filename())), text.size(),
                          [&](const Progress& progress) {
                              WriteTextFile(file, text, progress);
                              checksum = JournalChecksum(text);
                          }))
            return false;
    }
    c_.document->MarkSaved();
    c_.journal->TextIsFile(file, checksum);
    c_.notice->Tell(QStringLiteral("已保存 %1。").arg(QtFileName(file.filename())));
    return true;
}

}  // namespace wexlor
