#pragma once

class QApplication;

/// Makes the application look as the program expects: Qt's own Japanese texts for standard
/// buttons, and the form font mapped onto an installed Japanese font.
void SetUpApplication(QApplication& application);
