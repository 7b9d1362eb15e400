#include "commands/file_commands.h"

#include <QFileDialog>

#include "commands/save_questions.h"
#include "editor/document_editor.h"
#include "editor/editor_access.h"
#include "editor/qt_text.h"
#include "long_work/long_work.h"
#include "reader/reader_notices.h"
#include "recovery/journal_keeper.h"
#include "wexlor/journal.h"
#include "wexlor/textfile.h"
#include "window/dialogs.h"
#include "window/result_notice.h"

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
    {
        BusyCursor busy;
        std::error_code no_size;
        const std::uintmax_t size = std::filesystem::file_size(name, no_size);
        PreparedText text;
        const Document::CharStarts chars = CharStartsForReaders();
        if (!c_.work->Run(QStringLiteral("导入 %1").arg(QtFileName(name.filename())), no_size ? 0 : size,
                          [&](const Progress& progress) {
                              // Read, then its lines (and characters) found,
                              // then its checksum: a stop is heard in each.
                              loaded = ImportTextFile(name, progress.Part(0, 3), ZeroSearch::ByScan);
                              text = Document::Prepare(std::move(loaded.text).TakeBytes(), progress.Part(1, 3),
                                                       TextOrigin::OfFile(), chars);
                              loaded.TextEndsAt(text.View().size());
                              checksum = JournalChecksum(text.View(), progress.Part(2, 3));
                              line_breaks = text.LineBreaks();
                          }))
            return;
        WriteEditor(c_.document, std::move(text));
        c_.document->MarkSaved();
        // The identity taken as the file was opened: a change made while it
        // was read counts as a change too.
        c_.journal->TextIsFile(name, checksum, loaded.identity);
    }
    known_ = {KnownFile{name, loaded.encoding, false, loaded.cut_at, loaded.left_out, loaded.identity}};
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
    const KnownFile* over = Known(file);
    TextEncoding write_as = TextEncoding::Gbk;
    if (over && !ConfirmSaveOver(*over, write_as))
        return false;
    // Written in an encoding the user chose for this file: not asked again.
    const bool chosen = over && over->encoding != TextEncoding::Gbk;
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
                        // Refused before anything is written when a byte has no UTF form.
                        const bool utf16 = write_as == TextEncoding::Utf16 || write_as == TextEncoding::Utf16Be;
                        WriteFileBytes(
                            file,
                            utf16
                                ? EncodeAsUtf16(text, write_as == TextEncoding::Utf16Be, file, progress.Part(0, 2))
                                : EncodeAsUtf8(text, write_as == TextEncoding::Utf8WithMark, file, progress.Part(0, 2)),
                            progress.Part(1, 2));
                    }
                    // The file is written: a stop from here on is too late.
                    checksum = JournalChecksum(text);
                }))
            return false;
    }
    c_.document->MarkSaved();
    // Taken right after the write: the file as it holds the document's text.
    const std::optional<FileIdentity> written = IdentityOf(file);
    c_.journal->TextIsFile(file, checksum, written);
    // The file holds the document's text now, as written: the next save
    // over it asks only when another program changes it meanwhile.
    const KnownFile saved{file, write_as, chosen, 0, 0, written};
    if (KnownFile* known = Known(file))
        *known = saved;
    else
        known_.push_back(saved);
    const std::string_view encoding = EncodingName(write_as);
    c_.notice->Tell(QStringLiteral("已保存 %1（%2）。%3")
                        .arg(QtFileName(file.filename()),
                             QString::fromLatin1(encoding.data(), static_cast<qsizetype>(encoding.size())),
                             c_.work->FinishedDespiteStop() ? QStringLiteral("取消时保存已经完成。") : QString()));
    return true;
}

FileCommands::KnownFile* FileCommands::Known(const std::filesystem::path& name)
{
    for (KnownFile& known : known_)
        if (SameFile(known.name, name))
            return &known;
    return nullptr;
}

bool FileCommands::ConfirmSaveOver(const KnownFile& known, TextEncoding& write_as)
{
    const QString name = QtFileName(known.name.filename());
    if (ChangedOnDisk(known) && !AskToOverwriteChangedFile(c_.window, name))
        return false;
    if (known.left_out > 0 && !AskToSaveCutText(c_.window, name, known.cut_at, known.left_out))
        return false;
    if (known.encoding == TextEncoding::Gbk)
        return true;
    if (known.encoding_chosen) {
        write_as = known.encoding;
        return true;
    }
    const std::string_view encoding = EncodingName(known.encoding);
    const bool utf16 = known.encoding == TextEncoding::Utf16 || known.encoding == TextEncoding::Utf16Be;
    switch (AskSaveEncoding(c_.window, name,
                            QString::fromLatin1(encoding.data(), static_cast<qsizetype>(encoding.size())), utf16)) {
    case SaveEncodingAnswer::Gbk:
        return true;
    case SaveEncodingAnswer::Utf8:
        // A file that had the mark keeps it; UTF-16 becomes UTF-8 without.
        write_as = known.encoding == TextEncoding::Utf8WithMark ? TextEncoding::Utf8WithMark : TextEncoding::Utf8;
        return true;
    case SaveEncodingAnswer::Utf16:
        write_as = known.encoding;  // its byte order and its mark
        return true;
    case SaveEncodingAnswer::Cancel:
        break;
    }
    return false;
}

bool FileCommands::ChangedOnDisk(const KnownFile& known)
{
    const std::optional<FileIdentity> now = IdentityOf(known.name);
    if (!now)
        return false;  // gone: nothing of another program's is overwritten
    return now != known.identity;
}

}  // namespace wexlor
