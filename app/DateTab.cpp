/*
 * Builds the controls of the date tab and makes a names::DateRule from what they hold. Options()
 * is the one place that reads the fields for both the rule and the fault check, so the red note
 * and the rule judge the same values. Rule() collects the marked files' capture times up front and
 * gives them to the rule inside a callback, with the window's cache behind it. The extension's
 * part comes from the window's extension panel.
 */
#include "app/DateTab.h"

#include "app/CheckList.h"
#include "app/ExtensionPanel.h"
#include "app/FormControls.h"
#include "app/SettingsSection.h"
#include "app/SpinEdit.h"
#include "app/renfile.h"
#include "core/Text.h"

#include <QLabel>
#include <QLineEdit>

TDateTab::TDateTab(TSekvaname& window)
    : TRuleTab("TabSheet5", QStringLiteral("日時"))
    , m_window(window)
{
    QWidget* page = Page();
    MakeLabel(page, "dlabel1", QStringLiteral("書式"), 10, 15);
    dedit1 = Place(new QLineEdit(page), "dedit1", 54, 11, 226, 20);
    dedit1->setText(QString::fromUtf8(names::kDefaultDateFormat.data(),
        static_cast<qsizetype>(names::kDefaultDateFormat.size())));
    dedit1->setToolTip(QStringLiteral("%Y 年　%y 年の下 2 桁　%m 月　%d 日　%H 時　%M 分　%S 秒\n"
                                      "%j 年の通算日　%a 曜日 (Mon)　%b 月 (Jan)　%% %"));
    MakeLabel(page, "dlabel0", QStringLiteral("前"), 10, 41);
    dedit0 = Place(new QLineEdit(page), "dedit0", 54, 37, 100, 20);
    MakeLabel(page, "dlabel2", QStringLiteral("後"), 162, 41);
    dedit2 = Place(new QLineEdit(page), "dedit2", 180, 37, 100, 20);
    MakeLabel(page, "dlabel3", QStringLiteral("重複時の番号桁数（0 で付けない）"), 10, 67);
    // Up to eight digits; the start value 0 means no tie number.
    dcnt1 = MakeSpin(page, "dcnt1", 230, 62, 50, 0, 8, 0);
    dnote = Place(new QLabel(page), "dnote", 10, 88, 270, 22);
    dnote->setWordWrap(true);
    dnote->setStyleSheet(QStringLiteral("color: #c00000;"));
    AddRunButton("goren3");
    // textChanged also fires for setText, so settings that change a field refresh the note as
    // typing does. The default format was set before this connection, so the note starts out
    // empty.
    for (QLineEdit* text : { dedit0, dedit1, dedit2 })
        QObject::connect(text, &QLineEdit::textChanged, dnote, [this] { ShowFault(); });
}

names::DateOptions TDateTab::Options() const
{
    // The format comes first, then the texts before and after it, which is not the order of the
    // fields' numbers.
    return { platform::NameFromText(dedit1->text()), platform::NameFromText(dedit0->text()),
        platform::NameFromText(dedit2->text()), dcnt1->Value() };
}

std::unique_ptr<names::NameRule> TDateTab::Rule() const
{
    names::NameOptions options;
    m_window.Extension().Read(options);
    // The marked files' times are read here, with the progress window and the events it lets
    // through, before the plan holds the list; the rule takes them as read.
    std::vector<std::string> marked;
    // While the options have a fault, marked stays empty and no file is asked for its time, but a
    // rule is still returned.
    if (Refusal().isEmpty()) {
        const TCheckListModel* items = m_window.listview->Items();
        for (int index = 0; index < items->Count(); ++index)
            if (items->Checked(index))
                marked.push_back(items->Caption(index));
    }
    // This must stay ahead of the lambda below, which moves marked away.
    std::optional<std::vector<capture::CaptureTime>> times = m_window.ReadCaptureTimes(marked);
    // The lambda holds the cache by reference, so the cache has to outlive the rule.
    capture::Cache& cache = m_window.CaptureTimes();
    return std::make_unique<names::DateRule>(
        std::move(options), Options(),
        [marked = std::move(marked), times = std::move(times), &cache](
            const std::vector<std::string>& names) {
            // The plan marks what the list marked when the rule was made, unless the list
            // changed since: then the cache has the times of the files that stayed.
            if (!times || names == marked)
                return times;
            // If a, b and c were marked and the plan now asks for a and c, the lists differ and
            // the two are read again through the cache. CurPath is not captured, so its value at
            // the time of the call counts.
            return std::optional(capture::ReadCaptureTimes(CurPath, names, cache, {}));
        },
        m_window.Volume().letterCase);
}

names::NameCounters TDateTab::StartCounters() const
{
    // The first counter starts at zero because this tab has no start number to offer; only the
    // extension's is set by the user.
    return { 0, m_window.Extension().StartNumber() };
}

std::vector<QWidget*> TDateTab::Followed() const
{
    return { dedit0, dedit1, dedit2, dcnt1 };
}

QString TDateTab::Refusal() const
{
    // An empty text means that the options have no fault, and Rule() relies on that.
    return QString::fromStdString(names::DateFaultText(names::CheckDateOptions(Options())));
}

void TDateTab::ShowFault() const
{
    dnote->setText(Refusal());
}

void TDateTab::ReadSettings(const SectionReader& rules)
{
    // The field's present text serves as the fallback, so the default format set by the
    // constructor survives a section without DateFormat.
    dedit1->setText(rules.Text("DateFormat", dedit1->text()));
    dedit0->setText(rules.Text("DateBefore"));
    dedit2->setText(rules.Text("DateAfter"));
    rules.Spin(dcnt1, "DateTieDigits");
}

void TDateTab::WriteSettings(const SectionWriter& rules) const
{
    // The keys must stay the same as in ReadSettings, or a saved value is not found again.
    rules.Text("DateFormat", dedit1->text());
    rules.Text("DateBefore", dedit0->text());
    rules.Text("DateAfter", dedit2->text());
    rules.Spin(dcnt1, "DateTieDigits");
}
