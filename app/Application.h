#pragma once

class QApplication;

/// Makes the application speak as the program expects: Qt's own Japanese texts for standard
/// buttons.
void SetUpApplication(QApplication& application);
