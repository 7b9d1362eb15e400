/*
 * Builds the save-time questions as message boxes through one helper, Ask. Ask adds the given
 * captions as buttons, makes the last one the rejecting and Esc button, and returns the index of
 * the button clicked. Each public question turns that index into its answer: true only for index 0
 * on the overwrite and cut-text questions, and an answer enum for the encoding question. Every box
 * is parented to the window and titled with the window's title.
 */
#include "commands/save_questions.h"

#include <QMessageBox>
#include <QPushButton>
#include <initializer_list>
#include <utility>

namespace wexlor {
namespace {

// A question with buttons in this order; the first is the default unless
// `default_index` says otherwise, the last is Esc's. Which was clicked
// (the last when the box was closed another way).
int Ask(QWidget* window, const char* object_name, const QString& text, std::initializer_list<QString> buttons,
        int default_index)
{
    QMessageBox box(QMessageBox::Question, window->windowTitle(), text, QMessageBox::NoButton, window);
    box.setObjectName(QLatin1String(object_name));
    QList<QPushButton*> added;
    // Every button but the last takes the accept role; the last, such as 取消 in a list of three,
    // takes the reject role.
    for (const QString& caption : buttons)
        added << box.addButton(caption, added.size() + 1 == static_cast<qsizetype>(buttons.size())
                                            ? QMessageBox::RejectRole
                                            : QMessageBox::AcceptRole);
    box.setDefaultButton(added.at(default_index));
    box.setEscapeButton(added.last());
    box.exec();
    // When the box closed without one of these buttons being clicked, indexOf gives -1 and the
    // last index, the cancel button, is returned.
    const qsizetype clicked = added.indexOf(static_cast<QPushButton*>(box.clickedButton()));
    return clicked < 0 ? static_cast<int>(added.size()) - 1 : static_cast<int>(clicked);
}

}  // namespace

bool AskToOverwriteChangedFile(QWidget* window, const QString& name)
{
    // Index 1, 取消, is the default, so pressing Enter does not overwrite.
    return Ask(window, "ChangedFileBox",
               QStringLiteral("%1 在导入后已被其他程序修改。保存会覆盖那些修改。要覆盖吗？").arg(name),
               {QStringLiteral("覆盖"), QStringLiteral("取消")}, 1) == 0;
}

bool AskToSaveCutText(QWidget* window, const QString& name, std::uint64_t cut_at, std::uint64_t left_out)
{
    return Ask(window, "CutSaveBox",
               QStringLiteral("导入 %1 时，从第 %2 字节起的 %3 个字节（从一个零字节开始）没有导入。"
                              "保存会用截短的文本覆盖原文件，这些字节将会丢失。要保存吗？")
                   .arg(name)
                   .arg(cut_at + 1)  // the zero byte's place, counted from 1
                   .arg(left_out),
               {QStringLiteral("保存"), QStringLiteral("取消")}, 1) == 0;
}

SaveEncodingAnswer AskSaveEncoding(QWidget* window, const QString& name, const QString& encoding, bool utf16)
{
    // This warning about GBK is appended to both forms of the encoding question.
    const QString gbk = QStringLiteral("保存为 GBK 会改变文件的编码，按 %1 读它的程序会显示乱码。").arg(encoding);
    if (!utf16) {
        // Three buttons with default 1: a UTF-8 file is saved as UTF-8 unless GBK is chosen. Index
        // 2, or a close without a click, is Cancel.
        const int answer =
            Ask(window, "SaveEncodingBox",
                QStringLiteral("%1 原来是 %2 编码。要保存为哪种编码？").arg(name, encoding) + gbk,
                {QStringLiteral("保存为 GBK"), QStringLiteral("保存为 UTF-8"), QStringLiteral("取消")}, 1);
        return answer == 0   ? SaveEncodingAnswer::Gbk
               : answer == 1 ? SaveEncodingAnswer::Utf8
                             : SaveEncodingAnswer::Cancel;
    }
    // Four buttons, with default 1 keeping the file's own UTF-16 form. For example, answer 2 gives
    // Utf8 and answer 3 gives Cancel.
    const int answer = Ask(window, "SaveEncodingBox",
                           QStringLiteral("%1 原来是 %2 编码。要保存为哪种编码？"
                                          "保存为 %2 按原来的字节顺序写回，带原来的标记；"
                                          "保存为 UTF-8 写成不带标记的 UTF-8；")
                                   .arg(name, encoding) +
                               gbk,
                           {QStringLiteral("保存为 GBK"), QStringLiteral("保存为 %1").arg(encoding),
                            QStringLiteral("保存为 UTF-8"), QStringLiteral("取消")},
                           1);
    return answer == 0   ? SaveEncodingAnswer::Gbk
           : answer == 1 ? SaveEncodingAnswer::Utf16
           : answer == 2 ? SaveEncodingAnswer::Utf8
                         : SaveEncodingAnswer::Cancel;
}

}  // namespace wexlor
