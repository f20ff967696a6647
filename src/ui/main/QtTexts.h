#pragma once
// Qt's own texts (the file chooser's labels, the standard buttons of its dialogs) in the
// language the user chose: the language file names Qt's code for it ("Qt Language" in section
// "General"), and Qt's translation of that code is loaded from the system's Qt translations.
#include <QString>

// Replaces the translation loaded before. Returns false when the language file names no code
// or the system has no Qt translation for it (Qt's texts then stay English).
bool LoadQtTexts();
