// The main window: its controls and their places, start-up, the About command and closing.

#include "app/renfile.h"

#include "app/ButtonPictures.h"
#include "app/CheckList.h"
#include "app/ExtensionPanel.h"
#include "app/FolderDrop.h"
#include "app/FormControls.h"
#include "app/ProgramVersion.h"
#include "app/RuleTab.h"
#include "app/SplitterBar.h"
#include "core/Text.h"
#include "shell/FolderTreeView.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>

TSekvaname* Sekvaname = nullptr;
std::string CurDir;
std::string CurPath;
std::string ExeDir;
bool NameSortWasDown = false;
bool ExtSortWasDown = false;
std::int32_t LastIndex = 0;
std::int32_t MarkLock = 0;

namespace {

constexpr int kBottomHeight = 200;
constexpr int kButtonColumnWidth = 30;
constexpr int kSplitterWidth = 3;
// The filter's row above the check list.
constexpr int kFilterHeight = 26;

QToolButton* makeSpeedButton(QWidget* parent, const char* name, const QString& hint, int top,
    const QIcon& picture, bool checkable)
{
    auto* button = Place(new QToolButton(parent), name, 5, top, 22, 22);
    button->setAutoRaise(true);
    button->setCheckable(checkable);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(hint);
    button->setIcon(picture);
    button->setIconSize(QSize(16, 16));
    // Speed buttons never take the keyboard focus.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The selection looks the same with and without the focus.
void keepSelectionVisible(QWidget* view)
{
    QPalette colors = view->palette();
    colors.setColor(QPalette::Inactive, QPalette::Highlight,
        colors.color(QPalette::Active, QPalette::Highlight));
    colors.setColor(QPalette::Inactive, QPalette::HighlightedText,
        colors.color(QPalette::Active, QPalette::HighlightedText));
    view->setPalette(colors);
}

} // namespace

TSekvaname::TSekvaname(QWidget* parent)
    : QWidget(parent)
{
    Sekvaname = this;
    // Each window starts from the state the program has when it loads.
    CurDir.clear();
    CurPath.clear();
    NameSortWasDown = false;
    ExtSortWasDown = false;
    CreateComponents();
    ConnectHandlers();
    FormCreate();
}

TSekvaname::~TSekvaname()
{
    // The change monitor lets go of the list's folder while the window is still whole.
    delete m_follower;
    m_follower = nullptr;
    if (Sekvaname == this)
        Sekvaname = nullptr;
}

QString TSekvaname::StatusText(int panel) const
{
    if (panel < 0 || panel > 3)
        return {};
    return m_statusPanels[panel]->text();
}

// ---------------------------------------------------------------------------------------------
// Components

void TSekvaname::CreateComponents()
{
    setObjectName(QStringLiteral("Sekvaname"));
    setFont(FormFont(12));
    resize(532, 393);

    Panel1 = Place(new QWidget(this), "Panel1", 0, 193, 532, kBottomHeight);
    Splitter1 = Place(new TSplitterBar(this), "Splitter1", 210, 0, kSplitterWidth, 193);
    Panel3 = Place(new QWidget(this), "Panel3", 502, 0, kButtonColumnWidth, 193);
    CreateButtonColumn();

    stbar = Place(new QStatusBar(Panel1), "stbar", 0, 180, 532, 20);
    stbar->setSizeGripEnabled(false);
    for (int panel = 0; panel < 4; ++panel) {
        auto* label = new QLabel(stbar);
        label->setObjectName(QStringLiteral("stbarPanel%1").arg(panel));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        m_statusPanels[panel] = label;
    }
    // At least the form's 80 pixels, and wider when the count needs it.
    m_statusPanels[0]->setMinimumWidth(80);
    m_statusPanels[1]->setMinimumWidth(0);
    m_statusPanels[1]->setMaximumWidth(1000);
    // The marked count stands beside the file count; what the last run or undo did shows at
    // the end while there is something to say.
    m_statusPanels[2]->setMinimumWidth(60);
    m_statusPanels[3]->hide();
    stbar->addWidget(m_statusPanels[0]);
    stbar->addWidget(m_statusPanels[2]);
    stbar->addWidget(m_statusPanels[1], 1);
    stbar->addWidget(m_statusPanels[3]);

    listview
        = Place(new TCheckListView(this), "listview", 213, kFilterHeight, 289, 193 - kFilterHeight);
    CreateFilter();

    SysTree = Place(new TFolderTreeViewRuviz(this), "SysTree", 0, 0, 210, 193);
    SysTree->setRenewOnExpand(false);
    SysTree->setIndentation(19);
    keepSelectionVisible(SysTree);

    CreateBottomPanel();

    // The filter comes after the list, so the regions keep their order: tree, list, tabs.
    setTabOrder(SysTree, listview);
    setTabOrder(listview, fltedit);
    setTabOrder(fltedit, PageControl1);
    // The form's sizes were made for another font; where a caption needs a few more pixels
    // here, its control gets them rather than cutting the caption.
    GrowToFitTexts(this);
}

void TSekvaname::CreateFilter()
{
    fltpanel = Place(new QWidget(this), "fltpanel", 213, 0, 289, kFilterHeight);
    auto* row = new QHBoxLayout(fltpanel);
    row->setContentsMargins(3, 2, 0, 2);
    row->setSpacing(4);
    fltlabel = new QLabel(QStringLiteral("対象"), fltpanel);
    fltlabel->setObjectName(QStringLiteral("fltlabel"));
    fltedit = new QLineEdit(fltpanel);
    fltedit->setObjectName(QStringLiteral("fltedit"));
    fltedit->setPlaceholderText(QStringLiteral("*.jpg;*.png"));
    fltedit->setToolTip(QStringLiteral("表示するファイルのパターン（; で区切る）。空ならすべて"));
    fltedit->setClearButtonEnabled(true);
    fltlabel->setBuddy(fltedit);
    imgbtn = new QToolButton(fltpanel);
    imgbtn->setObjectName(QStringLiteral("imgbtn"));
    imgbtn->setText(QStringLiteral("画像のみ"));
    imgbtn->setToolTip(QStringLiteral("画像ファイルだけを表示"));
    imgbtn->setCursor(Qt::PointingHandCursor);
    imgbtn->setFocusPolicy(Qt::NoFocus);
    // The list's order heads the list beside the sort buttons.
    sortsel = new QComboBox(fltpanel);
    sortsel->setObjectName(QStringLiteral("sortsel"));
    sortsel->addItems({ QStringLiteral("名前"), QStringLiteral("名前（数字は数値順）"),
        QStringLiteral("拡張子"), QStringLiteral("更新日時"), QStringLiteral("撮影日時") });
    sortsel->setToolTip(QStringLiteral("番号を振る順"));
    sortsel->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // As the sort buttons it belongs with, it takes no keyboard focus from the list.
    sortsel->setFocusPolicy(Qt::NoFocus);
    row->addWidget(fltlabel);
    row->addWidget(fltedit, 1);
    row->addWidget(imgbtn);
    row->addWidget(sortsel);

    // Each keystroke would otherwise filter a folder of 100,000 names again.
    m_filterTimer = new QTimer(this);
    m_filterTimer->setSingleShot(true);
    m_filterTimer->setInterval(200);
    m_countTimer = new QTimer(this);
    m_countTimer->setSingleShot(true);
    m_countTimer->setInterval(0);
}

void TSekvaname::CreateButtonColumn()
{
    spbtn1 = makeSpeedButton(
        Panel3, "spbtn1", QStringLiteral("ﾌｧｲﾙ名ｿｰﾄ"), 1, pictures::NameSort(), true);
    spbtn2 = makeSpeedButton(
        Panel3, "spbtn2", QStringLiteral("拡張子ｿｰﾄ"), 23, pictures::ExtensionSort(), true);
    spbtn3 = makeSpeedButton(
        Panel3, "spbtn3", QStringLiteral("昇/降順"), 45, pictures::Direction(), true);
    rfbtn = makeSpeedButton(
        Panel3, "rfbtn", QStringLiteral("ﾘﾌﾚｯｼｭ"), 67, pictures::Refresh(), false);
    mkbtn1 = makeSpeedButton(
        Panel3, "mkbtn1", QStringLiteral("全ﾏｰｸ/解除"), 89, pictures::MarkAll(), false);
    mkbtn2 = makeSpeedButton(
        Panel3, "mkbtn2", QStringLiteral("ﾏｰｸ反転"), 111, pictures::InvertMarks(), false);
    pvbtn = makeSpeedButton(
        Panel3, "pvbtn", QStringLiteral("ﾌﾟﾚﾋﾞｭｰ"), 133, pictures::Preview(), false);
    undobtn = makeSpeedButton(
        Panel3, "undobtn", QStringLiteral("元に戻す"), 155, pictures::Undo(), false);
}

void TSekvaname::CreateBottomPanel()
{
    PageControl1 = Place(new QTabWidget(Panel1), "PageControl1", 6, 6, 300, 170);
    PageControl1->tabBar()->setFont(FormFont(11));
    // The four captions fit the control's width only with narrow tabs.
    PageControl1->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 5px; }"));
    PageControl1->setUsesScrollButtons(false);
    CreateRenameTabs();
    CreateSettingsTab();
    PageControl1->setCurrentIndex(0);

    m_extension = std::make_unique<TExtensionPanel>(*this, Panel1);
}

void TSekvaname::CreateRenameTabs()
{
    for (const RuleTabMaker& make : RuleTabMakers()) {
        std::unique_ptr<TRuleTab> tab = make(*this);
        PageControl1->addTab(tab->Page(), tab->Caption());
        const TRuleTab* rule = tab.get();
        connect(tab->RunButton(), &QPushButton::clicked, this, [this, rule] { RunRule(*rule); });
        m_ruleTabs.push_back(std::move(tab));
    }
}

void TSekvaname::CreateSettingsTab()
{
    TabSheet4 = new QWidget;
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    PageControl1->addTab(TabSheet4, QStringLiteral("設定"));
    Label5 = MakeLabel(TabSheet4, "Label5", QStringLiteral("起動ﾊﾟｽ"), 6, 16);
    defpath = Place(new QLineEdit(TabSheet4), "defpath", 54, 11, 226, 20);
    chk1
        = Place(new QCheckBox(QStringLiteral("指定ﾊﾟｽで起動"), TabSheet4), "chk1", 14, 39, 120, 22);
    hidchk = Place(
        new QCheckBox(QStringLiteral("隠しフォルダを表示"), TabSheet4), "hidchk", 14, 63, 130, 22);
    chainchk = Place(new QCheckBox(QStringLiteral("連鎖・入れ替えを自動で解決する"), TabSheet4),
        "chainchk", 14, 87, 230, 22);
    chainchk->setToolTip(QStringLiteral("順送りや入れ替えになる名前を、変更の順序を並べ替え、必要な"
                                        "ら一時的な名前を経由して確認なしで変更します"));
    svbtn = MakePageButton(TabSheet4, "svbtn", QStringLiteral("設定保存"));
    // Reached by the mouse, not by the Tab key.
    svbtn->setFocusPolicy(Qt::ClickFocus);
}

void TSekvaname::ConnectHandlers()
{
    // A folder dropped from a file manager opens as if picked in the tree.
    auto* drop = new TFolderDrop(
        [this](const std::string& folder, std::error_code error) { OpenFolder(folder, error); },
        this);
    drop->watch(SysTree);
    drop->watch(listview);
    // The sort-key buttons: the mouse-down handlers see the state before the click flips it.
    spbtn1->installEventFilter(this);
    spbtn2->installEventFilter(this);
    // Group 1: a button that goes down puts the other one up; both may be up.
    connect(spbtn1, &QToolButton::clicked, this, [this] {
        if (spbtn1->isChecked())
            spbtn2->setChecked(false);
        spbtn1Click();
    });
    connect(spbtn2, &QToolButton::clicked, this, [this] {
        if (spbtn2->isChecked())
            spbtn1->setChecked(false);
        spbtn2Click();
    });
    connect(spbtn3, &QToolButton::clicked, this, &TSekvaname::spbtn3Click);
    connect(sortsel, &QComboBox::activated, this, &TSekvaname::sortselChange);
    connect(rfbtn, &QToolButton::clicked, this, &TSekvaname::rfbtnClick);
    connect(mkbtn1, &QToolButton::clicked, this, &TSekvaname::mkbtn1Click);
    connect(mkbtn2, &QToolButton::clicked, this, &TSekvaname::mkbtn2Click);
    connect(undobtn, &QToolButton::clicked, this, &TSekvaname::undobtnClick);
    connect(pvbtn, &QToolButton::clicked, this, &TSekvaname::pvbtnClick);
    // The key opens it beside the field being typed in, which keeps the keyboard.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this), &QShortcut::activated, this,
        [this] { ShowPreview(false); });
    ConnectPreview();
    // Ctrl+Z undoes a run wherever the focus is, except in a text field, which keeps it for
    // its own text.
    connect(new QShortcut(QKeySequence::Undo, this), &QShortcut::activated, this, [this] {
        if (undobtn->isEnabled())
            undobtnClick();
    });
    connect(svbtn, &QPushButton::clicked, this, &TSekvaname::svbtnClick);
    connect(fltedit, &QLineEdit::textEdited, this, &TSekvaname::flteditChange);
    connect(fltedit, &QLineEdit::returnPressed, this, &TSekvaname::ApplyFilter);
    connect(m_filterTimer, &QTimer::timeout, this, &TSekvaname::ApplyFilter);
    connect(imgbtn, &QToolButton::clicked, this, &TSekvaname::imgbtnClick);
    // The marked count follows every change of the list and its marks.
    const TCheckListModel* items = listview->Items();
    const auto countAgain = [this] { m_countTimer->start(); };
    connect(items, &QAbstractItemModel::modelReset, this, countAgain);
    connect(items, &QAbstractItemModel::rowsInserted, this, countAgain);
    connect(items, &QAbstractItemModel::rowsRemoved, this, countAgain);
    connect(items, &QAbstractItemModel::dataChanged, this, countAgain);
    connect(m_countTimer, &QTimer::timeout, this, &TSekvaname::ShowMarkedCount);
    connect(hidchk, &QCheckBox::clicked, this, &TSekvaname::hidchkClick);

    connect(SysTree, &TFolderTreeViewRuviz::OnChange, this, &TSekvaname::SysTreeChange);

    listview->OnChange = [this](int item) { listviewChange(item); };
    listview->OnKeyDown
        = [this](int& key, Qt::KeyboardModifiers shift) { listviewKeyDown(key, shift); };
    listview->OnKeyPress = [this](char32_t& key) { listviewKeyPress(key); };
    listview->OnKeyUp
        = [this](int& key, Qt::KeyboardModifiers shift) { listviewKeyUp(key, shift); };

    // The drag moves the tree's edge from where it was when the button went down.
    auto start = std::make_shared<int>(0);
    Splitter1->OnDragStart = [this, start] { *start = m_treeWidth; };
    Splitter1->OnDrag = [this, start](int distance) {
        const int widest = width() - kSplitterWidth - kButtonColumnWidth;
        SetTreeWidth(std::clamp(*start + distance, 0, std::max(0, widest)));
    };
}

void TSekvaname::SetTreeWidth(int width)
{
    m_treeWidth = std::max(0, width);
    ArrangeDockedRegions();
}

void TSekvaname::FitFrameToBounds()
{
    // The stored size is the outside size; the frame's share is known once the window manager
    // has framed the window, which may be after show() returns.
    if (m_outsideSize.isEmpty())
        return;
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    if (frameExtra == QSize(0, 0))
        return;
    const QSize wanted = m_outsideSize - frameExtra;
    m_outsideSize = QSize();
    resize(wanted);
}

void TSekvaname::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    FitFrameToBounds();
}

void TSekvaname::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitFrameToBounds();
    ArrangeDockedRegions();
}

int TSekvaname::ArrangedTreeWidth() const
{
    return std::min(m_treeWidth, std::max(0, width() - kSplitterWidth));
}

void TSekvaname::ArrangeDockedRegions()
{
    // The bottom panel spans the width; above it the tree is docked left, the button column
    // right, and the list fills the rest.
    const int clientWidth = width();
    const int top = std::max(0, height() - kBottomHeight);
    Panel1->setGeometry(0, top, clientWidth, kBottomHeight);
    stbar->setGeometry(0, kBottomHeight - 20, clientWidth, 20);
    const int treeWidth = ArrangedTreeWidth();
    SysTree->setGeometry(0, 0, treeWidth, top);
    Splitter1->setGeometry(treeWidth, 0, kSplitterWidth, top);
    const int columnLeft = std::max(treeWidth + kSplitterWidth, clientWidth - kButtonColumnWidth);
    Panel3->setGeometry(columnLeft, 0, kButtonColumnWidth, top);
    // The filter's row heads the list's column.
    const int listLeft = treeWidth + kSplitterWidth;
    const int listWidth = std::max(0, columnLeft - listLeft);
    const int filterHeight = std::min(kFilterHeight, top);
    fltpanel->setGeometry(listLeft, 0, listWidth, filterHeight);
    listview->setGeometry(listLeft, filterHeight, listWidth, top - filterHeight);
}

bool TSekvaname::eventFilter(QObject* watched, QEvent* event)
{
    // The second press of a double-click comes as a double-click event; the buttons take it as
    // a press, so a double-click is two clicks.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (watched == spbtn1)
            spbtn1MouseDown(button);
        else if (watched == spbtn2)
            spbtn2MouseDown(button);
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Start-up, About and closing

void TSekvaname::FormCreate()
{
    // There is no message hook to install: the About items route their command straight to
    // AppMessage.
    InstallAboutItems();
    // The taskbar shows the window's title. The application's display name stays unset: Qt
    // would add it to the title of every box, whose titles are the program's own texts.
    setWindowTitle(QStringLiteral("zezizuvoz"));
    // No range marking has an anchor before the first focused entry.
    LastIndex = -1;
    // The settings are read before anything depends on them: the start folder and the bounds.
    ChooseSettingsFile();
    MarkLock = 0;
    ReadSettings();
    // The start folder is selected before the window shows, so its files are listed when the
    // user first sees the list; the tree's change report lists them. A folder from the command
    // line wins, for this start only.
    const bool startFolderOpened = OpenStartFolder();
    if (!startFolderOpened && chk1->isChecked())
        SysTree->setDirectory(platform::NameFromText(defpath->text()));
    // The selection stays visible without the focus; the list never sorts by itself.
    keepSelectionVisible(listview);
    show();
    // The frame's share of the stored outside size is known only once the window is shown.
    FitFrameToBounds();
    SysTree->setFocus();
    ReportStartFolder();
    UpdateUndoButton();
    RecoverUnfinishedRun();
}

void TSekvaname::InstallAboutItems()
{
    // The taskbar entry is the main window itself here, so it carries the one set of items.
    AppendAboutItem(this);
}

void TSekvaname::AppendAboutItem(QWidget* window)
{
    auto* separator = new QAction(window);
    separator->setSeparator(true);
    window->addAction(separator);
    m_aboutAction = new QAction(QStringLiteral("About Sekvan"), window);
    m_aboutAction->setObjectName(QStringLiteral("aboutAction"));
    m_aboutAction->setShortcut(QKeySequence(Qt::Key_F1));
    m_aboutAction->setShortcutContext(Qt::WindowShortcut);
    m_aboutAction->setData(IDM_ABOUT);
    connect(m_aboutAction, &QAction::triggered, this, [this] { AppMessage(IDM_ABOUT); });
    window->addAction(m_aboutAction);
    window->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TSekvaname::AppMessage(int command)
{
    if (command == IDM_ABOUT)
        ShowAbout();
}

void TSekvaname::ShowAbout()
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("About Sekvan"),
        QStringLiteral("zezizuvoz %1\n\n"
                       "ゲームなどでキャプチャした画像ファイルの名前を、"
                       "連番などで一度にまとめて変更します。")
            .arg(QLatin1String(kProgramVersion)),
        QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.exec();
}

void TSekvaname::FormCloseQuery(bool& canClose)
{
    static_cast<void>(canClose);
    WriteWindowSettings();
}

void TSekvaname::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    event->setAccepted(canClose);
}
