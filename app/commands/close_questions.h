#pragma once
// The questions asked when the window is to close: while long work runs
// (stop it first?), and over unsaved changes (save them?).

#include <functional>

#include "window/command_context.h"

class QWidget;

namespace wexlor {

// Whether the window may close now, as the user closes it. While long work
// runs it is stopped first (asked: `close_again` is called once it has
// ended, and false is the answer meanwhile); over unsaved changes the user
// saves them (`save`, true when saved), drops them or stays. The journal
// follows: dropped work's journal goes, and so do the journals of work an
// import replaced once the window closes.
bool MayClose(const CommandContext& c, const std::function<bool()>& save, std::function<void()> close_again);

// "正在工作。要停止它并关闭窗口吗？": true for 停止并关闭, false for 继续工作
// (the default, and Esc).
bool AskToStopWorkAndClose(QWidget* window);

enum class UnsavedAnswer { Save, Discard, Cancel };
// "文档已修改。关闭前要保存吗？": 保存 (the default), 不保存, 取消 (Esc).
UnsavedAnswer AskAboutUnsavedChanges(QWidget* window);

}  // namespace wexlor
