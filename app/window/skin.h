#pragma once
// The look and the language of the whole application: the embedded skin
// (a style sheet over the Fusion style), a CJK font, the icon and Qt's own
// texts in Chinese. Applied once at start, so the file dialogs and message
// boxes are covered as well.

class QApplication;

namespace wexlor {

// Switches the skin on. If the embedded skin cannot be loaded the standard
// look stays and nothing is reported. Returns whether the skin is on.
bool ApplySkin(QApplication& app);

// Loads Qt's zh_CN translations (OK/Cancel, the file dialogs). Returns
// whether they were found.
bool LoadChineseTranslations(QApplication& app);

}  // namespace wexlor
