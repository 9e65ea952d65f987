#pragma once

// What every test program sets up before its tests: no test reaches the user's real folders,
// and the locale is the Japanese one the program is made for.

#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>

/// Keeps every standard location away from the user's real folders while state lives.
inline void PrepareTestEnvironment(const QTemporaryDir& state)
{
    QStandardPaths::setTestModeEnabled(true);
    // The run journal goes to the state folder, which test mode does not cover.
    setenv("XDG_STATE_HOME", state.path().toLocal8Bit().constData(), 1);
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
}
