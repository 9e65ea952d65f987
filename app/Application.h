#pragma once

class QApplication;

/// Makes the application speak as the program expects: its name (which names its
/// configuration folder), version, desktop entry and icon, and Qt's own Japanese texts for
/// standard buttons.
void SetUpApplication(QApplication& application);
