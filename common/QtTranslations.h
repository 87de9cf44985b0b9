#pragma once
// Qt's own texts (standard buttons, file dialogs) in Chinese, from the translations that
// come with Qt.

/// Loads Qt's Chinese translation into the application once, unless the program has given
/// Qt's texts a translation of its own already. True when Qt's texts read in Chinese.
bool LoadQtTranslations();
