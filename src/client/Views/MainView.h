#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace Korvane::Client::Views {

// The only view: title bar, download panel and status bar. Its element tree lives in
// MainView.qml, whose root is this class.
class MainView : public QQuickItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MainViewBase)
    Q_PROPERTY(QObject *dataContext READ DataContext WRITE SetDataContext NOTIFY dataContextChanged)

public:
    explicit MainView(QQuickItem *parent = nullptr);
    ~MainView() override;

    [[nodiscard]] QObject *DataContext() const { return m_dataContext; }
    void SetDataContext(QObject *dataContext);

Q_SIGNALS:
    void dataContextChanged();

private:
    QObject *m_dataContext = nullptr;
};

} // namespace Korvane::Client::Views
