#pragma once
// The questions asked before a save writes over the file the document was
// imported from, when that would change it in a way the user was not told
// of: another program changed it since; a zero byte cut its text at the
// import; it was not GBK.

#include <QString>
#include <cstdint>

class QWidget;

namespace wexlor {

// "a.txt 在导入后已被其他程序修改……": true for 覆盖, false for 取消 (the
// default, and Esc).
bool AskToOverwriteChangedFile(QWidget* window, const QString& name);

// The text was cut at a zero byte at `cut_at`, `left_out` bytes not taken:
// true for 保存, false for 取消 (the default, and Esc).
bool AskToSaveCutText(QWidget* window, const QString& name, std::uint64_t cut_at, std::uint64_t left_out);

// The file was `encoding` (UTF-8, UTF-8 BOM, UTF-16LE, UTF-16BE): 保存为
// GBK, 保存为 UTF-8, or for UTF-16 also 保存为 UTF-16LE (or BE, its byte order
// and mark kept), or 取消 (Esc). The default is what the file was; the
// question says what each answer writes.
enum class SaveEncodingAnswer { Gbk, Utf8, Utf16, Cancel };
SaveEncodingAnswer AskSaveEncoding(QWidget* window, const QString& name, const QString& encoding, bool utf16);

}  // namespace wexlor
