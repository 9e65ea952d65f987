#include "shell/ChangeMonitor.h"

#include <QMetaObject>

#include <algorithm>

TMonitorList MonitorList;

TMonitorList::~TMonitorList() = default;

int TMonitorList::AddView(QObject* view)
{
    if (!view)
        return -1;
    const auto found = std::find(m_views.begin(), m_views.end(), view);
    if (found != m_views.end()) {
        m_views.erase(found);
    } else {
        QObject::connect(view, &QObject::destroyed, [this] {
            std::erase_if(m_views, [](const QPointer<QObject>& entry) { return entry.isNull(); });
            Restart();
        });
    }
    m_views.emplace_back(view);
    Restart();
    return Count() - 1;
}

void TMonitorList::Restart() { }

void TMonitorList::RefreshView(int position)
{
    QObject* view = View(position);
    if (!view)
        return;
    QMetaObject::invokeMethod(view, "ListDirectory", Qt::DirectConnection);
}

QObject* TMonitorList::View(int position) const
{
    if (position < 0 || position >= Count())
        return nullptr;
    return m_views[static_cast<size_t>(position)].data();
}
