/*
 * Runs the window's import and save commands. A file dialog picks the path, the long read or write
 * runs under the shared work runner with progress, and on success the document is marked saved and
 * the journal learns the file and checksum the text now matches. An import cut at a zero byte is
 * remembered in cut_file_: a later save to that same file asks first, and a successful save there
 * forgets it. After an import, a notice reports the encoding and line breaks, and message boxes
 * report a cut, replaced characters or a leftover copy.
 */
#include "file_commands.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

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
    // A file name typed without an extension gets .txt.
    save_dialog_->dialog()->setDefaultSuffix(QStringLiteral("txt"));
}

FileCommands::~FileCommands() = default;

namespace {

// What the import found: "UTF-8，LF", "GBK，CR LF", "GBK，混合换行", "GBK".
QString ImportFindings(TextEncoding encoding, PreparedText::LineBreakUse breaks)
{
    const std::string_view name = EncodingName(encoding);
    QString findings = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    // Each line-break kind found counts once. Two or more give the mixed note, exactly one names
    // that kind, and none adds nothing, so a file with only CR LF gives "GBK，CR LF".
    const int kinds = int{breaks.crlf} + int{breaks.lf} + int{breaks.cr};
    if (kinds > 1)
        findings += QStringLiteral("，混合换行");
    else if (kinds == 1)
        findings += breaks.crlf ? QStringLiteral("，CR LF")
                    : breaks.lf ? QStringLiteral("，LF")
                                : QStringLiteral("，CR");
    return findings;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    // The error_code overload does not throw; a missing path or a failure gives false, so a path
    // that does not exist yet never matches.
    return std::filesystem::equivalent(a, b, error);
}

}  // namespace

bool FileCommands::CutFileMayBeWritten(const std::filesystem::path& file)
{
    // With no cut import, or a different file, there is nothing to lose.
    if (!cut_file_ || !SameFile(cut_file_->name, file))
        return true;
    QMessageBox box(QMessageBox::Question, c_.window->windowTitle(),
                    QStringLiteral("导入 %1 时，从第 %2 字节起的 %3 个字节（从一个零字节开始）没有导入。"
                                   "保存会用截短的文本覆盖原文件，这些字节将会丢失。要保存吗？")
                        .arg(QtFileName(file.filename()))
                        .arg(cut_file_->cut_at)
                        .arg(cut_file_->left_out),
                    QMessageBox::NoButton, c_.window);
    box.setObjectName(QStringLiteral("CutSaveBox"));
    QPushButton* save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so Enter, Esc or closing the box keep the
    // file; only clicking Save returns true.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == save;
}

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
    PreparedText::LineBreakUse line_breaks;
    {
        BusyCursor busy;
        std::error_code no_size;
        // A size that cannot be read is passed to the work as a total of 0.
        const std::uintmax_t size = std::filesystem::file_size(name, no_size);
        PreparedText text;
        std::uint64_t checksum = 0;
        // Reading, preparing, checksumming and counting breaks all run inside the work. If Run
        // reports false, the editor, the saved mark, the journal and cut_file_ are all left as
        // they were.
        if (!c_.work->Run(QStringLiteral("导入 %1").arg(QtFileName(name.filename())), no_size ? 0 : size,
                          [&](const Progress& progress) {
                              loaded = ImportTextFile(name, progress);
                              text = Document::Prepare(std::move(loaded.text).TakeBytes());
                              checksum = JournalChecksum(text.View());
                              line_breaks = text.LineBreaks();
                          }))
            return;
        {
            // NextText is held only while the editor is rewritten; its scope ends before MarkSaved
            // and TextIsFile.
            const JournalKeeper::NextText next(*c_.journal);
            WriteEditor(c_.document, std::move(text));
        }
        c_.document->MarkSaved();
        c_.journal->TextIsFile(name, checksum);
    }
    // The file the document now holds a cut text of, if a zero byte cut it.
    cut_file_ = loaded.left_out > 0 ? std::optional<CutFile>({name, loaded.cut_at, loaded.left_out}) : std::nullopt;
    c_.notice->Tell(QStringLiteral("已导入 %1（%2）。")
                        .arg(QtFileName(name.filename()), ImportFindings(loaded.encoding, line_breaks)));
    if (cut_file_) {
        // Saving over the file would cut it there.
        ShowMessage(c_.window, NarrowFromQString(caption),
                    NarrowFromQString(QStringLiteral("%1 在第 %2 字节处有一个零字节，从那里起的 %3 "
                                                     "个字节没有导入。保存时覆盖原文件会丢失这些字节。")
                                          .arg(QtFileName(name.filename()))
                                          .arg(loaded.cut_at)
                                          .arg(loaded.left_out)));
    }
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
    // With an empty editor, nothing is saved and no dialog opens.
    if (EditorIsEmpty(c_.document))
        return false;
    if (!save_dialog_->Execute())
        return false;
    const std::filesystem::path file = save_dialog_->FileName();
    // The question comes before the busy cursor and the write; declining returns false with the
    // file untouched.
    if (!CutFileMayBeWritten(file))
        return false;
    BusyCursor busy;
    std::uint64_t checksum = 0;
    {
        const Document::Freeze frozen = c_.document->FreezeText();
        // The view points into the frozen document, so it is only used inside this block, while
        // the freeze lives.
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
    // Saving over the cut file writes the cut text there, so it no longer needs a warning.
    if (cut_file_ && SameFile(cut_file_->name, file))
        cut_file_.reset();  // it holds the cut text now
    c_.notice->Tell(QStringLiteral("已保存 %1。").arg(QtFileName(file.filename())));
    return true;
}

}  // namespace wexlor
