#pragma once

#include <QFont>

class QApplication;

/// Makes the application speak as the program expects: its name (which names its
/// configuration folder), version, desktop entry and icon, Qt's own Japanese texts for
/// standard buttons, and message boxes and progress windows in the forms' font, their Japanese
/// text wrapped between phrases.
void SetUpApplication(QApplication& application);

/// The forms' font, "ＭＳ Ｐゴシック" pixels high. That family exists on no Linux system, so
/// the first call maps it to the installed proportional Japanese face.
QFont FormFont(int pixels);
