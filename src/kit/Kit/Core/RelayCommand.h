#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace Korvane::Kit {

// A command built from an action and an optional can-execute predicate (none: always executable).
// Execute runs the action and ignores its parameter; canExecuteChanged is raised only when told.
// Buttons bound to a command are disabled while it cannot execute.
class RelayCommand final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Commands are made by view models")
    Q_PROPERTY(bool canExecute READ CanExecute NOTIFY canExecuteChanged)

public:
    explicit RelayCommand(std::function<void()> execute, std::function<bool()> canExecute = {},
                          QObject *parent = nullptr);
    ~RelayCommand() override;

    Q_INVOKABLE void Execute(const QVariant &parameter = {});
    Q_INVOKABLE bool CanExecute(const QVariant &parameter = {}) const;

    // Tells the command's users to ask CanExecute again.
    void RaiseCanExecuteChanged();

Q_SIGNALS:
    void canExecuteChanged();

private:
    std::function<void()> m_execute;
    std::function<bool()> m_canExecute;
};

} // namespace Korvane::Kit
