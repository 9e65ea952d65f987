/*
 * Shows planned renames in a table window, with the state of each name and what it meets, and puts
 * off making the plan until it has to be seen. TPreview marks its plan stale on a change and runs
 * the compute callback when the window is shown or about to be painted. The resulting names and
 * step order go to TPreviewModel, which keeps a pointer to the names and builds texts, colours and
 * tooltips when a view asks for them. For the two name columns it also reports where escaped bytes
 * stand, and TNameDelegate paints those apart. Because the model reads the names through that
 * pointer, showNames has to follow each new plan before the rows are painted again.
 */
#include "app/PreviewWindow.h"

#include "app/CheckList.h"
#include "app/FormControls.h"
#include "core/DateNames.h"
#include "core/ErrorText.h"
#include "core/Text.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Both warning colours go to rows whose state planning::IsProblem accepts, which is any state but
// Unchanged and Changed.
const QColor kWarningText(0xa0, 0x28, 0x00);
const QColor kWarningBackground(0xff, 0xf1, 0xd0);
// Bytes that do not decode stand apart from any text a name could hold.
const QColor kByteText(0xff, 0xff, 0xff);
const QColor kByteBackground(0x60, 0x60, 0xa0);

QString quoted(const std::string& name)
{
    return QStringLiteral("「%1」").arg(platform::DisplayNameWithBytes(name));
}

// Why the volume refuses a name, in the words of the one table where it has them.
QString faultText(
    platform::NameFault fault, const std::string& name, const platform::VolumeRules* volume)
{
    switch (fault) {
    case platform::NameFault::NotAName:
        return QStringLiteral("空の名前、「.」「..」、「/」を含む名前は使えません");
    case platform::NameFault::RefusedCharacter: {
        const std::string_view refused
            = volume ? platform::RefusedCharacterIn(*volume, name) : std::string_view();
        const unsigned char byte = refused.empty() ? 0 : static_cast<unsigned char>(refused[0]);
        // A control character has no visible shape, so its value is shown in two hex digits: a tab
        // becomes 0x09, while a colon is shown as itself in brackets.
        const QString shown = byte < 0x20
            ? QStringLiteral("制御文字（0x%1）").arg(byte, 2, 16, QLatin1Char('0'))
            : QStringLiteral("「%1」").arg(QLatin1Char(static_cast<char>(byte)));
        return QStringLiteral("%1はこのボリュームでは使えません").arg(shown);
    }
    case platform::NameFault::TrailingDot:
        return QStringLiteral("名前の終わりの「.」はこのボリュームでは消えてしまいます");
    case platform::NameFault::NotUnicode:
        return QStringLiteral("UTF-8 でないバイトはこのボリュームでは使えません");
    case platform::NameFault::NotAscii:
        return QStringLiteral("このボリュームでは半角英数字と記号しか使えません");
    case platform::NameFault::NotShortName:
        return QStringLiteral("このボリュームでは 8 文字と拡張子 3 文字までの名前しか使えません");
    // These two have no wording of their own here and leave the switch for the shared reason text
    // below.
    case platform::NameFault::TooLong:
    case platform::NameFault::None:
        break;
    }
    return errors::ReasonText(platform::ReasonOfFault(fault));
}

// Packs each escape into a QPoint, x for its start and y for its length, because a QVariant
// carries that without registering a type. TNameDelegate::pieces unpacks it the same way.
QVariantList shownBytes(const std::vector<platform::ShownByte>& bytes)
{
    QVariantList list;
    for (const platform::ShownByte& byte : bytes)
        list << QPoint(static_cast<int>(byte.at), static_cast<int>(byte.length));
    return list;
}

// Paints a name whose bytes that do not decode stand out; elided in the middle, as the view
// elides the other names.
class TNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override
    {
        // The model answers this role with an invalid variant when a name has no escapes, which
        // becomes an empty list here. Ordinary names therefore take the standard painting path and
        // only the rare ones pay for the work below.
        const QVariantList bytes = index.data(TPreviewModel::NameBytesRole).toList();
        if (bytes.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QString text = cell.text;
        // With the text taken out, the style still draws the background, selection and focus of
        // the cell. Left in, the name would be drawn twice, once by the style and once by
        // paintPieces.
        cell.text.clear();
        const QWidget* widget = cell.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget)
                               .adjusted(2, 0, -2, 0);
        paintPieces(painter, cell, area, pieces(text, bytes));
    }

private:
    struct Piece {
        QString text;
        bool byte;
    };

    // Cuts the shown text into units that elision may drop but not split: single characters, and
    // each escape as a whole. The escapes must be in ascending order without overlap, since the
    // position only moves forward. For "a\xNNb" with an escape at 1 of length 4, the pieces are
    // "a", "\xNN" and "b".
    static std::vector<Piece> pieces(const QString& text, const QVariantList& bytes)
    {
        std::vector<Piece> result;
        qsizetype at = 0;
        const auto addText = [&](qsizetype end) {
            while (at < end) {
                // One character at a time, a surrogate pair whole, so that an elision never
                // splits one.
                const qsizetype length = text.at(at).isHighSurrogate() && at + 1 < end ? 2 : 1;
                result.push_back({ text.mid(at, length), false });
                at += length;
            }
        };
        for (const QVariant& byte : bytes) {
            const QPoint place = byte.toPoint();
            addText(place.x());
            result.push_back({ text.mid(place.x(), place.y()), true });
            at = place.x() + place.y();
        }
        // The text after the last escape, or nothing when the name ends with one.
        addText(text.size());
        return result;
    }

    // Draws the pieces from left to right, each in a box of its own measured width. When they do
    // not all fit, pieces are kept from both ends and an ellipsis stands for the middle.
    static void paintPieces(QPainter* painter, const QStyleOptionViewItem& cell, const QRect& area,
        const std::vector<Piece>& all)
    {
        const QFontMetrics metrics(cell.font);
        const auto width = [&](const Piece& piece) {
            // The two extra pixels leave a margin of one on either side of the centred escape, so
            // that its coloured box does not touch the text. Measuring and drawing both use this
            // function and so agree.
            return metrics.horizontalAdvance(piece.text) + (piece.byte ? 2 : 0);
        };
        int total = 0;
        for (const Piece& piece : all)
            total += width(piece);
        std::vector<Piece> front = all;
        std::vector<Piece> back;
        if (total > area.width()) {
            // As many pieces from both ends as fit beside the ellipsis.
            const QString ellipsis = QStringLiteral("…");
            // May turn out negative in a very narrow column; the loop then takes nothing and the
            // ellipsis alone is drawn.
            int room = area.width() - metrics.horizontalAdvance(ellipsis);
            front.clear();
            std::size_t first = 0;
            std::size_t last = all.size();
            bool fromFront = true;
            // Takes pieces in turn from the front and the back, and stops at the first that does
            // not fit. With an area of 60, an ellipsis of 10 and eight pieces of 10, the room is
            // 50: three pieces come from the front and two from the back. As the total is wider
            // than the area, some piece is always left out.
            while (first < last) {
                const Piece& next = fromFront ? all[first] : all[last - 1];
                if (width(next) > room)
                    break;
                room -= width(next);
                if (fromFront)
                    front.push_back(all[first++]);
                else
                    back.insert(back.begin(), all[--last]);
                fromFront = !fromFront;
            }
            // The ellipsis ends the front run, so drawing front and then back puts it in the gap.
            front.push_back({ ellipsis, false });
        }
        // The font and pen changed below must not carry over to the cells the view paints next
        // with the same painter.
        painter->save();
        painter->setFont(cell.font);
        // initStyleOption has put the model's ForegroundRole into the palette's Text colour, so a
        // problem row keeps its warning colour here unless it is selected.
        const QColor textColor = cell.palette.color(
            cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
        int x = area.left();
        for (const std::vector<Piece>* run : { &front, &back }) {
            for (const Piece& piece : *run) {
                const int pieceWidth = width(piece);
                QRect box(x, area.top(), pieceWidth, area.height());
                if (piece.byte) {
                    painter->fillRect(box.adjusted(0, 2, 0, -2), kByteBackground);
                    painter->setPen(kByteText);
                } else {
                    painter->setPen(textColor);
                }
                painter->drawText(box, Qt::AlignCenter | Qt::TextSingleLine, piece.text);
                x += pieceWidth;
            }
        }
        painter->restore();
    }
};

} // namespace

TPreviewModel::TPreviewModel(const TCheckListModel* entries, TPreviewFolder folder, QObject* parent)
    : QAbstractTableModel(parent)
    , m_entries(entries)
    , m_folder(folder)
{
}

// Returns the count last announced by showNames rather than the vector's present size, because a
// view must not see the number of rows change without a reset. A valid parent has no rows, as a
// table has no children.
int TPreviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TPreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Holder numbers run through the check list first and then the subfolders. With 10 entries, holder
// 3 is the fourth entry and holder 12 is the subfolder at index 2. A negative number means no
// holder, and it or a number past the subfolders gives an empty name.
std::string TPreviewModel::holderName(int holder) const
{
    if (holder < 0)
        return {};
    if (holder < m_entries->Count())
        return m_entries->Caption(holder);
    const auto folder = static_cast<std::size_t>(holder - m_entries->Count());
    if (m_folder.subfolders && folder < m_folder.subfolders->size())
        return (*m_folder.subfolders)[folder];
    return {};
}

QString TPreviewModel::detail(const planning::PlannedName& planned) const
{
    const std::string holder = holderName(planned.holder);
    // The first number past the check list's entries belongs to a subfolder, so this matches the
    // split in holderName.
    const bool folder = planned.holder >= m_entries->Count();
    switch (planned.state) {
    case planning::State::InvalidName:
        return faultText(planned.fault, planned.newName, m_folder.volume);
    case planning::State::Duplicate:
        return QStringLiteral("%1が先にこの名前になります").arg(quoted(holder));
    case planning::State::InUse:
        return QStringLiteral("%1%2が使っています")
            .arg(folder ? QStringLiteral("フォルダ") : QString(), quoted(holder));
    case planning::State::WaitsForOrder:
        return QStringLiteral("%1がまだこの名前です（後で変わります）").arg(quoted(holder));
    // Neither state meets an obstacle, so the detail cell stays empty.
    case planning::State::Unchanged:
    case planning::State::Changed:
        break;
    }
    return {};
}

QString TPreviewModel::nameOf(int column, const planning::PlannedName& planned) const
{
    return platform::DisplayNameWithBytes(
        column == OldNameColumn ? m_entries->Caption(planned.entry) : planned.newName);
}

// The time is looked up by the old name, since the file still bears it while the preview is shown.
QString TPreviewModel::captureText(const planning::PlannedName& planned) const
{
    if (!m_folder.captureTime)
        return {};
    const capture::CaptureTime time = m_folder.captureTime(m_entries->Caption(planned.entry));
    // The clock the date tab's names are made of: where the picture was taken.
    return QString::fromStdString(names::FormatCaptureTime("%Y/%m/%d %H:%M:%S", time))
        + QLatin1Char(' ') + capture::SourceWord(time.source);
}

QVariant TPreviewModel::data(const QModelIndex& index, int role) const
{
    // The vector is owned elsewhere and can be refilled with fewer names before showNames
    // announces the new count, so the row is checked against its size now and not against m_rows.
    if (!index.isValid() || !m_names || static_cast<std::size_t>(index.row()) >= m_names->size())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    // m_places turns a row of the run's order into an index of the plan; when it is empty, the row
    // is the index itself.
    const planning::PlannedName& planned
        = (*m_names)[row < m_places.size() ? static_cast<std::size_t>(m_places[row]) : row];
    const bool problem = planning::IsProblem(planned.state);
    const int column = index.column();
    const bool nameColumn = column == OldNameColumn || column == NewNameColumn;
    // The list may have changed since the plan; the next frame brings a new one.
    if (column == OldNameColumn && planned.entry >= m_entries->Count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        if (nameColumn)
            return nameOf(column, planned);
        if (column == StateColumn)
            return QString::fromUtf8(planning::StateText(planned.state));
        if (column == TimeColumn)
            return captureText(planned);
        return detail(planned);
    case Qt::ToolTipRole: {
        // The whole text, bytes that do not decode set apart as in the cell.
        if (!nameColumn && planned.throughTemporary && planned.state == planning::State::Changed)
            return QStringLiteral("入れ替えのため、一時的な名前を経由して変更します");
        if (!nameColumn)
            return column == DetailColumn ? QVariant(detail(planned)) : QVariant();
        std::vector<platform::ShownByte> bytes;
        const QString text = platform::DisplayNameWithBytes(
            column == OldNameColumn ? m_entries->Caption(planned.entry) : planned.newName, &bytes);
        // The tooltip is rich text, so the ordinary parts are escaped: a name with "<" or "&"
        // would otherwise be read as markup. Each turn adds the text before an escape and then the
        // escape in its coloured span.
        QString html;
        qsizetype at = 0;
        for (const platform::ShownByte& byte : bytes) {
            html += text.mid(at, byte.at - at).toHtmlEscaped();
            html += QStringLiteral("<span style='color:%1;background-color:%2'>%3</span>")
                        .arg(kByteText.name(), kByteBackground.name(),
                            text.mid(byte.at, byte.length));
            at = byte.at + byte.length;
        }
        html += text.mid(at).toHtmlEscaped();
        // Rich text would fold a run of spaces into one; pre keeps them, so names that differ only
        // in spaces can be told apart.
        return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(html);
    }
    case NameBytesRole: {
        if (!nameColumn)
            return {};
        std::vector<platform::ShownByte> bytes;
        platform::DisplayNameWithBytes(
            column == OldNameColumn ? m_entries->Caption(planned.entry) : planned.newName, &bytes);
        return bytes.empty() ? QVariant() : QVariant(shownBytes(bytes));
    }
    case Qt::ForegroundRole:
        return problem ? QVariant(kWarningText) : QVariant();
    case Qt::BackgroundRole:
        return problem ? QVariant(kWarningBackground) : QVariant();
    default:
        return {};
    }
}

// The section numbers follow the order of the Column enum, so a column moved or added there needs
// its title moved or added here.
QVariant TPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        return QStringLiteral("元のファイル名");
    case 1:
        return QStringLiteral("変更後のファイル名");
    case 2:
        return QStringLiteral("状態");
    case 3:
        return QStringLiteral("詳細");
    case 4:
        return QStringLiteral("日時");
    default:
        return {};
    }
}

// Takes over a new or changed set of names and tells the views as cheaply as it can: a data change
// if the vector and its size are the same as before, and a full reset otherwise. Null names empty
// the table.
void TPreviewModel::showNames(
    const std::vector<planning::PlannedName>* names, const planning::RunOrder* order)
{
    const int rows = names ? static_cast<int>(names->size()) : 0;
    m_places.clear();
    if (names && order && !order->steps.empty()) {
        m_places.reserve(names->size());
        // A file that goes through a temporary name has two steps but gets one row, at its first.
        // A swap of files 0 and 1 can run as 0 to a temporary name, 1 to its new name, 0 from the
        // temporary name; skipping the last step gives the places 0, 1 and not 0, 1, 0.
        for (const planning::RunStep& step : order->steps)
            if (step.kind != planning::StepKind::FromTemporary)
                m_places.push_back(step.move);
    }
    // A keystroke changes the names, not their number: the rows stay, so the view keeps its
    // place and its header does not lay out 100,000 rows again.
    if (names == m_names && rows == m_rows) {
        // With no rows there is no valid index to name as a corner, hence the check.
        if (rows > 0)
            emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
        return;
    }
    // The pointer and the row count change together between these two calls, so views drop their
    // old indexes and then read a state in which both agree.
    beginResetModel();
    m_names = names;
    m_rows = rows;
    endResetModel();
}

TPreview::TPreview(
    QWidget* owner, const TCheckListModel* entries, ComputePlan compute, TPreviewFolder folder)
    : QWidget(owner, Qt::Window)
    , m_compute(std::move(compute))
    , m_model(new TPreviewModel(entries, folder, this))
{
    setObjectName(QStringLiteral("preview"));
    setWindowTitle(QStringLiteral("プレビュー"));
    setFont(FormFont(12));
    resize(480, 360);

    // A table keeps nothing per row of its own (a tree view would keep an item for each of
    // 100,000 rows), and every row is one line high.
    list = new QTableView(this);
    list->setObjectName(QStringLiteral("previewList"));
    list->setModel(m_model);
    list->setShowGrid(false);
    list->setWordWrap(false);
    // Long names keep their beginning and their end (the number and the extension); the
    // tooltip holds the whole.
    list->setTextElideMode(Qt::ElideMiddle);
    // A view does not take ownership of its delegates; giving them the list as parent deletes them
    // with it.
    list->setItemDelegateForColumn(TPreviewModel::OldNameColumn, new TNameDelegate(list));
    list->setItemDelegateForColumn(TPreviewModel::NewNameColumn, new TNameDelegate(list));
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    // With a fixed height the view need not measure the contents of rows to lay them out, which
    // matters for very long lists.
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 4);
    // The time column is the last and takes the width left over, so only the four before it are
    // given a size.
    list->horizontalHeader()->setStretchLastSection(true);
    list->horizontalHeader()->resizeSection(0, 180);
    list->horizontalHeader()->resizeSection(1, 180);
    list->horizontalHeader()->resizeSection(2, 70);
    list->horizontalHeader()->resizeSection(3, 120);
    summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("previewSummary"));
    // Keeps the label from guessing at rich text, so any markup characters in a warning appear as
    // they are.
    summary->setTextFormat(Qt::PlainText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(list, 1);
    layout->addWidget(summary);
}

// Only marks the plan as stale and asks for a repaint, so it is cheap to call on each keystroke.
// Qt merges repeated update requests into one paint, and event() recomputes before it. A hidden
// window asks for nothing and catches up in showEvent.
void TPreview::Invalidate()
{
    m_stale = true;
    // The rows are what a new plan changes: the frame and the scroll bars keep their pixels.
    if (isVisible())
        list->viewport()->update();
}

void TPreview::Recompute()
{
    if (!m_stale)
        return;
    // Cleared before the callback runs, so an Invalidate() arriving during the computation is kept
    // for the next frame instead of being wiped out afterwards.
    m_stale = false;
    // Counts runs of this step, including those that end without a plan because no rule is chosen.
    ++m_computations;
    const planning::Plan* plan = m_compute ? m_compute(m_planner) : nullptr;
    if (!plan) {
        // Makes the model let go of the names it showed before, so the table is empty while no
        // rule is chosen.
        m_model->showNames(nullptr);
        summary->setText(QStringLiteral("設定タブでは名前の変更の規則が選ばれていません。"));
        return;
    }
    QString text = QStringLiteral("変更 %1 件　問題 %2 件").arg(plan->changes).arg(plan->problems);
    // Each wrapped number adds a line of its own below the counts.
    for (const names::NumberWrap& wrap : plan->wraps)
        text += QLatin1Char('\n') + QString::fromStdString(names::WrapWarning(wrap));
    summary->setText(text);
    // The model keeps the address of these names, so the plan has to stay where it is until the
    // next call. A planner that refills the same plan gives the same address, which lets showNames
    // refresh the rows without a reset.
    m_model->showNames(&plan->names, &plan->order);
}

bool TPreview::event(QEvent* event)
{
    // The window is about to be painted: the one moment a new plan is worth its cost.
    if (event->type() == QEvent::UpdateRequest)
        Recompute();
    return QWidget::event(event);
}

void TPreview::showEvent(QShowEvent* event)
{
    // Covers changes made while the window was hidden, and the first plan of all, before anything
    // is painted.
    Recompute();
    QWidget::showEvent(event);
}

void TPreview::closeEvent(QCloseEvent* event)
{
    // Runs before the base handler accepts the close, while the window still has the place and
    // size the callback is to keep. The callback is optional.
    if (OnClose)
        OnClose();
    QWidget::closeEvent(event);
}
