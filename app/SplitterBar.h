#pragma once

#include <QMouseEvent>
#include <QWidget>

#include <functional>

/// A thin bar at the edge of a docked region; dragging it reports the distance moved since the
/// button went down, so the owner can resize the region.
class TSplitterBar : public QWidget {
public:
    explicit TSplitterBar(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setCursor(Qt::SizeHorCursor);
    }

    /// Called with the horizontal distance from where the drag started.
    std::function<void(int distance)> OnDrag;
    /// Called when the left button goes down, before the first OnDrag.
    std::function<void()> OnDragStart;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_dragging = true;
        m_start = event->globalPosition().toPoint().x();
        if (OnDragStart)
            OnDragStart();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_dragging && OnDrag)
            OnDrag(event->globalPosition().toPoint().x() - m_start);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_dragging = false;
    }

private:
    bool m_dragging = false;
    int m_start = 0;
};
