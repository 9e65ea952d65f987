// The character forms of the case rule (full-width ASCII to half width, half-width kana to full
// width, canonical composition, names in the Japanese code page decoded) over 100,000 names,
// beside the limit measured in the same run: a bare loop of the same ICU conversions, their
// objects made once, with nothing of the program's in between.

#include "BenchMain.h"
#include "core/NameRules.h"

#include <benchmark/benchmark.h>

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int nameCount = 100000;

// Names in every form the conversions meet, and plain ones, as a folder of captures holds them.
std::vector<std::string> sampleNames()
{
    const char* patterns[] = {
        "ＣＡＰ%05d.BMP", "ｽｸﾘｰﾝｼｮｯﾄ%05d.png", "か\u3099めら%05d.jpg", "Cafe\u0301 %05d.JPG",
        "\x89\xe6\x91\x9c%05d.bmp", // in the Japanese code page
        "IMG_%05d.JPG", "ｶﾞﾒﾗ画像ＡＢ%05d.png",
        "caf\xe9%05d.bmp", // Latin-1, which does not decode
    };
    std::vector<std::string> names;
    names.reserve(nameCount);
    char name[96];
    for (int i = 0; i < nameCount; ++i) {
        std::snprintf(name, sizeof name, patterns[i % 8], i);
        names.emplace_back(name);
    }
    return names;
}

std::unique_ptr<icu::Transliterator> transliterator(const char* id)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where {};
    return std::unique_ptr<icu::Transliterator>(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, where, status));
}

bool isUtf8(const std::string& name)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    const auto length = static_cast<int32_t>(name.size());
    for (int32_t at = 0; at < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

// The limit: each name decoded, converted and encoded by ICU alone, whole.
void BM_FormsBareIcuLoop(benchmark::State& state)
{
    const std::vector<std::string> names = sampleNames();
    const auto halfWidth = transliterator("[\\uFF01-\\uFF0E\\uFF10-\\uFF5E] Fullwidth-Halfwidth");
    const auto fullWidth = transliterator("[\\uFF61-\\uFF9F] Halfwidth-Fullwidth");
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* composition = icu::Normalizer2::getNFCInstance(status);
    UConverter* shiftJis = ucnv_open("ibm-943_P15A-2003", &status);
    ucnv_setToUCallBack(shiftJis, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (auto _ : state) {
        std::vector<std::string> converted(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string& name = names[i];
            icu::UnicodeString text;
            if (isUtf8(name)) {
                text = icu::UnicodeString::fromUTF8(name);
            } else {
                UErrorCode decoding = U_ZERO_ERROR;
                const auto capacity = static_cast<int32_t>(name.size() * 2 + 2);
                const int32_t length = ucnv_toUChars(shiftJis, text.getBuffer(capacity), capacity,
                    name.data(), static_cast<int32_t>(name.size()), &decoding);
                text.releaseBuffer(U_SUCCESS(decoding) ? length : 0);
                if (U_FAILURE(decoding)) {
                    converted[i] = name;
                    continue;
                }
            }
            halfWidth->transliterate(text);
            fullWidth->transliterate(text);
            UErrorCode normalizing = U_ZERO_ERROR;
            text = composition->normalize(text, normalizing);
            text.toUTF8String(converted[i]);
        }
        benchmark::DoNotOptimize(converted.data());
    }
    ucnv_close(shiftJis);
    state.SetItemsProcessed(state.iterations() * nameCount);
}

// The case rule as a run builds its names, with all four forms.
void caseRule(benchmark::State& state, bool upperCase)
{
    const std::vector<std::string> names = sampleNames();
    names::NameOptions options;
    options.upperCase = upperCase;
    options.keepCase = !upperCase;
    options.forms = { true, true, true, true };
    const names::CaseRule rule(options);
    for (auto _ : state) {
        std::vector<std::string> converted(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            converted[i] = rule.Name(static_cast<int>(i), names[i], {});
        benchmark::DoNotOptimize(converted.data());
    }
    state.SetItemsProcessed(state.iterations() * nameCount);
}

void BM_FormsKeptCase(benchmark::State& state)
{
    caseRule(state, false);
}

void BM_FormsUpperCase(benchmark::State& state)
{
    caseRule(state, true);
}

} // namespace

BENCHMARK(BM_FormsBareIcuLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormsKeptCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormsUpperCase)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    BenchMain bench(argc, argv);
    const bool ran = bench.run();
    const std::string names = ", 100,000 names";
    const double bare = bench.milliseconds("BM_FormsBareIcuLoop");
    PrintFigure("case rule, all four forms, case kept" + names,
        bench.milliseconds("BM_FormsKeptCase"), "ms", "bare ICU loop of the forms", bare,
        "within 3x");
    PrintFigure("case rule, all four forms and upper case" + names,
        bench.milliseconds("BM_FormsUpperCase"), "ms", "bare ICU loop of the forms", bare,
        "within 3x");
    return ran ? 0 : 1;
}
