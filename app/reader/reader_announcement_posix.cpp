/*
 * Returns false off Windows, where readers hear notifications without help.
 */
#include "reader/reader_announcement.h"

namespace wexlor {

bool AnnounceToWindowsReaders(QWidget*, const QString&) { return false; }

}  // namespace wexlor
