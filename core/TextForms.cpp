#include "core/TextForms.h"

#include "core/Utf8.h"

#include <QtGlobal>

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <memory>
#include <optional>

namespace platform {

namespace {

// Full-width ASCII but the solidus, and the half-width katakana block with its punctuation
// and sound marks.
constexpr char16_t kHalfWidthAscii[] = u"[\\uFF01-\\uFF0E\\uFF10-\\uFF5E] Fullwidth-Halfwidth";
constexpr char16_t kFullWidthKana[] = u"[\\uFF61-\\uFF9F] Halfwidth-Fullwidth";
// The Windows form of the code page (0x5C a backslash, the vendor's extensions mapped).
constexpr char kShiftJis[] = "ibm-943_P15A-2003";

std::unique_ptr<icu::Transliterator> transliterator(const char16_t* id)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where {};
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance(icu::UnicodeString(id), UTRANS_FORWARD, where, status));
    Q_ASSERT_X(U_SUCCESS(status), "TextForms", "ICU's width transliterators are missing");
    return U_SUCCESS(status) ? std::move(made) : nullptr;
}

// Making a transliterator parses its rules, which costs far more than converting a name, and
// neither a transliterator nor a converter may be used by two threads at once: one set per
// thread, made on its first name.
class Converters {
public:
    Converters()
        : m_halfWidthAscii(transliterator(kHalfWidthAscii))
        , m_fullWidthKana(transliterator(kFullWidthKana))
    {
        UErrorCode status = U_ZERO_ERROR;
        m_composition = icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status))
            m_composition = nullptr;
        status = U_ZERO_ERROR;
        m_shiftJis = ucnv_open(kShiftJis, &status);
        if (U_SUCCESS(status))
            ucnv_setToUCallBack(
                m_shiftJis, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        Q_ASSERT_X(m_composition && m_shiftJis, "TextForms", "ICU's data is missing");
    }
    ~Converters()
    {
        if (m_shiftJis)
            ucnv_close(m_shiftJis);
    }
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;

    static Converters& ofThisThread()
    {
        thread_local Converters converters;
        return converters;
    }

    // The name as UTF-8 when each of its bytes decodes in the code page; else none.
    std::optional<std::string> fromShiftJis(std::string_view name)
    {
        if (!m_shiftJis)
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString text;
        const auto capacity = static_cast<int32_t>(name.size() * 2 + 2);
        const int32_t length = ucnv_toUChars(m_shiftJis, text.getBuffer(capacity), capacity,
            name.data(), static_cast<int32_t>(name.size()), &status);
        text.releaseBuffer(U_SUCCESS(status) ? length : 0);
        if (U_FAILURE(status))
            return std::nullopt;
        std::string decoded;
        return text.toUTF8String(decoded);
    }

    // Appends run, a run of characters that decode, in forms (all but the code page).
    void convertRun(std::string_view run, const TextForms& forms, std::string& result) const
    {
        icu::UnicodeString text = icu::UnicodeString::fromUTF8(
            icu::StringPiece(run.data(), static_cast<int32_t>(run.size())));
        if (forms.halfWidthAscii && m_halfWidthAscii)
            m_halfWidthAscii->transliterate(text);
        if (forms.fullWidthKana && m_fullWidthKana)
            m_fullWidthKana->transliterate(text);
        if (forms.composed && m_composition) {
            UErrorCode status = U_ZERO_ERROR;
            icu::UnicodeString composed = m_composition->normalize(text, status);
            if (U_SUCCESS(status))
                text = std::move(composed);
        }
        text.toUTF8String(result);
    }

private:
    std::unique_ptr<icu::Transliterator> m_halfWidthAscii;
    std::unique_ptr<icu::Transliterator> m_fullWidthKana;
    const icu::Normalizer2* m_composition = nullptr;
    UConverter* m_shiftJis = nullptr;
};

} // namespace

std::string ConvertForms(std::string_view name, const TextForms& forms)
{
    // No conversion changes ASCII, which most names are.
    if (!forms.any() || utf8::isAscii(name))
        return std::string(name);
    Converters& converters = Converters::ofThisThread();
    std::optional<std::string> decoded;
    if (forms.fromShiftJis && !utf8::isValid(name))
        decoded = converters.fromShiftJis(name);
    const std::string_view text = decoded ? std::string_view(*decoded) : name;
    if (!forms.halfWidthAscii && !forms.fullWidthKana && !forms.composed)
        return std::string(text);

    std::string result;
    result.reserve(text.size());
    utf8::forEachRun(
        text, [&](std::string_view run) { converters.convertRun(run, forms, result); },
        [&](unsigned char byte) { result += static_cast<char>(byte); });
    return result;
}

} // namespace platform
