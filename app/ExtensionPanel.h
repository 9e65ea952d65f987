#pragma once

// The extension panel beside the rename tabs: exchk1 "拡張子を替える" and the panel under it,
// which the rules that keep or number names read.

#include "core/NameRules.h"

#include <vector>

class QWidget;
class SectionReader;
class SectionWriter;
class TSekvaname;

class TExtensionPanel {
public:
    /// Builds exchk1 and Panel2 with its controls on parent at the form's places; the window's
    /// members point at them.
    TExtensionPanel(TSekvaname& window, QWidget* parent);

    /// Sets the extension's options of options as the panel holds them.
    void Read(names::NameOptions& options) const;
    /// The extension counter's start value.
    long long StartNumber() const;
    /// The controls whose change can change a new name.
    std::vector<QWidget*> Followed() const;
    /// Reads and writes the panel's options in the rule section; a read enables the controls
    /// as the choices read ask.
    void ReadSettings(const SectionReader& rules) const;
    void WriteSettings(const SectionWriter& rules) const;

private:
    /// The fixed extension's field, or the numbered extension's, is enabled by the choice.
    void FollowExtensionChoice() const;
    /// The panel is enabled exactly while exchk1 is checked.
    void FollowChangeChoice() const;

    TSekvaname& m_window;
};
