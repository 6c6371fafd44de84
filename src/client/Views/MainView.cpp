#include "MainView.h"

namespace Korvane::Client::Views {

MainView::MainView(QQuickItem *parent)
    : QQuickItem(parent)
{
}

MainView::~MainView() = default;

void MainView::SetDataContext(QObject *dataContext)
{
    if (m_dataContext == dataContext) {
        return;
    }
    m_dataContext = dataContext;
    Q_EMIT dataContextChanged();
}

} // namespace Korvane::Client::Views
