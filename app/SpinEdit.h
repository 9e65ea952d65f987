#pragma once

// The forms' spin field: a number field with a range that takes any number while it is typed
// and puts the nearest bound in its place when the typing is over.

#include <QSpinBox>

/// A spin field. Any integer may be typed, also one past a bound (a QSpinBox would refuse "9"
/// key by key in a field of 1 to 8, leaving another number than the one typed); when the field
/// loses the focus, or Commit is called, a number outside the range becomes the nearest bound
/// and a text that is no number the minimum.
class TSpinEdit : public QSpinBox {
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    /// The value the text holds now, as the correction would make it.
    int Value() const;
    /// Corrects the text as losing the focus would; a run calls it before reading the field.
    void Commit();

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

private:
    int Corrected(const QString& text) const;
};
