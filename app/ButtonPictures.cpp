/*
 * Paints sixteen-pixel icons with QPainter at run time, so no image files are needed. Each public
 * function hands a lambda to draw, which prepares a transparent, antialiased pixmap, runs the
 * lambda on it and returns the result. Arrows, text lines and tick boxes come from shared helpers,
 * which set the pen and brush they need. Direction alone gathers several pixmaps in one icon, one
 * for each pairing of mode and state. Nothing is cached, so every call paints anew.
 */
#include "app/ButtonPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace pictures {

namespace {

// The painting code uses fixed coordinates inside this square, so another size would crop or pad
// the pictures, not scale them.
constexpr int kSize = 16;
const QColor kInk(0x20, 0x3a, 0x66);
const QColor kAccent(0xc0, 0x30, 0x20);

QPixmap draw(const std::function<void(QPainter&)>& paint)
{
    QPixmap pixmap(kSize, kSize);
    // A new QPixmap has undefined contents, so it is cleared before anything is painted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return pixmap;
}

// Three lines of text of falling length with an arrow beside them.
void paintLines(QPainter& painter, const QColor& lines)
{
    painter.setPen(QPen(lines, 2));
    painter.drawLine(1, 3, 8, 3);
    painter.drawLine(1, 8, 6, 8);
    painter.drawLine(1, 13, 4, 13);
}

// An arrow on the vertical line at x, pointing down or up, moved down by drop (a pressed
// look); with drop 0 or 1 the whole arrow, pen included, stays inside the square.
void paintArrow(QPainter& painter, bool down, qreal x, qreal drop, const QColor& color)
{
    painter.setPen(QPen(color, 2));
    const qreal top = 2 + drop;
    const qreal bottom = 13 + drop;
    // The shaft stops one short of both ends because QPen's default square cap adds half the pen's
    // width there: with drop 0 it runs from 3 to 12 and paints 2 to 13.
    painter.drawLine(QPointF(x, top + 1), QPointF(x, bottom - 1));
    QPainterPath head;
    if (down) {
        // With x 8 and drop 0 the head runs from (5, 9) through the tip (8, 13) to (11, 9).
        head.moveTo(x - 3, bottom - 4);
        head.lineTo(x, bottom);
        head.lineTo(x + 3, bottom - 4);
    } else {
        head.moveTo(x - 3, top + 4);
        head.lineTo(x, top);
        head.lineTo(x + 3, top + 4);
    }
    head.closeSubpath();
    painter.setBrush(color);
    painter.drawPath(head);
    // Without this reset, a shape the caller paints next would be filled with the arrow's colour.
    painter.setBrush(Qt::NoBrush);
}

void paintBox(QPainter& painter, const QRect& box, bool ticked)
{
    painter.setPen(QPen(kInk, 1));
    // The white fill lets a box hide whatever it overlaps, which the two-box pictures rely on.
    painter.setBrush(Qt::white);
    painter.drawRect(box);
    if (!ticked)
        return;
    painter.setPen(QPen(kAccent, 2));
    QPainterPath tick;
    // QRect's right and bottom are the last pixels inside, so a box at (1, 1) of size 8 has both
    // at 8 and its centre rounded down to 4: the tick goes (3, 4), (4, 6), (7, 3).
    tick.moveTo(box.left() + 2, box.center().y());
    tick.lineTo(box.center().x(), box.bottom() - 2);
    tick.lineTo(box.right() - 1, box.top() + 2);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

} // namespace

QIcon NameSort()
{
    return QIcon(draw([](QPainter& painter) {
        paintLines(painter, kInk);
        paintArrow(painter, true, 12, 0, kAccent);
    }));
}

QIcon ExtensionSort()
{
    return QIcon(draw([](QPainter& painter) {
        // A page with its folded corner and a dot before a short extension.
        painter.setPen(QPen(kInk, 1));
        painter.setBrush(Qt::white);
        QPainterPath page;
        // Half coordinates centre the one-pixel pen on a pixel; on whole ones antialiasing would
        // smear each edge over two.
        page.moveTo(1.5, 1.5);
        page.lineTo(7.5, 1.5);
        page.lineTo(10.5, 4.5);
        page.lineTo(10.5, 14.5);
        page.lineTo(1.5, 14.5);
        page.closeSubpath();
        painter.drawPath(page);
        painter.setBrush(kAccent);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(2.5, 10, 2.5, 2.5));
        painter.setPen(QPen(kAccent, 2));
        painter.drawLine(6, 11, 9, 11);
        paintArrow(painter, true, 13, 0, kInk);
    }));
}

QIcon Direction()
{
    // Up for ascending, down for descending; the hovered picture is pressed in by a pixel.
    QIcon icon;
    // Off holds the upward arrow and On the downward one, so a checkable button switches the
    // picture by itself.
    for (const bool down : { false, true }) {
        const QIcon::State state = down ? QIcon::On : QIcon::Off;
        icon.addPixmap(
            draw([down](QPainter& p) { paintArrow(p, down, 8, 0, kInk); }), QIcon::Normal, state);
        icon.addPixmap(draw([down](QPainter& p) { paintArrow(p, down, 9, 1, kAccent); }),
            QIcon::Active, state);
        icon.addPixmap(draw([down](QPainter& p) { paintArrow(p, down, 8, 0, Qt::gray); }),
            QIcon::Disabled, state);
    }
    return icon;
}

QIcon Refresh()
{
    return QIcon(draw([](QPainter& painter) {
        painter.setPen(QPen(kInk, 2));
        // Angles count in sixteenths of a degree, counter-clockwise from three o'clock: the arc
        // starts at 60 degrees and ends at 340, leaving a gap on the right that the arrowhead
        // points into.
        painter.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 280 * 16);
        QPainterPath head;
        head.moveTo(9, 0.5);
        head.lineTo(13.5, 3.5);
        head.lineTo(9, 6.5);
        head.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(kAccent);
        painter.drawPath(head);
    }));
}

QIcon MarkAll()
{
    return QIcon(draw([](QPainter& painter) {
        paintBox(painter, QRect(1, 1, 8, 8), true);
        // Painted second, so it covers the lower right corner of the first box and seems to lie in
        // front.
        paintBox(painter, QRect(6, 6, 8, 8), true);
    }));
}

QIcon InvertMarks()
{
    return QIcon(draw([](QPainter& painter) {
        paintBox(painter, QRect(1, 1, 8, 8), true);
        paintBox(painter, QRect(6, 6, 8, 8), false);
    }));
}

// An arrow that turns back to the left.
QIcon Preview()
{
    return QIcon(draw([](QPainter& painter) {
        painter.setPen(QPen(kInk, 2));
        painter.drawLine(1, 3, 9, 3);
        painter.drawLine(1, 7, 5, 7);
        painter.setPen(QPen(kAccent, 2));
        // The lens is filled and painted after the lines, so it hides the end of the lower one.
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(5.5, 5.5, 6, 6));
        painter.drawLine(QPointF(11, 11), QPointF(14.5, 14.5));
    }));
}

QIcon Undo()
{
    return QIcon(draw([](QPainter& painter) {
        painter.setPen(QPen(kInk, 2));
        QPainterPath turn;
        turn.moveTo(4, 6);
        turn.lineTo(10, 6);
        // The control points at x 15 pull the curve out to 13.75 at its middle, so the two-pixel
        // pen reaches 14.75 and stays inside the square.
        turn.cubicTo(15, 6, 15, 14, 10, 14);
        turn.lineTo(6, 14);
        painter.drawPath(turn);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kAccent);
        painter.drawPolygon(QPolygonF({ QPointF(1, 6), QPointF(6, 1.5), QPointF(6, 10.5) }));
    }));
}

} // namespace pictures
