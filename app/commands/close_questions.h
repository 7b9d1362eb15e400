#pragma once
// The questions asked when the window is to close: while long work runs
// (stop it first?), and over unsaved changes (save them?).

class QWidget;

namespace wexlor {

// "正在工作。要停止它并关闭窗口吗？": true for 停止并关闭, false for 继续工作
// (the default, and Esc).
bool AskToStopWorkAndClose(QWidget* window);

enum class UnsavedAnswer { Save, Discard, Cancel };
// "文档已修改。关闭前要保存吗？": 保存 (the default), 不保存, 取消 (Esc).
UnsavedAnswer AskAboutUnsavedChanges(QWidget* window);

}  // namespace wexlor
