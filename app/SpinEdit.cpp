#include "app/SpinEdit.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// A sign and digits, nothing else: what a spin field's text can be while it is typed.
bool isNumberBeingTyped(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]*$"));
    return pattern.match(text).hasMatch();
}

bool isNumber(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    return pattern.match(text).hasMatch();
}

} // namespace

TSpinEdit::TSpinEdit(QWidget* parent)
    : QSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

int TSpinEdit::Value() const
{
    return Corrected(cleanText());
}

void TSpinEdit::Commit()
{
    interpretText();
}

QValidator::State TSpinEdit::validate(QString& input, int& pos) const
{
    static_cast<void>(pos);
    const QString text = input.trimmed();
    if (!isNumberBeingTyped(text))
        return QValidator::Invalid;
    bool converted = false;
    const qlonglong value = text.toLongLong(&converted);
    if (converted && value >= minimum() && value <= maximum())
        return QValidator::Acceptable;
    return QValidator::Intermediate;
}

void TSpinEdit::fixup(QString& input) const
{
    input = QString::number(Corrected(input));
}

int TSpinEdit::Corrected(const QString& text) const
{
    const QString trimmed = text.trimmed();
    if (!isNumber(trimmed))
        return minimum();
    bool converted = false;
    const qlonglong value = trimmed.toLongLong(&converted);
    // Too many digits for any integer: past the bound on the side of its sign.
    if (!converted)
        return trimmed.startsWith(QLatin1Char('-')) ? minimum() : maximum();
    return static_cast<int>(std::clamp<qlonglong>(value, minimum(), maximum()));
}
