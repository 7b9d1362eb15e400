#include "commands/file_commands.h"

#include <QFileDialog>

#include "commands/save_questions.h"
#include "editor/document_editor.h"
#include "editor/editor_access.h"
#include "editor/qt_text.h"
#include "long_work/long_work.h"
#include "recovery/journal_keeper.h"
#include "wexlor/journal.h"
#include "wexlor/textfile.h"
#include "window/dialogs.h"
#include "window/result_notice.h"

namespace wexlor {
namespace {

// Up to this size a file that kept its size and time is read again to see
// whether another program changed it.
constexpr std::uintmax_t kRecheckLimit = std::uintmax_t{4} << 20;

}  // namespace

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

namespace {

// What the import found: "UTF-8，LF", "GBK，CR LF", "GBK，混合换行", "GBK".
QString ImportFindings(TextEncoding encoding, PreparedText::LineBreakUse breaks)
{
    const std::string_view name = EncodingName(encoding);
    QString findings = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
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
    return std::filesystem::equivalent(a, b, error);
}

}  // namespace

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
    std::uint64_t checksum = 0;
    std::optional<FileStamp> stamp;
    {
        BusyCursor busy;
        // As the file is before it is read: a change while it is read
        // counts as a change too.
        stamp = StampOf(name);
        PreparedText text;
        if (!c_.work->Run(QStringLiteral("导入 %1").arg(QtFileName(name.filename())), stamp ? stamp->size : 0,
                          [&](const Progress& progress) {
                              // Read, then its lines found, then its checksum:
                              // a stop is heard in each.
                              loaded = ImportTextFile(name, progress.Part(0, 3), ZeroSearch::ByScan);
                              text = Document::Prepare(std::move(loaded.text).TakeBytes(), progress.Part(1, 3),
                                                       TextOrigin::OfFile());
                              loaded.TextEndsAt(text.View().size());
                              checksum = JournalChecksum(text.View(), progress.Part(2, 3));
                              line_breaks = text.LineBreaks();
                          }))
            return;
        WriteEditor(c_.document, std::move(text));
        c_.document->MarkSaved();
        c_.journal->TextIsFile(name, checksum);
    }
    imported_ = ImportedFile{name, loaded.encoding, false, loaded.cut_at, loaded.left_out, stamp, checksum};
    c_.notice->Tell(QStringLiteral("已导入 %1（%2）。")
                        .arg(QtFileName(name.filename()), ImportFindings(loaded.encoding, line_breaks)));
    if (loaded.left_out > 0) {
        // Saving over the file would cut it there.
        ShowMessage(c_.window, NarrowFromQString(caption),
                    NarrowFromQString(QStringLiteral("%1 在第 %2 字节处有一个零字节，从那里起的 %3 "
                                                     "个字节没有导入。保存时覆盖原文件会丢失这些字节。")
                                          .arg(QtFileName(name.filename()))
                                          .arg(loaded.cut_at + 1)  // counted from 1, as people count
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
    if (EditorIsEmpty(c_.document))
        return false;
    if (!save_dialog_->Execute())
        return false;
    const std::filesystem::path file = save_dialog_->FileName();
    const bool over_imported = imported_ && SameFile(imported_->name, file);
    TextEncoding write_as = TextEncoding::Gbk;
    if (over_imported && !ConfirmSaveOverImported(file, write_as))
        return false;
    BusyCursor busy;
    std::uint64_t checksum = 0;
    {
        const Document::Freeze frozen = c_.document->FreezeText();
        const std::string_view text = frozen.Text();
        if (!c_.work->Run(
                QStringLiteral("保存 %1").arg(QtFileName(file.filename())), text.size(), [&](const Progress& progress) {
                    if (write_as == TextEncoding::Gbk) {
                        WriteTextFile(file, text, progress);
                    } else {
                        // Refused before anything is written when a byte has no UTF-8 form.
                        WriteTextFile(
                            file, EncodeAsUtf8(text, write_as == TextEncoding::Utf8WithMark, file, progress.Part(0, 2)),
                            progress.Part(1, 2));
                    }
                    // The file is written: a stop from here on is too late.
                    checksum = JournalChecksum(text);
                }))
            return false;
    }
    c_.document->MarkSaved();
    c_.journal->TextIsFile(file, checksum);
    if (over_imported) {
        // It holds the document's text now, as written.
        ImportedFile& imported = *imported_;
        imported.encoding_chosen = imported.encoding != TextEncoding::Gbk;
        imported.encoding = write_as;
        imported.left_out = 0;
        imported.checksum = checksum;
        imported.stamp = StampOf(file);
    }
    const std::string_view encoding = EncodingName(write_as);
    c_.notice->Tell(QStringLiteral("已保存 %1（%2）。%3")
                        .arg(QtFileName(file.filename()),
                             QString::fromLatin1(encoding.data(), static_cast<qsizetype>(encoding.size())),
                             c_.work->FinishedDespiteStop() ? QStringLiteral("取消时保存已经完成。") : QString()));
    return true;
}

bool FileCommands::ConfirmSaveOverImported(const std::filesystem::path& file, TextEncoding& write_as)
{
    const ImportedFile& imported = *imported_;
    const QString name = QtFileName(file.filename());
    if (ChangedOnDisk(imported) && !AskToOverwriteChangedFile(c_.window, name))
        return false;
    if (imported.left_out > 0 && !AskToSaveCutText(c_.window, name, imported.cut_at, imported.left_out))
        return false;
    if (imported.encoding == TextEncoding::Gbk)
        return true;
    if (imported.encoding_chosen) {
        write_as = imported.encoding;
        return true;
    }
    const std::string_view encoding = EncodingName(imported.encoding);
    switch (AskSaveEncoding(c_.window, name,
                            QString::fromLatin1(encoding.data(), static_cast<qsizetype>(encoding.size())))) {
    case SaveEncodingAnswer::Gbk:
        return true;
    case SaveEncodingAnswer::Utf8:
        // A file that had the mark keeps it; UTF-16 becomes UTF-8 without.
        write_as = imported.encoding == TextEncoding::Utf8WithMark ? TextEncoding::Utf8WithMark : TextEncoding::Utf8;
        return true;
    case SaveEncodingAnswer::Cancel:
        break;
    }
    return false;
}

std::optional<FileCommands::FileStamp> FileCommands::StampOf(const std::filesystem::path& file)
{
    std::error_code size_error;
    std::error_code time_error;
    FileStamp stamp{std::filesystem::file_size(file, size_error), std::filesystem::last_write_time(file, time_error)};
    if (size_error || time_error)
        return std::nullopt;
    return stamp;
}

bool FileCommands::ChangedOnDisk(const ImportedFile& imported) const
{
    const std::optional<FileStamp> now = StampOf(imported.name);
    if (!now)
        return false;  // gone: nothing of another program's is overwritten
    if (now != imported.stamp)
        return true;
    // Same size and time: a small file is read again and its text compared
    // (a large one would cost as much as an import).
    if (now->size > kRecheckLimit)
        return false;
    try {
        const NarrowText text = ImportTextFile(imported.name).text;
        const std::string_view view = text.view();
        return JournalChecksum(view.substr(0, view.find('\0'))) != imported.checksum;
    } catch (const FileError&) {
        return false;  // it cannot be read: the save says why, if it fails
    }
}

}  // namespace wexlor
