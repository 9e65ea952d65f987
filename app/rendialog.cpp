/*
 * Asks the user what to do with one entry of a rename run, either because its new name is taken or
 * because the rename failed. The caller hands over its variables with Attach and then calls
 * ShowModal; showing the dialog fills it from them, and the pressed button writes the answer back
 * before the dialog closes. Both layouts are built once, and FormShow moves the one in use into
 * view.
 */
#include "app/rendialog.h"

#include "app/FormControls.h"
#include "core/ErrorText.h"
#include "core/RenameRun.h"
#include "core/Text.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

// The dialog created last; the destructor clears it only if it still points to the one going away.
Trendiag* rendiag = nullptr;

namespace {

// A lowered panel whose centred caption shows a name.
QLabel* makePanel(QWidget* parent, const char* name, int left, int top)
{
    auto* panel = Place(new QLabel(QStringLiteral("ファイル名"), parent), name, left, top, 380, 21);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    // File names may hold characters that look like markup; as plain text they appear as they are.
    panel->setTextFormat(Qt::PlainText);
    return panel;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, int left, int top)
{
    auto* button = Place(new QPushButton(text, parent), name, left, top, 80, 25);
    // Neither default nor cancel button: Enter answers nothing by itself.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// Shows name in panel, elided in the middle where it is too long, so its start and its
// extension stay in view; the tooltip holds it whole.
void showName(QLabel* panel, const QString& name)
{
    // Two average characters are kept free so that the text does not touch the sunken frame.
    const int room = panel->contentsRect().width() - 2 * panel->fontMetrics().averageCharWidth();
    const QString shown = panel->fontMetrics().elidedText(name, Qt::ElideMiddle, room);
    panel->setText(shown);
    panel->setToolTip(shown == name ? QString() : name);
}

constexpr int kInView = 0;
// Must stay below the dialog's fixed height: as placed, the button row ends at 136 + 44 = 180 and
// the dialog at 186, so a group at 230 is clipped.
constexpr int kOutOfView = 230;

} // namespace

Trendiag::Trendiag(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("rendiag"));
    setWindowTitle(QStringLiteral("rendiag"));
    setFont(FormFont(12));

    base1 = Place(new QGroupBox(this), "base1", 4, kInView, 400, 136);
    Label1 = MakeLabel(base1, "Label1", QStringLiteral("元のファイル名"), 24, 19);
    Panel1 = makePanel(base1, "Panel1", 10, 34);
    Label3 = MakeLabel(base1, "Label3", QStringLiteral("▽"), 192, 71);
    Label2 = MakeLabel(base1, "Label2", QStringLiteral("変更するファイル名"), 24, 88);
    Edit1 = Place(new QLineEdit(base1), "Edit1", 10, 104, 380, 20);

    base3 = Place(new QGroupBox(this), "base3", 4, 136, 262, 44);
    b1 = makeButton(base3, "b1", QStringLiteral("変更する"), 7, 12);
    b2 = makeButton(base3, "b2", QStringLiteral("変更しない"), 90, 12);
    b3 = makeButton(base3, "b3", QStringLiteral("中止"), 174, 12);

    base2 = Place(new QGroupBox(this), "base2", 4, kOutOfView, 400, 136);
    Label5 = MakeLabel(base2, "Label5", QStringLiteral("元のファイル名"), 24, 18);
    Panel2 = makePanel(base2, "Panel2", 11, 33);
    Label4 = MakeLabel(base2, "Label4", QStringLiteral("▽"), 193, 70);
    Label6 = MakeLabel(base2, "Label6", QStringLiteral("変更するファイル名"), 24, 80);
    Panel3 = makePanel(base2, "Panel3", 11, 96);
    Reason = Place(new QLabel(base2), "Reason", 11, 119, 380, 15);
    Reason->setAlignment(Qt::AlignCenter);
    Reason->setTextFormat(Qt::PlainText);

    setTabOrder(base1, Edit1);
    setTabOrder(Edit1, b1);
    setTabOrder(b1, b2);
    setTabOrder(b2, b3);

    connect(b1, &QPushButton::clicked, this, &Trendiag::b1Click);
    connect(b2, &QPushButton::clicked, this, &Trendiag::b2Click);
    connect(b3, &QPushButton::clicked, this, &Trendiag::b3Click);

    // Has to come before FormCreate, which takes the dialog's fixed height from where base3 ends.
    GrowToFitTexts(this);
    FormCreate();
    rendiag = this;
}

Trendiag::~Trendiag()
{
    if (rendiag == this)
        rendiag = nullptr;
}

// Keeps addresses, not copies, so the variables must live until ShowModal returns. newName and
// diagAnswer carry values in both directions; failure may be null, which leaves the reason empty.
void Trendiag::Attach(
    std::string& oldName, std::string& newName, int& diagAnswer, const std::error_code* failure)
{
    m_oldName = &oldName;
    m_newName = &newName;
    m_diagAnswer = &diagAnswer;
    m_failure = failure;
}

int Trendiag::ShowModal()
{
    // The result does not tell the buttons apart, since all three accept; the answer is in the
    // attached diagAnswer. When the dialog is closed without a button, that variable keeps the
    // value it came with.
    return exec();
}

void Trendiag::FormCreate()
{
    // Only the band of the group at the top and the button row is in view; the group moved
    // below it is clipped away.
    setFixedSize(408, base3->y() + base3->height() + 6);
    CentreOnScreen();
}

void Trendiag::CentreOnScreen()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // Before the window manager has framed the window this is the bare size, so the place is off
    // by the frame until CentreOnceFramed corrects it.
    const QSize outside = frameGeometry().size();
    move(area.x() + (area.width() - outside.width()) / 2,
        area.y() + (area.height() - outside.height()) / 2);
}

void Trendiag::CentreOnceFramed()
{
    // Equal sizes mean that no frame is known yet, so a later show or move event tries again.
    if (m_centredOnFrame || frameGeometry().size() == size())
        return;
    // Set before the move, because moving brings another moveEvent back here. From then on the
    // place the user drags the dialog to is kept.
    m_centredOnFrame = true;
    CentreOnScreen();
}

void Trendiag::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreOnceFramed();
    // A spontaneous show comes from the window system, such as after minimizing; filling the form
    // again would throw away a name being typed.
    if (!event->spontaneous())
        FormShow();
}

void Trendiag::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    CentreOnceFramed();
}

void Trendiag::keyPressEvent(QKeyEvent* event)
{
    // There is no cancel button, so Escape answers nothing; the dialog stays until a button
    // (or the window manager's close) ends it.
    if (event->matches(QKeySequence::Cancel)) {
        // Not passed on, since QDialog's own handler would reject the dialog on Escape.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Trendiag::FormShow()
{
    // On the way in, the answer variable holds the question: NameTaken selects the layout with the
    // editable name, any other value the failure layout. With nothing attached, the first is shown
    // with empty names.
    const int mode = m_diagAnswer ? *m_diagAnswer : renaming::NameTaken;
    const QString oldName = m_oldName ? platform::DisplayName(*m_oldName) : QString();
    const QString newName = m_newName ? platform::DisplayName(*m_newName) : QString();
    if (mode == renaming::NameTaken) {
        setWindowTitle(QStringLiteral("重複するファイル名が有ります。"));
        showName(Panel1, oldName);
        Edit1->setText(newName);
        // Remembered so that b1Click can tell an edited name from an untouched one.
        m_shownNewName = newName;
        base1->move(base1->x(), kInView);
        base2->move(base2->x(), kOutOfView);
        b2->setText(QStringLiteral("変更しない"));
        b1->setEnabled(true);
    } else {
        setWindowTitle(QStringLiteral("ファイル名変更に失敗しました。"));
        showName(Panel2, oldName);
        showName(Panel3, newName);
        // An error code of zero is no failure and gives no reason text.
        Reason->setText(m_failure && *m_failure ? errors::ReasonText(*m_failure) : QString());
        base1->move(base1->x(), kOutOfView);
        base2->move(base2->x(), kInView);
        b2->setText(QStringLiteral("ＯＫ"));
        // After a failure no new name can be tried: only b2, now the OK button, and b3 remain, and
        // OK still answers renaming::Left.
        b1->setEnabled(false);
    }
    // Done in the failure layout too, where the field is clipped away: the focus is then on no
    // button, so the space bar does not answer by accident.
    Edit1->setFocus(Qt::OtherFocusReason);
}

void Trendiag::b1Click()
{
    Edit1->setFocus(Qt::OtherFocusReason);
    if (m_diagAnswer)
        *m_diagAnswer = renaming::TryNewName;
    // An untouched name keeps the caller's exact bytes instead of going through display text and
    // back; only an edited one is converted.
    if (m_newName && Edit1->text() != m_shownNewName)
        *m_newName = platform::NameFromText(Edit1->text());
    accept();
}

void Trendiag::b2Click()
{
    Edit1->setFocus(Qt::OtherFocusReason);
    if (m_diagAnswer)
        *m_diagAnswer = renaming::Left;
    accept();
}

void Trendiag::b3Click()
{
    Edit1->setFocus(Qt::OtherFocusReason);
    if (m_diagAnswer)
        *m_diagAnswer = renaming::Stop;
    accept();
}
